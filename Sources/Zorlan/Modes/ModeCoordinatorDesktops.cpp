// Which desktop runs which mode: the strip desktops of the home file and of this run, their reservations in the
// panel registry, the mode the user looks at and the screen the strip works on.
#include <algorithm>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "MacPlatform/Pointer.hpp"
#include "MacPlatform/System.hpp"
#include "Zorlan/Modes/ModeCoordinator.hpp"
#include "Zorlan/Panel/WorkspaceManager.hpp"
#include "ZorlanFoundation/UserDefaults.hpp"
#include "ZorlanWindowPlatform/Panel/SpaceTransferService.hpp"

namespace zorlan {

namespace {

std::optional<StripWorkspaceKey> modeDesktopKeyOf(const NativeWorkspaceIdentity& identity) {
    if (!identity.displayUUID || !identity.spaceUUID) return std::nullopt;
    return StripWorkspaceKey{*identity.displayUUID, *identity.spaceUUID};
}

std::vector<mac::ScreenRef> modeConnectedScreens() {
    return mac::System::current().screens().screens();
}

}  // namespace

bool ModeCoordinator::allowsStrip(const NativeWorkspaceIdentity& identity) const {
    // Given back to the panel this run, whatever the home file could be made to say.
    if (clearedHomeSpaces_.contains(identity.spaceID)) return false;
    if (liveHomeSpaceIDs_.contains(identity.spaceID)) return true;
    const auto key = modeDesktopKeyOf(identity);
    return key && homePreferences_.workspaces().contains(*key);
}

bool ModeCoordinator::stripDesktopExists() const {
    if (!liveHomeSpaceIDs_.empty()) return true;
    return !homesWithoutCleared().empty();
}

StripWorkspaceKeySet ModeCoordinator::homesWithoutCleared() const {
    StripWorkspaceKeySet keys = homePreferences_.workspaces();
    for (const auto& [spaceID, key] : clearedHomeSpaces_)
        if (key) keys.erase(*key);
    return keys;
}

std::optional<NativeWorkspaceIdentity> ModeCoordinator::desktop(std::optional<std::uint64_t> spaceID) {
    if (spaceID) {
        for (const auto& identity : workspaces().liveWorkspaces())
            if (identity.spaceID == *spaceID) return identity;
        return std::nullopt;
    }
    const mac::ScreenRef screen = screenUnderPointer();
    if (!screen) return std::nullopt;
    return workspaces().activeIdentity(*screen);
}

bool ModeCoordinator::commitHomes(StripWorkspaceKeySet keys) {
    if (keys.size() > StripHomePreferences::maximumWorkspaces) std::erase_if(keys, goneDesktopTest());
    return homePreferences_.commit(keys);
}

std::function<bool(const StripWorkspaceKey&)> ModeCoordinator::goneDesktopTest() {
    // Space UUIDs never come back: a key on a connected display whose Space is not live any more names a desktop
    // that was removed. Keys of displays not connected now may return with their display. Only a complete reading
    // tells a Space is gone: while the displays change nothing is, and a display whose desktops are not listed, or
    // listed without their UUIDs, keeps its keys as if it were not connected.
    StripWorkspaceRuntime& runtime = workspaces();
    if (runtime.displaysChanging()) return [](const StripWorkspaceKey&) { return false; };
    std::unordered_map<std::string, bool> listedDisplays;  // display UUID → every desktop came with its UUID
    std::unordered_set<std::string> liveSpaces;
    for (const auto& identity : runtime.liveWorkspaces()) {
        if (!identity.displayUUID) continue;
        bool& whole = listedDisplays.try_emplace(identity.displayUUID->uuidString(), true).first->second;
        if (identity.spaceUUID)
            liveSpaces.insert(identity.spaceUUID->uuidString());
        else
            whole = false;
    }
    std::unordered_set<std::string> completeDisplays;
    for (const auto& screen : modeConnectedScreens())
        if (const auto number = mac::screenNumber(*screen))
            if (const auto uuid = mac::System::current().screens().displayUUID(*number)) {
                const auto listed = listedDisplays.find(uuid->uuidString());
                if (listed != listedDisplays.end() && listed->second) completeDisplays.insert(listed->first);
            }
    return [completeDisplays = std::move(completeDisplays), liveSpaces = std::move(liveSpaces)](
               const StripWorkspaceKey& key) {
        return completeDisplays.contains(key.display.uuidString()) && !liveSpaces.contains(key.space.uuidString());
    };
}

bool ModeCoordinator::markStrip(const NativeWorkspaceIdentity& identity, bool strip) {
    bool result = true;
    const auto key = modeDesktopKeyOf(identity);
    if (key) {
        if (strip) {
            // Keys whose removal failed earlier this run are dropped now, with this write.
            StripWorkspaceKeySet keys = homesWithoutCleared();
            keys.insert(*key);
            if (keys != homePreferences_.workspaces()) result = commitHomes(std::move(keys));
        } else if (homePreferences_.workspaces().contains(*key)) {
            StripWorkspaceKeySet keys = homesWithoutCleared();
            keys.erase(*key);
            result = commitHomes(std::move(keys));
        }
    }
    if (strip) {
        liveHomeSpaceIDs_.insert(identity.spaceID);
        clearedHomeSpaces_.erase(identity.spaceID);
    } else {
        liveHomeSpaceIDs_.erase(identity.spaceID);
        clearedHomeSpaces_[identity.spaceID] = key;
    }
    syncStripReservations();
    refreshGlow();
    return result;
}

std::unordered_set<std::uint64_t> ModeCoordinator::stripSpaceIDs() {
    std::unordered_set<std::uint64_t> ids = liveHomeSpaceIDs_;
    for (const auto& identity : workspaces().liveWorkspaces())
        if (allowsStrip(identity)) ids.insert(identity.spaceID);
    return ids;
}

void ModeCoordinator::syncStripReservations() {
    const auto ids = stripSpaceIDs();
    WorkspaceRegistry& registry = panel_.manager().registry;
    for (auto it = reservedStripSpaces_.begin(); it != reservedStripSpaces_.end();) {
        if (ids.contains(*it)) {
            ++it;
            continue;
        }
        registry.releaseForeign(*it);
        it = reservedStripSpaces_.erase(it);
    }
    // A Space a panel still stands on is refused now and tried again at the next synchronisation.
    for (const std::uint64_t id : ids)
        if (!reservedStripSpaces_.contains(id) && registry.reserveForeign(id)) reservedStripSpaces_.insert(id);
}

void ModeCoordinator::adoptPanelHomes() {
    if (auto ids = panel_.homeSpaceIDs(); !ids.empty()) liveHomeSpaceIDs_ = std::move(ids);
    StripWorkspaceKeySet keys;
    for (const auto& identity : workspaces().workspaceIdentities(liveHomeSpaceIDs_))
        if (const auto key = modeDesktopKeyOf(identity)) keys.insert(*key);
    if (keys.empty() && homePreferences_.workspaces().empty() && liveHomeSpaceIDs_.empty()) {
        if (const mac::ScreenRef screen = panelScreen()) {
            if (const auto identity = workspaces().activeIdentity(*screen)) {
                liveHomeSpaceIDs_ = {identity->spaceID};
                if (const auto key = modeDesktopKeyOf(*identity)) keys.insert(*key);
            }
        }
    }
    if (keys.empty()) return;
    StripWorkspaceKeySet homes = homePreferences_.workspaces();
    homes.insert(keys.begin(), keys.end());
    if (homes != homePreferences_.workspaces() && !commitHomes(std::move(homes)))
        setNotice("Не удалось сохранить рабочий стол Ленты. До перезапуска Лента работает на столе панели.");
}

void ModeCoordinator::refreshCurrentMode() {
    const auto identity = desktop(std::nullopt);
    mode.setIfChanged(identity && allowsStrip(*identity) ? WorkspaceMode::strip : WorkspaceMode::panel);
}

mac::ScreenRef ModeCoordinator::screenUnderPointer() const {
    const auto screens = modeConnectedScreens();
    const mac::Point pointer = mac::System::current().pointer().mouseLocation();
    for (const auto& each : screens)
        if (each->frame.contains(pointer)) return each;
    // The main screen is listed first.
    return screens.empty() ? nullptr : screens.front();
}

mac::ScreenRef ModeCoordinator::preferredStripScreen() {
    if (requestedStripDisplayID_)
        if (mac::ScreenRef requested = screen(*requestedStripDisplayID_)) return requested;
    const auto screens = modeConnectedScreens();
    for (const auto& each : screens) {
        if (!mac::screenNumber(*each)) continue;
        const auto identity = workspaces().activeIdentity(*each);
        if (identity && allowsStrip(*identity)) return each;
    }
    return screenUnderPointer();
}

mac::ScreenRef ModeCoordinator::screen(std::uint32_t displayID) const {
    for (const auto& each : modeConnectedScreens())
        if (mac::screenNumber(*each) == displayID) return each;
    return nullptr;
}

mac::ScreenRef ModeCoordinator::panelScreen() const {
    const auto screens = modeConnectedScreens();
    if (const auto uuid = UserDefaults::standard().string("panelDisplayUUID")) {
        for (const auto& each : screens)
            if (SpaceTransferService::displayUUID(*each) == *uuid) return each;
    }
    return screens.empty() ? nullptr : screens.front();
}

void ModeCoordinator::chooseStripDisplay(std::uint32_t displayID) {
    if (!*stripRunning || *terminating) return;
    if (!screen(displayID)) return;
    requestedStripDisplayID_ = displayID;
    const mac::ScreenRef preferred = preferredStripScreen();
    if (!preferred || !workspaces().select(preferred)) return;
    updateWorkspaceControls();
    if (!selectedRuntime().hasCollected() && *stripWorkspaceEnabled) collect();
}

}  // namespace zorlan
