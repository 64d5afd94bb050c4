#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "ZorlanStripRuntime/StripModeRuntime.hpp"

namespace zorlan {

namespace {

// Steps smaller than this do not move the strip; they only redraw the minimap.
constexpr double leastSwipeStep = 1e-4;

}  // namespace

void StripModeRuntime::scrollGesture(double delta, bool tracking) {
    if (!acceptsInput() || isCollecting_ || isResizing_ || isApplyingPolicy_ || isArranging_) return;
    if (!std::isfinite(delta) || windows_.empty() || !context_) return;
    const double base = currentOffset();
    const auto pinned = pinnedTokens();
    std::vector<int> candidates;
    for (std::size_t i = 0; i < windows_.size(); ++i)
        if (!pinned.contains(windows_[i].identity.token)) candidates.push_back(static_cast<int>(i));
    if (candidates.empty()) return;

    // Hard ends, no overscroll: the first and last scrolling columns can be centred, nothing beyond.
    double proposed = scrollViewport(*context_).width * delta * swipeScale + base;
    proposed = std::max(proposed, offset(candidates.front()));
    proposed = std::min(proposed, offset(candidates.back()));
    if (std::abs(proposed - base) <= leastSwipeStep) {
        publishMinimap();
        return;
    }
    gestureOffset_ = proposed;

    // The column nearest the new offset becomes the selection; the earlier one wins a tie.
    std::optional<int> nearest;
    double nearestDistance = 0;
    for (const int index : columnStops()) {
        if (pinned.contains(windows_[static_cast<std::size_t>(index)].identity.token)) continue;
        const double distance = std::abs(offset(index) - proposed);
        if (!nearest || distance < nearestDistance) {
            nearest = index;
            nearestDistance = distance;
        }
    }
    if (nearest && *nearest != selectedIndex_) {
        selectedIndex_ = *nearest;
        if (selectionInRange()) {
            arrangement_.select(windows_[static_cast<std::size_t>(selectedIndex_)].identity.token);
            minimapDirty_ = true;
        }
        publishControls();
    }
    animate(proposed, std::nullopt, true, tracking);
}

void StripModeRuntime::scrollBy(double points, bool tracking) {
    if (!context_ || !std::isfinite(points)) return;
    const double width = std::max(scrollViewport(*context_).width, 1.0);
    scrollGesture(points * minimapScrollFactor / (width * swipeScale), tracking);
}

void StripModeRuntime::endScrollGesture() {
    if (!gestureOffset_) return;
    const double offset = *gestureOffset_;
    gestureOffset_.reset();
    if (centreMode_ != CentreMode::free) {
        navigate(0);
        return;
    }
    // The strip stays where the swipe left it; a tracking scroll becomes a spring that settles there, and the
    // focus follows once it has.
    publishControls();
    animate(offset, std::nullopt, true, false);
    publishMinimap();
}

}  // namespace zorlan
