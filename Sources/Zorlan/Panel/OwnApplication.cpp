/*
 * Passes hiding, unhiding and activating on to the workspace's entry for this process, looked up
 * afresh on every call; without such an entry the actions do nothing and isHidden answers false.
 */
#include "Zorlan/Panel/OwnApplication.hpp"

#include "MacPlatform/System.hpp"

namespace zorlan {

namespace {

mac::RunningApplicationRef own() {
    auto& workspace = mac::System::current().workspace();
    return workspace.runningApplication(workspace.ownProcessIdentifier());
}

}  // namespace

bool OwnApplication::isHidden() const {
    const auto application = own();
    return application && application->isHidden();
}

void OwnApplication::unhide() {
    if (const auto application = own()) application->unhide();
}

void OwnApplication::hide() {
    if (const auto application = own()) application->hide();
}

void OwnApplication::activate() {
    if (const auto application = own()) application->activate(activateIgnoringOtherApps);
}

}  // namespace zorlan
