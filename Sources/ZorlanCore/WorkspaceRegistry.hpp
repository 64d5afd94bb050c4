#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>

#include "ZorlanCore/DocumentGroup.hpp"

namespace zorlan {

// The single record of who owns what among the panel instances and the strip: which instance stands on which
// desktop with which document groups, which desktops are reserved for the strip, and which instance has claimed
// which window. Keeps these invariants: no two slots share a desktop, no reserved desktop carries a slot, and a
// window is claimed by at most one instance. A refusal is a `false` answer and changes nothing.
class WorkspaceRegistry {
public:
    struct Slot {
        int instanceID = 0;
        std::uint64_t spaceID = 0;  // 0 means none
        std::set<DocumentGroup> enabledGroups;

        friend bool operator==(const Slot&, const Slot&) = default;
    };

    // The pseudo instance that stands for the strip as occupant of a reserved desktop.
    static constexpr int foreignOccupant = -1;

    WorkspaceRegistry() = default;

    const std::map<int, Slot>& slots() const { return slots_; }
    const std::set<std::uint64_t>& foreignSpaces() const { return foreignSpaces_; }

    // `foreignOccupant` for a reserved desktop, else the instance standing on it.
    std::optional<int> occupant(std::uint64_t spaceID) const;
    // The instance on that desktop that shows the group.
    std::optional<int> owner(std::optional<std::uint64_t> spaceID, const DocumentGroup& group) const;

    bool reserveForeign(std::uint64_t spaceID);
    void releaseForeign(std::uint64_t spaceID);

    // Stores an instance's slot, replacing its earlier one (an instance moving to another desktop).
    bool assign(const Slot& slot);
    // Drops the instance's slot and every window it claimed.
    void remove(int instanceID);
    void updateGroups(const std::set<DocumentGroup>& groups, int instanceID);

    // `spaceID` is the window's desktop when it stands on exactly one ordinary user desktop, none otherwise.
    bool mayCollect(std::uint32_t windowID, const DocumentGroup& group, std::optional<std::uint64_t> spaceID,
                    int instanceID) const;
    bool claim(std::uint32_t windowID, const DocumentGroup& group, std::optional<std::uint64_t> spaceID,
               int instanceID);
    void release(std::uint32_t windowID, int instanceID);
    // Whether another instance holds the window.
    bool isReservedElsewhere(std::uint32_t windowID, int instanceID) const;
    // Claims a window that appeared after Finder opened something for the instance. Desktops do not matter here:
    // Finder puts the window wherever it likes and the instance gathers it afterwards.
    bool claimFinderOpen(std::uint32_t windowID, const std::set<std::uint32_t>& existingWindowIDs,
                         const DocumentGroup& group, int instanceID);

    friend bool operator==(const WorkspaceRegistry&, const WorkspaceRegistry&) = default;

private:
    std::map<int, Slot> slots_;
    std::map<std::uint32_t, int> collectionLeases_;  // window → the instance that claimed it
    std::set<std::uint64_t> foreignSpaces_;
};

}  // namespace zorlan
