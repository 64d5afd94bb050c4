#include "ZorlanCore/RemoteWorkspaceState.hpp"

#include <algorithm>
#include <cctype>
#include <unordered_map>
#include <utility>

namespace zorlan {

namespace {

// Applies this run's epoch and the panel's revision: the stored one, or one more when anything of it changed.
RemotePanel stamped(RemotePanel panel, const Uuid& epoch, const RemotePanel* previous) {
    panel.runtimeEpoch = epoch;
    if (panel.displayMode == DisplayMode::thumbnails) {
        // Only a panel in the icons view publishes folders and cards.
        panel.items.clear();
        panel.folders.clear();
        panel.macSelectedFolderID.reset();
    }
    panel.revision = previous ? previous->revision : 0;
    // A revision grows by one per published change within one run, so it never reaches the largest value.
    if (previous && panel != *previous) panel.revision = previous->revision + 1;
    return panel;
}

bool sameItemIDs(const RemotePanel& a, const RemotePanel& b) {
    return std::equal(a.items.begin(), a.items.end(), b.items.begin(), b.items.end(),
                      [](const RemoteItem& x, const RemoteItem& y) { return x.id == y.id; });
}

// The change from P to N, for panels whose cards are the same ids in the same order.
std::optional<WorkspaceDelta> deltaOf(const std::string& deviceID, const RemotePanel& previous,
                                      const RemotePanel& next) {
    if (previous == next) return std::nullopt;
    std::vector<RemoteItem> upserted;
    for (std::size_t index = 0; index < next.items.size(); ++index)
        if (next.items[index] != previous.items[index]) upserted.push_back(next.items[index]);
    std::optional<std::vector<RemoteFolder>> folders;
    if (next.folders != previous.folders) folders = next.folders;
    std::optional<DisplayMode> mode;
    if (next.displayMode != previous.displayMode) mode = next.displayMode;
    return WorkspaceDelta::against(deviceID, previous, std::move(upserted), {}, std::move(folders), mode);
}

}  // namespace

std::vector<RemotePublication> RemoteWorkspaceState::update(const std::string& deviceID, const std::string& name,
                                                            std::vector<RemotePanel> panels) {
    std::unordered_map<std::string, const RemotePanel*> previousByID;
    if (device_)
        for (const RemotePanel& panel : device_->panels) previousByID.emplace(panel.id, &panel);  // first one wins

    const auto previousOf = [&](const std::string& id) -> const RemotePanel* {
        const auto found = previousByID.find(id);
        return found == previousByID.end() ? nullptr : found->second;
    };

    RemoteDevice next{deviceID, name, true, {}};
    next.panels.reserve(panels.size());
    for (RemotePanel& panel : panels) {
        const RemotePanel* previous = previousOf(panel.id);
        next.panels.push_back(stamped(std::move(panel), epoch_, previous));
    }

    std::optional<RemoteDevice> previous = std::exchange(device_, next);
    if (!previous) return {RemotePublication(std::move(next))};
    if (*previous == next) return {};

    bool deltasSuffice =
        previous->id == deviceID && previous->name == name && previous->panels.size() == next.panels.size();
    for (std::size_t index = 0; deltasSuffice && index < next.panels.size(); ++index) {
        const RemotePanel& before = previous->panels[index];
        const RemotePanel& after = next.panels[index];
        deltasSuffice = before.id == after.id && before.name == after.name &&
                        before.macSelectedFolderID == after.macSelectedFolderID && sameItemIDs(before, after);
    }
    if (!deltasSuffice) return {RemotePublication(std::move(next))};

    std::vector<RemotePublication> deltas;
    for (std::size_t index = 0; index < next.panels.size(); ++index)
        if (auto delta = deltaOf(deviceID, previous->panels[index], next.panels[index]))
            deltas.emplace_back(std::move(*delta));
    return deltas;
}

std::string RemoteIdentityMap::id(const std::string& key) {
    const auto found = ids_.find(key);
    if (found != ids_.end()) return found->second;
    std::string made = Uuid::random().uuidString();
    std::transform(made.begin(), made.end(), made.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    ids_.emplace(key, made);
    return made;
}

void RemoteIdentityMap::retain(const std::set<std::string>& keys) {
    std::erase_if(ids_, [&](const auto& entry) { return !keys.contains(entry.first); });
}

void RemoteIdentityMap::invalidate(const std::string& key) {
    ids_.erase(key);
}

}  // namespace zorlan
