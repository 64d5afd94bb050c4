// The panel instances: which run, under which numbers and settings stores, which one is addressed, and how they are
// opened, closed, hidden and stopped.
#include "Zorlan/Panel/WorkspaceManager.hpp"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "MacPlatform/System.hpp"
#include "Zorlan/Companion/RemoteWorkspacePublisher.hpp"
#include "Zorlan/Finder/FinderDocumentRouter.hpp"
#include "ZorlanCore/WorkspacePreferences.hpp"
#include "ZorlanFoundation/Localization.hpp"
#include "ZorlanSpaces/DesktopShim.hpp"
#include "ZorlanWindowPlatform/Panel/SpaceTransferService.hpp"

namespace zorlan {

// The constructor is private, which rules out make_shared. Shared ownership from the start is
// required, as weak_from_this gives the instances and the router their link back.
std::shared_ptr<WorkspaceManager> WorkspaceManager::make(Environment environment) {
    return std::shared_ptr<WorkspaceManager>(new WorkspaceManager(std::move(environment)));
}

WorkspaceManager::WorkspaceManager(Environment environment) : environment_(std::move(environment)) {}

// Compares the address as well as the number: a closed instance's number can be given to a later
// one, and the closed one must not pass for it.
bool WorkspaceManager::isRegistered(const WorkspaceController& instance) const {
    const auto found = controllers.find(instance.instanceID);
    return found != controllers.end() && found->second.get() == &instance;
}

// Picks the store in order: the provider when set, the standard store for number 1, and a numbered
// suite for the rest. The result can be null, and the callers then give up without making an
// instance.
std::shared_ptr<UserDefaults> WorkspaceManager::settingsStore(int instanceID, const UserDefaults* seedFrom) const {
    if (profileProvider) return profileProvider(instanceID);
    if (instanceID == 1) return UserDefaults::standard().shared_from_this();
    auto store = UserDefaults::suite(WorkspaceInstancePreferences::suiteName(instanceID));
    // Seeding marks the suite, so a suite seeded before (its number used by an earlier instance) keeps its values.
    if (store && seedFrom) WorkspaceInstancePreferences::seed(*store, *seedFrom);
    return store;
}

// Only builds the instance. The caller still has to assign its desktop in the registry, put it
// into controllers and start it, in that order.
std::shared_ptr<WorkspaceController> WorkspaceManager::makeInstance(int instanceID,
                                                                    std::shared_ptr<UserDefaults> defaults) {
    WorkspaceController::Collaborators collaborators;
    if (environment_.collaborators) collaborators = environment_.collaborators();
    WorkspaceEnvironment instanceEnvironment;
    if (environment_.instanceEnvironment) instanceEnvironment = environment_.instanceEnvironment();
    // The instance gets the manager weakly, since the manager owns it through controllers; a
    // strong link back would keep both alive for good.
    return WorkspaceController::make(instanceID, std::move(defaults), weak_from_this(), managesDocuments,
                                     std::move(collaborators), std::move(instanceEnvironment));
}

// Makes the router on first use and keeps it. The pointer stays owned by the manager, and it is
// null when the supplied factory returned nothing, which is why callers test it.
FinderDocumentRouting* WorkspaceManager::finderRouter() {
    if (finderRouter_) return finderRouter_.get();
    if (environment_.makeFinderRouter) {
        finderRouter_ = environment_.makeFinderRouter(weak_from_this());
    } else {
        // The router reads windows through a reader of its own, over the same sources as the instances.
        OfficeWindowService::Sources office;
        if (environment_.collaborators) office = environment_.collaborators().office;
        finderRouter_ = FinderDocumentRouter::make(weak_from_this(), std::move(office));
    }
    return finderRouter_.get();
}

// ---- Which instance is addressed ----

std::shared_ptr<WorkspaceController> WorkspaceManager::current() const {
    // Preference runs from the last used instance if active, to the lowest-numbered active one,
    // then the last used even if inactive, then the lowest number. With currentID 2 inactive and 1
    // and 3 active, the answer is 1.
    const auto currentOne = controllers.find(currentID);
    if (currentOne != controllers.end() && currentOne->second->workspaceIsActive()) return currentOne->second;
    for (const auto& [number, instance] : controllers)
        if (instance->workspaceIsActive()) return instance;
    if (currentOne != controllers.end()) return currentOne->second;
    return controllers.empty() ? nullptr : controllers.begin()->second;
}

// Looks first for active panels on the screen that contains the click, so a click in the Dock of
// one display does not bring up a panel on another while a local one exists.
std::shared_ptr<WorkspaceController> WorkspaceManager::dockTarget(mac::Point point) const {
    std::vector<std::shared_ptr<WorkspaceController>> candidates;
    for (const auto& [number, instance] : controllers) {
        if (!instance->workspaceIsActive()) continue;
        const auto screen = instance->panelScreen();
        if (screen && screen->frame.contains(point)) candidates.push_back(instance);
    }
    // With instances 1 and 3 on the clicked screen, currentID 3 gives 3, while currentID 2 gives
    // 1, since the map yields candidates in rising number order.
    if (!candidates.empty()) {
        for (const auto& candidate : candidates)
            if (candidate->instanceID == currentID) return candidate;
        return candidates.front();
    }
    // No active panel is on that screen. The fallback does not ask for an active one, so a click
    // still reaches an instance as long as one exists.
    const auto currentOne = controllers.find(currentID);
    if (currentOne != controllers.end()) return currentOne->second;
    return controllers.empty() ? nullptr : controllers.begin()->second;
}

// Goes through the registry's slots, not the panels' actual positions. The answer is null both for
// a free desktop and for a slot whose instance is not in the map.
std::shared_ptr<WorkspaceController> WorkspaceManager::instance(std::uint64_t spaceID) const {
    for (const auto& [number, slot] : registry.slots()) {
        if (slot.spaceID != spaceID) continue;
        const auto found = controllers.find(number);
        return found == controllers.end() ? nullptr : found->second;
    }
    return nullptr;
}

// The map is ordered by number, so its first entry is the lowest.
std::shared_ptr<WorkspaceController> WorkspaceManager::lowestInstance() {
    return controllers.empty() ? nullptr : controllers.begin()->second;
}

// ---- Starting, opening and closing ----

void WorkspaceManager::start(const mac::ScreenRef& screen, std::optional<std::uint64_t> targetSpace) {
    // Set before the settings store is tried: if that fails, the panel side still counts as hosted
    // and a later openPanel is not turned away for that reason.
    hostActive = true;
    managementSuspended = false;
    auto defaults = settingsStore(1, nullptr);
    if (!defaults) return;

    const auto screens = mac::System::current().screens().screens();
    mac::ScreenRef savedScreen;
    // The display is remembered by UUID; when none of the connected screens carries it, the saved
    // choice is simply passed over.
    if (const auto uuid = defaults->string("panelDisplayUUID")) {
        for (const auto& each : screens) {
            if (SpaceTransferService::displayUUID(*each) == *uuid) {
                savedScreen = each;
                break;
            }
        }
    }
    // A screen handed in wins over the remembered one, and the first screen is the last resort.
    // With no screens at all, chosen stays null.
    mac::ScreenRef chosen = screen ? screen : savedScreen;
    // The main screen is listed first, so it stands for the first screen too.
    if (!chosen && !screens.empty()) chosen = screens.front();

    std::optional<std::uint64_t> target = targetSpace;
    // Without a given target the instance takes the desktop now showing on the chosen screen. This
    // is skipped when the desktop functions are unavailable, and the instance then starts without
    // a target.
    if (!target && chosen && VRNSpacesAvailable()) {
        for (const auto& location : SpaceTransferService::desktopLocations()) {
            if (location.screen == chosen && location.isActive) {
                target = location.spaceID;
                break;
            }
        }
    }

    // A second start (the panel side started again while instance 1 still runs) replaces instance 1: the earlier
    // one stops first and gives up its slot, so none of its timers, observers or its window lives on.
    if (const auto earlier = controllers.find(1); earlier != controllers.end()) {
        const auto replaced = earlier->second;  // held until it has stopped: the map may be its last owner
        registry.remove(1);
        controllers.erase(earlier);
        replaced->stop();
    }
    auto instance = makeInstance(1, std::move(defaults));
    // Registered before start, so a call the instance makes back to the manager while starting
    // finds it under its number.
    controllers[1] = instance;
    // A desktop the registry refuses (the strip reserved it, say) is not the instance's: it starts without a target
    // and its first validation meets that desktop as a conflict instead of acting there.
    if (target && !registry.assign({1, *target, instance->enabledGroups()})) target.reset();
    instance->start(chosen, target);
    remoteControllersChanged();
    if (auto* router = finderRouter()) router->start();
}

std::optional<int> WorkspaceManager::openInstance(const mac::ScreenRef& screen, std::uint64_t spaceID,
                                                  const UserDefaults* seedFrom) {
    // Takes the lowest free number, so a closed instance's number is reused: with 1 and 3 running,
    // the next is 2.
    int number = 1;
    while (controllers.contains(number)) ++number;
    auto defaults = settingsStore(number, seedFrom);
    if (!defaults) return std::nullopt;
    auto instance = makeInstance(number, std::move(defaults));
    // The registry is asked before the map is changed, so a refused desktop leaves no
    // half-registered instance behind. The instance has to exist by now because its enabled groups
    // go into the slot.
    if (!registry.assign({number, spaceID, instance->enabledGroups()})) return std::nullopt;
    controllers[number] = instance;
    instance->start(screen, spaceID);
    remoteControllersChanged();
    // The second panel changes the title of the first one too, so the labels of all instances are
    // redone.
    updateInstanceLabels();
    logger.notice("Instance opened id=" + std::to_string(number) + " target=" + std::to_string(spaceID));
    return number;
}

// Opens a further panel on a free desktop and reports through the message of the addressed
// instance, since no new panel exists to show a refusal.
void WorkspaceManager::openAnotherInstance() {
    if (managementSuspended) return;
    const auto addressed = current();
    if (!addressed) return;
    if (!VRNSpacesAvailable()) {
        addressed->message =
            L("На этой версии macOS дополнительные экземпляры недоступны: нельзя надёжно определить "
              "и закрепить рабочие столы.");
        return;
    }
    // Validation may change which panels are available; every instance is asked before any is looked at.
    std::vector<std::shared_ptr<WorkspaceController>> instances;
    for (const auto& [number, instance] : controllers) instances.push_back(instance);
    for (const auto& instance : instances) validate(*instance);
    const bool allPlaced = std::all_of(instances.begin(), instances.end(),
                                       [](const auto& instance) { return *instance->workspaceAvailable; });
    // Both conditions guard against choosing a desktop while another panel's place is unsettled.
    // An instance that started without a target has no slot, so two controllers with one slot also
    // means wait.
    if (!allPlaced || registry.slots().size() != controllers.size()) {
        addressed->message = L("Дождитесь завершения переноса панелей и повторите запуск экземпляра.");
        return;
    }

    std::vector<SpaceTransferService::DesktopLocation> free;
    // A desktop counts as free when the registry has no occupant for it; windows standing there do
    // not matter.
    for (const auto& location : SpaceTransferService::desktopLocations())
        if (!registry.occupant(location.spaceID)) free.push_back(location);
    if (free.empty()) {
        addressed->message =
            L("Все рабочие столы уже заняты Zorlan. Создайте ещё один стол в Mission Control и повторите.");
        return;
    }
    const auto addressedScreen = addressed->panel ? addressed->panel->screen() : nullptr;
    // Prefers a free desktop that is showing on some display, then one on the addressed panel's
    // display, then the first in the list. The list is not empty here, so the last choice exists.
    auto chosen = std::find_if(free.begin(), free.end(), [](const auto& location) { return location.isActive; });
    if (chosen == free.end() && addressedScreen)
        chosen = std::find_if(free.begin(), free.end(),
                              [&](const auto& location) { return location.screen == addressedScreen; });
    if (chosen == free.end()) chosen = free.begin();

    // The addressed instance's settings seed the new one, so it begins with the same choices
    // unless its suite was seeded before.
    const auto opened = openInstance(chosen->screen, chosen->spaceID, addressed->workspaceDefaults.get());
    if (opened) {
        addressed->message = L("Экземпляр %1$@ открыт на другом рабочем столе. Перейдите к нему через Mission Control.",
                               std::to_string(*opened));
    }
}

// Opens a panel on the very desktop asked for. It returns false when the panel side is not hosted,
// the desktop is taken, or a store or slot cannot be had.
bool WorkspaceManager::openPanel(std::uint64_t spaceID, const mac::ScreenRef& screen) {
    if (!hostActive || registry.occupant(spaceID)) return false;
    managementSuspended = false;
    // With panels already running the new one gets the lowest free number and is seeded from the
    // addressed one; otherwise it becomes instance 1 on its own store.
    if (!controllers.empty()) {
        const auto addressed = current();
        return openInstance(screen, spaceID, addressed ? addressed->workspaceDefaults.get() : nullptr).has_value();
    }
    auto defaults = settingsStore(1, nullptr);
    if (!defaults) return false;
    auto instance = makeInstance(1, std::move(defaults));
    if (!registry.assign({1, spaceID, instance->enabledGroups()})) return false;
    controllers[1] = instance;
    instance->start(screen, spaceID);
    remoteControllersChanged();
    // The router is shared by the instances, so it is started here with the first of them; the
    // path through openInstance leaves it alone.
    if (auto* router = finderRouter()) router->start();
    updateInstanceLabels();
    return true;
}

// Shared part of both ways to close. The instance leaves the registry and the map before it stops,
// so calls it makes back while stopping, such as release, find it unregistered and change nothing.
void WorkspaceManager::close(WorkspaceController& instance) {
    if (!isRegistered(instance)) return;
    const int number = instance.instanceID;
    // Held until the instance has stopped: the map may have been its last owner.
    const auto keep = controllers[number];
    registry.remove(number);
    controllers.erase(number);
    remoteControllersChanged();
    keep->stop();
    // Moves the last-used mark off the closed number: closing current 2 out of 1, 2 and 3 gives 1.
    // With no instance left it returns to 1, the number the next panel gets.
    if (number == currentID) currentID = controllers.empty() ? 1 : controllers.begin()->first;
    updateInstanceLabels();
    // The closed instance may have been the lowest, so the one that is lowest now is offered the
    // permission setup.
    if (const auto lowest = lowestInstance()) lowest->enablePermissionSetupIfOwner();
}

// The user's way to close. It is ignored while management is suspended or documents are changing,
// and it reports when the last panel has gone.
void WorkspaceManager::requestClose(WorkspaceController& instance) {
    if (managementSuspended || !isRegistered(instance) || instance.mutatingDocuments()) return;
    close(instance);
    if (controllers.empty() && onLastInstanceClosed) onLastInstanceClosed();
}

// Differs from requestClose in two ways: it works while management is suspended, and it does not
// call onLastInstanceClosed. The result tells the caller whether the panel was really closed.
bool WorkspaceManager::closeForStrip(WorkspaceController& instance) {
    if (!isRegistered(instance) || instance.mutatingDocuments()) return false;
    close(instance);
    return true;
}

// Numbers appear only while there is something to tell apart. One panel is titled Zorlan; with a
// second, both carry their number, and the plain title returns when one closes.
void WorkspaceManager::updateInstanceLabels() {
    const bool several = controllers.size() > 1;
    for (const auto& [number, instance] : controllers) {
        instance->showsInstanceNumber = several;
        if (instance->panel) instance->panel->setTitle(several ? "Zorlan — " + std::to_string(number) : "Zorlan");
    }
}

void WorkspaceManager::release(std::uint32_t windowID, WorkspaceController& instance) {
    if (isRegistered(instance)) registry.release(windowID, instance.instanceID);
}

// ---- Hiding, suspension and stop ----

void WorkspaceManager::setApplicationHidden(bool hidden) {
    if (managementSuspended) return;
    // The loop runs over a copy, which keeps the instances alive and the iteration valid should a
    // presentation change alter controllers.
    std::vector<std::shared_ptr<WorkspaceController>> instances;
    for (const auto& [number, instance] : controllers) instances.push_back(instance);
    for (const auto& instance : instances) {
        if (instance->applicationHidden == hidden) continue;
        if (hidden) {
            // A desktop recorded earlier (the panel is minimised) stays: it is where the panel belongs.
            if (!instance->presentationSpaceID && instance->panel)
                instance->presentationSpaceID = SpaceTransferService::desktop(instance->panel->windowNumber());
            instance->applicationHidden = true;
        } else {
            instance->applicationHidden = false;
            // A panel that is still minimised keeps its recorded desktop after the application is
            // shown again, because it has not yet returned to the screen.
            if (!*instance->panelMinimized && !(instance->panel && instance->panel->isMiniaturized()))
                instance->presentationSpaceID.reset();
        }
        // Called after the flag and the recorded desktop are set, so the presentation is worked
        // out from the new state.
        instance->changePanelPresentation();
    }
}

void WorkspaceManager::resumeManagement() {
    if (!managementSuspended) return;
    // Cleared before the instances resume, since managementIsSuspended would otherwise still
    // answer true to anything they ask on the way.
    managementSuspended = false;
    std::vector<std::shared_ptr<WorkspaceController>> instances;
    for (const auto& [number, instance] : controllers) instances.push_back(instance);
    for (const auto& instance : instances) instance->resumeManagement();
    if (auto* router = finderRouter()) router->start();
    if (remoteWorkspace) {
        remoteWorkspace->controllersChanged();
        remoteWorkspace->rebuild();
    }
}

// Shuts down from the outside in: first the companion link and the router, which work on the
// instances, then the instances, and the registry last. With hostActive false, openPanel refuses
// until the next start.
void WorkspaceManager::stop() {
    hostActive = false;
    managementSuspended = false;
    stopRemoteWorkspace();
    if (finderRouter_) finderRouter_->stop();
    // The instances are moved out before they stop, so a call back into the manager meets an empty
    // map instead of changing the one being walked. The clear is needed because a moved-from map
    // has no guaranteed content.
    auto instances = std::move(controllers);
    controllers.clear();
    for (const auto& [number, instance] : instances) instance->stop();
    registry = WorkspaceRegistry();
}

// ---- Registry questions of the instances ----

bool WorkspaceManager::isReservedElsewhere(std::uint32_t windowID, int instanceID) const {
    return registry.isReservedElsewhere(windowID, instanceID);
}

std::optional<int> WorkspaceManager::owner(std::optional<std::uint64_t> spaceID, const DocumentGroup& group) const {
    return registry.owner(spaceID, group);
}

// Keeps the slot in step when an instance's enabled groups change, as owner answers by desktop and
// group.
void WorkspaceManager::updateGroups(const std::set<DocumentGroup>& groups, int instanceID) {
    registry.updateGroups(groups, instanceID);
}

}  // namespace zorlan
