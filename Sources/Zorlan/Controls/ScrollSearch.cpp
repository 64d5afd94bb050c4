/*
 * Routes scroll events of the panel to two gestures: a sideways swipe that changes the folder and
 * a vertical pull that shows or hides the search. Each event goes to the swipe first; if the swipe
 * consumes it, receive answers false and the pull never sees it. A preview may follow the swipe
 * and outlive it while it settles, so its completion must find out whether the router and that
 * preview are still current.
 */
#include "Zorlan/Controls/ScrollSearch.hpp"

#include <utility>

#include "Zorlan/Panel/WorkspaceController.hpp"
#include "Zorlan/SavedSets/SavedSetsStore.hpp"

namespace zorlan {

namespace {

std::vector<Uuid> scrollSearchFolderOrder(const WorkspaceController& panel) {
    std::vector<Uuid> ids;
    for (const auto& folder : panel.savedSets.library->folders) ids.push_back(folder.id);
    return ids;
}

constexpr std::uint64_t scrollSearchModifiers = mac::NSEventModifierFlagShift | mac::NSEventModifierFlagControl |
                                                mac::NSEventModifierFlagOption | mac::NSEventModifierFlagCommand;

}  // namespace

// The shared cell holds the router's address; completions keep it weakly and can tell when the
// router is gone.
ScrollSearchRouter::ScrollSearchRouter(PreviewFactory makePreview)
    : makePreview_(std::move(makePreview)), self_(std::make_shared<ScrollSearchRouter*>(this)) {}

ScrollSearchRouter::~ScrollSearchRouter() {
    *self_ = nullptr;
    // The cell is emptied first, so a completion called by this cancel doesn't reach a router
    // being destroyed.
    if (presentation_) presentation_->cancel();
}

SearchPullGesture::Phase ScrollSearchRouter::phaseOf(std::uint32_t bits) {
    using Phase = SearchPullGesture::Phase;
    // The bits are tested in order, so began wins if several are set. Any other nonzero bits count
    // as changed.
    if (bits & mac::NSEventPhaseBegan) return Phase::began;
    if (bits & mac::NSEventPhaseEnded) return Phase::ended;
    if (bits & mac::NSEventPhaseCancelled) return Phase::cancelled;
    return bits ? Phase::changed : Phase::none;
}

void ScrollSearchRouter::resetFolderGesture() {
    // Taken out first: a cancel that reaches back here finds nothing left to cancel.
    if (const auto leaving = std::exchange(presentation_, nullptr)) leaving->cancel();
    // With the starting folder cleared too, a swipe broken off while a folder is shown keeps being
    // reset until the next began event.
    folderGesture_ = FolderSwipeGesture();
    startingFolder_ = std::nullopt;
    startingOrder_.clear();
}

void ScrollSearchRouter::reset() {
    gesture_ = SearchPullGesture();
    resetFolderGesture();
}

bool ScrollSearchRouter::receive(const mac::InputEvent& event, const ScrollSearchFacts& facts) {
    using Phase = SearchPullGesture::Phase;
    const Phase phase = phaseOf(event.phase);
    const bool momentum = event.momentumPhase != 0;

    // A finished swipe still sliding: new input ends the slide at once; the rest of its own gesture is swallowed.
    if (presentation_ && presentation_->settling()) {
        if (phase == Phase::changed || phase == Phase::ended || phase == Phase::cancelled) return false;
        if (phase == Phase::none && momentum) return false;
        // The preview is taken out of the member before it is completed, so its completion sees
        // that it is no longer current and leaves the router's state alone.
        std::exchange(presentation_, nullptr)->completeImmediately();
    }

    const auto panel = controller.lock();
    // Tested on every event, so pressing a modifier or starting a resize in mid-swipe drops the
    // swipe; the event still goes on to the search pull.
    const bool swipeAllowed = !facts.mouseButtonDown && !(event.modifierFlags & scrollSearchModifiers) && panel &&
                              !panel->stopped && !panel->mutatingDocuments() && !*panel->resizingPanel &&
                              *panel->workspaceAvailable && !*panel->openingSavedSet;
    if (!swipeAllowed)
        resetFolderGesture();
    else if (!receiveSwipe(*panel, event, phase, momentum, facts))
        return false;

    // Devices without precise deltas report lines, which are scaled to points so that the pull
    // gesture works in one unit.
    const double scale = event.hasPreciseScrollingDeltas ? 1 : wheelLinePoints;
    const auto intent = gesture_.receive(event.scrollingDeltaY * scale, event.scrollingDeltaX * scale, facts.atTop,
                                         phase, momentum, event.timestamp);
    if (intent == SearchPullGesture::Intent::scrollUp) {
        if (panel) panel->hideUnusedSearch();
    } else if (intent == SearchPullGesture::Intent::reveal) {
        if (panel && !*panel->searchVisible) panel->searchVisible = true;
    }
    return true;
}

bool ScrollSearchRouter::receiveSwipe(WorkspaceController& panel, const mac::InputEvent& event,
                                      SearchPullGesture::Phase phase, bool momentum,
                                      const ScrollSearchFacts& facts) {
    using Phase = SearchPullGesture::Phase;
    if (phase == Phase::began) {
        if (const auto leaving = std::exchange(presentation_, nullptr)) leaving->cancel();
        // The folder and the order are noted at the start, to be compared as the swipe goes on.
        startingFolder_ = panel.activeSavedSetID();
        startingOrder_ = scrollSearchFolderOrder(panel);
    }
    // A swipe during which the tab shown or the folder order changed comes to nothing.
    if (startingFolder_ != panel.activeSavedSetID())
        resetFolderGesture();
    else if (phase == Phase::ended && startingOrder_ != scrollSearchFolderOrder(panel))
        resetFolderGesture();

    const FolderSwipeGesture::Result result = folderGesture_.receive(
        event.scrollingDeltaX, event.scrollingDeltaY, phase, event.hasPreciseScrollingDeltas, momentum);

    if (!facts.reduceMotion && result.translation && phase != Phase::ended && !momentum) {
        if (!presentation_) {
            // Made only once there is a translation to show. Without a factory it stays null, and
            // the swipe works without a preview.
            presentation_ = makePreview_ ? makePreview_() : nullptr;
            if (presentation_) presentation_->update(*result.translation);
        } else {
            presentation_->update(*result.translation);
        }
    }

    if (phase == Phase::ended || phase == Phase::cancelled) {
        if (presentation_) {
            const std::weak_ptr<ScrollSearchRouter*> alive = self_;
            const std::weak_ptr<FolderSwipePreviewing> finishing = presentation_;
            // The direction, possibly none, is handed to the preview, and the router selects
            // nothing itself on this path. Both captures are weak, so the completion keeps neither
            // the router's cell nor the preview alive.
            presentation_->finish(result.direction, [alive, finishing] {
                const auto router = alive.lock();
                const auto preview = finishing.lock();
                if (!router || !*router || !preview) return;
                ScrollSearchRouter& self = **router;
                // A later gesture may have replaced this preview; its state must not be cleared by
                // the old one's completion.
                if (self.presentation_ != preview) return;
                self.presentation_.reset();
                const auto owner = self.controller.lock();
                self.startingFolder_ = owner ? owner->activeSavedSetID() : std::nullopt;
            });
        } else if (result.direction) {
            // Reached when no preview was made, as with reduced motion: the folder changes at
            // once. The starting folder is then renewed so that the next event doesn't look like
            // an outside change.
            panel.selectAdjacentSavedSet(*result.direction);
            startingFolder_ = panel.activeSavedSetID();
        }
    }

    if (result.consumesScroll) {
        // Starts the pull afresh, so that movement gathered before the swipe took over can't
        // reveal the search later.
        gesture_ = SearchPullGesture();
        return false;
    }
    return true;
}

}  // namespace zorlan
