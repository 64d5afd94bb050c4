#pragma once

#include <QWidget>

#include <functional>
#include <memory>
#include <string>

#include "MacPlatform/Geometry.hpp"
#include "MacPlatform/Screens.hpp"
#include "Zorlan/Panel/WorkspaceSeams.hpp"

namespace zorlan::ui {

class AlertView;
class OwnWindow;

// A question in a window of its own, neither run modally nor attached as a sheet, so the panel and the other
// applications keep running while it is open (the selection's close confirmation, the mail chooser). Titled and
// closable only. A button answers 1000 + its index and closes the window; closing the window otherwise answers
// closedResponse. The completion is taken before it runs, so it runs at most once. The window is not deleted when
// it closes: its owner keeps it and lets it go.
class ConfirmationWindow final : public QWidget {
    Q_OBJECT
public:
    // `content` (owned by the window from then on) stands under the texts, as the alert's accessory.
    ConfirmationWindow(const PanelAlert& alert, std::function<void(long response)> completion,
                       QWidget* content = nullptr, const std::string& title = "Zorlan");
    ~ConfirmationWindow() override;

    // Centres the window in the visible frame of `screen` (none: the first screen), shrunk to fit it, then shows it
    // in front as the key window and activates the program, ignoring other applications. Without any screen it is
    // shown where it is.
    void showOn(const mac::ScreenRef& screen);
    // Closes the window without an answer: the completion is dropped first (its owner gave the question up).
    void dismiss();

    // The window as one of the program's own windows on the platform, for as long as it lives.
    OwnWindow& ownWindow() const { return *ownWindow_; }

    AlertView& view() const { return *view_; }

    // Where a window of `width` × `height` stands, centred in `visible` and no larger than it (platform
    // coordinates).
    static mac::Rect centredFrame(double width, double height, const mac::Rect& visible);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void choose(std::size_t button);

    AlertView* view_ = nullptr;
    std::function<void(long)> completion_;
    std::unique_ptr<OwnWindow> ownWindow_;
};

}  // namespace zorlan::ui
