#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Zorlan/Modes/StripMacSetup.hpp"
#include "ZorlanFoundation/Signal.hpp"
#include "ZorlanModeContracts/WorkspaceMode.hpp"
#include "ZorlanStripCore/StripInputPolicy.hpp"
#include "ZorlanStripCore/StripState.hpp"
#include "ZorlanStripRuntime/StripRuntimeControls.hpp"

namespace zorlan {

class ModeCoordinator;

// The mode and strip settings (the coordinator's own settings window) as plain values: which of the five sections is
// shown, and the section "Общие", the strip's settings page, as a list of items. The list keeps nothing of its own:
// every publication of the coordinator gives a new one, and every control sends its change through one coordinator
// method, so a refused change leaves the published value, and the control, as they were.
namespace ModeSettings {

// The sections, by their numbers.
enum class Section { general = 0, windows = 1, account = 2, arrangement = 3, help = 4 };

// Which section is shown: at most one flag set, "Общие" when none is.
struct SectionFlags {
    bool account = false;
    bool windowRules = false;
    bool arrangement = false;
    bool help = false;

    Section shown() const;
    // The picker's value: the number of the flag set, 0 when none is.
    int number() const { return static_cast<int>(shown()); }
    // Sets the flag of that number and clears the others; 0 (or a number of no section) clears them all.
    void choose(int number);

    friend bool operator==(const SectionFlags&, const SectionFlags&) = default;
};

struct Choice {
    std::string label;
    int value = 0;
};

// The section picker's segments, in their order: "Общие" (0), "Раскладка" (3), "Окна" (1), "Справка" (4), "Аккаунт" (2).
std::array<Choice, 5> sectionPicker();
std::string sectionPickerTitle();  // "Раздел", hidden
std::string doneTitle();           // "Готово"

// A screen of the system's list, as the screen picker shows it.
struct Screen {
    std::string name;
    std::uint32_t displayID = 0;  // 0 when the screen has no readable number

    friend bool operator==(const Screen&, const Screen&) = default;
};

// What the section reads of the coordinator, and the screens.
struct Facts {
    WorkspaceMode mode = WorkspaceMode::panel;
    std::optional<std::uint32_t> stripDisplayID;
    std::string stripScopeDescription;
    bool stripPersistenceAvailable = true;
    int stripSessionCount = 0;
    bool stripWorkspaceEnabled = true;
    std::string status;
    StripRuntimeControls controls;
    bool terminating = false;
    bool stripRunning = false;
    bool running = false;
    StripNavigationShortcut navigationShortcut = StripNavigationShortcut::controlOptionCommand;
    StripSwipeFingers swipeFingers = StripSwipeFingers::system;
    CentreMode centreMode = CentreMode::always;
    double stripGap = 12;
    bool alwaysShowIndicator = false;
    bool groupWindowsByType = false;
    bool focusBorder = false;
    bool dimInactive = false;
    bool fillHeight = false;
    std::vector<Screen> screens;

    // The coordinator's published values and the system's screens now.
    static Facts of(const ModeCoordinator& coordinator);
};

// Where the controls send their changes: the coordinator's methods (`of`, holding it weakly), or a recorder.
struct Target {
    std::function<void(std::uint32_t)> chooseStripDisplay;
    std::function<void()> collect;
    std::function<void(int)> navigate;
    std::function<void(StripNavigationShortcut)> setNavigationShortcut;
    std::function<void(StripSwipeFingers)> setSwipeFingers;
    std::function<void(const WidthPreference&)> setStripWidth;
    std::function<void(CentreMode)> setCentreMode;
    std::function<void(double)> setStripGap;
    std::function<void(bool)> setAlwaysShowIndicator;
    std::function<void(bool)> setGroupWindowsByType;
    std::function<void(bool border, bool dim)> setDecoration;
    std::function<void(bool)> setFillHeight;
    std::function<void()> closeSettings;

    static Target of(std::weak_ptr<ModeCoordinator> coordinator);
};

enum class Font { body, headline, callout, subheadline, caption };

// One item of "Общие". Items that are not shown are left out of the list; a disabled item stays, inactive.
struct Item {
    enum class Kind {
        modePicker,       // the mode header (ModePicker)
        divider,
        heading,          // headline font
        text,             // a text in `font`, secondary when asked
        note,             // caption, secondary, wrapping
        label,            // a text with a system symbol in front
        button,
        buttonRow,        // `children`: buttons side by side
        menuPicker,       // title visible, one row per choice
        segmentedPicker,  // title hidden
        radioPicker,      // title hidden
        toggle,
        stepper,
        widthControls,    // StripWidthControls
        glowControls,     // the glow section
    };

    // The item's place in the list, stable across rebuilds: "1", "3a", "6c", "3b-<issue id>" …
    std::string key;
    Kind kind = Kind::text;
    std::string text;  // the text, title or label
    std::string symbol;
    std::string identifier;  // the accessibility identifier; empty for none
    Font font = Font::body;
    bool secondary = false;
    bool wraps = false;
    bool enabled = true;

    bool on = false;               // a toggle's state
    int selected = 0;              // a picker's value
    std::vector<Choice> choices;   // a picker's rows, in order
    bool canStepUp = false;        // a stepper's two halves
    bool canStepDown = false;
    std::vector<Item> children;    // a button row's buttons

    std::function<void()> press;        // a button
    std::function<void(int)> choose;    // a picker: the value chosen (a choice of the shown value sends nothing)
    std::function<void(bool)> toggle;   // a toggle
    std::function<void(int)> step;      // a stepper: +1 up, −1 down
};

// "Общие", top to bottom, with the last Mac-check result: none while the first check has not answered, and then
// the check shows no verdict at all.
std::vector<Item> general(const Facts& facts, const std::optional<std::vector<StripMacSetup::Issue>>& setupIssues,
                          const Target& target);

// "Из любого приложения: ⌃⌥⌘ ← / →. …": the hint under the navigation buttons.
std::string shortcutSymbols(StripNavigationShortcut shortcut);

// Calls `changed` whenever one of the values the section reads is published again.
std::vector<Subscription> observe(const ModeCoordinator& coordinator, std::function<void()> changed);

}  // namespace ModeSettings

}  // namespace zorlan
