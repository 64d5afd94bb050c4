/*
 * Brings a window to a target desktop in two phases: first its frame is set, then the window is
 * moved and watched until it stays there. Both phases poll with `look`, and after each wait they
 * test cancellation and `contextValid` again before acting. `allowedDesktops` fixes at the start
 * where the window may be seen; a user desktop outside that set ends the placement.
 */
#include "ZorlanWindowPlatform/Panel/WindowSpacePlacement.hpp"

#include <optional>
#include <set>

#include "MacPlatform/PrivateSpaces.hpp"
#include "ZorlanSpaces/DesktopShim.hpp"
#include "ZorlanWindowPlatform/Panel/SpaceTransferService.hpp"

namespace zorlan::WindowSpacePlacement {

namespace {

constexpr double kInterval = 0.1;
// Ten failed calls of `setFrame`, each followed by a wait, end the frame phase.
constexpr int kFrameAttempts = 10;
// The thirtieth wait ends the phase before another look, so at most 29 checks follow the first
// look.
constexpr int kDesktopChecks = 30;
constexpr int kConfirmations = 3;
// While the window is not on the target, the move is asked for again at checks 5, 10, 15, 20 and
// 25.
constexpr int kMoveRepeatEvery = 5;

// The window's desktop when it is on exactly one, and whether that one is a user desktop.
struct SeenDesktop {
    std::optional<std::uint64_t> single;
    bool user = false;

    bool singleUser() const { return single && user; }
};

SeenDesktop look(std::uint32_t windowID) {
    const auto list = SpaceTransferService::spaces(windowID);
    const std::set<std::uint64_t> distinct(list.begin(), list.end());
    SeenDesktop seen;
    if (distinct.size() == 1) {
        seen.single = *distinct.begin();
        seen.user = VRNSpaceType(*seen.single) == mac::kSpaceTypeUser;
    }
    return seen;
}

// A frame on another screen can put the window on the desktop shown there, so that one is allowed
// as a stop. With origin 3 and target 8 on a screen showing 7, the set is 3, 7 and 8.
std::set<std::uint64_t> allowedDesktops(std::uint64_t origin, std::uint64_t target) {
    std::set<std::uint64_t> allowed{origin, target};
    const auto locations = SpaceTransferService::desktopLocations();
    for (const auto& location : locations) {
        if (location.spaceID != target) continue;
        for (const auto& other : locations)
            if (other.screen == location.screen && other.isActive) {
                allowed.insert(other.spaceID);
                break;
            }
        break;
    }
    return allowed;
}

}  // namespace

Task<bool> place(std::uint32_t windowID, std::uint64_t target, std::function<bool()> setFrame,
                 std::function<bool()> contextValid) {
    if (isCancelled() || !contextValid()) co_return false;

    const SeenDesktop start = look(windowID);
    if (!start.singleUser()) co_return false;
    const std::uint64_t origin = *start.single;
    // Tested before the frame phase, so a window that could not be moved afterwards keeps its
    // frame.
    if (origin != target && !VRNSpacesAvailable()) co_return false;
    const std::set<std::uint64_t> allowed = allowedDesktops(origin, target);
    auto foreign = [&](const SeenDesktop& seen) { return seen.singleUser() && !allowed.contains(*seen.single); };

    // Frame phase.
    for (int attempt = 0;;) {
        if (isCancelled() || !contextValid()) co_return false;
        const SeenDesktop seen = look(windowID);
        // Stricter than the desktop phase, which tolerates a window seen on several desktops or
        // none while it is moving.
        if (!seen.singleUser() || !allowed.contains(*seen.single)) co_return false;
        if (setFrame()) break;
        const bool slept = co_await sleepFor(kInterval);
        if (!slept) co_return false;
        if (++attempt == kFrameAttempts) co_return false;
    }

    // Desktop phase.
    int confirmations = 0;
    {
        if (isCancelled() || !contextValid()) co_return false;
        const SeenDesktop seen = look(windowID);
        if (foreign(seen)) co_return false;
        // A window already on the target gets its first confirmation here and needs two more
        // checks in a row.
        if (seen.singleUser() && *seen.single == target)
            confirmations = 1;
        else if (seen.singleUser() && !VRNRequestWindowMove(windowID, target))
            co_return false;
    }
    for (int check = 0;;) {
        const bool slept = co_await sleepFor(kInterval);
        if (!slept) co_return false;
        if (++check == kDesktopChecks) co_return false;
        if (isCancelled() || !contextValid()) co_return false;
        const SeenDesktop seen = look(windowID);
        if (foreign(seen)) co_return false;
        if (seen.singleUser() && *seen.single == target) {
            if (++confirmations == kConfirmations) co_return true;
            continue;
        }
        // Confirmations must be consecutive: two hits followed by a miss start again from zero.
        confirmations = 0;
        if (check % kMoveRepeatEvery == 0 && seen.singleUser() && !VRNRequestWindowMove(windowID, target))
            co_return false;
    }
}

}  // namespace zorlan::WindowSpacePlacement
