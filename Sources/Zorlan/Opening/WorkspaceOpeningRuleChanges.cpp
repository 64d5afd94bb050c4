#include "Zorlan/Panel/WorkspaceController.hpp"
#include "Zorlan/SavedSets/SavedSetsStore.hpp"

namespace zorlan {

namespace {

// Where the file was last found, else where it was remembered: the URL its card's format is decided for.
std::optional<FileUrl> referenceURL(const SavedFileReference& reference,
                                    const std::map<std::uint64_t, SavedFileResolution>& resolutions) {
    if (const auto found = resolutions.find(reference.id); found != resolutions.end() && found->second.url)
        return found->second.url;
    return FileUrl::fromPath(reference.lastPath);
}

std::optional<OpeningApplication> namedApplication(const std::optional<SavedOpeningRule>& rule) {
    return rule ? rule->application : std::nullopt;
}

}  // namespace

void WorkspaceController::prepareOpeningApplications() {
    const SavedSetsLibrary& library = savedSets.library.get();
    const std::optional<Uuid> folder = activeSavedSetID();
    const std::vector<SavedFileReference> references = folder ? library.filesIn(*folder) : library.pinnedFiles();
    for (const auto& reference : references) {
        if (reference.isDirectory == true || reference.kind == toString(OfficeKind::applications)) continue;
        if (const auto url = referenceURL(reference, savedSets.resolutions.get())) openingApplications.prepare(*url);

        // A kind the program does not know is never opened, so no rule of its card is worth locating.
        const auto kind = officeKindFromString(reference.kind);
        if (!kind) continue;
        std::optional<OpeningApplication> application = namedApplication(openingRule(reference.id, folder));
        if (!application) application = namedApplication(library.openingDefault(source(*kind).rawValue()));
        if (!application) application = OpeningDecision::ownApplication(*kind);
        openingApplications.prepare(*application);
    }
}

void WorkspaceController::prepareOpeningSettings() {
    const SavedSetsLibrary& library = savedSets.library.get();
    for (const auto& group : configurableGroups()) {
        if (group == DocumentGroup::folders() || group == DocumentGroup::applications() || group.isCustom()) continue;
        openingApplications.prepare(ApplicationCatalog::sample(group));
        if (const auto application = namedApplication(library.openingDefault(group.rawValue())))
            openingApplications.prepare(*application);
    }
}

void WorkspaceController::setOpeningDefault(const std::optional<OpeningApplication>& application,
                                            const DocumentGroup& group) {
    if (mutatingDocuments() || !savedSets.repository().writable()) return;
    const auto stored = savedSets.repository().setOpeningDefault(SavedOpeningRule{application}, group);
    if (!stored) {
        savedSetError(stored.error());
        return;
    }
    savedSets.publish();
    cancelPendingSavedSetFocus();
    // A card that followed the old default may now open elsewhere; one with its own application is unaffected.
    auto selections = savedSetOpenSelections.get();
    for (auto& [folder, bindings] : selections) {
        std::erase_if(bindings, [&](const auto& entry) {
            const SavedCardWindowSelection& binding = entry.second;
            return source(binding.kind) == group && !namedApplication(binding.rule);
        });
    }
    if (selections != savedSetOpenSelections.get()) savedSetOpenSelections = std::move(selections);
    if (application) openingApplications.prepare(*application);
}

void WorkspaceController::setCardOpeningApplication(const std::optional<OpeningApplication>& application,
                                                    const OfficeDocument& document) {
    if (stopped || mutatingDocuments() || *resizingPanel || !*workspaceAvailable ||
        !savedSets.repository().writable() || !document.savedFileID)
        return;
    const std::uint64_t fileID = *document.savedFileID;
    // None is the empty rule: the card then takes the system's application instead of the automatic choice.
    const SavedOpeningRule rule{application};

    if (const std::optional<Uuid> folder = activeSavedSetID()) {
        const auto stored = savedSets.repository().setOpeningRule(rule, fileID, *folder);
        if (!stored) {
            savedSetError(stored.error());
            return;
        }
        savedSets.publish();
        auto selections = savedSetOpenSelections.get();
        if (const auto bindings = selections.find(*folder);
            bindings != selections.end() && bindings->second.erase(fileID) > 0)
            savedSetOpenSelections = std::move(selections);
    } else {
        const auto stored = savedSets.repository().setPinnedOpeningRule(rule, fileID);
        if (!stored) {
            savedSetError(stored.error());
            return;
        }
        savedSets.publish();
        auto selections = pinnedOpenSelections.get();
        if (selections.erase(fileID) > 0) pinnedOpenSelections = std::move(selections);
    }

    cancelPendingSavedSetFocus();
    if (application) openingApplications.prepare(*application);
    auto notes = savedSetOpenNotes.get();
    if (notes.erase(fileID) > 0) savedSetOpenNotes = std::move(notes);
}

std::optional<SavedOpeningRule> WorkspaceController::copiedOpeningRule(const OfficeDocument& document) const {
    if (document.kind == OfficeKind::folders || document.kind == OfficeKind::applications) return std::nullopt;
    const std::optional<Uuid> folder = activeSavedSetID();
    // A window that is not saved, or not pinned in «Все», has no rule of its own: the new reference keeps the
    // application its window is shown in.
    if (!document.savedFileID || (!folder && !document.pinnedFileID))
        return SavedOpeningRule{OpeningDecision::ownApplication(document.kind)};
    return openingRule(*document.savedFileID, folder);
}

}  // namespace zorlan
