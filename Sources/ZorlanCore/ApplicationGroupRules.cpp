/*
 * Decides which document group a card, window, kind or saved application belongs to, and stores
 * the user's rules for that as JSON. Every decision runs in two steps: a helper picks the bundle
 * identifier that represents the item, then the rules look up its assignment and otherwise return
 * a fallback derived from the item's kind. The fallback is computed from the same identifier that
 * is looked up, so the identifier must be found first. The deciding functions keep no state; what
 * they know comes from the rules value and the facts passed in.
 */
#include "ZorlanCore/ApplicationGroupRules.hpp"

#include <algorithm>

namespace zorlan {

std::vector<DocumentGroup> ApplicationGroupRules::allGroups() const {
    std::vector<DocumentGroup> all = DocumentGroup::allCases();
    for (const NamedDocumentGroup& custom : groups) all.push_back(custom.id);
    return all;
}

// Built-in groups count as present without being listed in the rules, so an assignment to one
// stays valid whatever custom groups exist.
bool ApplicationGroupRules::contains(const DocumentGroup& group) const {
    const auto& builtIn = DocumentGroup::allCases();
    if (std::find(builtIn.begin(), builtIn.end(), group) != builtIn.end()) return true;
    return std::any_of(groups.begin(), groups.end(), [&](const NamedDocumentGroup& g) { return g.id == group; });
}

std::string ApplicationGroupRules::title(const DocumentGroup& group) const {
    for (const NamedDocumentGroup& custom : groups) {
        if (custom.id == group) return custom.name;
    }
    return group.title();
}

DocumentGroup ApplicationGroupRules::group(const std::optional<std::string>& bundleID,
                                           const DocumentGroup& fallback) const {
    // Without an identifier there is nothing to look up, so the fallback stands even when the
    // rules hold assignments.
    if (!bundleID) return fallback;
    auto assigned = assignments.find(*bundleID);
    // An assignment to a custom group that has since been deleted is ignored, not removed: the store alone rewrites
    // the file.
    if (assigned != assignments.end() && contains(assigned->second)) return assigned->second;
    return fallback;
}

void ApplicationGroupRules::assign(const std::string& bundleID, const std::optional<DocumentGroup>& group) {
    if (bundleID.empty()) return;
    if (!group) {
        assignments.erase(bundleID);
        return;
    }
    // An unknown group leaves an earlier assignment of the application in place instead of
    // clearing it.
    if (!contains(*group)) return;
    assignments.insert_or_assign(bundleID, *group);
}

void ApplicationGroupRules::remove(const DocumentGroup& group) {
    // Without this return, passing a built-in group would leave the group itself in place but wipe
    // the assignments to it.
    if (!group.isCustom()) return;
    std::erase_if(groups, [&](const NamedDocumentGroup& custom) { return custom.id == group; });
    // Dropping the assignments together with the group keeps them from coming back to life if a
    // group with the same key is added later.
    std::erase_if(assignments, [&](const auto& entry) { return entry.second == group; });
}

Json toJson(const ApplicationGroupRules& rules) {
    Json object = Json::object();
    object["version"] = rules.version;
    Json groups = Json::array();
    for (const NamedDocumentGroup& group : rules.groups) groups.push_back(toJson(group));
    object["groups"] = std::move(groups);
    Json assignments = Json::object();
    // The map and the set below iterate in ascending order of identifier, so equal rules are
    // written out in the same sequence.
    for (const auto& [bundleID, group] : rules.assignments) assignments[bundleID] = toJson(group);
    object["assignments"] = std::move(assignments);
    Json excluded = Json::array();
    for (const std::string& bundleID : rules.excludedApplications) excluded.push_back(bundleID);
    object["excludedApplications"] = std::move(excluded);
    return object;
}

// Decoding stops at the first member that is missing or malformed and returns that error, so a
// caller gets either complete rules or none.
Decoded<ApplicationGroupRules> applicationGroupRulesFromJson(const Json& value) {
    if (!value.is_object()) return decodeFailure("Expected an application group rules object");
    ApplicationGroupRules rules;

    auto version = requireInt(value, "version");
    if (!version) return std::unexpected(version.error());
    rules.version = *version;

    auto groups = requireMember(value, "groups");
    if (!groups) return std::unexpected(groups.error());
    if (!(*groups)->is_array()) return decodeFailure("key \"groups\" is not an array");
    for (const Json& element : **groups) {
        auto group = namedDocumentGroupFromJson(element);
        if (!group) return std::unexpected(group.error());
        rules.groups.push_back(std::move(*group));
    }

    auto assignments = requireMember(value, "assignments");
    if (!assignments) return std::unexpected(assignments.error());
    if (!(*assignments)->is_object()) return decodeFailure("key \"assignments\" is not an object");
    for (const auto& [bundleID, groupValue] : (*assignments)->items()) {
        // This checks the form of the key, not whether the group is listed under "groups"; such an
        // assignment is kept and skipped at lookup.
        auto group = documentGroupFromJson(groupValue);
        if (!group) return std::unexpected(group.error());
        rules.assignments.insert_or_assign(bundleID, std::move(*group));
    }

    auto excluded = requireMember(value, "excludedApplications");
    if (!excluded) return std::unexpected(excluded.error());
    if (!(*excluded)->is_array()) return decodeFailure("key \"excludedApplications\" is not an array");
    for (const Json& element : **excluded) {
        if (!element.is_string())
            return decodeFailure("key \"excludedApplications\" holds a value that is not a string");
        // Repeated identifiers collapse into one entry of the set.
        rules.excludedApplications.insert(element.get<std::string>());
    }
    return rules;
}

namespace DocumentGroupRule {

std::optional<std::string> cardBundleID(const CardFacts& card) {
    if (card.applicationBundleID) return card.applicationBundleID;
    if (card.openingApplicationBundleID) return card.openingApplicationBundleID;
    // Any kind but applications ends here with an identifier, so the saved reference matters for
    // application cards alone. An application card with none of the three identifiers gives no
    // result and takes its fallback group.
    if (card.kind != OfficeKind::applications) return std::string(bundleID(card.kind));
    return card.savedReferenceBundleID;
}

DocumentGroup cardFallback(const CardFacts& card, const std::optional<std::string>& bundleID) {
    // An empty identifier compares unequal to Finder's and falls through to the kind's group.
    // Example: an application card for com.apple.finder lands in folders, while the same card as a
    // shortcut gets the group of the applications kind.
    if (card.kind == OfficeKind::applications && bundleID == finderBundleID && !card.isApplicationShortcut) {
        return DocumentGroup::folders();
    }
    return source(card.kind);
}

DocumentGroup groupForCard(const ApplicationGroupRules& rules, const CardFacts& card) {
    const auto bundle = cardBundleID(card);
    return rules.group(bundle, cardFallback(card, bundle));
}

std::optional<std::string> windowBundleID(OfficeKind kind, const std::optional<std::string>& recordBundleID,
                                          const std::optional<std::string>& owningApplicationBundleID) {
    if (recordBundleID) return recordBundleID;
    // The kind's application is preferred to the owning one, so a document window without a record
    // is grouped by its kind even when another application owns it.
    if (kind != OfficeKind::applications) return std::string(bundleID(kind));
    return owningApplicationBundleID;
}

DocumentGroup windowFallback(OfficeKind kind, const std::optional<std::string>& bundleID) {
    // Unlike for cards, neither the kind nor a shortcut flag is consulted here.
    if (bundleID == finderBundleID) return DocumentGroup::folders();
    return source(kind);
}

DocumentGroup groupForWindow(const ApplicationGroupRules& rules, OfficeKind kind,
                             const std::optional<std::string>& recordBundleID,
                             const std::optional<std::string>& owningApplicationBundleID) {
    const auto bundle = windowBundleID(kind, recordBundleID, owningApplicationBundleID);
    // An assignment for Finder still wins: the folders fallback applies while Finder has no valid
    // assignment.
    return rules.group(bundle, windowFallback(kind, bundle));
}

DocumentGroup groupForKind(const ApplicationGroupRules& rules, OfficeKind kind) {
    return rules.group(std::string(bundleID(kind)), source(kind));
}

// Finder gets no special treatment here: unassigned, it goes to applications, not folders.
DocumentGroup groupForSavedApplication(const ApplicationGroupRules& rules, const std::optional<std::string>& bundleID) {
    return rules.group(bundleID, DocumentGroup::applications());
}

}  // namespace DocumentGroupRule

}  // namespace zorlan
