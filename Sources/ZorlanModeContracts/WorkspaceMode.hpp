#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "ZorlanFoundation/Json.hpp"

namespace zorlan {

// Which way of working drives a desktop's windows. Hashing is std::hash of the enumeration.
enum class WorkspaceMode {
    panel,  // "panel": the side panel with document cards
    strip,  // "strip": the horizontally scrolling strip
};

// In this order wherever all modes are walked.
inline constexpr std::array<WorkspaceMode, 2> allWorkspaceModes{WorkspaceMode::panel, WorkspaceMode::strip};

std::string_view toString(WorkspaceMode mode);
// Exactly "panel" or "strip" (case matters); anything else is no mode.
std::optional<WorkspaceMode> workspaceModeFromString(std::string_view text);

// Serialised as the raw value alone.
Json toJson(WorkspaceMode mode);
Decoded<WorkspaceMode> workspaceModeFromJson(const Json& value);

}  // namespace zorlan
