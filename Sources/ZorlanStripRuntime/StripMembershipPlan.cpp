/*
 * Keeps an ordered list of slots, one for each window the strip holds, and turns window snapshots
 * into a left-to-right layout with a selected index. `reset` seeds the list from the strip's
 * windows; after that, `reconcile` drops departed windows, admits newcomers, switches slots on or
 * off and lays out the active ones. An inactive slot keeps its position in the list, so its window
 * can come back to the same place. The slots and the remembered selection carry over from one call
 * to the next, and the steps of `reconcile` rely on their order.
 */
#include "ZorlanStripRuntime/StripMembershipPlan.hpp"

#include <algorithm>
#include <cmath>
#include <tuple>

namespace zorlan {

namespace {

// Enough of a window shows along one axis: 31.5 pt of a window of 32 pt or more, else all but half a point.
bool showsEnough(double extent, double overlap) {
    // The two rules meet at 32, where both ask for 31.5; a window of 20 pt must show 19.5.
    return extent >= 32 ? overlap >= 31.5 : overlap >= extent - 0.5;
}

// These reasons switch a slot off at once, even when the geometry is stale. With other reasons
// `reconcile` goes on to its later checks.
bool isBlockedForNow(WindowBlockReason reason) {
    switch (reason) {
        case WindowBlockReason::hidden:
        case WindowBlockReason::minimized:
        case WindowBlockReason::fullscreen:
        case WindowBlockReason::modal:
        case WindowBlockReason::notStandard:
            return true;
        default:
            return false;
    }
}

// The token alone is not enough: a reading whose process, start time or window number differs must
// not change a slot or take the selection.
bool sameIdentity(const NativeWindowIdentity& a, const NativeWindowIdentity& b) {
    return a.token == b.token && a.processID == b.processID && a.windowID == b.windowID &&
           a.processStartedAt == b.processStartedAt;
}

}  // namespace

// The list is taken whole, even beyond `maximumSlots`; `reconcile` then finds no room and admits
// nobody until enough slots have gone.
void StripMembershipPlan::reset(std::span<const StripScrollWindow> windows) {
    slots_.clear();
    slots_.reserve(windows.size());
    for (const auto& window : windows) slots_.push_back(Slot{window.identity, window.frameAtZeroOffset, true});
    lastSelection_.reset();
}

// `admission` adds the visibility test for newcomers. Windows that already hold a slot are checked
// without it, since scrolling the strip may move them out of view.
bool StripMembershipPlan::eligible(const NativeWindowSnapshot& snapshot, const NativePlacementContext& context,
                                   bool admission, bool allowOversized) {
    if (!snapshot.identity.isValid()) return false;
    if (!snapshot.geometryIsCurrent || snapshot.blockReason || !snapshot.positionWritable) return false;
    if (snapshot.spaceID != context.spaceID) return false;
    const auto& frame = snapshot.frame;
    if (!frame.isValid()) return false;
    const auto& viewport = context.viewport;
    if (!allowOversized && (frame.width > viewport.width || frame.height > viewport.height)) return false;
    if (admission) {
        // Clamped because separate spans give a negative overlap: a window ending at -100 beside a
        // viewport starting at 0 would give -100.
        const double horizontal =
            std::max(0.0, std::min(frame.maxX(), viewport.maxX()) - std::max(frame.x, viewport.x));
        const double vertical = std::max(0.0, std::min(frame.maxY(), viewport.maxY()) - std::max(frame.y, viewport.y));
        if (!showsEnough(frame.width, horizontal) || !showsEnough(frame.height, vertical)) return false;
    }
    // Even a hairline on another display would let that display's strip claim the window too.
    for (const auto& display : context.displays) {
        if (display.id == context.displayID) continue;
        const double width =
            std::max(0.0, std::min(frame.maxX(), display.frame.maxX()) - std::max(frame.x, display.frame.x));
        const double height = std::min(frame.maxY(), display.frame.maxY()) - std::max(frame.y, display.frame.y);
        // Windows that merely touch the other display have width 0 and pass; a strip 0.01 pt wide
        // and 600 pt high gives 6 and is refused.
        if (height > 0 && width * height >= 1e-6) return false;
    }
    return true;
}

bool StripMembershipPlan::hasSlot(const WindowToken& token) const {
    return std::ranges::any_of(slots_, [&](const Slot& slot) { return slot.identity.token == token; });
}

// This can exceed the number of windows laid out, because `reconcile` leaves out active slots it
// cannot place.
std::size_t StripMembershipPlan::activeSlotCount() const {
    return static_cast<std::size_t>(std::ranges::count_if(slots_, [](const Slot& slot) { return slot.active; }));
}

// Uses the same admission test as `reconcile` but ignores the slot limit, so a candidate is not
// certain to get a slot. The result is not sorted.
std::vector<NativeWindowIdentity> StripMembershipPlan::focusCandidates(const Snapshots& snapshots,
                                                                       const NativePlacementContext& context,
                                                                       const Tokens& suppressed) const {
    Tokens known;
    for (const auto& slot : slots_) known.insert(slot.identity.token);
    std::vector<NativeWindowIdentity> candidates;
    for (const auto& [token, snapshot] : snapshots) {
        if (known.contains(token) || suppressed.contains(token)) continue;
        if (eligible(snapshot, context, true, false)) candidates.push_back(snapshot.identity);
    }
    return candidates;
}

std::optional<StripMembershipPlan::Change> StripMembershipPlan::reconcile(
    const Snapshots& snapshots, const Tokens& retired, std::span<const StripScrollWindow> current, int selectedIndex,
    const std::optional<NativeWindowIdentity>& focused, const NativePlacementContext& context,
    const Tokens& suppressed) {
    // 1. The selection anchor.
    std::optional<WindowToken> selected;
    if (selectedIndex >= 0 && static_cast<std::size_t>(selectedIndex) < current.size())
        selected = current[static_cast<std::size_t>(selectedIndex)].identity.token;
    if (selected) lastSelection_ = selected;
    // Only the remembered token is cleared. `selected` still names the departed window, so step 9
    // fails to find it and falls back to the index.
    if (lastSelection_ && retired.contains(*lastSelection_)) lastSelection_.reset();

    // 2. The strip's own frames are the latest accepted ones.
    std::unordered_map<WindowToken, StripRect> stripFrames;
    for (const auto& window : current) stripFrames.try_emplace(window.identity.token, window.frameAtZeroOffset);
    for (auto& slot : slots_) {
        const auto found = stripFrames.find(slot.identity.token);
        // Step 6 may replace this frame with a fresh reading; it stays when the reading is missing
        // or not usable.
        if (found != stripFrames.end()) slot.frame = found->second;
    }

    // 3. Departures.
    std::erase_if(slots_, [&](const Slot& slot) { return retired.contains(slot.identity.token); });

    // 4. Newcomers, in an order that does not depend on the order the catalog reports them in.
    Tokens known;
    for (const auto& slot : slots_) known.insert(slot.identity.token);
    std::vector<const NativeWindowSnapshot*> newcomers;
    for (const auto& [token, snapshot] : snapshots) {
        if (known.contains(token) || retired.contains(token) || suppressed.contains(token)) continue;
        if (eligible(snapshot, context, true, false)) newcomers.push_back(&snapshot);
    }
    std::ranges::stable_sort(newcomers, [](const NativeWindowSnapshot* a, const NativeWindowSnapshot* b) {
        const auto& x = a->identity;
        const auto& y = b->identity;
        // The token only separates two readings of one native window, which the backend never produces.
        return std::tie(x.processID, x.processStartedAt, x.windowID, x.token.rawValue) <
               std::tie(y.processID, y.processStartedAt, y.windowID, y.token.rawValue);
    });
    // Inactive slots count too. The comparison keeps the unsigned subtraction from wrapping when
    // the list is already over the limit.
    const std::size_t room = slots_.size() < maximumSlots ? maximumSlots - slots_.size() : 0;
    // Those cut are the last in sort order; having no slot, they are considered again on the next
    // call.
    if (newcomers.size() > room) newcomers.resize(room);

    // 5. Newcomers go right after the selected window, so they appear where the user is looking.
    auto insertion = slots_.end();
    if (selected) {
        // Searched only after the departures, since erasing invalidates iterators. With slots A,
        // B, C and A selected, newcomers X and Y give A, X, Y, B, C; if the selected window has
        // just left, they go to the end.
        insertion = std::ranges::find_if(slots_, [&](const Slot& slot) { return slot.identity.token == *selected; });
        if (insertion != slots_.end()) ++insertion;
    }
    std::vector<Slot> admitted;
    admitted.reserve(newcomers.size());
    for (const auto* snapshot : newcomers) admitted.push_back(Slot{snapshot->identity, snapshot->frame, true});
    slots_.insert(insertion, admitted.begin(), admitted.end());

    // 6. Slot states. A reading that cannot be trusted this time leaves the slot as it was.
    for (auto& slot : slots_) {
        if (suppressed.contains(slot.identity.token)) {
            slot.active = false;
            continue;
        }
        const auto found = snapshots.find(slot.identity.token);
        if (found == snapshots.end()) continue;
        const auto& snapshot = found->second;
        if (!sameIdentity(snapshot.identity, slot.identity)) continue;
        // Must come before the geometry check, or a minimized window with a stale frame would stay
        // active.
        if (snapshot.blockReason && isBlockedForNow(*snapshot.blockReason)) {
            slot.active = false;
            continue;
        }
        if (!snapshot.geometryIsCurrent) continue;
        if (snapshot.blockReason == WindowBlockReason::unavailable) continue;
        slot.active = eligible(snapshot, context, false, false);
        // Taken only while active, so an inactive slot keeps its last accepted frame.
        if (slot.active) slot.frame = snapshot.frame;
    }

    // 7. Layout, left to right from the viewport's edge; a slot that cannot be placed stays active but unlisted.
    const auto& viewport = context.viewport;
    std::vector<StripScrollWindow> windows;
    double cursor = viewport.x;
    for (const auto& slot : slots_) {
        if (!slot.active) continue;
        const auto& frame = slot.frame;
        // A skipped slot does not advance the cursor and leaves no hole. The height test also
        // keeps the upper bound of the clamp below from falling under the viewport's top edge.
        if (!frame.isValid() || !viewport.isValid() || !std::isfinite(cursor) || frame.width > viewport.width ||
            frame.height > viewport.height)
            continue;
        // The frame's own x is ignored, only y is kept within the viewport: with a viewport from 0
        // to 900, a window 300 high at 750 moves to 600.
        const double y = std::min(std::max(frame.y, viewport.y), viewport.maxY() - frame.height);
        const StripRect placed{cursor, y, frame.width, frame.height};
        if (!placed.isValid()) continue;
        windows.push_back(StripScrollWindow{slot.identity, placed});
        cursor += frame.width + gap;
    }

    // 8. A newcomer that has the focus takes the selection.
    std::optional<WindowToken> focusedNewcomer;
    if (focused) {
        // Only windows admitted in this call are compared, so focus on a window that already had a
        // slot does not move the selection here.
        for (const auto& slot : admitted)
            if (sameIdentity(slot.identity, *focused)) focusedNewcomer = slot.identity.token;
    }

    // 9. Selection.
    const auto target = focusedNewcomer ? focusedNewcomer : selected ? selected : lastSelection_;
    std::optional<std::size_t> index;
    if (target) {
        const auto found =
            std::ranges::find_if(windows, [&](const StripScrollWindow& w) { return w.identity.token == *target; });
        if (found != windows.end()) index = static_cast<std::size_t>(found - windows.begin());
    }
    if (!index) {
        // The neighbour takes over: when B leaves A, B, C at index 1, C is selected; when C leaves
        // at index 2, B is. The empty case is separate because `std::clamp` needs an upper bound
        // not below the lower one.
        index = windows.empty()
                    ? 0
                    : static_cast<std::size_t>(std::clamp(selectedIndex, 0, static_cast<int>(windows.size()) - 1));
    }
    // With no windows laid out the memory is kept, so the same window can be selected again when
    // it returns.
    if (*index < windows.size()) lastSelection_ = windows[*index].identity.token;
    const int newIndex = static_cast<int>(*index);

    // 10. Result.
    if (newIndex == selectedIndex && std::ranges::equal(windows, current)) return std::nullopt;
    return Change{std::move(windows), newIndex, focusedNewcomer.has_value()};
}

}  // namespace zorlan
