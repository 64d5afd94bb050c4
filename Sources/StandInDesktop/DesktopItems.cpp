#include "StandInDesktop/DesktopItems.hpp"

#include <QApplication>
#include <QFontMetricsF>
#include <QGraphicsSceneMouseEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QPolygonF>
#include <QSvgRenderer>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "StandInDesktop/DesktopScene.hpp"

namespace zorlan::standin {

namespace {

constexpr double cornerRadius = 10;  // a Mac window's corners

QFont fontOf(double size, bool bold) {
    QFont font = QApplication::font();
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(size))));
    if (bold) font.setWeight(QFont::DemiBold);
    return font;
}

// Draws a picture file into `rect`, answering whether it could: a drawing is drawn as lines and shapes, sharp at
// every zoom; a PNG scaled smoothly. Each file is read once.
bool drawPictureFile(QPainter& painter, const QRectF& rect, const std::string& file) {
    struct Picture {
        std::shared_ptr<QSvgRenderer> drawing;
        QImage pixels;
    };
    static std::map<std::string, Picture> read;
    auto found = read.find(file);
    if (found == read.end()) {
        if (read.size() >= 64) read.clear();  // a scenario has a few; never grow without end
        Picture picture;
        const QString path = QString::fromStdString(file);
        if (path.endsWith(QStringLiteral(".svg"), Qt::CaseInsensitive)) {
            auto drawing = std::make_shared<QSvgRenderer>(path);
            if (drawing->isValid()) {
                drawing->setAspectRatioMode(Qt::KeepAspectRatio);
                picture.drawing = std::move(drawing);
            }
        } else {
            picture.pixels = QImage(path);
        }
        found = read.emplace(file, std::move(picture)).first;
    }
    const Picture& picture = found->second;
    if (picture.drawing) {
        picture.drawing->render(&painter, rect);
        return true;
    }
    if (picture.pixels.isNull()) return false;
    const QSizeF fitted = QSizeF(picture.pixels.size()).scaled(rect.size(), Qt::KeepAspectRatio);
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(rect.center() - QPointF(fitted.width(), fitted.height()) / 2, fitted), picture.pixels);
    painter.restore();
    return true;
}

QPainterPath roundedPath(const QRectF& rect, double radius) {
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

QLinearGradient gradientOf(const QRectF& rect, const Wallpaper& wallpaper) {
    QLinearGradient gradient(rect.topLeft(), rect.bottomRight());
    gradient.setColorAt(0, wallpaper.top);
    gradient.setColorAt(1, wallpaper.bottom);
    return gradient;
}

}  // namespace

// ---- CachedText ----

bool CachedText::set(const QString& text, double fontSize, double width, bool bold) {
    if (text == text_ && fontSize == fontSize_ && width == widthLimit_ && bold == bold_) return false;
    text_ = text;
    fontSize_ = fontSize;
    widthLimit_ = width;
    bold_ = bold;
    font_ = fontOf(fontSize, bold);
    const QFontMetricsF metrics(font_);
    shown_ = width < 0 ? text : metrics.elidedText(text, Qt::ElideRight, std::max(0.0, width));
    if (shown_ == QStringLiteral("…")) shown_.clear();  // nothing but the ellipsis says nothing
    layout_.setTextFormat(Qt::PlainText);
    layout_.setText(shown_);
    layout_.prepare(QTransform(), font_);
    size_ = QSizeF(metrics.horizontalAdvance(shown_), metrics.height());
    return true;
}

void CachedText::draw(QPainter& painter, QPointF topLeft) const {
    if (shown_.isEmpty()) return;
    painter.setFont(font_);
    painter.drawStaticText(topLeft, layout_);
}

// ---- DisplayItem ----

void DisplayItem::set(const QRectF& rect, const Wallpaper& wallpaper) {
    if (rect == rect_ && wallpaper == wallpaper_) return;
    if (rect != rect_) prepareGeometryChange();
    rect_ = rect;
    wallpaper_ = wallpaper;
    update();
}

void DisplayItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
    const QTransform transform = painter->worldTransform();
    if (transform.type() > QTransform::TxScale) {
        painter->fillRect(rect_, gradientOf(rect_, wallpaper_));
        return;
    }
    // The wallpaper only changes with the desktop shown and the zoom: drawn once at the screen's pixels, then
    // copied, as the bottom layer that covers everything under it.
    const QRect device = transform.mapRect(rect_).toAlignedRect();
    if (picture_.size() != device.size() || pictured_ != wallpaper_) {
        picture_ = QImage(device.size(), QImage::Format_ARGB32_Premultiplied);
        QPainter drawing(&picture_);
        const QRectF whole(QPointF(), QSizeF(device.size()));
        drawing.fillRect(whole, gradientOf(whole, wallpaper_));
        pictured_ = wallpaper_;
    }
    painter->save();
    painter->resetTransform();
    painter->setCompositionMode(QPainter::CompositionMode_Source);
    painter->drawImage(device.topLeft(), picture_);
    painter->restore();
}

// ---- WindowItem ----

WindowItem::WindowItem(DesktopScene& scene) : scene_(scene) {
    setAcceptedMouseButtons(Qt::LeftButton | Qt::RightButton);
}

void WindowItem::set(const WindowPicture& picture, double zoom) {
    if (picture == picture_ && zoom == zoom_) return;
    // A move, or another display around it, leaves the window's picture as it is.
    WindowPicture moved = picture;
    moved.window.frame.x = picture_.window.frame.x;
    moved.window.frame.y = picture_.window.frame.y;
    moved.display = picture_.display;
    if (!(moved == picture_) || zoom != zoom_) {
        cacheValid_ = false;
        captured_ = QImage();
    }
    const mac::Rect& before = picture_.window.frame;
    const mac::Rect& after = picture.window.frame;
    const bool resized = before.width != after.width || before.height != after.height ||
                         picture.window.fullScreen != picture_.window.fullScreen ||
                         picture.window.own != picture_.window.own || outline_.isEmpty();
    // The bounds are clipped to the display, so they change when the window moves too.
    if (resized || before.x != after.x || before.y != after.y || picture.display != picture_.display)
        prepareGeometryChange();
    picture_ = picture;
    zoom_ = zoom;
    metrics_ = TitleBarMetrics::at(zoom);
    setPos(after.x, after.y);
    if (resized) outline_ = roundedPath(localRect(), picture_.window.fullScreen ? 0 : cornerRadius);
    layOutText();
    update();
}

void WindowItem::layOutText() {
    const double width = picture_.window.frame.width;
    const QString title = QString::fromStdString(picture_.window.title);
    const double buttonsEnd = metrics_.buttonCentre(WindowButton::fullScreen).x() + metrics_.buttonRadius + 8;
    if (width > 360 && !picture_.application.isEmpty() && !title.isEmpty())
        application_.set(picture_.application, metrics_.fontSize * 0.85, width * 0.28);
    else
        application_.set(QString(), metrics_.fontSize, 0);
    const double side = std::max(buttonsEnd, application_.isEmpty() ? 0.0 : application_.width() + 16);
    title_.set(title.isEmpty() ? picture_.application : title, metrics_.fontSize, width - 2 * side, true);
    const double body = picture_.window.frame.height - metrics_.height;
    watermark_.set(picture_.window.own ? QStringLiteral("Zorlan") : picture_.application,
                   std::clamp(body / 9, 14.0, 72.0), width * 0.8, true);
}

void WindowItem::setUncovered(const QRegion& region) {
    if (region == uncovered_) return;
    // What comes into view is drawn anew, piece by piece (the bounding rectangle of the pieces of a window that
    // another one uncovers is often all of it); what goes out of view is under a window that is drawn anyway.
    const QRegion appeared = region - uncovered_;
    uncovered_ = region;
    for (const QRect& piece : appeared) update(QRectF(piece).adjusted(-1, -1, 1, 1));
}

QRectF WindowItem::shownRect() const {
    return QRectF(pos(), localRect().size()).intersected(picture_.display);
}

QImage WindowItem::captured(QSize size) {
    if (!captured_.isNull() && captured_.size() == size) return captured_;
    const QRectF rect = localRect();
    if (size.isEmpty() || rect.isEmpty()) return {};
    // Whole pixels, so the picture's edges stay crisp; at least one, however thin the window.
    const QSizeF fittedF = rect.size().scaled(QSizeF(size), Qt::KeepAspectRatio);
    const QSize fitted(std::clamp(static_cast<int>(std::lround(fittedF.width())), 1, size.width()),
                       std::clamp(static_cast<int>(std::lround(fittedF.height())), 1, size.height()));
    const QPoint offset((size.width() - fitted.width()) / 2, (size.height() - fitted.height()) / 2);
    QImage picture(size, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    {
        QPainter drawing(&picture);
        // A smooth copy of the screen's picture stays sharp down to half its size; a larger step would skip rows (the
        // title bar's line, thin text) and an enlargement would blur it.
        const auto scalesWell = [&](int kept, int wanted) { return kept >= wanted && kept <= 2 * wanted; };
        if (cacheValid_ && scalesWell(cache_.width(), fitted.width()) &&
            scalesWell(cache_.height(), fitted.height())) {
            drawing.setRenderHint(QPainter::SmoothPixmapTransform, true);
            drawing.drawImage(QRect(offset, fitted), cache_);
        } else {
            // The window was not drawn on screen since it changed (it is covered), or not at a size that scales
            // well: drawn once more, at the capture's size.
            drawing.setRenderHint(QPainter::TextAntialiasing, true);
            drawing.translate(offset);
            drawing.scale(fitted.width() / rect.width(), fitted.height() / rect.height());
            drawPicture(drawing);
        }
    }
    captured_ = picture.convertToFormat(QImage::Format_RGBA8888);
    return captured_;
}

QRectF WindowItem::boundingRect() const {
    // The edge is a cosmetic pen, a pixel wide at any zoom: a little room past the frame keeps it inside.
    const double edge = 2 / std::max(zoom_, 0.01);
    return localRect().adjusted(-edge, -edge, edge, edge).intersected(localDisplay());
}

QPainterPath WindowItem::shape() const {
    QPainterPath path;
    path.addRect(localRect().intersected(localDisplay()));
    return path;
}

// The whole window as it looks, at the painter's scale: drawn once into the window's picture, so no care is taken
// over what is covered.
void WindowItem::drawPicture(QPainter& painter) const {
    const QRectF rect = localRect();
    const mac::SimWorldWindow& window = picture_.window;
    const QRectF bar(0, 0, rect.width(), metrics_.height);
    const QRectF body = rect.adjusted(0, metrics_.height, 0, 0);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);

    if (window.own) {
        painter.fillPath(outline_, look::ownWindow);
        painter.setPen(look::titleTextInactive);
        watermark_.draw(painter, {(rect.width() - watermark_.width()) / 2, (rect.height() - watermark_.height()) / 2});
    } else {
        painter.fillPath(outline_, picture_.colours.body);
        QPainterPath barShape;
        barShape.addRect(bar);
        painter.fillPath(outline_.intersected(barShape), look::titleBar);
        const QColor colours[] = {look::close, look::minimize, look::fullScreen};
        for (int i = 0; i < 3; ++i) {
            painter.setBrush(picture_.key ? colours[i] : look::buttonInactive);
            painter.drawEllipse(metrics_.buttonCentre(static_cast<WindowButton>(i)), metrics_.buttonRadius,
                                metrics_.buttonRadius);
        }
        const double textTop = (metrics_.height - title_.height()) / 2;
        painter.setPen(picture_.key ? look::titleText : look::titleTextInactive);
        title_.draw(painter, {(rect.width() - title_.width()) / 2, textTop});
        painter.setPen(look::applicationText);
        application_.draw(painter,
                          {rect.width() - application_.width() - 12, (metrics_.height - application_.height()) / 2});
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setPen(QPen(look::titleBarLine, 0));
        painter.drawLine(QPointF(0, metrics_.height), QPointF(rect.width(), metrics_.height));
        QColor faint = picture_.colours.accent;
        faint.setAlphaF(0.3);
        painter.setPen(faint);
        watermark_.draw(painter, {(rect.width() - watermark_.width()) / 2,
                                  metrics_.height + (body.height() - watermark_.height()) / 2});
        if (window.hasSheet) {
            // A sheet hangs from the title bar, as a save dialogue does.
            const double width = std::min(rect.width() * 0.6, 420.0);
            const QRectF sheet((rect.width() - width) / 2, metrics_.height, width,
                               std::min(body.height() * 0.45, 180.0));
            painter.setPen(QPen(look::windowEdge, 0));
            painter.setBrush(look::sheet);
            painter.drawRect(sheet);
        }
    }

    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(look::windowEdge, 0));
    painter.drawPath(outline_);
}

// A window is copied from its picture, drawn again only when what it shows changes (a move keeps it), and only where
// the windows in front leave it uncovered. Inside its rounded corners and its outermost pixels the picture is opaque,
// so that part is copied as it is; the rest is blended. Drawing each window afresh, or blending every pixel, costs
// most of a frame with Qt's raster engine when a strip moves many windows.
void WindowItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
    if (uncovered_.isEmpty()) return;
    const QRectF rect = localRect();
    const QRectF visible = rect.intersected(localDisplay());
    const QTransform transform = painter->worldTransform();
    if (transform.type() > QTransform::TxScale) {
        painter->setClipRect(visible, Qt::IntersectClip);
        drawPicture(*painter);
        return;
    }
    const double sx = transform.m11();
    const double sy = transform.m22();
    const QSize size(static_cast<int>(std::ceil(rect.width() * sx)), static_cast<int>(std::ceil(rect.height() * sy)));
    if (size.isEmpty()) return;
    if (cache_.size() != size) {
        cache_ = QImage(size, QImage::Format_ARGB32_Premultiplied);
        cacheValid_ = false;
    }
    if (!cacheValid_) {
        cache_.fill(Qt::transparent);
        QPainter drawing(&cache_);
        drawing.setRenderHint(QPainter::TextAntialiasing, true);
        drawing.scale(sx, sy);
        drawPicture(drawing);
        cacheValid_ = true;
    }

    // Everything in device pixels from here, relative to the picture's top left.
    const QPoint origin = transform.map(QPointF(0, 0)).toPoint();
    const auto toDevice = [&](const QRectF& local) {
        return QRectF(local.x() * sx, local.y() * sy, local.width() * sx, local.height() * sy).toAlignedRect();
    };
    const QRect shown = toDevice(visible).intersected(cache_.rect());
    const int corner = picture_.window.fullScreen ? 1 : static_cast<int>(std::ceil(cornerRadius * std::max(sx, sy))) + 1;
    const QRegion opaque =
        QRegion(cache_.rect().adjusted(corner, 1, -corner, -1)) + QRegion(cache_.rect().adjusted(1, corner, -1, -corner));
    QRegion wanted;
    for (const QRect& part : uncovered_) wanted += toDevice(QRectF(part));
    wanted &= shown;
    painter->save();
    painter->resetTransform();
    painter->setCompositionMode(QPainter::CompositionMode_Source);
    for (const QRect& part : wanted & opaque) painter->drawImage(origin + part.topLeft(), cache_, part);
    painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
    for (const QRect& part : wanted - opaque) painter->drawImage(origin + part.topLeft(), cache_, part);
    painter->restore();
}

void WindowItem::mousePressEvent(QGraphicsSceneMouseEvent* event) {
    const std::uint32_t number = picture_.window.number;
    event->accept();
    if (picture_.window.own) return;
    scene_.actions().windowPressed(number);
    if (event->button() != Qt::LeftButton || event->pos().y() >= metrics_.height) return;
    pressedButton_ = metrics_.buttonAt(event->pos());
    if (!pressedButton_ && !picture_.window.fullScreen) {
        dragging_ = true;
        scene_.actions().titleBarDragStarted(number, event->scenePos());
    }
}

void WindowItem::mouseMoveEvent(QGraphicsSceneMouseEvent* event) {
    if (dragging_) scene_.actions().titleBarDragged(event->scenePos());
}

void WindowItem::mouseReleaseEvent(QGraphicsSceneMouseEvent* event) {
    if (dragging_) {
        // Where it is let go counts, whatever moves in between were folded together.
        scene_.actions().titleBarDragged(event->scenePos());
        dragging_ = false;
        scene_.actions().titleBarDragEnded();
    }
    // A button acts when the press and the release both land on it, as on a Mac.
    const auto pressed = std::exchange(pressedButton_, std::nullopt);
    if (pressed && metrics_.buttonAt(event->pos()) == pressed)
        scene_.actions().windowButtonClicked(picture_.window.number, *pressed);
}

// ---- MenuBandItem ----

// Covers the status item's mark and draws nothing: it carries the tooltip, and presses go through it to the band.
class MenuBandItem::StatusMark final : public QGraphicsItem {
public:
    explicit StatusMark(QGraphicsItem* band) : QGraphicsItem(band) { setAcceptedMouseButtons(Qt::NoButton); }
    void setRect(const QRectF& rect) {
        if (rect == rect_) return;
        prepareGeometryChange();
        rect_ = rect;
    }
    QRectF boundingRect() const override { return rect_; }
    void paint(QPainter*, const QStyleOptionGraphicsItem*, QWidget*) override {}

private:
    QRectF rect_;
};

MenuBandItem::MenuBandItem(DesktopScene& scene) : scene_(scene), statusMark_(new StatusMark(this)) {
    setAcceptedMouseButtons(Qt::LeftButton | Qt::RightButton);
    statusMark_->hide();
}

void MenuBandItem::set(const QRectF& rect, const QString& application, const QStringList& menus, double zoom,
                       const std::optional<StatusItemLook>& statusItem) {
    const double font = std::min(std::max(10 / std::max(zoom, 0.01), 13.0), rect.height() * 0.62);
    bool changed = application_.set(application, font, rect.width() * 0.3, true);
    if (menus_.size() != static_cast<std::size_t>(menus.size())) {
        menus_.resize(static_cast<std::size_t>(menus.size()));
        changed = true;
    }
    // The titles share half the band, as a Mac's menus leave room for the status items.
    const double each = rect.width() * 0.5 / std::max<qsizetype>(menus.size(), 1);
    for (qsizetype i = 0; i < menus.size(); ++i)
        changed = menus_[static_cast<std::size_t>(i)].set(menus[i], font, each) || changed;
    if (rect == rect_ && !changed && statusItem == statusItem_) return;
    if (rect != rect_) prepareGeometryChange();
    rect_ = rect;
    statusItem_ = statusItem;
    statusMark_->setRect(statusItemRect());
    statusMark_->setToolTip(statusItem ? statusItem->toolTip : QString());
    statusMark_->setVisible(statusItem.has_value());
    update();
}

MenuBandItem::TextLine MenuBandItem::textLine() const {
    const double height = application_.height();
    return {height, height * 0.9, rect_.top() + (rect_.height() - height) / 2};
}

QRectF MenuBandItem::applicationRect() const {
    const TextLine line = textLine();
    return {rect_.left() + line.unit * 2.6, line.top, application_.width(), line.height};
}

QRectF MenuBandItem::menuRect(int index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= menus_.size()) return {};
    const TextLine line = textLine();
    double x = applicationRect().right() + line.unit * 1.4;
    for (int i = 0; i < index; ++i) x += menus_[static_cast<std::size_t>(i)].width() + line.unit * 1.6;
    return {x, line.top, menus_[static_cast<std::size_t>(index)].width(), line.height};
}

QRectF MenuBandItem::statusItemRect() const {
    if (!statusItem_) return {};
    // A square of the band's height, one step in from the right end, as an 18-point template image in a band.
    const double side = rect_.height();
    return {rect_.right() - side * 2, rect_.top(), side, side};
}

void MenuBandItem::mousePressEvent(QGraphicsSceneMouseEvent* event) {
    event->accept();
    const QPointF at = event->scenePos();
    if (statusItemRect().contains(at))
        scene_.actions().menuBandClicked(MenuBandPart::statusItem, event->screenPos());
    else if (applicationRect().adjusted(-4, -4, 4, 4).contains(at))
        scene_.actions().menuBandClicked(MenuBandPart::application, event->screenPos());
    else
        for (int i = 0; i < static_cast<int>(menus_.size()); ++i)
            if (menuRect(i).adjusted(-4, -4, 4, 4).contains(at)) {
                scene_.actions().menuTitleClicked(i, event->screenPos());
                break;
            }
}

void MenuBandItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
    painter->fillRect(rect_, look::menuBand);
    painter->setRenderHint(QPainter::Antialiasing, true);
    const double unit = textLine().unit;
    // The system menu's mark.
    painter->setPen(Qt::NoPen);
    painter->setBrush(look::menuText);
    painter->drawEllipse(QPointF(rect_.left() + unit * 1.35, rect_.center().y()), unit * 0.32, unit * 0.32);
    painter->setPen(look::menuText);
    application_.draw(*painter, applicationRect().topLeft());
    for (int i = 0; i < static_cast<int>(menus_.size()); ++i)
        menus_[static_cast<std::size_t>(i)].draw(*painter, menuRect(i).topLeft());
    if (statusItem_) {
        // The status item's template image: a "Z" drawn in the menu text's colour, as the system tints it.
        const QRectF mark = statusItemRect().adjusted(rect_.height() * 0.2, rect_.height() * 0.2,
                                                      -rect_.height() * 0.2, -rect_.height() * 0.2);
        QPen pen(look::menuText, std::max(1.0, mark.height() * 0.14));
        pen.setJoinStyle(Qt::RoundJoin);
        pen.setCapStyle(Qt::RoundCap);
        painter->setPen(pen);
        painter->setBrush(Qt::NoBrush);
        painter->drawRoundedRect(mark, mark.width() * 0.22, mark.width() * 0.22);
        const QRectF inner = mark.adjusted(mark.width() * 0.27, mark.height() * 0.27, -mark.width() * 0.27,
                                           -mark.height() * 0.27);
        painter->drawPolyline(QPolygonF({inner.topLeft(), inner.topRight(), inner.bottomLeft(), inner.bottomRight()}));
    }
}

// ---- DockItem ----

DockItem::DockItem(DesktopScene& scene) : scene_(scene) {
    setAcceptedMouseButtons(Qt::LeftButton | Qt::RightButton);
}

void DockItem::set(const DockLayout& layout, std::vector<DockTilePicture> tiles) {
    if (layout.band == layout_.band && layout.tiles == layout_.tiles && tiles == tiles_) return;
    if (layout.band != layout_.band) prepareGeometryChange();
    layout_ = layout;
    tiles_ = std::move(tiles);
    update();
}

void DockItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
    if (layout_.tiles.empty()) return;
    const double tile = layout_.tiles.front().rect.width();
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setPen(QPen(look::dockEdge, 0));
    painter->setBrush(look::dock);
    painter->drawRoundedRect(layout_.band, tile * 0.3, tile * 0.3);
    if (layout_.separatorX > 0) {
        painter->setPen(QPen(QColor(0, 0, 0, 70), 0));
        painter->drawLine(QPointF(layout_.separatorX, layout_.band.top() + tile * 0.2),
                          QPointF(layout_.separatorX, layout_.band.bottom() - tile * 0.2));
    }
    painter->setFont(fontOf(tile * 0.5, true));
    for (const DockTilePicture& picture : tiles_) {
        const QRectF& rect = picture.tile.rect;
        painter->setPen(Qt::NoPen);
        switch (picture.tile.kind) {
            case DockTile::Kind::program: {
                QLinearGradient gradient(rect.topLeft(), rect.bottomLeft());
                gradient.setColorAt(0, look::programTileTop);
                gradient.setColorAt(1, look::programTileBottom);
                painter->setBrush(gradient);
                painter->drawRoundedRect(rect, tile * 0.22, tile * 0.22);
                painter->setPen(Qt::white);
                painter->drawText(rect, Qt::AlignCenter, QStringLiteral("Z"));
                break;
            }
            case DockTile::Kind::application:
                if (!picture.picture.empty() && drawPictureFile(*painter, rect, picture.picture)) break;
                painter->setBrush(picture.colours.accent);
                painter->drawRoundedRect(rect, tile * 0.22, tile * 0.22);
                painter->setPen(Qt::white);
                painter->drawText(rect, Qt::AlignCenter, picture.label);
                break;
            case DockTile::Kind::minimizedWindow: {
                // The window in miniature: a title bar over its body.
                const QRectF mini = rect.adjusted(tile * 0.06, tile * 0.16, -tile * 0.06, -tile * 0.12);
                painter->setBrush(picture.colours.body);
                painter->setPen(QPen(QColor(0, 0, 0, 90), 0));
                painter->drawRoundedRect(mini, tile * 0.06, tile * 0.06);
                painter->fillRect(QRectF(mini.left(), mini.top(), mini.width(), mini.height() * 0.18), look::titleBar);
                painter->setBrush(picture.colours.accent);
                painter->setPen(Qt::NoPen);
                painter->drawEllipse(QPointF(mini.right() - tile * 0.1, mini.bottom() - tile * 0.1), tile * 0.1,
                                     tile * 0.1);
                break;
            }
        }
        if (picture.tile.kind != DockTile::Kind::minimizedWindow) {
            // Running: a dot under the tile.
            painter->setPen(Qt::NoPen);
            painter->setBrush(QColor(0x1D, 0x1D, 0x1F, 200));
            painter->drawEllipse(QPointF(rect.center().x(), rect.bottom() + tile * 0.1), tile * 0.045, tile * 0.045);
        }
    }
}

void DockItem::mousePressEvent(QGraphicsSceneMouseEvent* event) {
    event->accept();
    if (const DockTile* tile = layout_.tileAt(event->scenePos()))
        scene_.actions().dockTileClicked(*tile, event->button(), event->screenPos());
}

// ---- BadgeItem ----

BadgeItem::BadgeItem() {
    setFlag(QGraphicsItem::ItemIgnoresTransformations);
    setAcceptedMouseButtons(Qt::NoButton);
}

void BadgeItem::set(QPointF anchor, const QString& text) {
    if (text_.set(text, 12, 360)) {
        prepareGeometryChange();
        update();
    }
    setPos(anchor);
}

QRectF BadgeItem::boundingRect() const {
    return {10, -14 - text_.height() - 6, text_.width() + 20, text_.height() + 6};
}

void BadgeItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
    const QRectF pill = boundingRect();
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setPen(Qt::NoPen);
    painter->setBrush(look::badge);
    painter->drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
    painter->setPen(Qt::white);
    text_.draw(*painter, {pill.left() + 10, pill.top() + 3});
}

}  // namespace zorlan::standin
