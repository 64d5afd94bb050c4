/*
 * Keeps the scrolling strip as an ordered list of columns and turns it into window frames. Columns
 * hold membership and weights, observed_ the last known frames, ungrouped_ the frame a window
 * takes back when it stands alone, and active_ the windows present now. synchronize takes in the
 * live windows, frames lays the active ones out, and proposing applies an edit to a copy and
 * checks it with frames. savedLayout and restoring carry this state through a saved form. Absent
 * windows keep their columns but take no part in the layout.
 */
#include "ZorlanStripCore/StripArrangement.hpp"

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <utility>

#include "ZorlanStripCore/StripLayout.hpp"

namespace zorlan {

namespace {

constexpr std::int64_t moveLimit = 512;
// A planned window still short of its rounded-up height by at least this much gets one more point.
constexpr double roundingRemainderThreshold = 0.999999;
// A lone or stacked window may overrun the viewport bottom by this much without failing the layout.
constexpr double bottomTolerance = 0.5;

std::unexpected<StripError> fail(StripError error) {
    return std::unexpected(error);
}

bool contains(const std::vector<WindowToken>& windows, const WindowToken& token) {
    return std::find(windows.begin(), windows.end(), token) != windows.end();
}

// Gives windows.size() when the token is not there, so callers that erase or overwrite at the
// result must already know that the list holds it.
std::size_t positionOf(const std::vector<WindowToken>& windows, const WindowToken& token) {
    return static_cast<std::size_t>(std::find(windows.begin(), windows.end(), token) - windows.begin());
}

// Gives the index the element has after it was taken out and put back. Limiting the step first
// keeps an extreme `by` from overflowing the sum. With 5 elements, from 1 by 2 gives 3, and from 2
// by -600 becomes 2 - 512 = -510, then 0. The count must be at least 1, or the upper bound would
// fall below the lower one.
std::size_t clampedDestination(std::size_t from, std::int64_t by, std::size_t count) {
    const std::int64_t step = std::clamp(by, -moveLimit, moveLimit);
    const std::int64_t destination = static_cast<std::int64_t>(from) + step;
    return static_cast<std::size_t>(std::clamp<std::int64_t>(destination, 0, static_cast<std::int64_t>(count) - 1));
}

// Each call draws a new id, so a window that leaves a group gets a column no earlier id refers to.
StripArrangementColumn loneColumn(const WindowToken& token) {
    StripArrangementColumn column;
    column.id = Uuid::random();
    column.windows = {token};
    column.selected = token;
    return column;
}

// (y − vy) ÷ (vh − h), kept within 0…1; 0 when the frame is as tall as the viewport or there is no viewport.
double verticalFraction(const StripRect& frame, const std::optional<StripRect>& viewport) {
    // In a viewport at y 0 with height 1000, a frame of height 600 at y 100 has 400 points of play
    // and gives 100 / 400 = 0.25. The test also keeps the divisor above 0.
    if (!viewport || !(viewport->height > frame.height)) return 0;
    const double fraction = (frame.y - viewport->y) / (viewport->height - frame.height);
    if (!(fraction > 0)) return 0;
    return fraction > 1 ? 1 : fraction;
}

// The reverse of verticalFraction, for a viewport that may differ from the saved one. A fraction
// of 0.25 and a height of 600 in a viewport at y 30 with height 800 gives 30 + 0.25 * 200 = 80. A
// height above the viewport's leaves no play, so the top is the viewport's own.
double topFor(double fraction, double height, const StripRect& viewport) {
    return viewport.y + fraction * (viewport.height - std::min(height, viewport.height));
}

}  // namespace

// ---- Look-ups ----

std::optional<std::size_t> StripArrangement::index(const WindowToken& token) const {
    // Searches absent windows too, so a result does not mean that the window is active. The index
    // holds until a column is inserted, removed or moved.
    for (std::size_t c = 0; c < columns_.size(); ++c)
        if (contains(columns_[c].windows, token)) return c;
    return std::nullopt;
}

std::optional<StripArrangementColumn> StripArrangement::column(const WindowToken& containing) const {
    if (const auto c = index(containing)) return columns_[*c];
    return std::nullopt;
}

// An unknown window and one without a stored weight both read as 1.0, which is why Equalize can
// simply clear the map.
double StripArrangement::heightWeight(const WindowToken& token) const {
    const auto c = index(token);
    if (!c) return 1.0;
    const auto& weights = columns_[*c].weights;
    const auto found = weights.find(token);
    return found == weights.end() ? 1.0 : found->second;
}

// Builds copies, so the stored columns keep their absent windows and their own selection. Column
// ids and weights carry over unfiltered. If the selected window is absent, the copy selects its
// first present window instead.
std::vector<StripArrangementColumn> StripArrangement::activeColumns() const {
    std::vector<StripArrangementColumn> result;
    result.reserve(columns_.size());
    for (const auto& column : columns_) {
        StripArrangementColumn kept = column;
        kept.windows.clear();
        for (const auto& token : column.windows)
            if (active_.contains(token)) kept.windows.push_back(token);
        if (kept.windows.empty()) continue;
        if (!contains(kept.windows, kept.selected)) kept.selected = kept.windows.front();
        result.push_back(std::move(kept));
    }
    return result;
}

// ---- Membership ----

void StripArrangement::select(const WindowToken& token) {
    // An absent window cannot take the selection. For a present one, the column's selection and
    // the strip's focus change together.
    const auto c = index(token);
    if (!c || !active_.contains(token)) return;
    columns_[*c].selected = token;
    focused_ = token;
}

// Takes the window out of its column along with its weight, and drops the column if it was the
// last one there. observed_, ungrouped_, active_ and focused_ are left to the caller. The token
// must not refer to the list element being erased, because it is compared again afterwards.
void StripArrangement::detach(const WindowToken& token) {
    const auto c = index(token);
    if (!c) return;
    auto& column = columns_[*c];
    const std::size_t j = positionOf(column.windows, token);
    column.windows.erase(column.windows.begin() + static_cast<std::ptrdiff_t>(j));
    column.weights.erase(token);
    if (column.windows.empty()) {
        columns_.erase(columns_.begin() + static_cast<std::ptrdiff_t>(*c));
        // The column reference no longer stands for this column after the erase, so nothing below
        // may run.
        return;
    }
    // The selection passes to the window that moved into the gap, or to the new last one. In A, B,
    // C, removing a selected B (j = 1) selects C, and removing a selected C (j = 2) gives min(2,
    // 1) = 1 and selects B.
    if (column.selected == token) column.selected = column.windows[std::min(j, column.windows.size() - 1)];
}

std::expected<void, StripError> StripArrangement::synchronize(const std::vector<StripArrangementItem>& items,
                                                              const std::unordered_set<WindowToken>& retired,
                                                              const std::optional<WindowToken>& selected) {
    // All checks on the items come before any change, and the work below happens on a copy. A
    // failure, even at the limit inside the loop, therefore leaves this arrangement as it was.
    if (items.size() > maximumItemCount) return fail(StripError::invalidValue);
    std::unordered_set<WindowToken> listed;
    listed.reserve(items.size());
    for (const auto& item : items) {
        if (!listed.insert(item.token).second || !item.frame.isValid()) return fail(StripError::invalidValue);
    }

    StripArrangement copy = *this;
    // Retiring forgets a window for good, while one merely missing from the items keeps its column
    // and sizes and turns inactive. A token both retired and listed loses its old place and comes
    // back as a new column.
    for (const auto& token : retired) {
        copy.detach(token);
        copy.observed_.erase(token);
        copy.ungrouped_.erase(token);
    }
    copy.active_ = std::move(listed);

    const auto anchor = [&](const std::optional<WindowToken>& token) -> std::optional<std::size_t> {
        if (!token || !copy.active_.contains(*token)) return std::nullopt;
        return copy.index(*token);
    };
    // Worked out after the retired windows are gone, because their removal shifts column indices.
    // New columns go right of the selected window's column, else right of the focused one's, else
    // to the end.
    std::size_t insertion = copy.columns_.size();
    if (const auto c = anchor(selected)) {
        insertion = *c + 1;
    } else if (const auto f = anchor(copy.focused_)) {
        insertion = *f + 1;
    }

    for (const auto& item : items) {
        auto c = copy.index(item.token);
        if (!c) {
            // observed_ also counts absent windows that are still remembered, so the limit can be
            // hit with fewer live items. Windows that already have a column are not held to it
            // here.
            if (copy.observed_.size() >= maximumItemCount) return fail(StripError::invalidValue);
            copy.columns_.insert(copy.columns_.begin() + static_cast<std::ptrdiff_t>(insertion),
                                 loneColumn(item.token));
            // Moves the insertion point past the new column so that new windows keep the order of
            // the items. With the anchor at column 1, new windows X and Y become columns 2 and 3.
            c = insertion++;
        }
        // A window alone in its column refreshes the frame it will return to later. A grouped
        // window must not, or its share of the stack would replace its standalone size. Absent
        // windows in the column count as company here.
        if (copy.columns_[*c].windows.size() == 1) copy.ungrouped_[item.token] = item.frame;
        copy.observed_.insert_or_assign(item.token, item);
    }
    // Comes after the insertion, because a newly listed window has no column to be found in before
    // that.
    if (selected) copy.select(*selected);
    *this = std::move(copy);
    return {};
}

std::expected<void, StripError> StripArrangement::deactivate(const WindowToken& old, const WindowToken& replacingWith) {
    const auto c = index(old);
    // All refusals happen before the first change, so no copy is needed. The replacement must not
    // have a column yet, which also rules out replacing a window with itself.
    if (!c || index(replacingWith) || !observed_.contains(old)) return fail(StripError::invalidState);

    auto& column = columns_[*c];
    column.windows[positionOf(column.windows, old)] = replacingWith;
    if (column.selected == old) column.selected = replacingWith;
    if (const auto weight = column.weights.find(old); weight != column.weights.end()) {
        // The value is copied out first because erasing the entry invalidates the iterator it is
        // read through. The frames below are handled in the same way.
        const double value = weight->second;
        column.weights.erase(weight);
        column.weights[replacingWith] = value;
    }

    StripArrangementItem item = observed_.at(old);
    item.token = replacingWith;
    observed_.erase(old);
    observed_.insert_or_assign(replacingWith, item);

    if (const auto frame = ungrouped_.find(old); frame != ungrouped_.end()) {
        const StripRect value = frame->second;
        ungrouped_.erase(frame);
        ungrouped_[replacingWith] = value;
    }
    // The replacement takes over place, weight, sizes and focus but is not added to active_.
    // Layouts skip it until synchronize lists it.
    active_.erase(old);
    if (focused_ == old) focused_ = replacingWith;
    return {};
}

// ---- Layout ----

std::expected<std::vector<StripArrangementItem>, StripError> StripArrangement::frames(const StripRect& in) const {
    // Places the active columns from the left edge of the viewport, each as wide as its widest
    // window. Sizes are taken as observed and not adjusted, so an arrangement that does not fit is
    // an error. The right edge is no limit, since the strip scrolls. Widths of 600 and 400 with a
    // gap of 10 start at x 0 and 610.
    const StripRect& viewport = in;
    if (!viewport.isValid()) return fail(StripError::invalidValue);
    const auto columns = activeColumns();
    std::vector<StripArrangementItem> result;
    if (columns.empty()) return result;

    const double bottom = viewport.y + viewport.height;
    double x = viewport.x;
    std::vector<const StripArrangementItem*> items;
    for (const auto& column : columns) {
        items.clear();
        double columnWidth = 0;
        for (const auto& token : column.windows) {
            const auto found = observed_.find(token);
            if (found == observed_.end()) return fail(StripError::invalidState);
            items.push_back(&found->second);
            columnWidth = std::max(columnWidth, found->second.frame.width);
        }
        // A single column has to fit the viewport's width, even though all of them together need
        // not.
        if (columnWidth > viewport.width) return fail(StripError::invalidState);

        const bool tabs = column.presentation == ColumnPresentation::tabs;
        // Counts present windows, so a tab group with one window back gets no header and is placed
        // like a lone window.
        const double header = tabs && items.size() >= 2 ? tabHeaderHeight : 0;
        double cursor = viewport.y + header;
        for (const auto* item : items) {
            const StripRect& seen = item->frame;
            double y = cursor;
            if (items.size() == 1) {
                // A lone window keeps its own vertical position, pushed inside the viewport. The
                // bottom limit is applied last, so a window too tall for the viewport ends above
                // its top and is refused by the check below.
                y = std::max(seen.y, viewport.y);
                y = std::min(y, bottom - seen.height);
            }
            const StripRect frame{x, y, seen.width, seen.height};
            if (!frame.isValid() || y < viewport.y || y + seen.height > bottom + bottomTolerance)
                return fail(StripError::invalidValue);
            result.push_back(StripArrangementItem{item->token, frame, item->canResize});
            // Stacked windows follow one another: heights 300 and 200 with a gap of 10 start at 0
            // and 310. Tabs leave the cursor alone and so share one place.
            if (!tabs) cursor += gap + seen.height;
        }
        x += columnWidth + gap;
        if (!std::isfinite(x)) return fail(StripError::invalidValue);
    }
    return result;
}

std::expected<StripArrangement, StripError> StripArrangement::acceptingSizes(
    const std::unordered_map<WindowToken, StripRect>& sizes, const StripRect& in) const {
    // Equal counts plus every key being active mean that the map covers exactly the active
    // windows, since its keys are unique.
    if (sizes.size() != active_.size()) return fail(StripError::invalidValue);
    for (const auto& [token, rect] : sizes)
        if (!active_.contains(token) || !rect.isValid()) return fail(StripError::invalidValue);

    StripArrangement copy = *this;
    for (const auto& [token, rect] : sizes) {
        const auto found = copy.observed_.find(token);
        if (found == copy.observed_.end()) return fail(StripError::missingWindow);
        // Takes the whole rectangle, not just the size, because frames reads the y of a lone
        // window. ungrouped_ stays as it was.
        found->second.frame = rect;
    }
    // The layout itself is thrown away; it is run to refuse sizes that frames could not place.
    if (auto laidOut = copy.frames(in); !laidOut) return fail(laidOut.error());
    return copy;
}

// ---- Edit proposals ----

void StripArrangement::fitHeights(const StripArrangementColumn& column, const StripRect& viewport) {
    // Shrinks heights that can change and leaves widths, weights and positions alone. It does not
    // promise a fit: windows of fixed size may still be too tall, which a later layout reports.
    const bool tabs = column.presentation == ColumnPresentation::tabs;
    if (tabs) {
        // Tabs share one place under the header: each window on its own must fit.
        const double room = std::floor(viewport.height - tabHeaderHeight);
        for (const auto& token : column.windows) {
            auto& item = observed_.at(token);
            if (item.canResize && item.frame.height > room && room > 0) item.frame.height = room;
        }
        return;
    }
    // The gaps between windows are not available for heights. The column must hold at least one
    // window, or the unsigned count would wrap around.
    const double room = viewport.height - static_cast<double>(column.windows.size() - 1) * gap;
    double fixed = 0;
    double flexible = 0;
    for (const auto& token : column.windows) {
        const auto& item = observed_.at(token);
        (item.canResize ? flexible : fixed) += item.frame.height;
    }
    // Nothing is scaled when the stack already fits, when the fixed windows use up the room, or
    // when no window can change. The last case would also divide by zero.
    if (!(fixed + flexible > room) || !(room - fixed > 0) || !(flexible > 0)) return;
    // With room for 600, a fixed window of 200 and resizable ones of 500 and 300, the scale is
    // (600 - 200) / 800 = 0.5. They become 250 and 150, and the total is 600 again.
    const double scale = (room - fixed) / flexible;
    for (const auto& token : column.windows) {
        auto& item = observed_.at(token);
        // Rounding down keeps the total within the room, and the lower bound stops a very small
        // window from reaching height 0.
        if (item.canResize) item.frame.height = std::max(1.0, std::floor(item.frame.height * scale));
    }
}

// Works out the sizes of one active column of two or more windows with the planner, then rounds heights to whole
// points: the planner never rounds, and a window asked for a fractional height would land on a different one.
std::expected<void, StripError> StripArrangement::replan(const StripArrangementColumn& column,
                                                         const StripRect& viewport) {
    // A scratch state made for this call, so the planner's columns and ids do not touch the
    // arrangement. It is filled in a fixed order: insert, stack, weigh, then tabs. Just the
    // resulting frames are written back, to observed_.
    StripState state;
    double maxWidth = 0;
    // All windows ask for the widest one's width, so windows of 500 and 700 both ask for 700.
    for (const auto& token : column.windows) maxWidth = std::max(maxWidth, observed_.at(token).frame.width);

    for (const auto& token : column.windows) {
        const StripArrangementItem& item = observed_.at(token);
        // A window that cannot be resized is pinned to its size but still counts as resizable, so that the planner
        // gives it a column rather than floating it.
        const WindowMetrics metrics = item.canResize ? WindowMetrics{1, 1, std::nullopt, std::nullopt, true}
                                                     : WindowMetrics{item.frame.width, item.frame.height,
                                                                     item.frame.width, item.frame.height, true};
        if (auto applied = state.apply(StripAction::insert(token, metrics, WidthPreference::points(maxWidth), true));
            !applied)
            return fail(applied.error());
    }
    if (state.columns.empty()) return fail(StripError::invalidState);
    // Copied by value because stacking changes the list it comes from. The loop starts at 1, since
    // the first window already stands in the column the others join.
    const Uuid first = state.columns.front().id;
    for (std::size_t i = 1; i < column.windows.size(); ++i)
        if (auto applied = state.apply(StripAction::stack(column.windows[i], first)); !applied)
            return fail(applied.error());
    for (const auto& token : column.windows) {
        const auto weight = column.weights.find(token);
        const double value = weight == column.weights.end() ? 1.0 : weight->second;
        if (auto applied = state.apply(StripAction::setHeightWeight(token, value)); !applied)
            return fail(applied.error());
    }
    const bool tabs = column.presentation == ColumnPresentation::tabs;
    double header = 0;
    if (tabs) {
        if (auto applied = state.apply(StripAction::toggleTabs(first)); !applied) return fail(applied.error());
        header = tabHeaderHeight;
    }

    // The planner gets the space below the tab header, so planned heights leave the header out.
    // frames adds it again when it places the tabs.
    const StripRect area{viewport.x, viewport.y + header, viewport.width, viewport.height - header};
    auto plan = StripLayout::plan(state, area, gap, 0, CentreMode::never, false);
    if (!plan) return fail(plan.error());
    if (!plan->unresolvedColumns.empty()) return fail(StripError::invalidValue);

    const auto& planned = plan->windows;
    std::vector<double> heights(planned.size());
    double plannedSum = 0;
    double roundedSum = 0;
    for (std::size_t i = 0; i < planned.size(); ++i) {
        const double height = planned[i].logicalFrame.height;
        // A window that cannot be resized keeps its exact height, as rounding would ask for a
        // change it cannot make.
        heights[i] = observed_.at(planned[i].id).canResize ? std::floor(height) : height;
        plannedSum += height;
        roundedSum += heights[i];
    }

    if (!tabs && !planned.empty()) {
        // Hand the points lost to rounding back, one each, to the windows that lost the largest fractions.
        const double gaps = static_cast<double>(planned.size() - 1) * gap;
        // The target exceeds neither the planned total nor the whole points available. Three
        // windows of 266.67 in a room of 800 round down to 798, leaving about 2 points to hand
        // out, and they end at 267, 267 and 266.
        const double target = std::min(plannedSum, std::floor(viewport.height - header - gaps));
        double left = target - roundedSum;
        std::vector<std::size_t> order(planned.size());
        for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
        // The stable sort keeps equal losses in the planner's order, so the same input gives the
        // same window the extra point.
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            return planned[a].logicalFrame.height - heights[a] > planned[b].logicalFrame.height - heights[b];
        });
        for (const std::size_t i : order) {
            // The sums carry floating-point error, so a true remainder of 1 may come out as
            // 0.9999999. The threshold slightly below 1 still grants that point.
            if (!(left >= roundingRemainderThreshold)) break;
            if (!observed_.at(planned[i].id).canResize) continue;
            // A window whose planned height was already whole lost nothing and gets nothing. Each
            // index comes up once, so no window grows past its planned height rounded up.
            if (!(std::ceil(planned[i].logicalFrame.height) > heights[i])) continue;
            heights[i] += 1;
            left -= 1;
        }
    }

    for (std::size_t i = 0; i < planned.size(); ++i) {
        auto& item = observed_.at(planned[i].id);
        const StripRect& frame = planned[i].logicalFrame;
        // The stored position matters little for a group, because frames works out x and y anew
        // for columns with two or more present windows. Width and height are what count.
        item.frame = StripRect{frame.x, frame.y, frame.width, heights[i]};
    }
    return {};
}

// Runs in stages on a copy: apply the edit, refuse affected columns with absent windows, replan
// the affected groups, give lone windows their own frames back, and check the whole with frames.
// An error at any stage discards the copy, so the edits below may fail halfway through a change.
std::expected<StripArrangement, StripError> StripArrangement::proposing(const StripArrangementAction& action,
                                                                        const StripRect& in) const {
    const StripRect& viewport = in;
    if (!viewport.isValid()) return fail(StripError::invalidValue);

    StripArrangement proposal = *this;
    // Holds column ids, not indices, because edits insert and remove columns. An id whose column
    // has vanished does no harm, as the later loops walk the columns that exist.
    std::unordered_set<Uuid> affected;
    std::unordered_set<WindowToken> restore;
    bool unchanged = false;

    // The column of an active window, or `missingWindow`.
    const auto activeIndex = [&](const WindowToken& token) -> std::expected<std::size_t, StripError> {
        if (!proposal.active_.contains(token)) return fail(StripError::missingWindow);
        const auto c = proposal.index(token);
        if (!c) return fail(StripError::missingWindow);
        return *c;
    };

    const auto step = [&](const auto& edit) -> std::expected<void, StripError> {
        using Edit = std::decay_t<decltype(edit)>;
        auto& columns = proposal.columns_;

        if constexpr (std::is_same_v<Edit, StripArrangementAction::Group>) {
            const auto a = activeIndex(edit.window);
            if (!a) return fail(a.error());
            const auto b = activeIndex(edit.with);
            if (!b) return fail(b.error());
            if (*a == *b) return fail(StripError::invalidValue);
            // Both ids are read before the detach, which may delete the source column and shift
            // the target's index.
            const Uuid sourceID = columns[*a].id;
            const Uuid targetID = columns[*b].id;
            // A window leaving a column of its own remembers its present frame for a later
            // ungroup. One coming from another group keeps the frame remembered earlier, since its
            // present size is a share of that group.
            if (columns[*a].windows.size() == 1) {
                if (const auto seen = proposal.observed_.find(edit.window); seen != proposal.observed_.end())
                    proposal.ungrouped_[edit.window] = seen->second.frame;
                else
                    proposal.ungrouped_.erase(edit.window);
            }
            proposal.detach(edit.window);
            for (auto& column : columns) {
                if (column.id != targetID) continue;
                column.windows.push_back(edit.window);
                column.weights[edit.window] = 1.0;
                column.selected = edit.window;
                column.presentation = edit.as;
            }
            // The source is marked too: the windows left behind share its room anew, or a single
            // one left gets its own frame back.
            affected.insert(sourceID);
            affected.insert(targetID);
        } else if constexpr (std::is_same_v<Edit, StripArrangementAction::Ungroup>) {
            const auto c = activeIndex(edit.window);
            if (!c) return fail(c.error());
            if (columns[*c].windows.size() < 2) {
                unchanged = true;
                return {};
            }
            const Uuid oldID = columns[*c].id;
            proposal.detach(edit.window);
            // The index still holds after the detach, because a column with at least two windows
            // does not disappear. Inserting at it puts the new column left of the group, one
            // further puts it right.
            const std::size_t at = edit.toRight ? *c + 1 : *c;
            columns.insert(columns.begin() + static_cast<std::ptrdiff_t>(at), loneColumn(edit.window));
            affected.insert(oldID);
            restore.insert(edit.window);
        } else if constexpr (std::is_same_v<Edit, StripArrangementAction::Presentation>) {
            const auto c = activeIndex(edit.window);
            if (!c) return fail(c.error());
            if (columns[*c].windows.size() < 2) {
                unchanged = true;
                return {};
            }
            columns[*c].presentation = edit.presentation;
            // The column is marked even when the presentation stays the same, so the edit then
            // acts as a plain replan. restoring relies on this to settle its groups.
            affected.insert(columns[*c].id);
        } else if constexpr (std::is_same_v<Edit, StripArrangementAction::MoveColumn>) {
            const auto c = activeIndex(edit.window);
            if (!c) return fail(c.error());
            // Counts all columns, including those whose windows are absent, so a step past one of
            // them may show no visible change. Sizes are not touched, so no column is marked.
            const std::size_t destination = clampedDestination(*c, edit.by, columns.size());
            StripArrangementColumn moved = std::move(columns[*c]);
            columns.erase(columns.begin() + static_cast<std::ptrdiff_t>(*c));
            columns.insert(columns.begin() + static_cast<std::ptrdiff_t>(destination), std::move(moved));
        } else if constexpr (std::is_same_v<Edit, StripArrangementAction::OrderColumns>) {
            // The ids must be a full reordering of the stored columns, those with absent windows
            // included. Equal length, no repeats and no unknown id together ensure this.
            if (edit.ids.size() != columns.size()) return fail(StripError::invalidState);
            std::unordered_map<Uuid, std::size_t> byID;
            for (std::size_t c = 0; c < columns.size(); ++c) byID.emplace(columns[c].id, c);
            std::unordered_set<Uuid> seen;
            std::vector<StripArrangementColumn> ordered;
            ordered.reserve(columns.size());
            for (const auto& id : edit.ids) {
                const auto found = byID.find(id);
                if (!seen.insert(id).second || found == byID.end()) return fail(StripError::invalidState);
                ordered.push_back(columns[found->second]);
            }
            columns = std::move(ordered);
        } else if constexpr (std::is_same_v<Edit, StripArrangementAction::MoveWithin>) {
            const auto c = activeIndex(edit.window);
            if (!c) return fail(c.error());
            auto& windows = columns[*c].windows;
            const std::size_t from = positionOf(windows, edit.window);
            // Weights and frames are keyed by window, not by slot, so each window takes its height
            // along and no replan is needed.
            const std::size_t destination = clampedDestination(from, edit.by, windows.size());
            windows.erase(windows.begin() + static_cast<std::ptrdiff_t>(from));
            windows.insert(windows.begin() + static_cast<std::ptrdiff_t>(destination), edit.window);
        } else if constexpr (std::is_same_v<Edit, StripArrangementAction::Move>) {
            const auto a = activeIndex(edit.window);
            if (!a) return fail(a.error());
            const auto b = activeIndex(edit.before);
            if (!b) return fail(b.error());
            // Settled early because the code below removes the window and then looks up `before`,
            // which would no longer be found if both were the same.
            if (edit.window == edit.before) {
                unchanged = true;
                return {};
            }
            // Between columns the whole source column moves, with all its windows; within one
            // column just the window does.
            if (*a != *b) {
                StripArrangementColumn moved = std::move(columns[*a]);
                columns.erase(columns.begin() + static_cast<std::ptrdiff_t>(*a));
                // Looked up again because the erase may have shifted it. Moving A before D in A,
                // B, C, D leaves B, C, D with D at 2, which gives B, C, A, D.
                const std::size_t at = *proposal.index(edit.before);
                columns.insert(columns.begin() + static_cast<std::ptrdiff_t>(at), std::move(moved));
            } else {
                auto& windows = columns[*a].windows;
                windows.erase(windows.begin() + static_cast<std::ptrdiff_t>(positionOf(windows, edit.window)));
                windows.insert(windows.begin() + static_cast<std::ptrdiff_t>(positionOf(windows, edit.before)),
                               edit.window);
            }
        } else if constexpr (std::is_same_v<Edit, StripArrangementAction::Height>) {
            const auto c = activeIndex(edit.window);
            if (!c) return fail(c.error());
            auto& column = columns[*c];
            // Weights divide the height of a stack, so they have no use for tabs or for a column
            // with one window. The finite test also keeps out NaN, which would pass both range
            // comparisons.
            if (!std::isfinite(edit.weight) || edit.weight < 0.1 || edit.weight > 10 ||
                column.presentation == ColumnPresentation::tabs || column.windows.size() < 2)
                return fail(StripError::invalidValue);
            column.weights[edit.window] = edit.weight;
            affected.insert(column.id);
        } else if constexpr (std::is_same_v<Edit, StripArrangementAction::Equalize>) {
            const auto c = activeIndex(edit.window);
            if (!c) return fail(c.error());
            columns[*c].weights.clear();
            affected.insert(columns[*c].id);
        } else if constexpr (std::is_same_v<Edit, StripArrangementAction::Width>) {
            const auto c = activeIndex(edit.window);
            if (!c) return fail(c.error());
            if (!std::isfinite(edit.points) || edit.points < 1 || edit.points > viewport.width)
                return fail(StripError::invalidValue);
            for (const auto& token : columns[*c].windows) {
                if (!proposal.active_.contains(token)) continue;
                const auto found = proposal.observed_.find(token);
                if (found == proposal.observed_.end()) return fail(StripError::invalidValue);
                auto& item = found->second;
                // One window that cannot take the width refuses the edit for its whole column. A
                // fixed window passes when it is within half a point: 599.7 accepts 600, while 599
                // does not.
                if (!item.canResize && !(std::abs(item.frame.width - edit.points) < 0.5))
                    return fail(StripError::invalidValue);
                item.frame.width = edit.points;
            }
        } else if constexpr (std::is_same_v<Edit, StripArrangementAction::WidthAll>) {
            if (!std::isfinite(edit.points) || edit.points < 1 || edit.points > viewport.width || columns.empty())
                return fail(StripError::invalidValue);
            bool changed = false;
            for (const auto& column : columns) {
                for (const auto& token : column.windows) {
                    if (!proposal.active_.contains(token)) continue;
                    const auto found = proposal.observed_.find(token);
                    // Unlike Width, windows of fixed size are passed over here, and the edit fails
                    // just when no window at all could change.
                    if (found == proposal.observed_.end() || !found->second.canResize) continue;
                    found->second.frame.width = edit.points;
                    changed = true;
                }
                // Groups are replanned because their members share one width request. Lone columns
                // must stay unmarked, or the restore step would put their old width back.
                if (column.windows.size() >= 2) affected.insert(column.id);
            }
            if (!changed) return fail(StripError::invalidValue);
        }
        return {};
    };

    if (auto applied = std::visit(step, action.payload); !applied) return fail(applied.error());
    // Returns the arrangement as it stands, without a layout check, so an edit with nothing to do
    // succeeds even if the present layout would not fit.
    if (unchanged) return *this;

    // A replan shares out the height among present windows alone, so a group with an absent member
    // is refused. For WidthAll, one such group anywhere refuses the whole edit.
    for (const auto& column : proposal.columns_) {
        if (!affected.contains(column.id)) continue;
        for (const auto& token : column.windows)
            if (!proposal.active_.contains(token)) return fail(StripError::invalidState);
    }
    // activeColumns gives copies, so replan can rewrite observed_ during the walk. A marked column
    // with one present window has nothing to share and takes back its own frame instead.
    for (const auto& column : proposal.activeColumns()) {
        if (!affected.contains(column.id)) continue;
        if (column.windows.size() == 1) {
            restore.insert(column.windows.front());
        } else if (auto planned = proposal.replan(column, viewport); !planned) {
            return fail(planned.error());
        }
    }
    for (const auto& token : restore) {
        if (!proposal.active_.contains(token)) continue;
        const auto lone = proposal.ungrouped_.find(token);
        const auto seen = proposal.observed_.find(token);
        // Without a remembered frame the window keeps the size it has now.
        if (lone == proposal.ungrouped_.end() || seen == proposal.observed_.end()) continue;
        seen->second.frame = lone->second;
    }
    // Also catches a restored frame that no longer fits, such as one wider than this viewport.
    if (auto laidOut = proposal.frames(viewport); !laidOut) return fail(laidOut.error());
    return proposal;
}

// ---- Saved layouts ----

std::optional<StripSavedLayout> StripArrangement::savedLayout(
    const std::unordered_map<WindowToken, Uuid>& ids, const std::unordered_map<WindowToken, StripWindowHint>& hints,
    const std::optional<WindowToken>& selected, const std::optional<StripRect>& viewport) const {
    // Absent windows are saved as well, so a window that happens to be away keeps its place. Any
    // window without an id, a hint or an observed frame makes the whole result empty, since a
    // partial layout would lose it.
    StripSavedLayout layout;
    layout.columns.reserve(columns_.size());
    for (const auto& column : columns_) {
        StripSavedColumn saved;
        saved.id = column.id;
        saved.presentation = column.presentation;
        saved.windows.reserve(column.windows.size());
        for (const auto& token : column.windows) {
            const auto id = ids.find(token);
            const auto hint = hints.find(token);
            const auto item = observed_.find(token);
            if (id == ids.end() || hint == hints.end() || item == observed_.end()) return std::nullopt;
            const StripRect& frame = item->second.frame;
            const auto lone = ungrouped_.find(token);
            // A window with no remembered standalone frame saves its present one in that role.
            // Without a viewport both vertical fractions are 0.
            const StripRect& standalone = lone == ungrouped_.end() ? frame : lone->second;
            const auto weight = column.weights.find(token);
            saved.windows.push_back(
                StripSavedWindow{id->second, hint->second, frame.width, frame.height, standalone.width,
                                 standalone.height, weight == column.weights.end() ? 1.0 : weight->second,
                                 verticalFraction(frame, viewport), verticalFraction(standalone, viewport)});
        }
        const auto selectedID = ids.find(column.selected);
        if (selectedID == ids.end()) return std::nullopt;
        saved.selected = selectedID->second;
        layout.columns.push_back(std::move(saved));
    }
    // The caller's selection comes before the remembered focus. If it has no id, just the
    // selection is left out, whereas a column's selected window without an id above fails the
    // save.
    if (const auto& remembered = selected ? selected : focused_) {
        if (const auto id = ids.find(*remembered); id != ids.end()) layout.selected = id->second;
    }
    if (!layout.isValid()) return std::nullopt;
    return layout;
}

// Rebuilds an arrangement in three stages: saved columns with sizes fitted to this viewport,
// groups settled on a copy, then live windows the layout does not know. Saved windows that are not
// among the items stay in their columns as inactive. Failure returns an error and no partial
// arrangement.
std::expected<StripArrangement, StripError> StripArrangement::restoring(
    const StripSavedLayout& saved, const std::unordered_map<Uuid, WindowToken>& tokens,
    const std::vector<StripArrangementItem>& items, const StripRect& in, double gap) {
    const StripRect& viewport = in;
    if (!saved.isValid() || !viewport.isValid()) return fail(StripError::invalidValue);
    std::unordered_set<WindowToken> bound;
    for (const auto& column : saved.columns) {
        for (const auto& window : column.windows) {
            // Every saved window needs a token, and no two may share one, or a window would stand
            // in two places. This also makes the later tokens.at calls succeed for windows.
            const auto token = tokens.find(window.id);
            if (token == tokens.end() || !bound.insert(token->second).second) return fail(StripError::invalidValue);
        }
    }
    if (items.size() > maximumItemCount) return fail(StripError::invalidValue);
    std::unordered_map<WindowToken, const StripArrangementItem*> live;
    for (const auto& item : items) {
        if (!live.emplace(item.token, &item).second || !item.frame.isValid()) return fail(StripError::invalidValue);
    }

    StripArrangement arrangement;
    arrangement.gap = gap;
    for (const auto& item : items) arrangement.active_.insert(item.token);

    for (const auto& savedColumn : saved.columns) {
        StripArrangementColumn column;
        column.id = savedColumn.id;
        column.presentation = savedColumn.presentation;
        column.selected = tokens.at(savedColumn.selected);
        for (const auto& window : savedColumn.windows) {
            const WindowToken token = tokens.at(window.id);
            column.windows.push_back(token);
            double width = std::min(viewport.width, window.width);
            double height = std::min(viewport.height, window.height);
            bool resizable = false;
            // A present window that can be resized gets its saved size, capped to the viewport,
            // and not the size it has now. A fixed one keeps its live size. An absent window is
            // held as not resizable until a later synchronize replaces its entry.
            if (const auto found = live.find(token); found != live.end()) {
                resizable = found->second->canResize;
                if (!resizable) {
                    width = found->second->frame.width;
                    height = found->second->frame.height;
                }
            }
            arrangement.observed_.insert_or_assign(
                token,
                StripArrangementItem{
                    token, StripRect{viewport.x, topFor(window.verticalFraction, height, viewport), width, height},
                    resizable});
            // The standalone frame is rebuilt from its own saved size and fraction, so ungrouping
            // after a restore gives back the earlier size and not the group's share.
            const double loneHeight = std::min(viewport.height, window.originalHeight);
            arrangement.ungrouped_[token] =
                StripRect{viewport.x, topFor(window.originalVerticalFraction, loneHeight, viewport),
                          std::min(viewport.width, window.originalWidth), loneHeight};
            column.weights[token] = window.weight;
        }
        arrangement.columns_.push_back(std::move(column));
    }

    // Stacks and tabs are settled on a copy holding only the windows that are back; the others keep their saved
    // sizes and places until they return.
    StripArrangement trial = arrangement;
    // Dropping absent windows here is needed because proposing refuses a marked column that
    // contains one.
    trial.columns_ = trial.activeColumns();
    // A separate list to walk, because the loop below replaces `trial` on each round.
    const auto settling = trial.columns_;
    // Each settling step lays out the whole copy, stacks not settled yet included. Heights saved on a taller screen
    // are first shrunk in proportion to fit this viewport, so a smaller screen (another display, a larger Dock)
    // cannot make the layout unusable; the steps then only share the room out by weight.
    for (const auto& column : settling)
        if (column.windows.size() >= 2) trial.fitHeights(column, viewport);
    for (const auto& column : settling) {
        if (column.windows.size() < 2) continue;
        auto settled =
            trial.proposing(StripArrangementAction::presentation(column.selected, column.presentation), viewport);
        if (!settled) return fail(settled.error());
        trial = std::move(*settled);
    }
    // Carries just the settled frames back. The columns of `arrangement` stay, since those of the
    // copy lack the absent windows.
    for (const auto& item : items) {
        const auto current = arrangement.observed_.find(item.token);
        if (current == arrangement.observed_.end()) continue;
        if (const auto settled = trial.observed_.find(item.token); settled != trial.observed_.end())
            current->second = settled->second;
        else
            arrangement.observed_.erase(current);
    }

    // Added after the settling and at the right end, in the order of the items. They keep their
    // live frames, which are not capped to the viewport.
    for (const auto& item : items) {
        if (bound.contains(item.token)) continue;
        arrangement.columns_.push_back(loneColumn(item.token));
        arrangement.observed_.insert_or_assign(item.token, item);
        arrangement.ungrouped_[item.token] = item.frame;
    }
    // Counts absent saved windows together with the new ones, so the total may pass the limit
    // although the items alone did not.
    if (arrangement.observed_.size() > maximumItemCount) return fail(StripError::invalidValue);

    if (saved.selected) {
        const WindowToken token = tokens.at(*saved.selected);
        // Set directly because select ignores an absent window; the focus is thus remembered until
        // that window returns. For a present one, select also updates its column.
        arrangement.focused_ = token;
        arrangement.select(token);
    }
    // Covers the newly added windows too, so a live window wider than the viewport makes the whole
    // restore fail.
    if (auto laidOut = arrangement.frames(viewport); !laidOut) return fail(laidOut.error());
    return arrangement;
}

}  // namespace zorlan
