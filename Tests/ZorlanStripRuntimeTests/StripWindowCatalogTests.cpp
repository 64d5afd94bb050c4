/*
 * Checks how the catalog starts and stops and how it turns window events into marks for later
 * work. The fixture starts two scripted processes, reads them once and clears its own counters;
 * tests then raise events and look at the pending counts, the work and invalidation callbacks and
 * the snapshots, often before any pass has run. An event is taken if its run, observation and
 * process match, and then it marks processes or windows. A flush forgets cached frames and turns
 * snapshots stale, while a reconcile pass does the reading. Stopping, also through a suspension,
 * drops the marks along with the stored state.
 */
#include "ZorlanStripRuntime/StripWindowCatalog.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "ZorlanStripRuntimeTests/StripWindowCatalogFixture.hpp"

namespace zorlan {
namespace {

using Kind = NativeWindowEventKind;
using Platform = testing::ScriptedCatalogPlatform;

// Two applications: 42 with windows 1 and 2, 43 with window 3, all read once.
class StripWindowCatalogTest : public ::testing::Test {
protected:
    Platform platform;
    StripWindowCatalog catalog{platform.closures()};
    std::vector<std::optional<WindowToken>> invalidated;
    int workCalls = 0;

    StripWindowCatalogTest() {
        platform.discoveries[42] = std::vector{Platform::window(42, 1), Platform::window(42, 2)};
        platform.discoveries[43] = std::vector{Platform::window(43, 3)};
        catalog.onInvalidation = [this](const std::optional<WindowToken>& token) { invalidated.push_back(token); };
        catalog.onWorkAvailable = [this] { ++workCalls; };
    }

    // Clears the fixture's counters but not the platform's records, which still hold the two
    // discoveries made here. A test that compares those records has to clear them itself or allow
    // for these.
    void startAndRead() {
        ASSERT_TRUE(catalog.start({Platform::process(42), Platform::process(43)}, 1000, false));
        catalog.reconcile(1000, 1, false);
        ASSERT_EQ(catalog.snapshots().size(), 3u);
        invalidated.clear();
        workCalls = 0;
    }
};

TEST_F(StripWindowCatalogTest, StartRefusesBadArgumentsAndLeavesARunningCatalogAlone) {
    startAndRead();
    const auto revision = catalog.revision();
    // Stopping the old observation is part of a successful start, so an unchanged count shows that
    // the arguments were checked before the running state was touched.
    const int stops = platform.stopObservingCalls;
    const auto many = [] {
        std::vector<StripCatalogProcess> list;
        for (int pid = 1; pid <= 129; ++pid) list.push_back(Platform::process(pid));
        return list;
    }();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Each case has a single fault. The process cases use a valid time and the time cases a valid
    // process, so it is clear which check refuses.
    const struct {
        const char* name;
        std::vector<StripCatalogProcess> processes;
        double at;
    } cases[] = {
        {"129 processes", many, 1000},
        {"pid twice", {Platform::process(7), Platform::process(7)}, 1000},
        {"pid 0", {Platform::process(0)}, 1000},
        {"negative pid", {Platform::process(-4)}, 1000},
        {"start time 0", {Platform::process(7, 0.0)}, 1000},
        {"start time infinite", {Platform::process(7, inf)}, 1000},
        {"start time NaN", {Platform::process(7, nan)}, 1000},
        {"negative start time", {Platform::process(7, -5.0)}, 1000},
        {"time -1", {Platform::process(7)}, -1},
        {"time NaN", {Platform::process(7)}, nan},
        {"time infinite", {Platform::process(7)}, inf},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(catalog.start(c.processes, c.at, false));
        EXPECT_TRUE(catalog.isRunning());
        EXPECT_EQ(catalog.snapshots().size(), 3u);
        EXPECT_EQ(catalog.revision(), revision);
        EXPECT_EQ(platform.stopObservingCalls, stops);
    }
    // Exactly 128 processes are still accepted; the list of 129 above was one over the limit.
    std::vector<StripCatalogProcess> most(many.begin(), many.begin() + 128);
    EXPECT_TRUE(catalog.start(most, 1000, false));
    EXPECT_TRUE(catalog.start({Platform::process(7, std::nullopt)}, -0.0, false)) << "-0 and an unknown start time";
    // Each successful start begins a new run, and with it the revision goes back to zero.
    EXPECT_EQ(catalog.revision(), 0u);
}

TEST_F(StripWindowCatalogTest, StartQueuesEveryProcessForDiscoveryInAscendingOrder) {
    ASSERT_TRUE(catalog.start({Platform::process(300), Platform::process(12), Platform::process(4001)}, 0, false));
    EXPECT_EQ(catalog.pendingInvalidations(), 4u);  // three processes and every window
    EXPECT_TRUE(catalog.hasImmediateWork(true));
    EXPECT_EQ(platform.observed, (std::vector<std::int32_t>{300, 12, 4001})) << "attached in the given order";
    EXPECT_EQ(catalog.coverage().size(), 3u);

    EXPECT_EQ(catalog.reconcile(0, 1, true), 3);
    // Attaching follows the given order and discovery follows the identifiers, so the two lists
    // differ for the same processes.
    EXPECT_EQ(platform.discovered, (std::vector<std::int32_t>{12, 300, 4001}));
    // The empty token stands for every window: the start's mark for all windows reaches the
    // callback as one call.
    EXPECT_EQ(invalidated, (std::vector<std::optional<WindowToken>>{std::nullopt}));
    EXPECT_FALSE(catalog.hasImmediateWork(false));
    EXPECT_EQ(catalog.pendingInvalidations(), 0u);
}

TEST_F(StripWindowCatalogTest, AProcessWithoutEventsIsStillDiscoveredButItsEventsAreDropped) {
    platform.observeFailures[43] = WindowDiscoveryError::permissionMissing;
    ASSERT_TRUE(catalog.start({Platform::process(42), Platform::process(43)}, 1000, false));
    EXPECT_EQ(catalog.failedProcesses(), std::set<std::int32_t>{43});
    EXPECT_FALSE(catalog.coverage().contains(43));
    // Two processes and the mark for every window. A source that would not start does not keep 43
    // out of the queue.
    EXPECT_EQ(catalog.pendingInvalidations(), 3u) << "still queued for discovery";

    catalog.reconcile(1000, 1, false);
    EXPECT_TRUE(catalog.snapshots().contains(Platform::token(3)));
    // The failed set follows the latest outcome, so a successful discovery clears 43 even though
    // it still has no coverage.
    EXPECT_TRUE(catalog.failedProcesses().empty()) << "its discovery succeeded";
    EXPECT_FALSE(catalog.coverage().contains(43));
    workCalls = 0;

    // Without an observation to match, the event is neither counted nor announced, and window 3
    // stays unmarked.
    platform.raise(43, Kind::geometry, Platform::token(3));
    EXPECT_EQ(catalog.receivedEvents(), 0);
    EXPECT_EQ(workCalls, 0);
    EXPECT_FALSE(catalog.hasImmediateWork(false));
}

TEST_F(StripWindowCatalogTest, DropsEventsOfAnotherObservationOrAnEndedRun) {
    startAndRead();
    // Copied so that it can still be called after the restart below, when the platform holds a
    // callback for the new run.
    const auto callback = platform.callbacks.at(42);
    callback(NativeWindowEvent{Uuid::random(), 42, std::nullopt, Kind::membership});
    EXPECT_EQ(catalog.receivedEvents(), 0);
    // The observation is right but the process is not, so both parts have to match.
    callback(NativeWindowEvent{platform.coverages.at(42).observationID, 77, std::nullopt, Kind::membership});
    EXPECT_EQ(catalog.receivedEvents(), 0) << "a process that is not observed";
    platform.raise(42, Kind::membership);
    EXPECT_EQ(catalog.receivedEvents(), 1);

    const Uuid oldObservation = platform.coverages.at(42).observationID;
    ASSERT_TRUE(catalog.start({Platform::process(42)}, 1000, false));
    // The old run's callback carries the old epoch: even an event naming the new observation is not taken.
    callback(NativeWindowEvent{platform.coverages.at(42).observationID, 42, std::nullopt, Kind::membership});
    callback(NativeWindowEvent{oldObservation, 42, std::nullopt, Kind::membership});
    EXPECT_EQ(catalog.receivedEvents(), 0);
    // The single call comes from the accepted membership event. The restart reset the event count
    // but not this counter, and did not announce work itself.
    EXPECT_EQ(workCalls, 1);
}

TEST_F(StripWindowCatalogTest, GeometryAndEligibilityMarkOneWindowOrTheWholeProcess) {
    // A token that is missing, unknown or owned by another process widens the mark to the windows
    // of the event's process. Token 3 belongs to 43, so raising it for 42 marks windows 1 and 2
    // and leaves 3 alone.
    const struct {
        const char* name;
        Kind kind;
        std::optional<WindowToken> token;
        std::set<std::uint32_t> inspected;
    } cases[] = {
        {"geometry of a known window", Kind::geometry, Platform::token(2), {2}},
        {"geometry without a token", Kind::geometry, std::nullopt, {1, 2}},
        {"geometry with another process's token", Kind::geometry, Platform::token(3), {1, 2}},
        {"geometry with an unknown token", Kind::geometry, Platform::token(9), {1, 2}},
        {"eligibility of a known window", Kind::eligibility, Platform::token(1), {1}},
        {"eligibility without a token", Kind::eligibility, std::nullopt, {1, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        startAndRead();
        platform.raise(42, c.kind, c.token);
        platform.raise(42, c.kind, c.token);  // repeated marks collapse
        // Marks collapse but announcements do not: two events give two calls, even when the second
        // adds nothing.
        EXPECT_EQ(workCalls, 2);
        EXPECT_EQ(catalog.receivedEvents(), 2);
        EXPECT_EQ(catalog.pendingInvalidations(), c.inspected.size());
        // Deferring geometry puts off the reading, not the forgetting of frames that are known to
        // be out of date.
        EXPECT_TRUE(catalog.hasImmediateWork(true)) << "cached frames to forget";

        catalog.flushMotionEvents();
        EXPECT_FALSE(catalog.hasImmediateWork(true)) << "nothing but geometry left";
        EXPECT_TRUE(catalog.hasImmediateWork(false));
        std::set<std::uint32_t> forgotten;
        // The last token byte is the window's number in this fixture. A call for every window
        // would become 0, which is in none of the expected sets.
        for (const auto& token : invalidated) forgotten.insert(token ? token->rawValue.bytes()[15] : 0);
        EXPECT_EQ(forgotten, c.inspected);
        // Left over from the cases before, since startAndRead does not clear it.
        platform.inspected.clear();
        catalog.reconcile(1000.5, 1, false);
        EXPECT_EQ(std::set<std::uint32_t>(platform.inspected.begin(), platform.inspected.end()), c.inspected);
    }
}

TEST_F(StripWindowCatalogTest, DestroyedRetiresTheWindowAndQueuesItsProcess) {
    startAndRead();
    const WindowToken gone = Platform::token(2);
    // Gives the window a mark that the destroyed event has to take back; otherwise a later pass
    // would inspect a window that is gone.
    platform.raise(42, Kind::geometry, gone);  // queued for inspection first
    const auto revision = catalog.revision();

    platform.raise(42, Kind::destroyed, gone);
    EXPECT_FALSE(catalog.snapshots().contains(gone));
    EXPECT_EQ(catalog.revision(), revision + 1);
    EXPECT_EQ(catalog.pendingInvalidations(), 1u) << "the process queued, the window out of dirty";
    EXPECT_EQ(catalog.receivedEvents(), 2);

    // A repeated event is still counted as received, but the window is already gone and the
    // process already queued, so nothing else changes.
    platform.raise(42, Kind::destroyed, gone);
    EXPECT_EQ(catalog.revision(), revision + 1);
    EXPECT_EQ(catalog.pendingInvalidations(), 1u);
    EXPECT_EQ(catalog.receivedEvents(), 3);

    EXPECT_EQ(catalog.takeRetirements(), std::unordered_set<WindowToken>{gone});
    // Taking the retirements empties them, so a caller gets each one once and has to keep what it
    // takes.
    EXPECT_TRUE(catalog.takeRetirements().empty());
    catalog.flushMotionEvents();
    // The geometry event and both destroyed events named this token, yet it is forgotten once,
    // because the marks are kept without duplicates.
    EXPECT_EQ(invalidated, (std::vector<std::optional<WindowToken>>{gone}));

    // A destroyed event naming another process's window only queues the event's process.
    platform.raise(42, Kind::destroyed, Platform::token(3));
    EXPECT_TRUE(catalog.snapshots().contains(Platform::token(3)));
}

TEST_F(StripWindowCatalogTest, MembershipFocusTopologyAndSuspendOnlyMarkWork) {
    startAndRead();
    platform.raise(43, Kind::membership);
    EXPECT_EQ(catalog.pendingInvalidations(), 1u);
    platform.raise(42, Kind::focus);
    // A focus change is pending but is not an invalidation, so the count stays at 1.
    EXPECT_EQ(catalog.pendingInvalidations(), 1u);
    platform.raise(42, Kind::topology);
    // 43 was already queued, so the topology event adds 42 and the mark for every window: 1 + 2 =
    // 3.
    EXPECT_EQ(catalog.pendingInvalidations(), 3u) << "both processes and every window";
    EXPECT_EQ(workCalls, 3);
    // The two discoveries are those of startAndRead; the three events added none.
    EXPECT_TRUE(platform.discovered.size() == 2 && platform.inspected.empty()) << "ingestion reads nothing";

    int focusCalls = 0;
    catalog.onFocusChanged = [&] { ++focusCalls; };
    catalog.reconcile(1000.5, 1, false);
    EXPECT_EQ(focusCalls, 1);
    EXPECT_EQ(catalog.pendingInvalidations(), 0u);

    platform.raise(43, Kind::suspend);
    // A suspension is work even while geometry is deferred, although it does not appear in the
    // pending count.
    EXPECT_TRUE(catalog.hasImmediateWork(true));
    EXPECT_EQ(catalog.pendingInvalidations(), 0u);
}

TEST_F(StripWindowCatalogTest, PendingInvalidationsCountsQueuedProcessesDirtyWindowsAndAllDirty) {
    startAndRead();
    platform.raise(42, Kind::membership);
    platform.raise(43, Kind::membership);
    platform.raise(43, Kind::membership);
    platform.raise(42, Kind::geometry, Platform::token(1));
    platform.raise(42, Kind::geometry, Platform::token(1));
    // Five events leave three marks: processes 42 and 43 and window 1.
    EXPECT_EQ(catalog.pendingInvalidations(), 3u);
    platform.raise(42, Kind::topology);
    // Both processes are already queued, so the topology event adds just the mark for every
    // window.
    EXPECT_EQ(catalog.pendingInvalidations(), 4u);
}

TEST_F(StripWindowCatalogTest, RequestInspectionQueuesOnlyKnownWindowsOfARunningCatalog) {
    startAndRead();
    catalog.requestInspection(Platform::token(9));
    EXPECT_EQ(workCalls, 0);
    EXPECT_FALSE(catalog.hasImmediateWork(false));

    catalog.requestInspection(Platform::token(3));
    EXPECT_EQ(workCalls, 1);
    EXPECT_EQ(catalog.pendingInvalidations(), 1u);
    EXPECT_TRUE(catalog.hasImmediateWork(true)) << "its cached frame must be forgotten at once";

    catalog.stop();
    // The request before the stop was never flushed. Its mark went with the stop, and this one is
    // ignored, so the flush has nothing to report.
    catalog.requestInspection(Platform::token(3));
    catalog.flushMotionEvents();
    EXPECT_EQ(workCalls, 1);
    EXPECT_TRUE(invalidated.empty());
}

TEST_F(StripWindowCatalogTest, FlushForgetsEveryWindowThenEachInvalidatedOneAndKeepsThemQueued) {
    startAndRead();
    platform.raise(42, Kind::topology);
    platform.raise(42, Kind::geometry, Platform::token(1));
    platform.raise(43, Kind::geometry, Platform::token(3));
    const auto revision = catalog.revision();

    catalog.flushMotionEvents();
    ASSERT_EQ(invalidated.size(), 3u);
    // The call for every window comes first. The order of the single windows after it is not
    // fixed, so both are accepted below.
    EXPECT_EQ(invalidated[0], std::nullopt);
    EXPECT_TRUE((invalidated[1] == Platform::token(1) && invalidated[2] == Platform::token(3)) ||
                (invalidated[1] == Platform::token(3) && invalidated[2] == Platform::token(1)));
    EXPECT_FALSE(catalog.snapshots().at(Platform::token(1)).geometryIsCurrent);
    EXPECT_FALSE(catalog.snapshots().at(Platform::token(3)).geometryIsCurrent);
    // The mark for every window makes the callback drop cached frames but turns no snapshot stale;
    // that takes a mark on the window itself.
    EXPECT_TRUE(catalog.snapshots().at(Platform::token(2)).geometryIsCurrent);
    EXPECT_EQ(catalog.revision(), revision + 2);
    // The topology event queued the processes. Flushing used up the mark for every window but not
    // the two windows, which still have to be read.
    EXPECT_EQ(catalog.pendingInvalidations(), 4u) << "two processes and two windows still to read";

    invalidated.clear();
    catalog.flushMotionEvents();
    EXPECT_TRUE(invalidated.empty());
    EXPECT_EQ(catalog.revision(), revision + 2);

    // Invalidating a window that is already stale changes nothing stored.
    platform.raise(42, Kind::geometry, Platform::token(1));
    catalog.flushMotionEvents();
    // The snapshot was stale already, so the flush stores nothing and the revision stays.
    EXPECT_EQ(catalog.revision(), revision + 2);
}

TEST_F(StripWindowCatalogTest, APendingSuspensionStopsTheCatalogAndDropsItsInvalidations) {
    startAndRead();
    int suspended = 0;
    bool runningInHandler = false;
    catalog.onSuspend = [&] {
        ++suspended;
        runningInHandler = catalog.isRunning();
    };
    // Raised first so that there is an invalidation that would be delivered if the suspension did
    // not take precedence.
    platform.raise(42, Kind::geometry);
    platform.raise(42, Kind::suspend);
    ASSERT_GT(catalog.revision(), 0u);
    const int stops = platform.stopObservingCalls;

    // The flush handles a pending suspension too, so the catalog stops without waiting for a
    // reconcile pass.
    catalog.flushMotionEvents();
    EXPECT_EQ(suspended, 1);
    EXPECT_TRUE(runningInHandler) << "called just before stopping";
    EXPECT_FALSE(catalog.isRunning());
    EXPECT_EQ(catalog.revision(), 0u);
    EXPECT_EQ(catalog.receivedEvents(), 0);
    EXPECT_TRUE(catalog.snapshots().empty());
    EXPECT_TRUE(invalidated.empty());
    EXPECT_EQ(platform.stopObservingCalls, stops + 1);
    EXPECT_FALSE(catalog.hasImmediateWork(false));
}

TEST_F(StripWindowCatalogTest, StopEmptiesEverything) {
    startAndRead();
    // Leaves a retirement, a queued process and, with the next event, a focus change, so that the
    // stop has something of each to clear.
    platform.raise(42, Kind::destroyed, Platform::token(1));
    platform.raise(43, Kind::focus);
    ASSERT_GT(catalog.revision(), 0u);

    catalog.stop();
    EXPECT_FALSE(catalog.isRunning());
    EXPECT_EQ(catalog.revision(), 0u);
    EXPECT_EQ(catalog.receivedEvents(), 0);
    EXPECT_TRUE(catalog.snapshots().empty());
    EXPECT_TRUE(catalog.coverage().empty());
    EXPECT_TRUE(catalog.takeRetirements().empty());
    EXPECT_EQ(catalog.pendingInvalidations(), 0u);
    EXPECT_FALSE(catalog.hasImmediateWork(false));
    EXPECT_EQ(catalog.reconcile(1001, 1, false), 0);
}

TEST(StripCatalogProcessTest, StandardisesTheBundleAndComparesEveryField) {
    // The dot is dropped, the two dots cancel Tools, and the trailing slash goes, so different
    // spellings of one bundle compare equal.
    const StripCatalogProcess a{7, *FileUrl::parse("file:///Applications/./Tools/../TextEdit.app/"), 5.0,
                                "com.apple.TextEdit", "TextEdit"};
    EXPECT_EQ(a.bundleURL.path(), "/Applications/TextEdit.app");
    StripCatalogProcess renamed = a;
    renamed.applicationName = "Редактор";
    EXPECT_NE(a, renamed);
    // The name is part of equality but not of process identity, which lets a renamed application
    // keep its windows and observation.
    EXPECT_TRUE(a.isSameProcess(renamed));
    StripCatalogProcess reused = a;
    reused.processStartedAt = 6.0;
    EXPECT_FALSE(a.isSameProcess(reused));
    StripCatalogProcess unknown = a;
    unknown.processStartedAt = std::nullopt;
    // A start time that is known on one side only does not match, since the identifier alone could
    // have been reused.
    EXPECT_FALSE(a.isSameProcess(unknown));
    EXPECT_EQ(std::hash<StripCatalogProcess>{}(a), std::hash<StripCatalogProcess>{}(StripCatalogProcess(a)));
}

}  // namespace
}  // namespace zorlan
