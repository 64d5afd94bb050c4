#include "ZorlanFoundation/AtomicFile.hpp"


#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <set>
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

// The read that must fail, and with which errno value.
struct ReadFaultInjection {
    std::mutex mutex;
    std::optional<std::pair<fs::path, int>> fault;
};

ReadFaultInjection& readFaultInjection() {
    static ReadFaultInjection state;
    return state;
}

std::optional<int> injectedReadFault(const fs::path& path) {
    auto& state = readFaultInjection();
    std::lock_guard lock(state.mutex);
    if (!state.fault || state.fault->first != path) return std::nullopt;
    return state.fault->second;
}

}  // namespace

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

namespace {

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

constexpr std::string_view temporaryMarker = ".tmp-";
constexpr std::size_t temporaryDigits = 16;

// What every temporary name of `name` starts with: the name, shortened when needed so that the whole temporary name
// stays a legal file name.
std::string temporaryPrefix(const std::string& name) {
    constexpr std::size_t keep = NAME_MAX - temporaryMarker.size() - temporaryDigits;
    return name.substr(0, std::min(name.size(), keep)) + std::string(temporaryMarker);
}

// "<name>.tmp-<16 random upper-case hexadecimal digits>".
std::string temporaryName(const std::string& name) {
    std::string result = temporaryPrefix(name);
    const std::size_t length = result.size() + temporaryDigits;
    for (const char c : Uuid::random().uuidString())
        if (c != '-' && result.size() < length) result.push_back(c);
    return result;
}

bool isTemporaryName(std::string_view entry, std::string_view prefix) {
    if (entry.size() != prefix.size() + temporaryDigits || !entry.starts_with(prefix)) return false;
    for (const char c : entry.substr(prefix.size()))
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
    return true;
}

// Temporary files of writes under way in this process, by name (the random part makes a name unique), and the files
// whose leftovers have been removed. A cleanup must not take the temporary of a write in progress on another thread.
struct TemporaryFiles {
    std::mutex mutex;
    std::set<std::string, std::less<>> inFlight;
    std::set<std::string, std::less<>> swept;
};

TemporaryFiles& temporaryFiles() {
    static TemporaryFiles state;
    return state;
}

// Registered before the temporary file is created and forgotten once it is renamed or removed.
class InFlightTemporary {
public:
    explicit InFlightTemporary(std::string name) : name_(std::move(name)) {
        auto& state = temporaryFiles();
        std::lock_guard lock(state.mutex);
        state.inFlight.insert(name_);
    }
    ~InFlightTemporary() {
        auto& state = temporaryFiles();
        std::lock_guard lock(state.mutex);
        state.inFlight.erase(name_);
    }
    InFlightTemporary(const InFlightTemporary&) = delete;
    InFlightTemporary& operator=(const InFlightTemporary&) = delete;

private:
    std::string name_;
};

fs::path folderOf(const fs::path& path) {
    return path.has_parent_path() ? path.parent_path() : fs::path(".");
}

void removeLeftovers(const fs::path& path) {
    const std::string prefix = temporaryPrefix(path.filename().string());
    DIR* folder = ::opendir(folderOf(path).c_str());
    if (!folder) return;
    auto& state = temporaryFiles();
    while (const dirent* entry = ::readdir(folder)) {
        const std::string_view name = entry->d_name;
        if (!isTemporaryName(name, prefix)) continue;
        std::lock_guard lock(state.mutex);
        if (state.inFlight.contains(name)) continue;
        struct stat info {};
        if (::fstatat(::dirfd(folder), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISREG(info.st_mode)) ::unlinkat(::dirfd(folder), entry->d_name, 0);
    }
    ::closedir(folder);
}

// Once per path: this process's own writes remove their temporary files when they fail, so one cleanup covers what
// earlier runs left behind.
void removeLeftoversOnce(const fs::path& path) {
    {
        auto& state = temporaryFiles();
        std::lock_guard lock(state.mutex);
        if (!state.swept.insert(path.native()).second) return;
    }
    removeLeftovers(path);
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

ScopedFileReadFaultInjection::ScopedFileReadFaultInjection(fs::path path, int code) {
    auto& state = readFaultInjection();
    std::lock_guard lock(state.mutex);
    previous_ = std::exchange(state.fault, std::pair(std::move(path), code));
}

ScopedFileReadFaultInjection::~ScopedFileReadFaultInjection() {
    auto& state = readFaultInjection();
    std::lock_guard lock(state.mutex);
    state.fault = std::move(previous_);
}

std::expected<std::string, FileError> readFile(const fs::path& path, std::size_t maxBytes) {
    if (const auto fault = injectedReadFault(path)) return std::unexpected(errorFromErrno(*fault, path, "cannot open"));
    // Without O_NONBLOCK, opening a named pipe waits for a writer that may never come; reads of a regular file
    // ignore the flag.
    Descriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (file.fd < 0) return std::unexpected(errorFromErrno(errno, path, "cannot open"));

    struct stat info {};
    if (::fstat(file.fd, &info) != 0) return std::unexpected(errorFromErrno(errno, path, "cannot inspect"));
    if (S_ISDIR(info.st_mode)) return std::unexpected(ioError(path, "is a folder, not a file"));
    if (!S_ISREG(info.st_mode)) return std::unexpected(ioError(path, "is not a regular file"));
    if (info.st_size > 0 && static_cast<std::uintmax_t>(info.st_size) > maxBytes)
        return std::unexpected(ioError(path, "larger than " + std::to_string(maxBytes) + " bytes"));

    std::string contents;
    if (info.st_size > 0) contents.reserve(static_cast<std::size_t>(info.st_size));
    char buffer[64 * 1024];
    for (;;) {
        // Never ask for more than one byte past the limit: a file that grows while it is read (or one whose size
        // the system does not report) is refused having taken at most that much.
        const std::size_t left = maxBytes - contents.size();
        const std::size_t room = left >= sizeof buffer ? sizeof buffer : left + 1;
        const ssize_t got = ::read(file.fd, buffer, room);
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

// The atomic write; `copiedMode` gives the new file the permissions of the file whose contents it copies (or those
// the caller asked for), `folderMode` those of the folders it creates.
std::expected<void, FileError> writeAtomically(const fs::path& path, std::string_view contents,
                                               std::optional<mode_t> copiedMode,
                                               std::optional<fs::perms> folderMode = std::nullopt) {
    const auto fault = takeInjectedFault();

    if (path.filename().empty()) return std::unexpected(ioError(path, "is not a file path"));
    const fs::path folder = folderOf(path);
    if (folderMode) {
        auto created = createFolders(folder, *folderMode);
        if (!created) return created;
    } else {
        std::error_code folderError;
        fs::create_directories(folder, folderError);
        if (folderError) return std::unexpected(errorFromErrno(folderError.value(), folder, "cannot create folder"));
    }
    removeLeftoversOnce(path);

    const std::string temporaryFile = temporaryName(path.filename().string());
    const InFlightTemporary inFlight(temporaryFile);
    const fs::path temporary = folder / temporaryFile;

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

std::expected<void, FileError> writeFileAtomically(const fs::path& path, std::string_view contents,
                                                   const AtomicWriteOptions& options) {
    std::optional<mode_t> mode;
    if (options.fileMode) mode = static_cast<mode_t>(*options.fileMode & fs::perms::mask);
    return writeAtomically(path, contents, mode, options.folderMode);
}

std::expected<void, FileError> createFolders(const fs::path& folder, fs::perms mode) {
    std::error_code code;
    if (folder.empty() || fs::is_directory(folder, code)) return {};
    // Parents first, so that each folder made here gets the mode, not only the last one.
    const fs::path parent = folder.parent_path();
    if (!parent.empty() && parent != folder) {
        auto created = createFolders(parent, mode);
        if (!created) return created;
    }
    const auto bits = static_cast<mode_t>(mode & fs::perms::mask);
    if (::mkdir(folder.c_str(), bits) != 0) {
        if (errno == EEXIST && fs::is_directory(folder, code)) return {};  // made meanwhile by someone else
        return std::unexpected(errorFromErrno(errno, folder, "cannot create folder"));
    }
    if (::chmod(folder.c_str(), bits) != 0) return std::unexpected(errorFromErrno(errno, folder, "cannot set mode of"));
    return {};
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

void removeLeftoverTemporaryFiles(const fs::path& path) {
    if (path.filename().empty()) return;
    {
        auto& state = temporaryFiles();
        std::lock_guard lock(state.mutex);
        state.swept.insert(path.native());
    }
    removeLeftovers(path);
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
