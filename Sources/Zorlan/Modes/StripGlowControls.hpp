#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Zorlan/Modes/StripDesktopPreferences.hpp"
#include "ZorlanCore/HexColour.hpp"
#include "ZorlanFoundation/Signal.hpp"

namespace zorlan {

class ModeCoordinator;

// The settings section "Подсветка краёв стола" of the current desktop as a small model: the coordinator's glow
// style, the three values a person drags or picks (brightness, thickness, colour), what every control shows and
// whether it is usable. Every change is committed as a whole style through `setGlow`; sliders commit when the drag
// ends, the colour well on every colour it reports.
class StripGlowControls {
public:
    using Commit = std::function<void(const StripGlowStyle&)>;

    static constexpr const char* fallbackColour = "#FF9500";

    // What the section shows.
    struct View {
        std::string title;
        std::string enabledTitle;  // the first toggle, "strip-glow-enabled"
        bool glowOn = false;
        bool groupEnabled = false;  // the colour row, both sliders and the reset button
        std::string accentTitle;
        bool accentOn = false;  // no colour of its own
        std::string colourTitle;
        bool colourEnabled = false;  // the colour well: only with a colour of its own
        std::string opacityTitle;
        std::string opacityText;  // "70 %"
        std::string thicknessTitle;
        std::string thicknessText;  // "8 пт"
        std::string resetTitle;
        bool resetEnabled = false;  // only when the style is not the default one
        std::string caption;
    };

    // The coordinator's `setGlow`, holding it weakly.
    static Commit commitTo(std::weak_ptr<ModeCoordinator> coordinator);

    explicit StripGlowControls(Commit commit);

    // The coordinator's style into the local values: brightness, thickness, and the colour its text reads as, or
    // `accent` when it has none or none that reads.
    void sync(const StripGlowStyle& style, const Colour& accent);

    const StripGlowStyle& style() const { return style_; }
    double opacity() const { return opacity_; }
    double thickness() const { return thickness_; }
    const Colour& colour() const { return colour_; }

    View view() const;

    void setEnabled(bool on);
    // On: no colour of its own. Off: the well's colour as text, or "#FF9500" when it has no sRGB form.
    void setAccent(bool on);
    // A colour the well reports: kept, and stored as text (none, so the accent, when it has no sRGB form).
    void pickColour(const Colour& colour);
    void dragOpacity(double value);
    void endOpacityDrag();
    void dragThickness(double value);
    void endThicknessDrag();
    void reset();

    // "70 %": the brightness in whole percent, halves away from zero.
    static std::string opacityText(double opacity);
    // "8 пт": the thickness with its fraction dropped.
    static std::string thicknessText(double thickness);

    // Calls `changed` with every glow style the coordinator publishes.
    static Subscription observe(const ModeCoordinator& coordinator, std::function<void(const StripGlowStyle&)> changed);
    // The system's accent colour now.
    static Colour accentColour();

private:
    void commit(const StripGlowStyle& style) const;

    Commit commit_;
    StripGlowStyle style_;
    double opacity_ = 0.7;
    double thickness_ = 8;
    Colour colour_;
};

}  // namespace zorlan
