#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "MacPlatform/System.hpp"

namespace mac {

// The Linux machine the program runs on, as a Mac without the Mac: no screens, no window-server session, none of
// the private frameworks and no runtime classes, so every desktop function gives its "unavailable" answer. Process
// start times come from /proc/<pid>/stat and the boot session from /proc/sys/kernel/random/boot_id. Display links
// are repeating 1/60 s timers on the main executor. Its open panel is the one the application installs. It knows no
// installed applications, renders no thumbnails, has a pointer resting at the origin with no button down and keeps the
// program's own windows as plain records (System's defaults). Of the user's input it knows what the program's own
// windows receive: that reaches the local monitors and the event times; every event tap is refused.
class HostSystem final : public System {
public:
    HostSystem();
    ~HostSystem() override;

    Screens& screens() override;
    Session& session() override;
    DynamicLoader& dynamicLoader() override;
    ObjCRuntime& objcRuntime() override;
    ProcessInfo& processInfo() override;
    Accessibility& accessibility() override;
    WindowServer& windowServer() override;
    Workspace& workspace() override;
    NotificationCenter& defaultNotificationCenter() override;
    ScreenCapture& screenCapture() override;
    DisplayLinks& displayLinks() override;
    InputEvents& inputEvents() override;
    InputMonitors& inputMonitors() override;
    // An autostart entry in the desktop's autostart folder opening the running executable (XdgAutostartLoginItems).
    LoginItems& loginItems() override;
    // The open panel the application installed; until then every request is cancelled.
    FileChooser& fileChooser() override;
    // Installs the application's open panel (the views' dialog); set it once, before anything asks for one.
    void setFileChooser(std::shared_ptr<FileChooser> chooser);

    static HostSystem& shared();

private:
    struct Areas;
    std::unique_ptr<Areas> areas_;
};

// Whether the host hands the address to the desktop's opener: a scheme (a letter, then letters, digits, "+", "-"
// or "."), a colon, something after it, and no spaces or control characters anywhere.
bool isOpenableURL(std::string_view url);

// The folders holding the items of file URLs, each once, in order; text that is no file URL is skipped. The host's
// file viewer opens these, as it cannot select an item inside one.
std::vector<std::string> containingFolders(const std::vector<std::string>& urls);

// The Linux process information on its own: start times from /proc and the boot id as "kern.bootsessionuuid";
// the operating-system version is unknown (all zero, and an empty text).
class LinuxProcessInfo final : public ProcessInfo {
public:
    // `procRoot` is where proc is mounted (tests point it at a folder of their own).
    explicit LinuxProcessInfo(std::string procRoot = "/proc");

    OperatingSystemVersion operatingSystemVersion() const override { return {}; }
    std::string operatingSystemVersionString() const override { return {}; }
    int procPidInfo(std::int32_t processID, int flavor, std::uint64_t argument,
                    std::span<std::byte> buffer) const override;
    int sysctlByName(std::string_view name, void* oldValue, std::size_t* oldLength) const override;

private:
    std::optional<std::int64_t> bootTime() const;

    std::string procRoot_;
    mutable std::once_flag bootTimeOnce_;
    mutable std::optional<std::int64_t> bootTime_;
};

}  // namespace mac
