/*
 * Carries out folder and file operations with the error_code forms of std::filesystem, so a
 * refused operation comes back as a FileError value instead of a filesystem exception. Failures
 * found here pass through one helper that sorts them into kinds and words the message. Creating
 * folders and moving both rest on the link-blind existence check and hand its error on. No state
 * is kept between calls.
 */
#include "ZorlanFoundation/FileManager.hpp"

#include <algorithm>
#include <system_error>

namespace zorlan {

namespace fs = std::filesystem;

namespace {

FileError errorFrom(const std::error_code& code, const fs::path& path, std::string_view action) {
    FileError error;
    // A file standing where a folder is needed on the way also means that nothing can be at the
    // path, so it counts as not found. Codes in neither group leave the kind at its default.
    if (code == std::errc::no_such_file_or_directory || code == std::errc::not_a_directory)
        error.kind = FileError::Kind::notFound;
    else if (code == std::errc::permission_denied || code == std::errc::operation_not_permitted ||
             code == std::errc::read_only_file_system)
        error.kind = FileError::Kind::accessDenied;
    error.message = std::string(action) + " " + path.string() + ": " + code.message();
    return error;
}

}  // namespace

std::expected<bool, FileError> FileManager::exists(const fs::path& path) const {
    std::error_code code;
    const fs::file_status status = fs::symlink_status(path, code);
    // Tested before the general error check, since a missing item can set the code as well and
    // would otherwise be answered as a failure.
    if (status.type() == fs::file_type::not_found || code == std::errc::no_such_file_or_directory ||
        code == std::errc::not_a_directory)
        return false;
    if (code) return std::unexpected(errorFrom(code, path, "cannot look at"));
    return true;
}

bool FileManager::isReachable(const fs::path& path) const {
    std::error_code code;
    // The code is dropped on purpose: a status that could not be read has a type that fs::exists
    // takes for absent.
    return fs::exists(fs::status(path, code));
}

std::expected<std::vector<std::string>, FileError> FileManager::contentsOfFolder(const fs::path& folder) const {
    std::error_code code;
    fs::directory_iterator entries(folder, code);
    if (code) return std::unexpected(errorFrom(code, folder, "cannot list"));
    std::vector<std::string> names;
    for (const fs::directory_iterator end; entries != end; entries.increment(code)) {
        if (code) return std::unexpected(errorFrom(code, folder, "cannot list"));
        names.push_back(entries->path().filename().string());
    }
    // A failed increment turns the iterator into the end one, which leaves the loop before the
    // check inside it runs. Without this check a listing cut short would pass for a complete one.
    if (code) return std::unexpected(errorFrom(code, folder, "cannot list"));
    std::ranges::sort(names);
    return names;
}

std::expected<std::string, FileError> FileManager::read(const fs::path& file, std::size_t maxBytes) const {
    return readFile(file, maxBytes);
}

std::expected<void, FileError> FileManager::createFolder(const fs::path& folder, fs::perms permissions) {
    // Parents first, so that every folder this call makes gets the permissions, not only the last one.
    std::vector<fs::path> missing;
    // Climbs from the folder to the nearest ancestor that exists, collecting what is missing,
    // deepest first. A relative path ends at the empty parent: "a/b", "a", then nothing.
    for (fs::path at = folder; !at.empty(); at = at.parent_path()) {
        const auto found = exists(at);
        if (!found) return std::unexpected(found.error());
        if (*found) break;
        missing.push_back(at);
        // The root is its own parent, so without this stop the climb could not end there.
        if (at == at.parent_path()) break;
    }
    for (auto made = missing.rbegin(); made != missing.rend(); ++made) {
        std::error_code code;
        // False without a code means the folder is already there. That happens with a trailing
        // slash: "a/b/" is collected as both "a/b/" and "a/b", and the second creation finds the
        // first one's folder.
        if (!fs::create_directory(*made, code) && code) return std::unexpected(errorFrom(code, *made, "cannot create"));
        // Set explicitly because the process's umask applies to the mode a new folder is created
        // with.
        fs::permissions(*made, permissions, fs::perm_options::replace, code);
        if (code) return std::unexpected(errorFrom(code, *made, "cannot set permissions of"));
    }
    std::error_code code;
    // The climb stops at anything that exists, a plain file included, so the result is checked
    // here. Links are followed: a link to a folder will do, a dangling one will not.
    if (!fs::is_directory(folder, code))
        return std::unexpected(errorFrom(std::make_error_code(std::errc::not_a_directory), folder, "cannot create"));
    return {};
}

std::expected<void, FileError> FileManager::setPermissions(const fs::path& path, fs::perms permissions) {
    std::error_code code;
    // Replaces the whole mode rather than adding to it, and follows a final link to its target.
    fs::permissions(path, permissions, fs::perm_options::replace, code);
    if (code) return std::unexpected(errorFrom(code, path, "cannot set permissions of"));
    return {};
}

std::expected<void, FileError> FileManager::write(const fs::path& file, std::string_view contents) {
    AtomicWriteOptions ownerOnly;
    ownerOnly.fileMode = fs::perms::owner_read | fs::perms::owner_write;
    return writeFileAtomically(file, contents, ownerOnly);
}

std::expected<void, FileError> FileManager::move(const fs::path& from, const fs::path& to) {
    std::error_code code;
    const auto taken = exists(to);
    if (!taken) return std::unexpected(taken.error());
    // A rename would silently replace an existing file. Links are not followed in this check, so
    // even a dangling link at the target counts as taken.
    if (*taken) return std::unexpected(errorFrom(std::make_error_code(std::errc::file_exists), to, "cannot move to"));
    // A rename cannot cross file systems; such a move comes back as an error and nothing is
    // copied.
    fs::rename(from, to, code);
    if (code) return std::unexpected(errorFrom(code, from, "cannot move"));
    return {};
}

std::expected<void, FileError> FileManager::remove(const fs::path& path) {
    std::error_code code;
    const auto removed = fs::remove_all(path, code);
    // Checked before the count, which on failure is a huge number and not zero. A missing item, by
    // contrast, sets no code and shows only as a count of zero.
    if (code) return std::unexpected(errorFrom(code, path, "cannot remove"));
    if (removed == 0)
        return std::unexpected(
            errorFrom(std::make_error_code(std::errc::no_such_file_or_directory), path, "cannot remove"));
    return {};
}

FileManager& FileManager::standard() {
    static FileManager manager;
    return manager;
}

}  // namespace zorlan
