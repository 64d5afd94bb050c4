#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "MacPlatform/Geometry.hpp"
#include "MacPlatform/OwnWindows.hpp"
#include "MacPlatform/Screens.hpp"

namespace zorlan {

// What a panel instance hears from its side panel window. Before it comes back from the Dock the window runs its
// own hook (WorkspacePanel::beforeRestore) first.
class WorkspacePanelDelegate {
public:
    virtual ~WorkspacePanelDelegate() = default;
    virtual void windowDidMove() = 0;
    virtual void windowDidChangeScreen() = 0;
    // False keeps the window open.
    virtual bool windowShouldClose() = 0;
    virtual void windowDidBecomeKey() = 0;
    virtual void windowWillMiniaturize() = 0;
    virtual void windowDidMiniaturize() = 0;
    virtual void windowDidDeminiaturize() = 0;
};

// Passes an event of the panel's platform window on to its delegate, as the window's delegate methods do.
inline void tellPanelDelegate(WorkspacePanelDelegate& delegate, mac::OwnWindowEvent event) {
    switch (event) {
        case mac::OwnWindowEvent::didMove:
            return delegate.windowDidMove();
        case mac::OwnWindowEvent::didChangeScreen:
            return delegate.windowDidChangeScreen();
        case mac::OwnWindowEvent::didBecomeKey:
            return delegate.windowDidBecomeKey();
        case mac::OwnWindowEvent::willMiniaturize:
            return delegate.windowWillMiniaturize();
        case mac::OwnWindowEvent::didMiniaturize:
            return delegate.windowDidMiniaturize();
        case mac::OwnWindowEvent::didDeminiaturize:
            return delegate.windowDidDeminiaturize();
        case mac::OwnWindowEvent::didResize:
        case mac::OwnWindowEvent::didResignKey:
        case mac::OwnWindowEvent::willClose:
            return;
    }
}

// How a side panel window is made: a titled, closable, minimisable window with a full-size content view, floating
// above document windows, moved only by its owner, and kept (not released) when closed so that it can be shown
// again after a resume.
struct WorkspacePanelConfiguration {
    std::string title = "Zorlan";
    bool titleHidden = true;
    bool titlebarTransparent = true;
    std::uint64_t styleMask = 0x8007;         // titled, closable, miniaturizable, full-size content view
    std::uint64_t collectionBehavior = 0x24;  // managed, participates in the window cycle
    int level = 3;                            // floating
    bool movable = false;
    bool movableByBackground = false;
    bool releasedWhenClosed = false;
    bool hidesOnDeactivate = false;
    bool opaque = true;
    bool hasShadow = true;
    bool zoomButtonHidden = true;
};

// The side panel window of one panel instance. Frames are in screen coordinates (origin at the bottom left of the
// primary screen). The program's Qt window (ZorlanUI's PanelWindow) and the tests' simulated window implement it, each
// over one of the platform's own windows. Main thread only.
class WorkspacePanel {
public:
    enum class Button { close, miniaturize };

    virtual ~WorkspacePanel() = default;

    // Asked before the window minimises; false refuses. Set by the owner, holding it weakly.
    std::function<bool()> permitsMiniaturize;
    // Run before the window comes back from the Dock.
    std::function<void()> beforeRestore;

    // Minimises unless `permitsMiniaturize` refuses: the title-bar button and the owner's own requests take this
    // one road, so neither can minimise a busy panel.
    void miniaturize() {
        if (permitsMiniaturize && !permitsMiniaturize()) return;
        performMiniaturize();
    }
    void deminiaturize() {
        if (beforeRestore) beforeRestore();
        performDeminiaturize();
    }

    virtual void configure(const WorkspacePanelConfiguration& configuration) = 0;
    // The window's title (hidden in the title bar; the Dock and the window menus show it).
    virtual void setTitle(const std::string& title) = 0;
    virtual void setDelegate(std::weak_ptr<WorkspacePanelDelegate> delegate) = 0;
    virtual std::shared_ptr<WorkspacePanelDelegate> delegate() const = 0;

    virtual mac::Rect frame() const = 0;
    // Moves the window without animation; the delegate hears of the move (and of a change of screen) at once.
    virtual void setFrame(const mac::Rect& frame) = 0;
    // The screen holding most of the window; null when it is on none.
    virtual mac::ScreenRef screen() const = 0;
    virtual std::uint32_t windowNumber() const = 0;
    virtual bool isOnActiveSpace() const = 0;
    virtual bool isMiniaturized() const = 0;
    virtual bool isVisible() const = 0;

    virtual double alphaValue() const = 0;
    virtual void setAlphaValue(double alpha) = 0;
    virtual void makeKeyAndOrderFront() = 0;
    // Brings the window forward without making it key.
    virtual void orderFrontRegardless() = 0;
    // Brings the window forward within its level, above windows just raised, without making it key.
    virtual void orderFront() = 0;
    // Hides the window; it stays usable and may be shown again.
    virtual void close() = 0;

    virtual void setButtonEnabled(Button button, bool enabled) = 0;
    virtual bool isButtonEnabled(Button button) const = 0;

protected:
    virtual void performMiniaturize() = 0;
    virtual void performDeminiaturize() = 0;
};

}  // namespace zorlan
