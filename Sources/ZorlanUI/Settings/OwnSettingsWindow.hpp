#pragma once

#include <QWidget>

#include <memory>

#include "MacPlatform/OwnWindows.hpp"
#include "Zorlan/Panel/WorkspaceSeams.hpp"

namespace zorlan::ui {

class OwnWindow;

// A settings window as the panel and the mode coordinator hold one: a top-level widget that is one of the program's
// own windows, placed, centred on the main display, brought forward and closed through that window.
class OwnSettingsWindow : public QWidget, public SettingsWindow {
public:
    OwnSettingsWindow();
    ~OwnSettingsWindow() override;

    mac::Rect frame() const override;
    void setFrameOrigin(double x, double y) override;
    void center() override;
    void makeKeyAndOrderFront() override;
    void close() override;
    bool isShown() const override;

    OwnWindow& ownWindow() const { return *ownWindow_; }

protected:
    // Makes the window the program's own once its content is laid out.
    void becomeOwnWindow(const mac::OwnWindowStyle& style);

private:
    std::unique_ptr<OwnWindow> ownWindow_;
};

}  // namespace zorlan::ui
