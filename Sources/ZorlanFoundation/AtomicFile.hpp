#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace zorlan {

// A failed file operation, with the path and the system's reason in readable form.
struct FileError {
    enum class Kind { notFound, accessDenied, io };
    Kind kind = Kind::io;
    std::string message;
    friend bool operator==(const FileError&, const FileError&) = default;
};

// The error for the system's `code` (an errno value) from `action` on `path`: "<action> <path>: <reason>".
FileError errorFromErrno(int code, const std::filesystem::path& path, std::string_view action);

// Reads a whole file; `maxBytes` guards against files far larger than any the system writes. Only a regular file is
// read: anything else (a folder, a named pipe, a device) is refused with an io error, and the open never waits for a
// writer, so a pipe put where a file was expected cannot hold the caller.
std::expected<std::string, FileError> readFile(const std::filesystem::path& path,
                                               std::size_t maxBytes = 64 * 1024 * 1024);

// Writes `contents` so that a reader sees either the old file or the new one, never a mixture: a temporary file in
// the same folder is written, flushed and synced, renamed over `path`, and the folder is synced. Creates missing
// parent folders. On failure the previous file is untouched and the temporary file removed. The temporary file is
// named "<name>.tmp-" followed by 16 upper-case hexadecimal digits (the name shortened when the whole would not fit
// a file name); the first write of a path in the process first removes that file's leftover temporaries (see
// removeLeftoverTemporaryFiles).
std::expected<void, FileError> writeFileAtomically(const std::filesystem::path& path, std::string_view contents);

// Permissions for a write of a file that holds private data.
struct AtomicWriteOptions {
    // The new file's permissions, given to the temporary file when it is created, so that the contents are never
    // readable by others and nothing is left to change after the rename. Without it the replaced file's permissions
    // are kept, and a new file follows the umask.
    std::optional<std::filesystem::perms> fileMode;
    // The permissions of folders the write creates on the way; folders that exist keep theirs.
    std::optional<std::filesystem::perms> folderMode;
};
std::expected<void, FileError> writeFileAtomically(const std::filesystem::path& path, std::string_view contents,
                                                   const AtomicWriteOptions& options);

// Creates `folder` with any missing parents, each new one with exactly `mode` (the umask does not narrow it further
// than asked, nor widen it); folders that exist are left as they are.
std::expected<void, FileError> createFolders(const std::filesystem::path& folder, std::filesystem::perms mode);

// A process killed between creating a temporary file and renaming it leaves a full copy beside the file, and nothing
// else would ever remove it. This deletes `path`'s own leftovers: entries of its folder that are regular files
// (symbolic links are not followed, and kept) named exactly like its temporary files. Other names, folders, links and
// the temporary of a write of this process still under way are kept; a failure to delete is ignored. A store calls
// it when it opens its file; writes call it before their first write of a path.
void removeLeftoverTemporaryFiles(const std::filesystem::path& path);

// The stored-file rule: when `path` exists its current contents are first copied to `path` + ".backup" (itself
// written atomically, with the file's permissions), then the new contents are written atomically. A failed backup
// stops the write.
std::expected<void, FileError> writeFileWithBackup(const std::filesystem::path& path, std::string_view contents);

// `path` + ".backup".
std::filesystem::path backupPath(const std::filesystem::path& path);

// Tests only: while alive, the `nthWrite`-th call of writeFileAtomically from now on (1 = the next one, backups
// included) fails at `step` with an io error, as a full disk or a crash mid-write would. `write` leaves half the
// contents in the temporary file before failing; `rename` fails after the temporary file is complete and synced.
class ScopedFileFaultInjection {
public:
    enum class Step { write, rename };
    explicit ScopedFileFaultInjection(int nthWrite, Step step = Step::write);
    ~ScopedFileFaultInjection();
    ScopedFileFaultInjection(const ScopedFileFaultInjection&) = delete;
    ScopedFileFaultInjection& operator=(const ScopedFileFaultInjection&) = delete;

private:
    int previousCountdown_;
    Step previousStep_;
};

// Tests only: while alive, readFile of `path` fails with the system's `code` (an errno value, EIO for a failing disk)
// before anything is opened, as the system would report it.
class ScopedFileReadFaultInjection {
public:
    ScopedFileReadFaultInjection(std::filesystem::path path, int code);
    ~ScopedFileReadFaultInjection();
    ScopedFileReadFaultInjection(const ScopedFileReadFaultInjection&) = delete;
    ScopedFileReadFaultInjection& operator=(const ScopedFileReadFaultInjection&) = delete;

private:
    std::optional<std::pair<std::filesystem::path, int>> previous_;
};

// The program's Application Support folder: $ZORLAN_HOME when set and not empty, else $XDG_DATA_HOME/Zorlan, else
// ~/.local/share/Zorlan. Not created here.
std::filesystem::path applicationSupportDirectory();

// Where user defaults live: $ZORLAN_HOME/Preferences when ZORLAN_HOME is set, else $XDG_CONFIG_HOME/Zorlan, else
// ~/.config/Zorlan.
std::filesystem::path preferencesDirectory();

}  // namespace zorlan
