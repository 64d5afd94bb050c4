#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "MacPlatform/Simulated/SimulatedMac.hpp"
#include "Zorlan/Panel/WorkspacePanel.hpp"
#include "ZorlanCore/PanelGeometry.hpp"

namespace zorlan::testing {

// A side panel window that is one of the program's own windows on the simulated Mac: its frame (screen
// coordinates) is mirrored into the window list (window-server coordinates), it sits at the floating level on the
// desktop that was current on the first display when it was made, and it records what its owner asked of it.
class SimulatedWorkspacePanel final : public WorkspacePanel {
public:
    SimulatedWorkspacePanel(mac::SimulatedMac& sim, std::uint32_t number) : sim_(sim), number_(number) {
        mac::SimWindow window;
        window.number = number;
        window.ownerPID = mac::System::current().workspace().ownProcessIdentifier();
        window.title = "Zorlan";
        window.layer = 3;
        window.frame = {};
        const auto screens = sim.screens().screens();
        if (!screens.empty()) {
            const auto id = mac::screenNumber(*screens.front());
            if (id && sim.display(*id).currentSpace != 0) window.spaces = {sim.display(*id).currentSpace};
        }
        sim.addWindow(std::move(window));
    }
    ~SimulatedWorkspacePanel() override {
        try {
            sim_.removeWindow(number_);
        } catch (...) {
        }
    }

    std::optional<WorkspacePanelConfiguration> configuration;
    std::vector<mac::Rect> frameWrites;
    int keyOrders = 0;
    int frontOrders = 0;
    int closes = 0;
    bool key = false;
    bool visible = false;
    // What screen() answers instead of the screen under the frame (null: on no screen), as a minimised window may.
    std::optional<mac::ScreenRef> reportedScreen;

    mac::SimWindow& simWindow() const { return sim_.window(number_); }

    // Moves the window as the user or the system would: the delegate hears of it.
    void moveByUser(const mac::Rect& frame) { applyFrame(frame); }
    // The title-bar close button.
    bool pressCloseButton() {
        const auto owner = delegate_.lock();
        const bool closes = !owner || owner->windowShouldClose();
        if (closes) close();
        return closes;
    }

    void configure(const WorkspacePanelConfiguration& value) override { configuration = value; }
    void setDelegate(std::weak_ptr<WorkspacePanelDelegate> delegate) override { delegate_ = std::move(delegate); }
    std::shared_ptr<WorkspacePanelDelegate> delegate() const override { return delegate_.lock(); }

    mac::Rect frame() const override { return frame_; }
    void setFrame(const mac::Rect& frame) override {
        frameWrites.push_back(frame);
        applyFrame(frame);
    }
    mac::ScreenRef screen() const override {
        if (reportedScreen) return *reportedScreen;
        const auto screens = sim_.screens().screens();
        std::vector<Rect> frames;
        for (const auto& each : screens) frames.push_back(each->frame);
        const auto index = WorkspaceLayout::screenIndex(frame_, frames);
        return index ? screens[*index] : nullptr;
    }
    std::uint32_t windowNumber() const override { return number_; }
    bool isOnActiveSpace() const override {
        for (const auto space : sim_.spacesOf(number_)) {
            for (const auto& screen : sim_.screens().screens()) {
                const auto id = mac::screenNumber(*screen);
                if (id && sim_.display(*id).currentSpace == space) return true;
            }
        }
        return false;
    }
    bool isMiniaturized() const override { return simWindow().minimized; }
    bool isVisible() const override { return visible; }

    double alphaValue() const override { return alpha_; }
    void setAlphaValue(double alpha) override { alpha_ = alpha; }
    void makeKeyAndOrderFront() override {
        ++keyOrders;
        key = true;
        visible = true;
    }
    void orderFrontRegardless() override {
        ++frontOrders;
        visible = true;
    }
    void close() override {
        ++closes;
        visible = false;
        key = false;
    }

    void setButtonEnabled(Button button, bool enabled) override { buttons_[button] = enabled; }
    bool isButtonEnabled(Button button) const override {
        const auto found = buttons_.find(button);
        return found == buttons_.end() || found->second;
    }

protected:
    void performMiniaturize() override { simWindow().minimized = true; }
    void performDeminiaturize() override { simWindow().minimized = false; }

private:
    void applyFrame(const mac::Rect& frame) {
        const auto before = screen();
        frame_ = frame;
        const auto screens = sim_.screens().screens();
        const double top = screens.empty() ? 0 : screens.front()->frame.maxY();
        simWindow().frame = WorkspaceLayout::quartzFrame(frame, top);
        const auto owner = delegate_.lock();
        if (!owner) return;
        owner->windowDidMove();
        if (screen() != before) owner->windowDidChangeScreen();
    }

    mac::SimulatedMac& sim_;
    std::uint32_t number_;
    mac::Rect frame_;
    double alpha_ = 1;
    std::weak_ptr<WorkspacePanelDelegate> delegate_;
    std::map<Button, bool> buttons_;
};

}  // namespace zorlan::testing
