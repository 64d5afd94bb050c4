/*
 * Draws the icon with vector painting through a custom icon engine, which QIcon calls with the
 * rectangle or pixmap size it needs. The pixmap route goes through the same painting code, so both
 * give the same picture, and mode and state do not change it.
 */
#include "ZorlanUI/Kit/ProgramIcon.hpp"

#include <QIconEngine>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>

#include <algorithm>

#include "ZorlanUI/Kit/Colours.hpp"

namespace zorlan::ui {

namespace {

// Drawn for the size asked, so a large icon is as sharp as a small one.
class ProgramIconEngine final : public QIconEngine {
public:
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode, QIcon::State) override {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setRenderHint(QPainter::TextAntialiasing);
        // Square, and with a little room round its tile, as a Mac icon leaves.
        const double side = std::min(rect.width(), rect.height());
        // The margin scales with the icon: a side of 64 leaves 3 on each edge and a tile of 58.
        const double inset = side * 3.0 / 64.0;
        QRectF tile(0, 0, side - 2 * inset, side - 2 * inset);
        // Centring keeps the tile square in the middle of an oblong rectangle; the gradient below
        // takes its end points from the tile's final place.
        tile.moveCenter(QRectF(rect).center());
        QLinearGradient fill(tile.topLeft(), tile.bottomLeft());
        fill.setColorAt(0, QColor(0x5A, 0x5C, 0xD6));
        fill.setColorAt(1, QColor(0x2E, 0x2A, 0x8C));
        painter->setPen(Qt::NoPen);
        painter->setBrush(fill);
        painter->drawRoundedRect(tile, tile.width() * 0.225, tile.width() * 0.225);
        painter->setFont(systemFont(tile.height() * 0.58, QFont::Bold));
        painter->setPen(Qt::white);
        painter->drawText(tile, Qt::AlignCenter, QStringLiteral("Z"));
        painter->restore();
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        QPixmap picture(size);
        // A new pixmap's contents are undefined, so it is cleared before the tile is drawn, which
        // leaves the corners transparent.
        picture.fill(Qt::transparent);
        QPainter painter(&picture);
        paint(&painter, QRect(QPoint(0, 0), size), mode, state);
        return picture;
    }

    // The engine holds no state, so a fresh one is a full copy.
    QIconEngine* clone() const override { return new ProgramIconEngine; }
};

}  // namespace

QIcon programIcon() {
    // QIcon takes ownership of the engine.
    return QIcon(new ProgramIconEngine);
}

}  // namespace zorlan::ui
