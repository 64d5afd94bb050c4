/*
 * Checks how a running strip follows windows that open, close, change size or name their document
 * late. After a collection the tests change the simulated windows and let supervision ticks pass,
 * then compare the column order, the scroll position, the window frames and the status texts.
 * Membership changes are held back while the strip scrolls or a mouse button is down, and stop
 * altogether once a group no longer fits. The metadata tests run a separate strip for each case
 * and watch its saved layout to see when a document becomes known.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "Support/StripModeRuntimeTestAccess.hpp"
#include "ZorlanStripRuntime/StripModeRuntime.hpp"
#include "ZorlanStripRuntimeTests/StripRuntimeWorld.hpp"

namespace zorlan {
namespace {

using Access = StripModeRuntimeTestAccess;

std::string followingText(int windows) {
    return "Окон в ленте: " + std::to_string(windows) + ". Состав обновляется автоматически.";
}

// Windows 7, 8 and 9, 500 wide, collected side by side at x 0, 512 and 1024 of the strip.
class StripRuntimeMembershipTest : public StripRuntimeWorld {
public:
    // Clears the texts of the start and the collection at the end, so a test sees only those its
    // own changes cause.
    StripRuntimeMembershipTest() {
        addWindow(7, {100, 100, 500, 500});
        addWindow(8, {700, 100, 500, 500});
        addWindow(9, {1300, 100, 500, 500});
        EXPECT_TRUE(start());
        collect();
        EXPECT_EQ(order(), (std::vector<std::uint32_t>{7, 8, 9}));
        texts.clear();
    }

    // One supervision tick (or `ticks` of them), with whatever they start.
    void tick(int ticks = 1) {
        // Work already queued by a window change runs before the clock moves, so the strip knows
        // of the change when the tick comes.
        executor.runUntilIdle();
        executor.advance(StripModeRuntime::tickInterval * ticks);
    }
    double position() { return Access::animator(runtime).position(); }
};

// The newcomer gets the column right after the selected window: with 8 selected, 10 lands between
// 8 and 9. Until the scroll ends, neither the order nor the status changes.
TEST_F(StripRuntimeMembershipTest, WindowsWaitWhileTheStripScrollsAndJoinOnceItSettled) {
    // Reduce Motion is turned off so that the scroll takes time and window 10 can arrive in the
    // middle of it.
    sim.setReduceMotion(false);
    runtime.navigate(1);  // towards window 8
    executor.runUntilIdle();
    executor.advance(0.05);
    ASSERT_TRUE(Access::animator(runtime).isRunning());
    addWindow(10, {200, 100, 300, 400});
    executor.advance(0.3);
    ASSERT_TRUE(Access::animator(runtime).isRunning()) << "the spring still runs";
    EXPECT_EQ(order(), (std::vector<std::uint32_t>{7, 8, 9}));
    EXPECT_TRUE(texts.empty());

    executor.advance(3);
    EXPECT_EQ(order(), (std::vector<std::uint32_t>{7, 8, 10, 9}));
    EXPECT_EQ(texts, std::vector<std::string>{followingText(4)});
}

TEST_F(StripRuntimeMembershipTest, AWindowLeavingKeepsTheSelectedWindowWhereItStandsOnScreen) {
    // A 500 wide window is centred in the 1440 wide viewport at (1440 − 500) / 2 = 470. Window 9
    // starts at 1024 in the strip, so the scroll position becomes 1024 − 470 = 554.
    runtime.selectWindow(Access::windows(runtime)[2].identity.token);
    tick(10);
    ASSERT_EQ(position(), 554);  // window 9 centred, at x 470 on screen
    ASSERT_EQ(frame(9).x, 470);
    sim.removeWindow(7);
    tick(10);
    EXPECT_EQ(order(), (std::vector<std::uint32_t>{8, 9}));
    EXPECT_EQ(texts, std::vector<std::string>{followingText(2)});
    // Window 9 moved 512 to the left in the strip, and the scroll with it.
    EXPECT_EQ(position(), 42);
    EXPECT_EQ(frame(9).x, 470);
}

// With window 9 gone, 554 lies past the end of the shorter strip and would put window 8 at 512 −
// 554 = −42. The position is therefore brought back until window 8 is centred.
TEST_F(StripRuntimeMembershipTest, TheSelectedWindowLeavingScrollsFromWhereTheStripStandsClamped) {
    runtime.selectWindow(Access::windows(runtime)[2].identity.token);
    tick(10);
    ASSERT_EQ(position(), 554);  // window 9 centred
    sim.removeWindow(9);
    tick(10);
    EXPECT_EQ(order(), (std::vector<std::uint32_t>{7, 8}));
    // From 554 back to the last window's offset, 512 − 470.
    EXPECT_EQ(position(), 42);
    EXPECT_EQ(frame(8).x, 470);
}

// An empty strip still counts as collected, which is what lets it take in windows that open later.
TEST_F(StripRuntimeMembershipTest, TheLastWindowLeavingEmptiesTheStripWithoutAScroll) {
    sim.removeWindow(7).removeWindow(8).removeWindow(9);
    tick(5);
    EXPECT_EQ(runtime.windowCount(), 0);
    EXPECT_FALSE(Access::animator(runtime).isRunning());
    EXPECT_EQ(texts, std::vector<std::string>{followingText(0)});
    EXPECT_TRUE(runtime.hasCollected()) << "a later window still joins";
}

// The removal is not lost while the button is down: ten ticks leave the order as it was, and the
// first tick after the release applies it.
TEST_F(StripRuntimeMembershipTest, AHeldMouseButtonPutsMembershipOffUntilItIsReleased) {
    sim.setPressedMouseButtons(1);
    sim.removeWindow(8);
    tick(10);
    EXPECT_EQ(order(), (std::vector<std::uint32_t>{7, 8, 9}));
    sim.setPressedMouseButtons(0);
    tick(1);
    EXPECT_EQ(order(), (std::vector<std::uint32_t>{7, 9}));
}

TEST_F(StripRuntimeMembershipTest, AnOversizedNewcomerIsFittedOnceThenJoins) {
    // At 1600 the window is wider than the 1440 viewport, so it has to be narrowed before it can
    // become a column. It then joins after the selected window 7.
    addWindow(10, {0, 25, 1600, 500});
    tick(5);
    EXPECT_EQ(frame(10).width, 1440);
    EXPECT_EQ(order(), (std::vector<std::uint32_t>{7, 10, 8, 9}));
}

TEST_F(StripRuntimeMembershipTest, AnOversizedWindowThatCannotBeFittedIsTriedOnlyOnce) {
    addWindow(10, {0, 25, 1600, 500});
    // With 1600 as both the smallest and the largest width, the width cannot change, while the
    // height stays free between 50 and 1600.
    sim.window(10).maximumSize = mac::Size{1600, 1600};
    sim.window(10).minimumSize = mac::Size{1600, 50};  // refuses every narrower size
    tick(5);
    EXPECT_EQ(frame(10).width, 1600);
    EXPECT_EQ(order(), (std::vector<std::uint32_t>{7, 8, 9}));
    // Moved by the user: a second fitting would put it back at the viewport's left edge.
    sim.setWindowFrame(10, {-50, 25, 1600, 500});
    tick(20);
    EXPECT_EQ(frame(10), (mac::Rect{-50, 25, 1600, 500}));
    EXPECT_EQ(order(), (std::vector<std::uint32_t>{7, 8, 9}));
}

TEST_F(StripRuntimeMembershipTest, AGroupThatNoLongerFitsDisarmsTheStripUntilTheNextCollection) {
    const auto& windows = Access::windows(runtime);
    // Stacks window 8 with window 7, which leaves two columns: the stack and window 9.
    runtime.editArrangement(
        StripArrangementAction::group(windows[1].identity.token, windows[0].identity.token, ColumnPresentation::stack),
        std::nullopt);
    tick(10);
    ASSERT_EQ(runtime.controls().columns.size(), 2u);
    texts.clear();
    // Window 8 grows in its stack until the two no longer fit the viewport's height.
    const mac::Rect grown{frame(8).x, frame(8).y, frame(8).width, 800};
    sim.setWindowFrame(8, grown);
    tick(5);
    EXPECT_EQ(texts, std::vector<std::string>{"Размеры группы изменились и больше не помещаются. Нажмите «Разместить "
                                              "окна», чтобы обновить ряд."});
    EXPECT_FALSE(runtime.hasCollected());
    EXPECT_FALSE(runtime.controls().arrangementAvailable);
    // Window 9 really closes, yet the count stays at 3, which shows that the strip has stopped
    // following the desktop.
    sim.removeWindow(9);
    tick(5);
    EXPECT_EQ(runtime.windowCount(), 3) << "membership no longer follows the desktop";
}

using StripRuntimeDocumentSlotTest = StripRuntimeWorld;

TEST_F(StripRuntimeDocumentSlotTest, AClosedDocumentLeavesItsPlaceToTheDocumentOpenedAgain) {
    addWindow(7, {100, 100, 500, 500});
    addWindow(8, {700, 100, 500, 500});
    addWindow(9, {1300, 100, 500, 500});
    sim.window(7).document = mac::Value(std::string("file:///Users/me/a.txt"));
    sim.window(8).document = mac::Value(std::string("file:///Users/me/b.txt"));
    sim.window(9).document = mac::Value(std::string("file:///Users/me/c.txt"));
    ASSERT_TRUE(start());
    collect();
    // Window 9 is selected so that the two placement rules give different results. An ordinary
    // newcomer would go after it, as 7, 9, 10, while the remembered place gives 7, 10, 9.
    runtime.selectWindow(Access::windows(runtime)[2].identity.token);
    executor.advance(2);
    sim.removeWindow(8);
    executor.advance(1);
    ASSERT_EQ(order(), (std::vector<std::uint32_t>{7, 9}));

    // Reopened, the document takes its old place rather than a new column beside the selected window.
    addWindow(10, {300, 100, 500, 500});
    // The document is set before the executor runs, so the strip finds it when it first handles
    // the new window.
    sim.window(10).document = mac::Value(std::string("file:///Users/me/b.txt"));
    executor.runUntilIdle();
    executor.advance(2);
    EXPECT_EQ(order(), (std::vector<std::uint32_t>{7, 10, 9}));
}

// ---- Documents named late ----

// Each case starts a strip of its own over TextEdit's window 7, which names no document yet.
class StripRuntimeMetadataTest : public StripRuntimeWorld {
public:
    // Starts `strip` with window 7 on screen; `document` follows the window's document in its saved layout.
    void startWatchingDocument(StripModeRuntime& strip, std::optional<std::string>& document) {
        // Reads the first window of the first column, so it suits only layouts that hold a window:
        // at() throws on an empty one. The document is captured by reference and must stay alive
        // for as long as the strip may publish.
        strip.onSavedLayoutChanged = [&document](const StripSavedLayout& layout) {
            document = layout.columns.at(0).windows.at(0).hint.document;
        };
        sim.addWindow(7, textEdit, {101});
        sim.setWindowFrame(7, {100, 100, 500, 500});
        ASSERT_TRUE(strip.start(lease, screen, std::nullopt, nullptr, StripWindowPolicy()));
    }
};

// Due times count from the tick that did the previous read. The first is due at 0.25 and runs at
// 0.4, the second at 0.9 and runs at 1.0, the third at 2.0 and the fourth at 4.0. A document named
// at 0.5 has therefore missed the read at 0.4 and is found at 1.0.
TEST_F(StripRuntimeMetadataTest, AWindowsDocumentIsReadAgainOnAGrowingScheduleForFiveSeconds) {
    // When the document appears, in seconds after the collection, and when the strip first knows it. The re-reads
    // fall due 0.25, 0.5, 1 and 2 seconds after the previous one, each at the next tick, and end after 5 seconds.
    const struct {
        const char* name;
        double appears;
        std::optional<double> known;
    } cases[] = {
        {"named before the first re-read, at 0.4", 0.1, 0.4},
        {"named before the second re-read, at 1.0", 0.5, 1.0},
        {"named before the third re-read, at 2.0", 1.1, 2.0},
        {"named before the fourth re-read, at 4.0", 2.1, 4.0},
        {"named after the last re-read, never", 4.1, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StripModeRuntime fresh{authority};
        std::optional<std::string> document;
        // A failed ASSERT inside the helper only returns from the helper, so this check is needed
        // to end the test as well.
        ASSERT_NO_FATAL_FAILURE(startWatchingDocument(fresh, document));
        // No time has passed since the strip started, so its ticks can be counted from here.
        const double began = executor.clock().uptime();
        fresh.collect(false);
        executor.runUntilIdle();
        ASSERT_EQ(fresh.windowCount(), 1);
        std::optional<double> known;
        bool set = false;
        // Tick by tick: the ticks fall at 0.2, 0.4, … after the start.
        for (int tick = 1; tick <= 30; ++tick) {
            const double at = tick * StripModeRuntime::tickInterval;
            // When the document appears between two ticks, the clock first stops at that exact
            // moment to set it and then goes on to the tick.
            if (!set && c.appears < at) {
                executor.advance(c.appears - (executor.clock().uptime() - began));
                sim.window(7).document = mac::Value(std::string("file:///Users/me/a.txt"));
                set = true;
            }
            // The extra microsecond carries the clock just past the tick, so rounding cannot leave
            // it short. `known` stores the nominal tick time and not the clock's, which allows the
            // tight comparison below.
            executor.advance(at - (executor.clock().uptime() - began) + 1e-6);
            if (!known && document) known = at;
        }
        if (c.known) {
            ASSERT_TRUE(known);
            EXPECT_NEAR(*known, *c.known, 1e-9);
        } else {
            EXPECT_FALSE(known);
        }
        // The strip is stopped before its window is removed, and the number 7 is then free for the
        // next case.
        fresh.stop();
        sim.removeWindow(7);
        executor.runUntilIdle();
    }
}

TEST_F(StripRuntimeMetadataTest, NoWindowIsReadAgainWhileTheStripIsBusyOrBlocked) {
    const struct {
        const char* name;
        bool& (*flag)(StripModeRuntime&);
        // The value that holds the reads back; input must be off to do so, while the other two
        // flags must be on.
        bool held;
    } cases[] = {
        {"busy", &Access::isResizing, true},
        {"blocked from restoring", &Access::restorationBlocked, true},
        {"not taking input", &Access::inputArmed, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StripModeRuntime fresh{authority};
        std::optional<std::string> document;
        ASSERT_NO_FATAL_FAILURE(startWatchingDocument(fresh, document));
        fresh.collect(false);
        executor.runUntilIdle();
        sim.window(7).document = mac::Value(std::string("file:///Users/me/a.txt"));
        // Set only after the collection, so it affects the later reads and not the collection
        // itself. In the 2 seconds that follow, the reads at 0.4, 1.0 and 2.0 would otherwise have
        // found the document.
        c.flag(fresh) = c.held;
        executor.advance(2);
        const auto& hints = Access::restoration(fresh).hints;
        const auto hint = hints.find(Access::windows(fresh).at(0).identity.token);
        // The window has a hint from the collection, so the absent document means that it was not
        // read again, not that the window is unknown.
        ASSERT_NE(hint, hints.end());
        EXPECT_FALSE(hint->second.document);
        c.flag(fresh) = !c.held;
        executor.advance(0.2);
        EXPECT_EQ(document, "file:///Users/me/a.txt") << "read at the first tick after";
        fresh.stop();
        sim.removeWindow(7);
        executor.runUntilIdle();
    }
}

}  // namespace
}  // namespace zorlan
