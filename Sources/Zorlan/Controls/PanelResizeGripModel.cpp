/*
 * Derives the grip's paint and spoken value from its public state, and turns pointer positions
 * into panel fractions between begin and end.
 */
#include "Zorlan/Controls/PanelResizeGripModel.hpp"

#include <cmath>

namespace zorlan {

Paint PanelResizeGripModel::bar() const {
    if (!allowsResize) return Paint::of(dragging() ? ColourRole::accent : ColourRole::secondary, 0.2);
    return dragging() ? Paint::of(ColourRole::accent, 0.9) : Paint::of(ColourRole::secondary, 0.45);
}

std::string PanelResizeGripModel::accessibilityValue() const {
    const double percent = std::round(fraction * 100);  // std::round goes half away from zero
    return std::to_string(static_cast<long long>(percent)) + "%";
}

void PanelResizeGripModel::begin(double x, double screenWidth) {
    // Fraction and edge are copied, so changes made to them while dragging don't disturb the
    // calculation.
    drag_ = Drag{.startingX = x, .startingFraction = fraction, .startingEdge = edge, .screenWidth = screenWidth};
}

std::optional<double> PanelResizeGripModel::drag(double x) const {
    if (!drag_) return std::nullopt;
    // Measured from the starting point and not from the last event, so repeated calls don't add
    // up.
    return PanelWidth::resizedFraction(drag_->startingFraction, x - drag_->startingX, drag_->screenWidth,
                                       drag_->startingEdge);
}

bool PanelResizeGripModel::end() {
    if (!drag_) return false;
    drag_.reset();
    return true;
}

}  // namespace zorlan
