/*
 * Checks how a strip's columns and windows become cards, rows and menus, and which edits those
 * controls send back. A test numbers its windows through arrangementControls, builds the section
 * through arrangementSection, then presses buttons, performs menu items or drops text. The results
 * land as short lines in an ArrangementRecorder, whose callbacks point back to it, so the recorder
 * has to outlive the section and the menus built on it. Nothing applies an edit to the controls,
 * so several presses in one test start from the same state.
 */
#include "Zorlan/Modes/StripArrangementControls.hpp"

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "Support/MenuModelLines.hpp"
#include "ZorlanFoundation/Localization.hpp"
#include "ZorlanFoundation/Text.hpp"

namespace zorlan {
namespace {

namespace Arrangement = StripArrangementControls;

// Pads the number with zeros to the twelve digits of the last UUID group, so 4 ends in
// 000000000004 and equal numbers give equal tokens. The number must not be negative: a minus sign
// would leave text that is no UUID, and the parse result is dereferenced directly.
WindowToken arrangementToken(int n) {
    return WindowToken{*Uuid::parse("00000000-0000-4000-8000-" + std::string(12 - std::to_string(n).size(), '0') +
                                    std::to_string(n))};
}

// Columns of windows numbered from 1 in strip order; the first window of each column is its front window.
StripRuntimeControls arrangementControls(const std::vector<std::vector<double>>& weights,
                                         const std::vector<ColumnPresentation>& presentations = {}) {
    StripRuntimeControls controls;
    // Edits are allowed from the start; tests of blocked controls overwrite this afterwards.
    controls.arrangementAvailable = true;
    // Counts on across the columns: weights {{1}, {1, 1}} put window 1 in the first column and
    // windows 2 and 3 in the second.
    int next = 1;
    for (std::size_t i = 0; i < weights.size(); ++i) {
        StripColumnControl column;
        column.id = Uuid::random();
        // A presentations list shorter than the weights leaves the remaining columns as stacks, so
        // the empty default makes stacks throughout.
        column.presentation = i < presentations.size() ? presentations[i] : ColumnPresentation::stack;
        for (double weight : weights[i]) {
            column.windows.push_back({arrangementToken(next), "Окно " + std::to_string(next), weight});
            ++next;
        }
        // front() needs a window to exist, so each inner list of weights must hold at least one
        // entry.
        column.selected = column.windows.front().token;
        controls.columns.push_back(std::move(column));
    }
    return controls;
}

// What the controls sent, one line each: "arrange <case> …", "select <n>", "group <n> <toward> <presentation>".
struct ArrangementRecorder {
    // Lines stay in call order. Tests compare the whole list, so a missing, repeated or extra call
    // fails just as a wrong one does.
    std::vector<std::string> sent;

    // Undoes arrangementToken: the first 24 characters are the four leading groups with their
    // hyphens, and stoi drops the zeros, so 000000000004 reads as 4. It suits tokens from that
    // helper; a random UUID may end in hex letters or in a number too large for int.
    static std::string name(const WindowToken& token) {
        const std::string text = token.rawValue.uuidString();
        return std::to_string(std::stoi(text.substr(24)));
    }
    // Any value other than stack reads as "tabs".
    static std::string name(ColumnPresentation presentation) {
        return presentation == ColumnPresentation::stack ? "stack" : "tabs";
    }
    // Writes the edit's type and fields as one line. Weights go through std::to_string, which
    // prints six decimals, so 1.25 is expected as "1.250000" in the tables below.
    static std::string describe(const StripArrangementAction& action) {
        using A = StripArrangementAction;
        return std::visit(
            [](const auto& edit) -> std::string {
                using T = std::decay_t<decltype(edit)>;
                // The tests are constexpr because the edit types carry different fields: branches
                // for other types are discarded instead of being compiled against this one. A
                // payload type without a branch becomes "other", so a new edit compiles but cannot
                // be told apart until it gets its own line.
                if constexpr (std::is_same_v<T, A::MoveColumn>)
                    return "moveColumn " + name(edit.window) + " " + std::to_string(edit.by);
                else if constexpr (std::is_same_v<T, A::Presentation>)
                    return "presentation " + name(edit.window) + " " + name(edit.presentation);
                else if constexpr (std::is_same_v<T, A::Ungroup>)
                    return "ungroup " + name(edit.window) + (edit.toRight ? " right" : " left");
                else if constexpr (std::is_same_v<T, A::MoveWithin>)
                    return "moveWithin " + name(edit.window) + " " + std::to_string(edit.by);
                else if constexpr (std::is_same_v<T, A::Height>)
                    return "height " + name(edit.window) + " " + std::to_string(edit.weight);
                else if constexpr (std::is_same_v<T, A::Equalize>)
                    return "equalize " + name(edit.window);
                else if constexpr (std::is_same_v<T, A::Move>)
                    return "move " + name(edit.window) + " before " + name(edit.before);
                else
                    return "other";
            },
            action.payload);
    }

    // Each callback captures this, so the recorder must stay at its address while a target is in
    // use. Several targets of one recorder, such as one for the section and one for a menu, append
    // to the same list.
    Arrangement::Target target() {
        return {
            .arrange = [this](const StripArrangementAction& action) { sent.push_back("arrange " + describe(action)); },
            .select = [this](const WindowToken& token) { sent.push_back("select " + name(token)); },
            .group =
                [this](const WindowToken& token, int toward, ColumnPresentation as) {
                    // Grouping has a callback of its own and is no StripArrangementAction, so its
                    // line lacks the "arrange" prefix. The number is the side: -1 for the left
                    // neighbour, 1 for the right.
                    sent.push_back("group " + name(token) + " " + std::to_string(toward) + " " + name(as));
                },
        };
    }
};

// The controls come by value, so a caller can keep and change its own copy; the recorder comes by
// reference, because the section's callbacks write to it after this function has returned.
Arrangement::Section arrangementSection(StripRuntimeControls controls, ArrangementRecorder& recorder,
                                        bool switching = false, bool terminating = false) {
    return Arrangement::build({std::move(controls), "Раскладка обновлена.", switching, terminating},
                              recorder.target());
}

TEST(StripArrangementControlsTest, NoColumnsShowsTheTextsTheEmptyLabelAndTheStatusOnly) {
    ArrangementRecorder recorder;
    // Default controls hold no columns, which is what brings up the empty label.
    const auto section = arrangementSection({}, recorder);
    EXPECT_EQ(section.identifier, "strip-arrangement");
    EXPECT_EQ(section.title, "Колонки и окна");
    EXPECT_EQ(section.emptyLabel, "На этом рабочем столе пока нет окон Ленты.");
    EXPECT_EQ(section.emptySymbol, "rectangle.dashed");
    EXPECT_TRUE(section.cards.empty());
    EXPECT_EQ(section.status, "Раскладка обновлена.");
    // One column is enough to remove the empty label.
    EXPECT_FALSE(arrangementSection(arrangementControls({{1}}), recorder).emptyLabel);
}

// The windows are 1, then 2, then 3 and 4. With window 4 in front, an edit that took the column's
// first row instead of its selected window would name 3 and fail here.
TEST(StripArrangementControlsTest, CardsNumberTheirColumnsFromOneAndNameTheColumnThroughItsFrontWindow) {
    ArrangementRecorder recorder;
    auto controls = arrangementControls({{1}, {1}, {1, 1}});
    controls.columns[2].selected = arrangementToken(4);  // the column's second window is in front
    const auto section = arrangementSection(controls, recorder);
    ASSERT_EQ(section.cards.size(), 3u);
    const auto& third = section.cards[2];
    EXPECT_EQ(third.title, "Колонка 3");
    EXPECT_EQ(third.left.accessibilityLabel, "Переместить колонку 3 влево");
    EXPECT_EQ(third.right.accessibilityLabel, "Переместить колонку 3 вправо");
    ASSERT_TRUE(third.picker);
    EXPECT_EQ(third.picker->accessibilityLabel, "Вид колонки 3");
    EXPECT_EQ(third.picker->label, "Вид группы");
    // Column ids are random, so the card's id is compared with the one in the controls and not
    // with a constant.
    EXPECT_EQ(third.id, controls.columns[2].id);

    third.left.press();
    third.picker->choose(ColumnPresentation::tabs);
    third.picker->choose(ColumnPresentation::stack);  // already shown: nothing to send
    // Window 1 is alone in its column and so its front window. A step to the right is sent as 1, a
    // step to the left as -1.
    section.cards[0].right.press();
    EXPECT_EQ(recorder.sent, (std::vector<std::string>{"arrange moveColumn 4 -1", "arrange presentation 4 tabs",
                                                       "arrange moveColumn 1 1"}));
}

// A button is on when there is a neighbour on its side, so a sole column has both off. The
// two-window column in the middle shows that the number of windows plays no part.
TEST(StripArrangementControlsTest, ColumnMoveButtonsAreOffAtTheEnds) {
    const struct {
        const char* name;
        std::vector<std::vector<double>> columns;
        std::vector<std::pair<bool, bool>> leftRight;
    } cases[] = {
        {"one column", {{1}}, {{false, false}}},
        {"two columns", {{1}, {1}}, {{false, true}, {true, false}}},
        {"three columns", {{1}, {1, 1}, {1}}, {{false, true}, {true, true}, {true, false}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ArrangementRecorder recorder;
        const auto section = arrangementSection(arrangementControls(c.columns), recorder);
        // Ends the test on a wrong count, because the loop below indexes the cards by the expected
        // list.
        ASSERT_EQ(section.cards.size(), c.leftRight.size());
        for (std::size_t i = 0; i < c.leftRight.size(); ++i) {
            EXPECT_EQ(section.cards[i].left.enabled, c.leftRight[i].first) << i;
            EXPECT_EQ(section.cards[i].right.enabled, c.leftRight[i].second) << i;
        }
    }
}

// Expected lines end in " off" for items that cannot be performed, the headings included. Side
// items depend on the neighbouring columns, earlier and later on the row's place in its column. A
// single window gets no group section, and tabs get no height section. Extraction stays on for
// both sides even in the first or last column, since it needs no neighbour.
TEST(StripArrangementControlsTest, TheMenuHoldsTheSectionsTheColumnCalls) {
    const struct {
        const char* name;
        std::vector<std::vector<double>> columns;
        ColumnPresentation presentation;
        std::size_t column;
        std::size_t row;
        std::vector<std::string> lines;
    } cases[] = {
        {"one column, one window", {{1}}, ColumnPresentation::stack, 0, 0,
         {"Объединить с соседней колонкой off", "Стек слева off", "Стек справа off", "Вкладки слева off",
          "Вкладки справа off"}},
        {"first of three tabs", {{1, 1, 1}, {1}}, ColumnPresentation::tabs, 0, 0,
         {"Объединить с соседней колонкой off", "Стек слева off", "Стек справа", "Вкладки слева off",
          "Вкладки справа", "—", "Окно в группе off", "Извлечь слева", "Извлечь справа", "Раньше в группе off",
          "Позже в группе"}},
        {"last of a stack of two", {{1}, {1, 1}}, ColumnPresentation::stack, 1, 1,
         {"Объединить с соседней колонкой off", "Стек слева", "Стек справа off", "Вкладки слева",
          "Вкладки справа off", "—", "Окно в группе off", "Извлечь слева", "Извлечь справа", "Раньше в группе",
          "Позже в группе off", "—", "Высота в стеке off", "Увеличить высоту", "Уменьшить высоту",
          "Выровнять высоты"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ArrangementRecorder recorder;
        // Gives each column of the case the same presentation, so the column under test has it
        // whatever its index.
        std::vector<ColumnPresentation> presentations(c.columns.size(), c.presentation);
        const auto section = arrangementSection(arrangementControls(c.columns, presentations), recorder);
        const auto& card = section.cards[c.column];
        // A choice between stack and tabs is offered from two windows on; a single window gets no
        // picker.
        EXPECT_EQ(card.picker.has_value(), c.columns[c.column].size() >= 2);
        const auto menu = Arrangement::actionsMenu(card.rows[c.row], recorder.target());
        EXPECT_EQ(menuLines(menu.items), c.lines);
    }
}

// A height step multiplies or divides the weight by 1.25 and then holds it within 0.1 to 10: 1
// becomes 1.25 or 0.8, 9 would become 11.25 and is sent as 10, 0.11 would become 0.088 and is sent
// as 0.1. At a limit the edit is still sent, with the weight unchanged.
TEST(StripArrangementControlsTest, EveryMenuItemSendsItsEditForTheRowsWindow) {
    const struct {
        const char* title;
        double weight;
        std::string sent;
    } cases[] = {
        {"Стек слева", 1, "group 3 -1 stack"},
        {"Стек справа", 1, "group 3 1 stack"},
        {"Вкладки слева", 1, "group 3 -1 tabs"},
        {"Вкладки справа", 1, "group 3 1 tabs"},
        {"Извлечь слева", 1, "arrange ungroup 3 left"},
        {"Извлечь справа", 1, "arrange ungroup 3 right"},
        {"Раньше в группе", 1, "arrange moveWithin 3 -1"},
        {"Позже в группе", 1, "arrange moveWithin 3 1"},
        {"Увеличить высоту", 1, "arrange height 3 1.250000"},
        {"Уменьшить высоту", 1, "arrange height 3 0.800000"},
        {"Увеличить высоту", 9, "arrange height 3 10.000000"},
        {"Увеличить высоту", 10, "arrange height 3 10.000000"},
        {"Уменьшить высоту", 0.11, "arrange height 3 0.100000"},
        {"Уменьшить высоту", 0.1, "arrange height 3 0.100000"},
        {"Выровнять высоты", 1, "arrange equalize 3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.title) + " at " + std::to_string(c.weight));
        ArrangementRecorder recorder;
        // The middle window of the middle column of three.
        const auto section = arrangementSection(arrangementControls({{1}, {1, c.weight, 1}, {1}}), recorder);
        // The windows are 1, then 2, 3 and 4, then 5, so this row is window 3. With neighbours on
        // both sides, in the strip and in the column, no item is off because of its position.
        const auto menu = Arrangement::actionsMenu(section.cards[1].rows[1], recorder.target());
        // The menu is searched by the localized title, so the table's text goes through L first.
        const auto path = menu.find(L(c.title));
        ASSERT_TRUE(path);
        EXPECT_TRUE(menu.perform(*path));
        EXPECT_EQ(recorder.sent, std::vector<std::string>{c.sent});
    }
}

// A row's mark follows the strip-wide selection, which is separate from each column's front
// window.
TEST(StripArrangementControlsTest, RowsMarkTheStripsSelectedWindowAndSelectTheirOwn) {
    ArrangementRecorder recorder;
    auto controls = arrangementControls({{1, 1}, {1}});
    // The controls have no selection yet, although each column already has a front window, so no
    // row may be marked.
    const auto none = arrangementSection(controls, recorder);
    for (const auto& card : none.cards)
        for (const auto& row : card.rows) {
            EXPECT_FALSE(row.selected);
            EXPECT_EQ(row.symbol, "macwindow");
        }
    // The strip's selected window is the column's second one, not its front window.
    controls.selection = StripWidthSelection{arrangementToken(2), 800, true};
    const auto section = arrangementSection(controls, recorder);
    const auto& row = section.cards[0].rows[1];
    EXPECT_TRUE(row.selected);
    EXPECT_EQ(row.symbol, "checkmark.circle.fill");
    // Window 1 is still the front window of this column, and that alone does not mark it.
    EXPECT_FALSE(section.cards[0].rows[0].selected);
    EXPECT_EQ(row.identifier, "strip-window-" + arrangementToken(2).rawValue.uuidString());
    EXPECT_EQ(row.accessibilityLabel, "Выбрать окно: Окно 2");
    EXPECT_EQ(row.menuAccessibilityLabel, "Действия с окном: Окно 2");
    // The drag text is the bare UUID, the same form the drop test below hands in.
    EXPECT_EQ(row.dragText, arrangementToken(2).rawValue.uuidString());
}

// Each case blocks editing for one reason alone, so each of the three conditions has to be enough
// by itself.
TEST(StripArrangementControlsTest, CardsAreOffWhileSwitchingTerminatingOrWithoutEditsButKeepTheirTexts) {
    const struct {
        const char* name;
        bool available;
        bool switching;
        bool terminating;
    } cases[] = {
        {"edits unavailable", false, false, false},
        {"switching", true, true, false},
        {"terminating", true, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ArrangementRecorder recorder;
        auto controls = arrangementControls({{1, 1}, {1}});
        controls.arrangementAvailable = c.available;
        const auto section = arrangementSection(controls, recorder, c.switching, c.terminating);
        EXPECT_EQ(section.status, "Раскладка обновлена.");
        ASSERT_EQ(section.cards.size(), 2u);
        for (const auto& card : section.cards) {
            EXPECT_FALSE(card.enabled);
            // The end columns have one button off anyway; the first card's right button and the
            // second card's left one are those that the block turns off.
            EXPECT_FALSE(card.left.enabled);
            EXPECT_FALSE(card.right.enabled);
            EXPECT_FALSE(card.rows.front().enabled);
            EXPECT_FALSE(card.title.empty());
        }
        // Both items would be on if editing were allowed: the first column has a neighbour on the
        // right and holds two windows. They are still found in the menu, but performing them
        // returns false and sends nothing.
        const auto menu = Arrangement::actionsMenu(section.cards[0].rows[0], recorder.target());
        EXPECT_FALSE(menu.perform(*menu.find(L("Стек справа"))));
        EXPECT_FALSE(menu.perform(*menu.find(L("Извлечь слева"))));
        EXPECT_TRUE(recorder.sent.empty());
    }
}

// The target row is window 1. A drop counts as taken when it holds exactly one text, that text is
// the UUID of a window in the controls, and edits are available. Dropping a window onto itself is
// sent too.
TEST(StripArrangementControlsTest, ADropMovesOneKnownWindowBeforeTheRowAndRefusesEverythingElse) {
    auto controls = arrangementControls({{1, 1}, {1}});
    const std::string first = arrangementToken(1).rawValue.uuidString();
    const std::string other = arrangementToken(3).rawValue.uuidString();
    const struct {
        const char* name;
        std::vector<std::string> items;
        bool available;
        std::vector<std::string> sent;
    } cases[] = {
        {"onto itself", {first}, true, {"arrange move 1 before 1"}},
        {"a window of another column", {other}, true, {"arrange move 3 before 1"}},
        {"lower-case UUID text", {asciiLowercased(other)}, true, {"arrange move 3 before 1"}},
        {"two items", {first, other}, true, {}},
        {"no item", {}, true, {}},
        {"no UUID", {"Окно 3"}, true, {}},
        {"an unknown window", {arrangementToken(9).rawValue.uuidString()}, true, {}},
        {"edits unavailable", {other}, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ArrangementRecorder recorder;
        // The controls are shared by the cases, so the flag is set anew each time.
        controls.arrangementAvailable = c.available;
        const auto section = arrangementSection(controls, recorder);
        // The controls are passed again beside the row, and the unknown window 9 is refused
        // although its text is a valid UUID.
        const bool taken = Arrangement::drop(section.cards[0].rows[0], c.items, controls, recorder.target());
        // The return value and the sent edit must agree: a refused drop reports false and sends
        // nothing.
        EXPECT_EQ(taken, !c.sent.empty());
        EXPECT_EQ(recorder.sent, c.sent);
    }
}

}  // namespace
}  // namespace zorlan
