#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace zorlan::FinderOpenPolicy {

// The form both sides of a Finder-open comparison take: absolute (a relative path is taken from the current
// directory), ".", ".." and empty components removed, no trailing slash, Unicode NFC. Letter case is kept and
// symbolic links are not resolved, so two spellings of one file on a case-insensitive disk stay different.
std::string canonicalPath(std::string_view path);

// Whether a window that appeared after documents were opened from Finder shows one of the documents selected
// there: a new window (against a non-empty baseline), shown normally, with an absolute document path equal to a
// selected path after both are made canonical. `selectedPaths` are canonical already.
bool matches(std::uint32_t windowID, const std::set<std::uint32_t>& existingWindowIDs,
             const std::optional<std::string>& documentPath, const std::set<std::string>& selectedPaths,
             bool minimized, bool fullScreen, bool hasSheet);

}  // namespace zorlan::FinderOpenPolicy
