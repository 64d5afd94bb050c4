/*
 * Reads, writes and removes the desktop autostart file that starts the program at login.
 * AutostartEntry turns text into facts and composes new text, while XdgAutostartLoginItems does
 * the file work. Status, registering and unregistering go through presence(), which sorts what
 * lies at the path into absent, ours, foreign or unreadable, so that a file without the marker is
 * neither replaced nor removed. Nothing read from the file is cached between calls, so outside
 * changes show up at the next one.
 */
#include "MacPlatform/LoginItems.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

#include "ZorlanFoundation/AtomicFile.hpp"
#include "ZorlanFoundation/Logger.hpp"

namespace mac {

namespace {

// A carriage return is stripped only at the end, which lets files with CRLF line ends parse. The
// result is a view into the caller's text.
std::string_view trimmedEntryText(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
    return text;
}

// The string-value escapes of a desktop entry: \s, \n, \t, \r and \\; any other backslash stays as it is.
std::string unescapeEntryValue(std::string_view value) {
    std::string result;
    result.reserve(value.size());
    for (std::size_t index = 0; index < value.size(); ++index) {
        const char c = value[index];
        // A backslash that ends the value has nothing to escape and is kept.
        if (c != '\\' || index + 1 == value.size()) {
            result.push_back(c);
            continue;
        }
        switch (value[index + 1]) {
            case 's': result.push_back(' '); break;
            case 'n': result.push_back('\n'); break;
            case 't': result.push_back('\t'); break;
            case 'r': result.push_back('\r'); break;
            case '\\': result.push_back('\\'); break;
            // The continue belongs to the for loop and skips the extra ++index below, so the
            // character after an unknown escape is copied on the next round: \q stays \q.
            default: result.push_back('\\'); continue;
        }
        ++index;
    }
    return result;
}

const zorlan::Logger& loginItemsLog() {
    static const zorlan::Logger log("com.zorlan.app", "LoginItems");
    return log;
}

bool hasControlCharacter(std::string_view text) {
    // Without the cast, bytes from 0x80 up would be negative where char is signed, and UTF-8 paths
    // would count as control characters.
    for (const char c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return true;
    return false;
}

}  // namespace

AutostartEntry AutostartEntry::parse(std::string_view text) {
    AutostartEntry entry;
    // The untouched entry has ours false, so an oversized text reads as foreign.
    if (text.size() > maxBytes) return entry;
    bool inMain = false;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = trimmedEntryText(text.substr(0, end));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.empty() || line.front() == '#') continue;
        if (line.front() == '[') {
            // Any other group header switches reading off again, so keys in later groups are
            // ignored. When a key repeats within the main group, the last one wins.
            inMain = line == "[Desktop Entry]";
            continue;
        }
        if (!inMain) continue;
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) continue;
        const std::string_view key = trimmedEntryText(line.substr(0, equals));
        const std::string_view value = trimmedEntryText(line.substr(equals + 1));
        if (key == markerKey) entry.ours = value == "true";
        else if (key == "Hidden") entry.hidden = value == "true";
        else if (key == "Exec") entry.exec = unescapeEntryValue(value);
    }
    return entry;
}

std::optional<std::string> AutostartEntry::quoteExecArgument(std::string_view argument) {
    if (hasControlCharacter(argument)) return std::nullopt;
    std::string quoted = "\"";
    for (const char c : argument) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted.push_back('\\');
        if (c == '%') quoted.push_back('%');
        quoted.push_back(c);
    }
    quoted.push_back('"');
    // The string-value rule applies before the quoting rule, so every backslash is doubled once more.
    std::string escaped;
    escaped.reserve(quoted.size());
    // A dollar sign, already quoted as \$, leaves here as \\$, and one backslash in the path ends
    // up as four.
    for (const char c : quoted) {
        if (c == '\\') escaped.push_back('\\');
        escaped.push_back(c);
    }
    return escaped;
}

// Expects a value whose string escapes are already undone, as parse() leaves them in exec; raw
// file text still has its backslashes doubled.
std::optional<std::string> AutostartEntry::unquoteExecArgument(std::string_view exec) {
    // The size check keeps a lone quote from serving as both the opening and the closing one.
    if (exec.size() < 2 || exec.front() != '"' || exec.back() != '"') return std::nullopt;
    const std::string_view inner = exec.substr(1, exec.size() - 2);
    std::string argument;
    for (std::size_t index = 0; index < inner.size(); ++index) {
        const char c = inner[index];
        if (c == '\\') {
            if (index + 1 == inner.size()) return std::nullopt;
            const char next = inner[++index];
            if (next != '"' && next != '`' && next != '$' && next != '\\') return std::nullopt;
            argument.push_back(next);
        } else if (c == '%') {
            // Only a doubled percent sign stands for itself; a single one would start a field code
            // such as %f, which is not a literal argument.
            if (index + 1 == inner.size() || inner[index + 1] != '%') return std::nullopt;
            argument.push_back('%');
            ++index;
        } else if (c == '"' || c == '`' || c == '$') {
            return std::nullopt;
        } else {
            argument.push_back(c);
        }
    }
    return argument;
}

std::optional<std::string> AutostartEntry::compose(const std::filesystem::path& executable) {
    if (executable.empty() || !executable.is_absolute()) return std::nullopt;
    const auto exec = quoteExecArgument(executable.string());
    if (!exec) return std::nullopt;
    std::string text = "[Desktop Entry]\nType=Application\nName=Zorlan\nExec=";
    text += *exec;
    text += "\nTerminal=false\n";
    // Without this line presence() would take the program's own file for a foreign one and refuse
    // to update or remove it.
    text += markerKey;
    text += "=true\n";
    return text;
}

// ---- The XDG autostart entry ----

XdgAutostartLoginItems::XdgAutostartLoginItems(std::optional<std::filesystem::path> folder,
                                               std::filesystem::path executable)
    : folder_(std::move(folder)), executable_(std::move(executable)) {}

std::optional<std::filesystem::path> XdgAutostartLoginItems::defaultFolder() {
    // An unset, empty or relative value falls through to HOME.
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config) {
        const std::filesystem::path path(config);
        if (path.is_absolute()) return path / "autostart";
    }
    if (const char* home = std::getenv("HOME"); home && *home) {
        const std::filesystem::path path(home);
        if (path.is_absolute()) return path / ".config" / "autostart";
    }
    return std::nullopt;
}

std::filesystem::path XdgAutostartLoginItems::runningExecutable() {
    std::error_code error;
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    // An empty path makes compose() give none, so registering fails instead of writing a broken
    // entry.
    return error ? std::filesystem::path{} : path;
}

std::optional<std::filesystem::path> XdgAutostartLoginItems::entryPath() const {
    if (!folder_) return std::nullopt;
    return *folder_ / AutostartEntry::fileName;
}

XdgAutostartLoginItems::Presence XdgAutostartLoginItems::presence(AutostartEntry* entry) const {
    const auto path = entryPath();
    if (!path) return Presence::unreadable;
    std::error_code error;
    // symlink_status does not follow links, so a link is seen as a link even when it points to a
    // regular file.
    const auto kind = std::filesystem::symlink_status(*path, error);
    if (error && error != std::errc::no_such_file_or_directory) return Presence::unreadable;
    if (kind.type() == std::filesystem::file_type::not_found) return Presence::absent;
    // A link or anything but a plain file was put there by someone else.
    if (kind.type() != std::filesystem::file_type::regular) return Presence::foreign;
    const auto text = zorlan::readFile(*path, AutostartEntry::maxBytes + 1);
    if (!text) {
        // The file can vanish between the status check and the read; that still counts as absent.
        if (text.error().kind == zorlan::FileError::Kind::notFound) return Presence::absent;
        return Presence::unreadable;
    }
    const AutostartEntry parsed = AutostartEntry::parse(*text);
    if (entry) *entry = parsed;
    return parsed.ours ? Presence::ours : Presence::foreign;
}

LoginItemStatus XdgAutostartLoginItems::status() {
    if (!folder_) return LoginItemStatus::notFound;
    AutostartEntry entry;
    const Presence found = presence(&entry);
    // Foreign and unreadable files also report notRegistered here, just like a missing one.
    return found == Presence::ours && !entry.hidden ? LoginItemStatus::enabled : LoginItemStatus::notRegistered;
}

bool XdgAutostartLoginItems::registerMainApp() {
    const auto path = entryPath();
    const auto text = AutostartEntry::compose(executable_);
    if (!path || !text) return false;
    const Presence found = presence(nullptr);
    // Absent and ours both go on to the write. Rewriting our own entry refreshes its Exec path and
    // drops a Hidden=true line, since compose() writes none.
    if (found == Presence::foreign || found == Presence::unreadable) {
        loginItemsLog().error("Not replacing an autostart entry that is not Zorlan's: " +
                                                           path->string());
        return false;
    }
    zorlan::AtomicWriteOptions options;
    options.folderMode = std::filesystem::perms::owner_all;
    const auto written = zorlan::writeFileAtomically(*path, *text, options);
    if (!written) loginItemsLog().error(written.error().message);
    return written.has_value();
}

bool XdgAutostartLoginItems::unregisterMainApp() {
    const auto path = entryPath();
    if (!path) return false;
    switch (presence(nullptr)) {
        case Presence::absent:
        case Presence::foreign: return true;  // nothing of ours is there
        case Presence::unreadable: return false;
        case Presence::ours: break;
    }
    std::error_code error;
    // remove() sets no error when the file is already gone, so that case counts as success.
    std::filesystem::remove(*path, error);
    if (error) loginItemsLog().error("Cannot remove " + path->string() + ": " + error.message());
    return !error;
}

}  // namespace mac
