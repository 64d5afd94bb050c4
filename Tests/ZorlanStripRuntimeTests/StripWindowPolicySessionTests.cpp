/*
 * Pins down how a StripWindowPolicySession decides which windows float, which stay out of the
 * strip and where a released window lands. The helpers build a small fixed world: two running
 * applications, one display, and windows that are movable and current until a test changes them.
 * Tests pass snapshots to record, which leaves admission frames and fixed-size marks in the
 * session, then combine these with rules and overrides and read back suppressed windows, floating
 * lists or release frames. Overrides are looked up by token inside one session and move to another
 * by native lifetime.
 */
#include "ZorlanStripRuntime/StripWindowPolicySession.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <vector>

#include "ZorlanFoundation/Localization.hpp"
#include "ZorlanStripCoreTests/StripFixtures.hpp"

namespace zorlan {
namespace {

using fixtures::token;
using Snapshots = StripWindowPolicySession::Snapshots;

constexpr double policyStarted = 1'700'000'000;
constexpr std::int32_t editor = 100;   // com.example.editor, named "Editor"
constexpr std::int32_t viewer = 200;   // com.example.viewer, without a name
constexpr std::int32_t unknown = 300;  // not among the processes

// Desktop 7 here equals the one reading() gives its windows, so a window counts as being elsewhere
// only after a test changes its spaceID. The default viewport spans x 0 to 1440 and y 25 to 900;
// the edge cases below are computed from those numbers.
NativePlacementContext context(StripRect viewport = {0, 25, 1440, 875}) {
    const NativeDisplay display{1, {0, 0, 1440, 900}, {0, 25, 1440, 875}, 7};
    return NativePlacementContext{1, 7, viewport, {display}};
}

StripCatalogProcess process(std::int32_t pid, const char* path, std::optional<std::string> bundle,
                            std::optional<std::string> name) {
    return StripCatalogProcess(pid, *FileUrl::fromPath(path, true), policyStarted, std::move(bundle), std::move(name));
}

std::vector<StripCatalogProcess> processes() {
    return {process(editor, "/Applications/Editor.app", "com.example.editor", "Editor"),
            process(viewer, "/Applications/Viewer.app", "com.example.viewer", std::nullopt)};
}

// Token and window number both come from n, and the start time equals the one in process(), so a
// reading belongs to the listed process with the same pid. A test that needs a second lifetime for
// one window has to change the identity by hand.
NativeWindowSnapshot reading(std::uint32_t n, std::int32_t pid = editor, StripRect frame = {100, 100, 400, 300}) {
    return NativeWindowSnapshot{
        NativeWindowIdentity{token(n), pid, n, policyStarted}, frame, 7, true, true, std::nullopt, true};
}

Snapshots snapshotsOf(std::initializer_list<NativeWindowSnapshot> readings) {
    Snapshots snapshots;
    for (const auto& r : readings) snapshots.emplace(r.identity.token, r);
    return snapshots;
}

// A rule names a bundle while a window carries only a pid, so the rule reaches a window through
// the process list that session() loads.
StripWindowPolicy policyWith(const char* bundle, StripAppDisposition disposition) {
    const StripApplicationRule rules[] = {{bundle, disposition}};
    return *StripWindowPolicy::make(rules);
}

StripWindowPolicySession session(StripWindowPolicy policy = {}) {
    StripWindowPolicySession s(std::move(policy));
    s.updateProcesses(processes());
    return s;
}

TEST(StripWindowPolicySessionTest, RefusesATooLongOrAmbiguousProcessListButEmptiesOnAnEmptyOne) {
    auto s = session();
    std::vector<StripCatalogProcess> many;
    // The 129 pids include 100, the editor's, so a partly applied list would show up as a changed
    // size or a changed editor entry.
    for (std::int32_t pid = 1; pid <= 129; ++pid) many.push_back(process(pid, "/Applications/A.app", "a", "A"));
    s.updateProcesses(many);
    EXPECT_EQ(s.processes().size(), 2u);

    // One repeated pid is enough to refuse the whole list: the session cannot tell which entry is
    // right, so the earlier "Editor" entry stays.
    auto twice = processes();
    twice.push_back(process(editor, "/Applications/Other.app", "com.example.other", "Other"));
    s.updateProcesses(twice);
    EXPECT_EQ(s.processes().at(editor).applicationName, "Editor");

    // Dropping one entry leaves 128, the largest list that is accepted, and it replaces the former
    // two processes instead of adding to them.
    many.pop_back();
    s.updateProcesses(many);
    EXPECT_EQ(s.processes().size(), 128u);

    // An empty list is a valid answer, unlike the refused ones above, and clears what was known.
    s.updateProcesses({});
    EXPECT_TRUE(s.processes().empty());
}

// The left and top edges belong to the viewport, the right and bottom edges do not. For a 400 by
// 300 window, x -200 puts the centre at 0 and y -125 puts it at 25, both admitted; x 1240 gives
// 1440 and y 750 gives 900, both refused.
TEST(StripWindowPolicySessionTest, AdmissionFramesNeedTheCentreInsideTheHalfOpenViewport) {
    const struct {
        const char* name;
        StripRect frame;
        bool admitted;
    } cases[] = {
        {"inside", {100, 100, 400, 300}, true},
        {"centre on the left edge", {-200, 100, 400, 300}, true},
        {"centre on the top edge", {100, -125, 400, 300}, true},
        {"centre on the right edge", {1240, 100, 400, 300}, false},
        {"centre on the bottom edge", {100, 750, 400, 300}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = session();
        s.record(snapshotsOf({reading(1, editor, c.frame)}), context());
        EXPECT_EQ(s.admissionFrames().contains(token(1)), c.admitted);
    }
}

TEST(StripWindowPolicySessionTest, KeepsTheFirstAdmissionFrameAndSizeMarksOfMovableWindowsOnly) {
    auto s = session();
    // The centre lies at 2000 + 200 = 2200, beyond the right edge at 1440. The window gets no
    // admission frame, yet its fixed size is still noted, so the two records are independent of
    // each other.
    auto window = reading(1, editor, {2000, 100, 400, 300});
    window.sizeWritable = false;
    s.record(snapshotsOf({window}), context());
    EXPECT_FALSE(s.admissionFrames().contains(token(1)));
    EXPECT_TRUE(s.fixedSize().contains(token(1)));

    // Seen inside later: admitted there, and never again replaced.
    window.frame = {300, 100, 400, 300};
    // A window that cannot be moved may still be admitted by its frame, but its sizeWritable flag
    // is ignored: the mark from the first reading must survive although the flag now says true.
    window.positionWritable = false;
    window.sizeWritable = true;
    s.record(snapshotsOf({window}), context());
    EXPECT_EQ(s.admissionFrames().at(token(1)), (StripRect{300, 100, 400, 300}));
    EXPECT_TRUE(s.fixedSize().contains(token(1)));  // an immovable reading leaves the mark alone

    // Movable again and resizable, this reading clears the mark. The admission frame stays at x
    // 300 although the window now sits at 500, because the release origin must be where the window
    // was first seen inside.
    window.frame = {500, 100, 400, 300};
    window.positionWritable = true;
    s.record(snapshotsOf({window}), context());
    EXPECT_EQ(s.admissionFrames().at(token(1)), (StripRect{300, 100, 400, 300}));
    EXPECT_FALSE(s.fixedSize().contains(token(1)));

    // Unusable readings change nothing; stale geometry or another desktop give no admission frame.
    auto stale = reading(2, editor);
    stale.geometryIsCurrent = false;
    stale.sizeWritable = false;
    auto elsewhere = reading(3, editor);
    elsewhere.spaceID = 8;
    s.record(snapshotsOf({stale, elsewhere}), context());
    EXPECT_FALSE(s.fixedSize().contains(token(2)));
    EXPECT_FALSE(s.admissionFrames().contains(token(2)));
    EXPECT_FALSE(s.admissionFrames().contains(token(3)));

    // The admission frame is kept until forget is called for its token; a later reading alone does
    // not replace it.
    s.forget({token(1)});
    EXPECT_FALSE(s.admissionFrames().contains(token(1)));
}

TEST(StripWindowPolicySessionTest, SuppressesFloatingAndExcludedWindows) {
    // The order of precedence under test: an excluded rule beats a managed override, an override
    // beats a floating rule and the fixed-size mark, and without an override either of those two
    // is enough to suppress the window.
    const struct {
        const char* name;
        StripWindowPolicy policy;
        std::optional<StripWindowOverride> override;
        bool fixedSize;
        bool suppressed;
    } cases[] = {
        {"ordinary window", {}, std::nullopt, false, false},
        {"fixed size", {}, std::nullopt, true, true},
        {"fixed size, managed override", {}, StripWindowOverride::managed, true, false},
        // A managed rule is no rule at all, so a fixed-size window of that application still floats.
        {"fixed size, managed rule", policyWith("com.example.editor", StripAppDisposition::managed), std::nullopt, true,
         true},
        {"floating rule", policyWith("com.example.editor", StripAppDisposition::floating), std::nullopt, false, true},
        {"floating rule, managed override", policyWith("com.example.editor", StripAppDisposition::floating),
         StripWindowOverride::managed, false, false},
        {"excluded, managed override", policyWith("com.example.editor", StripAppDisposition::excluded),
         StripWindowOverride::managed, false, true},
        {"floating override", {}, StripWindowOverride::floating, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = session();
        auto window = reading(1);
        window.sizeWritable = !c.fixedSize;
        const auto snapshots = snapshotsOf({window});
        // record has to run before suppressed is asked, since it is what turns sizeWritable ==
        // false into the fixed-size mark.
        s.record(snapshots, context());
        // The override is set while no rule exists, because an excluded rule would refuse it and
        // the "excluded, managed override" case could not be built.
        if (c.override) {
            ASSERT_TRUE(s.setOverride(window.identity, *c.override));
        }
        // The empty snapshot list matters: a rule change drops the overrides of affected windows
        // that are listed, which would remove the very override the case is about.
        s.setPolicy(c.policy, {});
        EXPECT_EQ(s.suppressed(snapshots).contains(token(1)), c.suppressed);
    }
}

TEST(StripWindowPolicySessionTest, ARuleChangeDropsTheOverridesOfTheApplicationsItChanges) {
    // Only a change that alters the effective treatment drops overrides. Going from no rule to
    // managed changes nothing, so the choice for window 1 is kept there.
    const struct {
        const char* name;
        StripAppDisposition to;
        bool kept;
    } cases[] = {
        {"none to floating", StripAppDisposition::floating, false},
        {"none to excluded", StripAppDisposition::excluded, false},
        {"none to managed", StripAppDisposition::managed, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = session();
        for (const auto& w : {reading(1, editor), reading(2, viewer), reading(3, editor)})
            ASSERT_TRUE(s.setOverride(w.identity, StripWindowOverride::floating));
        // Window 3 is not listed, so its choice stays whatever the rule.
        s.setPolicy(policyWith("com.example.editor", c.to), snapshotsOf({reading(1, editor), reading(2, viewer)}));
        // Window 1 follows the case, window 2 belongs to an application the rule does not name,
        // and window 3 shares the editor's pid but was absent from the snapshots.
        EXPECT_EQ(s.overrides().contains(token(1)), c.kept);
        EXPECT_TRUE(s.overrides().contains(token(2)));
        EXPECT_TRUE(s.overrides().contains(token(3)));
        EXPECT_EQ(s.policy(), policyWith("com.example.editor", c.to));
    }
}

TEST(StripWindowPolicySessionTest, RefusesAnOverrideForAnExcludedApplication) {
    auto s = session(policyWith("com.example.editor", StripAppDisposition::excluded));
    // The refusal is reported by the return value and leaves no entry behind. The viewer has no
    // rule, and pid 300 has no process and hence no bundle a rule could match, so both of those
    // accept an override.
    EXPECT_FALSE(s.setOverride(reading(1, editor).identity, StripWindowOverride::managed));
    EXPECT_TRUE(s.overrides().empty());
    EXPECT_TRUE(s.setOverride(reading(2, viewer).identity, StripWindowOverride::managed));
    EXPECT_TRUE(s.setOverride(reading(3, unknown).identity, StripWindowOverride::floating));
    EXPECT_EQ(s.overrides().size(), 2u);
}

TEST(StripWindowPolicySessionTest, CarriesOverridesAcrossStripsByWindowLifetime) {
    auto old = session();
    ASSERT_TRUE(old.setOverride(reading(1, editor).identity, StripWindowOverride::floating));
    ASSERT_TRUE(old.setOverride(reading(2, viewer).identity, StripWindowOverride::managed));
    ASSERT_TRUE(old.setOverride(reading(9, viewer).identity, StripWindowOverride::managed));  // not listed below
    // Tokens mean nothing to another session, so the overrides are rekeyed by pid, process start
    // and window number. Those come from the snapshots, which is why window 9, absent here, is
    // left out.
    const auto remembered = old.lifetimeOverrides(snapshotsOf({reading(1, editor), reading(2, viewer)}));
    ASSERT_EQ(remembered.size(), 2u);
    EXPECT_EQ(remembered.at(StripNativeLifetime{editor, policyStarted, 1}), StripWindowOverride::floating);

    // The next strip knows the same windows under new tokens; the viewer became excluded meanwhile, and the editor
    // window 1 also appears under a restarted process.
    auto next = session(policyWith("com.example.viewer", StripAppDisposition::excluded));
    auto renamed = reading(1, editor);
    renamed.identity.token = token(101);
    auto excluded = reading(2, viewer);
    excluded.identity.token = token(102);
    auto restarted = reading(1, editor);
    restarted.identity.token = token(103);
    restarted.identity.processStartedAt = policyStarted + 60;
    // Only window 101 gets its override back. Window 102 matches a remembered lifetime but its
    // application is now excluded, and 103 has the same pid and number but a start time 60 seconds
    // later, so it is a different lifetime.
    next.restoreOverrides(remembered, snapshotsOf({renamed, excluded, restarted}));
    EXPECT_EQ(next.overrides().size(), 1u);
    EXPECT_EQ(next.overrides().at(token(101)), StripWindowOverride::floating);
}

TEST(StripWindowPolicySessionTest, ListsFloatingWindowsByWindowNumberWithTheirApplicationNames) {
    // One expected name below is a literal fallback text, so the string table is emptied first to
    // keep the result independent of other tests.
    StringTable::clear();
    auto s = session(policyWith("com.example.editor", StripAppDisposition::floating));
    auto unknownApp = reading(5, unknown);
    ASSERT_TRUE(s.setOverride(unknownApp.identity, StripWindowOverride::floating));
    auto viewerWindow = reading(3, viewer);
    ASSERT_TRUE(s.setOverride(viewerWindow.identity, StripWindowOverride::floating));
    const auto managedWindow = reading(4, editor);
    ASSERT_TRUE(s.setOverride(managedWindow.identity, StripWindowOverride::managed));
    auto gone = reading(7, editor, {300, 100, 400, 300});
    // Its centre at x 2200 is outside and it was never recorded, so it stays off the list even
    // though the editor's rule makes it float.
    auto neverInside = reading(2, editor, {2000, 100, 400, 300});
    // Only this window is recorded. Windows 3 and 5 are listed without an admission frame because
    // their centres are inside now; window 7 is listed by its admission frame after it changed
    // desktop.
    s.record(snapshotsOf({gone}), context());
    gone.spaceID = 8;                                     // left for another desktop after it was admitted
    auto large = reading(1, editor, {0, 25, 1441, 300});  // no admission frame: its centre is inside

    const auto list =
        s.floating(snapshotsOf({unknownApp, viewerWindow, managedWindow, gone, neverInside, large}), context());
    // The flag is false where releaseFrame would have no answer: window 1 is 1441 wide in a 1440
    // viewport and window 7 is on another desktop. The viewer has no name, so "Viewer" comes from
    // its path; pid 300 is unknown and gets the fallback.
    const std::vector<StripFloatingWindow> expected{
        {token(1), "Editor", false},
        {token(3), "Viewer", true},
        {token(5), "Приложение", true},
        {token(7), "Editor", false},
    };
    EXPECT_EQ(list, expected);
}

TEST(StripWindowPolicySessionTest, ReleaseFrameKeepsAWindowInsideOrClampsItsAdmissionOriginIn) {
    // A window wholly inside stays where it is, rounded, so 100.4 and 99.5 both become 100.
    // Otherwise the rounded admission origin (200, 50) is used and clamped: a viewport starting at
    // 300 moves x from 200 to 300. In the last case the whole points between 0.5 and 1440.5 run
    // from 1 to 1440, a width of 1439, so a 1440 wide window has no place.
    const struct {
        const char* name;
        std::function<void(NativeWindowSnapshot&)> change;
        StripRect viewport;
        std::optional<StripRect> released;
    } cases[] = {
        {"wholly inside, rounded",
         [](auto& s) {
             s.frame = {100.4, 99.5, 400, 300};
         },
         {0, 25, 1440, 875},
         StripRect{100, 100, 400, 300}},
        {"partly outside, admission origin",
         [](auto& s) {
             s.frame = {1300, 100, 400, 300};
         },
         {0, 25, 1440, 875},
         StripRect{200, 50, 400, 300}},
        {"admission origin clamped in",
         [](auto& s) {
             s.frame = {1300, 100, 400, 300};
         },
         {300, 25, 1140, 875},
         StripRect{300, 50, 400, 300}},
        {"too wide",
         [](auto& s) {
             s.frame = {0, 25, 1441, 300};
         },
         {0, 25, 1440, 875},
         std::nullopt},
        {"too tall",
         [](auto& s) {
             s.frame = {0, 25, 400, 876};
         },
         {0, 25, 1440, 875},
         std::nullopt},
        {"another desktop", [](auto& s) { s.spaceID = 8; }, {0, 25, 1440, 875}, std::nullopt},
        {"not movable", [](auto& s) { s.positionWritable = false; }, {0, 25, 1440, 875}, std::nullopt},
        {"stale", [](auto& s) { s.geometryIsCurrent = false; }, {0, 25, 1440, 875}, std::nullopt},
        {"viewport wide, fractional x",
         [](auto& s) {
             s.frame = {0.5, 25, 1440, 300};
         },
         {0.5, 25, 1440, 875},
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = session();
        auto window = reading(1, editor, {200.4, 49.6, 400, 300});  // admitted here
        s.record(snapshotsOf({window}), context());
        // The change comes after record, so the admission origin remains 200.4, 49.6 whatever the
        // case does to the current frame.
        c.change(window);
        auto ctx = context(c.viewport);
        ctx.displays[0].usable = {0, 25, 1440, 875};
        EXPECT_EQ(s.releaseFrame(window, ctx), c.released);
    }
    // Without an admission frame a window partly outside is clamped in from its own origin.
    auto s = session();
    // The right edge allows x up to 1440 - 400 = 1040, and y 10 is brought down to the viewport
    // top at 25.
    EXPECT_EQ(s.releaseFrame(reading(1, editor, {1300, 10, 400, 300}), context()), (StripRect{1040, 25, 400, 300}));
}

}  // namespace
}  // namespace zorlan
