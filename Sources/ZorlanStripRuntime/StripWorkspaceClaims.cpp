/*
 * Records which strip owns each window in one map and which tokens each strip has registered in
 * another. Admission writes both, the permission test reads ownership alone, and forgetting or
 * releasing removes entries. A takeover replaces the owner but leaves the former strip's
 * registration behind, so removal compares scopes before it drops ownership.
 */
#include "ZorlanStripRuntime/StripWorkspaceClaims.hpp"

#include "ZorlanFoundation/Hashing.hpp"
#include "ZorlanStripRuntime/StripMembershipPlan.hpp"

std::size_t std::hash<zorlan::StripRuntimeScope>::operator()(const zorlan::StripRuntimeScope& scope) const noexcept {
    std::size_t seed = 0;
    zorlan::hashCombine(seed, std::hash<std::uint32_t>{}(scope.display));
    zorlan::hashCombine(seed, std::hash<std::uint64_t>{}(scope.space));
    return seed;
}

namespace zorlan {

bool StripWorkspaceClaims::admits(const NativeWindowSnapshot& snapshot, const NativePlacementContext& context) {
    const auto lifetime = StripNativeLifetime::of(snapshot.identity);
    const auto scope = StripRuntimeScope::of(context);
    const auto owner = owners_.find(lifetime);
    const bool owned = owner != owners_.end() && owner->second == scope;
    // Another strip's window changes hands only once it lies on this strip's desktop and no other display.
    if (!owned && !StripMembershipPlan::eligible(snapshot, context, true, true)) return false;
    // Overwriting the owner is the whole handover: the former strip's next permits call fails its
    // scope comparison.
    owners_[lifetime] = scope;
    registrations_[scope][snapshot.identity.token] = lifetime;
    return true;
}

bool StripWorkspaceClaims::permits(const NativeWindowSnapshot& snapshot, const NativePlacementContext& context) const {
    const auto owner = owners_.find(StripNativeLifetime::of(snapshot.identity));
    if (owner == owners_.end() || !(owner->second == StripRuntimeScope::of(context))) return false;
    return StripMembershipPlan::eligible(snapshot, context, false, true);
}

void StripWorkspaceClaims::forget(const WindowToken& token, const NativePlacementContext& context) {
    const auto scope = StripRuntimeScope::of(context);
    const auto registration = registrations_.find(scope);
    if (registration == registrations_.end()) return;
    const auto entry = registration->second.find(token);
    if (entry == registration->second.end()) return;
    // Copied because erasing the entry destroys the value it refers to.
    const StripNativeLifetime lifetime = entry->second;
    registration->second.erase(entry);
    // If strip A registered a window and B has since admitted it, A's forget removes A's
    // registration and leaves B's ownership alone.
    if (const auto owner = owners_.find(lifetime); owner != owners_.end() && owner->second == scope)
        owners_.erase(owner);
}

void StripWorkspaceClaims::release(const StripRuntimeScope& scope) {
    // Matching by current owner spares windows that another strip has taken over in the meantime.
    std::erase_if(owners_, [&](const auto& entry) { return entry.second == scope; });
    registrations_.erase(scope);
}

}  // namespace zorlan
