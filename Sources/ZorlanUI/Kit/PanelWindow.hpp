#pragma once

#include <QWidget>

#include <memory>
#include <optional>
#include <string>

#include "Zorlan/Panel/WorkspacePanel.hpp"
#include "Zorlan/Program/StartupTrace.hpp"
#include "ZorlanFoundation/Signal.hpp"
#include "ZorlanUI/Kit/OwnWindow.hpp"
#include "ZorlanUI/Kit/QtWindowAccess.hpp"

class QAbstractButton;

namespace zorlan::ui {

// The side panel's window: a frameless top-level Qt window kept in step with one of the program's own windows on the
// platform (OwnWindow). It draws its own slim title bar with the close and minimise buttons at the top left, so the
// buttons work offscreen and under any window manager; there is no zoom button, and the title is hidden as the
// configuration asks. The content fills the whole window, under the buttons. The buttons follow setButtonEnabled;
// a close (the button, or a close asked of the Qt window) asks the delegate first; the minimise button takes the
// same road as the owner's own requests (WorkspacePanel::miniaturize), so neither minimises a busy panel.
class PanelWindow final : public WorkspacePanel, public QtWindowAccess {
public:
    static constexpr int titleBarHeight = 28;

    PanelWindow();
    ~PanelWindow() override;
    PanelWindow(const PanelWindow&) = delete;
    PanelWindow& operator=(const PanelWindow&) = delete;

    // Where the panel's views go: the whole window, under the title bar's buttons.
    QWidget& contentArea();
    QWidget* qtWindow() override;
    OwnWindow& ownWindow() { return *own_; }
    // The configuration last applied; none before the owner configures the window.
    const std::optional<WorkspacePanelConfiguration>& configuration() const { return configuration_; }

    void configure(const WorkspacePanelConfiguration& configuration) override;
    void setTitle(const std::string& title) override;
    void setDelegate(std::weak_ptr<WorkspacePanelDelegate> delegate) override { delegate_ = std::move(delegate); }
    std::shared_ptr<WorkspacePanelDelegate> delegate() const override { return delegate_.lock(); }

    mac::Rect frame() const override;
    void setFrame(const mac::Rect& frame) override;
    mac::ScreenRef screen() const override;
    std::uint32_t windowNumber() const override { return own_->number(); }
    bool isOnActiveSpace() const override;
    bool isMiniaturized() const override;
    bool isVisible() const override;

    double alphaValue() const override;
    void setAlphaValue(double alpha) override;
    // The first panel brought forward is the start-up trace's "panel-shown".
    void makeKeyAndOrderFront() override {
        own_->makeKeyAndOrderFront();
        StartupTrace::mark("panel-shown");
    }
    void orderFrontRegardless() override {
        own_->orderFrontRegardless();
        StartupTrace::mark("panel-shown");
    }
    void orderFront() override {
        own_->orderFront();
        StartupTrace::mark("panel-shown");
    }
    void close() override { own_->close(); }

    void setButtonEnabled(Button button, bool enabled) override;
    bool isButtonEnabled(Button button) const override;

protected:
    void performMiniaturize() override { own_->miniaturize(); }
    void performDeminiaturize() override { own_->deminiaturize(); }

private:
    class Frame;
    // The title-bar close button, and a close asked of the Qt window: the delegate may keep the window open.
    bool shouldClose();

    std::unique_ptr<Frame> window_;
    QAbstractButton* closeButton_ = nullptr;
    QAbstractButton* minimizeButton_ = nullptr;
    std::unique_ptr<OwnWindow> own_;
    Subscription events_;
    std::weak_ptr<WorkspacePanelDelegate> delegate_;
    std::optional<WorkspacePanelConfiguration> configuration_;
};

}  // namespace zorlan::ui
