/*
 * Puts the question about closing a selection on a simulated platform and checks its answer, its
 * lifetime and its place on the screen. The factory takes the number of documents and a callback
 * and returns a confirmation, which is cast to its concrete type to reach the window inside.
 * Clicks, keys and closing act on that window, and the callback records what was decided. The
 * simulated system is set up first because the windows register with it.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <memory>
#include <vector>

#include "MacPlatform/Simulated/SimulatedMac.hpp"
#include "Support/ViewTestKit.hpp"
#include "ZorlanUI/Kit/ConfirmationWindow.hpp"
#include "ZorlanUI/Kit/OwnWindow.hpp"
#include "ZorlanUI/Kit/SelectionCloseWindow.hpp"

namespace zorlan::ui {
namespace {

TEST(SelectionCloseWindowTest, AnswersTrueOnlyForTheDestructiveButtonAndAtMostOnce) {
    const struct {
        const char* name;
        std::function<void(ConfirmationWindow&)> act;
        // What has been answered right after the act. Return is expected to leave this empty: it
        // does not trigger the destructive button and the question stays open.
        std::vector<bool> heard;
    } cases[] = {
        {"close without saving",
         [](ConfirmationWindow& w) { testing::click(*testing::control<QPushButton>(w, "alert-button-1")); },
         {true}},
        {"cancel", [](ConfirmationWindow& w) { testing::click(*testing::control<QPushButton>(w, "alert-button-0")); },
         {false}},
        {"Escape", [](ConfirmationWindow& w) { QTest::keyClick(&w, Qt::Key_Escape); }, {false}},
        {"Return", [](ConfirmationWindow& w) { QTest::keyClick(&w, Qt::Key_Return); }, {}},
        {"the close button", [](ConfirmationWindow& w) { w.close(); }, {false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        mac::SimulatedMac sim;
        mac::ScopedSystem installed(sim);
        std::vector<bool> heard;
        auto confirmation = SelectionCloseWindow::factory()(3, [&](bool confirmed) { heard.push_back(confirmed); });
        auto& window = static_cast<SelectionCloseWindow&>(*confirmation).window();
        confirmation->show(nullptr);
        testing::settle();
        c.act(window);
        testing::settle();
        EXPECT_EQ(heard, c.heard);
        // For Return this close brings the first answer. In the other cases the question is
        // already answered and closing must add nothing, so the count is 1 throughout.
        window.close();
        EXPECT_EQ(heard.size(), 1u) << "closing afterwards answers only a question still open";
    }
}

TEST(SelectionCloseWindowTest, MayBeLetGoFromInsideItsOwnAnswer) {
    mac::SimulatedMac sim;
    mac::ScopedSystem installed(sim);
    std::shared_ptr<SelectionCloseConfirmation> held;
    int answers = 0;
    held = SelectionCloseWindow::factory()(2, [&](bool) {
        ++answers;
        // This drops the test's only reference while the window is still inside its click
        // handling. The object must therefore survive until the callback has returned.
        held.reset();  // as the panel does: the question is over
    });
    auto& window = static_cast<SelectionCloseWindow&>(*held).window();
    // The number is read beforehand because the window reference cannot be used once the
    // confirmation has been let go.
    const std::uint32_t number = window.ownWindow().number();
    held->show(nullptr);
    testing::settle();
    testing::click(*testing::control<QPushButton>(window, "alert-button-1"));
    testing::settle();
    EXPECT_EQ(answers, 1);
    EXPECT_FALSE(held);
    // Carries out the deletion queued by deleteLater, after which the platform should no longer
    // know the number.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(sim.ownWindows().exists(number)) << "the window went a turn later";
}

TEST(SelectionCloseWindowTest, StandsCentredInTheVisibleFrameOfASmallScreenAmongThePlatformsWindows) {
    mac::SimulatedMac sim;
    mac::ScopedSystem installed(sim);
    sim.addDisplay(1, {0, 0, 1440, 900}).addSpace(101);
    // At 220 × 180 the second screen leaves less room than the question normally takes, so the
    // window has to shrink. It starts at x = 1440, so centring must also respect the screen's
    // offset.
    sim.addDisplay(2, {1440, 0, 220, 180}).addSpace(201);
    sim.addApplication(999, "com.zorlan.app", "Zorlan").setFrontmostApplication(999);
    const auto screens = mac::System::current().screens().screens();
    auto big = SelectionCloseWindow::factory()(3, {});
    auto& window = static_cast<SelectionCloseWindow&>(*big).window();
    big->show(screens.at(0));
    testing::settle();
    const std::uint32_t number = window.ownWindow().number();
    EXPECT_TRUE(sim.ownWindows().isKey(number));
    const mac::Rect frame = sim.ownWindows().frame(number);
    const mac::Rect visible = screens.at(0)->visibleFrame;
    EXPECT_NEAR(frame.midX(), visible.midX(), 0.5);
    EXPECT_NEAR(frame.midY(), visible.midY(), 0.5);
    EXPECT_EQ(window.windowTitle(), "Zorlan");
    EXPECT_NE(testing::control<QLabel>(window, "alert-informative"), nullptr);
    testing::screenshot(window, "SelectionCloseWindow", "three-documents");

    // The first question stays open while the second is shown, so each must keep to the screen it
    // was given. Neither has a callback, since only placement is of interest.
    auto small = SelectionCloseWindow::factory()(3, {});
    small->show(screens.at(1));
    testing::settle();
    const std::uint32_t smallNumber = static_cast<SelectionCloseWindow&>(*small).window().ownWindow().number();
    const mac::Rect shrunk = sim.ownWindows().frame(smallNumber);
    const mac::Rect tiny = screens.at(1)->visibleFrame;
    // The limit is the visible frame rather than the whole display. Size is checked together with
    // the centre, because a window that is centred but too large would still run over the edges.
    EXPECT_LE(shrunk.width, tiny.width);
    EXPECT_LE(shrunk.height, tiny.height);
    EXPECT_NEAR(shrunk.midX(), tiny.midX(), 0.5);
    EXPECT_NEAR(shrunk.midY(), tiny.midY(), 0.5);
}

}  // namespace
}  // namespace zorlan::ui
