/*
 * Implements the checks on a window's identity and on whether a placement context still describes
 * the present displays, plus the identity's hash. The check for an active context builds on the
 * topology check, so a changed arrangement is refused before any desktop is compared.
 */
#include "ZorlanModeContracts/NativeWindowModels.hpp"

#include <cmath>

#include "ZorlanFoundation/Hashing.hpp"

namespace zorlan {

bool NativeWindowIdentity::isValid() const {
    return processID > 0 && windowID != 0 && std::isfinite(processStartedAt) && processStartedAt > 0;
}

bool NativePlacementContext::matchesPhysicalTopology(std::span<const NativeDisplay> current) const {
    // The loop indexes both lists by the same position, so equal sizes must be settled first.
    if (current.size() != displays.size()) return false;
    for (std::size_t index = 0; index < current.size(); ++index) {
        const auto& mine = displays[index];
        const auto& theirs = current[index];
        // Compared pairwise, so the same displays in another order do not match.
        if (mine.id != theirs.id || !(mine.frame == theirs.frame) || !(mine.usable == theirs.usable)) return false;
    }
    return true;
}

bool NativePlacementContext::isActive(std::span<const NativeDisplay> current) const {
    if (!matchesPhysicalTopology(current)) return false;
    for (const auto& display : current) {
        if (display.id != displayID) continue;
        // The first display with the id decides; if its desktop is unknown the context is not
        // active.
        return display.activeSpaceID && *display.activeSpaceID == spaceID;
    }
    return false;
}

}  // namespace zorlan

std::size_t std::hash<zorlan::NativeWindowIdentity>::operator()(
    const zorlan::NativeWindowIdentity& identity) const noexcept {
    // Mixes in the four fields that equality compares. A field taken out of equality must leave
    // here too, or equal identities could hash apart.
    std::size_t seed = std::hash<zorlan::WindowToken>{}(identity.token);
    zorlan::hashCombine(seed, std::hash<std::int32_t>{}(identity.processID));
    zorlan::hashCombine(seed, std::hash<std::uint32_t>{}(identity.windowID));
    zorlan::hashCombine(seed, zorlan::hashDouble(identity.processStartedAt));
    return seed;
}
