/*
 * Drives display links with a ManualExecutor, whose time moves only through advance(), so the tick
 * counts follow exactly from the rate. A test sets up the simulated displays, starts a link whose
 * callback raises a counter, advances the executor and compares. A link ends by invalidate() or
 * when its last reference is dropped, and both must leave no timer behind.
 */
#include "MacPlatform/DisplayLink.hpp"

#include <gtest/gtest.h>

#include <memory>

#include "MacPlatform/HostSystem.hpp"
#include "MacPlatform/Simulated/SimulatedMac.hpp"
#include "ZorlanFoundation/MainExecutor.hpp"

namespace mac {
namespace {

// What the strip asks of a display link.
constexpr FrameRateRange stripRange{30, 120, 120};

// Two displays side by side; the test decides their refresh rates.
class DisplayLinkTest : public ::testing::Test {
protected:
    DisplayLinkTest() {
        sim.addDisplay(1, {0, 0, 1440, 900}).addSpace(101);
        sim.addDisplay(2, {1440, 0, 1920, 1080}).addSpace(201);
    }

    ScreenRef screen(std::size_t index) { return sim.screens().screens().at(index); }
    // Starts a link on `screen` that counts its ticks into `ticks`.
    DisplayLinkRef counting(const ScreenRef& on, int& ticks, FrameRateRange range = stripRange) {
        // The callback holds `ticks` by reference, so the counter must outlive the link, and the
        // caller must keep the returned reference or no tick comes.
        return sim.displayLinks().start(on, range, [&ticks] { ++ticks; });
    }

    // Declared before `sim` so that it is constructed first and destroyed last, after the
    // simulated Mac.
    zorlan::ManualExecutor executor;
    SimulatedMac sim;
};

TEST_F(DisplayLinkTest, TicksAtItsDisplaysRefreshRateWithinTheRangeItAsksFor) {
    const struct {
        const char* name;
        double displayRate;
        FrameRateRange range;
        double framesPerSecond;
    } cases[] = {
        {"a display left at its default", 0, stripRange, 60},
        {"a 120 Hz display", 120, stripRange, 120},
        {"a 90 Hz display", 90, stripRange, 90},
        {"a display set above 120", 144, stripRange, 120},
        {"a display set below 30", 20, stripRange, 30},
        {"a range preferring less than the display", 120, {30, 120, 60}, 60},
        {"a range without preferences", 120, {}, 120},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A rate of 0 leaves the display untouched. That shows the default only in the first case,
        // since a rate set by one case stays for the next.
        if (c.displayRate > 0) sim.setDisplayRefreshRate(1, c.displayRate);
        int ticks = 0;
        const auto link = counting(screen(0), ticks, c.range);
        EXPECT_EQ(link->framesPerSecond(), c.framesPerSecond);
        executor.advance(0.5);
        // Half a second brings half the rate: the 144 Hz display is capped at 120 and gives 60
        // ticks, the 20 Hz one is lifted to 30 and gives 15.
        EXPECT_EQ(ticks, static_cast<int>(c.framesPerSecond / 2));
        link->invalidate();
    }
}

TEST_F(DisplayLinkTest, EachDisplayTicksAtItsOwnRate) {
    sim.setDisplayRefreshRate(2, 120);
    EXPECT_EQ(sim.displayRefreshRate(1), 60);
    EXPECT_EQ(sim.displayRefreshRate(2), 120);
    int first = 0, second = 0;
    const auto one = counting(screen(0), first);
    const auto two = counting(screen(1), second);
    executor.advance(0.5);
    EXPECT_EQ(first, 30);
    EXPECT_EQ(second, 60);
    EXPECT_EQ(sim.activeDisplayLinkCount(), 2u);
}

TEST_F(DisplayLinkTest, InvalidatingStopsTheTicksAtOnceEvenFromInsideATick) {
    int ticks = 0;
    // Declared ahead of the callback, which reaches it by reference; it is assigned before the
    // first tick, as ticks come only once the executor advances.
    DisplayLinkRef link;
    link = sim.displayLinks().start(screen(0), stripRange, [&] {
        if (++ticks == 3) link->invalidate();
    });
    executor.advance(1);
    // The full second would bring 60 ticks at the default rate, so 3 shows that nothing ran after
    // the invalidation.
    EXPECT_EQ(ticks, 3);
    EXPECT_FALSE(link->isValid());
    EXPECT_EQ(sim.activeDisplayLinkCount(), 0u);
    EXPECT_EQ(executor.pendingTimerCount(), 0u);
    link->invalidate();  // harmless
}

TEST_F(DisplayLinkTest, ALinkNobodyKeepsStopsTicking) {
    int ticks = 0;
    // The returned reference is dropped at the end of this statement, so the link is gone before
    // time moves.
    counting(screen(0), ticks);
    executor.advance(0.5);
    EXPECT_EQ(ticks, 0);
    EXPECT_EQ(executor.pendingTimerCount(), 0u);
}

TEST(HostDisplayLinkTest, EveryScreenTicksThroughA60HzTimer) {
    zorlan::ManualExecutor executor;
    int ticks = 0;
    // The host needs no screen, hence the null one, and the link goes on ticking although the
    // temporary HostSystem ends with this statement.
    const auto link = HostSystem().displayLinks().start(nullptr, stripRange, [&ticks] { ++ticks; });
    EXPECT_EQ(link->framesPerSecond(), 60);
    executor.advance(0.5);
    EXPECT_EQ(ticks, 30);
    link->invalidate();
    executor.advance(0.5);
    EXPECT_EQ(ticks, 30);
}

}  // namespace
}  // namespace mac
