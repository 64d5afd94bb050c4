/*
 * Checks the floating tab bar of a tabbed column from both ends: the panel it puts into the
 * simulated window system, and the Qt widgets inside it that turn clicks and drops into callbacks.
 * A test hands a header to update(), which passes it to the controller and lets pending events
 * run; only then are the panel, view and tabs read. The controller compares each header with the
 * one it showed last, so repeating an equal header is cheap while a changed one moves the same
 * panel. Selections and moves come back through two vectors in the fixture.
 */
#include "ZorlanUI/Strip/StripTabHeaderController.hpp"

#include <gtest/gtest.h>

#include <QImage>
#include <QMimeData>
#include <QScrollArea>
#include <QScrollBar>
#include <QUrl>

#include <memory>

#include "MacPlatform/Simulated/SimulatedMac.hpp"
#include "Support/ViewTestKit.hpp"
#include "ZorlanFoundation/MainExecutor.hpp"
#include "ZorlanUI/Kit/OwnWindow.hpp"
#include "ZorlanUI/Strip/StripTabHeaderView.hpp"

namespace zorlan::ui {
namespace {

// A primary screen 1,080 points high, and a column of three tabbed windows whose header stands at (100, 25).
class StripTabHeaderTest : public ::testing::Test {
public:
    ManualExecutor executor;
    mac::SimulatedMac sim;
    // Members are destroyed in reverse order, so the controller goes first, while the simulated
    // system is still installed and alive.
    mac::ScopedSystem installed{sim};
    StripTabHeaderController controller;
    std::vector<WindowToken> selected;
    std::vector<std::pair<WindowToken, WindowToken>> moves;

    StripTabHeaderTest() {
        sim.addDisplay(1, {0, 0, 1920, 1080}).addSpace(101);
        sim.addApplication(999, "com.zorlan.app", "Zorlan");
    }

    // Ids are random, so two calls never make equal headers; a test that needs equality must keep
    // one header and pass it again. The index is not checked, so titles must hold more than
    // selectedIndex entries.
    static StripTabHeader header(std::vector<std::string> titles, std::size_t selectedIndex = 0) {
        StripTabHeader made;
        made.column.id = Uuid::random();
        made.column.presentation = ColumnPresentation::tabs;
        for (const std::string& title : titles) made.column.windows.push_back({WindowToken{Uuid::random()}, title, 1});
        made.column.selected = made.column.windows[selectedIndex].token;
        made.frame = {100, 25, 600, 34};
        return made;
    }
    // The lambdas are built anew on each call and cannot be compared, so only the header can
    // decide whether an update counts as a repeat.
    void update(const std::optional<StripTabHeader>& shown) {
        controller.update(
            shown, [this](const WindowToken& token) { selected.push_back(token); },
            [this](const WindowToken& dragged, const WindowToken& target) { moves.emplace_back(dragged, target); });
        zorlan::testing::settle();
    }
    // Valid only while the bar has a panel; without one, panelWindow() is null and this would
    // dereference it.
    std::uint32_t number() { return controller.panelWindow()->number(); }
};

TEST_F(StripTabHeaderTest, TheBarStandsAtTheHeadersFrameInPlatformCoordinates) {
    update(header({"Отчёт.docx", "План.docx", "Письмо.docx"}));
    ASSERT_NE(controller.panelWindow(), nullptr);
    EXPECT_TRUE(sim.ownWindows().isVisible(number()));
    // The header's y counts down from the top of the screen, the platform's counts up from the
    // bottom: 1080 - 25 - 34 = 1021.
    EXPECT_EQ(sim.ownWindows().frame(number()), (mac::Rect{100, 1021, 600, 34}));
    const mac::OwnWindowStyle style = sim.ownWindows().style(number());
    EXPECT_EQ(style.level, mac::kFloatingWindowLevel);
    EXPECT_EQ(style.collectionBehavior, 584u);
    EXPECT_EQ(style.title, "Вкладки Ленты");
    EXPECT_FALSE(style.activatesOnClick);
    EXPECT_FALSE(sim.ownWindows().isKey(number()));
    // Qt keeps the top-down coordinates, so the widget still reports y = 25 for the same place.
    EXPECT_EQ(controller.panel()->geometry(), QRect(100, 25, 600, 34));
}

TEST_F(StripTabHeaderTest, AnEqualHeaderOverAVisibleBarDoesNoWindowWorkAndAHiddenBarIsShownAgain) {
    const StripTabHeader shown = header({"Отчёт.docx", "План.docx"});
    update(shown);
    const std::uint32_t panel = number();
    StripTabHeaderView* content = controller.view();
    const std::uint64_t before = sim.changeGeneration();
    update(shown);
    EXPECT_EQ(sim.changeGeneration(), before);
    EXPECT_EQ(controller.view(), content);

    // The panel is ordered out without the controller being told. An equal header must therefore
    // not be skipped on equality alone; the panel's visibility counts too.
    sim.ownWindows().orderOut(panel);
    update(shown);
    EXPECT_EQ(number(), panel);
    EXPECT_TRUE(sim.ownWindows().isVisible(panel));

    StripTabHeader moved = shown;
    // Only x changes, so the platform y stays 1021 in the check below.
    moved.frame.x = 300;
    update(moved);
    EXPECT_EQ(number(), panel);  // the same panel, moved, with new content
    EXPECT_EQ(sim.ownWindows().frame(panel), (mac::Rect{300, 1021, 600, 34}));
}

TEST_F(StripTabHeaderTest, NoHeaderOrNoScreenHidesTheBarAndForgetsWhatItShowed) {
    // Nothing has been shown yet, so hiding must also work without a panel.
    update(std::nullopt);
    EXPECT_EQ(controller.panelWindow(), nullptr);

    const StripTabHeader shown = header({"Отчёт.docx", "План.docx"});
    update(shown);
    const std::uint32_t panel = number();
    // This was the only display, so the next update has a header but no screen to place it on.
    sim.removeDisplay(1);
    update(shown);
    EXPECT_EQ(controller.panelWindow(), nullptr);
    EXPECT_FALSE(controller.previous());
    EXPECT_FALSE(sim.ownWindows().exists(panel));

    // The same header is passed once more. It has to count as new after the display returns, which
    // is why previous() had to be cleared above.
    sim.addDisplay(1, {0, 0, 1920, 1080}).addSpace(102);
    update(shown);
    ASSERT_NE(controller.panelWindow(), nullptr);
    EXPECT_TRUE(sim.ownWindows().isVisible(number()));
    update(std::nullopt);
    EXPECT_EQ(controller.panelWindow(), nullptr);
}

TEST_F(StripTabHeaderTest, ATabsClickSelectsItsWindowAndADropMovesOnlyAWindowOfThisColumn) {
    const StripTabHeader shown = header({"Отчёт.docx", "План.docx", "Письмо.docx"});
    update(shown);
    const std::vector<StripTab*> tabs = controller.view()->tabs();
    ASSERT_EQ(tabs.size(), 3u);
    zorlan::testing::click(*tabs[1]);
    EXPECT_EQ(selected, (std::vector<WindowToken>{shown.column.windows[1].token}));

    // Makes drag data that holds text and nothing else. The temporary in each call below lives
    // until the full expression ends, so takeDrop can read it.
    const auto text = [](const std::string& value) {
        auto data = std::make_unique<QMimeData>();
        data->setText(QString::fromStdString(value));
        return data;
    };
    const std::string first = shown.column.windows[0].token.rawValue.uuidString();
    const std::string third = shown.column.windows[2].token.rawValue.uuidString();
    EXPECT_TRUE(tabs[2]->takeDrop(*text(first)));
    // A tab accepts its own window and reports the move with the same token on both sides;
    // ignoring such a move is left to the receiver of the callback.
    EXPECT_TRUE(tabs[2]->takeDrop(*text(third)));  // onto itself
    EXPECT_FALSE(tabs[2]->takeDrop(*text(first + "\n" + third)));
    EXPECT_FALSE(tabs[2]->takeDrop(*text(first + "\n")));  // a text that does not read as an id alone
    EXPECT_FALSE(tabs[2]->takeDrop(*text("окно")));
    // This text reads as an id, but no window in the column carries it, so membership is checked
    // as well as form.
    EXPECT_FALSE(tabs[2]->takeDrop(*text(Uuid::random().uuidString())));
    // The same text was accepted above on its own; the added address alone turns it into a
    // refusal.
    auto withAddress = text(first);
    withAddress->setUrls({QUrl(QStringLiteral("file:///tmp/a"))});
    EXPECT_FALSE(tabs[2]->takeDrop(*withAddress));
    const WindowToken target = shown.column.windows[2].token;
    // Two entries for seven drops: the five refused ones never reach the callback.
    EXPECT_EQ(moves, (std::vector<std::pair<WindowToken, WindowToken>>{{shown.column.windows[0].token, target},
                                                                       {target, target}}));
}

TEST_F(StripTabHeaderTest, TabsNameTheirWindowsAndKeepBetween80And220Points) {
    // The one-letter title would be narrower than the minimum and the long one wider than the
    // maximum, so each pins one limit. The second tab is the selected one.
    update(header({"О", "Очень длинное название документа, которое не помещается во вкладку.docx", "План.docx"}, 1));
    const std::vector<StripTab*> tabs = controller.view()->tabs();
    EXPECT_EQ(tabs[0]->width(), StripTab::minimumWidth);
    EXPECT_EQ(tabs[1]->width(), StripTab::maximumWidth);
    EXPECT_EQ(zorlan::testing::accessibleName(*tabs[2]), QString::fromUtf8("Вкладка: План.docx"));
    // The tooltip carries the whole title, which the tab has no room to show.
    EXPECT_EQ(tabs[1]->toolTip(),
              QString::fromUtf8("Очень длинное название документа, которое не помещается во вкладку.docx"));
    EXPECT_TRUE(tabs[1]->isChecked());
    EXPECT_FALSE(tabs[0]->isChecked());
    EXPECT_NE(zorlan::testing::control(*controller.panel(), QStringLiteral("strip-tab-header")), nullptr);
    zorlan::testing::screenshot(*controller.panel(), "StripTabHeader", "three-tabs");
}

TEST_F(StripTabHeaderTest, AManyTabbedColumnScrollsItsSelectedTabIntoView) {
    std::vector<std::string> titles;
    // Twelve tabs need at least 12 * 80 = 960 points, well over the header's 600, so index 10
    // cannot be seen without scrolling.
    for (int i = 0; i < 12; ++i) titles.push_back("Документ номер " + std::to_string(i + 1) + ".docx");
    update(header(titles, 10));
    zorlan::testing::settle();
    QScrollArea* scroll = controller.view()->scrollArea();
    EXPECT_GT(scroll->horizontalScrollBar()->value(), 0);
    const StripTab* chosen = controller.view()->tabs()[10];
    // The tab's position is mapped into the viewport, so the scroll offset is already counted in.
    // The rectangle check then demands the whole tab, not just a part of it.
    const QRect inViewport(chosen->mapTo(scroll->viewport(), QPoint(0, 0)), chosen->size());
    EXPECT_TRUE(scroll->viewport()->rect().contains(inViewport)) << inViewport.x();
    zorlan::testing::screenshot(*controller.panel(), "StripTabHeader", "scrolled-to-selected");
}

}  // namespace
}  // namespace zorlan::ui
