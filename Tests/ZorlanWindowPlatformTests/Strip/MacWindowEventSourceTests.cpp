#include "ZorlanWindowPlatform/Strip/MacWindowEventSource.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "MacPlatform/Simulated/SimulatedMac.hpp"
#include "ZorlanFoundation/MainExecutor.hpp"
#include "ZorlanModeContracts/NativeProcessIdentity.hpp"
#include "ZorlanWindowPlatform/Strip/MacWindowBackend.hpp"
#include "ZorlanWindowPlatform/Strip/PlatformProcessInfo.hpp"

namespace zorlan {
namespace {

using Kind = NativeWindowEventKind;

// One display showing desktop 101; TextEdit (pid 42) with windows 7 and 8 on it, and Preview (pid 43).
struct EventWorld {
    ManualExecutor executor;
    mac::SimulatedMac sim;
    mac::ScopedSystem installed{sim};
    NativeProcessIdentity::ScopedProcessInfoQuery processes{platformProcessInfoQuery()};
    MacWindowBackend backend;
    std::unique_ptr<MacWindowEventSource> source = std::make_unique<MacWindowEventSource>(backend);
    std::vector<NativeWindowEvent> events;

    static constexpr std::int32_t textEdit = 42;
    static constexpr double textEditStart = 1'700'000'000;

    EventWorld() {
        sim.addDisplay(1, {0, 0, 1440, 900}).addSpace(101);
        sim.addApplication(textEdit, "com.apple.TextEdit", "TextEdit");
        sim.addApplication(43, "com.apple.Preview", "Preview");
        sim.addWindow(7, textEdit, {101}).addWindow(8, textEdit, {101});
        executor.runUntilIdle();
    }

    static FileUrl bundle(const std::string& name) { return *FileUrl::parse("file:///Applications/" + name + ".app/"); }

    std::map<std::uint32_t, WindowToken> discover() {
        std::map<std::uint32_t, WindowToken> tokens;
        const auto found =
            backend.discover(textEdit, bundle("TextEdit"), WindowDiscoveryGeometry::current, std::nullopt);
        EXPECT_TRUE(found.has_value());
        if (found)
            for (const auto& snapshot : *found) tokens.emplace(snapshot.identity.windowID, snapshot.identity.token);
        return tokens;
    }

    std::expected<WindowObserverCoverage, WindowDiscoveryError> start(std::int32_t pid = textEdit,
                                                                      const std::string& name = "TextEdit",
                                                                      std::optional<double> startedAt = std::nullopt) {
        return source->start(pid, bundle(name), startedAt, [this](const NativeWindowEvent& e) { events.push_back(e); });
    }

    std::vector<Kind> kinds() const {
        std::vector<Kind> answer;
        for (const auto& e : events) answer.push_back(e.kind);
        return answer;
    }
};

class MacWindowEventSourceTest : public ::testing::Test, public EventWorld {};

TEST(NativeWindowEventKindTest, TextsAndAccessibilityNames) {
    for (const Kind kind : allNativeWindowEventKinds) EXPECT_EQ(nativeWindowEventKindFromString(toString(kind)), kind);
    EXPECT_EQ(nativeWindowEventKindFromString("Geometry"), std::nullopt);

    const struct {
        const char* name;
        bool fromWindow;
        Kind kind;
    } cases[] = {
        {"AXWindowMoved", false, Kind::geometry},
        {"AXWindowResized", true, Kind::geometry},
        {"AXWindowCreated", false, Kind::membership},
        {"AXUIElementDestroyed", true, Kind::destroyed},
        {"AXUIElementDestroyed", false, Kind::membership},
        {"AXFocusedWindowChanged", true, Kind::focus},
        {"AXApplicationHidden", false, Kind::eligibility},
        {"AXApplicationShown", false, Kind::eligibility},
        {"AXSheetCreated", true, Kind::eligibility},
        {"AXWindowMiniaturized", true, Kind::eligibility},
        {"AXWindowDeminiaturized", true, Kind::eligibility},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MacWindowEventSource::kindOf(c.name, c.fromWindow), c.kind);
    }
}

TEST(WindowObserverCoverageTest, CompleteNeedsSubscriptionsAndNoFailures) {
    EXPECT_TRUE((WindowObserverCoverage{Uuid(), 5, 0, 0}.complete()));
    EXPECT_FALSE((WindowObserverCoverage{Uuid(), 0, 0, 0}.complete()));
    EXPECT_FALSE((WindowObserverCoverage{Uuid(), 5, 1, 0}.complete()));
    EXPECT_FALSE((WindowObserverCoverage{Uuid(), 5, 0, 1}.complete()));
}

TEST_F(MacWindowEventSourceTest, StartRefusesAnythingButTheExpectedProcess) {
    const struct {
        const char* name;
        std::function<void(EventWorld&)> arrange;
        std::int32_t pid;
        const char* bundle;
        std::optional<double> startedAt;
        std::optional<WindowDiscoveryError> error;
    } cases[] = {
        {"expected", [](auto&) {}, 42, "TextEdit", std::nullopt, std::nullopt},
        {"expected start time", [](auto&) {}, 42, "TextEdit", 1'700'000'000, std::nullopt},
        {"locked", [](auto& w) { w.sim.setScreenLocked(true); }, 42, "TextEdit", std::nullopt,
         WindowDiscoveryError::locked},
        {"not trusted", [](auto& w) { w.sim.setAccessibilityTrusted(false); }, 42, "TextEdit", std::nullopt,
         WindowDiscoveryError::permissionMissing},
        {"locked before trust",
         [](auto& w) {
             w.sim.setScreenLocked(true);
             w.sim.setAccessibilityTrusted(false);
         },
         42, "TextEdit", std::nullopt, WindowDiscoveryError::locked},
        {"own process", [](auto& w) { w.sim.setOwnProcess(42, "com.zorlan.app"); }, 42, "TextEdit", std::nullopt,
         WindowDiscoveryError::unexpectedProcess},
        {"quit", [](auto& w) { w.sim.terminateApplication(42); }, 42, "TextEdit", std::nullopt,
         WindowDiscoveryError::unexpectedProcess},
        {"no such process", [](auto&) {}, 77, "TextEdit", std::nullopt, WindowDiscoveryError::unexpectedProcess},
        {"another bundle", [](auto&) {}, 42, "Preview", std::nullopt, WindowDiscoveryError::unexpectedProcess},
        {"another start time (a reused process id)", [](auto&) {}, 42, "TextEdit", 1'600'000'000,
         WindowDiscoveryError::unexpectedProcess},
        {"registrations of an earlier process with the same id",
         [](auto& w) {
             w.discover();
             w.sim.terminateApplication(42);
             mac::SimApplication again;
             again.pid = 42;
             again.bundleIdentifier = "com.apple.TextEdit";
             again.bundleURL = "file:///Applications/TextEdit.app/";
             again.launchDate = 1'700'000'500;
             w.sim.addProcess(42, 1'700'000'500);
             w.sim.addApplication(again);
         },
         42, "TextEdit", std::nullopt, WindowDiscoveryError::unexpectedProcess},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EventWorld w;
        c.arrange(w);
        const auto started = w.start(c.pid, c.bundle, c.startedAt);
        if (c.error) {
            ASSERT_FALSE(started.has_value());
            EXPECT_EQ(started.error(), *c.error);
            EXPECT_FALSE(w.source->isRunning());
            EXPECT_EQ(w.source->coverage().registered, 0);
            EXPECT_EQ(w.sim.accessibilityObserverCount(), 0u);
        } else {
            ASSERT_TRUE(started.has_value());
            EXPECT_TRUE(w.source->isRunning());
        }
    }
}

TEST_F(MacWindowEventSourceTest, SubscribesTheApplicationAndEveryRegisteredWindow) {
    discover();
    const auto coverage = start();
    ASSERT_TRUE(coverage.has_value());
    EXPECT_EQ(*coverage, (WindowObserverCoverage{coverage->observationID, 5 + 6 + 6, 0, 0}));
    EXPECT_TRUE(coverage->complete());
    EXPECT_EQ(source->coverage(), *coverage);
    // Discovery's application element and the source's own each get the short time-out.
    EXPECT_EQ(sim.messagingTimeoutsSetOn(mac::Accessibility::createApplication(textEdit)),
              (std::vector<double>{0.15f, 0.15f}));
}

TEST_F(MacWindowEventSourceTest, DeliversTypedEventsWithTheWindowWhenKnown) {
    auto tokens = discover();
    const auto coverage = start();
    ASSERT_TRUE(coverage.has_value());
    sim.addWindow(9, textEdit, {101});  // not registered yet
    executor.runUntilIdle();
    events.clear();

    sim.setWindowFrame(7, {10, 10, 500, 400});
    sim.postAccessibilityNotification(sim.windowElement(8), "AXFocusedWindowChanged");
    sim.postAccessibilityNotification(sim.windowElement(9), "AXFocusedWindowChanged");
    sim.removeWindow(8);
    executor.runUntilIdle();

    const Uuid run = coverage->observationID;
    const std::vector<NativeWindowEvent> expected{
        {run, textEdit, tokens[7], Kind::geometry},  {run, textEdit, tokens[7], Kind::geometry},
        {run, textEdit, tokens[8], Kind::focus},     {run, textEdit, std::nullopt, Kind::focus},
        {run, textEdit, tokens[8], Kind::destroyed},
    };
    EXPECT_EQ(events, expected);
}

TEST_F(MacWindowEventSourceTest, WorkspaceNotificationsOfTheObservedApplicationOnly) {
    ASSERT_TRUE(start().has_value());
    sim.setApplicationHidden(43, true);  // another application
    executor.runUntilIdle();
    EXPECT_TRUE(events.empty());

    sim.setApplicationHidden(textEdit, true);
    executor.runUntilIdle();
    // The application element's notification and the workspace's.
    EXPECT_EQ(kinds(), (std::vector<Kind>{Kind::eligibility, Kind::eligibility}));
    for (const auto& e : events) EXPECT_EQ(e.token, std::nullopt);

    const struct {
        const char* name;
        bool workspace;
        Kind kind;
    } unscoped[] = {
        {mac::NSWorkspaceActiveSpaceDidChangeNotification, true, Kind::topology},
        {mac::NSWorkspaceWillSleepNotification, true, Kind::suspend},
        {mac::NSWorkspaceSessionDidResignActiveNotification, true, Kind::suspend},
        {mac::NSWorkspaceDidWakeNotification, true, Kind::topology},
        {mac::NSWorkspaceSessionDidBecomeActiveNotification, true, Kind::topology},
        {mac::NSApplicationDidChangeScreenParametersNotification, false, Kind::topology},
    };
    for (const auto& c : unscoped) {
        SCOPED_TRACE(c.name);
        events.clear();
        auto& centre = c.workspace ? sim.workspace().notificationCenter() : sim.defaultNotificationCenter();
        centre.post({c.name, nullptr, {}});
        executor.runUntilIdle();
        EXPECT_EQ(kinds(), std::vector<Kind>{c.kind});
    }

    events.clear();
    sim.terminateApplication(textEdit);
    executor.runUntilIdle();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().kind, Kind::membership);
}

TEST_F(MacWindowEventSourceTest, NothingIsDeliveredAfterStop) {
    discover();
    ASSERT_TRUE(start().has_value());
    // Queued, not yet delivered.
    sim.setWindowFrame(7, {10, 10, 500, 400});
    sim.setApplicationHidden(textEdit, true);
    sim.defaultNotificationCenter().post({mac::NSApplicationDidChangeScreenParametersNotification, nullptr, {}});
    source->stop();
    executor.runUntilIdle();
    EXPECT_TRUE(events.empty());
    EXPECT_FALSE(source->isRunning());
    EXPECT_EQ(source->coverage().registered, 0);
    EXPECT_EQ(sim.accessibilityObserverCount(), 0u);
    EXPECT_EQ(sim.workspace().notificationCenter().observerCount(), 0u);
    EXPECT_EQ(sim.defaultNotificationCenter().observerCount(), 0u);

    sim.setWindowFrame(7, {20, 20, 500, 400});
    sim.setApplicationHidden(textEdit, false);
    executor.runUntilIdle();
    EXPECT_TRUE(events.empty());
}

TEST_F(MacWindowEventSourceTest, NothingIsDeliveredAfterTheSourceIsGone) {
    discover();
    ASSERT_TRUE(start().has_value());
    sim.setWindowFrame(7, {10, 10, 500, 400});
    sim.setApplicationHidden(textEdit, true);
    source.reset();
    executor.runUntilIdle();
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(sim.workspace().notificationCenter().observerCount(), 0u);
}

TEST_F(MacWindowEventSourceTest, AHandlerMayStopItsSource) {
    ASSERT_TRUE(source
                    ->start(textEdit, bundle("TextEdit"), std::nullopt,
                            [this](const NativeWindowEvent& e) {
                                events.push_back(e);
                                source->stop();
                            })
                    .has_value());
    sim.setApplicationHidden(textEdit, true);
    executor.runUntilIdle();
    EXPECT_EQ(events.size(), 1u);
}

TEST_F(MacWindowEventSourceTest, ASecondStartEndsTheFirstRun) {
    discover();
    const auto first = start();
    ASSERT_TRUE(first.has_value());
    sim.setWindowFrame(7, {10, 10, 500, 400});
    executor.runUntilIdle();
    ASSERT_FALSE(events.empty());
    for (const auto& e : events) EXPECT_EQ(e.observationID, first->observationID);

    const auto second = start();
    ASSERT_TRUE(second.has_value());
    EXPECT_NE(first->observationID, second->observationID);
    EXPECT_EQ(second->registered, 17);
    EXPECT_EQ(sim.accessibilityObserverCount(), 1u);
    events.clear();
    sim.setApplicationHidden(textEdit, true);
    executor.runUntilIdle();
    ASSERT_EQ(events.size(), 2u);  // once each, not once per run
    for (const auto& e : events) EXPECT_EQ(e.observationID, second->observationID);
}

TEST_F(MacWindowEventSourceTest, ACallbackQueuedByAnEarlierRunIsDropped) {
    discover();
    ASSERT_TRUE(start().has_value());
    sim.setWindowFrame(7, {10, 10, 500, 400});  // queued for the first run, not yet delivered
    const auto second = start();
    ASSERT_TRUE(second.has_value());
    executor.runUntilIdle();
    EXPECT_TRUE(events.empty());

    sim.setWindowFrame(7, {20, 20, 500, 400});
    executor.runUntilIdle();
    ASSERT_FALSE(events.empty());
    for (const auto& e : events) EXPECT_EQ(e.observationID, second->observationID);
}

TEST_F(MacWindowEventSourceTest, RefreshFollowsTheBackendsRegistrations) {
    auto tokens = discover();
    ASSERT_TRUE(start().has_value());
    EXPECT_EQ(source->coverage().registered, 17);

    sim.removeWindow(8);
    discover();  // prunes window 8
    EXPECT_EQ(source->refreshWindows().registered, 11);

    sim.addWindow(9, textEdit, {101});
    const auto now = discover();
    EXPECT_EQ(source->refreshWindows().registered, 17);
    EXPECT_EQ(source->refreshWindows().registered, 17);  // subscribed once per run
    executor.runUntilIdle();
    events.clear();
    sim.setWindowFrame(9, {50, 50, 400, 300});
    executor.runUntilIdle();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front().token, now.at(9));
}

TEST_F(MacWindowEventSourceTest, CoverageCountsWhatCouldNotBeSubscribed) {
    const struct {
        const char* name;
        std::function<void(EventWorld&)> arrange;
        int registered, unsupported, failed;
        bool running;
    } cases[] = {
        {"already registered counts",
         [](auto& w) { w.sim.application(42).addNotificationError = mac::AXError::notificationAlreadyRegistered; }, 17,
         0, 0, true},
        {"unsupported",
         [](auto& w) { w.sim.application(42).addNotificationError = mac::AXError::notificationUnsupported; }, 0, 17, 0,
         true},
        {"not implemented", [](auto& w) { w.sim.application(42).addNotificationError = mac::AXError::notImplemented; },
         0, 17, 0, true},
        {"other errors", [](auto& w) { w.sim.application(42).addNotificationError = mac::AXError::failure; }, 0, 0, 17,
         true},
        {"no observer", [](auto& w) { w.sim.application(42).observersUnavailable = true; }, 0, 0, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EventWorld w;
        w.discover();
        c.arrange(w);
        const auto coverage = w.start();
        ASSERT_TRUE(coverage.has_value());
        EXPECT_EQ(coverage->registered, c.registered);
        EXPECT_EQ(coverage->unsupported, c.unsupported);
        EXPECT_EQ(coverage->failed, c.failed);
        EXPECT_FALSE(coverage->complete() && !c.running);
        EXPECT_EQ(w.source->isRunning(), c.running);
    }
}

TEST_F(MacWindowEventSourceTest, WithoutAnObserverWorkspaceEventsStillArrive) {
    sim.application(textEdit).observersUnavailable = true;
    ASSERT_TRUE(start().has_value());
    EXPECT_EQ(source->refreshWindows().registered, 0);
    sim.setApplicationHidden(textEdit, true);
    executor.runUntilIdle();
    EXPECT_EQ(kinds(), std::vector<Kind>{Kind::eligibility});
}

}  // namespace
}  // namespace zorlan
