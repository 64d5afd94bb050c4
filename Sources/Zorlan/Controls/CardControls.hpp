#pragma once

#include <optional>
#include <string>

#include "Zorlan/Controls/ColourRole.hpp"

namespace zorlan {

// One of a card's two hover controls (close at the top leading corner, actions at the top trailing one). A control
// that is not usable stays in its slot at opacity 0 and lets the mouse through to the card; one the card has no
// closure for is not there at all.
struct CardControlModel {
    bool present = false;
    std::string label;       // accessibility label
    std::string help;        // tooltip
    std::string identifier;  // accessibility identifier
    double opacity = 0;
    bool hitTestable = false;
    bool enabled = true;
    double side = 18;    // the control's frame
    double padding = 2;  // around the frame, inside the card's corner

    friend bool operator==(const CardControlModel&, const CardControlModel&) = default;
};

// What a card's or a tile's button says to accessibility, and its tooltip.
struct CardAccessibility {
    std::string identifier;
    std::string accessibilityLabel;
    std::string accessibilityValue;
    std::string accessibilityHint;
    bool accessibilitySelected = false;
    std::string toolTip;
};

// The small symbol beside a card's title that tells the window's state.
struct StateIcon {
    std::string symbol;
    ColourRole colour = ColourRole::secondary;
    double pointSize = 9;

    friend bool operator==(const StateIcon&, const StateIcon&) = default;
};

// The looks of the two card control buttons and the badges, shared by cards and tiles.
namespace cardControlLook {
// The close button: a 12-point red circle with a 4-point cross; the fill fades when the button is disabled, the
// cross and outline do not.
inline constexpr double closeCircle = 12;
inline constexpr double closeRed = 1.0, closeGreen = 0.373, closeBlue = 0.345;
inline double closeFillOpacity(bool enabled) {
    return enabled ? 1.0 : 0.4;
}
inline constexpr double closePressedOverlay = 0.12;  // black over the fill while pressed
inline constexpr double closeOutlineOpacity = 0.12, closeOutlineWidth = 0.5;
inline constexpr double closeCrossHalf = 2, closeCrossWidth = 1, closeCrossOpacity = 0.65;
inline constexpr const char* closeAccessibilityHelp = "Приложение предложит сохранить несохранённые изменения";
// The actions button: three 2-point dots 4 points apart in the secondary label colour.
inline constexpr double dotDiameter = 2, dotSpacing = 4;
inline double dotOpacity(bool enabled) {
    return enabled ? 1.0 : 0.4;
}
inline constexpr double actionsPressedOpacity = 0.08, actionsPressedInset = 1, actionsPressedRadius = 4;
inline constexpr const char* actionsToolTip = "Действия с документом";
// The open dot under a card and the pin badge in its corner.
inline constexpr double openDotSide = 4, openDotOpacity = 0.55;
inline constexpr double pinSymbolPoints = 8, pinFrame = 12, pinPadding = 3, pinBackgroundOpacity = 0.9;
}  // namespace cardControlLook

// The Finder button of the panel's action controls: icon over the word when compact, beside it otherwise.
struct FinderRowModel {
    bool vertical = false;
    double spacing = 5;
    double width = 68;
    double height = 38;
    double iconSide = 16;
    double fontPoints = 10;
    ColourRole textColour = ColourRole::primary;
    Paint background;
    std::string title;    // "Finder"
    std::string toolTip;  // what a click does
    std::string label;    // accessibility label

    static FinderRowModel make(bool compact, bool enabled, bool hovered);
};

// A text-and-symbol button of the panel's action controls; the title is shown as given, on up to two lines.
struct SidebarActionRowModel {
    double spacing = 5;
    double symbolPoints = 11;
    double symbolWidth = 12;
    double fontPoints = 10;
    int maxLines = 2;
    double horizontalPadding = 5;
    double minimumHeight = 38;
    ColourRole textColour = ColourRole::primary;
    ColourRole symbolColour = ColourRole::secondary;
    Paint background;
    std::string label;

    static SidebarActionRowModel make(const std::string& title, bool enabled, bool hovered);
};

// The background behind the card list clears the selection on a click, not on a drag: a press is pending until the
// pointer moves more than 4 points away from it (even if it comes back), and a release counts only inside the view.
// Points are in window coordinates.
class SelectionBackgroundPress {
public:
    static constexpr double slop = 4.0;

    void press(double x, double y) { start_ = Point{x, y}; }
    void drag(double x, double y);
    // Whether the release makes a click (the caller clears the selection); the press ends either way.
    bool release(double x, double y, bool insideView);
    bool pending() const { return start_.has_value(); }

private:
    struct Point {
        double x, y;
    };
    bool near(double x, double y) const;
    std::optional<Point> start_;
};

}  // namespace zorlan
