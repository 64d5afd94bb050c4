/*
 * Converts the workspace mode to and from its text and JSON forms. Parsing compares against
 * toString for each listed mode, so both directions share one spelling.
 */
#include "ZorlanModeContracts/WorkspaceMode.hpp"

#include <string>

namespace zorlan {

std::string_view toString(WorkspaceMode mode) {
    switch (mode) {
        case WorkspaceMode::panel:
            return "panel";
        case WorkspaceMode::strip:
            return "strip";
    }
    // Reached just for a value outside the enumerators, which then reads as the panel mode.
    return "panel";
}

std::optional<WorkspaceMode> workspaceModeFromString(std::string_view text) {
    for (const auto mode : allWorkspaceModes)
        if (toString(mode) == text) return mode;
    return std::nullopt;
}

Json toJson(WorkspaceMode mode) {
    return std::string(toString(mode));
}

Decoded<WorkspaceMode> workspaceModeFromJson(const Json& value) {
    if (!value.is_string()) return decodeFailure("WorkspaceMode: expected a string");
    const auto& text = value.get_ref<const std::string&>();
    auto mode = workspaceModeFromString(text);
    if (!mode) return decodeFailure("WorkspaceMode: unknown mode \"" + text + "\"");
    return *mode;
}

}  // namespace zorlan
