/*
 * Checks the models behind the sidebar's rows by feeding them plain inputs and comparing the
 * finished texts, sizes, colours and enabled flags. Outside the group bar's own test, static
 * functions take all they need as arguments, so a field left out of the braces keeps its default
 * and a row can isolate one condition. The group bar's model is instead read from a workspace
 * instance, whose cards and search query decide its buttons and its count. The layout tables put
 * widths on either side of a limit, so a shifted constant or comparison changes an expected
 * result.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Zorlan/Controls/DisplayControlsModel.hpp"
#include "Zorlan/Controls/GroupJumpBar.hpp"
#include "Zorlan/Controls/SelectionBarModel.hpp"
#include "Zorlan/Controls/SidebarHeaderModel.hpp"
#include "ZorlanTests/Panel/WorkspaceControllerFixture.hpp"

namespace zorlan {
namespace {

// The switch needs both a regular header and an installed builder, so all four combinations are
// listed and a single one shows it. The sizes follow compactness alone: 12, 50 and 10 against 13,
// 52 and 12, whether or not a builder was passed.
TEST(SidebarHeaderModelTest, ACompactHeaderIsSmallerAndTighterAndNeverShowsTheModeSwitch) {
    // The builder is never called here. It serves as an identity: the shared pointers are
    // compared, so the model has to hand back this very object and not an equal one.
    const auto builder = std::make_shared<const HostViewBuilder>();
    const struct {
        bool compact;
        bool installed;
        double titlePoints, leading, trailing;
        bool showsSwitch;
    } cases[] = {
        {true, true, 12, 50, 10, false},
        {true, false, 12, 50, 10, false},
        {false, true, 13, 52, 12, true},
        {false, false, 13, 52, 12, false},
    };
    for (const auto& each : cases) {
        // The rows carry no name, so the trace prints the two flags that tell which one failed.
        SCOPED_TRACE(::testing::Message() << "compact " << each.compact << ", installed " << each.installed);
        const auto model = SidebarHeaderModel::make({.compact = each.compact,
                                                     .instanceSubtitle = "2 · Студийный монитор",
                                                     .screenName = "Студийный монитор",
                                                     .modeSwitch = each.installed ? builder : nullptr});
        EXPECT_EQ(model.titlePoints, each.titlePoints);
        EXPECT_EQ(model.leading, each.leading);
        EXPECT_EQ(model.trailing, each.trailing);
        EXPECT_EQ(model.showsModeSwitch, each.showsSwitch);
        // The switch's builder is handed on only while it shows, so a compact header lets its switch go.
        EXPECT_EQ(model.modeSwitch, each.showsSwitch ? builder : nullptr);
        // The texts do not depend on either flag. The help takes the bare screen name, while the
        // visible subtitle keeps the leading number, so swapping the two inputs inside the model
        // would fail here.
        EXPECT_EQ(model.title, "Zorlan");
        EXPECT_EQ(model.subtitle, "2 · Студийный монитор");
        EXPECT_EQ(model.subtitleHelp, "Студийный монитор");
        EXPECT_EQ(model.settingsLabel, "Настройки Zorlan");
    }
}

// Finder waits for a running operation and for nothing else, whereas collecting needs all three
// conditions. Each failing row breaks exactly one of them, so a dropped condition shows up as the
// one row that turns true.
TEST(ActionControlsModelTest, CollectingNeedsAccessibilityAKindAndNoRunningOperation) {
    const struct {
        const char* name;
        bool accessibility, mutating, kinds;
        bool finder, collect;
    } cases[] = {
        {"free", true, false, true, true, true},
        {"no Accessibility", false, false, true, true, false},
        {"every group off", true, false, false, true, false},
        {"an operation runs", true, true, true, false, false},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        const auto model = ActionControlsModel::make(
            {.mutatingDocuments = each.mutating, .accessibilityAllowed = each.accessibility, .anyKindEnabled = each.kinds});
        EXPECT_EQ(model.finderEnabled, each.finder);
        EXPECT_EQ(model.collectEnabled, each.collect);
        EXPECT_EQ(model.collectTitle, "Собрать все окна");
        // A running operation alone gives no progress row. The row comes from the separate
        // collecting, opening and closing flags, which stay at their defaults in this test.
        EXPECT_EQ(model.progress.kind, SidebarProgressKind::none);
    }
}

// Several flags can be set at once, yet there is one row, so the order of the checks decides what
// the user sees. The table removes the winner step by step: with all three set collecting wins,
// without it opening, and closing shows last. Opening is the one kind whose stop button does not
// answer Escape.
TEST(ActionControlsModelTest, OneProgressRowShowsCollectingBeforeOpeningBeforeClosing) {
    using Kind = SidebarProgressKind;
    const struct {
        const char* name;
        bool collecting, opening, closing;
        Kind kind;
        const char* text;
        bool escape;
    } cases[] = {
        {"all three", true, true, true, Kind::collecting, "Сбор окон: 1 из 4", true},
        {"opening and closing", false, true, true, Kind::opening, "Открываем…", false},
        {"closing", false, false, true, Kind::closing, "Закрываем 2 документа", true},
        {"nothing", false, false, false, Kind::none, "", false},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        // Both progress texts are passed in every case, even when their operation is not running.
        // The empty text in the last row therefore proves that the kind picks the text; opening
        // has a fixed text of its own.
        const auto model = ActionControlsModel::make({.mutatingDocuments = true,
                                                      .accessibilityAllowed = true,
                                                      .anyKindEnabled = true,
                                                      .collectingWindows = each.collecting,
                                                      .openingSavedSet = each.opening,
                                                      .closingDocuments = each.closing,
                                                      .collectionProgress = "Сбор окон: 1 из 4",
                                                      .saveCloseProgress = "Закрываем 2 документа"});
        EXPECT_EQ(model.progress.kind, each.kind);
        EXPECT_EQ(model.progress.text, each.text);
        EXPECT_EQ(model.progress.stopAnswersEscape, each.escape);
        EXPECT_EQ(model.progress.stopTitle, each.kind == Kind::none ? "" : "Остановить");
    }
    // A collection that has not said anything yet still shows its row and its stop button.
    const auto silent = ActionControlsModel::make({.collectingWindows = true, .collectionProgress = ""});
    // The kind must come from the flag and not from whether the text is empty, otherwise a
    // collection could run with no way to stop it from this row.
    EXPECT_EQ(silent.progress.kind, SidebarProgressKind::collecting);
    EXPECT_EQ(silent.progress.text, "");
    EXPECT_EQ(silent.progress.stopTitle, "Остановить");
}

// The running operation disables the three window buttons, including the selected one, and leaves
// the card buttons usable. Selection and enabling are independent: the blue «window-columns-2» is
// selected and disabled at the same time. Unselected window buttons keep a faint background of
// 0.035, while unselected card buttons have none.
TEST(DisplayControlsModelTest, TheCurrentValuesAreBlueAndWindowColumnsWaitForARunningOperation) {
    const auto model = DisplayControlsModel::make({.windowColumnCount = 2, .columnCount = 1, .mutatingDocuments = true});
    EXPECT_EQ(model.label, "Настройки отображения");
    EXPECT_EQ(model.windows.title, "Окна");
    EXPECT_EQ(model.cards.title, "Карточки");
    const struct {
        // Holds a reference into the model rather than a copy, so the model has to be a named
        // local that outlives the table.
        const DisplayColumnButton& button;
        const char* identifier;
        const char* symbol;
        const char* label;
        double points;
        bool selected, enabled;
        Paint foreground, background;
    } cases[] = {
        {model.windows.buttons[0], "window-columns-1", "rectangle", "Одно окно на всю область", 12, false, false,
         Paint::of(ColourRole::secondary), Paint::of(ColourRole::primary, 0.035)},
        {model.windows.buttons[1], "window-columns-2", "rectangle.split.2x1", "Два окна рядом", 12, true, false,
         Paint::ofKind(SystemColor::blue), Paint::ofKind(SystemColor::blue, 0.1)},
        {model.windows.buttons[2], "window-columns-3", "rectangle.split.3x1", "Три окна рядом", 12, false, false,
         Paint::of(ColourRole::secondary), Paint::of(ColourRole::primary, 0.035)},
        {model.cards.buttons[0], "card-columns-1", "rectangle.grid.1x2", "Одна колонка", 11, true, true,
         Paint::ofKind(SystemColor::blue), Paint::ofKind(SystemColor::blue, 0.1)},
        {model.cards.buttons[1], "card-columns-2", "square.grid.2x2", "Две колонки", 11, false, true,
         Paint::of(ColourRole::secondary), Paint::none()},
        {model.cards.buttons[2], "card-columns-3", "square.grid.3x3", "Три колонки", 11, false, true,
         Paint::of(ColourRole::secondary), Paint::none()},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.identifier);
        EXPECT_EQ(each.button.identifier, each.identifier);
        EXPECT_EQ(each.button.symbol, each.symbol);
        EXPECT_EQ(each.button.label, each.label);
        EXPECT_EQ(each.button.symbolPoints, each.points);
        EXPECT_EQ(each.button.selected, each.selected);
        EXPECT_EQ(each.button.enabled, each.enabled);
        EXPECT_EQ(each.button.foreground, each.foreground);
        EXPECT_EQ(each.button.background, each.background);
    }
    // A value outside the buttons selects none.
    const auto odd = DisplayControlsModel::make({.windowColumnCount = 4, .columnCount = 0});
    // Neither 4 nor 0 belongs to one of the three buttons. The value is not clamped to the nearest
    // one, which would light up the third window button or the first card button.
    for (const auto& button : odd.windows.buttons) EXPECT_FALSE(button.selected);
    for (const auto& button : odd.cards.buttons) EXPECT_FALSE(button.selected);
}

TEST(DisplayControlsModelTest, TheBoxTakesOneLineThenStackedTitlesThenTwoLines) {
    using Arrangement = DisplayControlsModel::Arrangement;
    // Three 22-point buttons 3 apart are 72 wide; beside a title they take 3 more; the groups are 12 apart.
    EXPECT_EQ(DisplayControlGroup::idealWidth(25, false), 100);
    EXPECT_EQ(DisplayControlGroup::idealWidth(25, true), 72);
    EXPECT_EQ(DisplayControlGroup::idealWidth(80, true), 80);
    // With titles of 25 and 45 one line needs (25 + 75) + 12 + (45 + 75) = 232, and 231.5 already
    // falls back. Stacked titles need 72 + 12 + 72 = 156, since both titles are narrower than
    // their buttons. A title of 90 is wider than its buttons and sets the group's width: 72 + 12 +
    // 90 = 174, so 168 is too narrow. The limits themselves still fit.
    const struct {
        double content, windowsTitle, cardsTitle;
        Arrangement arrangement;
    } cases[] = {
        {232, 25, 45, Arrangement::oneLine},       {231.5, 25, 45, Arrangement::stackedTitles},
        {156, 25, 45, Arrangement::stackedTitles}, {155.5, 25, 45, Arrangement::twoLines},
        {40, 25, 45, Arrangement::twoLines},       {168, 25, 90, Arrangement::twoLines},
        {174, 25, 90, Arrangement::stackedTitles},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.content);
        EXPECT_EQ(DisplayControlsModel::arrangement(each.content, each.windowsTitle, each.cardsTitle),
                  each.arrangement);
    }
}

TEST(GroupJumpLayoutTest, TheBarChoosesTitlesOrIconsAndTheCountFromWidthGroupsAndCount) {
    const struct {
        const char* name;
        bool compact;
        double width;
        std::size_t groups;
        const char* summary;
        bool titled;
        bool summaryShown;
        int columns;
    } cases[] = {
        {"one group, narrow compact", true, 180, 1, "4", true, true, 1},
        {"seven groups, 400 wide", false, 400, 7, "123", false, true, 7},
        {"five groups, compact 380", true, 380, 5, "12", true, false, 5},
        {"two groups, narrow compact", true, 180, 2, "12", false, true, 2},
        {"two groups, compact 370", true, 370, 2, "12", true, true, 2},
        {"no group, compact", true, 180, 0, "0", false, true, 1},
        {"no group, regular", false, 300, 0, "0", true, true, 1},
        {"two groups, regular", false, 200, 2, "5", true, true, 2},
        {"five groups at 370", false, 370, 5, "20", true, true, 5},
        {"five groups just below 370", false, 369.9, 5, "20", false, true, 5},
        {"six groups, wide", false, 600, 6, "20", false, true, 6},
        {"twelve groups crowd out the count", false, 300, 12, "9/12", false, false, 10},
        {"three groups, compact 189", true, 189, 3, "3", false, false, 3},
        {"three groups in no room", true, 10, 3, "3", false, false, 1},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        // For twelve groups at 300 the inner width is 280. Beside the count 280 − 36.8 − 4 = 239.2
        // remains, less than 12 × 28 = 336, so the count goes and (280 + 4) / 28 gives 10 columns.
        const auto layout = GroupJumpLayout::make(each.compact, each.width, each.groups, each.summary);
        EXPECT_EQ(layout.titled, each.titled);
        EXPECT_EQ(layout.summaryShown, each.summaryShown);
        EXPECT_EQ(layout.columns, each.columns);
        EXPECT_EQ(layout.pad, each.compact ? 8 : 10);
    }
    // The worked case: textW = 6.2 × 3 + 12; 380 − 30.6 − 4 ≥ 7 × 28; capacity (380 − 34.6 + 4) / 28 → 12.
    const auto seven = GroupJumpLayout::make(false, 400, 7, "123");
    // 6.2 has no exact binary form, so these widths are compared with a tolerance.
    EXPECT_NEAR(GroupJumpLayout::summaryWidth("123"), 30.6, 1e-9);
    EXPECT_NEAR(seven.reserved, 34.6, 1e-9);
    // Twelve groups just keep the count at this width: 345.4 is left beside it and 336 is needed.
    EXPECT_EQ(GroupJumpLayout::make(false, 400, 12, "123").columns, 12);
    // Characters are counted, not bytes.
    EXPECT_NEAR(GroupJumpLayout::summaryWidth("ё/9"), 6.2 * 3 + 12, 1e-9);
}

// An absent match count means that no search is running, and zero means a search that found
// nothing. They must stay apart: the first gives the plain total, the second «0/4».
TEST(GroupJumpLayoutTest, TheCountIsAllCardsOrDuringASearchTheMatchingOnesOverAll) {
    EXPECT_EQ(GroupJumpSummary::make(123, std::nullopt),
              (GroupJumpSummary{.text = "123", .accessibilityLabel = "Всего документов: 123"}));
    EXPECT_EQ(GroupJumpSummary::make(9, 2),
              (GroupJumpSummary{.text = "2/9", .accessibilityLabel = "Найдено документов: 2 из 9"}));
    EXPECT_EQ(GroupJumpSummary::make(4, 0).text, "0/4");
}

// TEST_F names the suite after its fixture class, so this empty subclass gives the tests their own
// suite on top of PanelWorld.
class GroupJumpBarModelTest : public PanelWorld {};

TEST_F(GroupJumpBarModelTest, GroupsWithoutAMatchingCardHaveNoButton) {
    const auto instance = make();
    // The window number is derived from the card's id, 101 for card 1, so no two cards share a
    // window.
    const auto card = [](std::uint64_t id, OfficeKind kind, std::string title) {
        OfficeDocument document;
        document.id = id;
        document.windowID = static_cast<std::uint32_t>(100 + id);
        document.kind = kind;
        document.title = std::move(title);
        return document;
    };
    std::vector<OfficeDocument> cards;
    // Seven Word cards, one PDF and one text card make nine cards in three groups. «март» occurs
    // in the titles of cards 8 and 9 alone, so that search empties the Word group.
    for (std::uint64_t id = 1; id <= 7; ++id) cards.push_back(card(id, OfficeKind::word, "Письмо " + std::to_string(id)));
    cards.push_back(card(8, OfficeKind::pdf, "Счёт за март"));
    cards.push_back(card(9, OfficeKind::text, "Отчёт за март"));
    instance->documents = cards;

    auto model = GroupJumpBarModel::of(*instance);
    // An assertion, not an expectation, because the lines below index the buttons and must not run
    // on a shorter list.
    ASSERT_EQ(model.buttons.size(), 3u);
    EXPECT_EQ(model.buttons[0].group, DocumentGroup::word());
    EXPECT_EQ(model.buttons[0].help, "Перейти к группе " + model.buttons[0].title);
    EXPECT_EQ(model.summary.text, "9");

    instance->setSearchQuery("март");
    // The model is a snapshot, so it is built again after each change of the query; the earlier
    // one would still hold three buttons.
    model = GroupJumpBarModel::of(*instance);
    ASSERT_EQ(model.buttons.size(), 2u);
    EXPECT_EQ(model.buttons[0].group, DocumentGroup::pdf());
    EXPECT_EQ(model.buttons[1].group, DocumentGroup::text());
    EXPECT_EQ(model.summary.text, "2/9");
    EXPECT_EQ(model.summary.accessibilityLabel, "Найдено документов: 2 из 9");

    instance->setSearchQuery("смета");
    model = GroupJumpBarModel::of(*instance);
    EXPECT_TRUE(model.buttons.empty());
    EXPECT_EQ(model.summary.text, "0/9");
}

TEST(SelectionBarModelTest, TheActionsWaitForAFreePanelWhileTheCountAndClearStay) {
    using Inputs = SelectionBarModel::Inputs;
    EXPECT_FALSE(SelectionBarModel::make({.selected = 0}).present);
    // With nothing but a selection given the actions are enabled, so the desktop flags must
    // default to true and the busy flags to false. The table below relies on this when a row sets
    // a single flag.
    const Inputs free{.selected = 1};
    const auto one = SelectionBarModel::make(free);
    EXPECT_TRUE(one.present);
    EXPECT_EQ(one.countText, "Выбрано: 1");
    EXPECT_FALSE(one.spinner);
    EXPECT_TRUE(one.actionsEnabled);
    EXPECT_EQ(one.clearHelp, "Снять выделение · Esc");
    EXPECT_EQ(one.clearLabel, "Снять выделение");
    EXPECT_EQ(one.horizontalPadding, 10);
    EXPECT_EQ(SelectionBarModel::make({.selected = 3, .compact = true}).horizontalPadding, 8);

    // Each row has one reason to block the actions, except the first, which sets the operation
    // flag along with the preparation. The third row sets the operation flag alone and expects no
    // spinner, so the spinner belongs to preparing files.
    const struct {
        const char* name;
        Inputs inputs;
        bool spinner;
    } busy[] = {
        {"preparing files", {.selected = 2, .preparingSelectedFiles = true, .mutatingDocuments = true}, true},
        {"stopped", {.selected = 2, .stopped = true}, false},
        {"an operation runs", {.selected = 2, .mutatingDocuments = true}, false},
        {"resizing", {.selected = 2, .resizingPanel = true}, false},
        {"desktop not accepted", {.selected = 2, .workspaceAvailable = false}, false},
        {"desktop not active", {.selected = 2, .workspaceActive = false}, false},
    };
    for (const auto& each : busy) {
        SCOPED_TRACE(each.name);
        const auto model = SelectionBarModel::make(each.inputs);
        // A blocked bar must not vanish, or the selection would lose its count and its clear
        // button while an operation runs.
        EXPECT_TRUE(model.present);
        EXPECT_EQ(model.countText, "Выбрано: 2");
        EXPECT_EQ(model.spinner, each.spinner);
        EXPECT_FALSE(model.actionsEnabled);
    }
}

}  // namespace
}  // namespace zorlan
