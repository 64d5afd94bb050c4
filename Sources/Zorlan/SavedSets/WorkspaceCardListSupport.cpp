// What the card lists read of the tabs, the opening rules and the order of window cards: the shown tab, the gates
// for changing folders and acting on a card, the application a saved file opens in, and the grouping of "Все".
#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Zorlan/Groups/ApplicationGroupStore.hpp"
#include "Zorlan/Opening/ApplicationCatalog.hpp"
#include "Zorlan/Panel/WorkspaceController.hpp"
#include "ZorlanCore/ZorlanExtension.hpp"

namespace zorlan {

std::optional<Uuid> WorkspaceController::activeSavedSetID() const {
    const auto& chosen = *selectedSavedSetID;
    if (!chosen || !savedSets.library->folder(chosen)) return std::nullopt;
    return chosen;
}

bool WorkspaceController::canEditSavedSets() const {
    return !stopped && !mutatingDocuments() && !*resizingPanel && *workspaceAvailable &&
           savedSets.repository().writable();
}

bool WorkspaceController::cardAvailable(const OfficeDocument& card) const {
    if (stopped || mutatingDocuments() || *resizingPanel) return false;
    if (card.savedOnly || card.fullScreen) return *workspaceAvailable && *workspaceActive;
    return !*membershipStale && *workspaceActive && *workspaceAvailable && !uncertainDocumentIDs->contains(card.id);
}

FileOpeningTarget WorkspaceController::openingTarget(
    const SavedFileReference& reference, const std::optional<SavedOpeningRule>& rule,
    const std::optional<ApplicationCatalog::Format>& formatOverride) const {
    if (reference.kind == "applications") return {.application = std::nullopt, .managedKind = OfficeKind::applications};
    const auto kind = officeKindFromString(reference.kind);
    if (!kind || *kind == OfficeKind::folders) return {.application = std::nullopt, .managedKind = OfficeKind::folders};

    const SavedSetsLibrary& library = *savedSets.library;
    std::optional<SavedOpeningRule> groupDefault;
    if (library.openingDefaults) {
        const auto found = library.openingDefaults->find(source(*kind).rawValue());
        if (found != library.openingDefaults->end()) groupDefault = found->second;
    }
    std::optional<FileUrl> url;
    if (const auto resolution = savedSets.resolutions->find(reference.id); resolution != savedSets.resolutions->end())
        url = resolution->second.url;
    if (!url) url = FileUrl::fromPath(reference.lastPath);
    std::optional<ApplicationCatalog::Format> format = formatOverride;
    if (!format && url) format = openingApplications.format(*url);
    const std::optional<OpeningApplication> systemDefault = format ? format->systemDefault : std::nullopt;
    const auto recordedMissing = [this](const OpeningApplication& application) {
        return openingApplications.located(application) && !openingApplications.application(application);
    };

    std::optional<OpeningApplication> chosen;
    bool fallThrough = false;  // a default that cannot open the format and no system default
    if (rule && rule->application) {
        chosen = rule->application;
    } else if (groupDefault && groupDefault->application) {
        const OpeningApplication& named = *groupDefault->application;
        if (!format || recordedMissing(named)) {
            chosen = named;
        } else if (std::ranges::any_of(format->applications, [&](const OpeningApplication& each) {
                       return each.bundleID == named.bundleID;
                   })) {
            chosen = named;
        } else if (systemDefault) {
            chosen = systemDefault;
        } else {
            fallThrough = true;
        }
    }
    if (!chosen) {
        if (!rule && !groupDefault && !fallThrough) {
            if (format && systemDefault && managedOpeningKind(*systemDefault, *kind))
                chosen = systemDefault;
            else
                chosen =
                    OpeningApplication{std::string(zorlan::bundleID(*kind)), applicationTitle(*kind), std::nullopt};
        } else {
            if (!format)
                return {
                    .application = std::nullopt, .managedKind = std::nullopt, .unavailable = false, .waiting = true};
            if (!systemDefault) return {};
            chosen = systemDefault;
        }
    }

    const auto located = openingApplications.application(*chosen);
    const OpeningApplication application = located ? located->application : *chosen;
    return {
        .application = application,
        .managedKind = managedOpeningKind(application, *kind),
        .unavailable = openingApplications.located(*chosen) && !located,
        .waiting = !openingApplications.located(*chosen),
    };
}

std::optional<OfficeKind> WorkspaceController::managedOpeningKind(const OpeningApplication& application,
                                                                  OfficeKind kind) const {
    const DocumentGroup wanted = source(kind);
    for (const auto& provider : providers) {
        if (zorlan::bundleID(provider.kind) != application.bundleID) continue;
        if (source(provider.kind) != wanted) continue;
        if (provider.kind != OfficeKind::sublime) return provider.kind;
        if (extensionSettings.preferences->isEnabled(ZorlanExtension::sublimeTabs)) return provider.kind;
    }
    return std::nullopt;
}

std::vector<WindowCardOrder::Item> WorkspaceController::windowCardItems(
    const std::vector<OfficeDocument>& cards) const {
    std::vector<WindowCardOrder::Item> items;
    items.reserve(cards.size());
    for (const auto& card : cards) {
        WindowCardOrder::Item item{.id = card.id,
                                   .group = group(card),
                                   .applicationID = std::nullopt,
                                   .isShortcut = card.isApplicationShortcut};
        if (card.kind == OfficeKind::applications && !card.isApplicationShortcut) {
            if (auto bundle = bundleID(card))
                item.applicationID = std::move(*bundle);
            else if (card.fileURL)
                item.applicationID = card.fileURL->standardized().path();
            else
                item.applicationID = "window:" + std::to_string(card.id);
        }
        items.push_back(std::move(item));
    }
    return items;
}

std::vector<OfficeDocument> WorkspaceController::orderedWindowCards(const std::vector<OfficeDocument>& cards) const {
    std::map<std::uint64_t, const OfficeDocument*> byID;
    for (const auto& card : cards) byID.try_emplace(card.id, &card);
    std::vector<OfficeDocument> result;
    result.reserve(cards.size());
    for (const auto& item : WindowCardOrder::ordered(windowCardItems(cards)))
        if (const auto found = byID.find(item.id); found != byID.end()) result.push_back(*found->second);
    return result;
}

}  // namespace zorlan
