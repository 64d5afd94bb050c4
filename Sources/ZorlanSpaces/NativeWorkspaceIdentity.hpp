#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "MacPlatform/PlatformValue.hpp"
#include "ZorlanFoundation/Uuid.hpp"

namespace zorlan {

// One user desktop of one display, named twice: by the ids the window server uses now (which change across
// restarts) and by the persistent UUIDs of the display and the desktop (which a saved arrangement looks for later).
struct NativeWorkspaceIdentity {
    std::uint32_t displayID = 0;  // the live display id, as in "NSScreenNumber"
    std::uint64_t spaceID = 0;    // the window server's Space id; never 0
    std::optional<Uuid> displayUUID;
    std::optional<Uuid> spaceUUID;

    friend bool operator==(const NativeWorkspaceIdentity&, const NativeWorkspaceIdentity&) = default;

    // The user desktops of one display, in desktop order, read from the managed-display list. The list is read
    // strictly: a display whose entry is missing, ambiguous, too long or holds duplicate desktops gets no desktops
    // at all rather than a guess. `primary` says whether the display is the main one, which the list may name
    // "Main" instead of by UUID.
    static std::vector<NativeWorkspaceIdentity> decode(std::span<const mac::Dictionary> entries,
                                                       std::uint32_t displayID, const std::optional<Uuid>& displayUUID,
                                                       bool primary);

    // The current boot session, read once per process on first use; none when it cannot be read.
    static std::optional<Uuid> bootSession();

    // Most desktops one display may list; a longer list is not trusted.
    static constexpr std::size_t maxSpacesPerDisplay = 128;
};

}  // namespace zorlan

template <>
struct std::hash<zorlan::NativeWorkspaceIdentity> {
    std::size_t operator()(const zorlan::NativeWorkspaceIdentity& identity) const noexcept;
};
