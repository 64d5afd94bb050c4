// The group rule of a panel instance: which document group each card and window falls into, and whether the panel
// wants a window at all. The rule itself is DocumentGroupRule; this side gathers the facts it needs.
#include <optional>
#include <string>

#include "MacPlatform/System.hpp"
#include "Zorlan/Groups/ApplicationGroupStore.hpp"
#include "Zorlan/Panel/WorkspaceController.hpp"
#include "Zorlan/SavedSets/SavedSetTabCards.hpp"
#include "ZorlanCore/ApplicationGroupRules.hpp"
#include "ZorlanWindowPlatform/Panel/WindowCatalog.hpp"

namespace zorlan {

namespace {

// The process may have ended since its number was read; the result is then none, as for a process
// without a bundle identifier.
std::optional<std::string> runningBundleID(std::int32_t pid) {
    const auto application = mac::System::current().workspace().runningApplication(pid);
    return application ? application->bundleIdentifier() : std::nullopt;
}

}  // namespace

// Collects the facts without weighing them: which identifier wins is left to `DocumentGroupRule`.
// The caller looks up the saved reference and may pass null, which leaves `savedReferenceBundleID`
// none.
DocumentGroupRule::CardFacts cardFactsWithSavedFile(const OfficeDocument& card, const SavedFileReference* savedFile) {
    DocumentGroupRule::CardFacts facts{
        .kind = card.kind,
        .applicationBundleID = card.applicationBundleID,
        .openingApplicationBundleID = card.openingApplication
                                          ? std::optional<std::string>(card.openingApplication->bundleID)
                                          : std::nullopt,
        .savedReferenceBundleID = std::nullopt,
        .isApplicationShortcut = card.isApplicationShortcut,
    };
    if (savedFile) facts.savedReferenceBundleID = savedFile->applicationBundleID;
    return facts;
}

static DocumentGroupRule::CardFacts cardFacts(const OfficeDocument& card, const SavedSetsLibrary& library) {
    return cardFactsWithSavedFile(card, card.savedFileID ? library.file(*card.savedFileID) : nullptr);
}

// May be none. The callers here that need a string use the empty one instead, so an unidentified
// card still goes through the lookups.
std::optional<std::string> WorkspaceController::bundleID(const OfficeDocument& card) const {
    return DocumentGroupRule::cardBundleID(cardFacts(card, savedSets.library.get()));
}

std::optional<std::string> WorkspaceController::bundleID(const AXWindowRecord& record) const {
    // The running application is asked only when neither the record nor its kind names one.
    if (record.applicationBundleID || record.kind != OfficeKind::applications)
        return DocumentGroupRule::windowBundleID(record.kind, record.applicationBundleID, std::nullopt);
    // Reached only for the applications kind without a recorded identifier; the kind alone cannot
    // tell which application owns the window.
    return runningBundleID(record.pid);
}

DocumentGroup WorkspaceController::group(const OfficeDocument& card) const {
    return DocumentGroupRule::groupForCard(*applicationGroups.rules, cardFacts(card, savedSets.library.get()));
}

DocumentGroup WorkspaceController::group(const AXWindowRecord& record) const {
    // The identifier is both the key of the lookup and an input to the fallback, so it is found
    // once: finding it may mean asking for the running process.
    const auto bundle = bundleID(record);
    return applicationGroups.rules->group(bundle, DocumentGroupRule::windowFallback(record.kind, bundle));
}

// Serves a window known only by its number. For the applications kind the owner is found through
// the catalog's process number; if the window is no longer listed, the rule decides without an
// owner.
DocumentGroup WorkspaceController::group(std::uint32_t window, OfficeKind kind) const {
    std::optional<std::string> owning;
    if (kind == OfficeKind::applications) {
        if (const auto entry = WindowCatalog::window(window)) owning = runningBundleID(entry->window.pid);
    }
    return DocumentGroupRule::groupForWindow(*applicationGroups.rules, kind, std::nullopt, owning);
}

// Applies to a window the two tests `applicationGroupsChanged` applies to cards: its group is
// switched on and its application is not excluded. Keep them in step, or a window could be tracked
// while its card is removed.
bool WorkspaceController::recordEnabled(const AXWindowRecord& record) const {
    if (!preferences->isEnabled(group(record))) return false;
    return !applicationGroups.rules->excludedApplications.contains(bundleID(record).value_or(""));
}

// ---- The card list ----

std::vector<DocumentGroup> WorkspaceController::configurableGroups() const {
    // The order is the panel's own and the set of groups is the store's. With the order A, B, C
    // and B missing from the rules, the result is A, C.
    const ApplicationGroupRules& rules = *applicationGroups.rules;
    std::vector<DocumentGroup> result;
    for (const auto& each : preferences->groupOrder())
        if (rules.contains(each)) result.push_back(each);
    return result;
}

std::set<DocumentGroup> WorkspaceController::enabledGroups() const {
    std::set<DocumentGroup> result;
    for (const auto& each : configurableGroups())
        if (preferences->isEnabled(each)) result.insert(each);
    return result;
}

std::vector<OfficeKind> WorkspaceController::enabledKinds() const {
    const ApplicationGroupRules& rules = *applicationGroups.rules;
    std::vector<OfficeKind> result;
    for (const auto& provider : providers) {
        const std::string bundle(zorlan::bundleID(provider.kind));
        // Only the switches and the exclusions decide here: a kind whose group the order lacks is still read.
        if (!preferences->isEnabled(DocumentGroupRule::groupForKind(rules, provider.kind))) continue;
        if (rules.excludedApplications.contains(bundle)) continue;
        if (provider.kind != OfficeKind::applications) result.push_back(provider.kind);
    }
    // The applications kind is held back in the loop and added here once. Any application can be
    // assigned to any group, so its windows are needed as long as one group is enabled, whatever
    // that group is.
    if (!enabledGroups().empty()) result.push_back(OfficeKind::applications);
    return result;
}

// Lists the cards group by group in the panel's order, keeping their order inside a group. With
// the groups B, A and the cards a1, b1, a2 the result is b1, a1, a2. Cards of a disabled or
// unlisted group are left out.
std::vector<OfficeDocument> WorkspaceController::shownDocuments() const {
    std::vector<OfficeDocument> result;
    const auto& cards = *documents;
    std::vector<DocumentGroup> groups;
    groups.reserve(cards.size());
    // Each card's group is found once up front, because the loop below passes over all cards again
    // for every group.
    for (const auto& card : cards) groups.push_back(group(card));
    for (const auto& each : configurableGroups()) {
        if (!preferences->isEnabled(each)) continue;
        for (std::size_t index = 0; index < cards.size(); ++index)
            if (groups[index] == each) result.push_back(cards[index]);
    }
    return result;
}

// Stricter than `canChangeGroups`: the cards must also be up to date and the workspace active,
// while the rules can be changed without either.
bool WorkspaceController::cardsAvailable() const {
    return !stopped && !mutatingDocuments() && !*resizingPanel && !*membershipStale && *workspaceActive &&
           *workspaceAvailable;
}

}  // namespace zorlan
