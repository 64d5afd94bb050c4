/*
 * Exercises the discovery of other applications' windows through Accessibility, on a simulated Mac
 * with a virtual clock. The first tests call the static readWindow() and scan() directly, to pin
 * down which windows count and how time budgets and earlier results affect a scan. The later ones
 * drive the object: a client attaches, currentRecords() returns what is cached and starts a scan
 * when one is due, and running the executor lets the scan finish, replace the cache and post a
 * notification. Freshness, cool-down and throttling all depend on the clock, so the order of
 * advances and refreshes matters in these tests.
 */
#include "Zorlan/Windows/ApplicationWindowDiscovery.hpp"

#include <gtest/gtest.h>

#include <unordered_map>
#include <unordered_set>

#include "MacPlatform/Simulated/SimulatedLaunchServices.hpp"
#include "MacPlatform/Simulated/SimulatedMac.hpp"
#include "Support/ForwardingPlatform.hpp"
#include "ZorlanFoundation/BackgroundExecutor.hpp"
#include "ZorlanFoundation/MainExecutor.hpp"

namespace zorlan {
namespace {

// The simulated Mac's Accessibility with two more faults: elements whose every read takes a while (on the virtual
// clock), and windows their application no longer lists although the window server still does.
class SlowAccessibility final : public testing::ForwardingAccessibility {
public:
    using ForwardingAccessibility::ForwardingAccessibility;

    // Seconds that pass on each read of the element; an element not listed here costs no time.
    std::unordered_map<mac::AXUIElement, double> delays;
    std::unordered_set<mac::AXUIElement> unlisted;

    // Waits first, so a slow element costs its time even when the read then fails. Unlisted
    // windows are removed from the answer only after a successful read of a list of windows or
    // children; the window server's own list is not touched.
    mac::AXError copyAttributeValue(const mac::AXUIElement& element, std::string_view attribute,
                                    mac::Value* value) override {
        wait(element);
        const mac::AXError error = ForwardingAccessibility::copyAttributeValue(element, attribute, value);
        if (error == mac::AXError::success && value && (attribute == "AXWindows" || attribute == "AXChildren")) {
            if (mac::Array* array = value->asArray())
                std::erase_if(*array, [&](const mac::Value& v) { return v.asElement() && unlisted.contains(*v.asElement()); });
        }
        return error;
    }
    // A batch counts as one read: the delay passes once however many attributes are asked for. The
    // filter for unlisted windows belongs to the single reads.
    mac::AXError copyMultipleAttributeValues(const mac::AXUIElement& element, std::span<const std::string> attributes,
                                             mac::Array* values) override {
        wait(element);
        return ForwardingAccessibility::copyMultipleAttributeValues(element, attributes, values);
    }

private:
    // Moves the virtual clock on the spot, in the middle of the caller's work, which is how a
    // budget can run out within one scan. With another kind of clock the cast gives null and the
    // delay has no effect.
    void wait(const mac::AXUIElement& element) {
        if (auto it = delays.find(element); it != delays.end())
            if (auto* clock = dynamic_cast<VirtualClock*>(&Clock::current())) clock->advance(it->second);
    }
};

// The simulated Mac with SlowAccessibility in front of its Accessibility.
using SlowMac = testing::SimulatedMacWithAccessibility<SlowAccessibility>;

// One display with user desktop 101 and full-screen space 104. Safari (pid 50) has windows 1 and 2 on 101; Notes
// (pid 60) has window 3. The program itself is pid 10.
class DiscoveryTest : public ::testing::Test {
public:
    // The order of these members matters. Each Scoped member refers to the object declared before
    // it, and discovery comes after them all, so it is destroyed while the simulated system and
    // the executors still exist.
    ManualExecutor executor;
    // With this executor, running the main one is enough to finish a scan. Tests that need a scan
    // to stay pending install a manual executor over it.
    InlineBackgroundExecutor background;
    ScopedBackgroundExecutor backgroundInstalled{background};
    mac::SimulatedMac sim;
    SlowMac slowMac{sim};
    mac::ScopedSystem installed{slowMac};
    std::vector<OfficeDocumentProvider> providers;
    ApplicationGroupRules rules;
    // The callbacks read the fixture's fields at each call, so a test can change providers or
    // rules after discovery is made.
    ApplicationWindowDiscovery discovery{{
        .activeProviders = [this] { return providers; },
        .rules = [this] { return rules; },
    }};
    int notifications = 0;
    mac::NotificationObserverToken token = 0;
    // Clients are told apart by address; the value has no meaning.
    const int client = 0;

    DiscoveryTest() {
        sim.addDisplay(1, {0, 0, 1440, 900}).addSpace(101).addFullScreenSpace(104);
        sim.setOwnProcess(10, "com.zorlan.app");
        sim.addApplication(50, "com.apple.Safari", "Safari");
        sim.addApplication(60, "com.apple.Notes", "Notes");
        sim.addWindow(1, 50, {101}).addWindow(2, 50, {101}).addWindow(3, 60, {101});
        // Lets the events of the set-up pass before the observer is added, so that notifications
        // counts from a quiet start.
        executor.runUntilIdle();
        token = sim.defaultNotificationCenter().addObserver(ApplicationWindowDiscovery::changed,
                                                            [this](const mac::Notification&) { ++notifications; });
    }
    // The callback holds a pointer to this fixture, so it has to be removed before the fixture
    // goes.
    ~DiscoveryTest() override { sim.defaultNotificationCenter().removeObserver(token); }

    mac::AXUIElement element(std::uint32_t window) { return sim.windowElement(window); }
    SlowAccessibility& ax() { return slowMac.front(); }

    static std::vector<std::string> titles(const std::vector<AXWindowRecord>& records) {
        std::vector<std::string> result;
        for (const auto& record : records) result.push_back(record.title);
        return result;
    }
    // Derives the bundle's path from the name: "Safari" becomes /Applications/Safari.app.
    static DiscoveryApplication app(std::int32_t pid, const char* bundleID, const char* name) {
        return {pid, bundleID, name, *FileUrl::fromPath(std::string("/Applications/") + name + ".app", true)};
    }
    // Uses the static scan, so nothing is remembered between calls except what is handed over as
    // previous.
    DiscoveredWindows scanSafari(const DiscoveredWindows& previous = {}) {
        return ApplicationWindowDiscovery::scan({app(50, "com.apple.Safari", "Safari")}, previous);
    }
    // Runs a refresh as the panels' loop does and lets a scan it started finish.
    std::vector<AXWindowRecord> refresh() {
        // Taken before the scan runs: the result is the cache as it was, and the new records need
        // another currentRecords().
        auto records = discovery.currentRecords();
        executor.runUntilIdle();
        return records;
    }
};

// Each case takes a window that would be listed and changes one property. The size limit includes
// 100 itself, an unreadable or mistyped size or position rules a window out, and a modal value
// counts only as a real boolean, so the number 1 does not make a window modal.
TEST_F(DiscoveryTest, ReadsOnlyOrdinaryWindows) {
    const struct {
        const char* name;
        std::function<void(mac::SimWindow&)> change;
        bool listed;
    } cases[] = {
        {"exactly 100 x 100", [](mac::SimWindow& w) { w.frame = {0, 0, 100, 100}; }, true},
        {"99.5 wide", [](mac::SimWindow& w) { w.frame = {0, 0, 99.5, 400}; }, false},
        {"dialog subrole", [](mac::SimWindow& w) { w.subrole = "AXDialog"; }, false},
        {"floating panel", [](mac::SimWindow& w) { w.subrole = "AXFloatingWindow"; }, false},
        {"not a window", [](mac::SimWindow& w) { w.role = "AXSheet"; }, false},
        {"modal", [](mac::SimWindow& w) { w.modal = true; }, false},
        {"modal not a boolean", [](mac::SimWindow& w) { w.attributeValues["AXModal"] = mac::Value(1); }, true},
        {"size unreadable", [](mac::SimWindow& w) { w.attributeErrors["AXSize"] = mac::AXError::cannotComplete; },
         false},
        {"position as text", [](mac::SimWindow& w) { w.attributeValues["AXPosition"] = mac::Value("0,0"); }, false},
        {"no window number", [](mac::SimWindow& w) { w.windowNumberError = mac::AXError::failure; }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        mac::SimWindow window;
        window.number = 20;
        window.ownerPID = 60;
        window.spaces = {101};
        window.title = "Probe";
        // Applied before the window is added, so the simulated Mac sees it just once, in its final
        // form.
        c.change(window);
        sim.addWindow(window);
        const auto record = ApplicationWindowDiscovery::readWindow(element(20), 60, "Notes", std::nullopt, false);
        EXPECT_EQ(record.has_value(), c.listed);
        // Frees number 20 for the next case.
        sim.removeWindow(20);
    }
}

// Titles are trimmed at both ends, and one with nothing left takes the application's name: "
// Start page \n" becomes "Start page", while " \t" becomes "Safari".
TEST_F(DiscoveryTest, RecordFieldsTitlesAndDuplicates) {
    sim.window(1).title = "  Start page \n";
    sim.window(2).title = " \t";
    sim.window(2).minimized = true;
    const DiscoveredWindows found = scanSafari();
    ASSERT_EQ(found.records.size(), 2u);  // window 1 is also the focused and main window: listed once, first
    EXPECT_EQ(titles(found.records), (std::vector<std::string>{"Start page", "Safari"}));
    const AXWindowRecord& first = found.records[0];
    EXPECT_EQ(first.element, element(1));
    EXPECT_EQ(first.pid, 50);
    EXPECT_EQ(first.kind, OfficeKind::applications);
    EXPECT_EQ(first.frame, (mac::Rect{100, 100, 800, 600}));
    EXPECT_TRUE(first.focused);
    EXPECT_FALSE(first.hasSheet);
    EXPECT_EQ(first.applicationBundleID, "com.apple.Safari");
    EXPECT_EQ(first.applicationURL->path(), "/Applications/Safari.app");
    EXPECT_TRUE(found.records[1].minimized);
    EXPECT_FALSE(found.records[1].focused);
    EXPECT_TRUE(found.failedPIDs.empty());
}

TEST_F(DiscoveryTest, AModalFocusedWindowMarksItsSiblings) {
    sim.window(1).modal = true;  // the front (focused) window
    // An ordinary child, so window 2 has no sheet of its own and its hasSheet can only come from
    // the modal sibling.
    sim.addChild(2, "AXButton");
    const DiscoveredWindows found = scanSafari();
    ASSERT_EQ(found.records.size(), 1u);  // the modal window itself is not listed
    EXPECT_EQ(found.records[0].element, element(2));
    EXPECT_TRUE(found.records[0].hasSheet);
}

TEST_F(DiscoveryTest, SheetSearchFindsSheetsAndCountsASlowSearchAsOne) {
    // The sheet is the second child, so the search has to go on past the first.
    sim.addChild(1, "AXButton").addChild(1, "AXSheet");
    // No sheet among these children: what the search reports for window 2 depends on time alone.
    sim.addChild(2, "AXButton").addChild(2, "AXButton");
    auto found = scanSafari();
    ASSERT_EQ(found.records.size(), 2u);
    EXPECT_TRUE(found.records[0].hasSheet);
    EXPECT_FALSE(found.records[1].hasSheet);

    ax().delays[sim.childElement(2, 0)] = 0.075;  // the second child is asked at exactly the budget
    found = scanSafari();
    EXPECT_TRUE(found.records[1].hasSheet);
    // After 0.07 s the budget is not yet used up, so the second button is read as well and the
    // search ends with a real no.
    ax().delays[sim.childElement(2, 0)] = 0.07;
    found = scanSafari();
    EXPECT_FALSE(found.records[1].hasSheet);
}

TEST_F(DiscoveryTest, ASlowApplicationFailsAfterItsBudgetKeepingEarlierRecords) {
    // The window that comes too late. It has no delay of its own; the time is used up by the two
    // before it.
    sim.addWindow(4, 50, {101});
    ax().delays[element(1)] = 0.2;
    ax().delays[element(2)] = 0.11;
    const double start = Clock::current().uptime();
    const DiscoveredWindows found =
        ApplicationWindowDiscovery::scan({app(50, "com.apple.Safari", "Safari"), app(60, "com.apple.Notes", "Notes")}, {});
    // Asking whether the focused window 1 is modal takes 0.2 s before the budget starts; then window 1 is read at
    // 0 s, window 2 at 0.2 s, and at 0.31 s window 4 is past the budget. Notes gets a budget of its own.
    EXPECT_EQ(titles(found.records), (std::vector<std::string>{"Window 1", "Window 2", "Window 3"}));
    // Safari is reported as failed although two of its windows are kept, so a failed pid does not
    // mean there are no records for it.
    EXPECT_EQ(found.failedPIDs, (std::set<std::int32_t>{50}));
    // 0.2 s for the modal question, 0.2 s for window 1 and 0.11 s for window 2; window 4 and Notes
    // add nothing.
    EXPECT_NEAR(Clock::current().uptime() - start, 0.51, 1e-9);
}

TEST_F(DiscoveryTest, AnUnreadableWindowListFailsTheApplication) {
    sim.application(50).unresponsive = true;
    const DiscoveredWindows found =
        ApplicationWindowDiscovery::scan({app(50, "com.apple.Safari", "Safari"), app(60, "com.apple.Notes", "Notes")}, {});
    // One application's failure does not end the scan: Notes is still read.
    EXPECT_EQ(titles(found.records), (std::vector<std::string>{"Window 3"}));
    EXPECT_EQ(found.failedPIDs, (std::set<std::int32_t>{50}));
    // The expected value is a float widened to double. A plain 0.025 is a slightly different
    // number and would not compare equal.
    EXPECT_EQ(sim.messagingTimeoutsSetOn(mac::Accessibility::createApplication(50)), (std::vector<double>{0.025f}));
}

TEST_F(DiscoveryTest, RemembersWindowsTheApplicationStopsListing) {
    // A complete scan, kept to serve as the memory for the later ones.
    const DiscoveredWindows first = scanSafari();
    ax().unlisted.insert(element(2));
    // Without earlier results an unlisted window is simply lost.
    EXPECT_EQ(titles(scanSafari().records), (std::vector<std::string>{"Window 1"}));
    // With them the remembered element of window 2 is read again and still answers.
    EXPECT_EQ(titles(scanSafari(first).records), (std::vector<std::string>{"Window 1", "Window 2"}));
    // Takes window 2 out of the window server's list as well. Its element can still be read, so
    // this shows that a remembered window also needs its row there.
    sim.editWindowList([](mac::Value& list) {
        std::erase_if(*list.asArray(), [](const mac::Value& row) {
            return row.asDictionary()->number(mac::kCGWindowNumber)->exactUInt32() == 2u;
        });
    });
    EXPECT_EQ(titles(scanSafari(first).records), (std::vector<std::string>{"Window 1"}));  // the server lost it
}

// Sets up one application for each reason to be left out, beside Safari and Notes, which are to
// remain.
TEST_F(DiscoveryTest, ScansOnlyOrdinaryApplicationsOfOthers) {
    mac::SimApplication accessory;
    accessory.pid = 70;
    accessory.bundleIdentifier = "com.example.menu";
    accessory.bundleURL = "file:///Applications/Menu.app/";
    accessory.activationPolicy = mac::ActivationPolicy::accessory;
    sim.addApplication(accessory);
    sim.addApplication(80, "com.zorlan.app", "Zorlan copy");        // the program's own bundle
    sim.addApplication(10, "com.zorlan.app.helper", "Zorlan");     // the program's own process
    sim.addApplication(90, "com.apple.TextEdit", "TextEdit");      // a document provider's application
    sim.addApplication(95, "com.example.hidden", "Hidden");        // excluded by the user
    // Gives each of them an ordinary window, pid 70 getting window 170, so that their absence
    // comes from the application and not from a lack of windows.
    for (std::uint32_t n : {70u, 80u, 10u, 90u, 95u}) sim.addWindow(100 + n, static_cast<std::int32_t>(n), {101});
    executor.runUntilIdle();
    providers = {*OfficeDocumentProvider::provider(OfficeKind::text)};
    rules.excludedApplications = {"com.example.hidden"};

    discovery.attach(&client);
    const auto records = refresh();
    EXPECT_TRUE(records.empty());  // the first call only starts the scan
    std::set<std::int32_t> pids;
    for (const auto& record : discovery.currentRecords()) pids.insert(record.pid);
    EXPECT_EQ(pids, (std::set<std::int32_t>{50, 60}));
    EXPECT_EQ(discovery.observerPIDs(), (std::set<std::int32_t>{50, 60}));
    EXPECT_EQ(sim.accessibilityObserverCount(), 2u);
    // The observer's application element and the scan's own each get the short time-out.
    EXPECT_EQ(sim.messagingTimeoutsSetOn(mac::Accessibility::createApplication(60)), (std::vector<double>{0.025f, 0.025f}));

    sim.terminateApplication(60);
    // As long as the normal interval between scans, so that the refresh below really scans and
    // notices the ended process.
    executor.advance(0.85);
    refresh();
    EXPECT_EQ(discovery.observerPIDs(), (std::set<std::int32_t>{50}));
    EXPECT_EQ(sim.accessibilityObserverCount(), 1u);
}

// Each candidate's icon is its bundle's, fetched when a scan first lists the application and kept while it stays a
// candidate; the application tiles read it from here.
TEST_F(DiscoveryTest, KeepsEachCandidatesIconOnceWhileItIsACandidate) {
    mac::Image safari;
    // A single pixel of a distinct colour, so the bundle's own icon cannot be mistaken for a
    // generic one.
    safari.width = safari.height = 1;
    safari.rgba = {30, 120, 220, 255};
    sim.simulatedLaunchServices().installBundle(
        {"/Applications/Safari.app", "com.apple.Safari", "Safari", {}, {}, safari});
    discovery.attach(&client);
    EXPECT_FALSE(discovery.icon("com.apple.Safari").has_value());  // nothing scanned yet

    refresh();
    EXPECT_EQ(discovery.icon("com.apple.Safari"), safari);
    EXPECT_TRUE(discovery.icon("com.apple.Notes").has_value());  // a bundle Launch Services does not know: generic
    EXPECT_FALSE(discovery.icon("com.example.never").has_value());
    EXPECT_FALSE(discovery.icon(std::nullopt).has_value());
    // Counted after the first scan; the second must leave the number as it is.
    const std::size_t asked = sim.simulatedLaunchServices().iconRequestCount();
    executor.advance(0.85);
    refresh();
    EXPECT_GT(discovery.currentRecords().size(), 0u);
    EXPECT_EQ(sim.simulatedLaunchServices().iconRequestCount(), asked);  // fetched once

    sim.terminateApplication(60);
    executor.advance(0.85);
    refresh();
    EXPECT_FALSE(discovery.icon("com.apple.Notes").has_value());
    EXPECT_TRUE(discovery.icon("com.apple.Safari").has_value());
    // This was the last client, so the icons go with the rest of the cached state, even for an
    // application that still runs.
    discovery.detach(&client);
    EXPECT_FALSE(discovery.icon("com.apple.Safari").has_value());
}

TEST_F(DiscoveryTest, ThrottleCacheAgeAndNotification) {
    EXPECT_TRUE(refresh().empty());
    EXPECT_EQ(notifications, 0);  // no client, no force: nothing scans

    discovery.attach(&client);
    refresh();
    EXPECT_EQ(notifications, 1);
    EXPECT_FALSE(discovery.isDirty());

    // Clean: the next scan is due 0.85 s after the last one, not a moment earlier.
    executor.advance(0.84);
    refresh();
    EXPECT_EQ(notifications, 1);
    executor.advance(0.01);
    refresh();
    EXPECT_EQ(notifications, 2);  // posted although nothing changed

    // Dirty: 0.12 s.
    discovery.invalidate();
    executor.advance(0.11);
    refresh();
    EXPECT_EQ(notifications, 2);
    executor.advance(0.01);
    refresh();
    EXPECT_EQ(notifications, 3);

    // An Accessibility notification only marks the cache dirty.
    sim.postAccessibilityNotification(mac::Accessibility::createApplication(50), "AXWindowCreated");
    executor.runUntilIdle();
    // The event leaves the work to the next refresh: the cache is dirty, but no scan has run.
    EXPECT_TRUE(discovery.isDirty());
    EXPECT_EQ(notifications, 3);

    // Without clients the last records are served until they are exactly 2.5 s old.
    discovery.invalidate();
    executor.advance(0.12);
    refresh();
    ASSERT_EQ(notifications, 4);
    executor.advance(2.49);
    // At 2.49 s the old records are still served, although they are long due for a new scan.
    EXPECT_EQ(discovery.currentRecords().size(), 3u);  // with a client this starts the next scan
    executor.runUntilIdle();
    EXPECT_EQ(notifications, 5);
    executor.advance(2.5);
    sim.setAccessibilityTrusted(false);  // no new scan: the records age out
    EXPECT_TRUE(discovery.currentRecords().empty());
    EXPECT_EQ(notifications, 5);
}

TEST_F(DiscoveryTest, AWallClockSetBackDoesNotStallScanning) {
    discovery.attach(&client);
    refresh();
    // Only the wall clock jumps back. The interval is measured so that 0.85 s of elapsed time is
    // enough for the next scan.
    executor.virtualClock().setWallClock(1'000'000'000);
    executor.advance(0.85);
    refresh();
    EXPECT_EQ(notifications, 2);
}

TEST_F(DiscoveryTest, AFailedProcessCoolsDownForFourSecondsUnlessForced) {
    discovery.attach(&client);
    refresh();
    ASSERT_EQ(discovery.currentRecords().size(), 3u);
    // Finishes anything the last call may have started, so that the fault below meets a scan of
    // its own.
    executor.runUntilIdle();

    sim.application(50).unresponsive = true;
    executor.advance(0.85);
    refresh();
    // The failed application's windows leave the cache, while those of Notes stay.
    EXPECT_EQ(titles(discovery.currentRecords()), (std::vector<std::string>{"Window 3"}));
    executor.runUntilIdle();
    // Healthy again at once, so from here on its absence is due to the cool-down alone.
    sim.application(50).unresponsive = false;

    // Normal refreshes skip Safari until 4 s have passed …
    const double failedAt = Clock::current().uptime();
    // The clock has not moved since failedAt was read, so this advances the full 3.9 s, just
    // inside the cool-down.
    executor.advance(3.9 - (Clock::current().uptime() - failedAt));
    refresh();
    EXPECT_EQ(discovery.currentRecords().size(), 1u);
    executor.runUntilIdle();
    // Brings the time since the failure to 4.75 s, past the cool-down, and also satisfies the
    // interval between scans.
    executor.advance(0.85);
    refresh();
    EXPECT_EQ(discovery.currentRecords().size(), 3u);  // … and read it again afterwards
    executor.runUntilIdle();

    // A forced refresh reads a cooling process at once.
    sim.application(50).unresponsive = true;
    executor.advance(0.85);
    refresh();
    sim.application(50).unresponsive = false;
    // Comes straight after the failed scan, so it has to get past both the interval and the
    // cool-down.
    auto task = spawn(discovery.refreshed());
    executor.runUntilIdle();
    // A null result means that the task has not finished; the check also guards the dereference
    // below.
    ASSERT_NE(task.result(), nullptr);
    EXPECT_EQ(task.result()->size(), 3u);
}

TEST_F(DiscoveryTest, FullScreenWindowsMissingFromAScanAreCarriedOver) {
    sim.addWindow(5, 50, {101}).addWindow(6, 50, {101});
    discovery.attach(&client);
    refresh();
    ASSERT_EQ(discovery.currentRecords().size(), 5u);
    executor.runUntilIdle();
    // Window 6 stays on the user desktop as the counterpart: both disappear from the scan, but
    // only this one is to be kept.
    sim.window(5).spaces = {104};  // 5 goes into full screen on a desktop of its own

    for (std::uint32_t n : {5u, 6u}) {
        // Together with the read error below this closes both ways a scan has to the window, the
        // application's list and the remembered element, so what remains can only be carried over.
        ax().unlisted.insert(element(n));
        sim.window(n).attributeErrors["AXRole"] = mac::AXError::cannotComplete;  // remembered element fails too
    }
    executor.advance(0.85);
    refresh();
    const auto records = discovery.currentRecords();
    // Windows 1, 2 and 3 from the scan, and 5 carried over at the end; window 6 is dropped.
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records.back().element, element(5));
    EXPECT_TRUE(records.back().fullScreen);
}

TEST_F(DiscoveryTest, RefreshedWaitsForARunningScanThenForcesAnother) {
    ManualBackgroundExecutor manual;
    // Replaces the fixture's inline executor, so a scan stays out until runAll() is called.
    ScopedBackgroundExecutor installedManual{manual};
    discovery.attach(&client);
    discovery.currentRecords();
    // Brings the scan as far as the background queue, where it now waits.
    executor.runUntilIdle();
    ASSERT_TRUE(discovery.isScanning());
    EXPECT_TRUE(discovery.currentRecords().empty());  // never waits

    auto task = spawn(discovery.refreshed());
    executor.runUntilIdle();
    // Just one job is queued: refreshed() waits for the running scan and does not start its own
    // beside it.
    EXPECT_EQ(manual.runAll(), 1u);
    executor.runUntilIdle();
    // The first scan is in, yet its records do not satisfy the waiting task, because they were
    // begun before it asked.
    EXPECT_EQ(notifications, 1);
    EXPECT_EQ(task.result(), nullptr);  // the forced second scan is still out
    EXPECT_EQ(manual.runAll(), 1u);
    executor.runUntilIdle();
    EXPECT_EQ(notifications, 2);
    ASSERT_NE(task.result(), nullptr);
    EXPECT_EQ(task.result()->size(), 3u);
}

TEST_F(DiscoveryTest, AdaptersChangedDiscardsTheRunningScan) {
    ManualBackgroundExecutor manual;
    ScopedBackgroundExecutor installedManual{manual};
    discovery.attach(&client);
    discovery.currentRecords();
    executor.runUntilIdle();
    // Completes a first scan, so that there are cached records to lose later.
    manual.runAll();
    executor.runUntilIdle();
    ASSERT_EQ(discovery.currentRecords().size(), 3u);
    executor.runUntilIdle();
    // A lookup has to match the window and its owner: window 3 belongs to pid 60, and with pid 50
    // it is not found.
    EXPECT_NE(discovery.knownElement(3, 60), std::nullopt);
    EXPECT_EQ(discovery.knownElement(3, 50), std::nullopt);

    executor.advance(0.85);
    discovery.currentRecords();
    executor.runUntilIdle();
    ASSERT_TRUE(discovery.isScanning());
    discovery.adaptersChanged();
    EXPECT_FALSE(discovery.isScanning());
    EXPECT_TRUE(discovery.currentRecords().empty());  // lastRead is in the distant past
    const int before = notifications;
    // The work itself still runs to its end; its result must be neither stored nor announced.
    manual.runAll();  // the outdated scan returns
    executor.runUntilIdle();
    EXPECT_EQ(notifications, before);
}

TEST_F(DiscoveryTest, SwitchingTheEditorOnRemovesItsWindowsAtOnce) {
    // With no provider for it active, this editor is scanned like any other application and makes
    // a fourth window.
    sim.addApplication(77, "com.sublimetext.4", "Sublime");
    sim.addWindow(7, 77, {101});
    executor.runUntilIdle();
    discovery.attach(&client);
    refresh();
    ASSERT_EQ(discovery.currentRecords().size(), 4u);
    executor.runUntilIdle();

    // Changed before adaptersChanged(), so that the scan started after it already reads the new
    // list.
    providers = {*OfficeDocumentProvider::provider(OfficeKind::sublime)};
    discovery.adaptersChanged();
    EXPECT_EQ(discovery.knownElement(7, 77), std::nullopt);
    EXPECT_TRUE(discovery.currentRecords().empty());  // and a scan starts without waiting for the throttle
    executor.runUntilIdle();
    EXPECT_EQ(discovery.currentRecords().size(), 3u);
}

TEST_F(DiscoveryTest, DetachingTheLastClientResetsEverything) {
    // The same value as client but another address, so it counts as a client of its own.
    const int second = 0;
    discovery.attach(&client);
    discovery.attach(&second);
    refresh();
    ASSERT_EQ(sim.accessibilityObserverCount(), 2u);
    discovery.detach(&client);
    // One client is left, so the cache has to survive the first detach.
    EXPECT_EQ(discovery.currentRecords().size(), 3u);
    executor.runUntilIdle();
    discovery.detach(&second);
    // Observers, known windows and records all go, and the cache is left dirty, so a later client
    // starts anew.
    EXPECT_EQ(sim.accessibilityObserverCount(), 0u);
    EXPECT_EQ(discovery.knownCount(), 0u);
    EXPECT_TRUE(discovery.observedPIDs().empty());
    EXPECT_TRUE(discovery.currentRecords().empty());
    EXPECT_TRUE(discovery.isDirty());
}

TEST_F(DiscoveryTest, NothingScansWithoutTrustOrWhileLocked) {
    discovery.attach(&client);
    sim.setScreenLocked(true);
    refresh();
    // Unlocked before trust is withdrawn, so that each condition is tried without the other.
    sim.setScreenLocked(false);
    sim.setAccessibilityTrusted(false);
    // Even a forced refresh does not scan without trust. It still has to finish, with an empty
    // result, or its caller would wait for ever.
    auto task = spawn(discovery.refreshed());
    executor.runUntilIdle();
    ASSERT_NE(task.result(), nullptr);
    EXPECT_TRUE(task.result()->empty());
    // Covers both halves: neither the locked refresh nor the forced one finished a scan.
    EXPECT_EQ(notifications, 0);
}

}  // namespace
}  // namespace zorlan
