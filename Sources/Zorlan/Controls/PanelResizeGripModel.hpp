#pragma once

#include <optional>
#include <string>

#include "Zorlan/Controls/ColourRole.hpp"
#include "ZorlanCore/PanelGeometry.hpp"

namespace zorlan {

// The width grip on the panel's inner edge: its bar, what assistive technologies read, and one drag in screen
// coordinates. The view forwards the mouse and asks the panel through its three closures.
class PanelResizeGripModel {
public:
    static constexpr double width = 8;
    static constexpr double barWidth = 3, barHeight = 36, barRadius = 1.5;
    static constexpr double accessibilityStep = 0.01;

    double fraction = PanelWidth::defaultFraction;
    PanelEdge edge = PanelEdge::right;
    bool allowsResize = true;

    // The bar: secondary at 0.45 while idle, accent at 0.9 while dragging; at 0.2 while resizing is not allowed.
    Paint bar() const;
    // The fraction as a whole percentage, half away from zero: "24%" for 0.235.
    std::string accessibilityValue() const;

    bool dragging() const { return drag_.has_value(); }
    // Starts a drag at screen x `x` on a screen `screenWidth` wide. The view asks the panel first, and only while
    // resizing is allowed.
    void begin(double x, double screenWidth);
    // The fraction for the pointer at screen x `x`; none outside a drag.
    std::optional<double> drag(double x) const;
    // Ends a drag; whether one was under way (the panel is then told).
    bool end();

private:
    struct Drag {
        double startingX = 0;
        double startingFraction = PanelWidth::defaultFraction;
        PanelEdge startingEdge = PanelEdge::right;
        double screenWidth = 0;
    };
    std::optional<Drag> drag_;
};

}  // namespace zorlan
