#pragma once

#include <optional>
#include <string_view>

namespace zorlan {

// The outcome of looking a saved file, folder or application up again; the raw values are the case names.
enum class SavedFileStatus { available, missing, inTrash, unavailable, replaced };

std::string_view toString(SavedFileStatus status);
// Exactly the five raw values, letter case included.
std::optional<SavedFileStatus> savedFileStatusFromString(std::string_view rawValue);

}  // namespace zorlan
