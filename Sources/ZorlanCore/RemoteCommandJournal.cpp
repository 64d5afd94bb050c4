#include "ZorlanCore/RemoteCommandJournal.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_set>

namespace zorlan {

bool namesOnlyItemsOf(const CommandResult& result, const RemoteCommand& command) {
    const std::unordered_set<std::string> items(command.itemIDs.begin(), command.itemIDs.end());
    return std::all_of(result.completedItemIDs.begin(), result.completedItemIDs.end(),
                       [&](const std::string& id) { return items.contains(id); });
}

std::optional<CommandResult> RemoteCommandJournal::previous(const RemoteCommand& command) const {
    const auto found = entries_.find(command.commandID);
    if (found == entries_.end()) return std::nullopt;
    if (found->second.command == command) return found->second.result;
    return CommandResult::rejected(command.commandID, std::string(RemoteResultCode::commandIDReused));
}

bool RemoteCommandJournal::reserve(const RemoteCommand& command, double now) {
    std::erase_if(entries_, [&](const auto& entry) {
        return !(static_cast<double>(entry.second.command.expiresAt) + retention > now);
    });
    if (entries_.contains(command.commandID)) return false;
    if (entries_.size() >= capacity_) return false;
    entries_.emplace(command.commandID, Entry{command, CommandResult::accepted(command.commandID)});
    return true;
}

void RemoteCommandJournal::record(const CommandResult& result) {
    const auto found = entries_.find(result.commandID);
    if (found == entries_.end()) return;
    Entry& entry = found->second;
    if (!namesOnlyItemsOf(result, entry.command)) return;
    if (isFinal(entry.result.status)) return;  // a closing result is never replaced
    entry.result = result;
}

std::optional<std::string> RemoteCommandValidation::formRejection(const RemoteCommand& command, double now) {
    if (command.protocolVersion != 1) return std::string(RemoteResultCode::protocolVersion);
    const auto expiresAt = static_cast<double>(command.expiresAt);
    // A clock that reads no time at all lets nothing through.
    if (!std::isfinite(now) || !(expiresAt > now) || expiresAt > now + expiryWindow)
        return std::string(RemoteResultCode::expired);
    return std::nullopt;
}

std::optional<std::string> RemoteCommandValidation::rejection(const RemoteCommand& command,
                                                              const std::optional<RemoteDevice>& device, double now) {
    if (auto refused = formRejection(command, now)) return refused;
    if (!device || !device->isOnline || device->id != command.deviceID)
        return std::string(RemoteResultCode::missingTarget);
    const auto panel = std::find_if(device->panels.begin(), device->panels.end(),
                                    [&](const RemotePanel& candidate) { return candidate.id == command.panelID; });
    if (panel == device->panels.end()) return std::string(RemoteResultCode::missingTarget);
    if (panel->runtimeEpoch != command.runtimeEpoch) return std::string(RemoteResultCode::staleEpoch);
    if (panel->revision != command.expectedRevision) return std::string(RemoteResultCode::staleRevision);
    if (panel->displayMode != DisplayMode::icons) return std::string(RemoteResultCode::unsupportedView);
    const std::unordered_set<std::string> distinct(command.itemIDs.begin(), command.itemIDs.end());
    if (command.itemIDs.empty() || command.itemIDs.size() > maxItems || distinct.size() != command.itemIDs.size())
        return std::string(RemoteResultCode::invalidItems);
    if (command.action == RemoteAction::closeWithoutSaving && !command.confirmedDiscard)
        return std::string(RemoteResultCode::confirmationRequired);
    if (command.action != RemoteAction::addToFolder && command.folderID)
        return std::string(RemoteResultCode::unexpectedFolder);
    if (command.action == RemoteAction::addToFolder) {
        const bool published =
            command.folderID && std::any_of(panel->folders.begin(), panel->folders.end(),
                                            [&](const RemoteFolder& f) { return f.id == *command.folderID; });
        if (!published) return std::string(RemoteResultCode::invalidFolder);
    }
    for (const std::string& id : command.itemIDs) {
        const auto item = std::find_if(panel->items.begin(), panel->items.end(),
                                       [&](const RemoteItem& candidate) { return candidate.id == id; });
        if (item == panel->items.end()) return std::string(RemoteResultCode::missingTarget);
        if (std::find(item->actions.begin(), item->actions.end(), command.action) == item->actions.end())
            return std::string(RemoteResultCode::unavailableAction);
    }
    return std::nullopt;
}

}  // namespace zorlan
