/*
 * Turns presses, drags, releases, scrolling and hovering over the minimap into callbacks for its
 * owner. A press on a tile opens a drag, movement updates it, and the release decides between
 * selecting and moving before endDrag() clears it. Geometry is built afresh from the current
 * bounds and model for each question, so no rectangle outlives a model change. Wheel scrolling has
 * no end event of its own, so a restarted timer supplies one.
 */
#include "Zorlan/Modes/MinimapInteraction.hpp"

#include <algorithm>
#include <cmath>

#include "MacPlatform/InputMonitors.hpp"

namespace zorlan {

namespace {

bool endsOrCancels(std::uint32_t phase) {
    return (phase & (mac::NSEventPhaseEnded | mac::NSEventPhaseCancelled)) != 0;
}

}  // namespace

MinimapInteraction::~MinimapInteraction() {
    cancelWheelEnd();
}

void MinimapInteraction::needsDisplay() {
    if (onNeedsDisplay) onNeedsDisplay();
}

void MinimapInteraction::setModel(std::optional<StripMinimap> model) {
    // The drag's source is an index into the old model's tiles, so the topology is compared before
    // the model is replaced. Losing the model altogether ends the drag too.
    if (drag_ && model_) {
        const bool survives = model && model_->hasSameDragTopology(*model);
        if (!survives) endDrag();
    }
    // Must be worked out before the move below, which empties the argument's contents.
    const bool changed = model.has_value() != model_.has_value() || (model && *model != *model_);
    model_ = std::move(model);
    if (changed) needsDisplay();
}

std::vector<int> MinimapInteraction::movingIndices() const {
    if (!drag_ || !model_) return {};
    return model_->movingIndices(drag_->source);
}

void MinimapInteraction::endDrag() {
    // Cleared before the callbacks run, so one that reads drag() already finds none.
    drag_.reset();
    needsDisplay();
    if (onDragChanged) onDragChanged();
}

void MinimapInteraction::cancelDrag() {
    endDrag();
}

void MinimapInteraction::mouseDown(Point at) {
    const MinimapGeometry g = geometry();
    const Rect modeSwitch = g.modeSwitch();
    // The switch is tested first because its enlarged area overlaps the settings button's. In a
    // 400-wide view the switch answers up to x 368 and the button from 365, so a press at 366 goes
    // to the switch.
    if (outset(modeSwitch, 4, 6).contains(at)) {
        // The strip half is the mode already shown.
        if (at.x >= modeSwitch.midX() && onPanelMode) onPanelMode();
        return;
    }
    if (outset(g.settingsButton(), 3, 6).contains(at)) {
        if (onSettings) onSettings();
        return;
    }
    // tileIndex() gives the last tile for anything further right, so without this test a press
    // between the track and the controls would pick it up.
    if (at.x > g.track().maxX() + MinimapGeometry::tileGap) return;
    const std::optional<int> index = g.tileIndex(at.x);
    if (!index) return;
    // A click is a drag that never moved; mouseUp() tells them apart.
    drag_ = Drag{*index, at.x, at.x, false};
    needsDisplay();
    if (onDragChanged) onDragChanged();
}

void MinimapInteraction::mouseDragged(Point at) {
    if (!drag_) return;
    drag_->current = at.x;
    // Exactly 4 points is still a click. Pressing at 100, going to 105 and back to 101 stays a
    // move, so the release does not select.
    if (std::abs(at.x - drag_->start) > clickSlop) drag_->moved = true;
    needsDisplay();
}

void MinimapInteraction::mouseUp(Point at) {
    if (!drag_) return;
    if (model_) {
        const MinimapGeometry g = geometry();
        const Drag drag = *drag_;
        const auto& tiles = model_->tiles;
        // A release a little outside the view still counts. Further away, or more than 12 points
        // past the track, the drag just ends with nothing selected or moved.
        const bool near = outset(g.bounds(), 12, 18).contains(at) && at.x <= g.track().maxX() + 12;
        const bool validSource = drag.source >= 0 && static_cast<std::size_t>(drag.source) < tiles.size();
        if (near && validSource) {
            const std::optional<int> target = g.dropIndex(at.x);
            if (!drag.moved || !target) {
                // Selects the tile that was pressed, not the one under the release.
                if (onSelect) onSelect(tiles[static_cast<std::size_t>(drag.source)].token);
            } else {
                const std::vector<int> moving = model_->movingIndices(drag.source);
                // Dropping onto a tile that travels with the source would change nothing, so it is
                // not reported.
                const bool inMoving = std::find(moving.begin(), moving.end(), *target) != moving.end();
                if (*target != drag.source && !inMoving && onMove) {
                    // Sends the full order of ids the drop was judged against, not just the two
                    // tiles, because indices mean nothing outside this model.
                    std::vector<Uuid> expected;
                    expected.reserve(tiles.size());
                    for (const auto& tile : tiles) expected.push_back(tile.id);
                    onMove(tiles[static_cast<std::size_t>(drag.source)].id, tiles[static_cast<std::size_t>(*target)].id,
                           expected, model_->grouped);
                }
            }
        }
    }
    endDrag();
}

void MinimapInteraction::cancelWheelEnd() {
    if (!wheelEnd_) return;
    if (MainExecutor::hasCurrent()) MainExecutor::current().cancel(*wheelEnd_);
    wheelEnd_.reset();
}

void MinimapInteraction::scrollWheel(const MinimapScroll& scroll) {
    if (drag_) return;
    if (scroll.precise) {
        cancelWheelEnd();
        // Horizontal movement must be at least half the vertical: 3 across and 5 down scrolls by
        // -3, while 2 across and 5 down is ignored.
        const double dx = scroll.deltaX;
        // A mostly vertical movement is no sideways scroll.
        if (std::abs(dx) >= 0.5 * std::abs(scroll.deltaY) && dx != 0 && onScroll) onScroll(-dx, false, true);
        // Lifting the fingers ends the scroll only if the event has no momentum phase; otherwise
        // the end of the momentum does.
        const bool ended =
            endsOrCancels(scroll.momentumPhase) || (endsOrCancels(scroll.phase) && scroll.momentumPhase == 0);
        if (ended && onScroll) onScroll(0, true, true);
        return;
    }
    // A plain wheel turns vertically, so its vertical lines stand in when there are no horizontal
    // ones. One line scrolls 40 points the opposite way.
    const double d = scroll.deltaX != 0 ? scroll.deltaX : scroll.deltaY;
    if (d == 0) return;
    if (onScroll) onScroll(d * -wheelStep, false, false);
    // Restarting the timer sends one end for a run of notches: at 0, 0.1 and 0.2 seconds the end
    // comes at 0.45.
    cancelWheelEnd();
    if (!MainExecutor::hasCurrent()) return;
    // The timer is cancelled when this object goes, so it never reaches a destroyed one.
    wheelEnd_ = MainExecutor::current().schedule(wheelEndDelay, [this] {
        // The timer has fired, so its id is dropped before the callback and no later cancel uses
        // it.
        wheelEnd_.reset();
        if (onScroll) onScroll(0, true, false);
    });
}

void MinimapInteraction::hover(bool inside) {
    if (onHover) onHover(inside);
}

std::string MinimapInteraction::tooltip(Point at) const {
    const MinimapGeometry g = geometry();
    // Right of the last tile but still on the track, tileIndex() falls back to the last tile, so
    // its title is shown there.
    if (!model_ || at.x > g.track().maxX()) return {};
    const std::optional<int> index = g.tileIndex(at.x);
    if (!index) return {};
    return model_->tiles[static_cast<std::size_t>(*index)].title;
}

}  // namespace zorlan
