/*
 * Checks what one reconcile pass does, using a scripted platform that records each discovery,
 * inspection and observation and can charge a time cost for them. A test changes the scripted
 * answers, raises events, runs a pass at a chosen uptime and compares the platform's records, the
 * snapshots and the revision. The rules covered are the order of work, the time budget, the
 * two-second poll, the refusal of bad discoveries and the deferral of geometry. Revisions are
 * compared relative to a value taken after preparation, so any flush meant as preparation has to
 * come before that value is read.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "ZorlanFoundation/MainExecutor.hpp"
#include "ZorlanStripRuntime/StripWindowCatalog.hpp"
#include "ZorlanStripRuntimeTests/StripWindowCatalogFixture.hpp"

namespace zorlan {
namespace {

using Kind = NativeWindowEventKind;
using Platform = testing::ScriptedCatalogPlatform;
using Tokens = std::vector<std::optional<WindowToken>>;

// Application 42 with windows 1 and 2, read once at uptime 1000 (the next poll is due at 1002).
class StripWindowCatalogReconcileTest : public ::testing::Test {
protected:
    Platform platform;
    StripWindowCatalog catalog{platform.closures()};
    Tokens invalidated;

    StripWindowCatalogReconcileTest() {
        platform.discoveries[42] = std::vector{Platform::window(42, 1), Platform::window(42, 2)};
        catalog.onInvalidation = [this](const std::optional<WindowToken>& token) { invalidated.push_back(token); };
    }

    // Brings the catalog to a known state and then clears the records, so that a test sees just
    // the calls it causes itself. Calling it again restarts the catalog, which is how the table
    // tests get a fresh run for each case.
    void startAndRead(std::vector<StripCatalogProcess> processes = {Platform::process(42)}) {
        ASSERT_TRUE(catalog.start(processes, 1000, false));
        catalog.reconcile(1000, 1, false);
        invalidated.clear();
        platform.discovered.clear();
        platform.inspected.clear();
    }
};

TEST_F(StripWindowCatalogReconcileTest, APassOnAStoppedCatalogOrAtABadTimeDoesNothing) {
    EXPECT_EQ(catalog.reconcile(1000, 1, false), 0);
    startAndRead();
    // Both events stay pending through the rejected passes below; the membership event would show
    // up as a discovery if one of those passes did any work.
    platform.raise(42, Kind::membership);
    platform.raise(42, Kind::suspend);
    int suspended = 0;
    catalog.onSuspend = [&] { ++suspended; };
    // The time is checked before the pending suspension, so a bad value leaves the run going and
    // the suspension still waiting.
    for (const double at : {std::nan(""), -1.0, std::numeric_limits<double>::infinity()}) {
        EXPECT_EQ(catalog.reconcile(at, 1, false), 0);
        EXPECT_TRUE(catalog.isRunning());
    }
    EXPECT_EQ(suspended, 0);
    EXPECT_TRUE(platform.discovered.empty());

    // A pending suspension is handled before anything else and ends the run.
    EXPECT_EQ(catalog.reconcile(1000.1, 1, false), 0);
    EXPECT_EQ(suspended, 1);
    EXPECT_FALSE(catalog.isRunning());
    // Zero because stopping resets the revision, not because nothing was read.
    EXPECT_EQ(catalog.revision(), 0u);
    EXPECT_TRUE(platform.discovered.empty());
}

TEST_F(StripWindowCatalogReconcileTest, PollsAtTheDueTimeAndSchedulesTheNextFromThatPass) {
    startAndRead();
    EXPECT_EQ(catalog.reconcile(1001.999, 1, false), 0);
    EXPECT_TRUE(platform.discovered.empty());

    EXPECT_EQ(catalog.reconcile(1002, 1, false), 1);
    EXPECT_EQ(platform.discovered, std::vector<std::int32_t>{42});
    EXPECT_TRUE(invalidated.empty()) << "current windows of a completely observed process stay known";
    EXPECT_TRUE(platform.inspected.empty()) << "current windows of a completely observed process";

    // Taken late: the next is due two seconds after this pass, not after the due time.
    EXPECT_EQ(catalog.reconcile(1004.5, 1, false), 1);
    // The poll before this was due at 1004 and taken at 1004.5. Counting from the due time would
    // give 1006 and this pass would poll; counting from the pass gives 1006.5.
    EXPECT_EQ(catalog.reconcile(1006.4, 1, false), 0);
    EXPECT_EQ(catalog.reconcile(1006.5, 1, false), 1);
}

TEST_F(StripWindowCatalogReconcileTest, APollRereadsWindowsThatEventsMayNotKeepCurrent) {
    // Coverage is complete when something is registered and nothing is unsupported or failed: 3,
    // 0, 0 passes, while 3, 1, 0 and 0, 0, 0 do not. A complete process still has a window read
    // again if its stored geometry is stale.
    const struct {
        const char* name;
        std::optional<WindowObserverCoverage> coverage;  // none: its source would not start
        bool stale;
        bool reread;
    } cases[] = {
        {"complete coverage", WindowObserverCoverage{Uuid(), 3, 0, 0}, false, false},
        {"one unsupported", WindowObserverCoverage{Uuid(), 3, 1, 0}, false, true},
        {"one failed", WindowObserverCoverage{Uuid(), 3, 0, 1}, false, true},
        {"nothing registered", WindowObserverCoverage{Uuid(), 0, 0, 0}, false, true},
        {"no coverage", std::nullopt, false, true},
        {"complete but stale", WindowObserverCoverage{Uuid(), 3, 0, 0}, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one platform, so the failure or coverage of the case before has to go
        // before the restart attaches again.
        platform.observeFailures.clear();
        platform.coverages.clear();
        if (c.coverage)
            platform.coverages[42] = *c.coverage;
        else
            platform.observeFailures[42] = WindowDiscoveryError::unavailable;
        platform.discoveries[42] = std::vector{Platform::window(42, 1)};
        startAndRead();
        if (c.stale) {
            // An inspection that itself reports old geometry is stored as it is, which leaves a
            // stale window without any event being involved.
            auto stale = Platform::window(42, 1);
            stale.geometryIsCurrent = false;
            platform.inspections[1] = stale;
            catalog.requestInspection(Platform::token(1));
            catalog.reconcile(1000.5, 1, false);
            // Removed so that later inspections no longer return the stale reading.
            platform.inspections.clear();
            ASSERT_FALSE(catalog.snapshots().at(Platform::token(1)).geometryIsCurrent);
            platform.inspected.clear();
        }
        // Drops the invalidation that requestInspection caused, leaving what the poll adds.
        invalidated.clear();
        // The poll's discovery returns a placeholder without a full reading, so it cannot stand in
        // for the inspection that the case expects or rules out.
        platform.discoveries[42] = std::vector{Platform::placeholder(42, 1)};
        platform.inspections[1] = Platform::window(42, 1);

        catalog.reconcile(1002, 1, false);
        EXPECT_EQ(platform.inspected, c.reread ? std::vector<std::uint32_t>{1} : std::vector<std::uint32_t>{});
        // The frame pump forgets exactly the windows the poll reads again.
        EXPECT_EQ(invalidated, c.reread ? Tokens{Platform::token(1)} : Tokens{});
    }
}

// A pass checks its budget between units, not within one, so it can overrun by the last unit and a
// single slow unit cannot stop progress for good.
TEST_F(StripWindowCatalogReconcileTest, TheBudgetIsClampedAndTheFirstUnitIsAlwaysDone) {
    std::vector<StripCatalogProcess> processes;
    // Thirty processes are more than the largest expected count of 23, so the budget ends each
    // pass and not an empty queue.
    for (int pid = 1; pid <= 30; ++pid) processes.push_back(Platform::process(pid));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // A unit is started while the time spent is below the budget. With 1 ms: 0.7 is below, 1.4 is
    // not, so 2 units. With 16 ms: 22 units take 15.4 and a 23rd is started, ending at 16.1. With
    // 6 ms: 8 units take 5.6, so 9. With 10 ms: 14 units take 9.8, so 15. Values that are not
    // finite fall back to 6 ms instead of being clamped to an end of the range.
    const struct {
        const char* name;
        double budget;
        int discovered;  // at 0.7 ms a discovery
    } cases[] = {
        {"0 gives 1 ms", 0, 2},       {"-5 gives 1 ms", -5, 2},   {"0.4 ms gives 1 ms", 0.0004, 2},
        {"1 s gives 16 ms", 1.0, 23}, {"NaN gives 6 ms", nan, 9}, {"infinity gives 6 ms", inf, 9},
        {"10 ms stays", 0.010, 15},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(catalog.start(processes, 1000, false));
        platform.discovered.clear();
        platform.cost = 0.0007;
        // Geometry is deferred, so the returned count consists of discoveries alone.
        EXPECT_EQ(catalog.reconcile(1000, c.budget, true), c.discovered);

        // Starting again queues the thirty processes anew; otherwise the second half would go on
        // with what the first half left over.
        ASSERT_TRUE(catalog.start(processes, 1000, false));
        platform.discovered.clear();
        platform.cost = 1;  // one discovery is longer than any budget
        EXPECT_EQ(catalog.reconcile(1000, c.budget, true), 1);
        EXPECT_EQ(platform.discovered, std::vector<std::int32_t>{1});
        platform.cost = 0;
    }
}

TEST_F(StripWindowCatalogReconcileTest, DiscoversQueuedProcessesInAscendingOrderAcrossPasses) {
    // Given out of order on purpose, so that ascending discovery cannot come from the order of the
    // list.
    ASSERT_TRUE(catalog.start({Platform::process(300), Platform::process(12), Platform::process(4001)}, 1000, false));
    // Half a second is far above the 6 ms budget, so each pass ends after one discovery.
    platform.cost = 0.5;
    EXPECT_EQ(catalog.reconcile(1000, 0.006, false), 1);
    EXPECT_EQ(platform.discovered, std::vector<std::int32_t>{12});
    // The start also marked every window; the first pass has already dealt with that mark, so the
    // two processes are what is left to count.
    EXPECT_EQ(catalog.pendingInvalidations(), 2u) << "300 and 4001 stay queued";
    EXPECT_TRUE(catalog.hasImmediateWork(true));

    EXPECT_EQ(catalog.reconcile(1000.5, 0.006, false), 1);
    EXPECT_EQ(catalog.reconcile(1001, 0.006, false), 1);
    EXPECT_EQ(platform.discovered, (std::vector<std::int32_t>{12, 300, 4001}));
    EXPECT_FALSE(catalog.hasImmediateWork(false));
    // The queue is empty and no poll is due yet at 1001.5.
    EXPECT_EQ(catalog.reconcile(1001.5, 0.006, false), 0);
}

TEST_F(StripWindowCatalogReconcileTest, AFailedOrRefusedDiscoveryDegradesTheKnownWindows) {
    // Builds a list whose tokens and window numbers are distinct, so that its length is the one
    // thing that can get it refused. The number is spread over the last two token bytes because
    // 512 and 513 do not fit in one: 513 becomes 2 and 1.
    const auto many = [](int count) {
        std::vector<NativeWindowSnapshot> list;
        for (int n = 1; n <= count; ++n) {
            auto snapshot = Platform::window(42, 1);
            Uuid::Bytes bytes{};
            bytes[14] = static_cast<std::uint8_t>(n >> 8);
            bytes[15] = static_cast<std::uint8_t>(n);
            snapshot.identity.token = WindowToken{Uuid(bytes)};
            snapshot.identity.windowID = static_cast<std::uint32_t>(n);
            list.push_back(snapshot);
        }
        return list;
    };
    auto renamed = Platform::window(42, 1);
    renamed.identity.windowID = 9;  // the known token under another window number
    auto twin = Platform::window(42, 2);
    twin.identity.windowID = 1;  // window 1 listed again under another token
    auto wrongStart = Platform::window(42, 2);
    wrongStart.identity.processStartedAt = Platform::startedAt + 1;
    auto foreign = Platform::window(42, 2);
    foreign.identity.processID = 43;
    auto numberless = Platform::window(42, 2);
    numberless.identity.windowID = 0;
    // A list is taken or refused as a whole. In the case of another process's window, the valid
    // window 1 beside it does not save the list, and window 1 is degraded along with the rest.
    const struct {
        const char* name;
        StripWindowCatalog::Discovery result;
        bool accepted;
    } cases[] = {
        {"512 windows", many(512), true},
        {"513 windows", many(513), false},
        {"thrown", std::unexpected(WindowDiscoveryError::locked), false},
        {"one token twice", std::vector{Platform::window(42, 1), Platform::window(42, 1)}, false},
        {"one native window twice", std::vector{Platform::window(42, 1), twin}, false},
        {"a known token with another identity", std::vector{renamed}, false},
        {"a wrong start time", std::vector{Platform::window(42, 1), wrongStart}, false},
        {"another process's window", std::vector{Platform::window(42, 1), foreign}, false},
        {"window number 0", std::vector{Platform::window(42, 1), numberless}, false},
        {"an empty list", std::vector<NativeWindowSnapshot>{}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from the same two windows with current readings, whatever the case
        // before left behind.
        platform.discoveries[42] = std::vector{Platform::window(42, 1), Platform::window(42, 2)};
        startAndRead();
        const auto revision = catalog.revision();
        platform.discoveries[42] = c.result;
        platform.raise(42, Kind::membership);
        // Geometry is deferred so that no inspection in the same pass can overwrite the degraded
        // snapshots before they are checked.
        catalog.reconcile(1000.5, 1, true);

        EXPECT_EQ(catalog.failedProcesses().contains(42), !c.accepted);
        // An accepted list replaces the stored windows, so the checks for degraded ones do not
        // apply to it.
        if (c.accepted) continue;
        EXPECT_EQ(catalog.snapshots().size(), 2u) << "the stored windows stay";
        for (const std::uint8_t n : {1, 2}) {
            const auto& stored = catalog.snapshots().at(Platform::token(n));
            EXPECT_EQ(stored.blockReason, WindowBlockReason::unavailable);
            EXPECT_FALSE(stored.positionWritable);
            EXPECT_FALSE(stored.sizeWritable);
            EXPECT_FALSE(stored.geometryIsCurrent);
            // The old frame is kept as the last known place, but the space is cleared and both
            // write flags go off, so the window no longer counts as something that can be moved.
            EXPECT_EQ(stored.spaceID, std::nullopt);
            EXPECT_EQ(stored.frame, Platform::window(42, n).frame);
        }
        // One step for each of the two degraded windows; the failure itself adds none.
        EXPECT_EQ(catalog.revision(), revision + 2);
        EXPECT_EQ(invalidated.size(), 2u);
        // A failed discovery is no evidence that a window has closed, so nothing is retired.
        EXPECT_TRUE(catalog.takeRetirements().empty());
    }

    // A later success restores the windows and clears the failure.
    platform.discoveries[42] = std::vector{Platform::window(42, 1), Platform::window(42, 2)};
    platform.raise(42, Kind::membership);
    catalog.reconcile(1000.6, 1, true);
    EXPECT_TRUE(catalog.failedProcesses().empty());
    EXPECT_EQ(catalog.snapshots().at(Platform::token(1)), Platform::window(42, 1));
}

TEST_F(StripWindowCatalogReconcileTest, AWindowNoLongerListedIsRetiredAndForgottenTwice) {
    startAndRead();
    const auto revision = catalog.revision();
    platform.discoveries[42] = std::vector{Platform::window(42, 1)};
    platform.raise(42, Kind::membership);
    catalog.reconcile(1000.5, 1, false);

    EXPECT_FALSE(catalog.snapshots().contains(Platform::token(2)));
    // Window 1 came back unchanged and adds no step; the one step is the removal.
    EXPECT_EQ(catalog.revision(), revision + 1);
    EXPECT_EQ(catalog.takeRetirements(), std::unordered_set<WindowToken>{Platform::token(2)});
    EXPECT_EQ(invalidated, Tokens{Platform::token(2)});
    // The pass reported the token while removing the window and also left it queued, so the next
    // flush reports it once more.
    catalog.flushMotionEvents();
    EXPECT_EQ(invalidated, (Tokens{Platform::token(2), Platform::token(2)}));
}

TEST_F(StripWindowCatalogReconcileTest, PlaceholdersKeepTheStoredReadingAndQueueOnlyStaleOnes) {
    startAndRead();
    const auto placeholder = [](std::uint8_t n, WindowBlockReason reason) {
        return Platform::placeholder(42, n, reason);
    };
    // Window 2's reading goes stale; then both come back as placeholders with another frame.
    platform.raise(42, Kind::geometry, Platform::token(2));
    // Flushed before the revision is read, because turning window 2 stale is itself a revision
    // step.
    catalog.flushMotionEvents();
    platform.discoveries[42] =
        std::vector{placeholder(1, WindowBlockReason::unavailable), placeholder(2, WindowBlockReason::unavailable)};
    // The frame differs from the stored one, so it can be seen that the final value comes from the
    // inspection and not from the placeholder.
    platform.inspections[2] = Platform::window(42, 2, {5, 5, 500, 500});
    const auto revision = catalog.revision();
    platform.raise(42, Kind::membership);
    catalog.reconcile(1000.5, 1, false);

    EXPECT_EQ(catalog.snapshots().at(Platform::token(1)), Platform::window(42, 1)) << "current: left alone";
    EXPECT_EQ(platform.inspected, std::vector<std::uint32_t>{2});
    EXPECT_EQ(catalog.snapshots().at(Platform::token(2)).frame, (StripRect{5, 5, 500, 500}));
    // The one step is the new reading of window 2. Neither placeholder was stored, or the count
    // would be higher.
    EXPECT_EQ(catalog.revision(), revision + 1);

    // A hidden application lists its windows as hidden: stored as listed and read again.
    platform.discoveries[42] = std::vector{placeholder(1, WindowBlockReason::hidden)};
    // The inspection agrees that the window is hidden; a normal reading here would replace the
    // reason that the next check looks for.
    platform.inspections[1] = placeholder(1, WindowBlockReason::hidden);
    platform.inspected.clear();
    platform.raise(42, Kind::membership);
    catalog.reconcile(1000.6, 1, false);
    EXPECT_EQ(catalog.snapshots().at(Platform::token(1)).blockReason, WindowBlockReason::hidden);
    EXPECT_EQ(platform.inspected, std::vector<std::uint32_t>{1});
}

TEST_F(StripWindowCatalogReconcileTest, InspectsDirtyWindowsInTokenOrderAndDegradesClosedOnes) {
    std::vector<NativeWindowSnapshot> windows;
    // Listed out of order so that sorting is visible. 0xb1 has its top bit set: compared as
    // unsigned bytes it comes last, compared as signed ones it would come first.
    for (const std::uint8_t n : {0x3c, 0x0a, 0xb1, 0x21}) windows.push_back(Platform::window(42, n));
    platform.discoveries[42] = windows;
    startAndRead();
    platform.inspections[0x21] = std::nullopt;  // closed
    // Token 0x3c now answers with window number 99. An identity that does not match the stored one
    // is handled like a closed window, and its data is not taken over.
    auto other = Platform::window(42, 0x3c);
    other.identity.windowID = 99;
    platform.inspections[0x3c] = other;                                         // another window now
    platform.inspections[0x0a] = Platform::window(42, 0x0a, {1, 2, 300, 400});  // moved
    platform.raise(42, Kind::geometry);
    // The event has no token and marks the four windows. Flushing now takes the four steps to
    // stale out of the revision count below.
    catalog.flushMotionEvents();
    const auto revision = catalog.revision();

    EXPECT_EQ(catalog.reconcile(1000.5, 1, false), 4);
    EXPECT_EQ(platform.inspected, (std::vector<std::uint32_t>{0x0a, 0x21, 0x3c, 0xb1}));
    for (const std::uint8_t n : {0x21, 0x3c}) {
        const auto& stored = catalog.snapshots().at(Platform::token(n));
        EXPECT_EQ(stored.blockReason, WindowBlockReason::unavailable);
        EXPECT_FALSE(stored.positionWritable);
        EXPECT_EQ(stored.frame, Platform::window(42, n).frame) << "the old frame";
        EXPECT_EQ(stored.identity, Platform::window(42, n).identity);
    }
    EXPECT_EQ(catalog.snapshots().at(Platform::token(0x0a)).frame, (StripRect{1, 2, 300, 400}));
    EXPECT_TRUE(catalog.snapshots().at(Platform::token(0xb1)).geometryIsCurrent);
    EXPECT_EQ(catalog.revision(), revision + 4) << "once per window";
    // Removal is left to discoveries and destroyed events; a window that cannot be read stays,
    // blocked, until one of them settles the matter.
    EXPECT_TRUE(catalog.takeRetirements().empty()) << "inspection never removes a window";
}

TEST_F(StripWindowCatalogReconcileTest, DeferredGeometryLeavesWindowsAndFocusQueued) {
    startAndRead({Platform::process(42), Platform::process(43)});
    int focusCalls = 0;
    catalog.onFocusChanged = [&] { ++focusCalls; };
    // Three kinds of work are queued: a window of 42, a focus change, and process 43. With
    // geometry deferred, the last of them is the one that gets done.
    platform.raise(42, Kind::geometry, Platform::token(1));
    platform.raise(42, Kind::focus);
    platform.raise(43, Kind::membership);

    EXPECT_EQ(catalog.reconcile(1000.5, 1, true), 1);
    EXPECT_EQ(platform.discovered, std::vector<std::int32_t>{43}) << "processes are still discovered";
    EXPECT_TRUE(platform.inspected.empty());
    EXPECT_EQ(focusCalls, 0);
    EXPECT_TRUE(catalog.hasImmediateWork(false));
    // What is left is a window and a focus change, and neither counts as immediate work while
    // geometry is deferred. Otherwise a caller looping on this would never finish.
    EXPECT_FALSE(catalog.hasImmediateWork(true));

    // The budget is spent on a discovery; the focus change is delivered all the same.
    platform.cost = 1;
    platform.raise(43, Kind::membership);
    EXPECT_EQ(catalog.reconcile(1000.6, 0.006, false), 1);
    EXPECT_TRUE(platform.inspected.empty());
    EXPECT_EQ(focusCalls, 1);
    // The inspection that the budget pushed out of the last pass is done first thing now, and the
    // focus change is not delivered a second time.
    EXPECT_EQ(catalog.reconcile(1000.7, 0.006, false), 1);
    EXPECT_EQ(platform.inspected, std::vector<std::uint32_t>{1});
    EXPECT_EQ(focusCalls, 1);
}

TEST_F(StripWindowCatalogReconcileTest, UpdateProcessesFollowsApplicationsThatComeAndGo) {
    platform.discoveries[43] = std::vector{Platform::window(43, 3)};
    startAndRead({Platform::process(42), Platform::process(43)});
    // Baseline for the checks that a kept process is not attached again.
    const auto observed = platform.observed.size();
    auto revision = catalog.revision();

    EXPECT_TRUE(catalog.updateProcesses({Platform::process(43), Platform::process(42)})) << "same list";
    EXPECT_EQ(catalog.revision(), revision);
    EXPECT_EQ(platform.observed.size(), observed);
    EXPECT_FALSE(catalog.hasImmediateWork(false));

    // A new name changes the list, not the process.
    auto renamed = Platform::process(42);
    renamed.applicationName = "Другое имя";
    const auto coverage = catalog.coverage().at(42);
    EXPECT_TRUE(catalog.updateProcesses({renamed, Platform::process(43)}));
    // One step for the changed list; the windows of 42 are untouched.
    EXPECT_EQ(catalog.revision(), ++revision);
    EXPECT_TRUE(platform.unobserved.empty());
    EXPECT_EQ(platform.observed.size(), observed);
    EXPECT_EQ(catalog.coverage().at(42), coverage);
    EXPECT_EQ(catalog.pendingInvalidations(), 0u);

    // Process 42 quit and its identifier now names another process; 43 quit.
    auto reused = Platform::process(42, Platform::startedAt + 60);
    EXPECT_TRUE(catalog.updateProcesses({reused}));
    EXPECT_EQ(std::set<std::int32_t>(platform.unobserved.begin(), platform.unobserved.end()),
              (std::set<std::int32_t>{42, 43}));
    EXPECT_EQ(platform.observed.back(), 42);
    // Windows 1, 2 and 3 give three steps and the list gives the fourth.
    EXPECT_EQ(catalog.revision(), revision + 4) << "three windows removed and the list changed";
    EXPECT_TRUE(catalog.snapshots().empty());
    EXPECT_EQ(catalog.takeRetirements(),
              (std::unordered_set<WindowToken>{Platform::token(1), Platform::token(2), Platform::token(3)}));
    EXPECT_FALSE(catalog.coverage().contains(43));
    EXPECT_EQ(catalog.pendingInvalidations(), 1u) << "the new process queued";
    EXPECT_TRUE(invalidated.empty()) << "the frame pump hears of them at the next flush";

    // The new process has no windows, so the three invalidations counted below belong to the
    // removed ones.
    platform.discoveries[42] = std::vector<NativeWindowSnapshot>{};
    catalog.reconcile(1000.5, 1, false);
    EXPECT_EQ(platform.discovered, std::vector<std::int32_t>{42});
    EXPECT_EQ(invalidated.size(), 3u);
}

TEST_F(StripWindowCatalogReconcileTest, UpdateProcessesRefusesBadListsAndAStoppedCatalog) {
    startAndRead();
    const auto revision = catalog.revision();
    // A repeated identifier, identifier 0 and a start time that is not a number are refused before
    // anything is detached or removed.
    EXPECT_FALSE(catalog.updateProcesses({Platform::process(42), Platform::process(42)}));
    EXPECT_FALSE(catalog.updateProcesses({Platform::process(0)}));
    EXPECT_FALSE(catalog.updateProcesses({Platform::process(42, std::nan(""))}));
    EXPECT_EQ(catalog.revision(), revision);
    EXPECT_EQ(catalog.snapshots().size(), 2u);
    EXPECT_TRUE(platform.unobserved.empty());

    catalog.stop();
    EXPECT_FALSE(catalog.updateProcesses({Platform::process(42)}));
    EXPECT_FALSE(catalog.isRunning());
}

TEST_F(StripWindowCatalogReconcileTest, ThePollTimerFiresEveryTwoSecondsForItsOwnRunOnly) {
    // Declared before the catalogs, so that it outlives the timers they leave on it.
    ManualExecutor executor;
    StripWindowCatalog timed{platform.closures()};
    ASSERT_TRUE(timed.start({Platform::process(42)}, platform.now, true));
    EXPECT_EQ(executor.pendingTimerCount(), 1u);
    executor.advance(1.9);
    // Starting does not discover by itself; the queued process waits for the first pass, which
    // here comes from the timer.
    EXPECT_TRUE(platform.discovered.empty());
    executor.advance(0.1);
    EXPECT_EQ(platform.discovered, std::vector<std::int32_t>{42});
    EXPECT_EQ(timed.snapshots().size(), 2u);

    // A new start replaces the timer; a start without polling leaves none.
    ASSERT_TRUE(timed.start({Platform::process(42)}, platform.now, true));
    EXPECT_EQ(executor.pendingTimerCount(), 1u);
    ASSERT_TRUE(timed.start({Platform::process(42)}, platform.now, false));
    EXPECT_EQ(executor.pendingTimerCount(), 0u);
    platform.discovered.clear();
    // Long enough for two timer periods, so a timer left over from the earlier run would show up
    // as a discovery.
    executor.advance(4);
    EXPECT_TRUE(platform.discovered.empty());

    ASSERT_TRUE(timed.start({Platform::process(42)}, platform.now, true));
    timed.stop();
    EXPECT_EQ(executor.pendingTimerCount(), 0u);
    {
        // Goes out of scope without a call to stop, so the destructor has to cancel the timer.
        StripWindowCatalog dropped{platform.closures()};
        ASSERT_TRUE(dropped.start({Platform::process(42)}, platform.now, true));
    }
    EXPECT_EQ(executor.pendingTimerCount(), 0u) << "a catalog that goes takes its timer along";
}

}  // namespace
}  // namespace zorlan
