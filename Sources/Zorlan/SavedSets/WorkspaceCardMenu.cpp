// A card's actions menu. It is built anew on every press from the state of that moment and never changes while it
// is open: every enabled state is set here, and every entry holds the panel weakly and a copy of the card, so an
// entry chosen after the panel went does nothing and the operations it calls check again for themselves.
#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Zorlan/Groups/ApplicationGroupStore.hpp"
#include "Zorlan/Panel/WorkspaceController.hpp"
#include "Zorlan/SavedSets/CardMenuFacts.hpp"
#include "Zorlan/SavedSets/SavedSetMenuItem.hpp"
#include "Zorlan/SavedSets/SavedSetsStore.hpp"
#include "ZorlanCore/ApplicationGroupRules.hpp"
#include "ZorlanFoundation/Localization.hpp"

namespace zorlan {

namespace {

using PanelAction = std::function<void(WorkspaceController&)>;

// The entry's closure: runs `action` on the panel while it exists.
std::function<void()> onPanel(std::weak_ptr<WorkspaceController> weak, PanelAction action) {
    // The lock is held while `action` runs, so the panel cannot be destroyed halfway through its
    // own operation.
    return [weak = std::move(weak), action = std::move(action)] {
        if (const auto self = weak.lock()) action(*self);
    };
}

// `handler` may be empty, as it is for information lines, which are always disabled.
MenuItem entry(std::string title, bool enabled, std::function<void()> handler) {
    SavedSetMenuItem item(std::move(title), std::move(handler));
    item.enabled = enabled;
    return item;
}

// A disabled line that only says something.
MenuItem informationLine(std::string title) {
    return entry(std::move(title), false, {});
}

}  // namespace

// Collects the facts about the card first and then appends the entries in the numbered order
// below. Entries that make no sense for the card are left out; those that merely cannot be used
// now are shown disabled.
DocumentActionsMenu WorkspaceController::cardActionsMenu(const OfficeDocument& document) {
    const std::optional<Uuid> folder = activeSavedSetID();
    // The facts are taken once, so all entries judge the card by the same state even though the
    // handlers run later.
    const CardMenuFacts facts = CardMenuFacts::of(document, {
                                                                .pinned = pinnedReferenceID(document).has_value(),
                                                                .ready = canChangeGroups(),
                                                                .savedSetsWritable = savedSets.repository().writable(),
                                                                .allShown = !folder,
                                                                .bundleID = bundleID(document),
                                                            });
    const std::weak_ptr<WorkspaceController> weak = weak_from_this();
    // The lambda refers to locals, but each handler it returns owns its own copy of the weak
    // pointer and may outlive this call.
    const auto run = [&](PanelAction action) { return onPanel(weak, std::move(action)); };
    const bool applicationCard = document.kind == OfficeKind::applications;
    // This reference serves only the building of the menu. Handlers must copy the ids they need,
    // as the folder entries do, because the published library can change before one is chosen.
    const SavedSetsLibrary& library = savedSets.library.get();

    DocumentActionsMenu menu;
    auto& items = menu.items;

    // 1: pin or unpin, in «Все» only.
    if (facts.allShown) {
        // Pinning needs a file to remember, while unpinning asks only for `editable`, so a pin can
        // be removed even when its card has no file. Both entries call `togglePin`, which settles
        // the direction when it runs.
        if (!facts.pinned) {
            MenuItem pin =
                entry(applicationCard ? L("Закрепить приложение") : L("Закрепить"), facts.editable && facts.hasFile,
                      run([document](WorkspaceController& panel) { panel.togglePin(document); }));
            pin.image = MenuImage::symbolNamed("pin");
            pin.toolTip = L("Оставить ссылку во «Все» после закрытия. Общее для всех панелей.");
            items.push_back(std::move(pin));
        } else {
            MenuItem unpin = entry(L("Открепить"), facts.editable,
                                   run([document](WorkspaceController& panel) { panel.togglePin(document); }));
            unpin.image = MenuImage::symbolNamed("pin.slash");
            unpin.toolTip = L("Убрать закрепление. Файл и открытое окно сохранятся.");
            items.push_back(std::move(unpin));
        }
        // The separator belongs to the pin block, so in a folder's tab the menu starts directly
        // with the reveal entry.
        items.push_back(MenuItem::separatorItem());
    }

    // 2: reveal.
    items.push_back(entry(L("Показать в Finder"), facts.hasFile && facts.notLost,
                          run([document](WorkspaceController& panel) { panel.revealCard(document); })));

    // 3: share, documents only; the picker anchors at the view the menu was opened from, read when chosen.
    if (CardMenuFacts::isDocument(document)) {
        MenuItem share = entry(L("Поделиться…"), facts.hasFile && facts.ready,
                               run([document, source = menu.sourceHandle()](WorkspaceController& panel) {
                                   panel.shareCards({document}, source.sourceView(), false);
                               }));
        share.image = MenuImage::symbolNamed("square.and.arrow.up");
        // The text follows `hasFile` alone, so it tells the user what to do in the one case they
        // can mend by saving.
        share.toolTip = facts.hasFile ? L("Передать сохранённый файл. Сначала сохраните нужные изменения в редакторе.")
                                      : L("Сначала сохраните документ в его приложении.");
        items.push_back(std::move(share));
    }

    // 4 and 5: open once with, and the card's own application; for saved document files with a location.
    if (facts.savedFileCard && CardMenuFacts::isDocument(document)) {
        // The last known path stands in when the card has no resolved location: a lost
        // "/Docs/a.docx" can still be asked for its format. With neither, both opening submenus
        // are left out.
        std::optional<FileUrl> location = document.fileURL;
        if (!location)
            if (const auto* stored = library.file(*document.savedFileID))
                location = FileUrl::fromPath(stored->lastPath);
        if (location) {
            // The catalog is asked to prepare before it is read, and may have no format to give
            // yet. `listed` is then empty and the submenus show the loading line; since an open
            // menu is never updated, the programs appear the next time it is opened.
            openingApplications.prepare(*location);
            const auto format = openingApplications.format(*location);
            const std::vector<OpeningApplication> listed =
                format ? format->applications : std::vector<OpeningApplication>{};
            // The rule is looked up for the tab shown: the folder's when there is one, otherwise
            // with no folder. The same file can therefore have different defaults in different
            // tabs.
            const std::optional<SavedOpeningRule> rule = openingRule(*document.savedFileID, folder);
            const std::optional<OpeningApplication> ruleApplication = rule ? rule->application : std::nullopt;
            std::optional<OpeningApplication> chosen = ruleApplication;
            // `chosen` prefers the application as the catalog located it, since the check mark
            // compares paths as well as bundle identifiers. With a chosen path of "/Apps/A.app", a
            // copy of the same bundle at another path stays unchecked. `ruleApplication` is kept
            // as stored for the tests that ask what the rule itself says.
            if (ruleApplication)
                if (const auto located = openingApplications.application(*ruleApplication))
                    chosen = located->application;

            // Builds both submenus from the same list. With `once` an entry opens the card in that
            // application and stores nothing here; without it the entry sets the card's default.
            // It captures locals by reference and must be called before this block ends.
            const auto applicationEntries = [&](bool once) {
                std::vector<MenuItem> submenu;
                if (!once) {
                    MenuItem settings =
                        entry(L("Из настроек Zorlan"), facts.editable, run([document](WorkspaceController& panel) {
                                  // An empty application means that the card has no choice of its
                                  // own and follows the general settings.
                                  panel.setCardOpeningApplication(std::nullopt, document);
                              }));
                    // Checked also when a rule exists but names no application, because such a
                    // rule does not override the choice from the settings.
                    settings.checked = !ruleApplication;
                    submenu.push_back(std::move(settings));
                    submenu.push_back(MenuItem::separatorItem());
                }
                for (const auto& application : listed) {
                    std::string title = application.name;
                    // The suffix marks applications for which no managed kind exists for this
                    // card. The entry stays usable; it only warns that opening is all that is
                    // offered.
                    if (!managedOpeningKind(application, document.kind)) title += L(" · Только открытие");
                    PanelAction action = once ? PanelAction([document, application](WorkspaceController& panel) {
                        panel.openCard(document, application);
                    })
                                              : PanelAction([document, application](WorkspaceController& panel) {
                                                    panel.setCardOpeningApplication(application, document);
                                                });
                    // Both submenus need the file to be available as well as the library to be
                    // editable, unlike the settings entry above, which needs no file.
                    MenuItem item = entry(std::move(title), facts.editable && facts.available, run(std::move(action)));
                    if (const auto icon = openingApplications.icon(application)) item.image = MenuImage::image(*icon);
                    // A list entry without a path does not match a chosen application that has one.
                    if (!once && chosen)
                        item.checked = chosen->bundleID == application.bundleID &&
                                       (!chosen->path || (application.path && *application.path == *chosen->path));
                    submenu.push_back(std::move(item));
                }
                if (listed.empty()) submenu.push_back(informationLine(L("Список программ загружается…")));
                // The stored default is absent from the list, so no entry could carry its check
                // mark. A disabled line names it instead, and only bundle identifiers are
                // compared, so another copy of the application counts as present.
                if (!once && ruleApplication &&
                    std::ranges::none_of(listed, [&](const OpeningApplication& application) {
                        return application.bundleID == ruleApplication->bundleID;
                    }))
                    submenu.push_back(informationLine(L("%1$@ · Недоступно", ruleApplication->name)));
                return submenu;
            };
            // The holders themselves are always enabled so that the user can look inside; the
            // entries carry their own state.
            items.push_back(MenuItem::submenuHolder(L("Открыть сейчас в…"), true, applicationEntries(true)));
            items.push_back(MenuItem::submenuHolder(L("По умолчанию для карточки…"), true, applicationEntries(false)));
        }
    }

    // 6 and 7: the application's group, and leaving it out of the panels.
    if (facts.hasGroupEntries()) {
        // The dereference relies on `hasGroupEntries()` being true only when there is a bundle
        // identifier. It is copied because the handlers keep it after `facts` is gone.
        const std::string bundle = *facts.bundleID;
        const ApplicationGroupRules& rules = applicationGroups.rules.get();
        const auto assigned = rules.assignments.find(bundle);
        std::vector<MenuItem> groups;
        MenuItem automatic =
            entry(L("Автоматически"), facts.ready,
                  run([bundle](WorkspaceController& panel) { panel.assignApplication(bundle, std::nullopt); }));
        // No assignment is what "automatic" means here, and choosing this entry passes an empty
        // group to return to that state.
        automatic.checked = assigned == rules.assignments.end();
        groups.push_back(std::move(automatic));
        groups.push_back(MenuItem::separatorItem());
        for (const auto& group : configurableGroups()) {
            MenuItem item =
                entry(rules.title(group), facts.ready,
                      run([bundle, group](WorkspaceController& panel) { panel.assignApplication(bundle, group); }));
            // The end test must come first, as `assigned` points to nothing when the application
            // is grouped automatically. An application has one assignment, so at most one group is
            // checked.
            item.checked = assigned != rules.assignments.end() && assigned->second == group;
            groups.push_back(std::move(item));
        }
        groups.push_back(MenuItem::separatorItem());
        // The editor gets no existing group but does get the bundle identifier, which ties the new
        // group to this application.
        groups.push_back(entry(L("Новая группа…"), facts.ready, run([bundle](WorkspaceController& panel) {
                                   panel.presentGroupEditor(std::nullopt, bundle, {});
                               })));
        items.push_back(MenuItem::submenuHolder(L("Группа"), true, std::move(groups)));
        // Card lists leave out excluded applications, so this can remove more than the card the
        // menu was opened from.
        items.push_back(entry(L("Не учитывать это приложение"), facts.ready,
                              run([bundle](WorkspaceController& panel) { panel.excludeApplication(bundle, true); })));
    }

    // 8: add to a folder.
    {
        std::vector<MenuItem> folders;
        for (const auto& each : library.folders) {
            // Membership goes by saved id. A card that is not remembered yet has none, so every
            // folder is offered; for a remembered file the folders that hold it are checked and
            // disabled.
            const bool inFolder =
                document.savedFileID && std::ranges::find(each.fileIDs, *document.savedFileID) != each.fileIDs.end();
            MenuItem item =
                entry(each.name, !inFolder,
                      run([document, id = each.id](WorkspaceController& panel) { panel.addCard(document, id); }));
            item.checked = inFolder;
            folders.push_back(std::move(item));
        }
        if (!library.folders.empty()) folders.push_back(MenuItem::separatorItem());
        // Enabled without a condition because the submenu holder below carries the test for the
        // file and for editing.
        folders.push_back(entry(L("Добавить новую…"), true, run([document](WorkspaceController& panel) {
                                    panel.presentSavedSetEditor(std::nullopt, document);
                                })));
        // An application's window card offers to add the program; a shortcut already stands for a
        // remembered one and gets the general wording.
        const bool program = applicationCard && !document.isApplicationShortcut;
        items.push_back(MenuItem::submenuHolder(program ? L("Добавить программу в папку") : L("Добавить в папку"),
                                      facts.hasFile && facts.editable, std::move(folders)));
    }

    // 9: why most of the above is off.
    if (!facts.hasFile) items.push_back(informationLine(L("Сначала сохраните документ")));

    // 10: find a remembered item again; an unknown status counts as not found.
    if (document.savedOnly && !facts.available) {
        items.push_back(MenuItem::separatorItem());
        const std::string title = applicationCard                        ? L("Найти программу…")
                                  : document.kind == OfficeKind::folders ? L("Найти папку…")
                                                                         : L("Найти файл…");
        // `locateSavedCard` picks its chooser by the same card kind as this title, so the two must
        // keep to the same three cases.
        items.push_back(entry(title, facts.editable,
                              run([document](WorkspaceController& panel) { panel.locateSavedCard(document); })));
    }

    // 11: take it out of the folder shown.
    if (!facts.allShown && document.savedFileID) {
        items.push_back(MenuItem::separatorItem());
        // Needs no available file: a card whose item is lost can still be taken out of the folder.
        MenuItem remove = entry(L("Удалить из папки"), facts.editable,
                                run([document](WorkspaceController& panel) { panel.removeSavedCard(document); }));
        remove.toolTip = L("Удалить карточку из этой папки. Файл останется на диске.");
        items.push_back(std::move(remove));
    }
    return menu;
}

}  // namespace zorlan
