/*
 * Remembers the answer given to each claimed command id and judges whether a command may run. The
 * executor's `receive` asks `previous` first, then `formRejection`, claims the id with `reserve`,
 * and only then calls `rejection`, so a refusal at that last step finds an entry to be stored in.
 * `record` later replaces the `accepted` placeholder with what came of the command. The journal's
 * methods share `entries_`; the validation functions keep no state.
 */
#include "ZorlanCore/RemoteCommandJournal.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_set>

namespace zorlan {

// A result that names no completed items passes, since `all_of` is true for an empty range. The
// order of the ids and repeats among them do not matter.
bool namesOnlyItemsOf(const CommandResult& result, const RemoteCommand& command) {
    const std::unordered_set<std::string> items(command.itemIDs.begin(), command.itemIDs.end());
    return std::all_of(result.completedItemIDs.begin(), result.completedItemIDs.end(),
                       [&](const std::string& id) { return items.contains(id); });
}

// The ids "a", "bc" give `1;a2;bc` and "ab", "c" give `2;ab1;c`; without the lengths both would be
// `abc`. A new command field has to be added here, or two commands differing only in it would
// count as repeats.
Sha256Digest RemoteCommandJournal::fingerprint(const RemoteCommand& command) {
    // Every variable-length field is written with its length first, so no two commands give the same bytes.
    std::string bytes;
    const auto number = [&](std::uint64_t value) { bytes += std::to_string(value) + ';'; };
    const auto text = [&](std::string_view value) {
        number(value.size());
        bytes.append(value);
    };
    number(static_cast<std::uint64_t>(command.protocolVersion));
    text(command.commandID.uuidString());
    text(command.deviceID);
    text(command.panelID);
    text(command.runtimeEpoch.uuidString());
    number(command.expectedRevision);
    number(command.itemIDs.size());
    for (const std::string& id : command.itemIDs) text(id);
    number(static_cast<std::uint64_t>(command.action));
    // The presence flag keeps a missing folder (`0;`) apart from an empty folder id (`1;0;`).
    number(command.folderID ? 1 : 0);
    if (command.folderID) text(*command.folderID);
    number(command.confirmedDiscard ? 1 : 0);
    number(static_cast<std::uint64_t>(command.expiresAt));
    return sha256(bytes);
}

// Does not look at the expiry: an entry past its retention still answers until the next `reserve`
// sweeps it out.
std::optional<CommandResult> RemoteCommandJournal::previous(const RemoteCommand& command) const {
    const auto found = entries_.find(command.commandID);
    if (found == entries_.end()) return std::nullopt;
    if (found->second.fingerprint == fingerprint(command)) return found->second.result;
    return CommandResult::rejected(command.commandID, std::string(RemoteResultCode::commandIDReused));
}

// With an expiry of 1000 the entry is kept while `now` is below 87400 and dropped from 87400 on. A
// `now` that is NaN would drop every entry, which is why `formRejection`, which refuses such a
// clock, has to run first.
bool RemoteCommandJournal::reserve(const RemoteCommand& command, double now) {
    std::erase_if(entries_, [&](const auto& entry) {
        return !(static_cast<double>(entry.second.expiresAt) + retention > now);
    });
    if (entries_.contains(command.commandID)) return false;
    if (entries_.size() >= capacity_) return false;
    // The stored `accepted` is what a repeat gets while the command is still running.
    entries_.emplace(command.commandID,
                     Entry{fingerprint(command), command.expiresAt, CommandResult::accepted(command.commandID)});
    return true;
}

// The entry is looked up and never created, so a result for an id that was not reserved, or was
// swept out meanwhile, is ignored.
void RemoteCommandJournal::record(const CommandResult& result, const RemoteCommand& command) {
    if (result.commandID != command.commandID) return;
    const auto found = entries_.find(result.commandID);
    if (found == entries_.end()) return;
    Entry& entry = found->second;
    if (entry.fingerprint != fingerprint(command) || !namesOnlyItemsOf(result, command)) return;
    if (isFinal(entry.result.status)) return;  // a closing result is never replaced
    entry.result = result;
}

// At a clock of 100, expiries from 101 to 130 pass; 100 is already over and 131 lies too far
// ahead.
std::optional<std::string> RemoteCommandValidation::formRejection(const RemoteCommand& command, double now) {
    if (command.protocolVersion != 1) return std::string(RemoteResultCode::protocolVersion);
    const auto expiresAt = static_cast<double>(command.expiresAt);
    // A clock that reads no time at all lets nothing through.
    if (!std::isfinite(now) || !(expiresAt > now) || expiresAt > now + expiryWindow)
        return std::string(RemoteResultCode::expired);
    return std::nullopt;
}

bool RemoteCommandValidation::breaksItemLimits(const RemoteCommand& command) {
    // Testing the size first keeps the set below to at most `maxItems` ids.
    if (command.itemIDs.empty() || command.itemIDs.size() > maxItems) return true;
    const std::unordered_set<std::string> distinct(command.itemIDs.begin(), command.itemIDs.end());
    return distinct.size() != command.itemIDs.size();
}

std::optional<std::string> RemoteCommandValidation::rejection(const RemoteCommand& command,
                                                              const std::optional<RemoteDevice>& device, double now) {
    if (auto refused = formRejection(command, now)) return refused;
    if (!device || !device->isOnline || device->id != command.deviceID)
        return std::string(RemoteResultCode::missingTarget);
    const auto panel = std::find_if(device->panels.begin(), device->panels.end(),
                                    [&](const RemotePanel& candidate) { return candidate.id == command.panelID; });
    if (panel == device->panels.end()) return std::string(RemoteResultCode::missingTarget);
    // The epoch is compared before the revision, so a panel from another epoch is reported as
    // `staleEpoch` even when the revision numbers happen to match.
    if (panel->runtimeEpoch != command.runtimeEpoch) return std::string(RemoteResultCode::staleEpoch);
    if (panel->revision != command.expectedRevision) return std::string(RemoteResultCode::staleRevision);
    if (panel->displayMode != DisplayMode::icons) return std::string(RemoteResultCode::unsupportedView);
    if (breaksItemLimits(command)) return std::string(RemoteResultCode::invalidItems);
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
    // One missing item, or one that does not offer the action, refuses the whole command; nothing
    // is run in part. The limits checked above bound this search to 64 passes over the panel's
    // items.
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
