#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>

#include "MacPlatform/OwnWindows.hpp"
#include "ZorlanFoundation/Signal.hpp"

namespace zorlan::ui {

// Draws the program's own windows inside another picture: the stand-in desktop shows them within its drawing of the
// simulated Mac, at their platform frames and in the platform's order, following the platform's changes itself.
// The application's entry installs one; without it every own window is a top-level Qt window of its own.
class OwnWindowHost {
public:
    virtual ~OwnWindowHost() = default;

    // Takes in `window`, the platform's own window `number`; false leaves it a top-level window.
    virtual bool host(QWidget& window, std::uint32_t number) = 0;
    // Gives back a window taken in, before it goes.
    virtual void unhost(QWidget& window) = 0;

    // The host own windows made from now on go to; null for none. Main thread only.
    static void install(OwnWindowHost* host);
    static OwnWindowHost* installed();
};

// Keeps a top-level Qt window and its own window on the platform (System::current().ownWindows() when made) in step
// both ways. What the program asks goes to the platform first, and the widget then shows what the platform did;
// what the platform reports (a user's move, a minimise through Accessibility, the key window changing) reaches the
// widget the same way. What happens to the widget in Qt — moved, resized, shown, hidden, closed, minimised, clicked
// — is told to the platform. The platform frame is the widget's geometry (the program's own windows are frameless,
// so there is no title bar of the window manager's to count), crossing between the two coordinate systems only
// through PlatformGeometry. A hosted window's placement, order and visibility are the host's. Main thread only.
class OwnWindow final : public QObject {
    Q_OBJECT

public:
    // Makes the platform window for `window` (not yet shown) with `style`; the widget takes its frame and title.
    OwnWindow(QWidget& window, const mac::OwnWindowStyle& style);
    ~OwnWindow() override;
    OwnWindow(const OwnWindow&) = delete;
    OwnWindow& operator=(const OwnWindow&) = delete;

    // A control with this property set to true acts on a click without activating its window, as a Mac's title-bar
    // buttons do.
    static constexpr const char* actsWithoutActivating = "zorlanActsWithoutActivating";
    // What a minimise asked of the window in Qt (by its window manager, say) does; none: the platform minimises it.
    // An owner that may refuse goes its own way here; the widget follows whatever the platform then shows.
    std::function<void()> minimizeRequested;

    std::uint32_t number() const { return number_; }
    mac::OwnWindows& platform() const { return platform_; }
    QWidget* widget() const { return window_; }
    bool isHosted() const { return host_ != nullptr; }

    void setTitle(const std::string& title);
    void setLevel(int level);
    void setCollectionBehavior(std::uint64_t behavior);
    void setFrame(const mac::Rect& frame);
    void setAlpha(double alpha);
    void orderFront();
    void orderFrontRegardless();
    void order(mac::WindowOrdering place, std::uint32_t relativeTo);
    void makeKeyAndOrderFront();
    void orderOut();
    void miniaturize();
    void deminiaturize();
    void close();

    // The platform's events for this window, heard after the widget has followed them.
    [[nodiscard]] zorlan::Subscription observe(std::function<void(mac::OwnWindowEvent)> handler) const {
        return events_.connect(std::move(handler));
    }

    // Brings the widget in line with the platform window: geometry, opacity, visibility, front order and focus.
    void follow();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Runs `change` to the widget without telling the platform about it again.
    void quietly(const std::function<void()>& change);
    void tellPlatformFrame();
    void tellPlatformSize();
    // A click on the window, told to the platform, which brings the program forward and makes the window key as
    // its window server does.
    void clickedByUser();

    QPointer<QWidget> window_;
    mac::OwnWindows& platform_;
    std::uint32_t number_ = 0;
    OwnWindowHost* host_ = nullptr;  // the host that took the window in
    int following_ = 0;              // >0 while the widget is being changed to follow the platform
    zorlan::Signal<mac::OwnWindowEvent> events_{"OwnWindow.events"};
    zorlan::Subscription platformEvents_;
};

}  // namespace zorlan::ui
