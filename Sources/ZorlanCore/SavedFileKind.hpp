#pragma once

#include <optional>
#include <string_view>

#include "ZorlanCore/OfficeKind.hpp"
#include "ZorlanFoundation/FileUrl.hpp"

namespace zorlan {

// The document kind a saved card gets for a file, a folder or an application.
namespace SavedFileKind {

// Links resolved first. A name ending in ".app" is `applications` only when it is a real application bundle that
// could be remembered (never in the Trash), else none; a plain folder is `folders`; anything else goes by its
// extension, with `preferred` taking the place of the found kind when both belong to one document group. Reads
// the disk, never fails.
std::optional<OfficeKind> classify(const FileUrl& url, std::optional<OfficeKind> preferred);
// The same from URL text; anything but a file URL is none.
std::optional<OfficeKind> classify(std::string_view url, std::optional<OfficeKind> preferred);

}  // namespace SavedFileKind

}  // namespace zorlan
