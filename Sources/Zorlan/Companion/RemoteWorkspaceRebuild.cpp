/*
 * Builds the catalog the companion is shown, in two phases. First the watched panels are walked
 * and their folders, cards and icons gathered into local tables, where a limit exceeded or an icon
 * that can't be made abandons the attempt. Then the finished tables replace the publisher's own,
 * and the list of panels goes to the workspace state, whose answer becomes the publications to
 * send. Ids come from the identity map under keys built from panel, folder and card, and the
 * tables lead back from those ids to the real objects.
 */
#include <algorithm>

#include "Zorlan/Companion/RemoteDisplayText.hpp"
#include "Zorlan/Companion/RemoteWorkspacePublisher.hpp"
#include "Zorlan/Panel/WorkspaceController.hpp"
#include "Zorlan/Panel/WorkspaceManager.hpp"
#include "ZorlanCore/OfficeKind.hpp"
#include "ZorlanFoundation/Localization.hpp"

namespace zorlan {

namespace {

// The text the companion shows for a card's application: its own name, else the one chosen to open it, else the
// name of its kind's application.
std::string remoteApplicationName(const OfficeDocument& card) {
    std::string name;
    if (card.applicationName) name = *card.applicationName;
    else if (card.openingApplication) name = card.openingApplication->name;
    else name = applicationTitle(card.kind);
    return RemoteDisplayText::title(name, L("Программа"));
}

}  // namespace

bool RemoteWorkspacePublisher::rebuild() {
    if (!enabled_) return false;
    // Counts attempts, so a rebuild that fails further down is included; one refused because the
    // link is disabled is not.
    ++rebuilds_;
    const auto manager = manager_.lock();
    if (!manager) return false;
    auto controllers = watchedControllers();
    if (controllers.size() > RemoteLimits::panelsPerDevice) return false;
    // A fixed order by instance number keeps the list of panels independent of the order in which
    // the controllers were watched.
    std::sort(controllers.begin(), controllers.end(),
              [](const auto& a, const auto& b) { return a->instanceID < b->instanceID; });

    // Working copies: the publisher's own fields change only when every panel could be built.
    std::vector<RemotePanel> list;
    std::map<std::string, std::shared_ptr<WorkspaceController>> panels;
    std::map<std::string, std::map<std::string, RemoteCardTarget>> targets;
    std::map<std::string, std::map<std::string, Uuid>> folders;
    std::map<std::string, std::optional<RemoteNativeIdentity>> localIdentities;
    std::map<std::string, std::set<std::string>> iconOwners;
    std::set<std::string> usedKeys;
    // Opens the round of icon use that commitUse closes after the loop.
    icons_.beginUse();

    for (const auto& controller : controllers) {
        const std::string panelKey = "panel:" + controller->remotePanelIdentity.uuidString();
        usedKeys.insert(panelKey);
        const std::string panelID = identities_.id(panelKey);
        panels.emplace(panelID, controller);

        RemotePanel panel;
        panel.id = panelID;
        panel.name = L("Панель %1$@", std::to_string(controller->instanceID));
        panel.runtimeEpoch = state_.epoch();
        panel.revision = 0;
        panel.displayMode = controller->preferences->cardDisplayMode == CardDisplayMode::icons ? DisplayMode::icons
                                                                                               : DisplayMode::thumbnails;
        // A panel showing thumbnails is listed by id and name alone. It gets no entry in targets
        // or folders, and its card and folder keys stay out of usedKeys.
        if (panel.displayMode == DisplayMode::thumbnails) {
            list.push_back(std::move(panel));
            continue;
        }

        const SavedSetsLibrary& library = *controller->savedSets.library;
        if (library.folders.size() > RemoteLimits::foldersPerPanel) return false;
        const std::optional<Uuid> activeFolder = controller->activeSavedSetID();
        // Indexing creates the panel's entry even when the library has no folders, whereas targets
        // gains one with the first card.
        auto& panelFolders = folders[panelID];
        // The reverse of panelFolders: from the library's id to the companion's, needed below to
        // translate the folders of each card.
        std::map<Uuid, std::string> folderIDs;
        for (const SavedSet& folder : library.folders) {
            const std::string folderKey = panelKey + ":folder:" + folder.id.uuidString();
            usedKeys.insert(folderKey);
            const std::string folderID = identities_.id(folderKey);
            panel.folders.push_back({folderID, RemoteDisplayText::title(folder.name, L("Папка"))});
            panelFolders.emplace(folderID, folder.id);
            folderIDs.emplace(folder.id, folderID);
            if (activeFolder == folder.id) panel.macSelectedFolderID = folderID;
        }

        auto catalog = controller->remoteCatalog();
        if (catalog.size() > RemoteLimits::cardsPerPanel) return false;
        for (RemoteCatalogEntry& entry : catalog) {
            const RemoteCardTarget& target = entry.target;
            const OfficeDocument& card = target.card;
            // The panel's key comes first, so the same card on two panels has two ids.
            const std::string cardKey = panelKey + ":" + target.key();
            usedKeys.insert(cardKey);
            // Another window under the same key is another card for the companion: it gets a new id.
            if (const auto previous = localIdentities_.find(cardKey);
                previous != localIdentities_.end() && previous->second != target.nativeIdentity)
                identities_.invalidate(cardKey);
            // Kept for the next rebuild's comparison. An empty identity counts as different from a
            // set one, so a key that gains or loses its window also changes id.
            localIdentities.insert_or_assign(cardKey, target.nativeIdentity);
            const auto iconID = icons_.icon(card);
            if (!iconID) return false;
            // Owners are filed under the cache's own icon id, even where the card below shows the
            // hub's alias.
            iconOwners[*iconID].insert(panelID);

            RemoteItem item;
            item.id = identities_.id(cardKey);
            item.title = RemoteDisplayText::title(card.title, L("Документ"));
            item.applicationName = remoteApplicationName(card);
            const auto alias = iconAliases_.find(*iconID);
            item.iconID = alias != iconAliases_.end() ? alias->second : *iconID;
            for (const Uuid& folder : entry.folders)
                if (const auto found = folderIDs.find(folder); found != folderIDs.end())
                    item.folderIDs.push_back(found->second);
            item.isActive = card.active;
            item.isPinned = controller->pinnedReferenceID(card).has_value();
            item.isOpen = !card.savedOnly;
            item.actions = controller->remoteActions(card);
            item.isInAll = target.isInAll;
            // The references card and target point into the entry, so everything read through them
            // has to be in the item before this move.
            targets[panelID].insert_or_assign(item.id, std::move(entry.target));  // its last use here
            panel.items.push_back(std::move(item));
        }
        list.push_back(std::move(panel));
    }

    // Must wait until all panels are gathered: a partial set of keys would leave out the ids of
    // panels not yet reached.
    identities_.retain(usedKeys);
    panels_ = std::move(panels);
    targets_ = std::move(targets);
    folders_ = std::move(folders);
    localIdentities_ = std::move(localIdentities);
    iconOwners_ = std::move(iconOwners);
    // Icons no card shows any more are forgotten, with the names the hub gave them.
    for (const std::string& dropped : icons_.commitUse()) iconAliases_.erase(dropped);
    publications_ = state_.update(deviceID_, "Mac", std::move(list));
    return true;
}

}  // namespace zorlan
