#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "ZorlanModeContracts/NativeWindowModels.hpp"
#include "ZorlanModeContracts/StripRect.hpp"
#include "ZorlanModeContracts/WindowToken.hpp"
#include "ZorlanStripRuntime/StripScrollAnimator.hpp"

namespace zorlan {

// Which live windows of a strip's desktop belong to the strip, in which order, and which one is selected. A window
// that cannot take part for now (hidden, minimised, full screen, modal, not standard, off the desktop) keeps an
// inactive slot, so it comes back where it was rather than at the end. A pure value the runtime owns and feeds on
// each membership pass; it never reads the platform.
class StripMembershipPlan {
public:
    using Snapshots = std::unordered_map<WindowToken, NativeWindowSnapshot>;
    using Tokens = std::unordered_set<WindowToken>;

    static constexpr std::size_t maximumSlots = 512;  // admission stops here; the rest wait for a later pass

    // The result of a pass that changed the window list or the selection.
    struct Change {
        std::vector<StripScrollWindow> windows;  // the new window list, frames at scroll offset 0
        int selectedIndex = 0;
        bool followsFocus = false;  // the selection is a window admitted in this pass that has the keyboard focus

        friend bool operator==(const Change&, const Change&) = default;
    };

    // Points between two neighbouring windows when the plan lays out its window list.
    double gap = 12;

    // One active slot per window, in order; forgets the last selection.
    void reset(std::span<const StripScrollWindow> windows);

    // Whether a window may join (`admission`) or stay in a strip living in `context`. Joining also needs enough of
    // the window inside the viewport that the user can see and grab it.
    static bool eligible(const NativeWindowSnapshot& snapshot, const NativePlacementContext& context, bool admission,
                         bool allowOversized);

    // The windows the next reconciliation would admit, in no particular order.
    std::vector<NativeWindowIdentity> focusCandidates(const Snapshots& snapshots, const NativePlacementContext& context,
                                                      const Tokens& suppressed) const;

    // Folds one pass of catalog readings and departures into the plan; none when neither the window list nor the
    // selected index changed.
    std::optional<Change> reconcile(const Snapshots& snapshots, const Tokens& retired,
                                    std::span<const StripScrollWindow> current, int selectedIndex,
                                    const std::optional<NativeWindowIdentity>& focused,
                                    const NativePlacementContext& context, const Tokens& suppressed);

    std::size_t slotCount() const { return slots_.size(); }
    std::size_t activeSlotCount() const;
    const std::optional<WindowToken>& lastSelection() const { return lastSelection_; }

private:
    struct Slot {
        NativeWindowIdentity identity;
        StripRect frame;  // the last accepted frame
        bool active = true;
    };

    bool hasSlot(const WindowToken& token) const;

    std::vector<Slot> slots_;
    std::optional<WindowToken> lastSelection_;
};

}  // namespace zorlan
