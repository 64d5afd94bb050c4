#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ZorlanFoundation/Signal.hpp"
#include "ZorlanModeContracts/WorkspaceMode.hpp"

namespace zorlan {

class ModeCoordinator;

// The mode header of the settings ("Режим работы": the active desktop's mode, launch at login, the last notice) and
// the panel header's two-segment mode switch, as plain values. Both keep nothing: each publication of the
// coordinator gives a new view. Switches run on the next turn of the main executor, never inside the control's own
// event handling.
namespace ModePicker {

// What both read of the coordinator.
struct Facts {
    WorkspaceMode mode = WorkspaceMode::panel;
    bool switching = false;
    bool terminating = false;
    std::optional<std::string> notice;
    bool launchAtLogin = false;

    static Facts of(const ModeCoordinator& coordinator);
};

// Where they send what the user does: the coordinator's `request` and `setLaunchAtLogin` (`of`, holding it weakly),
// or a recorder in tests.
struct Target {
    std::function<void(WorkspaceMode, std::optional<std::uint64_t> spaceID, bool openingSettings)> request;
    std::function<void(bool)> setLaunchAtLogin;

    static Target of(std::weak_ptr<ModeCoordinator> coordinator);
};

struct Option {
    std::string label;
    std::string symbol;
    WorkspaceMode mode = WorkspaceMode::panel;
};

// The picker: a headline, the segmented choice, its description, the launch-at-login toggle and the notice.
struct View {
    std::string title;                     // "Режим работы", also the picker's hidden label
    std::array<Option, 2> options;         // "Панель", then "Лента"
    WorkspaceMode selected = WorkspaceMode::panel;
    bool pickerEnabled = false;            // not while switching
    std::string description;               // the mode's own sentence and the shared one, joined
    std::string launchTitle;
    bool launchAtLogin = false;
    std::optional<std::string> notice;     // item "workspace-mode-notice", only while there is one
};

View view(const Facts& facts);
// A choice in the picker: on the next turn, the active desktop switches and the settings open again afterwards.
void choose(WorkspaceMode mode, const Target& target);
// The toggle.
void setLaunchAtLogin(bool enabled, const Target& target);

// One segment of the switch.
struct Segment {
    WorkspaceMode mode = WorkspaceMode::panel;
    std::string symbol;
    std::string label;
    bool selected = false;
    std::string tooltip;     // "Режим «Панель»" selected, "Переключить на «Лента»" not
    std::string identifier;  // "header-mode-strip", "header-mode-panel"
};

// The switch: the strip segment, then the panel segment.
struct Switch {
    std::string label;  // the container's accessibility label, "Режим работы"
    bool enabled = false;  // not while switching or quitting
    std::array<Segment, 2> segments;
};

Switch modeSwitch(const Facts& facts, WorkspaceMode current);
// A press of a segment: nothing for the selected one; otherwise the desktop is taken now from `spaceID` (none: the
// active desktop) and the next turn asks for the switch without opening the settings.
void press(const Segment& segment, const std::function<std::optional<std::uint64_t>()>& spaceID,
           const Target& target);

// Calls `changed` whenever one of the values the views read is published again.
std::vector<Subscription> observe(const ModeCoordinator& coordinator, std::function<void()> changed);

}  // namespace ModePicker

}  // namespace zorlan
