/*
 * Tests the settings section that shows the strip's columns as cards with one row per window. Most
 * tests build a fixed set of columns, hand it to the view with callbacks that write short strings
 * into `sent`, work the controls and compare the strings. The callbacks change nothing in the
 * view, so it keeps showing what it was given until the next present(). Layout and queued work
 * need settle() before widgets are read. The last test binds the view to a coordinator instead and
 * checks which publications rebuild the rows.
 */
#include "ZorlanUI/Settings/StripArrangementView.hpp"

#include <gtest/gtest.h>

#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QToolButton>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "MacPlatform/Simulated/SimulatedMac.hpp"
#include "Support/ViewTestKit.hpp"
#include "ZorlanFoundation/MainExecutor.hpp"
#include "ZorlanTests/Modes/ModeCoordinatorWorld.hpp"

namespace zorlan::ui {
namespace {

using zorlan::testing::control;
using zorlan::testing::screenshot;
using zorlan::testing::settle;

// Three columns: "Отчёт" alone, a stack of two and tabs of three; "План" is the strip's selected window.
StripRuntimeControls arrangementViewControls() {
    // Ids and tokens are random, so two calls describe different windows. A test that looks up a
    // widget by its token has to keep the value it presented and read the token from there.
    StripRuntimeControls controls;
    controls.arrangementAvailable = true;
    const std::vector<std::pair<ColumnPresentation, std::vector<std::string>>> columns = {
        {ColumnPresentation::stack, {"Отчёт за квартал.docx"}},
        {ColumnPresentation::stack, {"План.xlsx", "Очень длинное название окна, которое не помещается в одну строку и "
                                                  "переносится на вторую, а потом обрезается.pdf"}},
        {ColumnPresentation::tabs, {"Письмо.txt", "Заметки", "Презентация.key"}},
    };
    for (const auto& [presentation, titles] : columns) {
        StripColumnControl column;
        column.id = Uuid::random();
        column.presentation = presentation;
        for (const auto& title : titles) column.windows.push_back({WindowToken{Uuid::random()}, title, 1});
        // front() needs at least one title per column; the data above gives one, two and three.
        column.selected = column.windows.front().token;
        controls.columns.push_back(std::move(column));
    }
    // Set after the loop because it copies a token made there: column 1, window 0, which is
    // "План.xlsx".
    controls.selection = StripWidthSelection{controls.columns[1].windows[0].token, 900, true};
    return controls;
}

// A section 380 points wide, as tall as its content asks at that width.
void fitSettingsSection(QWidget& view) {
    view.setFixedWidth(380);
    settle();
    // Wrapped texts ask for their height at the width they are given.
    const int height = view.hasHeightForWidth() ? view.heightForWidth(380) : view.sizeHint().height();
    // A fixed height below the layout's minimum would squeeze the rows, so the larger of the two
    // wins: with 300 and 340 the section gets 340.
    view.setFixedHeight(std::max(height, view.minimumSizeHint().height()));
    settle();
}

// `installed` refers to `sim`, so it has to be declared after it: members are built in this order
// and destroyed in reverse. The views are locals of the test bodies and go before the fixture,
// which keeps the `this` captured by the callbacks valid as long as a view can call them.
class StripArrangementViewTest : public ::testing::Test {
public:
    ManualExecutor executor;
    mac::SimulatedMac sim;
    mac::ScopedSystem installed{sim};
    std::vector<std::string> sent;

    StripArrangementControls::Target target() {
        return {
            .arrange = [this](const StripArrangementAction& action) {
                // Records the position of the payload's alternative in its variant, so the numbers
                // expected below depend on the order in which the alternatives are declared. The
                // payload's contents are not recorded.
                sent.push_back("arrange " + std::to_string(action.payload.index()));
            },
            .select = [this](const WindowToken& token) { sent.push_back("select " + token.rawValue.uuidString()); },
            .group =
                [this](const WindowToken& token, int toward, ColumnPresentation) {
                    // Keeps the token and the direction and drops the presentation.
                    sent.push_back("group " + token.rawValue.uuidString() + " " + std::to_string(toward));
                },
        };
    }
    // Sizes the section again after each presentation, since another set of columns asks for
    // another height.
    void present(StripArrangementView& view, StripRuntimeControls controls, bool switching = false) {
        view.present({std::move(controls), "Раскладка обновлена. Колонок: 3, окон: 6.", switching, false}, target());
        fitSettingsSection(view);
    }
};

TEST_F(StripArrangementViewTest, CardsShowTheirColumnsAndTheirControlsSendTheEdits) {
    StripArrangementView view;
    const auto controls = arrangementViewControls();
    present(view, controls);
    view.show();
    settle();
    screenshot(view, "StripSettings", "arrangement");

    // One row per window across the cards: 1 + 2 + 3.
    EXPECT_EQ(view.rows().size(), 6u);
    // The outer columns have nowhere further to go: 0 cannot move left, and 2, the last of three,
    // cannot move right.
    EXPECT_FALSE(control<QToolButton>(view, "strip-column-left-0")->isEnabled());
    EXPECT_TRUE(control<QToolButton>(view, "strip-column-right-0")->isEnabled());
    EXPECT_FALSE(control<QToolButton>(view, "strip-column-right-2")->isEnabled());
    // Object names count columns from 0 and spoken names from 1, so index 2 is read out as column
    // 3.
    EXPECT_EQ(zorlan::testing::accessibleName(*control<QToolButton>(view, "strip-column-left-2")),
              "Переместить колонку 3 влево");
    // A one-window column has no picker; the tab column shows tabs.
    EXPECT_EQ(view.findChild<QWidget*>("strip-column-presentation-0"), nullptr);
    EXPECT_TRUE(control<QPushButton>(view, "strip-column-presentation-2-tabs")->isChecked());
    EXPECT_EQ(zorlan::testing::accessibleName(*control(view, "strip-column-presentation-2")), "Вид колонки 3");

    const std::string plan = controls.columns[1].windows[0].token.rawValue.uuidString();
    auto* select = control<QPushButton>(view, QString::fromStdString("strip-window-" + plan));
    EXPECT_EQ(zorlan::testing::accessibleName(*select), "Выбрать окно: План.xlsx");
    zorlan::testing::click(*select);
    zorlan::testing::click(*control<QToolButton>(view, "strip-column-left-2"));
    zorlan::testing::click(*control<QPushButton>(view, "strip-column-presentation-1-tabs"));
    // The order is that of the clicks: the selection, the move of column 2 (alternative 3), then
    // the change of column 1 to tabs (alternative 2).
    EXPECT_EQ(sent, (std::vector<std::string>{"select " + plan, "arrange 3", "arrange 2"}));
}

TEST_F(StripArrangementViewTest, TheActionsButtonOpensTheRowsMenu) {
    StripArrangementView view;
    const auto controls = arrangementViewControls();
    present(view, controls);
    view.show();
    settle();
    StripArrangementRowView* row = view.rows()[1];  // the stack's first window
    zorlan::testing::click(*control<QToolButton>(*row, "strip-window-actions-" +
                                                           QString::fromStdString(row->row().dragText)));
    // QPointer turns null when the menu is deleted, so the assertion catches a menu already gone
    // as well as one not made.
    QPointer<QMenu> menu = row->menu();
    ASSERT_TRUE(menu);
    QStringList titles;
    for (QAction* action : menu->actions())
        if (!action->isSeparator()) titles << action->text();
    EXPECT_EQ(titles, (QStringList{"Объединить с соседней колонкой", "Стек слева", "Стек справа", "Вкладки слева",
                                   "Вкладки справа", "Окно в группе", "Извлечь слева", "Извлечь справа",
                                   "Раньше в группе", "Позже в группе", "Высота в стеке", "Увеличить высоту",
                                   "Уменьшить высоту", "Выровнять высоты"}));
    // Closes the popup and lets its pending events run while the view still exists.
    menu->close();
    settle();
}

TEST_F(StripArrangementViewTest, ARowTakesADropOfOneKnownWindowOnly) {
    StripArrangementView view;
    const auto controls = arrangementViewControls();
    present(view, controls);
    StripArrangementRowView* target = view.rows()[0];
    QMimeData known;
    // The second window of the tab column is dropped on the row of column 0, so the drop crosses
    // columns.
    known.setText(QString::fromStdString(controls.columns[2].windows[1].token.rawValue.uuidString()));
    QMimeData two;
    two.setText(known.text() + "\n" + known.text());
    QMimeData stranger;
    stranger.setText(QString::fromStdString(Uuid::random().uuidString()));
    // The refusals come first and the accepted drop last: the single entry in `sent` then shows
    // that the refused ones sent nothing.
    EXPECT_FALSE(target->takeDrop(two));
    EXPECT_FALSE(target->takeDrop(stranger));
    QMimeData withLineBreak;
    withLineBreak.setText(known.text() + "\n");
    // Even a trailing line break is refused, though the text names one known window: the text is
    // not trimmed before it is judged.
    EXPECT_FALSE(target->takeDrop(withLineBreak));
    EXPECT_TRUE(target->takeDrop(known));
    EXPECT_EQ(sent, std::vector<std::string>{"arrange 6"});
}

TEST_F(StripArrangementViewTest, WhileSwitchingTheCardsAreOffAndWithoutColumnsTheEmptyLabelShows) {
    StripArrangementView view;
    present(view, arrangementViewControls(), true);
    view.show();
    settle();
    screenshot(view, "StripSettings", "arrangement-switching");
    EXPECT_FALSE(control(view, "strip-column-0")->isEnabled());
    EXPECT_FALSE(control(view, "strip-column-2")->isEnabled());

    // Presents on the same view, with `switching` back at its default of false, so the three
    // earlier cards have to go as well.
    present(view, {});
    screenshot(view, "StripSettings", "arrangement-empty");
    EXPECT_TRUE(control(view, "strip-arrangement-empty")->isVisible());
    EXPECT_EQ(view.rows().size(), 0u);
}

// The section follows the coordinator's publications.
class StripArrangementOnTheCoordinatorTest : public ModeCoordinatorWorld {};

TEST_F(StripArrangementOnTheCoordinatorTest, APublicationRebuildsTheSectionOnlyWhenItChangesWhatItShows) {
    auto& coordinator = make();
    StripArrangementView view(coordinator.shared_from_this());
    EXPECT_TRUE(view.section().emptyLabel);
    coordinator.stripControls = arrangementViewControls();
    settle();
    EXPECT_EQ(view.section().cards.size(), 3u);
    EXPECT_TRUE(view.section().cards[0].enabled);
    coordinator.switching = true;
    settle();
    EXPECT_FALSE(view.section().cards[0].enabled);
    coordinator.status = "Раскладка обновлена.";
    // Read without settle(): section() has to give the new status right after the assignment.
    EXPECT_EQ(view.section().status, "Раскладка обновлена.");
    // The strip publishes its controls on every change of its own, most of them nothing this section shows.
    const auto rows = view.rows();
    // Two empty lists would compare equal below and prove nothing.
    ASSERT_FALSE(rows.empty());
    // A copy, so that the published value is not assigned to itself.
    const StripRuntimeControls same = *coordinator.stripControls;
    for (int again = 0; again < 3; ++again) coordinator.stripControls = same;
    settle();
    // rows() gives pointers, so equality means the same widget objects and not merely the same
    // contents.
    EXPECT_EQ(view.rows(), rows) << "the same facts keep the widgets";
}

}  // namespace
}  // namespace zorlan::ui
