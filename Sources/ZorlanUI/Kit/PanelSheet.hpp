#pragma once

#include <QDialog>
#include <QPointer>

#include <cstdint>
#include <memory>

#include "MacPlatform/Geometry.hpp"
#include "ZorlanFoundation/Signal.hpp"

namespace zorlan::ui {

class OwnWindow;

// A sheet on one of the program's windows, as a window of its own on the platform (OwnWindow): it hangs from the top
// of its window, centred on it, at its window's level and in front of it, follows it when it moves, goes and comes
// back with it, and is the key window while it is shown, so typed keys reach the sheet and Accessibility finds its
// controls where they are drawn. Its content is made no wider than the window (widthAvailable). While it is up its
// window takes no clicks, wheel turns or keys: a press on the window gives the keyboard back to the sheet instead.
// Without a window (a panel that is no Qt window) it is an application-modal dialog of its own. The sheet stays a Qt
// child of its window, so it goes when the window does.
class PanelSheet : public QDialog {
    Q_OBJECT
public:
    // `window`: the top-level Qt window the sheet hangs from; none for a dialog of its own.
    explicit PanelSheet(QWidget* window);
    ~PanelSheet() override;

    // Lays the sheet out at its size, places it on its window and shows it in front as the key window, with the
    // keyboard focus on `firstResponder` (none: the sheet's own first control). Returns at once.
    void present(QWidget* firstResponder = nullptr);

    // The sheet's platform window once presented on a window; null before, and for a dialog of its own.
    OwnWindow* ownWindow() const { return own_.get(); }

    // Where a sheet of `width` × `height` hangs from a window at `window` (platform coordinates, y upwards): its top on
    // the window's top, centred on it. A sheet wider than its window stands out on both sides equally.
    static mac::Rect hangingFrame(double width, double height, const mac::Rect& window);

protected:
    // The widest the sheet's content may be to stand within its window, its edges counted; 0 without a window.
    int widthAvailable() const;

    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    mac::Rect windowFrame() const;
    // Keeps the sheet on its window after the window moved, was resized, went or came back.
    void followWindow();
    // Gives the platform window the sheet's size once its content has settled (fonts polished when shown, a line
    // of text added), its top kept on the window.
    void refit();

    QPointer<QWidget> window_;
    std::uint32_t windowNumber_ = 0;  // the window's platform number when it is one of the program's own
    std::unique_ptr<OwnWindow> own_;
    Subscription windowEvents_;
    bool presented_ = false;        // shown until hidden, by its answer or from outside
    bool awayWithWindow_ = false;   // hidden because its window is
};

}  // namespace zorlan::ui
