// A panel instance as the application card launcher sees it.
#include <utility>

#include "MacPlatform/LaunchServices.hpp"
#include "MacPlatform/System.hpp"
#include "Zorlan/Groups/ApplicationGroupStore.hpp"
#include "Zorlan/Opening/ApplicationCardLauncher.hpp"
#include "Zorlan/Panel/WorkspaceController.hpp"

namespace zorlan {

namespace {

// Lets the code that launches application cards act on a live panel without keeping it alive: the
// controller is held only weakly, and so is the manager reached through it. Apart from the launch
// itself, which needs no controller, calls lock the pointer for their own duration and fall back
// to a neutral answer once the controller is gone: zero, an empty rectangle, null, false, default
// rules or no action. Two calls may therefore answer differently, so nothing learned before a wait
// should be relied on after it.
class ControllerCardContext final : public ApplicationCardContext {
public:
    explicit ControllerCardContext(std::weak_ptr<WorkspaceController> controller)
        : controller_(std::move(controller)) {}

    std::uint32_t panelWindowNumber() override {
        const auto panel = this->panel();
        return panel ? panel->windowNumber() : 0;
    }
    mac::Rect panelFrame() override {
        const auto panel = this->panel();
        return panel ? panel->frame() : mac::Rect{};
    }
    mac::ScreenRef panelScreen() override {
        const auto panel = this->panel();
        return panel ? panel->screen() : nullptr;
    }
    void orderPanelFront() override {
        if (const auto panel = this->panel()) panel->orderFront();
    }
    ApplicationGroupRules applicationGroupRules() override {
        const auto self = controller_.lock();
        // The rules are copied out, so the caller's value stays valid after the lock on the
        // controller ends.
        return self ? *self->applicationGroups.rules : ApplicationGroupRules{};
    }
    WorkspacePreferences preferences() override {
        const auto self = controller_.lock();
        return self ? *self->preferences : WorkspacePreferences{};
    }
    bool isPinnedOnAll(std::uint64_t fileID) override {
        const auto self = controller_.lock();
        return self && self->isPinnedOnAll(fileID);
    }
    std::optional<mac::Rect> savedSetTargetFrame() override {
        const auto self = controller_.lock();
        return self ? self->savedSetTargetFrame() : std::nullopt;
    }
    void registerApplicationCard(const AXWindowRecord& record, const SavedFileReference& file,
                                 const FileUrl& url) override {
        if (const auto self = controller_.lock()) self->registerApplicationCard(record, file, url);
    }
    void refresh() override {
        if (const auto self = controller_.lock()) self->refresh();
    }
    bool hasManager() override {
        const auto self = controller_.lock();
        return self && self->manager.lock();
    }
    bool belongsToAnotherInstance(std::uint32_t windowID) override {
        const auto self = controller_.lock();
        const auto owner = self ? self->manager.lock() : nullptr;
        // A non-null owner implies a locked self, because the manager is reached only through it;
        // dereferencing self here rests on that.
        return owner && owner->belongsToAnotherInstance(windowID, OfficeKind::applications, *self);
    }
    bool claimSavedSetWindow(std::uint32_t windowID, const std::set<std::uint32_t>& baseline) override {
        const auto self = controller_.lock();
        const auto owner = self ? self->manager.lock() : nullptr;
        return owner && owner->claimSavedSetWindow(windowID, OfficeKind::applications, baseline, *self);
    }
    void releaseWindow(std::uint32_t windowID) override {
        const auto self = controller_.lock();
        if (const auto owner = self ? self->manager.lock() : nullptr) owner->release(windowID, *self);
    }
    // Launch Services' launch without activation: the card's window is brought forward only once it is placed.
    Task<mac::RunningApplicationRef> launchApplication(const FileUrl& url) override {
        auto launch = [path = url.path()](Completion<mac::RunningApplicationRef> done) {
            // The launch error is dropped in the callback: the waiting code gets only the
            // application reference, with no reason for a failure.
            mac::System::current().launchServices().openApplication(
                path, false,
                [done](mac::RunningApplicationRef running, std::optional<mac::LaunchError>) { done(running); });
        };
        auto running = co_await withCompletion<mac::RunningApplicationRef>(std::move(launch));
        co_return running;
    }

private:
    // Returns shared ownership, so the panel lasts through the caller's use of it even if the
    // controller goes away in between.
    std::shared_ptr<WorkspacePanel> panel() const {
        const auto self = controller_.lock();
        return self ? self->panel : nullptr;
    }

    std::weak_ptr<WorkspaceController> controller_;
};

}  // namespace

std::shared_ptr<ApplicationCardContext> WorkspaceController::applicationCardContext() {
    // The controller must already be owned by a shared pointer. Otherwise the weak pointer is
    // empty and the context gives only its neutral answers.
    return std::make_shared<ControllerCardContext>(weak_from_this());
}

}  // namespace zorlan
