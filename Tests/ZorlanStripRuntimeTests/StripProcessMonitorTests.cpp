/*
 * Checks when a process monitor lists the running applications and which applications that listing
 * holds. The first fixture replaces both the listing and the subscription with counting closures,
 * and raises changes by calling the handlers it collected. The second runs the real listing on a
 * simulated Mac, where a change reaches the monitor once the executor has run. The tests pass the
 * time to reconcile themselves, so nothing waits on a real clock.
 */
#include "ZorlanStripRuntime/StripProcessMonitor.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "MacPlatform/Simulated/SimulatedMac.hpp"
#include "ZorlanFoundation/MainExecutor.hpp"
#include "ZorlanModeContracts/NativeProcessIdentity.hpp"
#include "ZorlanWindowPlatform/Strip/PlatformProcessInfo.hpp"

namespace zorlan {
namespace {

// A monitor over a scripted subscription: the test raises changes through the handlers it was given.
class StripProcessMonitorTest : public ::testing::Test {
protected:
    // In order of subscription, so an index names one observation: 0 is the first start, 1 the
    // second. Handlers stay here after their observation ends, which lets a test call one late.
    std::vector<StripProcessMonitor::Handler> handlers;
    int cancelled = 0;
    int listed = 0;
    int workCalls = 0;
    // Declared after the counters its closures write to. Members are destroyed in reverse order,
    // so an observation still running at teardown is cancelled while `cancelled` exists.
    StripProcessMonitor monitor{[this] {
                                    ++listed;
                                    return std::vector<StripCatalogProcess>{};
                                },
                                [this](StripProcessMonitor::Handler handler) -> StripProcessMonitor::Cancel {
                                    handlers.push_back(std::move(handler));
                                    return [this] { ++cancelled; };
                                }};

    StripProcessMonitorTest() {
        monitor.onWorkAvailable = [this] { ++workCalls; };
    }
    // True means that a listing was made, not that it found something: the scripted list is empty,
    // yet still counts as a value.
    bool lists(double now) { return monitor.reconcile(now).has_value(); }
};

TEST_F(StripProcessMonitorTest, ListsAtOnceAfterStartThenEveryTwoSeconds) {
    monitor.start();
    EXPECT_TRUE(lists(0)) << "the first call lists even at time 0";
    EXPECT_FALSE(lists(1.9));
    EXPECT_TRUE(lists(2));
    // A gap of eight seconds costs one listing and is not caught up. The next is due at 10 + 2 =
    // 12, not at a multiple of two counted from the start.
    EXPECT_TRUE(lists(10));
    EXPECT_FALSE(lists(11.9));
    EXPECT_TRUE(lists(12));
    EXPECT_EQ(listed, 4);
}

TEST_F(StripProcessMonitorTest, AReportedChangeListsAtTheNextCallAndRestartsThePeriod) {
    monitor.start();
    EXPECT_TRUE(lists(10));
    // Both reports announce work, but they merely mark a listing as due; the next reconcile makes
    // it and clears the mark.
    handlers.back()();
    handlers.back()();
    EXPECT_EQ(workCalls, 2);
    EXPECT_TRUE(lists(10.5));
    EXPECT_EQ(listed, 2) << "a burst costs one list";
    // The period now runs from 10.5 to 12.5. Had it still run from the listing at 10, this call at
    // 12.4 would list.
    EXPECT_FALSE(lists(12.4));
    EXPECT_TRUE(lists(12.5));
}

TEST_F(StripProcessMonitorTest, NoListBeforeStartAfterStopOrAtABadTime) {
    EXPECT_FALSE(lists(10));
    monitor.start();
    // A listing is due here, so these refusals come from the time alone. The call at 0 below still
    // lists, so the bad times neither used up the due listing nor moved the period.
    EXPECT_FALSE(lists(std::nan("")));
    EXPECT_FALSE(lists(-1));
    EXPECT_FALSE(lists(INFINITY));
    EXPECT_TRUE(lists(0)) << "a bad time changed nothing";
    monitor.stop();
    EXPECT_FALSE(monitor.isRunning());
    EXPECT_FALSE(lists(100));
    EXPECT_EQ(cancelled, 1);
    EXPECT_EQ(listed, 1);
}

TEST_F(StripProcessMonitorTest, HandlersOfAnEndedOrReplacedObservationChangeNothing) {
    monitor.start();
    EXPECT_TRUE(lists(10));
    monitor.start();  // replaces the first observation
    EXPECT_EQ(cancelled, 1);
    ASSERT_EQ(handlers.size(), 2u);
    // The new observation lists at once, although the previous listing was made at this same time.
    EXPECT_TRUE(lists(10));
    // The replaced handler must neither announce work nor make a listing due; otherwise the call
    // at 10.1, well inside the period, would list.
    handlers.front()();
    EXPECT_EQ(workCalls, 0);
    EXPECT_FALSE(lists(10.1));

    monitor.stop();
    handlers.back()();
    EXPECT_EQ(workCalls, 0);
    monitor.start();
    // The observation that stop ended stays ended after another start. A check for "is running"
    // alone would let this old handler through.
    handlers[1]();
    EXPECT_EQ(workCalls, 0);
}

TEST_F(StripProcessMonitorTest, AReleasedMonitorEndsItsObservation) {
    int ended = 0;
    // Outlives the monitor in the inner block, so its handler can be called after the monitor is
    // destroyed.
    std::vector<StripProcessMonitor::Handler> kept;
    {
        StripProcessMonitor released{[] { return std::vector<StripCatalogProcess>{}; },
                                     [&](StripProcessMonitor::Handler handler) -> StripProcessMonitor::Cancel {
                                         kept.push_back(std::move(handler));
                                         return [&] { ++ended; };
                                     }};
        released.start();
    }
    EXPECT_EQ(ended, 1);
    kept.front()();  // a late notification reaches nothing
}

// The running applications of a simulated Mac, this program being pid 999 ("com.zorlan.app").
class StripProcessMonitorOnSimulatedMacTest : public ::testing::Test {
protected:
    // The order matters: `installed` refers to `sim`, so it must be created after it and destroyed
    // before it.
    ManualExecutor executor;
    mac::SimulatedMac sim;
    mac::ScopedSystem installed{sim};
    NativeProcessIdentity::ScopedProcessInfoQuery processes{platformProcessInfoQuery()};

    static std::vector<std::int32_t> pids(const std::vector<StripCatalogProcess>& list) {
        std::vector<std::int32_t> answer;
        for (const auto& process : list) answer.push_back(process.processID);
        return answer;
    }
};

TEST_F(StripProcessMonitorOnSimulatedMacTest, ListsOrdinaryApplicationsOfOthersByProcessIdentifier) {
    sim.addApplication(300, "com.apple.TextEdit", "TextEdit");
    sim.addApplication(42, "com.apple.Preview", "Preview");
    // Has a bundle location but no identifier, which is enough to be listed.
    mac::SimApplication noIdentifier;
    noIdentifier.pid = 77;
    noIdentifier.bundleURL = "file:///Applications/Tool.app/";
    sim.addApplication(noIdentifier);
    mac::SimApplication emptyIdentifier = noIdentifier;
    emptyIdentifier.pid = 78;
    emptyIdentifier.bundleIdentifier = "";
    sim.addApplication(emptyIdentifier);
    // Left out:
    mac::SimApplication accessory;
    accessory.pid = 50;
    accessory.bundleIdentifier = "com.example.menu";
    accessory.bundleURL = "file:///Applications/Menu.app/";
    accessory.activationPolicy = mac::ActivationPolicy::accessory;
    sim.addApplication(accessory);
    mac::SimApplication background = accessory;
    background.pid = 51;
    background.activationPolicy = mac::ActivationPolicy::prohibited;
    sim.addApplication(background);
    // The reverse of the case above: an identifier without a bundle location is not enough.
    mac::SimApplication bundleless;
    bundleless.pid = 52;
    bundleless.bundleIdentifier = "com.example.cli";
    sim.addApplication(bundleless);
    sim.addApplication(60, "com.zorlan.app", "Zorlan");   // another copy of this program
    sim.addApplication(999, "com.example.self", "Self");  // this process
    sim.addApplication(61, "com.example.gone", "Gone");
    sim.process(61).recordSize = 12;  // its start time cannot be read
    sim.addApplication(62, "com.example.quit", "Quit");
    sim.terminateApplication(62);

    const auto list = StripProcessMonitor::runningApplications();
    // Ascending by process identifier, although 300 was added before 42.
    EXPECT_EQ(pids(list), (std::vector<std::int32_t>{42, 77, 78, 300}));
    ASSERT_FALSE(list.empty());
    const StripCatalogProcess& preview = list.front();
    EXPECT_EQ(preview.bundleURL.path(), "/Applications/Preview.app");
    EXPECT_EQ(preview.processStartedAt, 1'700'000'000.0);
    EXPECT_EQ(preview.bundleIdentifier, "com.apple.Preview");
    EXPECT_EQ(preview.applicationName, "Preview");
    EXPECT_EQ(list[1].bundleIdentifier, std::nullopt);
    EXPECT_EQ(list[2].bundleIdentifier, std::nullopt) << "an empty text is no identifier";
}

TEST_F(StripProcessMonitorOnSimulatedMacTest, WorkspaceNotificationsMakeTheNextCallList) {
    sim.addApplication(42, "com.apple.Preview", "Preview");
    // Runs what the addition queued before the monitor exists, so that the calls counted below
    // come from later changes.
    executor.runUntilIdle();
    StripProcessMonitor monitor{StripProcessMonitor::runningApplications};
    int workCalls = 0;
    monitor.onWorkAvailable = [&] { ++workCalls; };
    monitor.start();
    EXPECT_EQ(sim.workspace().notificationCenter().observerCount(), 5u);
    const auto first = monitor.reconcile(10);
    ASSERT_TRUE(first);
    EXPECT_EQ(pids(*first), std::vector<std::int32_t>{42});

    const struct {
        const char* name;
        std::function<void()> change;
    } changes[] = {
        {"launch", [&] { sim.addApplication(43, "com.apple.TextEdit", "TextEdit"); }},
        {"hide", [&] { sim.setApplicationHidden(43, true); }},
        {"unhide", [&] { sim.setApplicationHidden(43, false); }},
        {"activate", [&] { sim.setFrontmostApplication(42); }},
        {"terminate", [&] { sim.terminateApplication(43); }},
    };
    // The loop reaches about 10.5, less than two seconds after the first listing, so a listing in
    // it can't come from the period.
    double now = 10;
    for (const auto& c : changes) {
        SCOPED_TRACE(c.name);
        now += 0.1;
        // Shows that nothing is due before the change, so the listing at the same time after it is
        // owed to the notification.
        EXPECT_FALSE(monitor.reconcile(now));
        const int before = workCalls;
        c.change();
        executor.runUntilIdle();
        // Asks for at least one call, since one change may be reported more than once.
        EXPECT_GT(workCalls, before);
        EXPECT_TRUE(monitor.reconcile(now));
    }
    monitor.stop();
    EXPECT_EQ(sim.workspace().notificationCenter().observerCount(), 0u);
}

}  // namespace
}  // namespace zorlan
