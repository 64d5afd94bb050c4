#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "ZorlanCore/RemoteCommand.hpp"
#include "ZorlanCore/RemoteWorkspaceModels.hpp"
#include "ZorlanFoundation/Uuid.hpp"

// Small companion payloads for the tests of the link's core.
namespace zorlan::fixtures {

inline Uuid remoteUuid(const char* text) {
    return *Uuid::parse(text);
}

inline RemoteItem remoteCard(std::string id,
                             std::vector<RemoteAction> actions = {RemoteAction::activate, RemoteAction::pin}) {
    RemoteItem item;
    item.id = std::move(id);
    item.title = "Отчёт " + item.id;
    item.applicationName = "Microsoft Word";
    item.iconID = std::string(64, 'a');
    item.isOpen = true;
    item.actions = std::move(actions);
    return item;
}

inline RemotePanel remotePanel(std::string id, std::vector<RemoteItem> items = {},
                               std::vector<RemoteFolder> folders = {}) {
    RemotePanel panel;
    panel.id = std::move(id);
    panel.name = "Панель 1";
    panel.folders = std::move(folders);
    panel.items = std::move(items);
    return panel;
}

}  // namespace zorlan::fixtures

namespace zorlan {
// Results read in test failures as the companion would read them.
inline void PrintTo(const CommandResult& result, std::ostream* out) {
    *out << RemoteJSON::encode(result);
}
}  // namespace zorlan
