#include "Zorlan/Program/SingleCopy.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <system_error>

namespace zorlan {

namespace SingleCopy {

namespace {

// A positive decimal process id without sign, leading zeros or anything else.
std::optional<std::int32_t> processID(std::string_view text) {
    if (text.empty() || text.size() > 10 || text.front() == '0') return std::nullopt;
    std::int32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < 1) return std::nullopt;
    return value;
}

}  // namespace

std::optional<std::int32_t> handOffTarget(std::int32_t ownPID, std::optional<double> ownLaunch,
                                          std::span<const Copy> copies) {
    // A missing date is the distant past for another copy and the distant future for this one.
    const auto launch = [](const std::optional<double>& date, double missing) { return date.value_or(missing); };
    constexpr double distantPast = -1e300;
    constexpr double distantFuture = 1e300;
    const double own = launch(ownLaunch, distantFuture);
    std::optional<Copy> chosen;
    for (const auto& copy : copies) {
        if (copy.pid == ownPID) continue;
        const double date = launch(copy.launchDate, distantPast);
        if (!(date < own)) continue;
        if (!chosen || date < launch(chosen->launchDate, distantPast)) chosen = copy;
    }
    if (!chosen) return std::nullopt;
    return chosen->pid;
}

std::optional<std::filesystem::path> socketFolder(const char* runtimeFolder) {
    if (!runtimeFolder || *runtimeFolder != '/') return std::nullopt;
    return std::filesystem::path(runtimeFolder) / folderName;
}

std::filesystem::path socketPath(const std::filesystem::path& folder, std::int32_t pid) {
    return folder / std::to_string(pid);
}

std::expected<void, std::string> prepareFolder(const std::filesystem::path& folder) {
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return std::unexpected("cannot make " + folder.string() + ": " + std::strerror(errno));
    struct stat status {};
    if (::lstat(folder.c_str(), &status) != 0)
        return std::unexpected("cannot read " + folder.string() + ": " + std::strerror(errno));
    if (!S_ISDIR(status.st_mode)) return std::unexpected(folder.string() + " is not a folder");
    if (status.st_uid != ::getuid()) return std::unexpected(folder.string() + " belongs to another user");
    if ((status.st_mode & 0077) != 0) return std::unexpected(folder.string() + " is open to other users");
    return {};
}

std::vector<Copy> copiesIn(const std::filesystem::path& folder, std::int32_t ownPID,
                           const NativeProcessIdentity::ProcessInfoQuery& query,
                           const std::function<bool(std::int32_t)>& alive) {
    std::vector<Copy> copies;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const auto pid = processID(entry.path().filename().string());
        if (!pid || *pid == ownPID) continue;
        // The entry itself, not what a link points at.
        std::error_code typeError;
        if (entry.symlink_status(typeError).type() != std::filesystem::file_type::socket) continue;
        if (alive && !alive(*pid)) continue;
        copies.push_back({*pid, NativeProcessIdentity::startedAt(*pid, query)});
    }
    std::ranges::sort(copies, {}, &Copy::pid);
    return copies;
}

bool removeStaleSocket(const std::filesystem::path& folder, std::int32_t pid) {
    const auto path = socketPath(folder, pid);
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) return false;
    if (!S_ISSOCK(status.st_mode) || status.st_uid != ::getuid()) return false;
    return ::unlink(path.c_str()) == 0;
}

bool isProgramURL(std::string_view text) {
    if (!text.starts_with("zorlan:") || text.size() > maximumURL) return false;
    return std::ranges::all_of(text, [](char c) { return c > 0x20 && c < 0x7f; });
}

}  // namespace SingleCopy

std::string InstanceMessage::encoded() const {
    if (kind == Kind::openAnotherInstance) return std::string(openAnotherInstanceName) + " " + std::to_string(pid);
    return std::string(openURLName) + " " + std::to_string(pid) + " " + url;
}

std::optional<InstanceMessage> InstanceMessage::read(std::string_view bytes, std::int32_t ownPID) {
    if (bytes.size() > maximumSize) return std::nullopt;
    std::vector<std::string_view> parts;
    while (!bytes.empty()) {
        const auto space = bytes.find(' ');
        parts.push_back(bytes.substr(0, space));
        if (space == std::string_view::npos) break;
        bytes.remove_prefix(space + 1);
        if (bytes.empty()) return std::nullopt;  // a trailing space
    }
    if (parts.size() < 2 || parts.size() > 3) return std::nullopt;
    const auto pid = SingleCopy::processID(parts[1]);
    if (!pid || *pid != ownPID) return std::nullopt;
    if (parts[0] == openAnotherInstanceName && parts.size() == 2)
        return InstanceMessage{Kind::openAnotherInstance, *pid, {}};
    if (parts[0] == openURLName && parts.size() == 3 && SingleCopy::isProgramURL(parts[2]))
        return InstanceMessage{Kind::openURL, *pid, std::string(parts[2])};
    return std::nullopt;
}

}  // namespace zorlan
