#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>

#include "ZorlanFoundation/Geometry.hpp"
#include "ZorlanCore/WindowMatcher.hpp"

namespace zorlan {

// A window the panel tracks as a card, as read through Accessibility.
struct TrackedWindowCandidate {
    std::uint64_t id = 0;                        // the card id
    std::string title;                           // may be empty
    Rect frame;                                  // top-left-origin screen points
    std::optional<std::uint32_t> knownWindowID;  // the window-server id, when already known

    friend bool operator==(const TrackedWindowCandidate&, const TrackedWindowCandidate&) = default;
};

struct WindowMembershipResolution {
    std::set<std::uint64_t> localIDs;                  // every possible window is on the panel's desktop
    std::map<std::uint64_t, std::uint32_t> windowIDs;  // the window is determined
    std::set<std::uint64_t> unresolvedLocalIDs;        // may be on the panel's desktop, but not certainly

    friend bool operator==(const WindowMembershipResolution&, const WindowMembershipResolution&) = default;
};

// Bridges the panel's Accessibility view of its windows and the window server's list, which alone says which
// desktop a window is on. Records that compete for the same live windows are solved together as one assignment
// problem, so a record is only called local when every window it could be is local.
namespace WindowMembershipResolver {

// `records` carry distinct ids (one per card); should an id repeat, its first record counts.
WindowMembershipResolution resolve(std::span<const TrackedWindowCandidate> records,
                                   std::span<const WindowCandidate> windows,
                                   const std::set<std::uint32_t>& localWindowIDs);

}  // namespace WindowMembershipResolver

}  // namespace zorlan
