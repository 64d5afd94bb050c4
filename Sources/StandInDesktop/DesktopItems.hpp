#pragma once

#include <QGraphicsItem>
#include <QImage>
#include <QPainterPath>
#include <QRegion>
#include <QStaticText>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "MacPlatform/Simulated/SimulatedWorldSnapshot.hpp"
#include "StandInDesktop/DesktopGeometry.hpp"
#include "StandInDesktop/DesktopLook.hpp"

// The items of the desktop picture; only DesktopScene makes them.
namespace zorlan::standin {

class DesktopScene;

// Layers of the picture, bottom to top; windows sit between the desktops and the bands by their window-server
// rank.
namespace layer {
inline constexpr double desktop = -1e9;
inline constexpr double bands = 1e9;
inline constexpr double badges = 2e9;
inline constexpr double popUps = 3e9;
}  // namespace layer

// Text laid out once and drawn many times, at a size in scene points.
class CachedText {
public:
    // Elides to `width` points; answers whether anything changed.
    bool set(const QString& text, double fontSize, double width, bool bold = false);
    void draw(QPainter& painter, QPointF topLeft) const;
    const QString& text() const { return text_; }
    double width() const { return size_.width(); }
    double height() const { return size_.height(); }
    bool isEmpty() const { return shown_.isEmpty(); }

private:
    QString text_;
    QString shown_;
    double fontSize_ = 0;
    double widthLimit_ = -1;
    bool bold_ = false;
    QFont font_;
    QStaticText layout_;
    QSizeF size_;
};

// One display's current desktop: its wallpaper.
class DisplayItem final : public QGraphicsItem {
public:
    void set(const QRectF& rect, const Wallpaper& wallpaper);
    QRectF boundingRect() const override { return rect_; }
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    QRectF rect_;
    Wallpaper wallpaper_;
    QImage picture_;      // the wallpaper at the screen's pixels
    Wallpaper pictured_;  // what it shows
};

// What a window item shows.
struct WindowPicture {
    mac::SimWorldWindow window;
    QString application;
    ApplicationColours colours;
    bool key = false;  // the front window of the frontmost application
    QRectF display;    // the display it shows on; the rest of it is not drawn

    friend bool operator==(const WindowPicture&, const WindowPicture&) = default;
};

// Another application's window: title bar (buttons, title, application name) and a flat body in the application's
// colour; the program's own windows that no widget stands for are drawn plain. Clicks, title-bar drags and the
// buttons go to the scene's actions.
class WindowItem final : public QGraphicsItem {
public:
    explicit WindowItem(DesktopScene& scene);

    void set(const WindowPicture& picture, double zoom);
    const WindowPicture& picture() const { return picture_; }
    // What the windows in front leave of it, in its own coordinates give or take a point (they reach a little under
    // the windows in front, so no seam shows); nothing else of it is drawn.
    void setUncovered(const QRegion& region);
    // The window's rectangle within its display, in scene points.
    QRectF shownRect() const;
    // The whole window as it is drawn, scaled into `size` pixels with its proportions kept and centred, the rest
    // clear: what a screen capture of it answers. Scaled down from the picture kept for the screen when that is up to
    // twice the size, else drawn at that size; kept until the window's picture changes.
    QImage captured(QSize size);

    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;

private:
    void layOutText();
    void drawPicture(QPainter& painter) const;
    QRectF localRect() const { return {0, 0, picture_.window.frame.width, picture_.window.frame.height}; }
    QRectF localDisplay() const { return picture_.display.translated(-pos()); }

    DesktopScene& scene_;
    WindowPicture picture_;
    double zoom_ = 1;
    TitleBarMetrics metrics_;
    QRegion uncovered_;
    QImage cache_;  // the window at the device's pixels; empty while it is wholly covered
    bool cacheValid_ = false;
    QImage captured_;  // the latest capture's answer, while the window's picture stays as it was
    QPainterPath outline_;
    CachedText title_;
    CachedText application_;
    CachedText watermark_;
    bool dragging_ = false;
    std::optional<WindowButton> pressedButton_;
};

// The menu band: the system menu, the frontmost application's name and its menu titles, and at its right end the
// program's status item (a "Z" mark) once the program has one, with its tooltip on hover. A press on the name or the
// mark goes to the scene's actions.
class MenuBandItem final : public QGraphicsItem {
public:
    explicit MenuBandItem(DesktopScene& scene);
    void set(const QRectF& rect, const QString& application, const QStringList& menus, double zoom,
             const std::optional<StatusItemLook>& statusItem);
    QRectF boundingRect() const override { return rect_; }
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;
    // The name of the application whose menus the band shows.
    const QString& application() const { return application_.text(); }
    // Where the application's name and the status item are drawn (an empty rectangle: not drawn).
    QRectF applicationRect() const;
    QRectF statusItemRect() const;
    // The status item's look while the band shows one.
    const std::optional<StatusItemLook>& statusItem() const { return statusItem_; }
    // Where the menu title at `index` is drawn (an empty rectangle: there is none).
    QRectF menuRect(int index) const;

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;

private:
    // The band's line of text: its height, the spacing unit and its top, from the application's name.
    struct TextLine {
        double height;
        double unit;
        double top;
    };
    TextLine textLine() const;

    class StatusMark;

    DesktopScene& scene_;
    std::optional<StatusItemLook> statusItem_;
    StatusMark* statusMark_ = nullptr;  // a child over the mark: the scene shows its tooltip where the pointer rests
    QRectF rect_;
    CachedText application_;
    std::vector<CachedText> menus_;
};

// What one Dock tile shows.
struct DockTilePicture {
    DockTile tile;
    QString label;  // an application's initial
    // The picture file of an application's icon, drawn as its tile, as the program's views draw it; empty, or a file
    // that cannot be drawn: its initial on its colour.
    std::string picture;
    ApplicationColours colours;
    bool windowKey = false;

    friend bool operator==(const DockTilePicture&, const DockTilePicture&) = default;
};

// The Dock band: the program's tile, the running applications and the minimised windows. A click on a tile goes to
// the scene's actions with its button.
class DockItem final : public QGraphicsItem {
public:
    explicit DockItem(DesktopScene& scene);
    void set(const DockLayout& layout, std::vector<DockTilePicture> tiles);
    QRectF boundingRect() const override { return layout_.band; }
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;

private:
    DesktopScene& scene_;
    DockLayout layout_;
    std::vector<DockTilePicture> tiles_;
};

// A display's desktop number, drawn at a fixed size on the Linux screen at the display's bottom left.
class BadgeItem final : public QGraphicsItem {
public:
    BadgeItem();
    void set(QPointF anchor, const QString& text);
    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    CachedText text_;
};

}  // namespace zorlan::standin
