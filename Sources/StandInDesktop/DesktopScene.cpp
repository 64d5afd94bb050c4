#include "StandInDesktop/DesktopScene.hpp"

#include <QGraphicsProxyWidget>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsView>
#include <QPainter>
#include <QPixmap>
#include <QStyleOptionGraphicsItem>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <set>

#include "MacPlatform/OwnWindows.hpp"
#include "StandInDesktop/DesktopItems.hpp"

namespace zorlan::standin {

namespace {

bool isFullScreenSpace(const mac::SimWorldSnapshot& world, std::uint64_t space) {
    const auto found = world.spaces.find(space);
    return found != world.spaces.end() && found->second.type == mac::kSpaceTypeFullScreen;
}

const mac::SimWorldApplication* applicationOf(const mac::SimWorldSnapshot& world, std::int32_t pid) {
    for (const mac::SimWorldApplication& application : world.applications)
        if (application.pid == pid) return &application;
    return nullptr;
}

// The display a window shows on now, if any: not minimised, its application not hidden, on a desktop its display
// shows. With shared desktops every display shows the primary's, and the window shows where most of it is.
const mac::SimDisplay* shownOn(const mac::SimWorldSnapshot& world, const mac::SimWorldWindow& window) {
    if (window.minimized) return nullptr;
    if (const auto* application = applicationOf(world, window.ownerPID); application && application->hidden)
        return nullptr;
    for (std::uint64_t space : window.spaces) {
        const auto found = world.spaces.find(space);
        if (found == world.spaces.end()) continue;
        for (const mac::SimDisplay& display : world.displays) {
            if (display.id != found->second.displayID || display.currentSpace != space) continue;
            if (world.displaysShareSpaces) return displayUnder(world, standin::sceneRect(window.frame));
            return &display;
        }
    }
    return nullptr;
}

}  // namespace

QString desktopLabel(const mac::SimWorldSnapshot& world, const mac::SimDisplay& display) {
    const auto& spaces = display.spaces;
    const auto at = std::find(spaces.begin(), spaces.end(), display.currentSpace);
    if (at == spaces.end()) return QStringLiteral("No desktop");
    if (isFullScreenSpace(world, display.currentSpace)) {
        for (const mac::SimWorldWindow& window : world.windows)
            if (std::find(window.spaces.begin(), window.spaces.end(), display.currentSpace) != window.spaces.end())
                return QStringLiteral("Full screen: %1").arg(QString::fromStdString(window.title));
        return QStringLiteral("Full screen");
    }
    return QStringLiteral("Desktop %1 of %2").arg(at - spaces.begin() + 1).arg(spaces.size());
}

namespace {

// The property the program's drawn title bars carry: a press on one that no control of the bar takes moves the
// window, as the window server moves a window by its title bar.
constexpr const char* titleBarProperty = "zorlanTitleBar";

// A window of the program's in the picture. Like a window on a Mac it takes every click on it, also where its
// widgets let the press go (a text, a plain background), so a click never reaches the window behind; a
// click-through overlay takes none.
class HostedWindowProxy final : public QGraphicsProxyWidget {
public:
    HostedWindowProxy(DesktopActions& actions, std::uint32_t number) : actions_(actions), number_(number) {}
    bool takesClicks = true;

    // Placed at `frame`. A widget sized by its content that changed its limits while out of the scene leaves its
    // proxy holding the old ones, which would cut it at its old size: the proxy takes the widget's limits again.
    void place(const QRectF& frame) {
        setGeometry(frame);
        if (geometry() == frame || !widget()) return;
        setMinimumSize(widget()->minimumSize());
        setMaximumSize(widget()->maximumSize());
        setGeometry(frame);
    }

    // Whether the scene is delivering it an event now.
    bool delivering() const { return delivering_ > 0; }

    // The window is drawn into a picture of its own first and the picture put in its place, as a window server
    // composes a window from its own buffer. Drawn straight onto the scene's painter, a part of the window under a
    // graphics effect (a notice's glow, an entry fading in) is clipped where it would stand if the window were at the
    // painter's origin, so it showed as a strip of itself or not at all.
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget*) override {
        QWidget* hosted = widget();
        if (!hosted || !hosted->isVisible()) return;
        const QRect exposed = (option->exposedRect & rect()).toAlignedRect();
        if (exposed.isEmpty()) return;
        const qreal scale = QStyleOptionGraphicsItem::levelOfDetailFromTransform(painter->deviceTransform());
        if (!(scale > 0)) return;
        // At the picture's scale, but a widget renders at no fewer than one pixel a point: below actual size the
        // picture is shrunk as it is put in place.
        const qreal ratio = std::max<qreal>(1, scale);
        QPixmap picture((QSizeF(exposed.size()) * ratio).toSize().expandedTo(QSize(1, 1)));
        picture.setDevicePixelRatio(ratio);
        picture.fill(Qt::transparent);
        hosted->render(&picture, QPoint(), QRegion(exposed));
        painter->save();
        painter->setRenderHint(QPainter::SmoothPixmapTransform, ratio != scale);
        painter->drawPixmap(exposed.topLeft(), picture);
        painter->restore();
    }

protected:
    bool sceneEvent(QEvent* event) override {
        ++delivering_;
        const bool handled = QGraphicsProxyWidget::sceneEvent(event);
        --delivering_;
        return handled;
    }
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override {
        QGraphicsProxyWidget::mousePressEvent(event);
        if (!takesClicks) return;
        if (!event->isAccepted() && event->button() == Qt::LeftButton && onTitleBar(event->pos())) {
            dragging_ = true;
            actions_.titleBarDragStarted(number_, event->scenePos());
        }
        event->accept();
    }
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override {
        if (dragging_)
            actions_.titleBarDragged(event->scenePos());
        else
            QGraphicsProxyWidget::mouseMoveEvent(event);
    }
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override {
        if (!dragging_) return QGraphicsProxyWidget::mouseReleaseEvent(event);
        actions_.titleBarDragged(event->scenePos());
        dragging_ = false;
        actions_.titleBarDragEnded();
    }
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event) override {
        QGraphicsProxyWidget::mouseDoubleClickEvent(event);
        if (takesClicks) event->accept();
    }
    // The wheel over a window is that window's, as a Mac hands it to the window under the pointer: a view in it that
    // scrolls takes it, and where nothing scrolls (a label, a page already at its end) it goes no further, so the
    // picture behind never scrolls instead.
    void wheelEvent(QGraphicsSceneWheelEvent* event) override {
        QGraphicsProxyWidget::wheelEvent(event);
        if (takesClicks) event->accept();
    }

private:
    bool onTitleBar(QPointF at) const {
        if (!widget()) return false;
        for (const QWidget* under = widget()->childAt(at.toPoint()); under; under = under->parentWidget())
            if (under->property(titleBarProperty).toBool()) return true;
        return false;
    }

    DesktopActions& actions_;
    std::uint32_t number_;
    bool dragging_ = false;
    int delivering_ = 0;
};

}  // namespace

DesktopScene::DesktopScene(DesktopActions& actions, QObject* parent) : QGraphicsScene(parent), actions_(actions) {
    setBackgroundBrush(look::background);
    // Items move every frame while a strip scrolls; an index would be rebuilt as often as it is used.
    setItemIndexMethod(QGraphicsScene::NoIndex);
    menuBand_ = new MenuBandItem(*this);
    menuBand_->setZValue(layer::bands);
    addItem(menuBand_);
    dockItem_ = new DockItem(*this);
    dockItem_->setZValue(layer::bands + 1);
    addItem(dockItem_);
}

DesktopScene::~DesktopScene() {
    // The hosted widgets belong to whoever hosted them: a proxy deleted with them embedded would take them along.
    std::vector<std::uint32_t> numbers;
    for (const auto& [number, hosted] : hosted_) numbers.push_back(number);
    for (std::uint32_t number : numbers) removeHosted(number);
}

void DesktopScene::present(mac::SimWorldSnapshot world) {
    world_ = std::move(world);
    // Colours go out in launch order, whatever is drawn first.
    for (const mac::SimWorldApplication& application : world_.applications) coloursFor(application.pid);
    presentDisplays();
    presentWindows();
    presentBands();
}

void DesktopScene::setZoom(double zoom) {
    if (zoom == zoom_ || !(zoom > 0)) return;
    zoom_ = zoom;
    presentWindows();
    presentBands();
}

QString DesktopScene::applicationName(std::int32_t pid) const {
    if (pid == world_.ownPID) return QStringLiteral("Zorlan");
    const auto* application = applicationOf(world_, pid);
    if (!application) return QString();
    if (application->name) return QString::fromStdString(*application->name);
    if (application->bundleIdentifier) return QString::fromStdString(*application->bundleIdentifier);
    return QStringLiteral("Process %1").arg(pid);
}

const ApplicationColours& DesktopScene::coloursFor(std::int32_t pid) {
    const auto* application = applicationOf(world_, pid);
    const std::string key =
        application && application->bundleIdentifier ? *application->bundleIdentifier : "pid " + std::to_string(pid);
    return palette_.coloursFor(key);
}

void DesktopScene::presentDisplays() {
    std::set<std::uint32_t> seen;
    for (const mac::SimDisplay& display : world_.displays) {
        seen.insert(display.id);
        DisplayItem*& item = displays_[display.id];
        if (!item) {
            item = new DisplayItem;
            item->setZValue(layer::desktop);
            addItem(item);
        }
        const auto at = std::find(display.spaces.begin(), display.spaces.end(), display.currentSpace);
        const std::size_t index = static_cast<std::size_t>(at - display.spaces.begin());
        const QRectF rect = displayRect(world_, display);
        item->set(rect, wallpaperFor(index, isFullScreenSpace(world_, display.currentSpace)));

        BadgeItem*& badge = badges_[display.id];
        if (!badge) {
            badge = new BadgeItem;
            badge->setZValue(layer::badges);
            addItem(badge);
        }
        badge->set(rect.bottomLeft(), desktopLabel(world_, display));
    }
    for (auto it = displays_.begin(); it != displays_.end();) {
        if (seen.contains(it->first)) {
            ++it;
            continue;
        }
        delete it->second;
        delete badges_[it->first];
        badges_.erase(it->first);
        it = displays_.erase(it);
    }
}

void DesktopScene::presentWindows() {
    const auto& windows = world_.windows;
    // Higher levels in front; within a level, window-server order.
    std::vector<std::size_t> order(windows.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return windows[a].layer > windows[b].layer; });
    std::uint32_t keyWindow = 0;
    for (const mac::SimWorldWindow& window : windows)
        if (window.ownerPID == world_.frontmostPID && shownOn(world_, window)) {
            keyWindow = window.number;
            break;
        }
    // The program's key window is the one the simulated Mac names when it names one, which need not be its front
    // window (the panel ordered in front of the settings once it laid out the windows beside it); without one, its
    // front window takes the keys, as AppKit hands the keyboard on when the key window goes.
    for (const mac::SimWorldWindow& window : windows)
        if (window.own && window.ownKey) keyWindow = window.number;

    std::set<std::uint32_t> drawn;
    std::set<std::uint32_t> existing;
    std::vector<WindowItem*> frontToBack;
    for (std::size_t rank = 0; rank < order.size(); ++rank) {
        const mac::SimWorldWindow& window = windows[order[rank]];
        existing.insert(window.number);
        const mac::SimDisplay* display = shownOn(world_, window);
        const bool shown = display && (!window.own || window.ownVisible);
        // Windows above the Dock's level (the strip's minimap, say) are drawn over the Dock and the menu band.
        const double z = static_cast<double>(order.size() - rank) +
                         (window.layer > mac::kDockWindowLevel ? layer::bands + 1 : 0);
        if (const auto hosted = hosted_.find(window.number); hosted != hosted_.end() && window.own) {
            // Taken out of the scene rather than hidden: hiding the proxy would hide the widget it stands for.
            QGraphicsProxyWidget* proxy = hosted->second.proxy;
            if (!proxy) continue;
            if (shown) {
                static_cast<HostedWindowProxy*>(proxy)->place(standin::sceneRect(window.frame));
                proxy->setZValue(z);
                proxy->setOpacity(window.ownAlpha);
                static_cast<HostedWindowProxy*>(proxy)->takesClicks = !window.ownClickThrough;
                // A window stops a press from reaching the items under it unless it takes no button at all.
                proxy->setAcceptedMouseButtons(window.ownClickThrough ? Qt::NoButton : Qt::AllButtons);
                if (proxy->scene() != this) addItem(proxy);
            } else if (proxy->scene() == this) {
                removeItem(proxy);
            }
            continue;
        }
        if (!shown) continue;
        drawn.insert(window.number);
        WindowItem*& item = windows_[window.number];
        if (!item) {
            item = new WindowItem(*this);
            addItem(item);
        }
        WindowPicture picture;
        picture.window = window;
        picture.application = applicationName(window.ownerPID);
        picture.colours = coloursFor(window.ownerPID);
        picture.key = window.number == keyWindow;
        picture.display = displayRect(world_, *display);
        item->set(picture, zoom_);
        item->setZValue(z);
        frontToBack.push_back(item);
    }
    coverWindows(frontToBack);
    // The program's key window is the scene's active one and takes the keys typed into the picture, its shortcuts
    // included, as the key window does on a Mac; no other window of the program hears them, and none does while
    // another application is active.
    keyProxy_ = nullptr;
    if (const auto key = hosted_.find(keyWindow); key != hosted_.end() && key->second.proxy &&
                                                  key->second.proxy->scene() == this)
        keyProxy_ = key->second.proxy;
    keepKeyWindowActive();
    for (auto it = windows_.begin(); it != windows_.end();) {
        if (drawn.contains(it->first)) {
            ++it;
            continue;
        }
        // A window that is dragged keeps its item while it is away, so the drag goes on when it comes back.
        if (it->second->scene() == this && mouseGrabberItem() == it->second) {
            it->second->hide();
            ++it;
            continue;
        }
        delete it->second;
        it = windows_.erase(it);
    }
    for (auto& [number, item] : windows_)
        if (drawn.contains(number)) item->show();
    for (auto& [number, hosted] : hosted_)
        if (!existing.contains(number) && hosted.proxy && hosted.proxy->scene() == this) removeItem(hosted.proxy);
}

// What each window leaves uncovered, front to back on each display. A window in front covers all of its rectangle
// but its rounded corners, a point less all round: regions are whole points, and the window behind reaching under
// its edge by a point or so leaves no seam.
void DesktopScene::coverWindows(const std::vector<WindowItem*>& frontToBack) {
    std::map<std::pair<double, double>, QRegion> covered;  // by display, named by its top left corner
    for (WindowItem* item : frontToBack) {
        const WindowPicture& picture = item->picture();
        QRegion& hidden = covered[{picture.display.x(), picture.display.y()}];
        const QRectF shown = item->shownRect();
        const QPointF origin = item->pos();
        const QRegion visible = QRegion(shown.toAlignedRect()) - hidden;
        item->setUncovered(
            visible.translated(-static_cast<int>(std::floor(origin.x())), -static_cast<int>(std::floor(origin.y()))));
        if (picture.window.own) continue;
        const double radius = picture.window.fullScreen ? 0 : 10;
        const auto inner = [](const QRectF& rect) {
            return QRect(
                QPoint(static_cast<int>(std::ceil(rect.left())) + 1, static_cast<int>(std::ceil(rect.top())) + 1),
                QPoint(static_cast<int>(std::floor(rect.right())) - 2,
                       static_cast<int>(std::floor(rect.bottom())) - 2));
        };
        hidden += inner(shown.adjusted(radius, 0, -radius, 0));
        hidden += inner(shown.adjusted(0, radius, 0, -radius));
    }
}

void DesktopScene::setStatusItem(std::optional<StatusItemLook> item) {
    if (statusItem_ == item) return;
    statusItem_ = std::move(item);
    presentBands();
}

void DesktopScene::setProgramMenuTitles(QStringList titles) {
    if (programMenuTitles_ == titles) return;
    programMenuTitles_ = std::move(titles);
    presentBands();
}

void DesktopScene::presentBands() {
    if (world_.displays.empty()) {
        menuBand_->hide();
        dockItem_->hide();
        dock_ = {};
        return;
    }
    const mac::SimDisplay& main = world_.displays.front();
    // A full-screen desktop has neither: they slide away on a Mac until the pointer asks for them.
    const bool fullScreen = isFullScreenSpace(world_, main.currentSpace);
    menuBand_->setVisible(!fullScreen);
    dockItem_->setVisible(!fullScreen);
    const QString front = world_.frontmostPID ? applicationName(world_.frontmostPID) : QStringLiteral("Finder");
    // The program's own menus while it is in front; any other application shows the usual run of titles.
    static const QStringList usualMenus{QStringLiteral("File"), QStringLiteral("Edit"), QStringLiteral("View"),
                                        QStringLiteral("Window"), QStringLiteral("Help")};
    menuBand_->set(menuBandRect(world_), front, programInFront() ? programMenuTitles_ : usualMenus, zoom_, statusItem_);

    dock_ = layoutDock(world_, zoom_);
    std::vector<DockTilePicture> tiles;
    for (const DockTile& tile : dock_.tiles) {
        DockTilePicture picture;
        picture.tile = tile;
        if (tile.kind != DockTile::Kind::program) picture.colours = coloursFor(tile.pid);
        // The last word names the application best: "Microsoft Word" is W, "Microsoft Excel" E.
        const QStringList words = applicationName(tile.pid).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        picture.label = words.isEmpty() ? QStringLiteral("?") : words.back().left(1).toUpper();
        if (const auto* application = applicationOf(world_, tile.pid); application && application->icon)
            picture.picture = application->icon->iconFile;
        tiles.push_back(std::move(picture));
    }
    dockItem_->set(dock_, std::move(tiles));
}

void DesktopScene::host(QWidget& widget, std::uint32_t number) {
    unhost(widget);
    removeHosted(number);
    auto* proxy = new HostedWindowProxy(actions_, number);
    proxy->setWidget(&widget);
    // A window of the scene, so that a window's shortcuts answer only while it is the active one; the window draws
    // its own frame.
    proxy->setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    hosted_[number] = Hosted{&widget, proxy};
    // A widget that goes takes its proxy along; forget both (unless the number stands for another widget by now).
    QObject::connect(&widget, &QObject::destroyed, this, [this, number, gone = &widget] {
        const auto found = hosted_.find(number);
        if (found != hosted_.end() && (!found->second.widget || found->second.widget == gone)) hosted_.erase(found);
    });
    presentWindows();
}

void DesktopScene::unhost(QWidget& widget) {
    for (const auto& [number, hosted] : hosted_)
        if (hosted.widget == &widget) {
            removeHosted(number);
            return;
        }
}

void DesktopScene::removeHosted(std::uint32_t number) {
    const auto found = hosted_.find(number);
    if (found == hosted_.end()) return;
    Hosted hosted = found->second;
    hosted_.erase(found);
    if (hosted.widget) QObject::disconnect(hosted.widget, &QObject::destroyed, this, nullptr);
    if (QGraphicsProxyWidget* proxy = hosted.proxy) {
        if (proxy->scene() == this) removeItem(proxy);
        proxy->setWidget(nullptr);
        // Taken out by the handler of an event the scene is delivering to it (the minimap's panel half lets go of
        // its window on the press): Qt and the proxy's own handler still work on it until the event is delivered,
        // so it goes on the next turn.
        if (static_cast<HostedWindowProxy*>(proxy)->delivering())
            proxy->deleteLater();
        else
            delete proxy;
    }
}

void DesktopScene::keepKeyWindowActive() {
    // An open menu has the keys, as a Mac's menu tracking takes them, and the open panel has them, until they close.
    if (embeddedWindowShown(false)) return;
    QGraphicsProxyWidget* key = keyProxy_ && keyProxy_->scene() == this ? keyProxy_.data() : nullptr;
    if (activePanel() != key) setActivePanel(key);
    if (focusItem() != key) setFocusItem(key);
}

template <typename Press>
void DesktopScene::pressKeepingOrder(Press press) {
    std::vector<std::pair<QPointer<QGraphicsProxyWidget>, qreal>> order;
    for (const auto& [number, hosted] : hosted_)
        if (hosted.proxy) order.emplace_back(hosted.proxy, hosted.proxy->zValue());
    press();
    for (const auto& [proxy, z] : order)
        if (proxy) proxy->setZValue(z);
    // The press may have made its window key and the program active (a click on a window of the program that was
    // not key): take the simulated Mac's key window as it is now, not as last drawn, or the keyboard focus would go
    // back to the old key window in the middle of the click and a button pressed would lose its press.
    actions_.pressDelivered();
    keepKeyWindowActive();
}

bool DesktopScene::event(QEvent* event) {
    // Whatever took the focus since (a menu that closed, a window that went), a key typed goes to the key window.
    if (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) keepKeyWindowActive();
    const bool handled = QGraphicsScene::event(event);
    if (event->type() == QEvent::WindowActivate) keepKeyWindowActive();
    return handled;
}

void DesktopScene::mousePressEvent(QGraphicsSceneMouseEvent* event) {
    pressKeepingOrder([&] { QGraphicsScene::mousePressEvent(event); });
}

void DesktopScene::mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event) {
    pressKeepingOrder([&] { QGraphicsScene::mouseDoubleClickEvent(event); });
}

QGraphicsProxyWidget* DesktopScene::proxyOf(std::uint32_t number) const {
    const auto found = hosted_.find(number);
    return found == hosted_.end() ? nullptr : found->second.proxy.data();
}

bool DesktopScene::embeddedWindowShown(bool popUpsOnly) const {
    // A window Qt opens for a widget in the picture (a pop-up menu, the open panel; a tooltip does not count) is drawn
    // by a proxy of its own, a child of its window's.
    const auto shownIn = [popUpsOnly](const QGraphicsItem& item, const auto& self) -> bool {
        for (const QGraphicsItem* child : item.childItems()) {
            if (!child->isVisible() || !child->isWidget()) continue;
            const auto* proxy = dynamic_cast<const QGraphicsProxyWidget*>(child);
            const QWidget* widget = proxy ? proxy->widget() : nullptr;
            const bool counts = popUpsOnly ? widget && widget->windowType() == Qt::Popup
                                           : widget && widget->isWindow() && widget->windowType() != Qt::ToolTip;
            if (counts) return true;
            if (self(*child, self)) return true;
        }
        return false;
    };
    for (const QGraphicsItem* item : items())
        if (!item->parentItem() && item->isVisible() && shownIn(*item, shownIn)) return true;
    return false;
}

bool DesktopScene::popUpOpen() const {
    return embeddedWindowShown(true);
}

QGraphicsItem* DesktopScene::pointerItemAt(QPointF point, const QTransform& deviceTransform) const {
    for (QGraphicsItem* item : items(point, Qt::IntersectsItemShape, Qt::DescendingOrder, deviceTransform))
        if (item->acceptedMouseButtons() != Qt::NoButton) return item;
    return nullptr;
}

void DesktopScene::wheelEvent(QGraphicsSceneWheelEvent* event) {
    const QGraphicsView* view = event->widget() ? qobject_cast<const QGraphicsView*>(event->widget()->parentWidget())
                                                : nullptr;
    QGraphicsItem* under = pointerItemAt(event->scenePos(), view ? view->viewportTransform() : QTransform());
    QGraphicsProxyWidget* window = nullptr;
    for (QGraphicsItem* item = under; item && !window; item = item->parentItem())
        if (item->isWidget()) window = qobject_cast<QGraphicsProxyWidget*>(static_cast<QGraphicsWidget*>(item));
    if (!window) {
        event->ignore();
        return;
    }
    const bool hosted = std::any_of(hosted_.begin(), hosted_.end(),
                                    [&](const auto& entry) { return entry.second.proxy == window; });
    if (!hosted) {
        QGraphicsScene::wheelEvent(event);
        return;
    }
    event->setPos(window->mapFromScene(event->scenePos()));
    event->accept();
    sendEvent(window, event);
}

std::optional<QRectF> DesktopScene::shownWindowRect(std::uint32_t number) const {
    if (const auto found = windows_.find(number); found != windows_.end() && found->second->isVisible())
        return found->second->shownRect();
    if (const QGraphicsProxyWidget* proxy = proxyOf(number); proxy && proxy->scene() == this) return proxy->geometry();
    return std::nullopt;
}

std::optional<QImage> DesktopScene::capturedWindow(std::uint32_t number, QSize size) const {
    const auto found = windows_.find(number);
    if (found == windows_.end() || !found->second->isVisible()) return std::nullopt;
    return found->second->captured(size);
}

}  // namespace zorlan::standin
