/*
 * Turns a strip of columns into one screen rectangle per window, and converts the result to and
 * from JSON. The layout runs in passes that feed each other: column widths come first, because
 * they give the total width and column starts that bound the scroll offset, and the final offset
 * then places every frame. Heights are settled column by column in one shared scratch buffer. A
 * column whose heights cannot be met is listed by id and skipped, yet keeps its width, so its
 * neighbours stay where they are. A non-finite width or an invalid frame fails the whole plan
 * instead.
 */
#include "ZorlanStripCore/StripLayout.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <utility>

namespace zorlan {

namespace {

// Below this much height left to share, the split stops.
constexpr double remainingBudgetEpsilon = 0.0001;

// Scratch space reused from column to column so that a plan allocates only its result.
struct HeightScratch {
    // The four vectors run parallel, indexed by window within the column being placed. metrics
    // must be filled before allocateHeights runs, which takes the window count from it and resets
    // the other three.
    std::vector<const WindowMetrics*> metrics;
    std::vector<double> shares;
    std::vector<double> heights;
    std::vector<bool> open;
};

// Splits `budget` between the windows of one stacked column in proportion to their weights, pinning windows to
// their minimum height when their share is below it and capping them at their maximum when above, then sharing
// out what is left among the rest. False when the minimums cannot fit. Heights land in scratch.heights.
bool allocateHeights(HeightScratch& scratch, const std::vector<double>& weights, double budget) {
    const std::size_t n = scratch.metrics.size();
    if (!std::isfinite(budget) || !(budget > 0)) return false;
    double minimumSum = 0;
    for (const WindowMetrics* metrics : scratch.metrics) minimumSum += metrics->minimumHeight;
    // Asked as a negated <= so that a NaN sum is refused as well.
    if (!(minimumSum <= budget)) return false;

    scratch.heights.assign(n, 0.0);
    scratch.open.assign(n, true);
    scratch.shares.assign(n, 0.0);
    std::size_t openCount = n;
    double remaining = budget;

    // A round that pins or caps closes at least one window, so at most n of them can pass before
    // the rest is shared out or nothing is open; the bound is never reached. Each round recomputes
    // shares from the open windows alone: with 900 to split three ways and one minimum of 500, the
    // shares of 300 pin that window, and the next round gives the others 200 each.
    for (std::size_t round = 0; round < 2 * n + 1; ++round) {
        if (!(remaining >= remainingBudgetEpsilon) || openCount == 0) break;
        double totalWeight = 0;
        for (std::size_t i = 0; i < n; ++i)
            if (scratch.open[i]) totalWeight += weights[i];
        if (!std::isfinite(totalWeight) || !(totalWeight > 0)) return false;
        for (std::size_t i = 0; i < n; ++i)
            if (scratch.open[i]) scratch.shares[i] = weights[i] / totalWeight * remaining;

        bool changed = false;
        // Minimums go before maximums because pinning takes more than the window's share and
        // shrinks everyone else's. With 900, equal weights, a minimum of 500 on the first of three
        // windows and a maximum of 250 on the second, the second looks too tall at 300 but ends at
        // 200, so capping it in this round would be premature.
        for (std::size_t i = 0; i < n; ++i) {
            if (!scratch.open[i] || !(scratch.metrics[i]->minimumHeight > scratch.shares[i])) continue;
            scratch.heights[i] = scratch.metrics[i]->minimumHeight;
            remaining -= scratch.heights[i];
            scratch.open[i] = false;
            --openCount;
            changed = true;
        }
        if (changed) continue;

        // Capping hands height back, so the shares of the open windows grow and must be
        // recomputed. With 900, equal weights and one maximum of 100, the other two windows get
        // 400 each. When all windows are capped, the column ends shorter than its budget.
        for (std::size_t i = 0; i < n; ++i) {
            const auto& maximum = scratch.metrics[i]->maximumHeight;
            if (!scratch.open[i] || !maximum || !(*maximum < scratch.shares[i])) continue;
            scratch.heights[i] = *maximum;
            remaining -= scratch.heights[i];
            scratch.open[i] = false;
            --openCount;
            changed = true;
        }
        if (changed) continue;

        for (std::size_t i = 0; i < n; ++i)
            if (scratch.open[i]) scratch.heights[i] = scratch.shares[i];
        return true;
    }
    // Windows still open here keep height 0; the caller refuses their frames.
    return true;
}

}  // namespace

namespace StripLayout {

std::expected<StripLayoutPlan, StripError> plan(const StripState& state, const StripRect& viewport, double gap,
                                                double offset, CentreMode centre, bool followFocus) {
    if (auto valid = state.validate(); !valid) return std::unexpected(valid.error());
    if (!viewport.isValid() || !std::isfinite(gap) || gap < 0 || !std::isfinite(offset))
        return std::unexpected(StripError::invalidValue);

    const double viewportWidth = viewport.width;
    const double viewportHeight = viewport.height;
    const std::size_t columnCount = state.columns.size();

    // Every window's metrics, looked up once, column by column.
    std::vector<const WindowMetrics*> metrics;
    std::size_t windowCount = 0;
    for (const auto& column : state.columns) windowCount += column.windows.size();
    metrics.reserve(windowCount);
    // The lookup is dereferenced without an end check, so every window in a column must have an
    // entry in state.metrics. The pointers refer into state, which has to outlive the call.
    for (const auto& column : state.columns)
        for (const auto& window : column.windows) metrics.push_back(&state.metrics.find(window)->second);

    // Widths: the widest window of a column sets its width.
    std::vector<double> widths(columnCount);
    double widthSum = 0;
    for (std::size_t c = 0, w = 0; c < columnCount; ++c) {
        const auto& column = state.columns[c];
        const double preferred = column.width.pointsIn(viewportWidth);
        if (!std::isfinite(preferred)) return std::unexpected(StripError::invalidValue);
        // Starting below any real width lets the first window set it. A column without windows
        // would keep the infinity and fail the finite check on the total.
        double columnWidth = -std::numeric_limits<double>::infinity();
        for (std::size_t i = 0; i < column.windows.size(); ++i, ++w) {
            const WindowMetrics& m = *metrics[w];
            const double maximum = m.maximumWidth.value_or(std::numeric_limits<double>::max());
            // The maximum is applied last and so wins over a larger minimum: preferred 600,
            // minimum 700 and maximum 650 give 650.
            const double limit = std::min(maximum, std::max(preferred, m.minimumWidth));
            columnWidth = std::max(columnWidth, limit);
        }
        widths[c] = columnWidth;
        widthSum += columnWidth;
    }
    const double totalWidth = widthSum + (columnCount < 2 ? 0.0 : gap * static_cast<double>(columnCount - 1));
    if (!std::isfinite(totalWidth)) return std::unexpected(StripError::invalidValue);

    std::vector<double> starts(columnCount);
    // Starts are measured from the strip's left edge, before scrolling: three columns of 400 with
    // a gap of 10 start at 0, 410 and 820, for a total of 1220.
    for (std::size_t c = 1; c < columnCount; ++c) starts[c] = starts[c - 1] + widths[c - 1] + gap;

    // Clamp the requested offset to the strip, then let the focused column move it.
    if (offset < 0) {
        offset = 0;
    } else if (totalWidth - viewportWidth >= 0) {
        // The last column may scroll no further than the viewport's right edge: a strip of 1220 in
        // a viewport of 1000 allows offsets up to 220.
        offset = std::min(offset, totalWidth - viewportWidth);
    } else {
        offset = 0;
    }
    if (followFocus && state.focused) {
        if (const auto focusedColumn = state.columnIndex(*state.focused)) {
            const double start = starts[*focusedColumn];
            const double width = widths[*focusedColumn];
            switch (centre) {
                case CentreMode::never:
                case CentreMode::free:
                    // Scrolls just far enough to reveal the focused column, and not at all when it
                    // is already in full view. With a viewport of 1000 at offset 0, a column from
                    // 820 to 1220 moves the offset to 220.
                    if (offset > start)
                        offset = start;
                    else if (start + width > offset + viewportWidth)
                        offset = start + width - viewportWidth;
                    break;
                case CentreMode::overflow:
                    if (totalWidth > viewportWidth) offset = start + width * 0.5 - viewportWidth * 0.5;
                    break;
                case CentreMode::always:
                    // The centred offset is not clamped again, so it can be negative or run past
                    // the end. A first column of 400 in a viewport of 1000 gives 200 - 500 = -300,
                    // which leaves 300 points free on its left.
                    offset = start + width * 0.5 - viewportWidth * 0.5;
                    break;
            }
        }
    }

    StripLayoutPlan plan;
    plan.totalWidth = totalWidth;
    plan.offset = offset;
    plan.windows.reserve(windowCount);

    HeightScratch scratch;
    // firstWindow advances in the loop header so that it also moves on when an unresolved column
    // hits continue; it must be added before c is incremented, since it reads the column just
    // finished.
    for (std::size_t c = 0, firstWindow = 0; c < columnCount; firstWindow += state.columns[c].windows.size(), ++c) {
        const auto& column = state.columns[c];
        const std::size_t n = column.windows.size();
        scratch.metrics.assign(metrics.begin() + static_cast<std::ptrdiff_t>(firstWindow),
                               metrics.begin() + static_cast<std::ptrdiff_t>(firstWindow + n));

        if (column.presentation == ColumnPresentation::stack) {
            // Gaps come off before the split: three windows in 1000 points with a gap of 10 share
            // 980. Gaps that use up the whole height leave no positive budget, and the column is
            // unresolved.
            const double budget = viewportHeight - static_cast<double>(n - 1) * gap;
            if (!allocateHeights(scratch, column.heightWeights, budget)) {
                plan.unresolvedColumns.push_back(column.id);
                continue;
            }
        } else {
            // These windows overlap instead of sharing the height, so each minimum is tested
            // against the full viewport on its own.
            const bool fits = std::none_of(scratch.metrics.begin(), scratch.metrics.end(),
                                           [&](const WindowMetrics* m) { return m->minimumHeight > viewportHeight; });
            if (!fits) {
                plan.unresolvedColumns.push_back(column.id);
                continue;
            }
            scratch.heights.resize(n);
            for (std::size_t i = 0; i < n; ++i)
                scratch.heights[i] =
                    std::min(scratch.metrics[i]->maximumHeight.value_or(viewportHeight), viewportHeight);
        }

        // Converts strip coordinates to screen coordinates: start 820, viewport.x 100 and offset
        // 220 give 700.
        const double x = starts[c] + viewport.x - offset;
        double y = viewport.y;
        for (std::size_t i = 0; i < n; ++i) {
            const WindowMetrics& m = *scratch.metrics[i];
            // A window capped below the column width keeps its own maximum and sits at the
            // column's left edge.
            const StripRect frame{x, y, std::min(m.maximumWidth.value_or(widths[c]), widths[c]), scratch.heights[i]};
            if (!frame.isValid()) return std::unexpected(StripError::invalidValue);
            const bool tabs = column.presentation == ColumnPresentation::tabs;
            plan.windows.push_back(
                PlannedWindow{column.windows[i], frame, tabs && column.windows[i] == column.selected});
            // Tabs all keep the same top edge; stacked windows move down by the height just placed
            // plus the gap.
            if (!tabs) y = y + frame.height + gap;
        }
    }
    return plan;
}

}  // namespace StripLayout

// ---- JSON ----

Json toJson(const PlannedWindow& window) {
    Json object = Json::object();
    object["id"] = toJson(window.id);
    object["logicalFrame"] = toJson(window.logicalFrame);
    object["isTabFront"] = window.isTabFront;
    return object;
}

// Stops at the first failure. Errors from nested values gain the key as a prefix, so messages read
// as a path from the outside in.
Decoded<PlannedWindow> plannedWindowFromJson(const Json& value) {
    if (!value.is_object()) return decodeFailure("PlannedWindow: expected an object");
    auto idJson = requireMember(value, "id");
    if (!idJson) return std::unexpected(idJson.error());
    auto id = windowTokenFromJson(**idJson);
    if (!id) return decodeFailure("id: " + id.error().message);
    auto frameJson = requireMember(value, "logicalFrame");
    if (!frameJson) return std::unexpected(frameJson.error());
    auto frame = stripRectFromJson(**frameJson);
    if (!frame) return decodeFailure("logicalFrame: " + frame.error().message);
    auto isTabFront = requireBool(value, "isTabFront");
    if (!isTabFront) return std::unexpected(isTabFront.error());
    return PlannedWindow{*id, *frame, *isTabFront};
}

Json toJson(const StripLayoutPlan& plan) {
    Json object = Json::object();
    // Created as an array up front so that a plan without windows still writes one, which the
    // decoder insists on.
    Json windows = Json::array();
    for (const auto& window : plan.windows) windows.push_back(toJson(window));
    object["windows"] = std::move(windows);
    object["totalWidth"] = plan.totalWidth;
    object["offset"] = plan.offset;
    Json unresolved = Json::array();
    for (const auto& id : plan.unresolvedColumns) unresolved.push_back(uuidToJson(id));
    object["unresolvedColumns"] = std::move(unresolved);
    return object;
}

Decoded<StripLayoutPlan> stripLayoutPlanFromJson(const Json& value) {
    if (!value.is_object()) return decodeFailure("StripLayoutPlan: expected an object");
    StripLayoutPlan plan;
    auto windows = requireMember(value, "windows");
    if (!windows) return std::unexpected(windows.error());
    if (!(*windows)->is_array()) return decodeFailure("key \"windows\" is not an array");
    plan.windows.reserve((*windows)->size());
    for (const auto& windowJson : **windows) {
        auto window = plannedWindowFromJson(windowJson);
        if (!window) return decodeFailure("windows: " + window.error().message);
        plan.windows.push_back(*window);
    }
    auto totalWidth = requireDouble(value, "totalWidth");
    if (!totalWidth) return std::unexpected(totalWidth.error());
    plan.totalWidth = *totalWidth;
    auto offset = requireDouble(value, "offset");
    if (!offset) return std::unexpected(offset.error());
    plan.offset = *offset;
    auto unresolved = requireMember(value, "unresolvedColumns");
    if (!unresolved) return std::unexpected(unresolved.error());
    if (!(*unresolved)->is_array()) return decodeFailure("key \"unresolvedColumns\" is not an array");
    for (const auto& idJson : **unresolved) {
        auto id = uuidFromJson(idJson);
        if (!id) return decodeFailure("unresolvedColumns: " + id.error().message);
        plan.unresolvedColumns.push_back(*id);
    }
    return plan;
}

}  // namespace zorlan
