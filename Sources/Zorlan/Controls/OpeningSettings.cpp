// The file-opening section of the settings window: one menu per built-in group whose files saved folders open.
#include <algorithm>

#include "Zorlan/Controls/SettingsModel.hpp"
#include "Zorlan/Opening/ApplicationCatalog.hpp"
#include "Zorlan/Panel/WorkspaceController.hpp"
#include "Zorlan/SavedSets/SavedSetsStore.hpp"
#include "ZorlanFoundation/Localization.hpp"

namespace zorlan {

namespace {

// Filters the controller's configurable groups; a group refused here gets no row, and so no
// entries to choose from.
bool hasOpeningRow(const DocumentGroup& group) {
    return group != DocumentGroup::folders() && group != DocumentGroup::applications() && !group.isCustom();
}

}  // namespace

// Builds a snapshot of the section from the library, the catalog and the providers. In each row
// entry 0 stands for the system's own choice, the catalog's applications follow in its order, and
// a stored application missing from them comes last. The selected index counts in that combined
// list.
SettingsModel::OpeningDefaults SettingsModel::openingDefaults() const {
    OpeningDefaults section;
    section.enabled = !controller.mutatingDocuments() && controller.savedSets.repository().writable();
    const SavedSetsLibrary& library = controller.savedSets.library.get();
    const ApplicationCatalog& catalog = controller.openingApplications;
    for (const auto& group : controller.configurableGroups()) {
        if (!hasOpeningRow(group)) continue;
        OpeningRow row;
        row.group = group;
        row.title = group.title();
        row.identifier = "opening-default-" + group.rawValue();
        row.accessibilityLabel = L("Приложение для %1$@", row.title);

        // The stored application stays as the current one when the catalog can't locate it, so its
        // name is still there for the unavailable entry below.
        if (const auto rule = library.openingDefault(group.rawValue()); rule && rule->application) {
            row.current = rule->application;
            // The application as the catalog found it now (its current name and path).
            if (const auto located = catalog.application(*rule->application)) row.current = located->application;
        }
        // Stays empty when the catalog has no format for the group's sample, leaving only the
        // system entry and perhaps an unavailable one.
        std::vector<OpeningApplication> choices;
        if (const auto format = catalog.format(ApplicationCatalog::sample(group))) choices = format->applications;

        // The kind whose windows the panel would manage for this group: the first provider of the group.
        std::optional<OfficeKind> kind;
        for (const auto& provider : controller.providers) {
            if (source(provider.kind) == group) {
                kind = provider.kind;
                break;
            }
        }
        row.entries.push_back({std::nullopt, L("Как в macOS"), true});
        for (const auto& application : choices) {
            // Without a provider for the group there is no kind to compare with, and no title gets
            // the open-only suffix.
            const bool onlyLaunched = kind && !controller.managedOpeningKind(application, *kind);
            row.entries.push_back(
                {application, onlyLaunched ? application.name + L(" · Только открытие") : application.name, true});
        }
        if (row.current) {
            const auto found = std::ranges::find(choices, *row.current);
            if (found == choices.end()) {
                // Disabled, so the row can show what is stored while chooseOpeningDefault refuses
                // to choose it again.
                row.entries.push_back({row.current, L("%1$@ · Недоступно", row.current->name), false});
                row.selected = row.entries.size() - 1;
            } else {
                // One more than the position among the choices, because entry 0 is the system's:
                // the third application, at index 2, is entry 3.
                row.selected = static_cast<std::size_t>(found - choices.begin()) + 1;
            }
        }
        section.rows.push_back(std::move(row));
    }
    return section;
}

void SettingsModel::chooseOpeningDefault(const OpeningRow& row, std::size_t entry) const {
    // The range is tested first, as the index is used right after it. Entry 0 passes on no
    // application.
    if (entry >= row.entries.size() || !row.entries[entry].enabled) return;
    controller.setOpeningDefault(row.entries[entry].application, row.group);
}

}  // namespace zorlan
