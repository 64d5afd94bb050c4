#pragma once

#include <optional>
#include <string_view>

namespace zorlan {

// The uniform-type table: which type a file-name extension names and which types it conforms to. It holds the
// types the saved files and the application catalog ask about, not every type there is; an extension it does not
// know names no type.

inline constexpr std::string_view kPlainTextType = "public.plain-text";
inline constexpr std::string_view kPackageType = "com.apple.package";
inline constexpr std::string_view kApplicationBundleType = "com.apple.application-bundle";

// The type a file-name extension (without the dot, any letter case) names among types conforming to data or
// packages; nothing for an unknown or empty extension.
std::optional<std::string_view> uniformTypeForExtension(std::string_view extension);
// Whether `type` is `conformsTo` or conforms to it through the table's parents.
bool typeConforms(std::string_view type, std::string_view conformsTo);
// Whether the extension's type conforms to plain text.
bool extensionConformsToPlainText(std::string_view extension);
// Whether the extension names a bundle or package type, so that a directory with it shows as one item.
bool isPackageExtension(std::string_view extension);

}  // namespace zorlan
