#pragma once

#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QImage>
#include <QPoint>
#include <QPointF>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "MacPlatform/Simulated/SimulatedWorldSnapshot.hpp"
#include "StandInDesktop/DesktopGeometry.hpp"
#include "StandInDesktop/DesktopLook.hpp"

class QWidget;

namespace zorlan::standin {

class DisplayItem;
class WindowItem;
class MenuBandItem;
class DockItem;
class BadgeItem;

// What the badge and the status line call a display's current desktop: its place among the display's desktops, or
// the window that fills it.
QString desktopLabel(const mac::SimWorldSnapshot& world, const mac::SimDisplay& display);

// What the picture asks of the stand-in when a person acts on it; positions are scene points.
class DesktopActions {
public:
    virtual ~DesktopActions() = default;
    virtual void windowPressed(std::uint32_t window) = 0;
    virtual void titleBarDragStarted(std::uint32_t window, QPointF scene) = 0;
    virtual void titleBarDragged(QPointF scene) = 0;
    virtual void titleBarDragEnded() = 0;
    virtual void windowButtonClicked(std::uint32_t window, WindowButton button) = 0;
    virtual void dockTileClicked(const DockTile& tile, Qt::MouseButton button, QPoint screen) = 0;
    // The menu band's application name or the program's status item, pressed at a screen position.
    virtual void menuBandClicked(MenuBandPart part, QPoint screen) { (void)part, (void)screen; }
    // One of the program's menu titles in the band (the program is in front), by its place, at a screen position.
    virtual void menuTitleClicked(int index, QPoint screen) { (void)index, (void)screen; }
    // A press was delivered to the picture and what it did to the simulated Mac (a window made key, an application
    // activated) should be drawn before anything else happens, so the scene takes it as it is now.
    virtual void pressDelivered() {}
};

// The simulated Mac as a graphics scene: a picture of each display's current desktop with its windows in
// window-server order, the menu band and the Dock on the main display, a desktop badge per display, and the
// program's own windows as proxies of their widgets among the others. It changes only when shown a new snapshot,
// and then only what differs, so the view repaints just that.
class DesktopScene final : public QGraphicsScene {
public:
    explicit DesktopScene(DesktopActions& actions, QObject* parent = nullptr);
    ~DesktopScene() override;

    void present(mac::SimWorldSnapshot world);
    const mac::SimWorldSnapshot& world() const { return world_; }
    // How many pixels a scene point takes on the Linux screen; text and controls keep readable sizes with it.
    void setZoom(double zoom);
    // Draws the program's status item at the right end of the menu band (none: no status item).
    void setStatusItem(std::optional<StatusItemLook> item);
    // The titles of the program's menus after its application menu, shown in the band while it is in front.
    void setProgramMenuTitles(QStringList titles);
    // Whether the program is the frontmost application in the world drawn.
    bool programInFront() const { return world_.frontmostPID != 0 && world_.frontmostPID == world_.ownPID; }
    double zoom() const { return zoom_; }

    // The widget takes the place of own window `number`, at its frame and level, while that window is shown. The
    // scene keeps the widget until it is unhosted; it never deletes it.
    void host(QWidget& widget, std::uint32_t number);
    void unhost(QWidget& widget);
    QGraphicsProxyWidget* proxyOf(std::uint32_t number) const;

    // Whether a menu or another pop-up is open in the picture.
    bool popUpOpen() const;
    // The item a press at `point` reaches: the first one under it that takes a mouse button, so a window that lets
    // clicks through (the strip's edge glow over a whole display) is passed by. Null over nothing.
    QGraphicsItem* pointerItemAt(QPointF point, const QTransform& deviceTransform) const;

    // Where a window is drawn now (its frame within its display), if it is.
    std::optional<QRectF> shownWindowRect(std::uint32_t number) const;
    // A window the picture draws itself (not one of the program's hosted windows), as drawn now, scaled into `size`
    // pixels as a screen capture of it is (WindowItem::captured); none for a window not drawn now.
    std::optional<QImage> capturedWindow(std::uint32_t number, QSize size) const;
    const DockLayout& dock() const { return dock_; }
    const MenuBandItem& menuBand() const { return *menuBand_; }

    // For the items.
    DesktopActions& actions() { return actions_; }
    QString applicationName(std::int32_t pid) const;
    const ApplicationColours& coloursFor(std::int32_t pid);

protected:
    // A press activates the window under it in a graphics scene and raises it; here only the simulated Mac decides
    // which window is key and in front, so the scene keeps its own order and its key window through a press.
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event) override;
    // Qt hands the wheel to the items under the pointer until the first window, which ends its way even when it lets
    // clicks through, and past another application's window to a window of the program hidden behind it. The wheel
    // goes where a press goes instead: to the program's window the press would reach, which keeps it; over a menu
    // open in the picture as Qt hands it; elsewhere nowhere, and the picture scrolls.
    void wheelEvent(QGraphicsSceneWheelEvent* event) override;
    // The scene activates a window of its own choosing when its view's window becomes active: the key one instead;
    // and a key typed goes to the key window.
    bool event(QEvent* event) override;

private:
    struct Hosted {
        QPointer<QWidget> widget;
        QPointer<QGraphicsProxyWidget> proxy;
    };

    void presentDisplays();
    void presentWindows();
    void presentBands();
    void coverWindows(const std::vector<WindowItem*>& frontToBack);
    void removeHosted(std::uint32_t number);
    // Makes the hosted key window (none while another application is active) the scene's active window with the
    // keyboard focus.
    void keepKeyWindowActive();
    // Whether a window Qt opened inside the picture for a widget drawn there is shown: a pop-up menu, or any.
    bool embeddedWindowShown(bool popUpsOnly) const;
    template <typename Press>
    void pressKeepingOrder(Press press);

    DesktopActions& actions_;
    mac::SimWorldSnapshot world_;
    double zoom_ = 1;
    ApplicationPalette palette_;
    DockLayout dock_;
    std::map<std::uint32_t, DisplayItem*> displays_;
    std::map<std::uint32_t, BadgeItem*> badges_;
    std::map<std::uint32_t, WindowItem*> windows_;
    std::map<std::uint32_t, Hosted> hosted_;
    MenuBandItem* menuBand_ = nullptr;
    std::optional<StatusItemLook> statusItem_;
    QStringList programMenuTitles_;
    DockItem* dockItem_ = nullptr;
    QPointer<QGraphicsProxyWidget> keyProxy_;  // the hosted key window's, as last presented
};

}  // namespace zorlan::standin
