#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ZorlanFoundation/Uuid.hpp"
#include "ZorlanModeContracts/StripRect.hpp"
#include "ZorlanModeContracts/WindowToken.hpp"
#include "ZorlanStripCore/StripState.hpp"

// The values a strip publishes for its controls and settings. The user interface draws only from these, never from
// the runtime's live objects, and memberwise equality decides whether a consumer hears of a change: doubles compare
// as numbers, so a NaN anywhere makes a value unequal even to itself.
namespace zorlan {

// The selected window as the width controls see it.
struct StripWidthSelection {
    WindowToken token;
    double width = 0;        // its width at scroll offset 0
    bool canResize = false;  // the recorded resize capability; false when none is recorded

    friend bool operator==(const StripWidthSelection&, const StripWidthSelection&) = default;
};

// A window of the strip's desktop that floats outside the strip.
struct StripFloatingWindow {
    WindowToken token;
    std::string applicationName;  // "Приложение" when the application is not known
    bool canRejoin = false;       // the user may send it back into the strip

    const WindowToken& id() const { return token; }
    friend bool operator==(const StripFloatingWindow&, const StripFloatingWindow&) = default;
};

// One window of a column as the arrangement controls list it.
struct StripColumnWindowControl {
    WindowToken token;
    std::string title;          // "Окно" when no title is known
    double heightWeight = 1.0;  // 1 when the arrangement has none for it

    const WindowToken& id() const { return token; }
    friend bool operator==(const StripColumnWindowControl&, const StripColumnWindowControl&) = default;
};

// One active column: its windows restricted to those now in the strip, in column order.
struct StripColumnControl {
    Uuid id;
    ColumnPresentation presentation = ColumnPresentation::stack;
    WindowToken selected;
    std::vector<StripColumnWindowControl> windows;

    friend bool operator==(const StripColumnControl&, const StripColumnControl&) = default;
};

// The tab bar over the selected column when that column shows tabs.
struct StripTabHeader {
    StripColumnControl column;
    StripRect frame;  // at the top of the viewport, 34 points high

    friend bool operator==(const StripTabHeader&, const StripTabHeader&) = default;
};

// Everything the strip's controls and settings need, in one value. The default value is what consumers see before
// the first publication.
struct StripRuntimeControls {
    std::optional<StripWidthSelection> selection;  // none when the selected index is outside the window list
    bool isBusy = false;  // a collection, resize, policy application or arrangement edit is under way
    int windowCount = 0;
    int selectedIndex = 0;
    std::vector<StripFloatingWindow> floatingWindows;  // empty while the strip has no placement context
    std::vector<StripColumnControl> columns;
    bool arrangementAvailable = false;  // an arrangement edit would be accepted now
    std::optional<StripTabHeader> tabHeader;

    friend bool operator==(const StripRuntimeControls&, const StripRuntimeControls&) = default;
};

}  // namespace zorlan
