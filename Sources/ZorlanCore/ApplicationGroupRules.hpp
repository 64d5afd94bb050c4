#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "ZorlanCore/DocumentGroup.hpp"
#include "ZorlanCore/OfficeKind.hpp"
#include "ZorlanFoundation/Json.hpp"

namespace zorlan {

// The application-wide group rules: the user's custom groups, which application goes into which group, and which
// applications the panels leave out. The value checks nothing beyond its group keys; the store that reads the file
// enforces the rest (version, duplicates, empty names).
struct ApplicationGroupRules {
    std::int64_t version = 1;
    std::vector<NamedDocumentGroup> groups;            // custom groups in display order
    std::map<std::string, DocumentGroup> assignments;  // bundle identifier → group
    std::set<std::string> excludedApplications;        // bundle identifiers

    // The built-in groups followed by the custom groups in stored order.
    std::vector<DocumentGroup> allGroups() const;
    bool contains(const DocumentGroup& group) const;
    // The user's name for a custom group the rules hold (an empty name stays empty), else the group's own title.
    std::string title(const DocumentGroup& group) const;
    // The assigned group of the application while that group still exists, else the fallback.
    DocumentGroup group(const std::optional<std::string>& bundleID, const DocumentGroup& fallback) const;

    // Puts an application into a group (or, with no group, takes it out). Empty identifiers and groups the rules
    // do not know change nothing.
    void assign(const std::string& bundleID, const std::optional<DocumentGroup>& group);
    // Deletes a custom group and every assignment to it; built-in groups cannot be removed.
    void remove(const DocumentGroup& group);

    friend bool operator==(const ApplicationGroupRules&, const ApplicationGroupRules&) = default;
};

// {"version":1,"groups":[…],"assignments":{bundle id: key},"excludedApplications":[…]}; all four keys required.
Json toJson(const ApplicationGroupRules& rules);
Decoded<ApplicationGroupRules> applicationGroupRulesFromJson(const Json& value);

// The one rule by which every card and window is put into a group: the rules decide for the application that
// shows the item (B), falling back to F. Callers gather the facts (a card's fields, a saved reference's bundle
// identifier, the running application of a window) and hand them in as plain values.
namespace DocumentGroupRule {

inline constexpr std::string_view finderBundleID = "com.apple.finder";

// What the rule needs of a card.
struct CardFacts {
    OfficeKind kind = OfficeKind::applications;
    std::optional<std::string> applicationBundleID;
    std::optional<std::string> openingApplicationBundleID;
    // For an application card standing for a saved reference: that reference's application, when the library
    // holds the reference and it names one.
    std::optional<std::string> savedReferenceBundleID;
    bool isApplicationShortcut = false;
};

// B of a card: its own application, the application chosen to open it, the kind's application (any kind but
// applications), then the saved reference's application.
std::optional<std::string> cardBundleID(const CardFacts& card);
// F of a card: folders for a Finder application card that is not a shortcut, else the kind's own group.
DocumentGroup cardFallback(const CardFacts& card, const std::optional<std::string>& bundleID);
DocumentGroup groupForCard(const ApplicationGroupRules& rules, const CardFacts& card);

// B of a window (read through Accessibility or known by its window-server number): the record's application,
// else the kind's application (any kind but applications), else the running application that owns the window.
std::optional<std::string> windowBundleID(OfficeKind kind, const std::optional<std::string>& recordBundleID,
                                          const std::optional<std::string>& owningApplicationBundleID);
// F of a window: folders whenever the window is Finder's, whatever its kind; else the kind's own group.
DocumentGroup windowFallback(OfficeKind kind, const std::optional<std::string>& bundleID);
DocumentGroup groupForWindow(const ApplicationGroupRules& rules, OfficeKind kind,
                             const std::optional<std::string>& recordBundleID,
                             const std::optional<std::string>& owningApplicationBundleID);

// A kind on its own (which kinds a panel scans, where an opened file lands): B is the kind's application.
DocumentGroup groupForKind(const ApplicationGroupRules& rules, OfficeKind kind);
// A saved application reference opened as an application card.
DocumentGroup groupForSavedApplication(const ApplicationGroupRules& rules, const std::optional<std::string>& bundleID);

}  // namespace DocumentGroupRule

}  // namespace zorlan
