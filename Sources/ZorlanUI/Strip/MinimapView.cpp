/*
 * Connects a MinimapInteraction to a Qt widget. Input handlers convert Qt events to the
 * interaction's own types and pass them on; the interaction asks for a repaint through its
 * callback, and painting reads the model, geometry and drag back from it. Painting has two layers:
 * the tiles go into a cached image guarded by a text key, while the visible frame and the mode
 * switch are drawn afresh over it. Icons and symbols come from two maps that fill on first use, so
 * drawing can change the view's state.
 */
#include "ZorlanUI/Strip/MinimapView.hpp"

#include <QEnterEvent>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <string>

#include "MacPlatform/InputMonitors.hpp"
#include "MacPlatform/System.hpp"
#include "ZorlanFoundation/FileUrl.hpp"
#include "ZorlanUI/Kit/Icons.hpp"
#include "ZorlanUI/Kit/InputEventFilter.hpp"
#include "ZorlanUI/Kit/ToolTips.hpp"
#include "ZorlanUI/Strip/OverlayColours.hpp"

namespace zorlan::ui {

namespace {

QRectF toQt(const Rect& rect) {
    return {rect.x, rect.y, rect.width, rect.height};
}

// No vertical flip here or in toQt: the interaction is given widget coordinates with the origin at
// the top left.
Point toPoint(const QPointF& point) {
    return {point.x(), point.y()};
}

void fillRounded(QPainter& painter, const QRectF& rect, double radius, const QColor& colour) {
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    painter.fillPath(path, colour);
}

}  // namespace

// Mouse tracking delivers moves with no button held, which mouseMoveEvent then filters out. The
// bounds are set here as well as in resizeEvent, so the interaction has a size before the first
// resize arrives.
MinimapView::MinimapView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("strip-minimap"));
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover);
    interaction_.onNeedsDisplay = [this] { update(); };
    interaction_.setBounds({0, 0, static_cast<double>(width()), static_cast<double>(height())});
}

void MinimapView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    interaction_.setBounds({0, 0, static_cast<double>(width()), static_cast<double>(height())});
}

void MinimapView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    draw(painter);
}

// Returns a pointer into the cache, or null when the process has no running application, no
// readable bundle URL or no picture. A failure is not stored, so the next call looks again and an
// icon that turns up later is found. Use the pointer before calling icon() again: a later call may
// empty the map it points into.
const QPixmap* MinimapView::icon(std::int32_t processID) {
    if (const auto found = icons_.find(processID); found != icons_.end()) return &found->second;
    const mac::RunningApplicationRef application = mac::System::current().workspace().runningApplication(processID);
    if (!application) return nullptr;
    const std::optional<std::string> bundle = application->bundleURL();
    if (!bundle) return nullptr;
    const std::optional<FileUrl> url = FileUrl::parse(*bundle);
    if (!url) return nullptr;
    const double scale = window() && window()->windowHandle() ? window()->windowHandle()->devicePixelRatio() : 2.0;
    // At scale 2 this is 44 pixels, at 1.5 it is 33.
    const int pixels = static_cast<int>(std::lround(iconSide * scale));
    // Asks for the exact pixel count at ratio 1; the real ratio is set afterwards, so 44 pixels at
    // scale 2 measure 22 points.
    QPixmap picture = applicationIcon(url->path()).pixmap(QSize(pixels, pixels), 1.0);
    if (picture.isNull()) return nullptr;
    picture.setDevicePixelRatio(scale);
    // Processes come and go; a cache that only grew would keep every icon of a long session.
    if (icons_.size() > iconCacheLimit) icons_.clear();
    // The limit is tested before inserting, so the map can reach 65 entries; the next new process
    // then empties it and starts again with one.
    return &icons_.insert_or_assign(processID, std::move(picture)).first->second;
}

// Size and alpha are part of the key because the tint is baked into the pixmap. The scale is fixed
// at 2 whatever the screen, so a size of 13 is rendered at 26 pixels.
const QPixmap* MinimapView::symbol(const std::string& name, double size, double alpha) {
    const std::string key = name + "|" + std::to_string(size) + "|" + std::to_string(alpha);
    if (const auto found = symbols_.find(key); found != symbols_.end()) return &found->second;
    const double scale = 2.0;
    const int pixels = static_cast<int>(std::lround(size * scale));
    QPixmap picture =
        symbolIcon(name, QColor::fromRgbF(1, 1, 1, static_cast<float>(alpha))).pixmap(QSize(pixels, pixels), 1.0);
    if (picture.isNull()) return nullptr;
    picture.setDevicePixelRatio(scale);
    return &symbols_.emplace(key, std::move(picture)).first->second;
}

void MinimapView::draw(QPainter& painter) {
    const std::optional<StripMinimap>& model = interaction_.model();
    // Without a model or a row width nothing is drawn, the mode switch and settings button
    // included.
    if (!model || model->rowWidth <= 0) return;
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const MinimapGeometry g = interaction_.geometry();
    const QColor accent = accentColour();
    const QColor white(255, 255, 255);
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatio() : 1.0;

    // Everything the tiles show, so an unchanged picture is reused.
    std::string key = std::to_string(ratio) + '|' + std::to_string(width()) + 'x' + std::to_string(height()) + '|' +
                      std::to_string(accent.rgba()) + '|' + (model->grouped ? 'g' : '-');
    const std::optional<MinimapInteraction::Drag>& drag = interaction_.drag();
    // A press that has not yet moved adds no drag part, as drawTiles shifts tiles and shows the
    // marker only once the drag has moved.
    if (drag && drag->moved)
        key += "|d" + std::to_string(drag->source) + ',' + std::to_string(drag->start) + ',' +
               std::to_string(drag->current);
    // The moving tiles get an outline even before they shift, so they belong in the key regardless
    // of the drag.
    for (const int moving : interaction_.movingIndices()) key += ",m" + std::to_string(moving);
    for (std::size_t index = 0; index < model->tiles.size(); ++index) {
        const StripMinimap::Tile& tile = model->tiles[index];
        const Rect r = g.tileRect(index);
        // The 'i' records that an icon is available, so a tile first drawn without one is redrawn
        // when its icon appears. The group name below is written with its length first, for
        // example "3:a|b", so separators inside a name cannot be mistaken for the key's own.
        key += '|' + std::to_string(r.x) + ',' + std::to_string(r.y) + ',' + std::to_string(r.width) + ',' +
               std::to_string(r.height) + ',' + std::to_string(tile.processID) + ',' + std::to_string(tile.count) +
               (tile.selected ? 's' : '-') + (icon(tile.processID) ? 'i' : '-');
        // The underlines join neighbours of one group, so a tile whose group changed redraws them.
        if (model->grouped) key += std::to_string(tile.group.size()) + ':' + tile.group;
    }
    // Rounded up so that a fractional size still covers the last column and row: 201 points at
    // ratio 1.5 is 301.5, giving 302 pixels.
    const QSize pixels(static_cast<int>(std::ceil(width() * ratio)), static_cast<int>(std::ceil(height() * ratio)));
    if (key != tileLayerKey_ || tileLayer_.size() != pixels) {
        tileLayer_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        // Must be set before the layer's painter is opened, so that drawTiles can work in points
        // at any ratio.
        tileLayer_.setDevicePixelRatio(ratio);
        tileLayer_.fill(Qt::transparent);
        QPainter layer(&tileLayer_);
        layer.setRenderHint(QPainter::Antialiasing);
        layer.setRenderHint(QPainter::SmoothPixmapTransform);
        drawTiles(layer, g, accent);
        // Stored last, once the image matches it.
        tileLayerKey_ = std::move(key);
    }

    // The clip holds for the tile image and the visible frame; restore() lifts it before the mode
    // switch is drawn.
    painter.save();
    painter.setClipRect(toQt(g.tileClip()));
    painter.drawImage(QPointF(0, 0), tileLayer_);
    const Rect visible = g.visibleFrame();
    if (!visible.isEmpty()) {
        QPainterPath path;
        path.addRoundedRect(toQt(visible), MinimapGeometry::visibleFrameRadius, MinimapGeometry::visibleFrameRadius);
        painter.strokePath(path, QPen(withAlpha(white, 0.85), MinimapGeometry::visibleFrameLineWidth));
    }
    painter.restore();
    drawModeSwitch(painter, g, accent);
}

// Runs only when draw() finds the key changed, and relies on draw() having checked that a model
// exists. Whatever this method shows must therefore be in that key; an input left out would leave
// a stale picture on screen.
void MinimapView::drawTiles(QPainter& painter, const MinimapGeometry& g, const QColor& accent) {
    const std::optional<StripMinimap>& model = interaction_.model();
    const QColor white(255, 255, 255);
    painter.setClipRect(toQt(g.tileClip()));
    const std::optional<MinimapInteraction::Drag>& drag = interaction_.drag();
    const std::vector<int> moving = interaction_.movingIndices();
    const auto isMoving = [&](int i) { return std::find(moving.begin(), moving.end(), i) != moving.end(); };
    for (std::size_t index = 0; index < model->tiles.size(); ++index) {
        const StripMinimap::Tile& tile = model->tiles[index];
        const int i = static_cast<int>(index);
        Rect r = g.tileRect(index);
        // A drag that started at 100 and is now at 130 moves its tiles 30 points to the right; the
        // others stay in place. Body, icon and dots follow because they are derived from the
        // shifted rectangle.
        const double shift = drag && drag->moved && isMoving(i) ? drag->current - drag->start : 0;
        r.x += shift;
        const QRectF body = toQt(r);
        fillRounded(painter, body, 5, tile.selected ? withAlpha(accent, 0.55) : withAlpha(white, 0.16));
        if (isMoving(i)) {
            QPainterPath path;
            path.addRoundedRect(body, 5, 5);
            painter.strokePath(path, QPen(withAlpha(white, 0.9), 1.5));
        }
        if (model->grouped) {
            // The underline is computed from the tile's resting place, so it needs the same shift
            // separately.
            Rect line = g.groupUnderline(index);
            line.x += shift;
            fillRounded(painter, toQt(line), 1, withAlpha(white, 0.4));
        }
        if (MinimapGeometry::showsIcon(r))
            if (const QPixmap* picture = icon(tile.processID)) {
                painter.setOpacity(tile.selected ? 1.0 : 0.75);
                painter.drawPixmap(toQt(MinimapGeometry::iconRect(r)), *picture, QRectF(picture->rect()));
                // Restored at once, because the dots and the following tiles share this painter.
                painter.setOpacity(1.0);
            }
        for (const Rect& dot : MinimapGeometry::countDots(r, tile.count)) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(withAlpha(white, 0.6));
            painter.drawEllipse(toQt(dot));
        }
    }
    // Drawn after the tiles so that the marker lies on top of them. No marker is drawn when the
    // geometry returns none.
    if (drag && drag->moved)
        if (const auto marker = g.insertionMarker(drag->source, drag->current, moving))
            fillRounded(painter, toQt(*marker), 1, accent);
}

void MinimapView::drawModeSwitch(QPainter& painter, const MinimapGeometry& g, const QColor& accent) {
    const QColor white(255, 255, 255);
    const QRectF modeSwitch = toQt(g.modeSwitch());
    // Half the height as radius gives fully rounded ends.
    fillRounded(painter, modeSwitch, modeSwitch.height() / 2, withAlpha(white, 0.12));
    // The strip half is always the highlighted one: the panel is only shown in strip mode.
    const QRectF stripHalf = toQt(g.stripHalf()).adjusted(2, 2, -2, -2);
    fillRounded(painter, stripHalf, 10, withAlpha(accent, 0.6));
    // Scales the whole picture into a square of `side` points around the centre of `in`, so the
    // drawn size is `side` and not the size passed to symbol(). A symbol that could not be made is
    // left out.
    const auto drawCentred = [&](const QPixmap* picture, const QRectF& in, double side) {
        if (!picture) return;
        const QRectF target(in.center().x() - side / 2, in.center().y() - side / 2, side, side);
        painter.drawPixmap(target, *picture, QRectF(picture->rect()));
    };
    drawCentred(symbol("rectangle.split.3x1", 11, 1.0), toQt(g.stripHalf()), 14);
    drawCentred(symbol("sidebar.right", 11, 0.75), toQt(g.panelHalf()), 14);
    drawCentred(symbol("gearshape", 13, 0.8), toQt(g.settingsButton()), 16);
}

void MinimapView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    interaction_.mouseDown(toPoint(event->position()));
    event->accept();
}

void MinimapView::mouseMoveEvent(QMouseEvent* event) {
    // Tests buttons(), the held state, since button() reports no button for a move event.
    if (event->buttons() & Qt::LeftButton) interaction_.mouseDragged(toPoint(event->position()));
}

void MinimapView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    interaction_.mouseUp(toPoint(event->position()));
}

// Fills either the precise or the line-based form of MinimapScroll, depending on whether Qt
// supplies a pixel delta.
void MinimapView::wheelEvent(QWheelEvent* event) {
    MinimapScroll scroll;
    if (!event->pixelDelta().isNull()) {
        // A trackpad: point deltas, with the gesture's phases. Qt's deltas grow to the right and upwards as the
        // platform's scrolling deltas do.
        scroll.precise = true;
        scroll.deltaX = event->pixelDelta().x();
        scroll.deltaY = event->pixelDelta().y();
        // Qt reports momentum as one more scroll phase, while MinimapScroll has a field of its own
        // for it. Exactly one of the two fields is set here.
        if (event->phase() == Qt::ScrollMomentum)
            scroll.momentumPhase = mac::NSEventPhaseChanged;
        else
            scroll.phase = scrollPhaseOf(event->phase());
    } else {
        // A wheel: one notch is 120 eighths of a degree, one line.
        scroll.deltaX = event->angleDelta().x() / 120.0;
        // A full notch of 120 gives 1; a finer wheel that reports 30 gives 0.25.
        scroll.deltaY = event->angleDelta().y() / 120.0;
    }
    interaction_.scrollWheel(scroll);
    event->accept();
}

void MinimapView::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    interaction_.hover(true);
}

void MinimapView::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    interaction_.hover(false);
}

// Tooltips are answered here because the text depends on the position under the pointer. Returning
// true keeps QWidget from handling the event as well.
bool MinimapView::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const std::string text = interaction_.tooltip(toPoint(QPointF(help->pos())));
        showToolTip(*this, help->pos(), QString::fromStdString(text));
        return true;
    }
    return QWidget::event(event);
}

}  // namespace zorlan::ui
