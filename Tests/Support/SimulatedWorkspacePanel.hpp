#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "MacPlatform/Simulated/SimulatedMac.hpp"
#include "Zorlan/Panel/WorkspacePanel.hpp"

namespace zorlan::testing {

// A side panel window that is one of the program's own windows on the simulated Mac (frame, level, alpha,
// minimising, key and front order live there), recording what its owner asked of it and delivering the move and
// close callbacks a real window would.
class SimulatedWorkspacePanel final : public WorkspacePanel {
public:
    explicit SimulatedWorkspacePanel(mac::SimulatedMac& sim) : sim_(sim), number_(sim.addOwnWindow()) {}

    std::optional<WorkspacePanelConfiguration> configuration;
    std::vector<mac::Rect> frameWrites;
    int keyOrders = 0;
    int frontOrders = 0;
    int plainFrontOrders = 0;  // orderFront, as after raising document windows
    int closes = 0;
    // What screen() answers instead of the screen under the frame (null: on no screen), as a minimised window may.
    std::optional<mac::ScreenRef> reportedScreen;
    // The desktop a restore brings the window back onto, as when the user restores it while another is shown;
    // none: the desktop it left.
    std::optional<std::uint64_t> restoresOnto;

    bool isKey() const { return sim_.keyOwnWindow() == number_; }

    // Moves the window as the user or the system would: the delegate hears of it.
    void moveByUser(const mac::Rect& frame) { applyFrame(frame); }
    // The title-bar close button.
    bool pressCloseButton() {
        const auto owner = delegate_.lock();
        const bool closes = !owner || owner->windowShouldClose();
        if (closes) close();
        return closes;
    }

    void configure(const WorkspacePanelConfiguration& value) override {
        configuration = value;
        sim_.window(number_).layer = value.level;
        sim_.window(number_).title = value.title;
    }
    void setTitle(const std::string& title) override { sim_.window(number_).title = title; }
    std::string title() const { return sim_.window(number_).title; }
    void setDelegate(std::weak_ptr<WorkspacePanelDelegate> delegate) override { delegate_ = std::move(delegate); }
    std::shared_ptr<WorkspacePanelDelegate> delegate() const override { return delegate_.lock(); }

    mac::Rect frame() const override { return sim_.ownWindowFrame(number_); }
    void setFrame(const mac::Rect& frame) override {
        frameWrites.push_back(frame);
        applyFrame(frame);
    }
    mac::ScreenRef screen() const override {
        if (reportedScreen) return *reportedScreen;
        return sim_.ownWindowScreen(number_);
    }
    std::uint32_t windowNumber() const override { return number_; }
    bool isOnActiveSpace() const override { return sim_.ownWindowIsOnActiveSpace(number_); }
    bool isMiniaturized() const override { return sim_.window(number_).minimized; }
    bool isVisible() const override { return sim_.ownWindowIsVisible(number_); }

    double alphaValue() const override { return sim_.ownWindowAlpha(number_); }
    void setAlphaValue(double alpha) override { sim_.setOwnWindowAlpha(number_, alpha); }
    void makeKeyAndOrderFront() override {
        ++keyOrders;
        sim_.orderOwnWindowFront(number_, true);
    }
    void orderFrontRegardless() override {
        ++frontOrders;
        sim_.orderOwnWindowFront(number_, false);
    }
    void orderFront() override {
        ++plainFrontOrders;
        sim_.orderOwnWindowFront(number_, false);
    }
    void close() override {
        ++closes;
        sim_.orderOwnWindowOut(number_);
    }

    void setButtonEnabled(Button button, bool enabled) override { buttons_[button] = enabled; }
    bool isButtonEnabled(Button button) const override {
        const auto found = buttons_.find(button);
        return found == buttons_.end() || found->second;
    }

protected:
    // The delegate hears of minimising and restoring as a window's delegate does: before and after minimising,
    // after restoring.
    void performMiniaturize() override {
        if (const auto owner = delegate_.lock()) owner->windowWillMiniaturize();
        sim_.setOwnWindowMinimized(number_, true);
        if (const auto owner = delegate_.lock()) owner->windowDidMiniaturize();
    }
    void performDeminiaturize() override {
        if (restoresOnto)
            sim_.restoreOwnWindow(number_, *restoresOnto);
        else
            sim_.setOwnWindowMinimized(number_, false);
        if (const auto owner = delegate_.lock()) owner->windowDidDeminiaturize();
    }

private:
    void applyFrame(const mac::Rect& frame) {
        const auto before = screen();
        sim_.setOwnWindowFrame(number_, frame);
        const auto owner = delegate_.lock();
        if (!owner) return;
        owner->windowDidMove();
        if (screen() != before) owner->windowDidChangeScreen();
    }

    mac::SimulatedMac& sim_;
    std::uint32_t number_;
    std::weak_ptr<WorkspacePanelDelegate> delegate_;
    std::map<Button, bool> buttons_;
};

}  // namespace zorlan::testing
