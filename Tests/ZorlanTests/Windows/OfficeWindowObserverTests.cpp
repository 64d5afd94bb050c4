/*
 * Checks when a window service installs, keeps and drops accessibility observers, one per
 * application, and how window changes reach onChange. A test sets onChange, calls records() so
 * that observers are installed for the applications it read, then moves simulated windows. Signals
 * are queued rather than delivered at once, so the executor has to be drained before they are
 * counted. Each service is local to its test and is built from the fixture's shared sources.
 */
#include "Zorlan/Windows/OfficeWindowService.hpp"

#include <memory>

#include "DocumentWindowsFixture.hpp"

namespace zorlan {
namespace {

class OfficeWindowObserverTest : public DocumentWindowsTest {
public:
    int signals = 0;

    // Window 1 belongs to pid 10, read as Word, and window 2 to pid 20, read as Excel; the
    // expected pid sets below rely on this.
    OfficeWindowObserverTest() {
        addDocument(1, 10, "Report.docx", "/Users/anna/Report.docx");
        addDocument(2, 20, "Budget.xlsx", "/Users/anna/Budget.xlsx");
    }

    // The x origin becomes 110, 120 and 130, so each step is a real change of frame. The tests
    // expect three signals from it, which also shows that queued signals are not merged into one.
    void moveThreeTimes() {
        for (int step = 1; step <= 3; ++step) sim.setWindowFrame(1, {100.0 + step * 10, 100, 800, 600});
    }
};

TEST_F(OfficeWindowObserverTest, ObserversFollowTheApplicationsOfTheLastReadWhileSomeoneListens) {
    OfficeWindowService service{sources};
    service.records({OfficeKind::word, OfficeKind::excel});
    // No onChange is set yet, so the read returns windows without installing an observer.
    EXPECT_TRUE(service.observedPIDs().empty());
    EXPECT_EQ(sim.accessibilityObserverCount(), 0u);

    service.onChange = [this] { ++signals; };
    service.records({OfficeKind::word, OfficeKind::excel});
    EXPECT_EQ(service.observedPIDs(), (std::set<std::int32_t>{10, 20}));
    EXPECT_EQ(sim.accessibilityObserverCount(), 2u);

    // The observed set follows the latest request: leaving Excel out drops its observer and keeps
    // Word's.
    service.records({OfficeKind::word});
    EXPECT_EQ(service.observedPIDs(), (std::set<std::int32_t>{10}));
    EXPECT_EQ(sim.accessibilityObserverCount(), 1u);

    sim.setAccessibilityTrusted(false);  // an untrusted read changes nothing
    // With access granted, an empty request drops every observer. Pid 10 staying observed shows
    // that the trust check comes before that step.
    service.records({});
    EXPECT_EQ(service.observedPIDs(), (std::set<std::int32_t>{10}));
}

TEST_F(OfficeWindowObserverTest, EveryNotificationGivesOneSignalOnALaterTurn) {
    OfficeWindowService service{sources};
    service.onChange = [this] { ++signals; };
    service.records({OfficeKind::word});
    executor.runUntilIdle();
    EXPECT_EQ(signals, 0);  // installing the observer signals nothing

    moveThreeTimes();
    EXPECT_EQ(signals, 0);  // never inside the notification itself
    executor.runUntilIdle();
    EXPECT_EQ(signals, 3);

    sim.setWindowFrame(2, {0, 0, 500, 500});  // Excel is not observed
    executor.runUntilIdle();
    EXPECT_EQ(signals, 3);
}

TEST_F(OfficeWindowObserverTest, StoppingSilencesQueuedAndLaterNotifications) {
    OfficeWindowService service{sources};
    service.onChange = [this] { ++signals; };
    service.records({OfficeKind::word});
    // The executor is not run here, so three signals are still queued when observing stops.
    moveThreeTimes();
    service.stopObserving();
    // Stopping clears the callback too, so a later read installs no observers until onChange is
    // set again.
    EXPECT_FALSE(service.onChange);
    EXPECT_EQ(sim.accessibilityObserverCount(), 0u);
    executor.runUntilIdle();
    moveThreeTimes();
    executor.runUntilIdle();
    EXPECT_EQ(signals, 0);
}

TEST_F(OfficeWindowObserverTest, AReleasedServiceIsNeverSignalled) {
    auto service = std::make_unique<OfficeWindowService>(sources);
    service->onChange = [this] { ++signals; };
    service->records({OfficeKind::word});
    moveThreeTimes();
    // The service is destroyed with three signals queued; the turns that run afterwards must not
    // reach it.
    service.reset();
    EXPECT_EQ(sim.accessibilityObserverCount(), 0u);
    executor.runUntilIdle();
    EXPECT_EQ(signals, 0);
}

TEST_F(OfficeWindowObserverTest, AnObserverThatCouldNotBeMadeIsTriedOnEveryRead) {
    OfficeWindowService service{sources};
    service.onChange = [this] { ++signals; };
    sim.application(10).observersUnavailable = true;
    service.records({OfficeKind::word, OfficeKind::excel});
    // A failure for one application does not stop the others: Excel is observed, and pid 10 stays
    // out of the set until its observer exists.
    EXPECT_EQ(service.observedPIDs(), (std::set<std::int32_t>{20}));

    sim.application(10).observersUnavailable = false;
    service.records({OfficeKind::word, OfficeKind::excel});
    EXPECT_EQ(service.observedPIDs(), (std::set<std::int32_t>{10, 20}));
    moveThreeTimes();
    executor.runUntilIdle();
    EXPECT_EQ(signals, 3);
}

TEST_F(OfficeWindowObserverTest, AHungApplicationCostsOnlyItsWindowListAndKeepsItsObserver) {
    OfficeWindowService service{sources};
    service.onChange = [this] { ++signals; };
    sim.application(10).unresponsive = true;
    // The tolerance of 1e-6 leaves no room for a second time-out, so any further question to the
    // hung application would fail the check.
    const double before = Clock::current().uptime();
    service.records({OfficeKind::word});
    // Nothing is asked of Word before or after its window list: the read waits out that time-out alone.
    EXPECT_NEAR(Clock::current().uptime() - before, OfficeWindowService::applicationTimeout, 1e-6);
    EXPECT_EQ(service.observedPIDs(), (std::set<std::int32_t>{10}));
    EXPECT_EQ(sim.accessibilityObserverCount(), 1u);

    // Word answers again: the next read registers its notifications on the same observer, and its changes are
    // heard.
    sim.application(10).unresponsive = false;
    service.records({OfficeKind::word});
    EXPECT_EQ(sim.accessibilityObserverCount(), 1u);
    moveThreeTimes();
    executor.runUntilIdle();
    EXPECT_EQ(signals, 3);
}

}  // namespace
}  // namespace zorlan
