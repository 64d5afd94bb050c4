/*
 * Tests the writer that moves a window to a target frame, provided the window is still the one the
 * request describes and nothing about it forbids a move. The table calls the immediate form with
 * one condition changed per case. The second test takes the awaitable form through its queue, once
 * to the end and once with a cancellation. Both judge by the window's actual frame as well as by
 * the answer.
 */
#include "ZorlanWindowPlatform/Panel/PresentationWindowWriter.hpp"

#include "ZorlanWindowPlatformTests/WindowPlatformFixture.hpp"

namespace zorlan {
namespace {

using PresentationWindowWriterTest = WindowPlatformTest;

const mac::Rect target{200, 150, 640, 480};

TEST_F(PresentationWindowWriterTest, RefusesWindowsThatMustNotMove) {
    // Each setUp breaks one condition of a request that would otherwise succeed, either on the
    // simulated window or in the request. In the sheet case a button is added first, so the sheet
    // has to be found behind another child.
    const struct {
        const char* name;
        std::function<void(PresentationWindowWriterTest&, PresentationWindowRequest&)> setUp;
        bool placed;
    } cases[] = {
        {"fit", [](auto&, auto&) {}, true},
        {"no desktop test",
         [](auto& t, auto& r) {
             // Without a desktop in the request, the window may even stand on two; the same two
             // desktops are refused further down, where the request names 101.
             r.spaceID.reset(), t.sim.window(7).spaces = {101, 102};
         },
         true},
        {"element is another window now", [](auto&, auto& r) { r.windowID = 8; }, false},
        {"on two desktops",
         [](auto& t, auto&) {
             t.sim.window(7).spaces = {101, 102};
         },
         false},
        {"on another desktop", [](auto&, auto& r) { r.spaceID = 102; }, false},
        {"minimised", [](auto& t, auto&) { t.sim.window(7).minimized = true; }, false},
        {"modal", [](auto& t, auto&) { t.sim.window(7).modal = true; }, false},
        {"sheet open", [](auto& t, auto&) { t.sim.addChild(7, "AXButton").addChild(7, "AXSheet"); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The window is rebuilt for each case, since the one before may have left it moved,
        // minimised or modal. It keeps number 7, so element(7) means the new window.
        mac::SimWindow fresh;
        fresh.number = 7;
        fresh.ownerPID = 42;
        fresh.spaces = {101};
        sim.removeWindow(7).addWindow(fresh);
        PresentationWindowRequest request{element(7), 7, 101, target};
        c.setUp(*this, request);
        EXPECT_EQ(PresentationWindowWriter::placeNow(request, {}), c.placed);
        // Ties the answer to the effect: true only with the window on target, false only with it
        // elsewhere.
        EXPECT_EQ(sim.window(7).frame == target, c.placed);
    }
}

TEST_F(PresentationWindowWriterTest, PlacesOnItsOwnQueue) {
    InlineBackgroundExecutor background;
    PresentationWindowWriter writer(&background);
    const Task<bool> task = spawn(writer.place({element(7), 7, 101, target}));
    executor.runUntilIdle();
    ASSERT_TRUE(task.isFinished());
    EXPECT_TRUE(*task.result());
    EXPECT_EQ(sim.window(7).frame, target);

    // Cancelled after its first turn (a task cancelled before it never runs at all): the placement's wait for its
    // queue ends with the cancellation, and nothing moves.
    auto placeLater = [&]() -> Task<bool> {
        // Gives up the first turn here, so the task has started but has not yet asked for a
        // placement when it is cancelled.
        co_await yieldNow();
        co_return co_await writer.place({element(8), 8, 102, target});
    };
    const Task<bool> cancelled = spawn(placeLater());
    // Runs a single turn, just enough to reach the yield above; running until idle would complete
    // the placement.
    executor.runUntilIdle(1);
    cancelled.cancel();
    executor.runUntilIdle();
    ASSERT_TRUE(cancelled.isFinished());
    // A cancelled task still counts as finished, and its result throws instead of returning false.
    EXPECT_THROW(cancelled.result(), CancelledError);
    EXPECT_NE(sim.window(8).frame, target);
}

}  // namespace
}  // namespace zorlan
