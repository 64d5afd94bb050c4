/*
 * Drives pointerReleased on the runtime and checks what a window drag leads to. A test moves a
 * window in the simulation without telling the runtime, reports a release at some point, and then
 * lets the executor finish the follow-up work. The runtime compares where a window stands with
 * where the strip expects it; if the difference is large enough it counts as dragged, and the
 * release point decides between a new column position and putting it back. Status texts, column
 * order and simulated frames serve as evidence.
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

// Compared as a whole string, so it has to match the runtime's status text exactly.
const std::string putBackText = "Окно возвращено на своё место в ленте.";

// Five windows 11 to 15, 200 × 400, one column each (columns 0 to 4), with column 2 centred so that every window
// stands wholly on screen.
class StripRuntimePointerTest : public StripRuntimeWorld {
public:
    StripRuntimePointerTest() {
        for (std::uint32_t i = 0; i < 5; ++i) addWindow(11 + i, {100.0 + 250 * i, 100, 200, 400});
        EXPECT_TRUE(start());
        collect();
        runtime.selectWindow(Access::windows(runtime)[2].identity.token);
        settle();
        EXPECT_EQ(order(), (std::vector<std::uint32_t>{11, 12, 13, 14, 15}));
        // Tests compare the complete list of texts, so anything reported during the setup has to
        // be dropped last.
        texts.clear();
    }

    // Runs the queued work first and then lets a second pass, so that scrolls and sleeps started
    // by that work also come to an end.
    void settle() {
        executor.runUntilIdle();
        executor.advance(1);
    }
    // Looks the window up afresh on each call because a reorder changes its index. The reference
    // points into the runtime's own list, so it should not be held across a change of the strip.
    const StripScrollWindow& window(std::uint32_t number) {
        for (const auto& each : Access::windows(runtime))
            if (each.identity.windowID == number) return each;
        throw std::out_of_range("not in the strip");
    }
    StripRect expected(std::uint32_t number) { return *Access::expectedFrame(runtime, window(number)); }
    void drag(std::uint32_t number, double dx, double dy) {
        // Keeps the size and changes only the origin. The runtime is not told, so it first sees
        // the move when a release is reported.
        const mac::Rect at = frame(number);
        sim.setWindowFrame(number, {at.x + dx, at.y + dy, at.width, at.height});
    }
    // A point on the left or right half of a window's expected frame.
    void releaseOver(std::uint32_t number, bool rightHalf) {
        // Aims at the expected frame, not at the current one. For a window 200 wide the point lies
        // 150 or 50 from its left edge, well to either side of the middle, and 10 below its top.
        const StripRect target = expected(number);
        runtime.pointerReleased(target.x + target.width * (rightHalf ? 0.75 : 0.25), target.y + 10);
    }
};

// The other tests rest on this agreement: they use the expected frame both as the place a drag is
// measured from and as the drop target.
TEST_F(StripRuntimePointerTest, TheExpectedFrameIsWhereTheStripPutTheWindow) {
    for (std::uint32_t number = 11; number <= 15; ++number) {
        const StripRect expectedFrame = expected(number);
        EXPECT_EQ((mac::Rect{expectedFrame.x, expectedFrame.y, expectedFrame.width, expectedFrame.height}),
                  frame(number))
            << number;
    }
}

TEST_F(StripRuntimePointerTest, ADroppedColumnGoesBeforeOrAfterTheColumnUnderThePointer) {
    // Columns in the names count from 0, so column 0 is window 11. Taken out and dropped on the
    // right half of 13 it goes in after it, giving 12, 13, 11; on the left half it goes in before
    // it, giving 12, 11, 13.
    const struct {
        const char* name;
        std::uint32_t source;
        std::uint32_t target;
        bool rightHalf;
        std::vector<std::uint32_t> order;
    } cases[] = {
        {"0 on the right half of 2", 11, 13, true, {12, 13, 11, 14, 15}},
        {"0 on the left half of 2", 11, 13, false, {12, 11, 13, 14, 15}},
        {"3 on the right half of 1", 14, 12, true, {11, 12, 14, 13, 15}},
        {"3 on the left half of 1", 14, 12, false, {11, 14, 12, 13, 15}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        drag(c.source, 0, 150);
        releaseOver(c.target, c.rightHalf);
        settle();
        EXPECT_EQ(order(), c.order);
        EXPECT_EQ(frame(c.source).y, expected(c.source).y) << "written into its new place";
        // Back to the start for the next case.
        runtime.editArrangement(
            StripArrangementAction::orderColumns([&] {
                // Collects the column identifiers in window number order, whatever order the strip
                // has now, so ordering by this list restores 11 to 15.
                std::vector<Uuid> ids;
                for (std::uint32_t number = 11; number <= 15; ++number)
                    ids.push_back(Access::arrangement(runtime).column(window(number).identity.token)->id);
                return ids;
            }()),
            std::nullopt);
        settle();
        // Centres column 2 again, so the next case starts with every window on screen, as the
        // first one did.
        runtime.selectWindow(window(13).identity.token);
        settle();
        ASSERT_EQ(order(), (std::vector<std::uint32_t>{11, 12, 13, 14, 15}));
    }
}

TEST_F(StripRuntimePointerTest, OnlyAMoveOfMoreThanFortyPointsOnOneAxisIsADrag) {
    // Each axis is judged alone and the limit itself does not count. A move of 40 on both axes
    // covers about 56.6 points in a straight line and is still no drag, while 40.5 on one axis is.
    const struct {
        double dx, dy;
        bool dragged;
    } cases[] = {
        {40, 0, false}, {0, -40, false}, {40, 40, false}, {40.5, 0, true}, {0, -40.5, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.dx << ", " << c.dy);
        texts.clear();
        drag(12, c.dx, c.dy);
        runtime.pointerReleased(700, 880);  // below every column
        // Checked before the executor runs, so the text has to be reported within pointerReleased
        // itself.
        EXPECT_EQ(texts, c.dragged ? std::vector<std::string>{putBackText} : std::vector<std::string>{});
        settle();
        // Sets the window exactly on its expected frame, so that an undetected move of 40 cannot
        // add to the offset of the next case.
        sim.setWindowFrame(12, {expected(12).x, expected(12).y, 200, 400});
    }
}

TEST_F(StripRuntimePointerTest, ADropOutsideEveryOtherColumnPutsTheWindowBack) {
    drag(12, 0, 200);
    runtime.pointerReleased(700, 880);
    EXPECT_EQ(texts, std::vector<std::string>{putBackText});
    settle();
    EXPECT_EQ(order(), (std::vector<std::uint32_t>{11, 12, 13, 14, 15}));
    EXPECT_EQ(frame(12).y, expected(12).y);
}

TEST_F(StripRuntimePointerTest, ADropBesideItselfPutsTheWindowBackSilently) {
    // Window 12 already stands after 11 and before 13, so both drops ask for the place it has.
    // Nothing is reported, unlike a drop outside all columns, yet the window still has to be
    // written back from 200 points lower.
    const struct {
        const char* name;
        std::uint32_t target;
        bool rightHalf;
    } cases[] = {
        {"left half of the next column", 13, false},
        {"right half of the previous column", 11, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        drag(12, 0, 200);
        releaseOver(c.target, c.rightHalf);
        settle();
        EXPECT_TRUE(texts.empty());
        EXPECT_EQ(order(), (std::vector<std::uint32_t>{11, 12, 13, 14, 15}));
        EXPECT_EQ(frame(12).y, expected(12).y);
    }
}

TEST_F(StripRuntimePointerTest, InAStackedColumnOnlyTheSelectedWindowIsADropTarget) {
    runtime.editArrangement(
        StripArrangementAction::group(window(15).identity.token, window(14).identity.token, ColumnPresentation::stack),
        std::nullopt);
    settle();
    ASSERT_EQ(Access::arrangement(runtime).activeColumns().size(), 4U);
    ASSERT_EQ(Access::arrangement(runtime).column(window(14).identity.token)->selected, window(15).identity.token);
    runtime.selectWindow(window(12).identity.token);
    settle();
    texts.clear();
    drag(11, 0, 200);
    // Window 14 shares a stack in which 15 is selected, so a drop on its frame finds no target and
    // is handled like a drop outside every column.
    releaseOver(14, true);
    EXPECT_EQ(texts, std::vector<std::string>{putBackText});
    settle();
    EXPECT_EQ(Access::arrangement(runtime).activeColumns().front().selected, window(11).identity.token);
}

TEST_F(StripRuntimePointerTest, APinnedWindowIsComparedWithItsPinnedFrame) {
    const mac::Rect scrolled = frame(11);
    const StripRect away{scrolled.x, scrolled.y + 200, scrolled.width, scrolled.height};
    const struct {
        const char* name;
        double dy;  // how far the window is moved from where the scroll put it
        bool dragged;
    } cases[] = {
        {"standing at its pinned frame", 200, false},
        {"standing where the scroll would put it", 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        texts.clear();
        sim.setWindowFrame(11, {scrolled.x, scrolled.y + c.dy, scrolled.width, scrolled.height});
        Access::setPinnedPlaced(runtime, {{window(11).identity.token, away}});
        runtime.pointerReleased(700, 880);
        EXPECT_EQ(texts, c.dragged ? std::vector<std::string>{putBackText} : std::vector<std::string>{});
    }
}

TEST_F(StripRuntimePointerTest, OneWindowIsHandledPerRelease) {
    drag(11, 0, 200);
    // Both windows are far enough off to count as dragged, so a single text shows that only one of
    // them was handled.
    drag(12, 0, 200);
    runtime.pointerReleased(700, 880);
    EXPECT_EQ(texts, std::vector<std::string>{putBackText});
}

TEST_F(StripRuntimePointerTest, WithNothingDraggedOnlyTheHeldBackReconciliationRuns) {
    // Set by hand to stand for a reconciliation that was held back. The release has to clear the
    // flag and schedule the task at once, since the executor gets no turn before the checks.
    Access::pointerDeferred(runtime) = true;
    runtime.pointerReleased(700, 300);
    EXPECT_FALSE(Access::pointerDeferred(runtime));
    EXPECT_TRUE(Access::hasReconciliationTask(runtime));
    EXPECT_FALSE(Access::isArranging(runtime));
    EXPECT_TRUE(texts.empty());
}

TEST_F(StripRuntimePointerTest, AReleaseDuringAScrollIsIgnoredButFreesTheHeldBackReconciliation) {
    // Motion has to be allowed, or the navigation would not leave an animation running for the
    // release to meet.
    sim.setReduceMotion(false);
    runtime.navigate(1);
    executor.runUntilIdle();
    executor.advance(0.05);
    ASSERT_TRUE(Access::animator(runtime).isRunning());
    Access::pointerDeferred(runtime) = true;
    // Far enough to count as a drag at any other time, so the absence of a text and of an
    // arranging state comes from the running scroll.
    drag(11, 0, 200);
    runtime.pointerReleased(700, 880);
    EXPECT_TRUE(texts.empty());
    EXPECT_FALSE(Access::pointerDeferred(runtime));
    EXPECT_FALSE(Access::isArranging(runtime));
}

}  // namespace
}  // namespace zorlan
