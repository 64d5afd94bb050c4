/*
 * Runs the window catalog against a simulated Mac through MacWindowBackend, so that events,
 * polling and a locked screen are exercised together instead of with scripted answers. The fixture
 * sets up two applications with three windows; the tests change the simulated system, let the
 * executor deliver what follows, and run reconcile passes that bring the stored snapshots up to
 * date. An event by itself just marks work, so the executor has to run before a pass can act on
 * it, and the clock has to advance before a poll falls due.
 */
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "MacPlatform/Simulated/SimulatedMac.hpp"
#include "ZorlanFoundation/MainExecutor.hpp"
#include "ZorlanModeContracts/NativeProcessIdentity.hpp"
#include "ZorlanStripRuntime/StripProcessMonitor.hpp"
#include "ZorlanStripRuntime/StripWindowCatalog.hpp"
#include "ZorlanWindowPlatform/Strip/MacWindowBackend.hpp"
#include "ZorlanWindowPlatform/Strip/PlatformProcessInfo.hpp"

namespace zorlan {
namespace {

// One display showing desktop 101; TextEdit (pid 42) with windows 7 and 8 on it, Preview (pid 43) with window 9.
class StripWindowCatalogOnSimulatedMacTest : public ::testing::Test {
protected:
    // Members are built from top to bottom and destroyed in reverse: the simulated system is
    // installed before the backend is made, and the catalog goes before the backend it was built
    // from.
    ManualExecutor executor;
    mac::SimulatedMac sim;
    mac::ScopedSystem installed{sim};
    NativeProcessIdentity::ScopedProcessInfoQuery processes{platformProcessInfoQuery()};
    MacWindowBackend backend;
    StripWindowCatalog catalog{backend};
    int workCalls = 0;
    std::vector<std::optional<WindowToken>> invalidated;

    StripWindowCatalogOnSimulatedMacTest() {
        sim.addDisplay(1, {0, 0, 1440, 900}).addSpace(101);
        sim.addApplication(42, "com.apple.TextEdit", "TextEdit");
        sim.addApplication(43, "com.apple.Preview", "Preview");
        sim.addWindow(7, 42, {101}).addWindow(8, 42, {101}).addWindow(9, 43, {101});
        executor.runUntilIdle();
        catalog.onWorkAvailable = [this] { ++workCalls; };
        catalog.onInvalidation = [this](const std::optional<WindowToken>& token) { invalidated.push_back(token); };
    }

    double now() { return executor.clock().uptime(); }
    std::optional<NativeWindowSnapshot> windowNumbered(std::uint32_t number) const {
        for (const auto& [token, snapshot] : catalog.snapshots())
            if (snapshot.identity.windowID == number) return snapshot;
        return std::nullopt;
    }
    // Delivers pending events first, because the marks they leave decide whether the loop runs at
    // all. One pass has a budget of 16 ms and may leave work queued, hence the loop.
    void settle() {
        executor.runUntilIdle();
        while (catalog.hasImmediateWork(false)) catalog.reconcile(now(), 0.016, false);
    }
};

TEST_F(StripWindowCatalogOnSimulatedMacTest, FollowsTheWindowsOfRunningApplicationsThroughTheirEvents) {
    ASSERT_TRUE(catalog.start(StripProcessMonitor::runningApplications(), now(), false));
    EXPECT_EQ(catalog.coverage().size(), 2u);
    EXPECT_TRUE(catalog.failedProcesses().empty());
    settle();
    ASSERT_EQ(catalog.snapshots().size(), 3u);
    ASSERT_TRUE(windowNumbered(7));
    EXPECT_TRUE(windowNumbered(7)->geometryIsCurrent);
    EXPECT_TRUE(catalog.coverage().at(42).complete()) << "the windows are observed once discovered";

    // A window moved by its application: one geometry event, read again by the next pass.
    const auto before = catalog.revision();
    sim.setWindowFrame(7, {200, 150, 700, 500});
    executor.runUntilIdle();
    EXPECT_GT(catalog.receivedEvents(), 0);
    EXPECT_GT(workCalls, 0);
    settle();
    EXPECT_EQ(windowNumbered(7)->frame, (StripRect{200, 150, 700, 500}));
    EXPECT_GT(catalog.revision(), before);

    // A closed window is retired.
    const WindowToken closed = windowNumbered(8)->identity.token;
    // The token was copied before the removal, since the window can no longer be looked up by its
    // number afterwards.
    sim.removeWindow(8);
    settle();
    EXPECT_FALSE(windowNumbered(8));
    EXPECT_EQ(catalog.takeRetirements(), std::unordered_set<WindowToken>{closed});

    // A new window is found.
    sim.addWindow(10, 42, {101});
    settle();
    EXPECT_TRUE(windowNumbered(10));

    // An application that quits leaves with its windows once the process list says so.
    sim.terminateApplication(43);
    settle();
    // The process list is queried again here; the list given to start still names 43.
    EXPECT_TRUE(catalog.updateProcesses(StripProcessMonitor::runningApplications()));
    EXPECT_FALSE(windowNumbered(9));
    EXPECT_FALSE(catalog.coverage().contains(43));
}

TEST_F(StripWindowCatalogOnSimulatedMacTest, AnUnobservableApplicationIsPolledAndALockedScreenDegradesItsWindows) {
    // Has to be set before the start, which is when the catalog attaches to the applications.
    sim.application(43).observersUnavailable = true;
    ASSERT_TRUE(catalog.start(StripProcessMonitor::runningApplications(), now(), false));
    settle();
    ASSERT_TRUE(windowNumbered(9));
    // Accepts either outcome: no coverage entry for 43, or an entry that is not complete.
    EXPECT_FALSE(catalog.coverage().contains(43) && catalog.coverage().at(43).complete());

    // Moves of its window raise no event; the poll reads it again.
    sim.setWindowFrame(9, {300, 300, 600, 400});
    executor.runUntilIdle();
    // The clock has not moved since settling, so no poll is due and the old frame is still stored.
    catalog.reconcile(now(), 0.016, false);
    EXPECT_NE(windowNumbered(9)->frame, (StripRect{300, 300, 600, 400}));
    executor.advance(2);
    catalog.reconcile(now(), 0.016, false);
    settle();
    EXPECT_EQ(windowNumbered(9)->frame, (StripRect{300, 300, 600, 400}));

    sim.setScreenLocked(true);
    // The lock is noticed by a due poll, so two seconds have to pass before this one.
    executor.advance(2);
    catalog.reconcile(now(), 0.016, false);
    EXPECT_EQ(catalog.failedProcesses(), (std::set<std::int32_t>{42, 43}));
    EXPECT_EQ(windowNumbered(7)->blockReason, WindowBlockReason::unavailable);
    EXPECT_EQ(catalog.snapshots().size(), 3u) << "kept until a later discovery succeeds";

    sim.setScreenLocked(false);
    // Recovery waits for a poll as well; settle then carries out any readings it leaves queued.
    executor.advance(2);
    catalog.reconcile(now(), 0.016, false);
    settle();
    EXPECT_TRUE(catalog.failedProcesses().empty());
    EXPECT_TRUE(windowNumbered(7)->geometryIsCurrent);
}

}  // namespace
}  // namespace zorlan
