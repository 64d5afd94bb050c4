#include "MacWindowBackendFixture.hpp"

namespace zorlan {
namespace {

using mac::AXError;

const auto allow = [](const NativeWindowSnapshot&) -> std::optional<WindowBlockReason> { return std::nullopt; };

TEST_F(MacWindowBackendTest, WritesWithUnusableValuesAreRefusedBeforeAnyAccessibilityCall) {
    const NativeWindowIdentity seven = registeredIdentity(7);
    const NativeWindowSnapshot verified = *backend.inspect(seven);
    const double nan = std::nan(""), inf = INFINITY;
    const struct {
        const char* name;
        std::function<std::optional<WindowBlockReason>()> write;  // the reason it is blocked with
        WindowBlockReason reason;
    } cases[] = {
        {"position NaN", [&] { return backend.setPosition(seven, nan, 0, allow).reason(); },
         WindowBlockReason::identityChanged},
        {"position infinite", [&] { return backend.setPosition(seven, 0, inf, allow).reason(); },
         WindowBlockReason::identityChanged},
        {"size zero width", [&] { return backend.setSize(seven, 0, 100, allow).reason(); },
         WindowBlockReason::identityChanged},
        {"size negative height", [&] { return backend.setSize(seven, 100, -1, allow).reason(); },
         WindowBlockReason::identityChanged},
        {"size infinite", [&] { return backend.setSize(seven, inf, 100, allow).reason(); },
         WindowBlockReason::identityChanged},
        {"scrolling NaN",
         [&] {
             return backend.submitPosition(seven, nan, 0, [](auto&) { return NativePositionDecision::submit(); })
                 .reason();
         },
         WindowBlockReason::missingWindow},
        {"verified infinite", [&] { return backend.writeVerifiedPosition(seven, -inf, 0, verified).reason(); },
         WindowBlockReason::identityChanged},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        calls().clear();
        EXPECT_EQ(c.write(), c.reason);
        EXPECT_TRUE(calls().empty());
    }
    EXPECT_EQ(sim.window(7).frame, (mac::Rect{100, 100, 800, 600}));
}

TEST_F(MacWindowBackendTest, GuardedWritesLandAndMapAccessibilityErrors) {
    const NativeWindowIdentity seven = registeredIdentity(7);
    EXPECT_EQ(backend.setPosition(seven, 200, 150, allow), NativeWriteResult::written());
    EXPECT_EQ(backend.setSize(seven, 640, 480, allow), NativeWriteResult::written());
    EXPECT_EQ(sim.window(7).frame, (mac::Rect{200, 150, 640, 480}));

    const struct {
        const char* name;
        AXError error;
        NativeWriteResult result;
    } cases[] = {
        {"no answer", AXError::cannotComplete, NativeWriteResult::unknown()},
        {"refused", AXError::failure, NativeWriteResult::rejected()},
        {"element invalid", AXError::invalidUIElement, NativeWriteResult::rejected()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim.window(7).writeError = c.error;
        EXPECT_EQ(backend.setPosition(seven, 10, 30, allow), c.result);
        EXPECT_EQ(backend.setSize(seven, 300, 300, allow), c.result);
        EXPECT_EQ(backend.focus(seven, NativeFocusStep::raise, allow), c.result);
    }
}

TEST_F(MacWindowBackendTest, ScopeFilterAndAuthorizationRefuseBeforeTheWrite) {
    const NativeWindowIdentity seven = registeredIdentity(7);
    int asked = 0;
    const NativeWriteAuthorization refuse = [&](const NativeWindowSnapshot& snapshot) {
        ++asked;
        EXPECT_EQ(snapshot.identity, seven);
        return std::optional(WindowBlockReason::notMovable);
    };
    EXPECT_EQ(backend.setPosition(seven, 300, 300, refuse), NativeWriteResult::blocked(WindowBlockReason::notMovable));
    EXPECT_EQ(asked, 1);

    backend.setScopeAllowsMutation([](const NativeWindowSnapshot&) { return false; });
    calls().clear();
    EXPECT_EQ(backend.setPosition(seven, 300, 300, refuse), NativeWriteResult::blocked(WindowBlockReason::staleLease));
    EXPECT_EQ(backend.focus(seven, NativeFocusStep::main, refuse),
              NativeWriteResult::blocked(WindowBlockReason::staleLease));
    bool decided = false;
    EXPECT_EQ(backend
                  .submitPosition(seven, 300, 300,
                                  [&](auto&) {
                                      decided = true;
                                      return NativePositionDecision::submit();
                                  })
                  .reason(),
              WindowBlockReason::staleLease);
    EXPECT_EQ(backend.writeVerifiedPosition(seven, 300, 300, *backend.inspect(seven)),
              NativeWriteResult::blocked(WindowBlockReason::staleLease));
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(decided);
    EXPECT_EQ(std::count_if(calls().begin(), calls().end(), [](const std::string& c) { return c.starts_with("set "); }),
              0);
    EXPECT_EQ(sim.window(7).frame, (mac::Rect{100, 100, 800, 600}));
}

TEST_F(MacWindowBackendTest, ScrollingWriteFollowsTheDecision) {
    const NativeWindowIdentity seven = registeredIdentity(7);
    calls().clear();
    const auto unchanged =
        backend.submitPosition(seven, 100, 100, [](auto&) { return NativePositionDecision::unchanged(); });
    EXPECT_EQ(unchanged.kind(), NativePositionResult::Kind::unchanged);
    EXPECT_EQ(unchanged.snapshot()->frame, (StripRect{100, 100, 800, 600}));
    EXPECT_EQ(std::count(calls().begin(), calls().end(), "set AXPosition"), 0);

    const auto blocked = backend.submitPosition(
        seven, 100, 100, [](auto&) { return NativePositionDecision::blocked(WindowBlockReason::unsafePlacement); });
    EXPECT_EQ(blocked.reason(), WindowBlockReason::unsafePlacement);

    const auto submitted =
        backend.submitPosition(seven, 400, 200, [](auto&) { return NativePositionDecision::submit(); });
    EXPECT_EQ(submitted.kind(), NativePositionResult::Kind::submitted);
    EXPECT_EQ(submitted.snapshot()->frame, (StripRect{100, 100, 800, 600})) << "the reading before the write";
    EXPECT_EQ(sim.window(7).frame, (mac::Rect{400, 200, 800, 600}));

    sim.application(textEdit).unresponsive = true;
    EXPECT_EQ(backend.submitPosition(seven, 500, 200, [](auto&) { return NativePositionDecision::submit(); }).kind(),
              NativePositionResult::Kind::unknown);
}

TEST_F(MacWindowBackendTest, AfterTheApplicationQuitOnlyTheVerifiedWriteStillTries) {
    const NativeWindowIdentity seven = registeredIdentity(7);
    const NativeWindowSnapshot verified = *backend.inspect(seven);
    EXPECT_EQ(backend.writeVerifiedPosition(seven, 120, 120, verified), NativeWriteResult::written());
    sim.window(7).writeError = AXError::cannotComplete;
    EXPECT_EQ(backend.writeVerifiedPosition(seven, 120, 120, verified), NativeWriteResult::unknown());
    NativeWindowSnapshot other = verified;
    other.identity.windowID = 8;
    EXPECT_EQ(backend.writeVerifiedPosition(seven, 120, 120, other),
              NativeWriteResult::blocked(WindowBlockReason::identityChanged));

    sim.terminateApplication(textEdit);
    EXPECT_EQ(backend.setPosition(seven, 0, 30, allow), NativeWriteResult::blocked(WindowBlockReason::identityChanged));
    EXPECT_EQ(backend.setSize(seven, 300, 300, allow), NativeWriteResult::blocked(WindowBlockReason::identityChanged));
    EXPECT_EQ(backend.focus(seven, NativeFocusStep::frontmost, allow),
              NativeWriteResult::blocked(WindowBlockReason::identityChanged));
    EXPECT_EQ(backend.submitPosition(seven, 0, 30, [](auto&) { return NativePositionDecision::submit(); }).reason(),
              WindowBlockReason::missingWindow);
    EXPECT_EQ(backend.writeVerifiedPosition(seven, 0, 30, verified),
              NativeWriteResult::blocked(WindowBlockReason::missingWindow));
}

TEST_F(MacWindowBackendTest, FocusStepsWriteTheApplicationOrTheWindow) {
    const NativeWindowIdentity eight = registeredIdentity(8);
    const struct {
        NativeFocusStep step;
        const char* call;
    } cases[] = {
        {NativeFocusStep::frontmost, "set AXFrontmost on application"},
        {NativeFocusStep::focusedWindow, "set AXFocusedWindow on application"},
        {NativeFocusStep::main, "set AXMain"},
        {NativeFocusStep::raise, "action AXRaise"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(toString(c.step));
        calls().clear();
        EXPECT_EQ(backend.focus(eight, c.step, allow), NativeWriteResult::written());
        ASSERT_FALSE(calls().empty());
        EXPECT_EQ(calls().back(), c.call);
    }
    EXPECT_TRUE(backend.isFocused(eight));
}

TEST_F(MacWindowBackendTest, FocusIsTheFrontmostApplicationsFocusedRegisteredWindow) {
    sim.addApplication(50, "com.example.Other", "Other").addWindow(30, 50, {101});
    const NativeWindowIdentity seven = registeredIdentity(7);
    const NativeWindowIdentity eight = snapshotOf(*discover(), 8).identity;
    const std::vector<NativeWindowIdentity> both{seven, eight};

    sim.setFrontmostApplication(50);  // TextEdit's own focused window is 7, but TextEdit is in the background
    EXPECT_FALSE(backend.isFocused(seven));
    calls().clear();
    EXPECT_EQ(backend.focusedIdentity(both), std::nullopt);
    EXPECT_TRUE(calls().empty()) << "no application element is asked";

    sim.setFrontmostApplication(textEdit);
    EXPECT_TRUE(backend.isFocused(seven));
    EXPECT_FALSE(backend.isFocused(eight));
    EXPECT_EQ(backend.focusedIdentity(both), seven);
    EXPECT_EQ(backend.focusedIdentity(std::vector<NativeWindowIdentity>{eight}), std::nullopt);
    sim.setScreenLocked(true);
    EXPECT_EQ(backend.focusedIdentity(both), std::nullopt);
}

TEST_F(MacWindowBackendTest, TitleIsTrimmedAndCutTo512Characters) {
    const NativeWindowIdentity seven = registeredIdentity(7);
    const struct {
        std::string title;
        std::optional<std::string> answered;
    } cases[] = {
        {"  Report.txt \n", "Report.txt"},
        {"   ", std::nullopt},
        {std::string(600, 'x'), std::string(512, 'x')},
        {std::string(511, 'x') + "é", std::string(511, 'x') + "é"},
    };
    for (const auto& c : cases) {
        sim.window(7).title = c.title;
        EXPECT_EQ(backend.windowTitle(seven), c.answered);
    }
    sim.setAccessibilityTrusted(false);
    EXPECT_EQ(backend.windowTitle(seven), std::nullopt);
}

TEST_F(MacWindowBackendTest, RestorationMetadataKeepsOnlySafeDocumentsAndShortIdentifiers) {
    const NativeWindowIdentity seven = registeredIdentity(7);
    const struct {
        const char* name;
        mac::Value document;
        std::optional<std::string> kept;
    } documents[] = {
        {"file with parent component", "file:///Users/me/docs/../Report.txt", "file:///Users/me/Report.txt"},
        {"web address", "https://example.com/a?b=1", "https://example.com/a?b=1"},
        {"upper-case scheme", "HTTP://example.com/", "HTTP://example.com/"},
        {"web address with a user", "https://me@example.com/a", std::nullopt},
        {"web address with a password", "http://me:secret@example.com/", std::nullopt},
        {"other scheme", "ftp://example.com/a", std::nullopt},
        {"no scheme", "/Users/me/Report.txt", std::nullopt},
        {"not text", mac::Url{"file:///Users/me/Report.txt"}, std::nullopt},
        {"too long", "https://example.com/" + std::string(8200, 'a'), std::nullopt},
    };
    for (const auto& c : documents) {
        SCOPED_TRACE(c.name);
        sim.window(7).document = c.document;
        const auto metadata = backend.restorationMetadata(seven);
        ASSERT_TRUE(metadata.has_value());
        EXPECT_EQ(metadata->document, c.kept);
        EXPECT_EQ(metadata->application, "file:///Applications/TextEdit.app/");
        EXPECT_EQ(metadata->bundleIdentifier, "com.apple.TextEdit");
        EXPECT_EQ(metadata->boot, mac::SimulatedMac::defaultBootSession());
    }

    sim.window(7).attributeValues["AXIdentifier"] = mac::Value(" " + std::string(512, 'i') + " ");
    EXPECT_EQ(backend.restorationMetadata(seven)->identifier, std::string(512, 'i'));
    sim.window(7).attributeValues["AXIdentifier"] = mac::Value(std::string(513, 'i'));
    EXPECT_EQ(backend.restorationMetadata(seven)->identifier, std::nullopt) << "dropped, not cut";

    sim.setBootSessionValue(std::nullopt);
    BackendWorld noBoot;
    noBoot.sim.setBootSessionValue(std::nullopt);
    EXPECT_EQ(noBoot.backend.restorationMetadata(noBoot.registeredIdentity(7)), std::nullopt);
}

}  // namespace
}  // namespace zorlan
