// Where the panel window stands: finishing or giving up the placement of a panel opened for a desktop, accepting a
// move to a free desktop, and bringing the panel back to its own desktop with a bounded retry loop.
#include <memory>

#include "MacPlatform/System.hpp"
#include "Zorlan/Panel/WorkspaceController.hpp"
#include "ZorlanFoundation/Localization.hpp"
#include "ZorlanSpaces/DesktopShim.hpp"
#include "ZorlanWindowPlatform/Panel/SpaceTransferService.hpp"

namespace zorlan {

namespace {

constexpr const char* returnFailure =
    "Не удалось вернуть панель на её стол. Перенесите её через Mission Control на свободный стол; управление "
    "документами временно приостановлено.";

// The one ordinary desktop the window is on; none on several, none or a full-screen one.
std::optional<std::uint64_t> returnOrdinaryDesktop(std::uint32_t window) {
    const auto spaces = SpaceTransferService::spaces(window);
    if (spaces.size() != 1 || VRNSpaceType(spaces.front()) != 0) return std::nullopt;
    return spaces.front();
}

// Gives up the return's handle however the loop ends, so a later validation can start a new return.
struct ReturnEnd {
    std::weak_ptr<WorkspaceController> owner;
    ~ReturnEnd() {
        if (const auto self = owner.lock()) self->panelReturnTask.release();
    }
};

Task<void> returnPanel(std::weak_ptr<WorkspaceController> weak, std::uint32_t window, std::uint64_t target) {
    ReturnEnd end{weak};
    bool requested = false;
    for (int attempt = 0;; ++attempt) {
        {
            const auto self = weak.lock();
            if (isCancelled() || !self || self->stopped) co_return;
            if (returnOrdinaryDesktop(window) == target) {
                for (const auto& location : SpaceTransferService::desktopLocations()) {
                    if (location.spaceID != target) continue;
                    self->fitPanel(location.screen);
                    break;
                }
                if (const auto owner = self->manager.lock()) owner->validate(*self);
                self->scheduleRefresh(WorkspaceController::moveRefreshDelay);
                co_return;
            }
            // A request the window server took is not repeated while the window travels.
            if (!requested) requested = returnOrdinaryDesktop(window) && VRNRequestWindowMove(window, target);
        }
        const bool slept = co_await sleepFor(WorkspaceController::panelReturnWait);
        if (!slept) co_return;
        if (attempt + 1 < WorkspaceController::panelReturnChecks) continue;
        const auto self = weak.lock();
        if (!self || self->stopped) co_return;
        if (!self->initialTargetSpace) {
            self->message = L(returnFailure);
        } else if (const auto owner = self->manager.lock()) {
            owner->failInitialPlacement(*self);
        }
        co_return;
    }
}

}  // namespace

void WorkspaceController::finishInitialPlacement() {
    initialTargetSpace.reset();
    updateCloseButton();
    // The panel travelled transparent.
    if (panel) panel->setAlphaValue(managesDocuments ? 1.0 : 0.0);
    fitPanel(nullptr);
    resetMembership();
    settleUntil = now() + moveSettle;
}

void WorkspaceController::fallBackFromInitialPlacement() {
    // The task clears its own handle when it sees the cancellation.
    panelReturnTask.cancel();
    initialTargetSpace.reset();
    if (panel) panel->setAlphaValue(managesDocuments ? 1.0 : 0.0);
    setWorkspaceAvailable(true);
    resetMembership();
    scheduleRefresh(changeRefreshDelay);
}

void WorkspaceController::didAcceptWorkspaceMove() {
    activationTask.cancel();
    windowActivationTask.cancel();
    documentCloseTask.cancel();
    collectionTask.cancel();
    saveCloseTask.cancel();
    savedSetOpenGeneration = Uuid::random();
    savedSetOpenTask.cancel();
    openingSavedSet = false;
    updateCloseButton();
    if (settingsWindow) settingsWindow->close();
    resetMembership();
    settleUntil = now() + moveSettle;
}

void WorkspaceController::requestPanelReturn(std::uint64_t target) {
    // A task cancelled before its first turn never runs its body and so never clears its handle: a finished task
    // counts as none, or no return could ever start again.
    if (!panelReturnTask.isEmpty() && !panelReturnTask.isFinished()) return;
    // The next validation asks again once the button is up.
    if (mac::System::current().pointer().pressedMouseButtons() != 0 || stopped || !panel) return;
    const std::uint32_t window = panel->windowNumber();
    if (window == 0) return;
    panelReturnTask = spawn(returnPanel(weak_from_this(), window, target), "panel return");
}

}  // namespace zorlan
