#include "ZorlanFoundation/AtomicFile.hpp"


#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <system_error>

#include "ZorlanFoundation/FileUrl.hpp"
#include "ZorlanFoundation/Uuid.hpp"

namespace zorlan {

namespace fs = std::filesystem;

namespace {

// ---- Test-only fault injection ----

struct FaultInjection {
    std::mutex mutex;
    int countdown = 0;  // 0: no fault armed
    ScopedFileFaultInjection::Step step = ScopedFileFaultInjection::Step::write;
};

FaultInjection& faultInjection() {
    static FaultInjection state;
    return state;
}

// Called once per atomic write: the step at which this write must fail, if a fault is armed for it.
std::optional<ScopedFileFaultInjection::Step> takeInjectedFault() {
    auto& state = faultInjection();
    std::lock_guard lock(state.mutex);
    if (state.countdown <= 0) return std::nullopt;
    if (--state.countdown != 0) return std::nullopt;
    return state.step;
}

// ---- Errors ----

FileError errorFromErrno(int code, const fs::path& path, std::string_view action) {
    FileError error;
    switch (code) {
        case ENOENT:
        case ENOTDIR:
            error.kind = FileError::Kind::notFound;
            break;
        case EACCES:
        case EPERM:
        case EROFS:
            error.kind = FileError::Kind::accessDenied;
            break;
        default:
            error.kind = FileError::Kind::io;
            break;
    }
    error.message = std::string(action) + " " + path.string() + ": " + std::strerror(code);
    return error;
}

FileError ioError(const fs::path& path, std::string message) {
    return FileError{FileError::Kind::io, path.string() + ": " + std::move(message)};
}

// Closes on scope exit; closing a read-only descriptor cannot lose data, so its result is not checked there.
struct Descriptor {
    int fd = -1;
    explicit Descriptor(int fd) : fd(fd) {}
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int release() {
        const int result = fd;
        fd = -1;
        return result;
    }
};

bool writeAll(int fd, const char* data, std::size_t length) {
    while (length > 0) {
        const ssize_t written = ::write(fd, data, length);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += written;
        length -= static_cast<std::size_t>(written);
    }
    return true;
}

// "<name>.tmp-<random>", with the name shortened when needed so the temporary name stays a legal file name.
std::string temporaryName(const std::string& name) {
    std::string suffix = ".tmp-";
    const std::string random = Uuid::random().uuidString();
    for (const char c : random)
        if (c != '-' && suffix.size() < 5 + 16) suffix.push_back(c);
    constexpr std::size_t maxName = NAME_MAX;
    return name.substr(0, std::min(name.size(), maxName - suffix.size())) + suffix;
}

// After a rename the new contents are what every reader sees; syncing the folder only makes the rename itself
// durable. Some file systems refuse to sync a folder, which is no reason to report a write that took place as failed.
void syncFolder(const fs::path& folder) {
    Descriptor directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directory.fd >= 0) ::fsync(directory.fd);
}

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

// An XDG base folder: the variable when it holds an absolute path (relative ones are to be ignored), else the
// fallback under the home folder.
fs::path xdgDirectory(const char* variable, const char* fallbackUnderHome) {
    const fs::path value = environment(variable);
    if (!value.empty() && value.is_absolute()) return value;
    const std::string home = homeDirectory();
    return fs::path(home.empty() ? "/" : home) / fallbackUnderHome;
}

}  // namespace

ScopedFileFaultInjection::ScopedFileFaultInjection(int nthWrite, Step step) {
    auto& state = faultInjection();
    std::lock_guard lock(state.mutex);
    previousCountdown_ = state.countdown;
    previousStep_ = state.step;
    state.countdown = nthWrite;
    state.step = step;
}

ScopedFileFaultInjection::~ScopedFileFaultInjection() {
    auto& state = faultInjection();
    std::lock_guard lock(state.mutex);
    state.countdown = previousCountdown_;
    state.step = previousStep_;
}

std::expected<std::string, FileError> readFile(const fs::path& path, std::size_t maxBytes) {
    Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.fd < 0) return std::unexpected(errorFromErrno(errno, path, "cannot open"));

    struct stat info {};
    if (::fstat(file.fd, &info) != 0) return std::unexpected(errorFromErrno(errno, path, "cannot inspect"));
    if (S_ISDIR(info.st_mode)) return std::unexpected(ioError(path, "is a folder, not a file"));
    if (info.st_size > 0 && static_cast<std::uintmax_t>(info.st_size) > maxBytes)
        return std::unexpected(ioError(path, "larger than " + std::to_string(maxBytes) + " bytes"));

    std::string contents;
    if (info.st_size > 0) contents.reserve(static_cast<std::size_t>(info.st_size));
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t got = ::read(file.fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(errorFromErrno(errno, path, "cannot read"));
        }
        if (got == 0) break;
        // The file may grow while it is read; the limit holds for what is actually read.
        if (contents.size() + static_cast<std::size_t>(got) > maxBytes)
            return std::unexpected(ioError(path, "larger than " + std::to_string(maxBytes) + " bytes"));
        contents.append(buffer, static_cast<std::size_t>(got));
    }
    return contents;
}

namespace {

// The atomic write; `copiedMode` gives the new file the permissions of the file whose contents it copies.
std::expected<void, FileError> writeAtomically(const fs::path& path, std::string_view contents,
                                               std::optional<mode_t> copiedMode) {
    const auto fault = takeInjectedFault();

    if (path.filename().empty()) return std::unexpected(ioError(path, "is not a file path"));
    const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
    std::error_code folderError;
    fs::create_directories(folder, folderError);
    if (folderError) return std::unexpected(errorFromErrno(folderError.value(), folder, "cannot create folder"));

    const fs::path temporary = folder / temporaryName(path.filename().string());

    // Keep the permissions of the file being replaced (a user may have narrowed them); new files follow the umask.
    mode_t mode = 0666;
    struct stat existing {};
    const bool replacing = ::stat(path.c_str(), &existing) == 0 && S_ISREG(existing.st_mode);
    if (replacing) mode = existing.st_mode & 0777;
    if (copiedMode) mode = *copiedMode & 0777;
    const bool explicitMode = replacing || copiedMode.has_value();

    Descriptor file(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
    if (file.fd < 0) return std::unexpected(errorFromErrno(errno, temporary, "cannot create"));

    auto fail = [&](FileError error) -> std::expected<void, FileError> {
        if (file.fd >= 0) ::close(file.release());
        ::unlink(temporary.c_str());
        return std::unexpected(std::move(error));
    };

    if (explicitMode && ::fchmod(file.fd, mode) != 0)
        return fail(errorFromErrno(errno, temporary, "cannot set mode of"));

    if (fault == ScopedFileFaultInjection::Step::write) {
        writeAll(file.fd, contents.data(), contents.size() / 2);
        return fail(errorFromErrno(EIO, temporary, "cannot write"));
    }
    if (!writeAll(file.fd, contents.data(), contents.size()))
        return fail(errorFromErrno(errno, temporary, "cannot write"));
    if (::fsync(file.fd) != 0) return fail(errorFromErrno(errno, temporary, "cannot sync"));
    // close reports delayed write errors on some file systems (NFS); such a file must not replace the old one.
    if (::close(file.release()) != 0) return fail(errorFromErrno(errno, temporary, "cannot close"));

    if (fault == ScopedFileFaultInjection::Step::rename) return fail(errorFromErrno(EIO, path, "cannot replace"));
    if (::rename(temporary.c_str(), path.c_str()) != 0) return fail(errorFromErrno(errno, path, "cannot replace"));

    syncFolder(folder);
    return {};
}

}  // namespace

std::expected<void, FileError> writeFileAtomically(const fs::path& path, std::string_view contents) {
    return writeAtomically(path, contents, std::nullopt);
}

std::expected<void, FileError> writeFileWithBackup(const fs::path& path, std::string_view contents) {
    auto previous = readFile(path);
    if (previous) {
        // A copy of a file the user narrowed to themselves must not be readable by others.
        struct stat original {};
        std::optional<mode_t> mode;
        if (::stat(path.c_str(), &original) == 0) mode = original.st_mode;
        auto backedUp = writeAtomically(backupPath(path), *previous, mode);
        if (!backedUp) return backedUp;
    } else if (previous.error().kind != FileError::Kind::notFound) {
        // A file that exists but cannot be read cannot be backed up, so it is not replaced either.
        return std::unexpected(previous.error());
    }
    return writeFileAtomically(path, contents);
}

fs::path backupPath(const fs::path& path) {
    return fs::path(path.native() + ".backup");
}

fs::path applicationSupportDirectory() {
    if (auto home = environment("ZORLAN_HOME"); !home.empty()) return fs::path(home);
    return xdgDirectory("XDG_DATA_HOME", ".local/share") / "Zorlan";
}

fs::path preferencesDirectory() {
    if (auto home = environment("ZORLAN_HOME"); !home.empty()) return fs::path(home) / "Preferences";
    return xdgDirectory("XDG_CONFIG_HOME", ".config") / "Zorlan";
}

}  // namespace zorlan
