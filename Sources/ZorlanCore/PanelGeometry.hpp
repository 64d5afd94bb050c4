#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "ZorlanFoundation/Geometry.hpp"

namespace zorlan {

// The screen edge the side panel sits on.
enum class PanelEdge { left, right };

inline constexpr std::array<PanelEdge, 2> allPanelEdges = {PanelEdge::left, PanelEdge::right};

std::string_view toString(PanelEdge edge);
std::optional<PanelEdge> panelEdgeFromString(std::string_view rawValue);
// "Слева" / "Справа", through the string table.
std::string title(PanelEdge edge);

// The panel's width as a fraction of the screen's visible width.
namespace PanelWidth {
inline constexpr double minimum = 0.15;
inline constexpr double maximum = 0.5;
inline constexpr double defaultFraction = 0.15;

// Non-finite values give the default; others are clamped into minimum…maximum.
double normalized(double fraction);
// The fraction while the width grip is dragged: the grip is on the side facing the work area, so dragging towards
// the work area widens the panel on either edge.
double resizedFraction(double startingFraction, double horizontalTranslation, double screenWidth, PanelEdge edge);
}  // namespace PanelWidth

// Column counts (card columns in the panel, window columns beside it) are 1, 2 or 3.
namespace ColumnCount {
inline constexpr int minimum = 1;
inline constexpr int maximum = 3;
// n when 1 ≤ n ≤ 3, otherwise 1.
int normalized(std::int64_t count);
}  // namespace ColumnCount

// The division of a screen's visible frame into the side panel and the work area beside it, in screen coordinates
// (origin at the bottom left of the primary screen, y upwards).
struct WorkspaceLayout {
    Rect panel;
    Rect workArea;

    WorkspaceLayout() = default;
    // Without reserved panel space (the panel minimised or the application hidden) the work area is the whole
    // visible frame.
    WorkspaceLayout(const Rect& visibleFrame, double panelFraction, PanelEdge panelEdge, bool reservesPanelSpace);

    // One window column of the work area. There are never more columns than documents; an index past the last
    // column gives the last one, which always ends at the work area's right edge so rounding leaves no gap.
    Rect documentFrame(std::int64_t column, std::int64_t columns, std::int64_t documentCount) const;
    // Centred in the work area, at most 900 × 650.
    Rect finderFrame() const;

    // Whether the screen contains the window's centre; never for an empty window rectangle.
    static bool belongsToScreen(const Rect& window, const Rect& screen);
    // The screen sharing the largest area with the rectangle (the first of equal ones); none when it touches none.
    static std::optional<std::size_t> screenIndex(const Rect& rect, std::span<const Rect> screens);
    // Each of minX, minY, width and height within the tolerance; a NaN anywhere fails.
    static bool approximatelyEqual(const Rect& a, const Rect& b, double tolerance);
    // A window fits its planned frame when x, y and width are within 0.5 points and the height within 1.
    static bool documentFrameFits(const Rect& actual, const Rect& wanted);
    // Flips between screen coordinates (y upwards) and window-server coordinates (y downwards) about the primary
    // screen's top edge; the flip is its own inverse.
    static Rect quartzFrame(const Rect& rect, double primaryScreenTop);
    static Rect appKitFrame(const Rect& rect, double primaryScreenTop);

    friend bool operator==(const WorkspaceLayout&, const WorkspaceLayout&) = default;
};

}  // namespace zorlan
