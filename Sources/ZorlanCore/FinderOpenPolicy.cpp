/*
 * Tells whether a newly appeared window shows a document selected in Finder, by comparing
 * canonical path text. Cheap checks on the window come first; paths are made canonical only for
 * windows that pass them.
 */
#include "ZorlanCore/FinderOpenPolicy.hpp"

#include <filesystem>
#include <system_error>

#include "ZorlanFoundation/FileUrl.hpp"
#include "ZorlanFoundation/Text.hpp"

namespace zorlan::FinderOpenPolicy {

std::string canonicalPath(std::string_view path) {
    std::string absolute(path);
    if (absolute.empty() || absolute.front() != '/') {
        // The error code overload reports failure without throwing, and the root then stands in
        // for the current directory. From /tmp, "docs/../a.txt" ends up as "/tmp/a.txt".
        std::error_code error;
        const auto current = std::filesystem::current_path(error);
        absolute = (error ? std::string("/") : current.string()) + "/" + absolute;
    }
    std::string standardized = standardizedPath(absolute);
    if (standardized.empty()) standardized.assign(1, '/');
    return nfc(standardized);
}

bool matches(std::uint32_t windowID, const std::set<std::uint32_t>& existingWindowIDs,
             const std::optional<std::string>& documentPath, const std::set<std::string>& selectedPaths,
             bool minimized, bool fullScreen, bool hasSheet) {
    if (windowID == 0) return false;
    if (existingWindowIDs.empty()) return false;  // without a baseline nothing counts as new
    if (existingWindowIDs.contains(windowID)) return false;
    if (minimized || fullScreen || hasSheet || !documentPath) return false;
    // A relative path is refused here because canonicalPath would resolve it against this
    // process's own current directory.
    if (documentPath->empty() || documentPath->front() != '/') return false;
    const std::string document = canonicalPath(*documentPath);
    for (const std::string& selected : selectedPaths)
        if (canonicalPath(selected) == document) return true;
    return false;
}

}  // namespace zorlan::FinderOpenPolicy
