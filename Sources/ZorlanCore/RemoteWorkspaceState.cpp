#include "ZorlanCore/RemoteWorkspaceState.hpp"

#include <algorithm>
#include <cctype>
#include <unordered_map>
#include <utility>

namespace zorlan {

namespace {

// Applies this run's epoch and the panel's revision: the stored one, or one more when anything of it changed.
// Answers whether it changed (a panel without a stored one counts as changed).
bool stamp(RemotePanel& panel, const Uuid& epoch, const RemotePanel* previous) {
    panel.runtimeEpoch = epoch;
    if (panel.displayMode == DisplayMode::thumbnails) {
        // Only a panel in the icons view publishes folders and cards.
        panel.items.clear();
        panel.folders.clear();
        panel.macSelectedFolderID.reset();
    }
    if (!previous) {
        panel.revision = 0;
        return true;
    }
    panel.revision = previous->revision;
    // A revision grows by one per published change within one run, so it never reaches the largest value.
    const bool changed = panel != *previous;
    if (changed) panel.revision = previous->revision + 1;
    return changed;
}

bool sameItemIDs(const RemotePanel& a, const RemotePanel& b) {
    return std::equal(a.items.begin(), a.items.end(), b.items.begin(), b.items.end(),
                      [](const RemoteItem& x, const RemoteItem& y) { return x.id == y.id; });
}

// The change from P to N, for a changed panel whose cards are the same ids in the same order.
WorkspaceDelta deltaOf(const std::string& deviceID, const RemotePanel& previous, const RemotePanel& next) {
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
    // The stored device is moved aside, not copied: a publish cycle runs this with thousands of cards.
    std::optional<RemoteDevice> previous = std::move(device_);
    std::unordered_map<std::string, const RemotePanel*> previousByID;
    if (previous)
        for (const RemotePanel& panel : previous->panels) previousByID.emplace(panel.id, &panel);  // first one wins

    std::vector<bool> changed;
    changed.reserve(panels.size());
    for (RemotePanel& panel : panels) {
        const auto found = previousByID.find(panel.id);
        changed.push_back(stamp(panel, epoch_, found == previousByID.end() ? nullptr : found->second));
    }
    device_ = RemoteDevice{deviceID, name, true, std::move(panels)};
    const RemoteDevice& current = *device_;
    if (!previous) return {RemotePublication(current)};

    // Equal devices list the same panels in the same places, none of them changed.
    const bool sameDevice = previous->id == deviceID && previous->name == name && previous->isOnline;
    bool sameOrder = previous->panels.size() == current.panels.size();
    for (std::size_t index = 0; sameOrder && index < current.panels.size(); ++index)
        sameOrder = previous->panels[index].id == current.panels[index].id;
    const bool anyChanged = std::find(changed.begin(), changed.end(), true) != changed.end();
    if (sameDevice && sameOrder && !anyChanged) return {};

    bool deltasSuffice = sameDevice && sameOrder;
    for (std::size_t index = 0; deltasSuffice && index < current.panels.size(); ++index) {
        const RemotePanel& before = previous->panels[index];
        const RemotePanel& after = current.panels[index];
        deltasSuffice = before.name == after.name && before.macSelectedFolderID == after.macSelectedFolderID &&
                        sameItemIDs(before, after);
    }
    if (!deltasSuffice) return {RemotePublication(current)};

    std::vector<RemotePublication> deltas;
    for (std::size_t index = 0; index < current.panels.size(); ++index)
        if (changed[index]) deltas.emplace_back(deltaOf(deviceID, previous->panels[index], current.panels[index]));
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
