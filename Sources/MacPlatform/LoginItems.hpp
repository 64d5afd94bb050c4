#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace mac {

// The main application's login item, as the system keeps it.
enum class LoginItemStatus {
    notRegistered,     // not asked to open at login
    enabled,           // opens at login
    requiresApproval,  // registered, waiting for the user to allow it in the system settings
    notFound,          // the system cannot find the application to register
};

// Opening the program at login (the system's login-item service for the main application). Main thread only.
class LoginItems {
public:
    virtual ~LoginItems() = default;
    // Read afresh on every call.
    virtual LoginItemStatus status() = 0;
    // False when the system refused; the status then tells what holds.
    virtual bool registerMainApp() = 0;
    virtual bool unregisterMainApp() = 0;
    // Opens the system settings at the login items.
    virtual void openSystemSettingsLoginItems() = 0;
};

// A system without a login-item service: the application is never found and every change fails.
class UnavailableLoginItems final : public LoginItems {
public:
    LoginItemStatus status() override { return LoginItemStatus::notFound; }
    bool registerMainApp() override { return false; }
    bool unregisterMainApp() override { return false; }
    void openSystemSettingsLoginItems() override {}
};

// What the program reads of an autostart desktop entry: only the main group ("Desktop Entry") counts, and any
// program may have written the file, so nothing in it is trusted beyond these three facts.
struct AutostartEntry {
    static constexpr std::string_view fileName = "zorlan.desktop";
    // The key that marks an entry as this program's.
    static constexpr std::string_view markerKey = "X-Zorlan-Autostart";
    // Larger files are no entry of ours (the program writes a few hundred bytes).
    static constexpr std::size_t maxBytes = 64 * 1024;

    bool ours = false;    // the marker key is "true"
    bool hidden = false;  // "Hidden=true": the desktop treats the entry as deleted
    std::string exec;     // the Exec value, string escapes undone

    // The facts of an entry's text; a text that is not an entry at all (too large, not UTF-8 where it matters, no
    // main group) reads as a foreign entry.
    static AutostartEntry parse(std::string_view text);
    // The entry that opens `executable` at login; none when the path cannot be written into an Exec line (empty,
    // relative, or holding a line break or another control character).
    static std::optional<std::string> compose(const std::filesystem::path& executable);
    // One Exec argument quoted by the desktop-entry rules (double quotes; `"`, `` ` ``, `$` and `\` escaped; `%`
    // doubled), then escaped as a string value (`\` doubled); none for text with a control character.
    static std::optional<std::string> quoteExecArgument(std::string_view argument);
    // The reverse of quoteExecArgument applied to an Exec value of one quoted argument; none for any other form.
    static std::optional<std::string> unquoteExecArgument(std::string_view exec);
};

// The Linux login item: an autostart entry "zorlan.desktop" in a folder (the desktop's `$XDG_CONFIG_HOME/autostart`),
// written atomically, its Exec the running executable. Enabled means our entry is there and not hidden. A file of that
// name without our marker belongs to someone else and is never touched: registering then fails, and unregistering
// leaves it. Approval is never asked for.
class XdgAutostartLoginItems final : public LoginItems {
public:
    // No folder: there is nowhere to keep an entry (the status is notFound and every change fails).
    XdgAutostartLoginItems(std::optional<std::filesystem::path> folder, std::filesystem::path executable);

    // `$XDG_CONFIG_HOME/autostart` when that is an absolute path, else `$HOME/.config/autostart`; none without either.
    static std::optional<std::filesystem::path> defaultFolder();
    // The running program's path (/proc/self/exe), empty when unreadable.
    static std::filesystem::path runningExecutable();

    LoginItemStatus status() override;
    bool registerMainApp() override;
    bool unregisterMainApp() override;
    // The desktops have no common pane for autostart entries; approval never arises here, so nothing opens.
    void openSystemSettingsLoginItems() override {}

    std::optional<std::filesystem::path> entryPath() const;

private:
    enum class Presence { absent, ours, foreign, unreadable };
    Presence presence(AutostartEntry* entry) const;

    std::optional<std::filesystem::path> folder_;
    std::filesystem::path executable_;
};

}  // namespace mac
