/*
 * Resolves a glow style to one cached colour and paints the bands from it. Construction, a changed
 * style and an appearance change all go through recolour(), which also schedules the repaint;
 * opacity and thickness are read from the style at paint time.
 */
#include "ZorlanUI/Strip/EdgeGlowView.hpp"

#include <QLinearGradient>
#include <QPainter>

#include "MacPlatform/System.hpp"
#include "Zorlan/Modes/StripOverlayGeometry.hpp"
#include "ZorlanCore/HexColour.hpp"
#include "ZorlanUI/Strip/OverlayColours.hpp"

namespace zorlan::ui {

EdgeGlowView::EdgeGlowView(const StripGlowStyle& style, QWidget* parent) : QWidget(parent), style_(style) {
    setObjectName(QStringLiteral("strip-edge-glow"));
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    recolour();
    appearance_ = mac::System::current().appearance().observeChanges([this] { recolour(); });
}

void EdgeGlowView::setStyle(const StripGlowStyle& style) {
    if (style == style_) return;
    style_ = style;
    recolour();
}

void EdgeGlowView::recolour() {
    std::optional<Colour> stored;
    if (style_.colorHex) stored = colourFromHex(*style_.colorHex);
    colour_ = stored ? toQColor(*stored) : accentColour();
    ++recolours_;
    update();
}

void EdgeGlowView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setOpacity(style_.opacity);
    const double w = width();
    const double h = height();
    QColor transparent = colour_;
    // Keeps the edge colour's red, green and blue, so the fade changes alpha alone.
    transparent.setAlphaF(0);
    for (const GlowBand& band : glowBands({w, h}, style_.thickness)) {
        // The bands are laid out with the origin at the bottom left; the widget's runs from the top left.
        const QRectF rect(band.frame.x, h - band.frame.maxY(), band.frame.width, band.frame.height);
        // Unit points count upwards too, hence the flip: y 1 maps to the rectangle's top and y 0
        // to its bottom. In a widget 1000 high, a band at y 0 with height 20 gets the top 980.
        const auto at = [&](const Point& unit) {
            return QPointF(rect.left() + unit.x * rect.width(), rect.top() + (1 - unit.y) * rect.height());
        };
        QLinearGradient gradient(at(band.start), at(band.end));
        gradient.setColorAt(0, colour_);
        gradient.setColorAt(1, transparent);
        painter.fillRect(rect, gradient);
    }
}

}  // namespace zorlan::ui
