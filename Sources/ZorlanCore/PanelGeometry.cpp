/*
 * Computes where the side panel, the document windows and the Finder window go on one screen, and
 * compares or flips such rectangles. The constructor turns the visible frame and the panel's
 * fraction into the panel and the work area; the frame methods then read only the work area.
 * Fractions and column counts out of range are replaced by usable values rather than reported as
 * errors.
 */
#include "ZorlanCore/PanelGeometry.hpp"

#include <algorithm>
#include <cmath>

#include "ZorlanFoundation/Localization.hpp"

namespace zorlan {

std::string_view toString(PanelEdge edge) {
    return edge == PanelEdge::left ? "left" : "right";
}

std::optional<PanelEdge> panelEdgeFromString(std::string_view rawValue) {
    if (rawValue == "left") return PanelEdge::left;
    if (rawValue == "right") return PanelEdge::right;
    return std::nullopt;
}

std::string title(PanelEdge edge) {
    return edge == PanelEdge::left ? L("Слева") : L("Справа");
}

namespace PanelWidth {

namespace {
double clamped(double fraction) {
    // Both callers filter out non-finite values first: a NaN would pass std::max unchanged, fail
    // the next comparison and come out as the maximum width.
    const double atLeast = std::max(fraction, minimum);
    return atLeast < maximum ? atLeast : maximum;
}
}  // namespace

double normalized(double fraction) {
    if (!std::isfinite(fraction)) return defaultFraction;
    return clamped(fraction);
}

double resizedFraction(double startingFraction, double horizontalTranslation, double screenWidth, PanelEdge edge) {
    // Without a usable translation or screen width the drag counts for nothing and the starting
    // fraction stands, normalised.
    if (!std::isfinite(horizontalTranslation) || !std::isfinite(screenWidth) || !(screenWidth > 0)) {
        return normalized(startingFraction);
    }
    const double sign = edge == PanelEdge::left ? 1.0 : -1.0;
    // On a screen 1000 wide, a drag of -100 from 0.2 gives 0.3 for a panel on the right, and 0.1,
    // clamped to 0.15, for one on the left.
    const double candidate = sign * horizontalTranslation / screenWidth + normalized(startingFraction);
    // Finite operands can still overflow when the screen width is tiny, so the quotient is checked
    // again before clamping.
    if (!std::isfinite(candidate)) return defaultFraction;
    return clamped(candidate);
}

}  // namespace PanelWidth

namespace ColumnCount {
int normalized(std::int64_t count) {
    return count >= minimum && count <= maximum ? static_cast<int>(count) : 1;
}
}  // namespace ColumnCount

WorkspaceLayout::WorkspaceLayout(const Rect& visibleFrame, double panelFraction, PanelEdge panelEdge,
                                 bool reservesPanelSpace) {
    const Rect& v = visibleFrame;
    const double width = v.normalizedWidth();
    const double height = v.normalizedHeight();
    // std::round rounds halves away from zero.
    const double w = std::round(width * PanelWidth::normalized(panelFraction));
    if (panelEdge == PanelEdge::left) {
        panel = {v.minX(), v.minY(), w, height};
    } else {
        panel = {v.maxX() - w, v.minY(), w, height};
    }
    // The work area is cut with the same rounded w as the panel, so the two meet at one edge and
    // their widths add up to the frame's.
    if (!reservesPanelSpace) {
        workArea = v;
    } else if (panelEdge == PanelEdge::left) {
        workArea = {v.minX() + w, v.minY(), width - w, height};
    } else {
        workArea = {v.minX(), v.minY(), width - w, height};
    }
}

Rect WorkspaceLayout::documentFrame(std::int64_t column, std::int64_t columns, std::int64_t documentCount) const {
    // Three columns asked for with two documents give n = 2; a column count outside 1 to 3, or no
    // documents, gives a single column.
    const std::int64_t n = (columns <= 0 || columns > 3 || documentCount <= 0) ? 1 : std::min(documentCount, columns);
    const std::int64_t i = std::max<std::int64_t>(column, 0);
    const std::int64_t j = std::min(i, n - 1);
    const double w = workArea.normalizedWidth();
    // A column's right edge uses the same formula as its neighbour's left edge, so columns neither
    // overlap nor leave gaps. A width of 1000 in three columns has edges at 0, 333, 666 and 1000,
    // which makes the last one 334 wide.
    const double left = std::floor(w * static_cast<double>(j) / static_cast<double>(n));
    const double right = i < n - 1 ? std::floor(static_cast<double>(j + 1) * w / static_cast<double>(n)) : w;
    return {workArea.minX() + left, workArea.minY(), right - left, workArea.normalizedHeight()};
}

Rect WorkspaceLayout::finderFrame() const {
    // A smaller work area shrinks the frame: 800 × 1000 gives 800 × 650, placed 175 above the
    // bottom edge.
    const double width = std::min(workArea.normalizedWidth(), 900.0);
    const double height = std::min(workArea.normalizedHeight(), 650.0);
    return {workArea.midX() - width / 2, workArea.midY() - height / 2, width, height};
}

bool WorkspaceLayout::belongsToScreen(const Rect& window, const Rect& screen) {
    if (window.isEmpty()) return false;
    return screen.contains({window.midX(), window.midY()});
}

std::optional<std::size_t> WorkspaceLayout::screenIndex(const Rect& rect, std::span<const Rect> screens) {
    std::optional<std::size_t> best;
    double bestArea = 0;
    for (std::size_t index = 0; index < screens.size(); ++index) {
        const double area = rect.intersectionArea(screens[index]);
        if (area > bestArea) {
            bestArea = area;
            best = index;
        }
    }
    return best;
}

bool WorkspaceLayout::approximatelyEqual(const Rect& a, const Rect& b, double tolerance) {
    return std::fabs(a.minX() - b.minX()) <= tolerance && std::fabs(a.minY() - b.minY()) <= tolerance &&
           std::fabs(a.normalizedWidth() - b.normalizedWidth()) <= tolerance &&
           std::fabs(a.normalizedHeight() - b.normalizedHeight()) <= tolerance;
}

bool WorkspaceLayout::documentFrameFits(const Rect& actual, const Rect& wanted) {
    return std::fabs(actual.minX() - wanted.minX()) <= 0.5 &&
           std::fabs(actual.normalizedWidth() - wanted.normalizedWidth()) <= 0.5 &&
           std::fabs(actual.minY() - wanted.minY()) <= 0.5 &&
           std::fabs(actual.normalizedHeight() - wanted.normalizedHeight()) <= 1.0;
}

Rect WorkspaceLayout::quartzFrame(const Rect& rect, double primaryScreenTop) {
    // The origin moves to the opposite horizontal edge, hence maxY. With the top at 900, a
    // rectangle at y 100 and 200 high lands at 600, and flipping that one gives 100 again.
    return {rect.minX(), primaryScreenTop - rect.maxY(), rect.normalizedWidth(), rect.normalizedHeight()};
}

Rect WorkspaceLayout::appKitFrame(const Rect& rect, double primaryScreenTop) {
    return quartzFrame(rect, primaryScreenTop);
}

}  // namespace zorlan
