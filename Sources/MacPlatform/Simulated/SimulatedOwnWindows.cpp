// The program's own windows on the simulated Mac: windows of its own process in the one world, kept in step with
// the window list, Accessibility and the desktops.

#include <algorithm>

#include "MacPlatform/Simulated/SimulatedMac.hpp"

namespace mac {

// Methods take the Mac's mutex_, look the window up by number through find and change the
// SimWindow in the shared list; traits that only AppKit knows sit beside it in ownWindows_.
// Callers speak AppKit coordinates, while SimWindow.frame holds window list coordinates, so frames
// are converted on the way in and out. Notifications and events are queued under the lock and
// flushed once it is released, so that a handler can call back in. A number that is not one of the
// program's windows is ignored or answered with an empty value.
class SimulatedMac::SimOwnWindows final : public OwnWindows {
public:
    explicit SimOwnWindows(SimulatedMac& mac) : mac_(mac) {}

    std::uint32_t create(const OwnWindowStyle& style) override {
        SimWindow window;
        {
            // Numbers already in the world are skipped, and the counter moves on under the lock,
            // so two threads creating at once get different numbers.
            std::lock_guard lock(mac_.mutex_);
            while (mac_.findWindow(mac_.nextOwnWindow_)) ++mac_.nextOwnWindow_;
            window.number = mac_.nextOwnWindow_++;
            window.ownerPID = mac_.ownPID_;
            window.title = style.title;
            window.layer = style.level;
            window.frame = mac_.windowListFrame(style.frame);
            // A new window starts off screen and on no desktop; showOwnWindow gives it one when it
            // is first ordered in.
            window.orderedOut = true;
            window.listedByApplication = style.accessibilityElement;
            // The program moves its own windows itself; Accessibility writes land as they ask, without limits.
            window.minimumSize = {0, 0};
            OwnWindow& own = mac_.ownWindows_[window.number];
            own.collectionBehavior = style.collectionBehavior;
            own.activatesOnClick = style.activatesOnClick;
            own.ignoresMouseEvents = style.ignoresMouseEvents;
            own.frame = style.frame;
            // Remembers which listed frame belongs to the requested one, so that ownWindowFrame
            // can tell later whether the window has been moved by other means.
            own.listedAs = window.frame;
        }
        // Read before the move below, which leaves window without dependable contents.
        const std::uint32_t number = window.number;
        mac_.addWindow(std::move(window));
        return number;
    }

    void destroy(std::uint32_t number) override {
        {
            std::lock_guard lock(mac_.mutex_);
            // Keeps the program from removing another application's window by passing its number.
            if (!mac_.isOwnWindow(number)) return;
        }
        mac_.removeWindow(number);  // which forgets it as an own window and hands the key on
    }

    bool exists(std::uint32_t number) const override {
        std::lock_guard lock(mac_.mutex_);
        return mac_.isOwnWindow(number);
    }

    OwnWindowStyle style(std::uint32_t number) const override {
        std::lock_guard lock(mac_.mutex_);
        const SimWindow* window = find(number);
        if (!window) return {};
        // The at call relies on find having checked that the number is an own window; it would
        // throw for a missing record.
        const OwnWindow& own = mac_.ownWindows_.at(number);
        return OwnWindowStyle{
            .title = window->title,
            .level = window->layer,
            .collectionBehavior = own.collectionBehavior,
            .frame = mac_.ownWindowFrame(*window),
            .accessibilityElement = window->listedByApplication,
            .activatesOnClick = own.activatesOnClick,
            .ignoresMouseEvents = own.ignoresMouseEvents,
        };
    }

    void setTitle(std::uint32_t number, const std::string& title) override {
        std::lock_guard lock(mac_.mutex_);
        if (SimWindow* window = find(number)) {
            window->title = title;
            mac_.noteChange();
        }
    }

    void setLevel(std::uint32_t number, int level) override {
        std::lock_guard lock(mac_.mutex_);
        if (SimWindow* window = find(number)) {
            window->layer = level;
            mac_.noteChange();
        }
    }

    void setCollectionBehavior(std::uint32_t number, std::uint64_t behavior) override {
        std::lock_guard lock(mac_.mutex_);
        // Nothing moves at once: bringOwnWindowIntoView reads the new behavior the next time the
        // window is brought forward.
        if (find(number)) mac_.ownWindows_.at(number).collectionBehavior = behavior;
    }

    Rect frame(std::uint32_t number) const override {
        std::lock_guard lock(mac_.mutex_);
        const SimWindow* window = find(number);
        return window ? mac_.ownWindowFrame(*window) : Rect{};
    }

    // Takes an AppKit frame, stores its reflection for the window list, then reports the change
    // both ways. With a primary screen 900 high, {100, 200, 400, 300} is listed at y = 900 - 500 =
    // 400. Raising the height to 350 lists it at y = 350, so Accessibility hears of a move and a
    // resize, while the AppKit origin stays at 200 and the window's observers hear of a resize
    // alone.
    void setFrame(std::uint32_t number, const Rect& frame) override {
        {
            std::lock_guard lock(mac_.mutex_);
            SimWindow* window = find(number);
            if (!window) return;
            const Rect before = window->frame;
            // Taken before any frame changes, because screenOf works from the current one and
            // noteOwnWindowFrame needs the old screen to compare with.
            const ScreenRef screenBefore = mac_.screenOf(*window);
            window->frame = mac_.windowListFrame(frame);
            mac_.followDisplay(*window);
            OwnWindow& own = mac_.ownWindows_.at(number);
            // Both halves of the pair must change together and before noteOwnWindowFrame, whose
            // screenOf call reads them through ownWindowFrame.
            own.frame = frame;
            own.listedAs = window->frame;
            const AXUIElement element{window->ownerPID, window->elementObject};
            if (before.x != window->frame.x || before.y != window->frame.y)
                mac_.queueNotification(element, "AXWindowMoved");
            if (before.width != window->frame.width || before.height != window->frame.height)
                mac_.queueNotification(element, "AXWindowResized");
            mac_.noteOwnWindowFrame(*window, before, screenBefore);
            mac_.noteChange();
        }
        mac_.flushNotifications();
    }

    double alpha(std::uint32_t number) const override {
        std::lock_guard lock(mac_.mutex_);
        const SimWindow* window = find(number);
        return window ? window->alpha : 0;
    }

    void setAlpha(std::uint32_t number, double alpha) override {
        std::lock_guard lock(mac_.mutex_);
        if (SimWindow* window = find(number)) {
            // Out-of-range values are pulled to the nearest end, so 1.5 is stored as 1 and -0.2 as
            // 0.
            window->alpha = std::clamp(alpha, 0.0, 1.0);
            mac_.noteChange();
        }
    }

    void orderFront(std::uint32_t number) override { bringForward(number, false, false); }
    void orderFrontRegardless(std::uint32_t number) override { bringForward(number, true, false); }
    void makeKeyAndOrderFront(std::uint32_t number) override { bringForward(number, false, true); }

    // Takes the window out of the front-to-back list and puts it back next to relativeTo, without
    // comparing levels. With A, B, C in the list, placing C below A gives A, C, B. Unlike
    // bringForward it leaves the key candidate as it is.
    void order(std::uint32_t number, WindowOrdering place, std::uint32_t relativeTo) override {
        {
            std::lock_guard lock(mac_.mutex_);
            SimWindow* window = find(number);
            if (!window) return;
            mac_.showOwnWindow(*window);
            auto& windows = mac_.windows_;
            const auto from =
                std::find_if(windows.begin(), windows.end(), [&](const SimWindow& w) { return w.number == number; });
            SimWindow moved = std::move(*from);
            // The list shifts here, so the pointer from find no longer stands for this window and
            // the steps below go by number.
            windows.erase(from);
            // Zero, the window itself and a number not in the list all end up as windows.end(),
            // which then means the very front for above and the very back for below.
            auto at = relativeTo == 0 || relativeTo == number
                          ? windows.end()
                          : std::find_if(windows.begin(), windows.end(),
                                         [&](const SimWindow& w) { return w.number == relativeTo; });
            if (at == windows.end())
                at = place == WindowOrdering::above ? windows.begin() : windows.end();
            else if (place == WindowOrdering::below)
                ++at;
            windows.insert(at, std::move(moved));
            mac_.settleOwnKey();
            mac_.noteChange();
        }
        mac_.flushNotifications();
    }

    void orderOut(std::uint32_t number) override {
        {
            std::lock_guard lock(mac_.mutex_);
            SimWindow* window = find(number);
            if (!window) return;
            window->orderedOut = true;
            // Must follow the orderedOut change, since settleOwnKey passes the key on by looking
            // at that flag.
            mac_.settleOwnKey();
            mac_.noteChange();
        }
        mac_.flushNotifications();
    }

    bool isVisible(std::uint32_t number) const override {
        std::lock_guard lock(mac_.mutex_);
        const SimWindow* window = find(number);
        return window && !window->orderedOut && !window->minimized;
    }

    bool isKey(std::uint32_t number) const override {
        std::lock_guard lock(mac_.mutex_);
        // ownKey_ is 0 while no window is key, so without the first test isKey(0) would answer
        // true then.
        return number != 0 && mac_.ownKey_ == number;
    }

    std::uint32_t keyWindow() const override {
        std::lock_guard lock(mac_.mutex_);
        return mac_.ownKey_;
    }

    // Works in two locked steps with a flush between them: willMiniaturize goes out while the
    // window is still up, and only then does its state change.
    void miniaturize(std::uint32_t number) override {
        {
            std::lock_guard lock(mac_.mutex_);
            const SimWindow* window = find(number);
            if (!window || window->minimized) return;
            mac_.queueOwnEvent(number, OwnWindowEvent::willMiniaturize);
        }
        mac_.flushNotifications();
        {
            std::lock_guard lock(mac_.mutex_);
            SimWindow* window = find(number);
            // Looked up and checked again, because the lock was free during the flush and a
            // handler may have destroyed or minimised the window meanwhile.
            if (!window || window->minimized) return;
            window->minimized = true;
            mac_.queueNotification(AXUIElement{window->ownerPID, window->elementObject}, "AXWindowMiniaturized");
            // Runs before didMiniaturize is queued, so observers get didResignKey first, and the
            // next window's didBecomeKey if there is one.
            mac_.settleOwnKey();
            mac_.noteChange();
            mac_.queueOwnEvent(number, OwnWindowEvent::didMiniaturize);
        }
        mac_.flushNotifications();
    }

    void deminiaturize(std::uint32_t number) override {
        {
            std::lock_guard lock(mac_.mutex_);
            SimWindow* window = find(number);
            if (!window || !window->minimized) return;
            // Cleared before showOwnWindow, which would otherwise return before choosing a
            // desktop. The orderedOut flag set below serves the same call, which does nothing for
            // a window that is already ordered in.
            window->minimized = false;
            // Back from the Dock the window lands on the desktop its display shows, wherever it was minimised.
            window->orderedOut = true;
            mac_.showOwnWindow(*window);
            mac_.queueNotification(AXUIElement{window->ownerPID, window->elementObject}, "AXWindowDeminiaturized");
            mac_.settleOwnKey();
            mac_.noteChange();
            mac_.queueOwnEvent(number, OwnWindowEvent::didDeminiaturize);
        }
        mac_.flushNotifications();
    }

    bool isMiniaturized(std::uint32_t number) const override {
        std::lock_guard lock(mac_.mutex_);
        const SimWindow* window = find(number);
        return window && window->minimized;
    }

    // Announces willClose and then orders the window out. It is not destroyed: its number, style
    // and observers remain, and it can be ordered in again. The event is queued even if the window
    // was off screen already.
    void close(std::uint32_t number) override {
        {
            std::lock_guard lock(mac_.mutex_);
            if (!find(number)) return;
            mac_.queueOwnEvent(number, OwnWindowEvent::willClose);
        }
        mac_.flushNotifications();
        // orderOut looks the number up afresh, so a willClose handler that destroys the window
        // does no harm here.
        orderOut(number);
    }

    void clickedByUser(std::uint32_t number) override {
        bool activates = false;
        {
            std::lock_guard lock(mac_.mutex_);
            if (!find(number)) return;
            // Set before the activation test, so a click on a panel that does not activate still
            // counts as the person addressing this program.
            mac_.userAddressedPID_ = mac_.ownPID_;
            if (!mac_.ownWindows_.at(number).activatesOnClick) return;
            activates = mac_.frontmostPID_ != mac_.ownPID_ && mac_.findApplication(mac_.ownPID_);
        }
        // Comes before the window is ordered: while another application is frontmost, bringForward
        // would put the window behind that application's front window at the same level, and
        // settleOwnKey would not make it key.
        if (activates) mac_.setFrontmostApplication(mac_.ownPID_);
        makeKeyAndOrderFront(number);
    }

    bool isOnActiveSpace(std::uint32_t number) const override {
        std::lock_guard lock(mac_.mutex_);
        const SimWindow* window = find(number);
        if (!window) return false;
        // Off screen it would join the desktop its display shows.
        if (window->orderedOut) return mac_.shownSpaceFor(*window) != 0;
        // One desktop in view is enough, as a window may be listed on several and each display
        // shows its own current one.
        for (const std::uint64_t space : window->spaces) {
            const SimSpace* found = mac_.findSpace(space);
            const SimDisplay* display = found ? mac_.findDisplay(found->displayID) : nullptr;
            if (display && display->currentSpace == space) return true;
        }
        return false;
    }

    ScreenRef screen(std::uint32_t number) const override {
        std::lock_guard lock(mac_.mutex_);
        const SimWindow* window = find(number);
        return window ? mac_.screenOf(*window) : nullptr;
    }

    zorlan::Subscription observe(std::uint32_t number, std::function<void(OwnWindowEvent)> handler) override {
        std::shared_ptr<zorlan::Signal<OwnWindowEvent>> events;
        {
            std::lock_guard lock(mac_.mutex_);
            const auto found = mac_.ownWindows_.find(number);
            if (found == mac_.ownWindows_.end()) return {};
            // The shared pointer is copied under the lock and connected to after it, so the signal
            // stays alive even if the window is destroyed in between.
            events = found->second.events;
        }
        return events->connect(std::move(handler));
    }

private:
    // Call with mutex_ held. The pointer leads into the shared list, so it must not be kept after
    // the lock is released or the list is reordered.
    SimWindow* find(std::uint32_t number) const { return mac_.isOwnWindow(number) ? mac_.findWindow(number) : nullptr; }

    // Ordering forward within the window's level. While another application is active, a plain order front stays
    // behind that application's front window when it shares the level: only the active application's windows may
    // cover its key window.
    void bringForward(std::uint32_t number, bool regardless, bool makeKey) {
        std::optional<DesktopSwitch> into;
        {
            std::lock_guard lock(mac_.mutex_);
            SimWindow* window = find(number);
            if (!window) return;
            // Orders the window in first, so that it has a desktop and counts as visible when
            // settleOwnKey runs.
            mac_.showOwnWindow(*window);
            const std::int32_t front = mac_.frontmostPID_;
            // Null means nothing holds the window back: the caller insists, this program is
            // active, or no application is frontmost.
            const SimWindow* activeFront =
                regardless || front == mac_.ownPID_ || front == 0 ? nullptr : mac_.frontWindowOf(front);
            // Windows at another level are not held back; they take the raiseWindow path even
            // while another application is active.
            if (activeFront && activeFront->layer == window->layer) {
                auto& windows = mac_.windows_;
                const auto from = std::find_if(windows.begin(), windows.end(),
                                               [&](const SimWindow& w) { return w.number == number; });
                SimWindow moved = std::move(*from);
                windows.erase(from);
                const std::uint32_t behind = activeFront->number;
                const auto at = std::find_if(windows.begin(), windows.end(),
                                             [&](const SimWindow& w) { return w.number == behind; });
                windows.insert(at + 1, std::move(moved));
                // This path bypasses raiseWindow, so the raise is recorded here.
                mac_.raisedWindows_.push_back(number);
            } else {
                mac_.raiseWindow(number);
            }
            // Only a wish at this point: settleOwnKey turns it into the key window if the program
            // is frontmost, otherwise it waits until the program is.
            if (makeKey) mac_.ownKeyCandidate_ = number;
            into = mac_.bringOwnWindowIntoView(*window);
            mac_.settleOwnKey();
            mac_.noteChange();
        }
        mac_.flushNotifications();
        // The desktop switch is carried out last, with the lock released and the queued
        // notifications flushed.
        if (into) mac_.setCurrentSpace(into->display, into->space);
    }

    // Not owned: the Mac itself holds this object, in ownWindowsArea_.
    SimulatedMac& mac_;
};

OwnWindows& SimulatedMac::ownWindows() {
    std::lock_guard lock(mutex_);
    // Made on first use, under the lock, so threads asking at once share one object.
    if (!ownWindowsArea_) ownWindowsArea_ = std::make_shared<SimOwnWindows>(*this);
    return *ownWindowsArea_;
}

// Flips between a top-left and a bottom-left origin by measuring from the top of the first
// display. Applying it twice gives the frame back: with a top of 900 and a height of 300, y = 400
// becomes 200 and 200 becomes 400. With no displays the top counts as 0.
Rect SimulatedMac::appKitFrame(const Rect& frame) const {
    const double top = displays_.empty() ? 0 : displays_.front().display.frame.maxY();
    return Rect{frame.x, top - frame.maxY(), frame.width, frame.height};
}

Rect SimulatedMac::ownWindowFrame(const SimWindow& window) const {
    const auto own = ownWindows_.find(window.number);
    // While the listed frame is still the one setFrame or create produced, the requested frame is
    // returned unchanged, free of the rounding that two reflections could add. Once the listed
    // frame differs, the stored one is out of date and the position is worked out from the list.
    if (own != ownWindows_.end() && own->second.listedAs == window.frame) return own->second.frame;
    return appKitFrame(window.frame);
}

Rect SimulatedMac::windowListFrame(const Rect& frame) const {
    // The same reflection about the primary screen's top edge, both ways.
    return appKitFrame(frame);
}

ScreenRef SimulatedMac::screenOf(const SimWindow& window) {
    return screenHolding(currentScreens(), ownWindowFrame(window));
}

// Compares in AppKit coordinates, where the origin is the bottom left corner, so before must be a
// window list frame and the window must already have its new one. A change of screen is reported
// only along with a change of frame.
void SimulatedMac::noteOwnWindowFrame(const SimWindow& window, const Rect& before, const ScreenRef& screenBefore) {
    if (!isOwnWindow(window.number)) return;
    const Rect was = appKitFrame(before);
    const Rect now = appKitFrame(window.frame);
    if (was.x != now.x || was.y != now.y) queueOwnEvent(window.number, OwnWindowEvent::didMove);
    if (was.width != now.width || was.height != now.height) queueOwnEvent(window.number, OwnWindowEvent::didResize);
    if (was != now && screenOf(window) != screenBefore) queueOwnEvent(window.number, OwnWindowEvent::didChangeScreen);
}

void SimulatedMac::noteOwnWindowMinimized(const SimWindow& window, bool minimized) {
    if (!isOwnWindow(window.number)) return;
    if (minimized) {
        // Minimised from outside (an Accessibility write): its observers hear of it after the fact.
        queueOwnEvent(window.number, OwnWindowEvent::willMiniaturize);
        // Relies on the caller having set window.minimized already, since settleOwnKey reads the
        // flag from the window list.
        settleOwnKey();
        queueOwnEvent(window.number, OwnWindowEvent::didMiniaturize);
    } else {
        settleOwnKey();
        queueOwnEvent(window.number, OwnWindowEvent::didDeminiaturize);
    }
}

std::uint64_t SimulatedMac::shownSpaceFor(const SimWindow& window) const {
    const SimDisplay* display = displayUnder(window.frame);
    // A window lying on no display is treated as being on the first one; 0 comes back when there
    // are no displays at all.
    if (!display && !displays_.empty()) display = &displays_.front().display;
    return display ? display->currentSpace : 0;
}

void SimulatedMac::showOwnWindow(SimWindow& window) {
    // A window already ordered in keeps its desktops, so ordering it forward again does not drag
    // it to the current one.
    if (!window.orderedOut) return;
    window.orderedOut = false;
    // A minimised window gets its desktop later, when deminiaturize calls this again.
    if (window.minimized) return;
    const std::uint64_t space = shownSpaceFor(window);
    window.spaces.clear();
    if (space != 0) window.spaces.push_back(space);
}

// Decides what brings the window into view once the program is active. It may move the window
// itself, or return a switch that the caller must make after releasing the lock; an empty result
// leaves no switch to make. If the display shows desktop 5 and the window is on 3, a managed
// window yields a switch to 3, while one with the move-to-active behavior is put on 5.
std::optional<SimulatedMac::DesktopSwitch> SimulatedMac::bringOwnWindowIntoView(SimWindow& window) {
    const auto own = ownWindows_.find(window.number);
    if (own == ownWindows_.end() || frontmostPID_ != ownPID_ || window.orderedOut || window.minimized) return {};
    const SimSpace* space = nullptr;
    for (const std::uint64_t id : window.spaces) {
        const SimSpace* found = findSpace(id);
        const SimDisplay* display = found ? findDisplay(found->displayID) : nullptr;
        if (!display) continue;
        if (display->currentSpace == id) return {};  // in view already
        // Keeps the first desktop that still has a display, as the target if none of them turns
        // out to be in view.
        if (!space) space = found;
    }
    if (!space) return {};
    const std::uint64_t behavior = own->second.collectionBehavior;
    if (behavior & kWindowCollectionCanJoinAllSpaces) return {};
    if (behavior & kWindowCollectionMoveToActiveSpace) {
        // It follows the person instead: onto the desktop its display shows.
        const std::uint64_t shown = shownSpaceFor(window);
        if (shown != 0) {
            window.spaces = {shown};
            noteChange();
        }
        return {};
    }
    // Spaces manage a window that says so, and by default one at the normal level; any other floats over them.
    const bool managed = (behavior & kWindowCollectionManaged) ||
                         (!(behavior & (kWindowCollectionTransient | kWindowCollectionStationary)) &&
                          window.layer == kNormalWindowLevel);
    // The managed flag wins even if transient or stationary is set too; without it, either of
    // those or a level other than normal leaves the desktop alone.
    if (!managed) return {};
    return DesktopSwitch{space->displayID, space->id};
}

void SimulatedMac::bringOwnKeyWindowIntoView() {
    std::optional<DesktopSwitch> into;
    {
        std::lock_guard lock(mutex_);
        // Goes by the candidate rather than ownKey_, so it also serves a window that is due the
        // key but does not hold it yet.
        SimWindow* window = ownKeyCandidate_ != 0 && isOwnWindow(ownKeyCandidate_) ? findWindow(ownKeyCandidate_)
                                                                                   : nullptr;
        if (window) into = bringOwnWindowIntoView(*window);
    }
    if (into) setCurrentSpace(into->display, into->space);
}

// Says whether a window may inherit the key: it must activate on click, accept the mouse, be
// ordered in, not minimised, and be on a desktop that is in view. A window with no desktop fails
// the last test.
bool SimulatedMac::canBeOwnKey(std::uint32_t number) {
    const auto own = ownWindows_.find(number);
    if (own == ownWindows_.end() || !own->second.activatesOnClick || own->second.ignoresMouseEvents) return false;
    const SimWindow* window = findWindow(number);
    if (!window || window->orderedOut || window->minimized) return false;
    for (const std::uint64_t space : window->spaces) {
        const SimSpace* found = findSpace(space);
        const SimDisplay* display = found ? findDisplay(found->displayID) : nullptr;
        if (display && display->currentSpace == space) return true;
    }
    return false;
}

// ownKeyCandidate_ is the window that should be key, ownKey_ the one that is. Say 7 is key and
// gets ordered out: if 9 can take over, 7 resigns and 9 becomes key; if none can, 7 stays
// candidate while ownKey_ drops to 0. Call with mutex_ held after a change to visibility, order or
// the active application.
void SimulatedMac::settleOwnKey() {
    // When the key window closes, is ordered out or minimised, AppKit makes the program's next window in front key
    // (one that can be: no overlay, no panel that never activates), so a click on it is not spent on making it key.
    // With none to take it, a window ordered out is key again once back.
    const SimWindow* candidate = ownKeyCandidate_ != 0 && isOwnWindow(ownKeyCandidate_) ? findWindow(ownKeyCandidate_)
                                                                                      : nullptr;
    if (ownKeyCandidate_ != 0 && (!candidate || candidate->orderedOut || candidate->minimized)) {
        // The search runs front to back, so the frontmost eligible window inherits the key.
        const auto next = std::find_if(windows_.begin(), windows_.end(), [&](const SimWindow& window) {
            return window.number != ownKeyCandidate_ && canBeOwnKey(window.number);
        });
        if (next != windows_.end())
            ownKeyCandidate_ = next->number;
        else if (!candidate)
            ownKeyCandidate_ = 0;
    }
    std::uint32_t key = 0;
    // While another application is frontmost the key is 0, but the candidate is kept for the
    // program's return.
    if (frontmostPID_ == ownPID_ && ownKeyCandidate_ != 0 && isOwnWindow(ownKeyCandidate_))
        if (const SimWindow* window = findWindow(ownKeyCandidate_); window && !window->orderedOut && !window->minimized)
            key = ownKeyCandidate_;
    // Nothing is queued when the key stays put, so calling this after unrelated changes is
    // harmless.
    if (key == ownKey_) return;
    const std::uint32_t resigned = std::exchange(ownKey_, key);
    // The old window resigns before the new one becomes key, and observers receive the events in
    // that order.
    if (resigned != 0) queueOwnEvent(resigned, OwnWindowEvent::didResignKey);
    if (key != 0) queueOwnEvent(key, OwnWindowEvent::didBecomeKey);
}

void SimulatedMac::queueOwnEvent(std::uint32_t number, OwnWindowEvent event) {
    // Only appends, as callers hold mutex_; handlers run later from deliverOwnEvents.
    pendingOwnEvents_.emplace_back(number, event);
}

// One event at a time from the shared queue, so events queued by a handler's own calls keep their place in line.
void SimulatedMac::deliverOwnEvents() {
    for (;;) {
        std::shared_ptr<zorlan::Signal<OwnWindowEvent>> events;
        OwnWindowEvent event{};
        {
            std::lock_guard lock(mutex_);
            if (pendingOwnEvents_.empty()) return;
            const auto [number, next] = pendingOwnEvents_.front();
            pendingOwnEvents_.pop_front();
            const auto found = ownWindows_.find(number);
            // Events still queued for a window that has since been destroyed are dropped.
            if (found == ownWindows_.end()) continue;
            events = found->second.events;
            event = next;
        }
        // Emitted without the lock, so handlers can call back into the Mac; the shared pointer
        // keeps the signal alive if one of them destroys its window.
        events->emit(event);
    }
}

}  // namespace mac
