#include "ZorlanWindowPlatform/Panel/WindowFrameMutation.hpp"

#include <limits>

#include "ZorlanFoundation/Task.hpp"
#include "ZorlanWindowPlatformTests/WindowPlatformFixture.hpp"

namespace zorlan {
namespace {

using WindowFrameMutationTest = WindowPlatformTest;

const mac::Rect mutationTarget{200, 150, 640, 480};

TEST_F(WindowFrameMutationTest, WritesSizeAndPosition) {
    EXPECT_TRUE(WindowFrameMutation::setFrame(mutationTarget, element(7)));
    EXPECT_EQ(sim.window(7).frame, mutationTarget);
}

TEST_F(WindowFrameMutationTest, RefusesFullScreenWindows) {
    sim.window(8).fullScreen = true;
    EXPECT_FALSE(WindowFrameMutation::setFrame(mutationTarget, element(8)));

    // Only in a full-screen space: refused even when the flag cannot be read.
    sim.window(9).attributeErrors["AXFullScreen"] = mac::AXError::cannotComplete;
    EXPECT_FALSE(WindowFrameMutation::setFrame(mutationTarget, element(9)));
    EXPECT_NE(sim.window(9).frame, mutationTarget);

    // Desktops that cannot be read at all do not refuse.
    sim.window(7).spacesUnreadable = true;
    EXPECT_TRUE(WindowFrameMutation::setFrame(mutationTarget, element(7)));
}

TEST_F(WindowFrameMutationTest, WritesOnlyWhatIsSettable) {
    sim.window(7).sizeSettable = false;
    EXPECT_TRUE(WindowFrameMutation::setFrame(mutationTarget, element(7)));
    EXPECT_EQ(sim.window(7).frame, (mac::Rect{200, 150, 800, 600}));  // moved, not resized

    sim.window(8).positionSettable = false;
    EXPECT_FALSE(WindowFrameMutation::setFrame(mutationTarget, element(8)));
    EXPECT_EQ(sim.window(8).frame, (mac::Rect{100, 100, 800, 600}));  // refused before anything is written

    sim.window(8).positionSettable = true;
    sim.window(8).settableError = mac::AXError::cannotComplete;
    EXPECT_FALSE(WindowFrameMutation::setFrame(mutationTarget, element(8)));
}

TEST_F(WindowFrameMutationTest, FailedWritesAnswerFalse) {
    sim.window(8).writeError = mac::AXError::cannotComplete;
    EXPECT_FALSE(WindowFrameMutation::setFrame(mutationTarget, element(8)));
    const mac::AXUIElement gone = element(8);
    sim.removeWindow(8);
    EXPECT_FALSE(WindowFrameMutation::setFrame(mutationTarget, gone));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(WindowFrameMutation::setFrame(mac::Rect{0, 0, nan, 10}, element(7)));  // no value can be made
}

TEST_F(WindowFrameMutationTest, ACancelledTaskWritesNothing) {
    // Cancelled after its first turn: a task cancelled before it never runs at all.
    auto write = []() -> Task<bool> {
        co_await yieldNow();
        co_return WindowFrameMutation::setFrame(mutationTarget, mac::AXUIElement{42, 1});
    };
    const Task<bool> task = spawn(write());
    executor.runUntilIdle(1);
    task.cancel();
    executor.runUntilIdle();
    ASSERT_TRUE(task.isFinished());
    EXPECT_FALSE(*task.result());
    EXPECT_EQ(sim.window(7).frame, (mac::Rect{100, 100, 800, 600}));
}

}  // namespace
}  // namespace zorlan
