/*
 * Exercises the table that says which strip owns which window. A strip asks admits to take a
 * window in, which may hand it over from another strip, and permits to learn whether it may move
 * that window right now. Owners are keyed by a window's native lifetime, registrations by strip
 * scope with the tokens each strip uses, and the tests check both tables because a refused call
 * must change neither. The snapshots start from one eligible window, and a test then alters the
 * facts it is about.
 */
#include "ZorlanStripRuntime/StripWorkspaceClaims.hpp"

#include <gtest/gtest.h>

#include <cstdint>

#include "ZorlanStripCoreTests/StripFixtures.hpp"

namespace zorlan {
namespace {

using fixtures::token;

// Shared by the snapshots, so they all describe one lifetime until a test shifts the start time.
constexpr double claimsStarted = 1'700'000'000;

// Two displays side by side, each showing one desktop: strip A lives on display 1, Space 7; strip B on display 2,
// Space 9.
const NativeDisplay left{1, {0, 0, 1440, 900}, {0, 25, 1440, 875}, 7};
const NativeDisplay right{2, {1440, 0, 1920, 1080}, {1440, 25, 1920, 1055}, 9};
// Each context carries its own usable area as viewport but the list of both displays, so a frame
// crossing onto the neighbour can be told apart from one that stays at home.
const NativePlacementContext stripA{1, 7, left.usable, {left, right}};
const NativePlacementContext stripB{2, 9, right.usable, {left, right}};

// Window 5 of process 100, known to a strip under `tokenNumber`, on Space 7 inside display 1.
NativeWindowSnapshot window(std::uint32_t tokenNumber = 1) {
    return NativeWindowSnapshot{
        {token(tokenNumber), 100, 5, claimsStarted}, {100, 100, 400, 300}, 7, true, true, std::nullopt, true};
}

// The same window after the user moved it onto display 2's desktop.
NativeWindowSnapshot movedToB(std::uint32_t tokenNumber) {
    NativeWindowSnapshot moved = window(tokenNumber);
    // 1600 + 400 = 2000 lies wholly within display 2, which spans 1440 to 3360. The Space has to
    // change as well, since a window counts for B only on B's desktop.
    moved.frame = {1600, 100, 400, 300};
    moved.spaceID = 9;
    return moved;
}

TEST(StripWorkspaceClaimsTest, AWindowChangesHandsOnlyWhenEligibleAtItsNewStrip) {
    StripWorkspaceClaims claims;
    ASSERT_TRUE(claims.admits(window(1), stripA));
    EXPECT_TRUE(claims.permits(window(1), stripA));
    // Tokens 1 and 2 name the same window: a token is one strip's own label and takes no part in
    // ownership.
    EXPECT_FALSE(claims.permits(window(2), stripB));
    EXPECT_FALSE(claims.admits(window(2), stripB));  // not on B's desktop: refused, nothing changes
    EXPECT_EQ(claims.owners().at(StripNativeLifetime::of(window(1).identity)), StripRuntimeScope::of(stripA));
    EXPECT_FALSE(claims.registrations().contains(StripRuntimeScope::of(stripB)));

    ASSERT_TRUE(claims.admits(movedToB(2), stripB));
    EXPECT_TRUE(claims.permits(movedToB(2), stripB));
    EXPECT_FALSE(claims.permits(movedToB(1), stripA));
    EXPECT_FALSE(claims.permits(window(1), stripA));  // even back on A's desktop, A no longer owns it

    claims.forget(token(1), stripA);  // A's old registration goes; B keeps the window
    EXPECT_TRUE(claims.permits(movedToB(2), stripB));
    // The emptied set stays in the table after forget, whereas release removes the strip's key
    // altogether.
    EXPECT_TRUE(claims.registrations().at(StripRuntimeScope::of(stripA)).empty());
}

TEST(StripWorkspaceClaimsTest, TheOwnerIsAdmittedWithoutTheEligibilityTest) {
    StripWorkspaceClaims claims;
    ASSERT_TRUE(claims.admits(window(1), stripA));
    NativeWindowSnapshot unusable = window(3);  // a new token for the same window, and nothing of it readable
    unusable.geometryIsCurrent = false;
    unusable.spaceID.reset();
    EXPECT_TRUE(claims.admits(unusable, stripA));
    // Token 1 stays registered next to token 3, although both stand for one window.
    EXPECT_EQ(claims.registrations().at(StripRuntimeScope::of(stripA)).size(), 2u);
    EXPECT_FALSE(claims.permits(unusable, stripA));  // owning is not enough to move it
}

TEST(StripWorkspaceClaimsTest, PermitsOnlyWhatTheOwnerMayStillMove) {
    const struct {
        const char* name;
        void (*change)(NativeWindowSnapshot&);
        bool permitted;
    } cases[] = {
        {"as admitted", [](NativeWindowSnapshot&) {}, true},
        {"mostly outside the viewport",
         [](NativeWindowSnapshot& s) {
             // 1430 + 10 = 1440 ends exactly on the border with display 2, and touching it is
             // still permitted. The case with x 1300 keeps width 400 and ends at 1700, 260 points
             // beyond the border.
             s.frame.x = 1430;
             s.frame.width = 10;
         },
         true},
        {"moved to another Space", [](NativeWindowSnapshot& s) { s.spaceID = 8; }, false},
        {"reaching onto the other display", [](NativeWindowSnapshot& s) { s.frame.x = 1300; }, false},
        {"geometry not current", [](NativeWindowSnapshot& s) { s.geometryIsCurrent = false; }, false},
        {"blocked", [](NativeWindowSnapshot& s) { s.blockReason = WindowBlockReason::minimized; }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StripWorkspaceClaims claims;
        // Admission comes before the change, so a refusal below can come only from permits looking
        // at the window's present state.
        ASSERT_TRUE(claims.admits(window(), stripA));
        NativeWindowSnapshot now = window();
        c.change(now);
        EXPECT_EQ(claims.permits(now, stripA), c.permitted);
    }
}

TEST(StripWorkspaceClaimsTest, ReleaseFreesOnlyItsOwnWindows) {
    StripWorkspaceClaims claims;
    NativeWindowSnapshot other = movedToB(2);
    // Without its own number this would be window 5 again, and admitting it at B would take it
    // away from A.
    other.identity.windowID = 6;
    ASSERT_TRUE(claims.admits(window(1), stripA));
    ASSERT_TRUE(claims.admits(other, stripB));
    claims.release(StripRuntimeScope{3, 3});  // no claims: nothing happens
    // Token 9 was never registered, so A must keep its window.
    claims.forget(token(9), stripA);
    EXPECT_EQ(claims.owners().size(), 2u);

    claims.release(StripRuntimeScope::of(stripA));
    EXPECT_FALSE(claims.permits(window(1), stripA));
    EXPECT_FALSE(claims.registrations().contains(StripRuntimeScope::of(stripA)));
    EXPECT_TRUE(claims.permits(other, stripB));
}

TEST(StripWorkspaceClaimsTest, ANewProcessOrAReusedWindowNumberNeedsItsOwnAdmission) {
    const struct {
        const char* name;
        void (*change)(NativeWindowIdentity&);
    } cases[] = {
        {"restarted process, same id", [](NativeWindowIdentity& i) { i.processStartedAt += 60; }},
        {"window number reused by another process", [](NativeWindowIdentity& i) { i.processID = 200; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StripWorkspaceClaims claims;
        ASSERT_TRUE(claims.admits(window(1), stripA));
        // Token and strip are in order here; only the lifetime differs, by 60 s of start time or
        // by process 200 instead of 100. That alone must cost the right to move the window.
        NativeWindowSnapshot successor = window(2);
        c.change(successor.identity);
        EXPECT_FALSE(claims.permits(successor, stripA));
        EXPECT_TRUE(claims.admits(successor, stripA));
        EXPECT_TRUE(claims.permits(successor, stripA));
        // The predecessor's entry remains beside the new one, since admitting a successor does not
        // evict it.
        EXPECT_EQ(claims.owners().size(), 2u);
    }
}

}  // namespace
}  // namespace zorlan
