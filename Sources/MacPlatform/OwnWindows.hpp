#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "MacPlatform/Geometry.hpp"
#include "MacPlatform/Screens.hpp"
#include "ZorlanFoundation/Signal.hpp"

namespace mac {

// Window levels (NSWindow.Level raw values) of the program's own windows. A window at a higher level stays in front
// of every window at a lower one, whatever their order within a level.
inline constexpr int kNormalWindowLevel = 0;
inline constexpr int kFloatingWindowLevel = 3;
inline constexpr int kStatusWindowLevel = 25;
// The Dock's own level: windows above it are drawn over the Dock (the menu bar's is 24).
inline constexpr int kDockWindowLevel = 20;

// Collection behaviour flags (NSWindow.CollectionBehavior raw values) the program's windows combine: how a window
// takes part in desktops and Mission Control, in the window cycle, and whether it may go full screen.
inline constexpr std::uint64_t kWindowCollectionCanJoinAllSpaces = 1u << 0;
inline constexpr std::uint64_t kWindowCollectionMoveToActiveSpace = 1u << 1;
inline constexpr std::uint64_t kWindowCollectionManaged = 1u << 2;
inline constexpr std::uint64_t kWindowCollectionTransient = 1u << 3;
inline constexpr std::uint64_t kWindowCollectionStationary = 1u << 4;
inline constexpr std::uint64_t kWindowCollectionParticipatesInCycle = 1u << 5;
inline constexpr std::uint64_t kWindowCollectionIgnoresCycle = 1u << 6;
inline constexpr std::uint64_t kWindowCollectionFullScreenNone = 1u << 9;

// How one of the program's own windows is made.
struct OwnWindowStyle {
    std::string title;
    int level = kNormalWindowLevel;
    std::uint64_t collectionBehavior = 0;
    Rect frame;  // AppKit coordinates (origin at the bottom left of the primary screen, y upwards)
    // False: Accessibility leaves the window out of its application's windows (an overlay that is no element).
    bool accessibilityElement = true;
    // False: a panel that never activates the program; a click on it neither brings the program forward nor makes
    // it key.
    bool activatesOnClick = true;
    // True: clicks pass through it to the windows below (a click-through overlay); it is never the window under
    // the pointer.
    bool ignoresMouseEvents = false;
};

// What an own window's observers hear, as its delegate would: moves and resizes (by the program or the user), a
// change of the screen holding most of it, becoming or resigning the key window, minimising and restoring, and
// closing.
enum class OwnWindowEvent {
    didMove,
    didResize,
    didChangeScreen,
    didBecomeKey,
    didResignKey,
    willMiniaturize,
    didMiniaturize,
    didDeminiaturize,
    willClose,
};

const char* ownWindowEventName(OwnWindowEvent event);

// Where a window is ordered relative to another (NSWindow.OrderingMode).
enum class WindowOrdering { above, below };

// The program's own windows as the platform sees them: windows of the program's process in the window list, at
// their level and among other applications' windows, in Accessibility, on desktops, key or not. A window is named by
// its window-server number. Every call with a number this area did not make (or has destroyed) changes nothing
// and answers an empty value. Observers hear of a change before the call that made it returns. Main thread only.
class OwnWindows {
public:
    virtual ~OwnWindows() = default;

    // A new window, ordered out: off screen, on no desktop, not key, fully opaque.
    virtual std::uint32_t create(const OwnWindowStyle& style) = 0;
    // Releases the window: it leaves the screen, the window list and Accessibility, and its observers hear no more.
    virtual void destroy(std::uint32_t number) = 0;
    virtual bool exists(std::uint32_t number) const = 0;

    // Title, level, collection behaviour and frame as they are now.
    virtual OwnWindowStyle style(std::uint32_t number) const = 0;
    virtual void setTitle(std::uint32_t number, const std::string& title) = 0;
    virtual void setLevel(std::uint32_t number, int level) = 0;
    virtual void setCollectionBehavior(std::uint32_t number, std::uint64_t behavior) = 0;

    virtual Rect frame(std::uint32_t number) const = 0;
    // Moves and resizes it at once, without animation.
    virtual void setFrame(std::uint32_t number, const Rect& frame) = 0;
    virtual double alpha(std::uint32_t number) const = 0;
    virtual void setAlpha(std::uint32_t number, double alpha) = 0;

    // Ordering puts a window on screen. One that was off screen joins the desktop its display shows at that moment.
    // To the front of its level; while another application is active its key window stays in front.
    // While the program is the active application, bringing forward a window that is on a desktop its display does
    // not show brings that desktop into view, as a person's switch would (the active-desktop notice included);
    // not so for a window that joins every desktop, one that moves to the desktop shown (it comes there instead),
    // or one that floats over desktops (transient or stationary, as a window above the normal level is unless it
    // says it is managed). The program activating itself brings its key window into view the same way.
    virtual void orderFront(std::uint32_t number) = 0;
    // To the front of its level even while another application is active (a desktop comes into view only while
    // the program is active, as for orderFront).
    virtual void orderFrontRegardless(std::uint32_t number) = 0;
    // Directly above or below window `relativeTo` (any application's); 0: the front or back of its level.
    virtual void order(std::uint32_t number, WindowOrdering place, std::uint32_t relativeTo) = 0;
    // Ordered front as orderFront, and made the program's key window.
    virtual void makeKeyAndOrderFront(std::uint32_t number) = 0;
    // Takes it off the screen; it keeps its number and may be ordered in again.
    virtual void orderOut(std::uint32_t number) = 0;
    // On screen: ordered in and not minimised.
    virtual bool isVisible(std::uint32_t number) const = 0;
    // The window receiving keys: the program's key window, while the program is the active application.
    virtual bool isKey(std::uint32_t number) const = 0;
    // The number of that window (NSApp.keyWindow); 0 while the program has none or another application is active.
    virtual std::uint32_t keyWindow() const = 0;

    virtual void miniaturize(std::uint32_t number) = 0;
    // Back from the Dock, onto the desktop its display shows now.
    virtual void deminiaturize(std::uint32_t number) = 0;
    virtual bool isMiniaturized(std::uint32_t number) const = 0;
    // Closes it as a window kept when closed: observers hear it will close, then it is ordered out.
    virtual void close(std::uint32_t number) = 0;

    // What the window server does with the user's click on the window: the program comes forward and the window
    // becomes key and comes to the front of its level, unless it never activates the program.
    virtual void clickedByUser(std::uint32_t number) = 0;

    // Whether it is on a desktop shown now; for a window off screen, whether ordering it in would put it on one.
    virtual bool isOnActiveSpace(std::uint32_t number) const = 0;
    // The screen sharing the largest area with its frame; null when it is on none.
    virtual ScreenRef screen(std::uint32_t number) const = 0;

    // Follows one window's events until the subscription goes.
    [[nodiscard]] virtual zorlan::Subscription observe(std::uint32_t number,
                                                       std::function<void(OwnWindowEvent)> handler) = 0;
};

// Own windows kept as plain records, for a machine without a window server: every window is on the one desktop,
// always shown; the key window is the one last made key while on screen; the screen is taken from `screens`.
class RecordedOwnWindows final : public OwnWindows {
public:
    explicit RecordedOwnWindows(const Screens& screens) : screens_(screens) {}

    std::uint32_t create(const OwnWindowStyle& style) override;
    void destroy(std::uint32_t number) override;
    bool exists(std::uint32_t number) const override { return windows_.contains(number); }
    OwnWindowStyle style(std::uint32_t number) const override;
    void setTitle(std::uint32_t number, const std::string& title) override;
    void setLevel(std::uint32_t number, int level) override;
    void setCollectionBehavior(std::uint32_t number, std::uint64_t behavior) override;
    Rect frame(std::uint32_t number) const override;
    void setFrame(std::uint32_t number, const Rect& frame) override;
    double alpha(std::uint32_t number) const override;
    void setAlpha(std::uint32_t number, double alpha) override;
    void orderFront(std::uint32_t number) override;
    void orderFrontRegardless(std::uint32_t number) override { orderFront(number); }
    void order(std::uint32_t number, WindowOrdering place, std::uint32_t relativeTo) override;
    void makeKeyAndOrderFront(std::uint32_t number) override;
    void orderOut(std::uint32_t number) override;
    bool isVisible(std::uint32_t number) const override;
    bool isKey(std::uint32_t number) const override;
    std::uint32_t keyWindow() const override { return key_; }
    void miniaturize(std::uint32_t number) override;
    void deminiaturize(std::uint32_t number) override;
    bool isMiniaturized(std::uint32_t number) const override;
    void close(std::uint32_t number) override;
    void clickedByUser(std::uint32_t number) override;
    bool isOnActiveSpace(std::uint32_t number) const override { return exists(number); }
    ScreenRef screen(std::uint32_t number) const override;
    zorlan::Subscription observe(std::uint32_t number, std::function<void(OwnWindowEvent)> handler) override;

private:
    struct Record {
        OwnWindowStyle style;
        double alpha = 1;
        bool orderedIn = false;
        bool minimized = false;
        std::shared_ptr<zorlan::Signal<OwnWindowEvent>> events = std::make_shared<zorlan::Signal<OwnWindowEvent>>();
    };
    Record* find(std::uint32_t number);
    const Record* find(std::uint32_t number) const;
    void emit(std::uint32_t number, OwnWindowEvent event);
    // Tells the windows that stopped or started being key.
    void settleKey();

    const Screens& screens_;
    std::map<std::uint32_t, Record> windows_;
    std::uint32_t nextNumber_ = 1;
    std::uint32_t keyCandidate_ = 0;  // the window last made key
    std::uint32_t key_ = 0;           // the key window its observers were told of
};

// The screen sharing the largest area with `frame` (AppKit coordinates); null when it is on none.
ScreenRef screenHolding(const std::vector<ScreenRef>& screens, const Rect& frame);

}  // namespace mac
