// The common actions of the selected cards: the menu of "Применить ко всем", the group assignment it makes, and
// closing the selected cards' windows with or without saving.
#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Zorlan/Controls/CardSelectionCapabilities.hpp"
#include "Zorlan/Controls/SelectionCloseConfirmation.hpp"
#include "Zorlan/Groups/ApplicationGroupStore.hpp"
#include "Zorlan/Panel/WorkspaceController.hpp"
#include "Zorlan/SavedSets/SavedSetMenuItem.hpp"
#include "Zorlan/SavedSets/SavedSetsStore.hpp"
#include "ZorlanCore/ApplicationGroupRules.hpp"
#include "ZorlanFoundation/Localization.hpp"

namespace zorlan {

namespace {

using SelectionAction = std::function<void(WorkspaceController&)>;

// What every entry of the selection menu keeps: the panel, weakly, and the selection and tab it was built for.
struct SelectionSnapshot {
    // Weak, so a menu left open does not keep the panel alive.
    std::weak_ptr<WorkspaceController> panel;
    std::vector<OfficeDocument> cards;
    // Empty when the menu was built with no folder tab open.
    std::optional<Uuid> folder;
};

// The entry's closure: runs `action` only while the panel lives, still shows exactly the snapshot's selection in
// the snapshot's tab and is free to act; otherwise the choice does nothing and shows nothing.
std::function<void()> guardedSelectionAction(std::shared_ptr<const SelectionSnapshot> snapshot,
                                             SelectionAction action) {
    // The locked pointer keeps the panel alive until the action returns, even if the action causes
    // its last other owner to let go.
    return [snapshot = std::move(snapshot), action = std::move(action)] {
        const auto self = snapshot->panel.lock();
        // Checked when the entry is chosen, not when the menu is built: a menu made for cards A
        // and B does nothing once C is selected too.
        if (!self || !self->selectionMatches(snapshot->cards, snapshot->folder)) return;
        if (self->stopped || self->mutatingDocuments() || *self->resizingPanel || !*self->workspaceAvailable) return;
        action(*self);
    };
}

// `enabled` is fixed when the menu is built, so it only reflects the state of that moment; the
// handler has to repeat the checks that matter.
MenuItem selectionActionEntry(std::string title, bool enabled, std::function<void()> handler) {
    SavedSetMenuItem item(std::move(title), std::move(handler));
    item.enabled = enabled;
    return item;
}

// A plain line without an action: a caption or the empty menu's note.
MenuItem selectionCaption(std::string title) {
    MenuItem item;
    item.title = std::move(title);
    item.enabled = false;
    return item;
}

}  // namespace

// Reads the selection once, asks its capabilities which sections apply, and appends them in a
// fixed order: closing, groups, folders, sharing. Handlers run after this method has returned, so
// they capture what they need by value.
MenuModel WorkspaceController::selectedCardsMenu() {
    auto snapshot = std::make_shared<SelectionSnapshot>(
        SelectionSnapshot{weak_from_this(), selectedCards(), activeSavedSetID()});
    // One read-only snapshot is shared by the guarded entries, so they all judge the selection
    // against the same cards and tab.
    const std::shared_ptr<const SelectionSnapshot> taken = snapshot;
    const auto& cards = snapshot->cards;
    const CardSelectionCapabilities capabilities(
        cards, [this](const OfficeDocument& card) { return bundleID(card); });
    // Captures by reference, which is fine only because it is called within this method; the
    // closure it returns holds its own share of the snapshot.
    const auto guarded = [&](SelectionAction action) { return guardedSelectionAction(taken, std::move(action)); };

    MenuModel menu;
    auto& items = menu.items;
    // Without these conditions the closing entries are still listed, but disabled.
    const bool closingAllowed = cardsAvailable() && *accessibilityAllowed;

    // `cards` is a reference into the snapshot, yet capturing it by value copies the whole vector,
    // so the handler does not depend on this scope.
    if (capabilities.saveAndClose)
        items.push_back(selectionActionEntry(L("Сохранить и закрыть"), closingAllowed,
                                             guarded([cards](WorkspaceController& panel) {
                                                 panel.closeSelectedCards(cards, DocumentCloseMode::saving);
                                             })));
    if (capabilities.closeWithoutSaving)
        items.push_back(selectionActionEntry(L("Закрыть без сохранения…"), closingAllowed,
                                             guarded([cards](WorkspaceController& panel) {
                                                 panel.closeSelectedCards(cards, DocumentCloseMode::discarding);
                                             })));

    if (capabilities.assignGroup) {
        // Groups are assigned per application, not per card: three documents from two applications
        // give two identifiers. Cards without an identifier add nothing.
        std::set<std::string> bundles;
        for (const auto& card : cards)
            if (const auto id = bundleID(card); id && !id->empty()) bundles.insert(*id);
        const ApplicationGroupRules& rules = applicationGroups.rules.get();
        std::vector<MenuItem> groups;
        groups.push_back(selectionCaption(L("Для всех карточек этих программ")));
        groups.push_back(MenuItem::separatorItem());
        // Passes no group, which sets this entry apart from the ones below that each name one.
        groups.push_back(selectionActionEntry(L("Автоматически"), true, guarded([bundles](WorkspaceController& panel) {
                                                  panel.assignSelectedApplications(bundles, std::nullopt);
                                              })));
        for (const auto& group : configurableGroups())
            groups.push_back(selectionActionEntry(rules.title(group), true,
                                                  guarded([bundles, group](WorkspaceController& panel) {
                                                      panel.assignSelectedApplications(bundles, group);
                                                  })));
        groups.push_back(MenuItem::separatorItem());
        // The editor takes a vector; built from the set, it is sorted and free of repeats.
        groups.push_back(selectionActionEntry(
            L("Новая группа…"), true, guarded([list = std::vector<std::string>(bundles.begin(), bundles.end())](
                                                  WorkspaceController& panel) {
                panel.presentGroupEditor(std::nullopt, std::nullopt, list);
            })));
        // The store's writability disables the submenu as a whole, while the entries inside stay
        // marked enabled.
        items.push_back(MenuItem::submenuHolder(L("Добавить в группу"), applicationGroups.writable(), std::move(groups)));
    }

    if (capabilities.addToFolder) {
        const SavedSetsLibrary& library = savedSets.library.get();
        std::vector<MenuItem> folders;
        for (const auto& each : library.folders) {
            // A folder can be chosen while at least one card is missing from it. For files 1 and
            // 2, a folder holding 1, 2, 3 is disabled and one holding only 1 is enabled. A card
            // with no saved file always counts as missing.
            const bool missingSome = std::ranges::any_of(cards, [&](const OfficeDocument& card) {
                return !card.savedFileID || std::ranges::find(each.fileIDs, *card.savedFileID) == each.fileIDs.end();
            });
            // Captures the folder's id rather than `each`, a reference into the library that may
            // have changed by the time the entry is chosen.
            folders.push_back(selectionActionEntry(each.name, missingSome,
                                                   guarded([cards, id = each.id](WorkspaceController& panel) {
                                                       panel.addSelectedCards(cards, id);
                                                   })));
        }
        // With no folders yet, the new-folder entry stands alone without a separator above it.
        if (!library.folders.empty()) folders.push_back(MenuItem::separatorItem());
        // An empty folder id stands for a folder still to be created.
        folders.push_back(selectionActionEntry(L("Новая папка…"), true, guarded([cards](WorkspaceController& panel) {
                                                   panel.addSelectedCards(cards, std::nullopt);
                                               })));
        items.push_back(MenuItem::submenuHolder(L("Добавить в папку"), canEditSavedSets(), std::move(folders)));
    }

    if (capabilities.share) {
        // Only separates from sections above; when sharing is the sole capability the menu starts
        // with its entry.
        if (!items.empty()) items.push_back(MenuItem::separatorItem());
        // The handle is copied into the entry because the local `menu` is gone by then; the view
        // is asked for only when the entry is chosen.
        items.push_back(selectionActionEntry(
            L("Поделиться…"), true, guarded([cards, source = menu.sourceHandle()](WorkspaceController& panel) {
                panel.shareCards(cards, source.sourceView(), true);
            })));
    }

    // A menu without common actions still shows one disabled line instead of opening blank.
    if (items.empty()) items.push_back(selectionCaption(L("Нет общих действий")));
    return menu;
}

// An empty set is ignored, so no save is attempted when none of the cards had an application
// identifier.
void WorkspaceController::assignSelectedApplications(const std::set<std::string>& bundleIDs,
                                                     const std::optional<DocumentGroup>& group) {
    if (!canChangeGroups() || bundleIDs.empty()) return;
    // One save for the whole set, so the panels regroup once and a failure leaves every assignment as it was.
    const bool stored = applicationGroups.update([&](ApplicationGroupRules& rules) {
        for (const auto& bundle : bundleIDs) rules.assign(bundle, group);
    });
    if (!stored) groupStorageError();
}

// Saving closes at once; discarding first asks the user and closes only after a yes. Both paths
// end in the same `close` closure.
void WorkspaceController::closeSelectedCards(const std::vector<OfficeDocument>& cards, DocumentCloseMode mode) {
    // Worked out anew from `cards`, so the mode is checked against what these cards allow now, not
    // against what the menu showed.
    const CardSelectionCapabilities capabilities(cards,
                                                 [this](const OfficeDocument& card) { return bundleID(card); });
    if (!cardsAvailable() || !office.isTrusted()) return;
    if (mode == DocumentCloseMode::saving ? !capabilities.saveAndClose : !capabilities.closeWithoutSaving) return;
    const std::optional<Uuid> folder = activeSavedSetID();
    const std::weak_ptr<WorkspaceController> weak = weak_from_this();
    // May run long after this call, once the question is answered, so it holds the panel weakly
    // and owns copies of the cards and the tab.
    auto close = [weak, cards, folder, mode] {
        const auto self = weak.lock();
        // Checked again because the selection or tab can change while the question is open; a yes
        // then closes nothing.
        if (!self || !self->selectionMatches(cards, folder)) return;
        std::vector<std::uint64_t> ids;
        ids.reserve(cards.size());
        for (const auto& card : cards) ids.push_back(card.id);
        self->runCloseGroup(std::nullopt, ids, mode, true, cards);
    };
    if (mode == DocumentCloseMode::saving) {
        close();
        return;
    }
    // One question at a time: a further request is ignored while one is held. Without a way to
    // ask, nothing is closed, so changes are not discarded unconfirmed.
    if (selectionCloseConfirmation || !environment_.makeSelectionCloseConfirmation) return;
    auto confirmation = environment_.makeSelectionCloseConfirmation(
        cards.size(), [weak, close = std::move(close)](bool confirmed) {
            // Either answer releases the held question, so a later request can ask again; this
            // comes before closing, which needs a yes.
            if (const auto self = weak.lock()) self->selectionCloseConfirmation.reset();
            if (confirmed) close();
        });
    // No question could be made, so the windows stay open.
    if (!confirmation) return;
    // Stored before it is shown, so an answer arriving during show() finds it and clears it.
    selectionCloseConfirmation = confirmation;
    confirmation->show(panelScreen());
    // The question is answered in the program's own window, so the program comes forward with it.
    if (environment_.application) environment_.application->activate();
}

}  // namespace zorlan
