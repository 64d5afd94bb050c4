#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Zorlan/Controls/MenuModel.hpp"
#include "ZorlanFoundation/Signal.hpp"
#include "ZorlanFoundation/Uuid.hpp"
#include "ZorlanModeContracts/WindowToken.hpp"
#include "ZorlanStripCore/StripArrangement.hpp"
#include "ZorlanStripRuntime/StripRuntimeControls.hpp"

namespace zorlan {

class ModeCoordinator;

// The section "Колонки и окна" of the strip settings as plain values: the columns of the selected strip, each with
// its windows, and what every control shows and sends. It keeps nothing between publications: each one of the
// coordinator's strip controls, status or scope flags gives a new section.
namespace StripArrangementControls {

// What the section reads of the coordinator.
struct Facts {
    StripRuntimeControls controls;
    std::string status;
    bool changingScope = false;  // the coordinator's `switching`
    bool terminating = false;

    static Facts of(const ModeCoordinator& coordinator);
    friend bool operator==(const Facts&, const Facts&) = default;
};

// Where the controls send their edits: the coordinator's `arrange`, `selectStripWindow` and `groupStripWindow`
// (`of`, holding it weakly), or a recorder in tests.
struct Target {
    std::function<void(const StripArrangementAction&)> arrange;
    std::function<void(const WindowToken&)> select;
    std::function<void(const WindowToken&, int toward, ColumnPresentation as)> group;

    static Target of(std::weak_ptr<ModeCoordinator> coordinator);
};

struct Button {
    std::string symbol;
    std::string accessibilityLabel;
    bool enabled = false;
    std::function<void()> press;
};

// The segmented stack-or-tabs choice of a column of two or more windows.
struct Picker {
    std::string label;               // hidden
    std::string accessibilityLabel;  // names the column
    std::vector<std::pair<std::string, ColumnPresentation>> options;
    ColumnPresentation current = ColumnPresentation::stack;
    bool enabled = false;
    std::function<void(ColumnPresentation)> choose;  // sends only a choice that differs from `current`
};

// One window of a column. Its actions menu is built when it opens (`actionsMenu`), so a rebuild of the section
// costs no menus.
struct Row {
    WindowToken token;
    std::string identifier;  // "strip-window-" and the token's UUID
    std::string title;
    std::string accessibilityLabel;  // of the select button
    std::string menuAccessibilityLabel;
    bool selected = false;  // the strip's selected window: highlighted, with a check mark
    std::string symbol;     // "checkmark.circle.fill" or "macwindow"
    bool enabled = false;   // the card's state
    std::string dragText;   // the token's UUID, as a drag offers it

    // Where the window stands, for its menu.
    std::size_t column = 0;
    std::size_t columnCount = 0;
    std::size_t position = 0;
    std::size_t windowCount = 0;
    ColumnPresentation presentation = ColumnPresentation::stack;
    double heightWeight = 1;
};

struct Card {
    Uuid id;
    std::string title;  // "Колонка N"
    bool enabled = false;
    Button left;
    Button right;
    std::optional<Picker> picker;
    std::vector<Row> rows;
};

struct Section {
    std::string identifier;  // "strip-arrangement"
    std::string title;
    std::string explanation;
    std::string note;
    std::optional<std::string> emptyLabel;  // only without columns
    std::string emptySymbol;
    std::vector<Card> cards;
    std::string status;  // as the coordinator has it, not looked up
};

Section build(const Facts& facts, const Target& target);

// The row's actions menu: "Объединить с соседней колонкой" always, "Окно в группе" for a group, "Высота в стеке"
// for a stack; each section a header line and its items, apart by separators.
MenuModel actionsMenu(const Row& row, const Target& target);

// The window a drop of plain-text items on a row moves: exactly one item, a UUID, of a window in any column, while
// arrangement edits are available. None refuses the drop.
std::optional<WindowToken> dropSource(const std::vector<std::string>& items, const StripRuntimeControls& controls);
// Takes a drop on `row`: sends `move(dropped, before: row)` and answers true, or sends nothing and answers false.
bool drop(const Row& row, const std::vector<std::string>& items, const StripRuntimeControls& controls,
          const Target& target);

// The weight a height step sends: ×1.25 capped at 10 growing, ÷1.25 floored at 0.1 shrinking.
double grownWeight(double weight);
double shrunkWeight(double weight);

// Calls `changed` whenever one of the values the section reads is published again.
std::vector<Subscription> observe(const ModeCoordinator& coordinator, std::function<void()> changed);

}  // namespace StripArrangementControls

}  // namespace zorlan
