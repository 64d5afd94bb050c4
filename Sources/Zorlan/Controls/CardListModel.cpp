/*
 * Turns the panel's state into what one tab's card list shows. CardListInputs::of gathers the
 * state, and make works from those inputs alone: it counts application windows over the whole tab,
 * then filters cards by search, splits them into group sections, and picks an empty-state text
 * only when no section remains.
 */
#include "Zorlan/Controls/CardListModel.hpp"

#include <set>

#include "Zorlan/Controls/SidebarLayout.hpp"
#include "Zorlan/Panel/WorkspaceController.hpp"
#include "ZorlanCore/DocumentSearch.hpp"
#include "ZorlanFoundation/Localization.hpp"

namespace zorlan {

CardListInputs CardListInputs::of(const WorkspaceController& controller, const std::optional<Uuid>& folderID,
                                  std::vector<OfficeDocument> documents, bool compact) {
    const auto& pins = controller.savedSets.library->pins;
    // Copied so that the groupEnabled closure owns its preferences. The bundleID and group
    // closures hold a reference to the controller instead, so the inputs must not outlive it.
    const WorkspacePreferences preferences = *controller.preferences;
    return CardListInputs{
        .folderID = folderID,
        .activeSavedSetID = controller.activeSavedSetID(),
        .documents = std::move(documents),
        .compact = compact,
        .searchQuery = *controller.searchQuery,
        .configurableGroups = controller.configurableGroups(),
        .groupEnabled = [preferences](const DocumentGroup& group) { return preferences.isEnabled(group); },
        .enabledGroupsEmpty = controller.enabledGroups().empty(),
        .displayAccessAllowed = controller.displayAccessAllowed(),
        .accessibilityAllowed = *controller.accessibilityAllowed,
        .hasPinnedFiles = pins && !pins->fileIDs.empty(),
        .desktopRead = *controller.desktopRead,
        .savedSetsNotice = *controller.savedSets.notice,
        .bundleID = [&controller](const OfficeDocument& card) { return controller.bundleID(card); },
        .group = [&controller](const OfficeDocument& card) { return controller.group(card); },
    };
}

CardListModel CardListModel::make(const CardListInputs& inputs) {
    CardListModel model;
    model.inSavedSet = inputs.folderID.has_value();
    // Two empty ids also compare equal, so «Все» shows its selection when no folder is active.
    model.selectionVisible = inputs.folderID == inputs.activeSavedSetID;
    model.horizontalPadding = inputs.compact ? SidebarLayout::compactInset : SidebarLayout::regularInset;
    model.showsPermissionCard = !inputs.displayAccessAllowed;
    model.notice = inputs.savedSetsNotice;

    // Counted over every application card of the tab, so a search hiding one window of two still counts two.
    std::map<std::string, std::set<std::uint32_t>> windows;
    for (const auto& card : inputs.documents) {
        if (card.kind != OfficeKind::applications || card.isApplicationShortcut) continue;
        // Applications without a bundle id, or a missing bundleID closure, all share the "" key.
        const std::string key = (inputs.bundleID ? inputs.bundleID(card) : std::nullopt).value_or("");
        // The entry is created even when the card has no window, so such an application is listed
        // with 0. Cards with windows 7, 7 and 9 count as 2, since the set drops repeats.
        auto& each = windows[key];
        if (card.windowID) each.insert(*card.windowID);
    }
    for (const auto& [key, numbers] : windows) model.applicationWindows[key] = static_cast<int>(numbers.size());

    model.showsGroupBlock = inputs.accessibilityAllowed || model.inSavedSet || inputs.hasPinnedFiles;
    // The window counts are already filled here, while sections and emptyText stay empty.
    if (!model.showsGroupBlock) return model;

    const DocumentSearch search(inputs.searchQuery);
    std::vector<OfficeDocument> matching;
    for (const auto& card : inputs.documents)
        if (search.matches(card.title)) matching.push_back(card);

    for (const auto& group : inputs.configurableGroups) {
        // Without a groupEnabled closure no group is skipped; without a group closure, by
        // contrast, no card finds a section.
        if (inputs.groupEnabled && !inputs.groupEnabled(group)) continue;
        CardListSection section{.group = group, .documents = {}};
        for (const auto& card : matching)
            if (inputs.group && inputs.group(card) == group) section.documents.push_back(card);
        // Empty sections are left out, so a non-empty list of sections means there are cards to
        // show and no empty text is needed.
        if (!section.documents.empty()) model.sections.push_back(std::move(section));
    }
    if (!model.sections.empty()) return model;

    // The order of these cases matters: an active search outranks disabled groups, which outrank
    // the tab's own hint. With a search typed and every group off, the text is about the search.
    // Where desktopRead is false, the search and «Все» cases leave emptyText unset.
    if (search.isActive()) {
        if (inputs.desktopRead) model.emptyText = L("Ничего не найдено. Измените запрос или очистите поиск.");
    } else if (inputs.enabledGroupsEmpty) {
        model.emptyText = L("Включите типы документов в настройках Zorlan.");
    } else if (!inputs.folderID) {
        if (inputs.desktopRead)
            model.emptyText = L("Откройте документ на этом рабочем столе или нажмите «Собрать все окна».");
    } else {
        model.emptyText = L("Перетащите файлы из Finder или «Все». Программы из Dock — с ⌘⌥.");
    }
    return model;
}

std::vector<DocumentGroup> CardListModel::shownGroups() const {
    std::vector<DocumentGroup> groups;
    for (const auto& section : sections) groups.push_back(section.group);
    return groups;
}

}  // namespace zorlan
