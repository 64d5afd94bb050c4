#pragma once

#include <QColor>
#include <QWidget>

#include "Zorlan/Modes/StripDesktopPreferences.hpp"
#include "ZorlanFoundation/Signal.hpp"

namespace zorlan::ui {

// The glow along the four edges of a display: four gradient bands, the style's colour (the accent colour when it
// has none or one that does not read) at the screen edge fading to transparent `thickness` points in, at the style's
// opacity; the corners overlap. Follows the platform's appearance, so an accent glow changes with it.
class EdgeGlowView final : public QWidget {
    Q_OBJECT

public:
    EdgeGlowView(const StripGlowStyle& style, QWidget* parent = nullptr);

    const StripGlowStyle& style() const { return style_; }
    // An equal style changes nothing; any other recolours and re-lays the bands.
    void setStyle(const StripGlowStyle& style);
    // The colour at the screen edge, before the opacity.
    QColor glowColour() const { return colour_; }
    // How often the bands were recoloured (a test counts restyles).
    int recolourCount() const { return recolours_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void recolour();

    StripGlowStyle style_;
    QColor colour_;
    int recolours_ = 0;
    Subscription appearance_;
};

}  // namespace zorlan::ui
