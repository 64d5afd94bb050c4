#pragma once

#include <QElapsedTimer>
#include <QGraphicsView>
#include <QPoint>
#include <QPointF>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "MacPlatform/Simulated/SimulatedMac.hpp"
#include "StandInDesktop/DesktopScene.hpp"
#include "StandInDesktop/InputSink.hpp"
#include "ZorlanFoundation/Signal.hpp"

class QButtonGroup;
class QHBoxLayout;
class QLabel;
class QMenu;
class QToolButton;

namespace zorlan::standin {

// How the picture fills the view.
enum class ViewFit {
    allDisplays,  // every display fits, centred
    oneDisplay,   // one display fits, centred; the others are reached by scrolling
    actualSize,   // a point is a pixel, centred on one display
    // Every display while they all fit at a zoom that can be read, else the one display chosen (the main display
    // unless told otherwise).
    readable,
};

// The view of the desktop picture: fitted to its size as its fit says, counting its paints.
class DesktopView final : public QGraphicsView {
public:
    // Below this zoom the program's windows cannot be read; the readable fit shows one display rather than that.
    static constexpr double readableZoom = 0.9;

    DesktopView(DesktopScene& scene, QWidget* parent);
    // Fits the picture as asked; `display` is the one a one-display fit shows or actual size centres on (0: the
    // main display). Answers whether the zoom changed.
    bool setFit(ViewFit fit, std::uint32_t display = 0);
    // Fits the picture again as last asked, after a resize or a change of displays.
    bool refit();
    ViewFit fitMode() const { return fit_; }
    // The display a one-display fit shows now, 0 for every display.
    std::uint32_t shownDisplay() const;
    int paintCount() const { return paints_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    std::uint32_t chosenDisplay() const;

    DesktopScene& scene_;
    ViewFit fit_ = ViewFit::allDisplays;
    std::uint32_t display_ = 0;
    bool showsAll_ = true;
    bool fitting_ = false;
    int paints_ = 0;
};

// The simulated Mac drawn in a window, for running the program on Linux: every display side by side with its
// current desktop, the windows on it, a menu band and a Dock on the main display, and the program's own windows
// hosted among the others. A person drags windows by their title bars, raises, minimises and closes them, switches
// desktops with the buttons above the picture or ⌃← ⌃→, and opens another document window from the stand-in's
// menu; all of it reaches the program through the simulated Mac, as a person's actions on a Mac would. Keys and
// swipes go to an input sink first.
//
// It repaints from the simulated Mac's changes, at most once per frame of the Linux display, and never looks at
// the world between them. A main executor must be installed: change notices arrive on it. While it lives, the
// simulated Mac's screen capture pictures a window as the stand-in draws it.
class StandInDesktop final : public QWidget, private DesktopActions {
    Q_OBJECT

public:
    explicit StandInDesktop(mac::SimulatedMac& mac, QWidget* parent = nullptr);
    ~StandInDesktop() override;

    // The program's own window `number` is drawn as this widget at the window's frame and level, taking clicks and
    // keys there, while the simulated Mac shows it. The stand-in never deletes the widget; unhosting gives it back
    // as a hidden top-level window.
    void hostWindow(QWidget* window, std::uint32_t number);
    void unhostWindow(QWidget* window);

    // Shows the program's status item in the menu band, with its tooltip and accessibility label (none: hides it).
    void setStatusItem(std::optional<StatusItemLook> item) { scene_->setStatusItem(std::move(item)); }
    // The titles of the program's menus after its application menu, in the band while the program is in front.
    void setProgramMenuTitles(QStringList titles) { scene_->setProgramMenuTitles(std::move(titles)); }

    // What menus and panels opened over the picture take as their parent, so they are drawn inside it at its zoom
    // (a window parented to a widget in the picture is drawn there). Its coordinates are the window server's points.
    QWidget& popUpParent() { return *popUpParent_; }
    // Where a global position in the picture is in the pop-up parent's coordinates. Qt maps a widget inside a
    // scaled scene to and from the screen through its window's offsets unscaled, off by a few pixels; a menu opened
    // at a point in its parent's own coordinates comes out where it should.
    QPoint popUpPoint(QPoint global) const;
    // The global position in the picture of a point in the window server's coordinates.
    QPoint globalPosition(QPointF scene) const;

    // Where keys and swipes go first; null puts back the stand-in's own, which takes nothing and records.
    void setInputSink(InputSink* sink);

    // The first view on a host screen's free area: the window fills it, and the display the program's windows are
    // on is drawn at a readable zoom (every display, if they all fit at one).
    void openOn(const QRect& available);
    RecordingInputSink& recordedInput() { return recorded_; }

    // A person's actions that do not need the mouse.
    void switchDesktop(std::uint32_t display, int step);       // to the neighbouring desktop, -1 left, +1 right
    void openNextDocumentWindow();                             // another document of the next application in turn
    void sendChord(int key, Qt::KeyboardModifiers modifiers);  // as if typed, through the input sink

    // Looking at it (tests and the scripted check).
    DesktopView& view() { return *view_; }
    DesktopScene& scene() { return *scene_; }
    double zoom() const { return scene_->zoom(); }
    // The middle of a window's title bar, in the view's coordinates, while the window is drawn.
    std::optional<QPoint> titleBarPoint(std::uint32_t window) const;
    // Where a scripted check clicks the named controls (widgets with an object name, as the program names its
    // controls for accessibility) that one of the program's own windows draws while it is drawn, pop-ups opened from
    // it included and its sheets (windows of their own) left out: the middle of the part of each that is shown, in the
    // view's coordinates. A control scrolled out of view, hidden or of no size is not there.
    std::vector<std::pair<QString, QPoint>> namedControlPoints(std::uint32_t window) const;
    int framesPresented() const { return frames_; }
    // Whether a change waits for the next frame to be drawn.
    bool framePending() const { return frameTimer_.isActive(); }
    // Brings the picture up to date now, without waiting for the next frame.
    void presentNow();

Q_SIGNALS:
    // The program's Dock tile: clicked (the Dock's reopen) and asked for its menu, which opens above the tile with
    // its bottom edge's middle at the global position given.
    void dockReopenRequested();
    void dockMenuRequested(QPoint globalPosition);
    // The program's application menu (its name in the menu band, while it is the frontmost application) and its
    // status item's menu, asked for; the global position is where the menu's top left goes, under its title at the
    // band's bottom edge, as on a Mac. The same holds for the program's other menus.
    void applicationMenuRequested(QPoint globalPosition);
    // One of the program's other menus, by its place among the titles given, asked for at a global position.
    void programMenuRequested(int index, QPoint globalPosition);
    void statusMenuRequested(QPoint globalPosition);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class WindowPictures;

    void scheduleFrame();
    void present();
    void rebuildDesktopButtons();
    void rebuildViewMenu();
    std::uint32_t programDisplay() const;
    void updateStatus();
    bool handleKey(QKeyEvent& event);
    bool handleMouse(QMouseEvent& event);
    bool handleWheel(QWheelEvent& event);
    void swipeStep(std::uint32_t display, double progress, SwipePhase phase);
    void deliverHeldPress();
    const mac::SimDisplay* displayForKeys() const;

    // DesktopActions
    void windowPressed(std::uint32_t window) override;
    void pressDelivered() override;
    void titleBarDragStarted(std::uint32_t window, QPointF scene) override;
    void titleBarDragged(QPointF scene) override;
    void titleBarDragEnded() override;
    void windowButtonClicked(std::uint32_t window, WindowButton button) override;
    void dockTileClicked(const DockTile& tile, Qt::MouseButton button, QPoint screen) override;
    void menuBandClicked(MenuBandPart part, QPoint screen) override;
    void menuTitleClicked(int index, QPoint screen) override;

    struct Drag {
        std::uint32_t window = 0;
        QPointF start;
        mac::Rect frame;
        std::uint32_t display = 0;  // where it started
    };
    // A swipe under way, from a modifier drag or a horizontal scroll.
    struct SwipeInProgress {
        std::uint32_t display = 0;
        double distance = 0;  // view pixels the fingers went, negative to the left
        bool began = false;
        bool taken = false;
        bool fromWheel = false;
        // Modifier drag: the press (where it started, view pixels), held back until the drag turns out a swipe or
        // not.
        QPointF pressedAt{};
        QPointF pressedGlobal{};
        Qt::KeyboardModifiers pressModifiers{};
    };

    mac::SimulatedMac& mac_;
    std::unique_ptr<DesktopScene> scene_;
    DesktopView* view_ = nullptr;
    QHBoxLayout* desktopButtons_ = nullptr;
    std::vector<QButtonGroup*> desktopGroups_;
    std::string desktopButtonsShape_;
    QLabel* status_ = nullptr;
    QMenu* viewMenu_ = nullptr;
    QWidget* popUpParent_ = nullptr;
    std::string viewMenuShape_;
    RecordingInputSink recorded_;
    InputSink* sink_ = &recorded_;
    Subscription changes_;
    QTimer frameTimer_;
    std::uint64_t presentedGeneration_ = 0;  // the simulated Mac's change generation last drawn
    QElapsedTimer sinceFrame_;
    QTimer wheelQuiet_;
    int frames_ = 0;
    mac::Point pointer_;
    std::optional<Drag> drag_;
    std::optional<SwipeInProgress> swipe_;
    const QEvent* heldPress_ = nullptr;  // the held-back press on its way to the picture's items
    std::map<std::int32_t, int> documentsOpened_;  // by application
    std::size_t nextDocumentApplication_ = 0;
    std::shared_ptr<WindowPictures> pictures_;  // the screen capture's source, held weakly there
};

}  // namespace zorlan::standin
