#include "StandInDesktop/StandInDesktop.hpp"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCoreApplication>
#include <QGraphicsProxyWidget>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QThread>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "MacPlatform/InputEvents.hpp"
#include "MacPlatform/InputMonitors.hpp"
#include "MacPlatform/KeyCodes.hpp"
#include "MacPlatform/Simulated/SimulatedScreenCapture.hpp"
#include "StandInDesktop/DesktopItems.hpp"
#include "ZorlanFoundation/FileUrl.hpp"

namespace zorlan::standin {

namespace {

// A swipe switches the desktop once the fingers went this far across the display, as a Mac's does.
constexpr double swipeThreshold = 0.2;
// A scroll wheel notch, without phases, counts as this much of a swipe; a quiet pause ends the swipe.
constexpr double notchProgress = 0.25;
constexpr int wheelQuietMilliseconds = 220;
// A modifier drag becomes a swipe after this many pixels sideways.
constexpr double swipeSlop = 6;

std::uint32_t buttonBits(Qt::MouseButtons buttons) {
    std::uint32_t bits = 0;
    if (buttons & Qt::LeftButton) bits |= 1;
    if (buttons & Qt::RightButton) bits |= 2;
    if (buttons & Qt::MiddleButton) bits |= 4;
    return bits;
}

// A pop-up menu opened by a press in the picture (the menu band's, a card's) takes the mouse, so the release of that
// press reaches the menu, never the picture: the watcher hands it to the simulated Mac, which would otherwise count
// the button as held until the next click.
class PopUpReleaseWatcher final : public QObject {
public:
    PopUpReleaseWatcher(mac::SimulatedMac& mac, QObject* parent) : QObject(parent), mac_(mac) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonRelease && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->windowType() == Qt::Popup)
            mac_.setPressedMouseButtons(buttonBits(static_cast<QMouseEvent*>(event)->buttons()));
        return false;
    }

private:
    mac::SimulatedMac& mac_;
};

const mac::SimDisplay* findDisplay(const mac::SimWorldSnapshot& world, std::uint32_t id) {
    for (const mac::SimDisplay& display : world.displays)
        if (display.id == id) return &display;
    return nullptr;
}

const mac::SimWorldWindow* findWindow(const mac::SimWorldSnapshot& world, std::uint32_t number) {
    for (const mac::SimWorldWindow& window : world.windows)
        if (window.number == number) return &window;
    return nullptr;
}

// The file name extension of a document of the application, for the documents the stand-in opens.
std::string documentExtension(const std::optional<std::string>& bundleIdentifier) {
    static const std::map<std::string, std::string> known = {
        {"com.microsoft.Word", "docx"},         {"com.microsoft.Excel", "xlsx"},
        {"com.microsoft.Powerpoint", "pptx"},   {"com.apple.Preview", "pdf"},
        {"com.apple.TextEdit", "txt"},          {"com.apple.iWork.Pages", "pages"},
        {"com.apple.iWork.Numbers", "numbers"}, {"com.apple.iWork.Keynote", "key"},
    };
    const auto found = bundleIdentifier ? known.find(*bundleIdentifier) : known.end();
    return found == known.end() ? "txt" : found->second;
}

QToolButton* toolButton(const QString& text, const QString& identifier, const QString& label) {
    auto* button = new QToolButton;
    button->setText(text);
    button->setObjectName(identifier);
    button->setAccessibleName(label);
    button->setToolTip(label);
    // The picture keeps the keyboard focus: keys typed after a click still reach the simulated Mac.
    button->setFocusPolicy(Qt::NoFocus);
    button->setAutoRaise(true);
    return button;
}

}  // namespace

// ---- DesktopView ----

DesktopView::DesktopView(DesktopScene& scene, QWidget* parent) : QGraphicsView(&scene, parent), scene_(scene) {
    setObjectName(QStringLiteral("standIn.view"));
    setAccessibleName(QStringLiteral("Simulated desktop"));
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    setViewportUpdateMode(QGraphicsView::SmartViewportUpdate);
    setTransformationAnchor(QGraphicsView::NoAnchor);
    setResizeAnchor(QGraphicsView::NoAnchor);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setMouseTracking(true);
}

std::uint32_t DesktopView::shownDisplay() const {
    return showsAll_ ? 0 : chosenDisplay();
}

std::uint32_t DesktopView::chosenDisplay() const {
    const mac::SimWorldSnapshot& world = scene_.world();
    if (world.displays.empty()) return 0;
    for (const mac::SimDisplay& display : world.displays)
        if (display.id == display_) return display.id;
    return world.displays.front().id;
}

bool DesktopView::setFit(ViewFit fit, std::uint32_t display) {
    fit_ = fit;
    display_ = display;
    return refit();
}

bool DesktopView::refit() {
    // Scroll bars coming or going resize the viewport, which fits again: once is enough.
    if (fitting_) return false;
    const mac::SimWorldSnapshot& world = scene_.world();
    const QRectF bounds = displaysBounds(world);
    if (bounds.isEmpty() || viewport()->size().isEmpty()) return false;
    const auto fitting = [&](const QRectF& rect, double margin, QSize area) {
        return std::min((area.width() - 2 * margin) / rect.width(), (area.height() - 2 * margin) / rect.height());
    };
    // The zoom at which everything fits is reckoned on the view without scroll bars, as it is then shown.
    const QSize whole = size() - QSize(2 * frameWidth(), 2 * frameWidth());
    const double allZoom = fitting(bounds, 12, whole);
    ViewFit shown = fit_;
    if (shown == ViewFit::readable) shown = allZoom >= readableZoom ? ViewFit::allDisplays : ViewFit::oneDisplay;
    QRectF target = bounds;
    if (shown != ViewFit::allDisplays) {
        const std::uint32_t id = chosenDisplay();
        for (const mac::SimDisplay& display : world.displays)
            if (display.id == id) target = displayRect(world, display);
    }
    fitting_ = true;
    showsAll_ = shown == ViewFit::allDisplays;
    double zoom = allZoom;
    if (shown == ViewFit::allDisplays) {
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setSceneRect(bounds);
    } else {
        // The rest of the displays lie beyond the view's edges, a scroll away.
        setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        zoom = shown == ViewFit::actualSize ? 1.0 : fitting(target, 4, whole);
        const bool wider = bounds.width() * zoom > whole.width();
        const bool taller = bounds.height() * zoom > whole.height();
        if (shown == ViewFit::oneDisplay && (wider || taller)) {
            // Room for the scroll bars the other displays bring.
            const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
            zoom = fitting(target, 4, whole - QSize(taller ? bar : 0, wider ? bar : 0));
        }
        const double margin = 4 / zoom;
        setSceneRect(bounds.adjusted(-margin, -margin, margin, margin));
    }
    fitting_ = false;
    if (!(zoom > 0)) return false;
    setTransform(QTransform::fromScale(zoom, zoom));
    centerOn(target.center());
    const bool changed = zoom != scene_.zoom();
    scene_.setZoom(zoom);
    return changed;
}

void DesktopView::paintEvent(QPaintEvent* event) {
    ++paints_;
    QGraphicsView::paintEvent(event);
}

void DesktopView::resizeEvent(QResizeEvent* event) {
    QGraphicsView::resizeEvent(event);
    refit();
}

// ---- StandInDesktop ----

// The screen capture's pictures: a window as the picture draws it now.
class StandInDesktop::WindowPictures final : public mac::WindowPictureSource {
public:
    explicit WindowPictures(StandInDesktop& desktop) : desktop_(desktop) {}

    std::optional<mac::Image> picture(std::uint32_t windowID, std::int32_t width, std::int32_t height) override {
        // The picture's items live on their thread; a capture asked elsewhere gets the simulated Mac's own picture.
        if (QThread::currentThread() != desktop_.thread()) return std::nullopt;
        // A change not drawn yet (its frame still to come) is what the screen shows by the time a capture is taken.
        if (desktop_.mac_.changeGeneration() != desktop_.scene_->world().generation) desktop_.presentNow();
        const auto drawn = desktop_.scene().capturedWindow(windowID, QSize(width, height));
        if (!drawn || drawn->size() != QSize(width, height)) return std::nullopt;
        mac::Image image;
        image.width = width;
        image.height = height;
        const auto row = static_cast<std::size_t>(width) * 4;
        image.rgba.resize(row * static_cast<std::size_t>(height));
        for (int y = 0; y < height; ++y)
            std::memcpy(image.rgba.data() + row * static_cast<std::size_t>(y), drawn->constScanLine(y), row);
        return image;
    }

private:
    StandInDesktop& desktop_;
};

StandInDesktop::StandInDesktop(mac::SimulatedMac& mac, QWidget* parent)
    : QWidget(parent), mac_(mac), scene_(new DesktopScene(*this)) {
    setObjectName(QStringLiteral("standIn"));
    setWindowTitle(QStringLiteral("Zorlan — stand-in desktop"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* bar = new QWidget;
    bar->setObjectName(QStringLiteral("standIn.toolbar"));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(10, 6, 10, 6);
    row->setSpacing(12);
    desktopButtons_ = new QHBoxLayout;
    desktopButtons_->setSpacing(18);
    row->addLayout(desktopButtons_);
    row->addStretch(1);
    const auto chord = Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
    // A Linux desktop often keeps these chords for itself: the buttons send them instead.
    auto* left = toolButton(QStringLiteral("⌃⌥⌘←"), QStringLiteral("standIn.chord.left"),
                            QStringLiteral("Send Control-Option-Command-Left"));
    connect(left, &QToolButton::clicked, this, [this, chord] { sendChord(Qt::Key_Left, chord); });
    auto* right = toolButton(QStringLiteral("⌃⌥⌘→"), QStringLiteral("standIn.chord.right"),
                             QStringLiteral("Send Control-Option-Command-Right"));
    connect(right, &QToolButton::clicked, this, [this, chord] { sendChord(Qt::Key_Right, chord); });
    row->addWidget(left);
    row->addWidget(right);
    auto* menuButton =
        toolButton(QStringLiteral("Stand-in"), QStringLiteral("standIn.menu"), QStringLiteral("Stand-in menu"));
    menuButton->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(menuButton);
    QAction* open = menu->addAction(QStringLiteral("Open the next document window"));
    open->setObjectName(QStringLiteral("standIn.openNextDocument"));
    connect(open, &QAction::triggered, this, [this] { openNextDocumentWindow(); });
    menuButton->setMenu(menu);
    auto* viewButton = toolButton(QStringLiteral("View"), QStringLiteral("standIn.viewMenu"),
                                  QStringLiteral("How the displays fill the window"));
    viewButton->setPopupMode(QToolButton::InstantPopup);
    viewMenu_ = new QMenu(viewButton);
    viewMenu_->setObjectName(QStringLiteral("standIn.view.menu"));
    viewButton->setMenu(viewMenu_);
    row->addWidget(viewButton);
    row->addWidget(menuButton);
    layout->addWidget(bar);

    view_ = new DesktopView(*scene_, this);
    layout->addWidget(view_, 1);

    status_ = new QLabel;
    status_->setObjectName(QStringLiteral("standIn.status"));
    status_->setContentsMargins(10, 4, 10, 4);
    status_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    status_->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(status_);

    view_->installEventFilter(this);
    view_->viewport()->installEventFilter(this);
    QCoreApplication::instance()->installEventFilter(new PopUpReleaseWatcher(mac_, this));
    frameTimer_.setSingleShot(true);
    frameTimer_.setTimerType(Qt::PreciseTimer);
    connect(&frameTimer_, &QTimer::timeout, this, [this] { present(); });
    wheelQuiet_.setSingleShot(true);
    wheelQuiet_.setInterval(wheelQuietMilliseconds);
    connect(&wheelQuiet_, &QTimer::timeout, this, [this] {
        if (swipe_ && swipe_->fromWheel) {
            if (swipe_->began) swipeStep(swipe_->display, swipe_->distance, SwipePhase::ended);
            swipe_.reset();
        }
    });

    // Menus and panels parented to this widget open inside the picture, above everything in it, at its zoom. It
    // draws nothing and takes no clicks itself.
    popUpParent_ = new QWidget;
    popUpParent_->setObjectName(QStringLiteral("standIn.popUpParent"));
    popUpParent_->setAttribute(Qt::WA_TransparentForMouseEvents);
    popUpParent_->setAttribute(Qt::WA_NoSystemBackground);
    popUpParent_->setAttribute(Qt::WA_TranslucentBackground);
    popUpParent_->resize(1, 1);
    QGraphicsProxyWidget* popUps = scene_->addWidget(popUpParent_);
    popUps->setPos(0, 0);
    popUps->setZValue(layer::popUps);
    popUps->setAcceptedMouseButtons(Qt::NoButton);

    changes_ = mac_.observeChanges([this] { scheduleFrame(); });
    sinceFrame_.start();
    present();
    pictures_ = std::make_shared<WindowPictures>(*this);
    mac_.simulatedScreenCapture().setWindowPictureSource(pictures_);
    resize(1280, 720);
    view_->setFocus();
}

StandInDesktop::~StandInDesktop() {
    pictures_.reset();  // captures answer the simulated Mac's own pictures from now on
    changes_.reset();
    frameTimer_.stop();
    // The scene goes before the view does: the view lets go of it first, and the scene gives back hosted widgets.
    view_->setScene(nullptr);
}

void StandInDesktop::hostWindow(QWidget* window, std::uint32_t number) {
    if (!window) return;
    scene_->host(*window, number);
}

void StandInDesktop::unhostWindow(QWidget* window) {
    if (!window) return;
    scene_->unhost(*window);
    window->hide();
}

void StandInDesktop::setInputSink(InputSink* sink) {
    sink_ = sink ? sink : &recorded_;
}

QPoint StandInDesktop::globalPosition(QPointF scene) const {
    return view_->viewport()->mapToGlobal(view_->mapFromScene(scene));
}

QPoint StandInDesktop::popUpPoint(QPoint global) const {
    // The parent stands at the scene's origin: its points are the scene's.
    return view_->mapToScene(view_->viewport()->mapFromGlobal(global)).toPoint();
}

std::optional<QPoint> StandInDesktop::titleBarPoint(std::uint32_t window) const {
    const auto rect = scene_->shownWindowRect(window);
    if (!rect) return std::nullopt;
    return view_->mapFromScene(QPointF(rect->center().x(), rect->top() + TitleBarMetrics::at(zoom()).height / 2));
}

std::vector<std::pair<QString, QPoint>> StandInDesktop::namedControlPoints(std::uint32_t window) const {
    std::vector<std::pair<QString, QPoint>> points;
    const QGraphicsProxyWidget* proxy = scene_->proxyOf(window);
    if (!proxy || !proxy->widget() || !scene_->shownWindowRect(window)) return points;
    // The window's Qt children include windows of their own: a sheet (hosted as another of the program's windows,
    // whose controls it lists itself) and pop-ups opened from its controls, which Qt draws through proxies nested in
    // this window's. A control is this window's when the proxy drawing it is this one or nested in it.
    const auto drawnHere = [&](const QGraphicsItem* drawing) {
        for (const QGraphicsItem* item = drawing; item; item = item->parentItem())
            if (item == proxy) return true;
        return false;
    };
    for (const QWidget* control : proxy->widget()->findChildren<QWidget*>()) {
        const QString name = control->objectName();
        // Qt names some of its own inner widgets; those are not the program's.
        if (name.isEmpty() || name.startsWith(QStringLiteral("qt_"))) continue;
        const QWidget* drawnIn = control->window();
        const QGraphicsProxyWidget* drawing = drawnIn->graphicsProxyWidget();
        if (!drawing || drawing->scene() != scene_.get() || !drawing->isVisible() || !drawnHere(drawing)) continue;
        if (!drawnIn->isVisible() || !control->isVisibleTo(drawnIn)) continue;
        // The part shown: a widget draws only within its parent, so the control is cut by every widget it lies in
        // (a scroll view's viewport among them) and by its window.
        QRect shown = control->rect();
        for (const QWidget* widget = control; widget != drawnIn; widget = widget->parentWidget()) {
            shown.translate(widget->pos());
            shown &= widget->parentWidget()->rect();
        }
        shown &= drawing->rect().toAlignedRect();
        if (shown.isEmpty()) continue;
        points.emplace_back(name, view_->mapFromScene(drawing->mapToScene(QRectF(shown).center())));
    }
    return points;
}

// ---- Frames ----

void StandInDesktop::scheduleFrame() {
    if (frameTimer_.isActive()) return;
    double rate = 60;
    if (const QScreen* shown = screen(); shown && shown->refreshRate() >= 30)
        rate = std::min(shown->refreshRate(), 240.0);
    // The first change after a quiet time is drawn at once; the rest of a burst waits for the next frame. The wait
    // is cut to whole milliseconds, downwards: rounding it up would let frames drift behind changes that come at the
    // display's own rate (a strip's ticks) until two of them fall into one frame.
    const double wait = 1000.0 / rate - static_cast<double>(sinceFrame_.nsecsElapsed()) / 1e6;
    frameTimer_.start(std::max(0, static_cast<int>(std::floor(wait))));
}

void StandInDesktop::presentNow() {
    frameTimer_.stop();
    present();
}

void StandInDesktop::present() {
    sinceFrame_.restart();
    ++frames_;
    const QRectF before = displaysBounds(scene_->world());
    presentedGeneration_ = mac_.changeGeneration();
    scene_->present(mac_.worldSnapshot());
    if (displaysBounds(scene_->world()) != before) view_->refit();
    rebuildDesktopButtons();
    rebuildViewMenu();
    updateStatus();
}

void StandInDesktop::rebuildViewMenu() {
    const mac::SimWorldSnapshot& world = scene_->world();
    std::string shape;
    for (const mac::SimDisplay& display : world.displays) shape += std::to_string(display.id) + display.name + ";";
    if (shape == viewMenuShape_) return;
    viewMenuShape_ = shape;
    for (QAction* action : viewMenu_->actions()) delete action;
    // The keys work wherever the window has the keyboard; a Linux desktop leaves ⌃⌥ with digits alone.
    const auto add = [this](const QString& text, const QString& name, const QKeySequence& keys, auto chosen) {
        QAction* action = viewMenu_->addAction(text);
        action->setObjectName(name);
        action->setShortcut(keys);
        action->setShortcutContext(Qt::WindowShortcut);
        connect(action, &QAction::triggered, this, chosen);
        addAction(action);
    };
    add(QStringLiteral("Fit All Displays"), QStringLiteral("standIn.view.all"),
        QKeySequence(QKeyCombination(Qt::ControlModifier | Qt::AltModifier, Qt::Key_0)), [this] { view_->setFit(ViewFit::allDisplays); });
    for (std::size_t i = 0; i < world.displays.size(); ++i) {
        const std::uint32_t id = world.displays[i].id;
        add(QStringLiteral("Fit %1").arg(QString::fromStdString(world.displays[i].name)),
            QStringLiteral("standIn.view.display.%1").arg(id),
            i < 9 ? QKeySequence(QKeyCombination(Qt::ControlModifier | Qt::AltModifier,
                                                     static_cast<Qt::Key>(Qt::Key_1 + static_cast<int>(i)))) : QKeySequence(),
            [this, id] { view_->setFit(ViewFit::oneDisplay, id); });
    }
    add(QStringLiteral("Actual Size"), QStringLiteral("standIn.view.actual"),
        QKeySequence(QKeyCombination(Qt::ControlModifier | Qt::AltModifier, Qt::Key_Equal)), [this] {
            // Centred on the display shown alone, else on the one the pointer is over.
            std::uint32_t display = view_->shownDisplay();
            if (!display)
                if (const mac::SimDisplay* under = displayForKeys()) display = under->id;
            view_->setFit(ViewFit::actualSize, display);
        });
}

std::uint32_t StandInDesktop::programDisplay() const {
    // Where most of the program's own shown windows are; else the main display, where it opens its first.
    const mac::SimWorldSnapshot& world = scene_->world();
    std::map<std::uint32_t, int> counts;
    for (const mac::SimWorldWindow& window : world.windows)
        if (window.own && window.ownVisible && !window.minimized)
            if (const mac::SimDisplay* display = displayUnder(world, sceneRect(window.frame))) ++counts[display->id];
    std::uint32_t best = world.displays.empty() ? 0 : world.displays.front().id;
    int most = 0;
    for (const auto& [id, count] : counts)
        if (count > most) {
            best = id;
            most = count;
        }
    return best;
}

void StandInDesktop::openOn(const QRect& available) {
    setGeometry(available);
    view_->setFit(ViewFit::readable, programDisplay());
}

void StandInDesktop::rebuildDesktopButtons() {
    const mac::SimWorldSnapshot& world = scene_->world();
    std::string shape;
    for (const mac::SimDisplay& display : world.displays) {
        shape += std::to_string(display.id) + ":";
        for (std::uint64_t space : display.spaces) shape += std::to_string(space) + ",";
        shape += ";";
    }
    if (shape != desktopButtonsShape_) {
        desktopButtonsShape_ = shape;
        while (QLayoutItem* item = desktopButtons_->takeAt(0)) {
            if (QLayout* inner = item->layout()) {
                while (QLayoutItem* child = inner->takeAt(0)) {
                    delete child->widget();
                    delete child;
                }
            }
            delete item->widget();
            delete item;
        }
        for (QButtonGroup* group : desktopGroups_) delete group;
        desktopGroups_.clear();
        for (const mac::SimDisplay& display : world.displays) {
            auto* group = new QHBoxLayout;
            group->setSpacing(2);
            auto* name = toolButton(QString::fromStdString(display.name),
                                    QStringLiteral("standIn.display.%1").arg(display.id),
                                    QStringLiteral("Fit %1 in the window").arg(QString::fromStdString(display.name)));
            const std::uint32_t shown = display.id;
            connect(name, &QToolButton::clicked, this, [this, shown] { view_->setFit(ViewFit::oneDisplay, shown); });
            group->addWidget(name);
            group->addSpacing(4);
            auto* buttons = new QButtonGroup(this);
            buttons->setExclusive(true);
            for (std::size_t i = 0; i < display.spaces.size(); ++i) {
                const std::uint64_t space = display.spaces[i];
                const auto found = world.spaces.find(space);
                const bool fullScreen = found != world.spaces.end() && found->second.type == mac::kSpaceTypeFullScreen;
                QString text = QString::number(i + 1);
                if (fullScreen)
                    for (const mac::SimWorldWindow& window : world.windows)
                        if (std::find(window.spaces.begin(), window.spaces.end(), space) != window.spaces.end()) {
                            text = QString::fromStdString(window.title);
                            if (text.size() > 14) text = text.left(13) + QStringLiteral("…");
                            break;
                        }
                auto* button = toolButton(
                    text, QStringLiteral("standIn.desktop.%1.%2").arg(display.id).arg(i + 1),
                    QStringLiteral("Show desktop %1 of %2").arg(i + 1).arg(QString::fromStdString(display.name)));
                button->setCheckable(true);
                button->setAutoRaise(false);
                button->setMinimumWidth(28);
                buttons->addButton(button, static_cast<int>(i));
                const std::uint32_t id = display.id;
                connect(button, &QToolButton::clicked, this, [this, id, space] { mac_.switchDesktopByUser(id, space); });
                group->addWidget(button);
            }
            desktopGroups_.push_back(buttons);
            desktopButtons_->addLayout(group);
        }
    }
    for (std::size_t d = 0; d < world.displays.size() && d < desktopGroups_.size(); ++d) {
        const mac::SimDisplay& display = world.displays[d];
        const auto at = std::find(display.spaces.begin(), display.spaces.end(), display.currentSpace);
        if (QAbstractButton* button = desktopGroups_[d]->button(static_cast<int>(at - display.spaces.begin())))
            button->setChecked(true);
    }
}

void StandInDesktop::updateStatus() {
    const mac::SimWorldSnapshot& world = scene_->world();
    QStringList parts;
    for (const mac::SimDisplay& display : world.displays)
        parts << QStringLiteral("%1: %2").arg(QString::fromStdString(display.name), desktopLabel(world, display));
    parts << QStringLiteral("pointer %1, %2").arg(std::lround(pointer_.x)).arg(std::lround(pointer_.y));
    status_->setText(parts.join(QStringLiteral("   ·   ")));
}

// ---- Input ----

bool StandInDesktop::eventFilter(QObject* watched, QEvent* event) {
    if (watched == view_ && event->type() == QEvent::KeyPress) return handleKey(static_cast<QKeyEvent&>(*event));
    // An open menu of the picture takes every key before any shortcut: the scene hands it the keys it grabbed, but
    // asks only the item with the focus (a window drawn under the menu) whether a key overrides the shortcuts, and the
    // menu, opened by a click, has no focus. The side panel's Escape would clear its selection instead of closing it.
    if (watched == view_ && event->type() == QEvent::ShortcutOverride && scene_->popUpOpen()) {
        event->accept();
        return true;
    }
    if (watched == view_->viewport() && event != heldPress_) {
        switch (event->type()) {
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
            case QEvent::MouseMove:
            case QEvent::MouseButtonDblClick:
                return handleMouse(static_cast<QMouseEvent&>(*event));
            case QEvent::Wheel:
                return handleWheel(static_cast<QWheelEvent&>(*event));
            default:
                break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

bool StandInDesktop::handleKey(QKeyEvent& event) {
    // An open menu takes the keys, as a Mac's menu tracking does: Escape closes it, the arrows move in it, and
    // nothing of them reaches the simulated Mac or the input sink. The program, whose menu it is, is then the
    // application the person addresses.
    if (QApplication::activePopupWidget() || scene_->popUpOpen()) {
        mac_.interactWithApplication(scene_->world().ownPID);
        return false;
    }
    // The key reaches the simulated Mac as the user's key press, through the one table of key codes.
    mac::InputEvent press;
    press.type = mac::InputEventType::keyDown;
    press.location = pointer_;
    press.keyCode = mac::keyCodeForQtKey(event.key(), event.modifiers().toInt()).value_or(0);
    press.modifierFlags = mac::modifierFlagsForQtModifiers(event.modifiers().toInt()) |
                          mac::intrinsicModifierFlags(press.keyCode);
    press.isRepeat = event.isAutoRepeat();
    // What the program's event taps swallow (a strip's chord) goes no further, as on a Mac.
    const auto delivery = mac_.injectEvent(press);
    if (delivery.destination == mac::SimInputDelivery::Destination::swallowedByTap) return true;
    if (sink_->keyChord({event.key(), event.modifiers(), event.isAutoRepeat()})) return true;
    // ⌃← and ⌃→ move between desktops, as the system's shortcuts do, before any window sees them.
    const Qt::KeyboardModifiers modifiers = event.modifiers() & ~Qt::KeypadModifier;
    if (modifiers == Qt::ControlModifier && (event.key() == Qt::Key_Left || event.key() == Qt::Key_Right)) {
        if (const mac::SimDisplay* display = displayForKeys())
            switchDesktop(display->id, event.key() == Qt::Key_Left ? -1 : 1);
        return true;
    }
    return false;
}

void StandInDesktop::sendChord(int key, Qt::KeyboardModifiers modifiers) {
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QCoreApplication::sendEvent(view_, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers);
    QCoreApplication::sendEvent(view_, &release);
}

const mac::SimDisplay* StandInDesktop::displayForKeys() const {
    const mac::SimWorldSnapshot& world = scene_->world();
    const double top = world.displays.empty() ? 0 : world.displays.front().frame.maxY();
    if (const mac::SimDisplay* under = displayAt(world, QPointF(pointer_.x, top - pointer_.y))) return under;
    return world.displays.empty() ? nullptr : &world.displays.front();
}

bool StandInDesktop::handleMouse(QMouseEvent& event) {
    const mac::SimWorldSnapshot& world = scene_->world();
    const QPointF scene = view_->mapToScene(event.position().toPoint());
    pointer_ = appKitPoint(world, scene);
    mac_.setMouseLocation(pointer_);
    mac_.setPressedMouseButtons(buttonBits(event.buttons()));
    if (event.type() == QEvent::MouseButtonPress && (QApplication::activePopupWidget() || scene_->popUpOpen())) {
        // A press while a menu is open is the menu's, as a Mac's menu tracking takes it: the window drawn under the
        // menu hears nothing, and the program, whose menu it is, is the application the person addresses.
        mac_.interactWithApplication(world.ownPID);
    } else if (event.type() == QEvent::MouseButtonPress) {
        if (event.button() == Qt::LeftButton || event.button() == Qt::RightButton) {
            mac::InputEvent down;
            down.type = event.button() == Qt::LeftButton ? mac::InputEventType::leftMouseDown
                                                         : mac::InputEventType::rightMouseDown;
            down.location = pointer_;
            down.buttonNumber = event.button() == Qt::LeftButton ? 0 : 1;
            down.clickCount = 1;
            down.modifierFlags = mac::modifierFlagsForQtModifiers(event.modifiers().toInt());
            mac_.injectEvent(down);
        }
    }
    updateStatus();

    // Shift with the primary button held stands for a swipe across the display under the pointer once the pointer
    // goes sideways. Until then the press is held back: released first, or moved upright, it was a click or a drag
    // with Shift of what is under the pointer, which gets the press then, as a Mac's window gets a ⇧-click.
    if (event.type() == QEvent::MouseButtonPress && event.button() == Qt::LeftButton &&
        (event.modifiers() & Qt::ShiftModifier)) {
        if (const mac::SimDisplay* display = displayAt(world, scene)) {
            swipe_ = SwipeInProgress{.display = display->id,
                                     .pressedAt = event.position(),
                                     .pressedGlobal = event.globalPosition(),
                                     .pressModifiers = event.modifiers()};
            view_->setFocus();
            return true;
        }
    }
    if (!swipe_ || swipe_->fromWheel) return false;
    if (event.type() == QEvent::MouseMove) {
        swipe_->distance = event.position().x() - swipe_->pressedAt.x();
        if (swipe_->began) {
            swipeStep(swipe_->display, swipe_->distance, SwipePhase::changed);
        } else if (std::abs(swipe_->distance) > swipeSlop) {
            swipeStep(swipe_->display, swipe_->distance, SwipePhase::began);
        } else if (std::abs(event.position().y() - swipe_->pressedAt.y()) > swipeSlop) {
            deliverHeldPress();
            return false;
        }
    } else if (event.type() == QEvent::MouseButtonRelease && event.button() == Qt::LeftButton) {
        if (!swipe_->began) {
            deliverHeldPress();
            return false;
        }
        swipeStep(swipe_->display, swipe_->distance, SwipePhase::ended);
        swipe_.reset();
    }
    return true;
}

void StandInDesktop::deliverHeldPress() {
    const SwipeInProgress held = *swipe_;
    swipe_.reset();
    // The simulated Mac had the press when it came; only the picture's items hear it now.
    QMouseEvent press(QEvent::MouseButtonPress, held.pressedAt, held.pressedGlobal, Qt::LeftButton, Qt::LeftButton,
                      held.pressModifiers);
    // Only this event passes untouched: what the press sets off (a menu's own event loop) is handled as ever.
    heldPress_ = &press;
    QCoreApplication::sendEvent(view_->viewport(), &press);
    heldPress_ = nullptr;
}

bool StandInDesktop::handleWheel(QWheelEvent& event) {
    const mac::SimWorldSnapshot& world = scene_->world();
    const QPointF scene = view_->mapToScene(event.position().toPoint());
    const bool phased = event.phase() != Qt::NoScrollPhase;
    if (!swipe_) {
        // A scroll over a hosted window (or a menu in the picture) is that window's: the one a press would reach.
        for (QGraphicsItem* item = scene_->pointerItemAt(scene, view_->transform()); item; item = item->parentItem())
            if (item->isWidget() && qobject_cast<QGraphicsProxyWidget*>(static_cast<QGraphicsWidget*>(item)))
                return false;
        const QPoint delta = event.pixelDelta().isNull() ? event.angleDelta() : event.pixelDelta();
        const bool horizontal = std::abs(delta.x()) > std::abs(delta.y());
        const bool starts = !phased || event.phase() == Qt::ScrollBegin || event.phase() == Qt::ScrollUpdate;
        // An upright scroll moves the view when it shows part of the picture; anything else has nothing to scroll.
        if (!horizontal) return view_->verticalScrollBar()->maximum() <= view_->verticalScrollBar()->minimum();
        if (!starts) return true;
        const mac::SimDisplay* display = displayAt(world, scene);
        if (!display) return true;
        swipe_ = SwipeInProgress{.display = display->id, .fromWheel = true};
    }
    if (!swipe_->fromWheel) return true;
    const mac::SimDisplay* display = findDisplay(world, swipe_->display);
    if (!display) {
        swipe_.reset();
        return true;
    }
    const double width = displayRect(world, *display).width() * scene_->zoom();
    if (event.phase() == Qt::ScrollEnd) {
        if (swipe_->began) swipeStep(swipe_->display, swipe_->distance, SwipePhase::ended);
        swipe_.reset();
        return true;
    }
    if (event.phase() == Qt::ScrollMomentum) return true;
    // Phased scrolls (a touchpad) move by their pixels; a wheel's notches by a quarter of the display each.
    const double step = !event.pixelDelta().isNull() && phased ? event.pixelDelta().x()
                                                               : event.angleDelta().x() / 120.0 * notchProgress * width;
    if (step == 0) return true;
    swipe_->distance += step;
    swipeStep(swipe_->display, swipe_->distance, swipe_->began ? SwipePhase::changed : SwipePhase::began);
    if (!phased) wheelQuiet_.start();
    return true;
}

void StandInDesktop::swipeStep(std::uint32_t display, double distance, SwipePhase phase) {
    const mac::SimWorldSnapshot& world = scene_->world();
    const mac::SimDisplay* shown = findDisplay(world, display);
    const double width = shown ? displayRect(world, *shown).width() * scene_->zoom() : 0;
    if (!swipe_ || width <= 0) return;
    if (phase == SwipePhase::began) swipe_->began = true;
    const Swipe swipe{display, distance < 0 ? SwipeDirection::left : SwipeDirection::right, std::abs(distance) / width,
                      phase};
    if (sink_->swipe(swipe)) swipe_->taken = true;
    // Nobody took it: the system moves to the desktop the fingers pull in, the next one for a swipe to the left.
    if (phase == SwipePhase::ended && !swipe_->taken && swipe.progress >= swipeThreshold)
        switchDesktop(display, swipe.direction == SwipeDirection::left ? 1 : -1);
}

// ---- What a person does ----

void StandInDesktop::switchDesktop(std::uint32_t display, int step) {
    const mac::SimWorldSnapshot world = mac_.worldSnapshot();
    const mac::SimDisplay* found = findDisplay(world, display);
    if (!found || found->spaces.empty()) return;
    const auto& spaces = found->spaces;
    const auto at = std::find(spaces.begin(), spaces.end(), found->currentSpace);
    const long index = at == spaces.end() ? 0 : at - spaces.begin();
    // The desktops do not wrap round, as on a Mac.
    const long next = std::clamp<long>(index + step, 0, static_cast<long>(spaces.size()) - 1);
    if (next != index || at == spaces.end()) mac_.switchDesktopByUser(display, spaces[static_cast<std::size_t>(next)]);
}

void StandInDesktop::openNextDocumentWindow() {
    const mac::SimWorldSnapshot world = mac_.worldSnapshot();
    std::vector<const mac::SimWorldApplication*> applications;
    // Finder shows folders, not documents: it is left out of the turn.
    for (const mac::SimWorldApplication& application : world.applications)
        if (application.activationPolicy == mac::ActivationPolicy::regular && application.pid != world.ownPID &&
            application.bundleIdentifier != "com.apple.finder")
            applications.push_back(&application);
    if (applications.empty() || world.displays.empty()) return;
    const mac::SimWorldApplication& application = *applications[nextDocumentApplication_++ % applications.size()];
    const int count = ++documentsOpened_[application.pid];
    const std::string title =
        "Документ " + std::to_string(count) + "." + documentExtension(application.bundleIdentifier);
    const auto url = FileUrl::fromPath("/Users/demo/Documents/" + title, false);
    if (!url) return;

    // On the main display's desktop, or its first ordinary one while a full-screen window fills it.
    const mac::SimDisplay& main = world.displays.front();
    std::uint64_t space = main.currentSpace;
    if (const auto found = world.spaces.find(space);
        found == world.spaces.end() || found->second.type != mac::kSpaceTypeUser)
        for (std::uint64_t candidate : main.spaces)
            if (world.spaces.at(candidate).type == mac::kSpaceTypeUser) {
                space = candidate;
                break;
            }
    const mac::Rect visible = world.displayFrameInWindowServer(main);
    const double top = main.frame.maxY() - main.visibleFrame.maxY();
    int opened = 0;
    for (const auto& [pid, n] : documentsOpened_) opened += n;
    const double offset = 32.0 * ((opened - 1) % 8);
    mac::SimWindow window;
    window.title = title;
    window.spaces = {space};
    window.frame = {visible.x + 60 + offset, visible.y + top + 30 + offset, std::min(900.0, visible.width - 120),
                    std::min(640.0, visible.height - top - 100)};
    mac_.showDocumentWindow(application.pid, url->absoluteString(), std::move(window), 0);
    mac_.setFrontmostApplication(application.pid);
}

void StandInDesktop::windowPressed(std::uint32_t window) {
    // The program's own windows lose the keyboard to the window clicked.
    scene_->clearFocus();
    try {
        mac_.clickWindow(window);
    } catch (const std::out_of_range&) {
        // Closed since the picture was drawn.
    }
}

void StandInDesktop::pressDelivered() {
    if (mac_.changeGeneration() != presentedGeneration_) presentNow();
}

void StandInDesktop::titleBarDragStarted(std::uint32_t window, QPointF scene) {
    const mac::SimWorldWindow* found = findWindow(scene_->world(), window);
    if (!found) return;
    const mac::SimDisplay* display = displayAt(scene_->world(), scene);
    drag_ = Drag{window, scene, found->frame, display ? display->id : 0};
}

void StandInDesktop::titleBarDragged(QPointF scene) {
    if (!drag_) return;
    const mac::SimWorldSnapshot& world = scene_->world();
    mac::Rect frame = drag_->frame;
    frame.x += scene.x() - drag_->start.x();
    frame.y += scene.y() - drag_->start.y();
    // The window server keeps a title bar below the top of the display it is dragged on, under the menu band;
    // past every display's edge, the one the drag started on holds it.
    const mac::SimDisplay* under = displayAt(world, scene);
    if (!under) under = findDisplay(world, drag_->display);
    if (under) frame.y = std::max(frame.y, world.displays.front().frame.maxY() - under->visibleFrame.maxY());
    try {
        mac_.setWindowFrame(drag_->window, frame);
    } catch (const std::out_of_range&) {
        drag_.reset();
    }
}

void StandInDesktop::titleBarDragEnded() {
    drag_.reset();
}

void StandInDesktop::windowButtonClicked(std::uint32_t window, WindowButton button) {
    try {
        switch (button) {
            case WindowButton::close:
                mac_.pressWindowCloseButton(window);
                break;
            case WindowButton::minimize:
                mac_.minimizeWindowByUser(window, true);
                break;
            case WindowButton::fullScreen:
                if (const mac::SimWorldWindow* found = findWindow(scene_->world(), window))
                    mac_.setWindowFullScreen(window, !found->fullScreen);
                break;
        }
    } catch (const std::out_of_range&) {
    }
}

void StandInDesktop::dockTileClicked(const DockTile& tile, Qt::MouseButton button, QPoint) {
    try {
        switch (tile.kind) {
            case DockTile::Kind::program:
                mac_.interactWithApplication(tile.pid);
                if (button == Qt::LeftButton) {
                    // A Mac activates the application before it asks it to reopen: its windows come in front.
                    if (mac_.workspace().runningApplication(tile.pid)) mac_.setFrontmostApplication(tile.pid);
                    Q_EMIT dockReopenRequested();
                }
                if (button == Qt::RightButton)
                    Q_EMIT dockMenuRequested(globalPosition({tile.rect.center().x(), tile.rect.top()}));
                break;
            case DockTile::Kind::application:
                if (button == Qt::LeftButton) mac_.interactWithApplication(tile.pid).setFrontmostApplication(tile.pid);
                break;
            case DockTile::Kind::minimizedWindow:
                if (button == Qt::LeftButton) mac_.minimizeWindowByUser(tile.window, false);
                break;
        }
    } catch (const std::out_of_range&) {
    }
}

void StandInDesktop::menuBandClicked(MenuBandPart part, QPoint) {
    const MenuBandItem& band = scene_->menuBand();
    const double bottom = band.boundingRect().bottom();
    if (part == MenuBandPart::statusItem) {
        // The person addresses the program: whatever it then shows may come in front.
        mac_.interactWithApplication(scene_->world().ownPID);
        Q_EMIT statusMenuRequested(globalPosition({band.statusItemRect().left(), bottom}));
        return;
    }
    // The application menu is the frontmost application's: the program's only while it is in front in the
    // picture clicked.
    if (scene_->programInFront()) {
        mac_.interactWithApplication(scene_->world().ownPID);
        Q_EMIT applicationMenuRequested(globalPosition({band.applicationRect().left() - 8, bottom}));
    }
}

void StandInDesktop::menuTitleClicked(int index, QPoint) {
    const MenuBandItem& band = scene_->menuBand();
    if (!scene_->programInFront()) return;
    mac_.interactWithApplication(scene_->world().ownPID);
    Q_EMIT programMenuRequested(index, globalPosition({band.menuRect(index).left() - 8, band.boundingRect().bottom()}));
}

}  // namespace zorlan::standin
