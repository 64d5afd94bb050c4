/*
 * Gathers what is known about a saved card so that the application it opens in can be decided. The
 * card's own rule is looked up first, in the pins or in a folder, and the default of its group is
 * read beside it. openingTarget then adds the file's format and what the catalog has stored about
 * each candidate, and leaves the choice itself to OpeningDecision.
 */
#include "Zorlan/Panel/WorkspaceController.hpp"
#include "Zorlan/SavedSets/SavedSetsStore.hpp"

namespace zorlan {

// No folder means the pinned files. The answer is empty when the folder is not found, holds no
// rules or has none for this id. A rule without an application is still returned, because it means
// something else than no rule.
std::optional<SavedOpeningRule> WorkspaceController::openingRule(std::uint64_t fileID,
                                                                 const std::optional<Uuid>& folder) const {
    const SavedSetsLibrary& library = savedSets.library.get();
    const SavedOpeningRules* rules = nullptr;
    if (!folder) {
        if (library.pins) rules = &library.pins->openingRules;
    } else if (const SavedSet* saved = library.folder(folder); saved && saved->openingRules) {
        rules = &*saved->openingRules;
    }
    if (!rules) return std::nullopt;
    const auto found = rules->find(fileIDKey(fileID));
    if (found == rules->end()) return std::nullopt;
    return found->second;
}

SavedCardOpeningConfiguration WorkspaceController::openingConfiguration(const SavedFileReference& reference,
                                                                        const std::optional<Uuid>& folder) const {
    SavedCardOpeningConfiguration configuration{.rule = openingRule(reference.id, folder), .inheritedRule = {}};
    // Only a rule that names an application makes the group's default irrelevant. A card without a
    // rule and a card with an empty rule both get inheritedRule filled in.
    if (configuration.rule && configuration.rule->application) return configuration;
    if (const auto kind = officeKindFromString(reference.kind))
        configuration.inheritedRule = savedSets.library->openingDefault(source(*kind).rawValue());
    return configuration;
}

FileOpeningTarget WorkspaceController::openingTarget(
    const SavedFileReference& reference, const std::optional<SavedOpeningRule>& rule,
    const std::optional<ApplicationCatalog::Format>& formatOverride) const {
    OpeningDecision::Inputs inputs{
        .kind = reference.kind,
        .cardRule = rule,
        .groupDefault = std::nullopt,
        .format = std::nullopt,
        .locations = {},
        .providers = providers,
        .sublimeTabs = extensionSettings.preferences->isEnabled(ZorlanExtension::sublimeTabs),
    };
    const auto kind = officeKindFromString(reference.kind);
    // Unknown kinds, folders and application cards are decided from kind and rule alone; group
    // default, format and locations stay empty for them.
    if (!kind || *kind == OfficeKind::folders || *kind == OfficeKind::applications)
        return OpeningDecision::target(inputs);

    inputs.groupDefault = savedSets.library->openingDefault(source(*kind).rawValue());
    if (formatOverride) {
        inputs.format = formatOverride;
    } else {
        // Where the file was last found, else where it was remembered.
        std::optional<FileUrl> url;
        const auto& resolutions = savedSets.resolutions.get();
        if (const auto found = resolutions.find(reference.id); found != resolutions.end()) url = found->second.url;
        if (!url) url = FileUrl::fromPath(reference.lastPath);
        if (url) inputs.format = openingApplications.format(*url);
    }

    // The applications the decision may choose, with what the catalog has stored about each.
    std::vector<OpeningApplication> candidates{OpeningDecision::ownApplication(*kind)};
    if (rule && rule->application) candidates.push_back(*rule->application);
    if (inputs.groupDefault && inputs.groupDefault->application)
        candidates.push_back(*inputs.groupDefault->application);
    if (inputs.format && inputs.format->systemDefault) candidates.push_back(*inputs.format->systemDefault);
    for (const auto& candidate : candidates) {
        // The decision can tell three cases apart: no entry means the catalog has not located the
        // candidate yet, an empty entry means it has no application for it, and a filled one
        // carries the application as the catalog found it.
        if (!openingApplications.located(candidate)) continue;
        const auto located = openingApplications.application(candidate);
        inputs.locations[candidate] = located ? std::optional<OpeningApplication>(located->application) : std::nullopt;
    }
    return OpeningDecision::target(inputs);
}

std::optional<OfficeKind> WorkspaceController::managedOpeningKind(const OpeningApplication& application,
                                                                  OfficeKind kind) const {
    return OpeningDecision::managedKind(application, kind, providers,
                                        extensionSettings.preferences->isEnabled(ZorlanExtension::sublimeTabs));
}

}  // namespace zorlan
