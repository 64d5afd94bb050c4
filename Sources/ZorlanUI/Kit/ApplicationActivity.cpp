/*
 * Turns the workspace's activation notifications into a call each time another process becomes
 * active. The subscription owns the handler and the observer holds it weakly, so ending the
 * subscription also ends the calls.
 */
#include "ZorlanUI/Kit/ApplicationActivity.hpp"

#include <memory>

#include "MacPlatform/NotificationCenter.hpp"
#include "MacPlatform/System.hpp"
#include "MacPlatform/Workspace.hpp"

namespace zorlan::ui {

Subscription observeResignActive(std::function<void()> handler) {
    auto& workspace = mac::System::current().workspace();
    mac::NotificationCenter& center = workspace.notificationCenter();
    const std::int32_t own = workspace.ownProcessIdentifier();
    auto shared = std::make_shared<std::function<void()>>(std::move(handler));
    const auto token = center.addObserver(
        mac::NSWorkspaceDidActivateApplicationNotification,
        [weak = std::weak_ptr<std::function<void()>>(shared), own](const mac::Notification& notification) {
            // A notification without an application is ignored, as is one about this process.
            if (!notification.application || notification.application->processIdentifier() == own) return;
            const auto alive = weak.lock();
            if (!alive || !*alive) return;
            const auto call = *alive;  // the handler may end the observation
            call();
        });
    // Emptying the handler first makes a late notification stop at the check above. The center is
    // held by reference and must outlive the subscription.
    return Subscription([&center, token, shared]() mutable {
        *shared = nullptr;
        center.removeObserver(token);
    });
}

}  // namespace zorlan::ui
