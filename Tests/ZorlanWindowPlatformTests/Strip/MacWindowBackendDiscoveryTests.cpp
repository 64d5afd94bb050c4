/*
 * Exercises the discovery side of MacWindowBackend: which processes it refuses, which windows it
 * answers, and how long a window's registration lasts. A discovery registers the windows it can
 * identify under a token, and later discoveries, inspections and title lookups go back to that
 * registration. Windows or applications that yield nothing are passed over with a log line,
 * written once per distinct case. Tests change the simulated Mac between discoveries and compare
 * snapshots, registered elements, recorded accessibility calls and captured log lines.
 */
#include "MacWindowBackendFixture.hpp"

namespace zorlan {
namespace {

using mac::Value;

// The first case breaks two conditions at once and expects locked, which fixes the order: the
// screen lock is checked before the accessibility permission. A case without a start time leaves
// that comparison out, so just the "another start time" case can fail on it.
TEST_F(MacWindowBackendTest, DiscoveryRefusesWithTheFirstFailingCheck) {
    const struct {
        const char* name;
        std::function<void(mac::SimulatedMac&)> edit;
        std::int32_t pid;
        std::optional<double> start;
        const char* bundleName;
        WindowDiscoveryError error;
    } cases[] = {
        {"locked and untrusted", [](auto& sim) { sim.setScreenLocked(true).setAccessibilityTrusted(false); }, textEdit,
         std::nullopt, "TextEdit", WindowDiscoveryError::locked},
        {"untrusted", [](auto& sim) { sim.setAccessibilityTrusted(false); }, textEdit, std::nullopt, "TextEdit",
         WindowDiscoveryError::permissionMissing},
        {"this program", [](auto& sim) { sim.setOwnProcess(textEdit, "com.zorlan.app"); }, textEdit, std::nullopt,
         "TextEdit", WindowDiscoveryError::unexpectedProcess},
        {"no such process", [](auto&) {}, 77, std::nullopt, "TextEdit", WindowDiscoveryError::unexpectedProcess},
        {"quit", [](auto& sim) { sim.terminateApplication(textEdit); }, textEdit, std::nullopt, "TextEdit",
         WindowDiscoveryError::unexpectedProcess},
        {"another bundle", [](auto&) {}, textEdit, std::nullopt, "Pages", WindowDiscoveryError::unexpectedProcess},
        {"another start time", [](auto&) {}, textEdit, textEditStart + 1, "TextEdit",
         WindowDiscoveryError::unexpectedProcess},
        {"no answer", [](auto& sim) { sim.application(textEdit).unresponsive = true; }, textEdit, std::nullopt,
         "TextEdit", WindowDiscoveryError::unavailable},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new world for each case keeps one edit from leaking into the next. The world also
        // takes over the log sink and clears it when destroyed, so the fixture's own logLines
        // capture nothing afterwards.
        BackendWorld world;
        c.edit(world.sim);
        const auto found = world.discover(c.pid, WindowDiscoveryGeometry::current, c.start, c.bundleName);
        ASSERT_FALSE(found.has_value());
        EXPECT_EQ(found.error(), c.error);
    }
}

TEST_F(MacWindowBackendTest, DiscoveryAcceptsUpTo512WindowsAndRefusesMore) {
    // Numbers 100 to 609 make 510 windows, and with windows 7 and 8 the application has exactly
    // 512.
    for (std::uint32_t number = 100; number < 610; ++number) sim.addWindow(number, textEdit, {101});
    const auto accepted = discover(textEdit, WindowDiscoveryGeometry::current, textEditStart);
    ASSERT_TRUE(accepted.has_value());
    EXPECT_EQ(accepted->size(), 512u);

    // The 513th window makes the whole discovery fail with an error; the list is not cut down to
    // the first 512.
    sim.addWindow(610, textEdit, {101});
    const auto refused = discover();
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), WindowDiscoveryError::unavailable);
}

TEST_F(MacWindowBackendTest, DiscoveryAnswersEachWindowAndKeepsItsTokenAcrossRediscovery) {
    const auto first = discover();
    ASSERT_TRUE(first.has_value());
    ASSERT_EQ(first->size(), 2u);
    const NativeWindowSnapshot seven = snapshotOf(*first, 7);
    EXPECT_EQ(seven.identity.processID, textEdit);
    EXPECT_EQ(seven.identity.processStartedAt, textEditStart);
    EXPECT_EQ(seven.frame, (StripRect{100, 100, 800, 600}));
    EXPECT_EQ(seven.spaceID, 101u);
    EXPECT_EQ(seven.blockReason, std::nullopt);
    EXPECT_TRUE(seven.geometryIsCurrent && seven.positionWritable && seven.sizeWritable);

    // With the number unreadable, window 7 must still be recognised by its element. The answer
    // keeps the remembered number, otherwise snapshotOf would not find it below.
    sim.window(7).windowNumberError = mac::AXError::cannotComplete;  // the number cannot be read this time
    const auto second = discover();
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(snapshotOf(*second, 7).identity.token, seven.identity.token);
    EXPECT_EQ(snapshotOf(*second, 8).identity.token, snapshotOf(*first, 8).identity.token);

    sim.window(7).windowNumberError.reset();
    sim.removeWindow(7).addWindow(7, textEdit, {101});  // re-created: a new element
    const auto third = discover();
    ASSERT_TRUE(third.has_value());
    // The same window number is not enough to inherit a token: the new element gets its own, and
    // the old identity no longer resolves. Two registered elements, not three, show that the stale
    // entry was removed as well.
    EXPECT_NE(snapshotOf(*third, 7).identity.token, seven.identity.token);
    EXPECT_EQ(backend.inspect(seven.identity), std::nullopt) << "the old registration was pruned";
    EXPECT_EQ(backend.eventElements(textEdit).size(), 2u);
}

TEST_F(MacWindowBackendTest, EmptyWindowListPrunesTheProcessAndIsLoggedOnce) {
    ASSERT_TRUE(discover().has_value());
    sim.removeWindow(7).removeWindow(8);
    // The second pass repeats the same discovery to show that it adds no log line. An application
    // without windows is a success with an empty list, not an error, and its line carries window=0
    // because no window is concerned.
    for (int pass = 0; pass < 2; ++pass) {
        const auto found = discover();
        ASSERT_TRUE(found.has_value());
        EXPECT_TRUE(found->empty());
    }
    EXPECT_TRUE(backend.eventElements(textEdit).empty());
    EXPECT_EQ(logLines, std::vector<std::string>{
                            "StripWindows discover skip app=com.apple.TextEdit window=0 reason=ax-windows-empty"});
}

TEST_F(MacWindowBackendTest, WindowsThatCannotBeRegisteredAreSkippedAndLoggedOnce) {
    // Each window fails in its own way: 20 has no readable number and is logged as 0, 21 sits on
    // layer 3, and the row of 22 names process 43 as owner, not 42. Window 8 is known but has no
    // frame to answer. The lines follow the order in which the windows were added.
    sim.addWindow(20, textEdit, {101}).addWindow(21, textEdit, {101}).addWindow(22, textEdit, {101});
    sim.window(20).windowNumberError = mac::AXError::failure;
    sim.window(21).layer = 3;
    editRow(22, mac::kCGWindowOwnerPID, Value(43));
    sim.window(8).attributeErrors["AXPosition"] = mac::AXError::cannotComplete;  // no frame ever read
    for (int pass = 0; pass < 2; ++pass) {
        const auto found = discover();
        ASSERT_TRUE(found.has_value());
        ASSERT_EQ(found->size(), 1u);
        EXPECT_EQ(found->front().identity.windowID, 7u);
    }
    EXPECT_EQ(logLines, (std::vector<std::string>{
                            "StripWindows discover skip app=com.apple.TextEdit window=8 reason=no-geometry",
                            "StripWindows discover skip app=com.apple.TextEdit window=0 reason=no-window-id",
                            "StripWindows discover skip app=com.apple.TextEdit window=21 reason=owner-or-layer",
                            "StripWindows discover skip app=com.apple.TextEdit window=22 reason=owner-or-layer",
                        }));
}

TEST_F(MacWindowBackendTest, HiddenApplicationAnswersRememberedFramesWithoutAskingIt) {
    const auto first = discover();
    ASSERT_TRUE(first.has_value());
    sim.setApplicationHidden(textEdit, true);
    // Clearing the recorded calls after the first discovery means that whatever appears later was
    // caused by the hidden one. Its frames can then come from nothing but the earlier reading.
    calls().clear();
    const auto hidden = discover();
    ASSERT_TRUE(hidden.has_value());
    EXPECT_TRUE(calls().empty());
    ASSERT_EQ(hidden->size(), 2u);
    for (const NativeWindowSnapshot& snapshot : *hidden) {
        EXPECT_EQ(snapshot.blockReason, WindowBlockReason::hidden);
        EXPECT_FALSE(snapshot.geometryIsCurrent || snapshot.positionWritable || snapshot.sizeWritable);
        EXPECT_EQ(snapshot.spaceID, std::nullopt);
        EXPECT_EQ(snapshot.frame, snapshotOf(*first, snapshot.identity.windowID).frame);
    }

    // Having nothing remembered is still a success with an empty list. Hidden windows are left out
    // until a discovery has read them while the application was visible.
    BackendWorld fresh;  // nothing remembered: nothing to answer
    fresh.sim.setApplicationHidden(textEdit, true);
    const auto none = fresh.discover();
    ASSERT_TRUE(none.has_value());
    EXPECT_TRUE(none->empty());
}

TEST_F(MacWindowBackendTest, DeferredDiscoveryReadsOnlyWindowsItHasNotSeen) {
    ASSERT_TRUE(discover().has_value());
    sim.addWindow(9, textEdit, {101});
    calls().clear();
    const auto found = discover(textEdit, WindowDiscoveryGeometry::deferred);
    ASSERT_TRUE(found.has_value());
    const NativeWindowSnapshot seven = snapshotOf(*found, 7);
    EXPECT_EQ(seven.blockReason, WindowBlockReason::unavailable);
    EXPECT_FALSE(seven.geometryIsCurrent || seven.positionWritable);
    EXPECT_EQ(seven.frame, (StripRect{100, 100, 800, 600}));
    EXPECT_EQ(snapshotOf(*found, 9).blockReason, std::nullopt) << "a new window is read";
    // The single batch read belongs to window 9. Windows 7 and 8 were read by the first discovery,
    // so they are answered from memory and marked unavailable until someone reads them again.
    EXPECT_EQ(std::count(calls().begin(), calls().end(), "batch"), 1);
}

TEST_F(MacWindowBackendTest, RegistrationIsRejectedOnceTheProcessOrBundleChanges) {
    // Two lookups of different strictness are compared. The title needs a readable window number
    // and a matching window-list row, while inspection still answers without them. Both refuse
    // once the process itself is a different one.
    const struct {
        const char* name;
        std::function<void(mac::SimulatedMac&)> edit;
        bool titled;     // full lookup (used by the title)
        bool inspected;  // lookup for reading only
    } cases[] = {
        {"unchanged", [](auto&) {}, true, true},
        {"process id reused",
         [](auto& sim) {
             // Process id, bundle and window number all match the old ones; the launch date 60
             // seconds later is what gives the new process away.
             sim.terminateApplication(textEdit);
             mac::SimApplication again;
             again.pid = textEdit;
             again.bundleIdentifier = "com.apple.TextEdit";
             again.bundleURL = "file:///Applications/TextEdit.app/";
             again.launchDate = textEditStart + 60;
             sim.addApplication(again).addWindow(7, textEdit, {101});
         },
         false, false},
        {"another bundle at the same process id",
         [](auto& sim) {
             // Here the start time is unchanged, so the bundle URL alone has to reveal that
             // another application holds the process id.
             sim.terminateApplication(textEdit);
             mac::SimApplication other;
             other.pid = textEdit;
             other.bundleURL = "file:///Applications/Pages.app/";
             other.launchDate = textEditStart;
             sim.addApplication(other).addWindow(7, textEdit, {101});
         },
         false, false},
        {"window number unreadable", [](auto& sim) { sim.window(7).windowNumberError = mac::AXError::failure; }, false,
         true},
        {"no window-list row", [](auto& sim) { sim.window(7).layer = 3; }, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BackendWorld world;
        const NativeWindowIdentity seven = world.registeredIdentity(7);
        c.edit(world.sim);
        EXPECT_EQ(world.backend.windowTitle(seven).has_value(), c.titled);
        EXPECT_EQ(world.backend.inspect(seven).has_value(), c.inspected);
    }
}

TEST_F(MacWindowBackendTest, ForgettingDropsRegistrations) {
    const NativeWindowIdentity seven = registeredIdentity(7);
    // Forgetting a different process must leave TextEdit's two registrations alone.
    backend.forget(43);
    EXPECT_EQ(backend.eventElements(textEdit).size(), 2u);
    backend.forget(textEdit);
    EXPECT_TRUE(backend.eventElements(textEdit).empty());
    EXPECT_EQ(backend.inspect(seven), std::nullopt);
    // Discovering again refills the registrations, so that forgetAll has something to drop.
    ASSERT_TRUE(discover().has_value());
    backend.forgetAll();
    EXPECT_TRUE(backend.eventElements(textEdit).empty());
}

TEST_F(MacWindowBackendTest, SkipLogStopsAfter4096DistinctKeys) {
    for (std::int32_t pid = 1000; pid < 1000 + 4097; ++pid)
        sim.addApplication(pid, "com.example.a" + std::to_string(pid), "A" + std::to_string(pid));
    // The bundle name has to match each application, since a mismatch is refused as an unexpected
    // process before a line is logged. Each application has no windows and so produces one line
    // with its own key.
    for (std::int32_t pid = 1000; pid < 1000 + 4097; ++pid)
        ASSERT_TRUE(discover(pid, WindowDiscoveryGeometry::current, std::nullopt, "A" + std::to_string(pid)));
    // The 4096 lines cover process ids 1000 to 5095. The last application, 5096, is still
    // discovered successfully but leaves no line.
    ASSERT_EQ(logLines.size(), 4096u);
    EXPECT_EQ(logLines.front(), "StripWindows discover skip app=com.example.a1000 window=0 reason=ax-windows-empty");
    EXPECT_EQ(logLines.back(), "StripWindows discover skip app=com.example.a5095 window=0 reason=ax-windows-empty");
}

}  // namespace
}  // namespace zorlan
