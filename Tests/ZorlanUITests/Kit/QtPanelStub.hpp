/*
 * Stands in for a side panel where a test needs a real Qt widget but none of a panel's behaviour.
 * Showing, hiding and visibility go straight to that widget, which is the stub's only state. The
 * other setters drop what they are given and the other getters return fixed values.
 */
#pragma once

#include <QWidget>

#include <memory>

#include "Zorlan/Panel/WorkspacePanel.hpp"
#include "ZorlanUI/Kit/QtWindowAccess.hpp"

namespace zorlan::testing {

// A side panel that is a plain Qt window and nothing more: what the kit finds through QtWindowAccess.
class QtPanelStub final : public WorkspacePanel, public ui::QtWindowAccess {
public:
    QtPanelStub() {
        window.setObjectName("panel-window");
        window.resize(260, 500);
    }

    // Held by value, so it lives exactly as long as the stub and must not be given to an owner
    // that would delete it.
    QWidget window;

    QWidget* qtWindow() override { return &window; }

    void configure(const WorkspacePanelConfiguration&) override {}
    void setTitle(const std::string&) override {}
    void setDelegate(std::weak_ptr<WorkspacePanelDelegate>) override {}
    std::shared_ptr<WorkspacePanelDelegate> delegate() const override { return nullptr; }
    // Always empty, even after setFrame; the widget's real size is the 260 × 500 set in the
    // constructor.
    mac::Rect frame() const override { return {}; }
    void setFrame(const mac::Rect&) override {}
    mac::ScreenRef screen() const override { return nullptr; }
    // Every stub reports 1, so two of them cannot be told apart by number.
    std::uint32_t windowNumber() const override { return 1; }
    bool isOnActiveSpace() const override { return true; }
    bool isMiniaturized() const override { return false; }
    bool isVisible() const override { return window.isVisible(); }
    double alphaValue() const override { return 1; }
    void setAlphaValue(double) override {}
    void makeKeyAndOrderFront() override { window.show(); }
    void orderFrontRegardless() override { window.show(); }
    void orderFront() override { window.show(); }
    void close() override { window.hide(); }
    void setButtonEnabled(Button, bool) override {}
    bool isButtonEnabled(Button) const override { return true; }

protected:
    void performMiniaturize() override {}
    void performDeminiaturize() override {}
};

}  // namespace zorlan::testing
