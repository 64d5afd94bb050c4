/*
 * Holds what file-service backends have in common: the choice of the current backend, the
 * sentences for their errors, and path helpers that work on text alone. The current backend is a
 * single pointer that scopes swap and restore. Link resolution does not touch the disk itself but
 * asks a callback about one path at a time, so the same walk serves a real disk or an imitation.
 */
#include "ZorlanFoundation/FileServices.hpp"

#include <cerrno>
#include <deque>
#include <string>
#include <vector>

#include "ZorlanFoundation/FileUrl.hpp"
#include "ZorlanFoundation/Localization.hpp"
#include "ZorlanFoundation/LinuxFileServices.hpp"
#include "ZorlanFoundation/UniformTypes.hpp"

namespace zorlan {

namespace {

// Borrowed, not owned: the installed services must outlive their scope. Null stands for the Linux
// backend.
const FileServices* installedServices = nullptr;

}  // namespace

std::string localizedDescription(const FileServiceError& error) {
    // The domain is compared first because the same number means different things in each: 4 is a
    // missing file here but EINTR among the POSIX codes, where it gets the general sentence.
    if (error.domain == kCocoaErrorDomain) {
        switch (error.code) {
            case kFileNoSuchFileError:
                return L("Файл не существует.");
            case kFileReadNoPermissionError:
                return L("Не удалось открыть файл, так как у Вас нет разрешения на его просмотр.");
            case kFileReadCorruptFileError:
                return L("Не удалось открыть файл, так как он имеет неправильный формат.");
            case kFileReadNoSuchFileError:
                return L("Не удалось открыть файл, так как такого файла не существует.");
            default:
                break;
        }
    }
    if (error.domain == kPOSIXErrorDomain) {
        switch (error.code) {
            case ENOENT:
                return L("Нет такого файла или каталога");
            case EACCES:
            case EPERM:
                return L("Отказано в доступе");
            case ENOSPC:
                return L("На устройстве не осталось места");
            case EROFS:
                return L("Файловая система доступна только для чтения");
            case ENODEV:
                return L("Устройство не поддерживает эту операцию");
            default:
                break;
        }
    }
    return L("Не удалось завершить операцию. (%1$@, ошибка %2$@.)", error.domain, std::to_string(error.code));
}

const FileServices& FileServices::current() {
    return installedServices ? *installedServices : LinuxFileServices::shared();
}

// Scopes must end in the reverse order of their creation; otherwise a later one puts back a
// pointer whose services may be gone.
ScopedFileServices::ScopedFileServices(const FileServices& services) : previous_(installedServices) {
    installedServices = &services;
}

ScopedFileServices::~ScopedFileServices() { installedServices = previous_; }

bool hasPackageExtension(std::string_view path) { return isPackageExtension(pathExtension(path)); }

std::string joinedPath(const std::string& folder, std::string_view name) {
    std::string out = folder;
    // The root already ends in a slash: "/" and "a" give "/a", not "//a". An empty folder is
    // treated as the root.
    if (out.empty() || out.back() != '/') out.push_back('/');
    out.append(name);
    return out;
}

std::string parentPath(const std::string& path) {
    const auto slash = path.rfind('/');
    // The root is its own parent, so climbing with ".." cannot leave it. A path without a slash
    // also answers the root.
    if (slash == std::string::npos || slash == 0) return "/";
    return path.substr(0, slash);
}

bool isWithinFolder(const std::string& path, const std::string& folder) {
    if (folder == "/") return !path.empty() && path.front() == '/';
    // The slash after the prefix matters: "/a/bc" starts with "/a/b" but does not lie in it. The
    // root needs its own case above because it already ends in that slash.
    return path == folder || (path.size() > folder.size() && path.starts_with(folder) && path[folder.size()] == '/');
}

// Walks the parts from a queue while `resolved` holds the prefix with its links already replaced.
// With "/a/b/c" and b a link to "../d", the walk stands at "/a" when it meets b, queues "..", "d",
// "c", and ends at "/d/c".
std::string resolvingSymlinksAlong(const std::string& standardized,
                                   const std::function<PathEntry(const std::string&)>& lookup) {
    if (standardized.empty() || standardized.front() != '/') return standardized;
    std::deque<std::string> pending;
    const auto pushFront = [&pending](std::string_view text) {
        std::vector<std::string> parts;
        std::size_t start = 0;
        while (start <= text.size()) {
            auto end = text.find('/', start);
            if (end == std::string_view::npos) end = text.size();
            if (end > start) parts.emplace_back(text.substr(start, end - start));
            start = end + 1;
        }
        // Inserted as one block, so a target's parts keep their order and come before what was
        // still waiting.
        pending.insert(pending.begin(), parts.begin(), parts.end());
    };
    pushFront(standardized);
    std::string resolved = "/";
    int links = 0;
    while (!pending.empty()) {
        std::string part = std::move(pending.front());
        pending.pop_front();
        if (part == ".") continue;
        if (part == "..") {
            // Steps up from the resolved folder, so ".." after a link leads to the parent of the
            // link's target and not of the link.
            resolved = parentPath(resolved);
            continue;
        }
        const std::string candidate = joinedPath(resolved, part);
        const PathEntry entry = lookup(candidate);
        if (entry.kind == PathEntry::Kind::missing) {
            resolved = candidate;
            // Nothing below a missing item can be looked up, so the rest is appended as text. Any
            // ".." among it is folded by the standardizing at the end.
            for (const auto& rest : pending) resolved = joinedPath(resolved, rest);
            break;
        }
        if (entry.kind == PathEntry::Kind::other) {
            resolved = candidate;
            continue;
        }
        // The 41st link gives up, which ends loops. The empty target must be caught here, before
        // its first character is read below.
        if (++links > 40 || entry.target.empty()) return standardized;
        // An absolute target starts again from the root. A relative one continues from the folder
        // holding the link, which `resolved` still names.
        if (entry.target.front() == '/') resolved.assign(1, '/');
        pushFront(entry.target);
    }
    return standardizedPath(resolved);
}

}  // namespace zorlan
