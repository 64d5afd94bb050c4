#pragma once

#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "ZorlanCore/RemoteWorkspaceModels.hpp"
#include "ZorlanFoundation/Uuid.hpp"

namespace zorlan {

// What one update of the published state sends: the whole device (a snapshot) or the change of one panel.
using RemotePublication = std::variant<RemoteDevice, WorkspaceDelta>;

// The Mac's side of the companion's copy: the device as last published, each panel stamped with this run's epoch
// and a revision that rises by one with every update that changed the panel.
class RemoteWorkspaceState {
public:
    explicit RemoteWorkspaceState(const Uuid& epoch) : epoch_(epoch) {}

    const Uuid& epoch() const { return epoch_; }
    // Absent until the first update; always online.
    const std::optional<RemoteDevice>& device() const { return device_; }

    // Stores the new build of the panels (their epochs and revisions are replaced) and returns what to send, in
    // order: nothing when nothing changed; one delta per changed panel when only cards' contents, folders or views
    // changed; otherwise one snapshot.
    std::vector<RemotePublication> update(const std::string& deviceID, const std::string& name,
                                          std::vector<RemotePanel> panels);

private:
    Uuid epoch_;
    std::optional<RemoteDevice> device_;
};

// Wire ids for panels, folders and cards: a random lower-case UUID text per local key, kept while the key is in
// use, so the companion can follow a card without learning anything about it.
class RemoteIdentityMap {
public:
    RemoteIdentityMap() = default;

    // The key's id, made on first use.
    std::string id(const std::string& key);
    // Forgets every key not in `keys`.
    void retain(const std::set<std::string>& keys);
    // Forgets one key, so that it gets a new id next time.
    void invalidate(const std::string& key);

private:
    std::unordered_map<std::string, std::string> ids_;
};

}  // namespace zorlan
