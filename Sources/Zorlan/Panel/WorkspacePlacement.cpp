// Where an instance may act and which windows it may take: validation of a panel's desktop before every pass and
// action, the conflict with another instance's desktop, and window claims through the registry.
#include <algorithm>
#include <string>
#include <vector>

#include "Zorlan/Panel/WorkspaceManager.hpp"
#include "ZorlanFoundation/Localization.hpp"
#include "ZorlanWindowPlatform/Panel/SpaceTransferService.hpp"

namespace zorlan {

namespace {

// An instance that holds no slot gives an empty result, which lets callers use one comparison for
// both "no desktop" and "another desktop".
std::optional<std::uint64_t> slotSpace(const WorkspaceRegistry& registry, int instanceID) {
    const auto found = registry.slots().find(instanceID);
    if (found == registry.slots().end()) return std::nullopt;
    return found->second.spaceID;
}

}  // namespace

// Decides where the panel stands and whether its instance may act there. This is no plain query:
// it can assign a slot, ask for the panel's return or hide the panel. The first matching case
// wins: a recorded desktop, a pending initial target, the desktop read from the window, then no
// single desktop. Only the guard on the next line leaves the availability untouched.
bool WorkspaceManager::validate(WorkspaceController& instance) {
    if (!isRegistered(instance) || !instance.panel || instance.panel->windowNumber() == 0) return false;
    const int number = instance.instanceID;

    // A minimised or hidden panel is on no desktop; the one recorded when it left the screen stands for it.
    if (const auto recorded = instance.presentationSpaceID) {
        // The slot must still name the recorded desktop and that desktop must still exist. With 7
        // recorded and 7 in the slot but only 3 and 5 left as user desktops, the instance is
        // unavailable.
        const bool available =
            slotSpace(registry, number) == recorded && SpaceTransferService::userSpaces().contains(*recorded);
        instance.setWorkspaceAvailable(available);
        return available;
    }

    const auto desktop = SpaceTransferService::desktop(instance.panel->windowNumber());
    const auto target = instance.initialTargetSpace;
    if (desktop && target) {
        // While a target is pending it alone decides, and the occupant check further down is not
        // reached.
        if (*desktop == *target) {
            instance.finishInitialPlacement();
            instance.setWorkspaceAvailable(true);
            return true;
        }
        instance.setWorkspaceAvailable(false);
        instance.requestPanelReturn(*target);
        return false;
    }
    if (desktop) {
        const auto occupant = registry.occupant(*desktop);
        if (!occupant || *occupant == number) {
            // Read before assign stores the new desktop, or the move could not be noticed. A slot
            // of 3 with the panel now on 5 reports a move; a first assignment has no previous
            // desktop and reports none.
            const auto previous = slotSpace(registry, number);
            registry.assign({number, *desktop, instance.enabledGroups()});
            instance.setWorkspaceAvailable(true);
            if (previous && *previous != *desktop) instance.didAcceptWorkspaceMove();
            return true;
        }
        hideForConflict(instance, occupant);
        return false;
    }
    if (target) {
        instance.setWorkspaceAvailable(false);
        instance.requestPanelReturn(*target);
        return false;
    }
    // On several desktops, on none or on a full-screen one: a lone instance may still work there until it has a
    // desktop of its own; among several, nobody could tell whose windows it would take.
    const bool available = controllers.size() == 1 && !slotSpace(registry, number);
    instance.setWorkspaceAvailable(available);
    return available;
}

// The caller must have checked that the panel exists, as validate does. Availability is withdrawn
// first, then the panel is sent to its own desktop or, failing that, to a free one.
void WorkspaceManager::hideForConflict(WorkspaceController& instance, std::optional<int> occupant) {
    instance.setWorkspaceAvailable(false);
    instance.hiddenForWorkspaceConflict = true;
    instance.panel->setAlphaValue(0);
    if (instance.settingsWindow) instance.settingsWindow->close();
    instance.message = L("Этот рабочий стол занят другим экземпляром Zorlan. Панель возвращается на прежний стол.");

    if (occupant) {
        const auto holder = controllers.find(*occupant);
        // A notice already on show is kept, so validations repeated during the return do not
        // replace it.
        if (holder != controllers.end() && !*holder->second->operationNotice) {
            holder->second->operationNotice = OperationNotice{
                .id = Uuid::random(),
                .title = L("Этот рабочий стол занят"),
                .detail = L("Экземпляр %1$@ возвращается на свой стол.", std::to_string(instance.instanceID)),
                .warning = true,
                .needsAutomation = false,
            };
        }
    }

    const int number = instance.instanceID;
    if (const auto own = slotSpace(registry, number); own && SpaceTransferService::userSpaces().contains(*own)) {
        instance.requestPanelReturn(*own);
        return;
    }
    for (const auto& location : SpaceTransferService::desktopLocations()) {
        if (registry.occupant(location.spaceID)) continue;
        // The slot is taken before the panel arrives, so that another instance looking for a free
        // desktop passes over this one.
        registry.assign({number, location.spaceID, instance.enabledGroups()});
        instance.requestPanelReturn(location.spaceID);
        return;
    }
    // No desktop is free: the panel stays hidden until a later validation finds one.
}

bool WorkspaceManager::collectionContextValid() {
    std::vector<std::shared_ptr<WorkspaceController>> instances;
    // The loop runs over copies, because validate calls into the instances; each stays alive and
    // the iteration does not depend on the map.
    for (const auto& [number, instance] : controllers) instances.push_back(instance);
    bool valid = true;
    for (const auto& instance : instances) valid = validate(*instance) && valid;  // every instance, always
    // A lone instance without a desktop of its own passes validate, yet 0 slots against 1
    // controller still makes the context invalid for collecting.
    return valid && registry.slots().size() == controllers.size();
}

bool WorkspaceManager::canChooseScreen(const mac::ScreenRef& screen, WorkspaceController& instance) {
    for (const auto& location : SpaceTransferService::desktopLocations()) {
        if (location.screen != screen || !location.isActive) continue;
        const auto occupant = registry.occupant(location.spaceID);
        // The first active desktop listed for the screen settles the answer.
        return !occupant || *occupant == instance.instanceID;
    }
    // The screen shows none of the listed desktops, so there is no occupant to ask about; only a
    // lone instance may choose it.
    return controllers.size() == 1;
}

void WorkspaceManager::failInitialPlacement(WorkspaceController& instance) {
    if (!isRegistered(instance)) return;
    if (controllers.size() == 1) {
        // The slot has to go before validate runs, since its last case admits a lone instance only
        // when it has no slot.
        registry.remove(instance.instanceID);
        instance.fallBackFromInitialPlacement();
        validate(instance);
        // Set after validate, which may write a conflict message of its own.
        instance.message =
            L("Не удалось назначить выбранный рабочий стол. Панель работает в прежнем режиме; "
              "дополнительные экземпляры доступны после определения её стола.");
        return;
    }
    // Copied because the instance is not touched again once it is closed.
    const int number = instance.instanceID;
    close(instance);
    if (const auto addressed = current()) {
        addressed->message =
            L("Не удалось разместить экземпляр %1$@ на свободном столе. Другие панели и документы "
              "остались на месте.",
              std::to_string(number));
    }
}

// Asks the registry without taking the window. The context check validates all instances first, so
// even this question can move or hide panels.
bool WorkspaceManager::canCollect(std::uint32_t windowID, OfficeKind kind, WorkspaceController& instance) {
    if (!isRegistered(instance) || !collectionContextValid()) return false;
    return registry.mayCollect(windowID, instance.group(windowID, kind), SpaceTransferService::desktop(windowID),
                               instance.instanceID);
}

bool WorkspaceManager::claim(std::uint32_t windowID, OfficeKind kind, WorkspaceController& instance) {
    if (!isRegistered(instance) || !collectionContextValid()) return false;
    return registry.claim(windowID, instance.group(windowID, kind), SpaceTransferService::desktop(windowID),
                          instance.instanceID);
}

// Claims a window only while a saved set is being opened and no collecting or closing is under
// way.
bool WorkspaceManager::claimSavedSetWindow(std::uint32_t windowID, OfficeKind kind,
                                           const std::set<std::uint32_t>& baseline, WorkspaceController& instance) {
    if (!isRegistered(instance) || !collectionContextValid()) return false;
    if (!*instance.openingSavedSet || *instance.collectingWindows || *instance.closingDocuments ||
        *instance.requestingDocumentClose)
        return false;
    const auto group = instance.group(windowID, kind);
    if (!instance.preferences->isEnabled(group)) return false;
    const auto desktop = SpaceTransferService::desktop(windowID);
    if (!desktop) return false;
    const int number = instance.instanceID;
    const bool existed = baseline.contains(windowID);
    // An application window that was there before the opening is not taken from a desktop held by
    // another instance.
    if (kind == OfficeKind::applications && existed) {
        const auto occupant = registry.occupant(*desktop);
        if (occupant && *occupant != number) return false;
    }
    // A window in the baseline goes through the ordinary claim with its desktop; a new one is
    // judged against the baseline instead.
    if (existed) return registry.claim(windowID, group, desktop, number);
    return registry.claimFinderOpen(windowID, baseline, group, number);
}

// Reads the registry without validating anything. A window with no owner counts as belonging to
// nobody, so the result is false.
bool WorkspaceManager::belongsToAnotherInstance(std::uint32_t windowID, OfficeKind kind,
                                                const WorkspaceController& instance) const {
    const auto holder = registry.owner(SpaceTransferService::desktop(windowID), instance.group(windowID, kind));
    return holder && *holder != instance.instanceID;
}

}  // namespace zorlan
