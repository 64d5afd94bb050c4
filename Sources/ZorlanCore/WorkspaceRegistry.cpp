/*
 * Answers who may stand on a desktop and who may collect a window, from three shared tables: slots
 * by instance, reserved desktops and window leases. An instance needs a slot from assign before
 * either claim method accepts it. A successful claim records a lease, which stays until its holder
 * calls release or is removed. Each change runs its checks before it writes, so a refusal leaves
 * the tables as they were.
 */
#include "ZorlanCore/WorkspaceRegistry.hpp"

namespace zorlan {

std::optional<int> WorkspaceRegistry::occupant(std::uint64_t spaceID) const {
    if (foreignSpaces_.contains(spaceID)) return foreignOccupant;
    for (const auto& [instanceID, slot] : slots_)
        if (slot.spaceID == spaceID) return instanceID;
    return std::nullopt;
}

// At most one slot can match, because assign keeps two instances off the same desktop.
std::optional<int> WorkspaceRegistry::owner(std::optional<std::uint64_t> spaceID, const DocumentGroup& group) const {
    if (!spaceID) return std::nullopt;
    for (const auto& [instanceID, slot] : slots_)
        if (slot.spaceID == *spaceID && slot.enabledGroups.contains(group)) return instanceID;
    return std::nullopt;
}

// A desktop that carries a slot must be vacated first, while reserving one twice succeeds again.
bool WorkspaceRegistry::reserveForeign(std::uint64_t spaceID) {
    if (spaceID == 0) return false;
    for (const auto& [instanceID, slot] : slots_)
        if (slot.spaceID == spaceID) return false;
    foreignSpaces_.insert(spaceID);
    return true;
}

void WorkspaceRegistry::releaseForeign(std::uint64_t spaceID) {
    foreignSpaces_.erase(spaceID);
}

bool WorkspaceRegistry::assign(const Slot& slot) {
    if (slot.spaceID == 0) return false;
    // A reserved desktop refuses every slot, also one that names the strip's pseudo instance.
    if (foreignSpaces_.contains(slot.spaceID)) return false;
    // An instance may take its own desktop again, for example with new groups. With instance 1 on
    // desktop 5, a slot for instance 2 there is refused, while moving instance 1 to desktop 7
    // overwrites its entry and so frees 5.
    if (auto current = occupant(slot.spaceID); current && *current != slot.instanceID) return false;
    slots_[slot.instanceID] = slot;
    return true;
}

void WorkspaceRegistry::remove(int instanceID) {
    slots_.erase(instanceID);
    std::erase_if(collectionLeases_, [&](const auto& lease) { return lease.second == instanceID; });
}

// Leases already held stay, even for a group no longer enabled; an instance without a slot is
// ignored.
void WorkspaceRegistry::updateGroups(const std::set<DocumentGroup>& groups, int instanceID) {
    if (auto slot = slots_.find(instanceID); slot != slots_.end()) slot->second.enabledGroups = groups;
}

bool WorkspaceRegistry::mayCollect(std::uint32_t windowID, const DocumentGroup& group,
                                   std::optional<std::uint64_t> spaceID, int instanceID) const {
    if (windowID == 0 || !spaceID) return false;
    if (slots_.empty() || !slots_.contains(instanceID)) return false;
    // owner looks only at slots, so without this check a reserved desktop would pass as having no
    // owner.
    if (foreignSpaces_.contains(*spaceID)) return false;
    // An instance on that desktop that does not show the group does not stand in the way.
    if (auto groupOwner = owner(spaceID, group); groupOwner && *groupOwner != instanceID) return false;
    if (isReservedElsewhere(windowID, instanceID)) return false;
    return true;
}

// Claiming a window again as its holder succeeds, since only another instance's lease blocks it.
bool WorkspaceRegistry::claim(std::uint32_t windowID, const DocumentGroup& group, std::optional<std::uint64_t> spaceID,
                              int instanceID) {
    if (!mayCollect(windowID, group, spaceID, instanceID)) return false;
    collectionLeases_[windowID] = instanceID;
    return true;
}

void WorkspaceRegistry::release(std::uint32_t windowID, int instanceID) {
    // Only the holder can end a lease: if instance 1 holds window 40, a release by instance 2
    // changes nothing.
    if (auto lease = collectionLeases_.find(windowID); lease != collectionLeases_.end() && lease->second == instanceID)
        collectionLeases_.erase(lease);
}

bool WorkspaceRegistry::isReservedElsewhere(std::uint32_t windowID, int instanceID) const {
    const auto lease = collectionLeases_.find(windowID);
    return lease != collectionLeases_.end() && lease->second != instanceID;
}

bool WorkspaceRegistry::claimFinderOpen(std::uint32_t windowID, const std::set<std::uint32_t>& existingWindowIDs,
                                        const DocumentGroup& group, int instanceID) {
    // With an empty earlier list every window would pass as new, so that is refused too.
    if (windowID == 0 || existingWindowIDs.empty()) return false;
    if (existingWindowIDs.contains(windowID)) return false;
    const auto slot = slots_.find(instanceID);
    if (slot == slots_.end() || !slot->second.enabledGroups.contains(group)) return false;
    if (isReservedElsewhere(windowID, instanceID)) return false;
    collectionLeases_[windowID] = instanceID;
    return true;
}

}  // namespace zorlan
