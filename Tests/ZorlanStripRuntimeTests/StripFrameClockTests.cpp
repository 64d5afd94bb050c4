/*
 * Drives a frame clock first with display links fired by hand, then with those of the simulated
 * Mac. The clock reaches its links through the installed mac::System, so the scripted system
 * forwards the other services to the simulation and swaps in its own links. Started links are kept
 * in order of starting, which lets a test fire one after it was invalidated or after its clock is
 * gone. A manual executor supplies the time and runs deferred work when told to, so uptimes and
 * the moment of invalidation are exact.
 */
#include "ZorlanStripRuntime/StripFrameClock.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

#include "MacPlatform/Simulated/SimulatedMac.hpp"
#include "ZorlanFoundation/MainExecutor.hpp"

namespace zorlan {
namespace {

// Display links whose ticks the test fires by hand.
class ScriptedDisplayLinks final : public mac::DisplayLinks {
public:
    struct Link final : mac::DisplayLink {
        std::function<void()> tick;
        bool valid = true;
        // Only the flag changes. The tick stays callable, which is how a late frame can still be
        // delivered.
        void invalidate() override { valid = false; }
        bool isValid() const override { return valid; }
        double framesPerSecond() const override { return 60; }
    };
    struct Started {
        mac::ScreenRef screen;
        mac::FrameRateRange range;
        std::shared_ptr<Link> link;
    };

    mac::DisplayLinkRef start(const mac::ScreenRef& screen, mac::FrameRateRange range,
                              std::function<void()> tick) override {
        auto link = std::make_shared<Link>();
        link->tick = std::move(tick);
        // The list shares ownership of the link, so a test can inspect and fire it after the clock
        // has let go of it.
        started.push_back({screen, range, link});
        return link;
    }
    // Fires a link's tick as the display would: a link keeps calling its target until it is invalidated, and the
    // platform may deliver one more frame that was already on its way.
    void fire(std::size_t index) const { started.at(index).link->tick(); }

    // Indexed by order of starting. Entries are not removed, so a restart adds index 1 and leaves
    // the old link at 0.
    std::vector<Started> started;
};

// The simulated Mac with scripted display links.
class ScriptedLinkSystem final : public mac::System {
public:
    // Keeps a reference, so the simulation must outlive this system.
    explicit ScriptedLinkSystem(mac::SimulatedMac& sim) : sim_(sim) {}

    mac::Screens& screens() override { return sim_.screens(); }
    mac::Session& session() override { return sim_.session(); }
    mac::DynamicLoader& dynamicLoader() override { return sim_.dynamicLoader(); }
    mac::ObjCRuntime& objcRuntime() override { return sim_.objcRuntime(); }
    mac::ProcessInfo& processInfo() override { return sim_.processInfo(); }
    mac::Accessibility& accessibility() override { return sim_.accessibility(); }
    mac::WindowServer& windowServer() override { return sim_.windowServer(); }
    mac::Workspace& workspace() override { return sim_.workspace(); }
    mac::NotificationCenter& defaultNotificationCenter() override { return sim_.defaultNotificationCenter(); }
    mac::ScreenCapture& screenCapture() override { return sim_.screenCapture(); }
    mac::DisplayLinks& displayLinks() override { return links; }

    ScriptedDisplayLinks links;

private:
    mac::SimulatedMac& sim_;
};

// Member order matters: `installed` comes last and is therefore destroyed first, before the system
// and the simulation it points to. It is optional so that the display can be added before the
// system is installed.
struct ClockWorld {
    ManualExecutor executor;
    mac::SimulatedMac sim;
    ScriptedLinkSystem system{sim};
    std::optional<mac::ScopedSystem> installed;

    ClockWorld() {
        sim.addDisplay(1, {0, 0, 1440, 900}).addSpace(101);
        installed.emplace(system);
    }
    mac::ScreenRef screen() { return sim.screens().screens().at(0); }
    ScriptedDisplayLinks& links() { return system.links; }
};

class StripFrameClockTest : public ::testing::Test, public ClockWorld {};

TEST_F(StripFrameClockTest, AsksTheStripsScreenForALinkAndPassesUptimeToEachTick) {
    StripFrameClock clock;
    std::vector<double> uptimes;
    clock.start(screen(), [&](double uptime) {
        uptimes.push_back(uptime);
        return true;
    });
    ASSERT_EQ(links().started.size(), 1u);
    EXPECT_EQ(links().started[0].screen, screen());
    // The rates requested are the same for any screen here; the display's own rate plays no part
    // in the request.
    EXPECT_EQ(links().started[0].range, (mac::FrameRateRange{30, 120, 120}));
    EXPECT_TRUE(clock.isRunning());

    links().fire(0);
    executor.advance(0.016);
    links().fire(0);
    // The virtual clock starts at 1000, so advancing it by 0.016 between the two ticks gives
    // 1000.016.
    EXPECT_EQ(uptimes, (std::vector<double>{1000, 1000.016}));
}

TEST_F(StripFrameClockTest, ARestartInvalidatesTheOldLinkAndOnlyTheNewCallbackRuns) {
    StripFrameClock clock;
    int first = 0, second = 0;
    // The comma operator counts the call and then answers true, which asks the clock to go on.
    clock.start(screen(), [&](double) { return ++first, true; });
    clock.start(screen(), [&](double) { return ++second, true; });
    ASSERT_EQ(links().started.size(), 2u);
    EXPECT_FALSE(links().started[0].link->isValid());
    EXPECT_TRUE(links().started[1].link->isValid());

    links().fire(0);  // a frame of the old link already on its way
    links().fire(1);
    EXPECT_EQ(first, 0);
    // Two ticks were fired and both count here: the old link's late frame is handed to the
    // callback of the current run, not dropped.
    EXPECT_EQ(second, 2);
}

TEST_F(StripFrameClockTest, ACallbackAnsweringFalseEndsTheRun) {
    StripFrameClock clock;
    int calls = 0;
    clock.start(screen(), [&](double) { return ++calls, false; });
    links().fire(0);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(clock.isRunning());
    EXPECT_FALSE(links().started[0].link->isValid());
    // A late frame after the run has ended must not reach the callback again.
    links().fire(0);
    EXPECT_EQ(calls, 1);
}

TEST_F(StripFrameClockTest, StopIsHarmlessWhenIdleAndEndsARun) {
    StripFrameClock clock;
    clock.stop();
    clock.stop();
    EXPECT_FALSE(clock.isRunning());
    EXPECT_TRUE(links().started.empty());

    int calls = 0;
    clock.start(screen(), [&](double) { return ++calls, true; });
    clock.stop();
    clock.stop();
    EXPECT_FALSE(clock.isRunning());
    EXPECT_FALSE(links().started[0].link->isValid());
    links().fire(0);
    EXPECT_EQ(calls, 0);
}

TEST_F(StripFrameClockTest, ACallbackMayStopOrRestartItsOwnClock) {
    StripFrameClock clock;
    int restarted = 0;
    auto counter = std::make_shared<int>(0);
    // The callback owns its captures; stopping the clock from inside it must not free them while it runs.
    clock.start(screen(), [&clock, counter](double) {
        // The callback still uses `counter` after this call, so its captures must survive the
        // stop. Its answer of true must not bring the stopped clock back to life either.
        clock.stop();
        return ++*counter > 0;
    });
    links().fire(0);
    EXPECT_EQ(*counter, 1);
    EXPECT_FALSE(clock.isRunning());

    // The first run used link 0, so this one is link 1 and the restart inside it is link 2. The
    // outer callback's answer belongs to a run already replaced and must not disturb the new one.
    clock.start(screen(), [&](double) {
        clock.start(screen(), [&](double) { return ++restarted, true; });
        return true;
    });
    links().fire(1);
    links().fire(2);
    EXPECT_TRUE(clock.isRunning());
    EXPECT_EQ(restarted, 1);
}

TEST_F(StripFrameClockTest, ReleasingARunningClockDefersTheInvalidationAndSilencesItsTicks) {
    int calls = 0;
    auto clock = std::make_unique<StripFrameClock>();
    clock->start(screen(), [&](double) { return ++calls, true; });
    // Destroying the clock leaves its link valid until the main executor runs, so its callback has
    // to be silenced at once and not through the link.
    clock.reset();

    EXPECT_TRUE(links().started[0].link->isValid());
    links().fire(0);  // arrives before the main executor's next turn
    EXPECT_EQ(calls, 0);
    executor.runUntilIdle();
    EXPECT_FALSE(links().started[0].link->isValid());
}

TEST_F(StripFrameClockTest, AClockReleasedFromItsOwnTickFinishesThatTick) {
    auto clock = std::make_unique<StripFrameClock>();
    auto captured = std::make_shared<int>(0);
    clock->start(screen(), [&clock, captured](double) {
        // This destroys the clock that is calling the lambda. The next line still reads a capture,
        // so the callback must be kept alive until it returns.
        clock.reset();
        return ++*captured > 0;
    });
    links().fire(0);
    EXPECT_EQ(*captured, 1);
    EXPECT_EQ(clock, nullptr);
    executor.runUntilIdle();
    EXPECT_FALSE(links().started[0].link->isValid());
}

// ---- On the simulated Mac's own display links ----

TEST(StripFrameClockOnSimulatedMacTest, TicksAtTheDisplaysRefreshWithNonDecreasingUptimes) {
    ManualExecutor executor;
    mac::SimulatedMac sim;
    sim.addDisplay(1, {0, 0, 1440, 900}).addSpace(101);
    sim.addDisplay(2, {1440, 0, 1920, 1080}).addSpace(201);
    sim.setDisplayRefreshRate(2, 120);
    mac::ScopedSystem installed(sim);

    const struct {
        const char* name;
        std::size_t screen;
        // Ticks expected in half a second: 60 x 0.5 = 30 and 120 x 0.5 = 60.
        std::size_t ticks;
    } cases[] = {{"60 Hz display", 0, 30}, {"120 Hz display", 1, 60}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StripFrameClock clock;
        std::vector<double> uptimes;
        // `screen` is a position in the list of screens, so 1 means display 2, the one set to 120
        // Hz.
        clock.start(sim.screens().screens().at(c.screen), [&](double uptime) {
            uptimes.push_back(uptime);
            return true;
        });
        executor.advance(0.5);
        ASSERT_EQ(uptimes.size(), c.ticks);
        for (std::size_t i = 1; i < uptimes.size(); ++i) EXPECT_GE(uptimes[i], uptimes[i - 1]);
        // The last tick falls exactly at the end of the half second, so its uptime equals the
        // clock's.
        EXPECT_DOUBLE_EQ(uptimes.back(), executor.virtualClock().uptime());

        clock.stop();
        EXPECT_EQ(sim.activeDisplayLinkCount(), 0u);
        // Another half second passes to show that a stopped clock leaves nothing scheduled that
        // could still tick.
        executor.advance(0.5);
        EXPECT_EQ(uptimes.size(), c.ticks);
    }
}

}  // namespace
}  // namespace zorlan
