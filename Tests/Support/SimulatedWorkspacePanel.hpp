#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "MacPlatform/OwnWindows.hpp"
#include "MacPlatform/Simulated/SimulatedMac.hpp"
#include "Zorlan/Panel/WorkspacePanel.hpp"

namespace zorlan::testing {

// A side panel window drawn by nobody: one of the program's own windows on the simulated Mac (frame, level, alpha,
// minimising, key and front order live in its own-window area), recording what its owner asked of it and passing
// the area's events on to its delegate as the real window does.
class SimulatedWorkspacePanel final : public WorkspacePanel {
public:
    explicit SimulatedWorkspacePanel(mac::SimulatedMac& sim)
        : windows_(sim.ownWindows()), number_(windows_.create({})) {
        events_ = windows_.observe(number_, [this](mac::OwnWindowEvent event) { forward(event); });
    }
    // The window goes with the panel, unless its world went first (a suspended task may keep the panel longer).
    ~SimulatedWorkspacePanel() override {
        if (&mac::System::current().ownWindows() == &windows_) windows_.destroy(number_);
    }
    SimulatedWorkspacePanel(const SimulatedWorkspacePanel&) = delete;
    SimulatedWorkspacePanel& operator=(const SimulatedWorkspacePanel&) = delete;

    std::optional<WorkspacePanelConfiguration> configuration;
    std::vector<mac::Rect> frameWrites;
    int keyOrders = 0;
    int frontOrders = 0;
    int plainFrontOrders = 0;  // orderFront, as after raising document windows
    int closes = 0;
    // What screen() answers instead of the screen under the frame (null: on no screen), as a minimised window may.
    std::optional<mac::ScreenRef> reportedScreen;

    bool isKey() const { return windows_.isKey(number_); }
    std::string title() const { return windows_.style(number_).title; }

    // Moves the window as the user or the system would: the delegate hears of it.
    void moveByUser(const mac::Rect& frame) { windows_.setFrame(number_, frame); }
    // The title-bar close button.
    bool pressCloseButton() {
        const auto owner = delegate_.lock();
        const bool closes = !owner || owner->windowShouldClose();
        if (closes) close();
        return closes;
    }

    void configure(const WorkspacePanelConfiguration& value) override {
        configuration = value;
        windows_.setLevel(number_, value.level);
        windows_.setCollectionBehavior(number_, value.collectionBehavior);
        windows_.setTitle(number_, value.title);
    }
    void setTitle(const std::string& title) override { windows_.setTitle(number_, title); }
    void setDelegate(std::weak_ptr<WorkspacePanelDelegate> delegate) override { delegate_ = std::move(delegate); }
    std::shared_ptr<WorkspacePanelDelegate> delegate() const override { return delegate_.lock(); }

    mac::Rect frame() const override { return windows_.frame(number_); }
    void setFrame(const mac::Rect& frame) override {
        frameWrites.push_back(frame);
        windows_.setFrame(number_, frame);
    }
    mac::ScreenRef screen() const override {
        if (reportedScreen) return *reportedScreen;
        return windows_.screen(number_);
    }
    std::uint32_t windowNumber() const override { return number_; }
    bool isOnActiveSpace() const override { return windows_.isOnActiveSpace(number_); }
    bool isMiniaturized() const override { return windows_.isMiniaturized(number_); }
    bool isVisible() const override { return windows_.isVisible(number_); }

    double alphaValue() const override { return windows_.alpha(number_); }
    void setAlphaValue(double alpha) override { windows_.setAlpha(number_, alpha); }
    void makeKeyAndOrderFront() override {
        ++keyOrders;
        windows_.makeKeyAndOrderFront(number_);
    }
    void orderFrontRegardless() override {
        ++frontOrders;
        windows_.orderFrontRegardless(number_);
    }
    void orderFront() override {
        ++plainFrontOrders;
        windows_.orderFront(number_);
    }
    void close() override {
        ++closes;
        windows_.close(number_);
    }

    void setButtonEnabled(Button button, bool enabled) override { buttons_[button] = enabled; }
    bool isButtonEnabled(Button button) const override {
        const auto found = buttons_.find(button);
        return found == buttons_.end() || found->second;
    }

protected:
    void performMiniaturize() override { windows_.miniaturize(number_); }
    void performDeminiaturize() override { windows_.deminiaturize(number_); }

private:
    void forward(mac::OwnWindowEvent event) {
        if (const auto owner = delegate_.lock()) tellPanelDelegate(*owner, event);
    }

    mac::OwnWindows& windows_;
    std::uint32_t number_;
    zorlan::Subscription events_;
    std::weak_ptr<WorkspacePanelDelegate> delegate_;
    std::map<Button, bool> buttons_;
};

}  // namespace zorlan::testing
