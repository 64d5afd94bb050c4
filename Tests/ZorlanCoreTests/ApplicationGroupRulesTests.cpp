/*
 * Checks the stored rules that sort applications into document groups, and the lookups that turn a
 * card, window, kind or saved application into a group. The rules tests fill a value with custom
 * groups and assignments, call title, group, assign or remove, and compare the result, then take
 * the value through JSON and back. The later tests pass such rules to DocumentGroupRule, which
 * finds a bundle identifier and uses its assignment, or a default taken from the kind. Most cases
 * sit in local tables, with SCOPED_TRACE naming the failing row. Titles read a process-wide string
 * table, so the title test clears it first.
 */
#include "ZorlanCore/ApplicationGroupRules.hpp"

#include <gtest/gtest.h>

#include "ZorlanFoundation/Localization.hpp"

namespace zorlan {
namespace {

const DocumentGroup reports = DocumentGroup::custom(*Uuid::parse("11111111-2222-3333-4444-555555555555"));
const DocumentGroup clients = DocumentGroup::custom(*Uuid::parse("AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE"));
// Kept out of twoCustomGroups, so rules built there treat it as a custom group that no longer
// exists.
const DocumentGroup removedGroup = DocumentGroup::custom(*Uuid::parse("99999999-9999-9999-9999-999999999999"));

// Shared starting point with two known custom groups. The second has an empty name, so tests can
// tell an empty name from a missing group.
ApplicationGroupRules twoCustomGroups() {
    ApplicationGroupRules rules;
    rules.groups = {{reports, "Отчёты"}, {clients, ""}};
    return rules;
}

TEST(ApplicationGroupRulesTest, NewRulesKnowOnlyTheBuiltInGroups) {
    const ApplicationGroupRules rules;
    EXPECT_EQ(rules.version, 1);
    EXPECT_TRUE(rules.groups.empty() && rules.assignments.empty() && rules.excludedApplications.empty());
    EXPECT_EQ(rules.allGroups(), DocumentGroup::allCases());

    // Custom groups follow the built-in ones in the order they are stored: the built-ins, then
    // reports, then clients.
    std::vector<DocumentGroup> expected = DocumentGroup::allCases();
    expected.push_back(reports);
    expected.push_back(clients);
    EXPECT_EQ(twoCustomGroups().allGroups(), expected);
}

TEST(ApplicationGroupRulesTest, TitlesPreferTheUsersName) {
    // The table outlives a single test. Without this call, a translation installed elsewhere could
    // replace the Russian defaults expected below.
    StringTable::clear();
    const ApplicationGroupRules rules = twoCustomGroups();
    EXPECT_EQ(rules.title(reports), "Отчёты");
    EXPECT_EQ(rules.title(clients), "");  // an empty name stays empty
    // A custom group absent from the rules has no stored name, so the generic title for custom
    // groups is used.
    EXPECT_EQ(rules.title(removedGroup), "Группа");
    EXPECT_EQ(rules.title(DocumentGroup::presentations()), "Презентации");
}

// A lookup answers with the assigned group only if that group still exists. Otherwise it returns
// the fallback passed by the caller.
TEST(ApplicationGroupRulesTest, GroupOfAnApplication) {
    ApplicationGroupRules rules = twoCustomGroups();
    rules.assignments.insert_or_assign("com.example.Mail", reports);
    // Written straight into the map because assign refuses a custom group that the rules do not
    // list.
    rules.assignments.insert_or_assign("com.example.Old", removedGroup);  // its group was deleted
    rules.assignments.insert_or_assign("com.example.Tables", DocumentGroup::tables());

    const struct {
        const char* name;
        std::optional<std::string> bundle;
        DocumentGroup expected;
    } cases[] = {
        {"assigned to custom", "com.example.Mail", reports},
        {"assigned to built-in", "com.example.Tables", DocumentGroup::tables()},
        {"assigned to a deleted group", "com.example.Old", DocumentGroup::text()},
        {"not assigned", "com.example.Other", DocumentGroup::text()},
        {"no bundle identifier", std::nullopt, DocumentGroup::text()},
        {"case matters", "com.example.mail", DocumentGroup::text()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The fallback is text, which no assignment above uses, so a result of text shows that the
        // assignment was absent or ignored.
        EXPECT_EQ(rules.group(c.bundle, DocumentGroup::text()), c.expected);
    }
    EXPECT_TRUE(rules.assignments.contains("com.example.Old"));  // ignored, not removed
}

// An assignment needs a non-empty bundle identifier and either a built-in group or a custom group
// listed in the rules. Other requests leave the map as it was, and passing no group erases the
// entry if there is one.
TEST(ApplicationGroupRulesTest, AssignChangesOnlyValidAssignments) {
    ApplicationGroupRules base = twoCustomGroups();
    base.assignments.insert_or_assign("com.example.Mail", reports);
    base.excludedApplications = {"com.example.Hidden"};

    const struct {
        const char* name;
        std::string bundle;
        // No value asks for removal. For com.example.Mail that empties the map, while for the
        // unassigned com.example.None nothing changes.
        std::optional<DocumentGroup> group;
        std::map<std::string, DocumentGroup> expected;
    } cases[] = {
        {"empty bundle identifier", "", DocumentGroup::tables(), {{"com.example.Mail", reports}}},
        {"unknown custom group", "com.example.Mail", removedGroup, {{"com.example.Mail", reports}}},
        {"replaces", "com.example.Mail", DocumentGroup::tables(), {{"com.example.Mail", DocumentGroup::tables()}}},
        {"adds", "com.example.Notes", clients, {{"com.example.Mail", reports}, {"com.example.Notes", clients}}},
        {"no group removes", "com.example.Mail", std::nullopt, {}},
        {"no group for an unassigned app", "com.example.None", std::nullopt, {{"com.example.Mail", reports}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row works on a fresh copy, so its result does not depend on the rows before it.
        ApplicationGroupRules rules = base;
        rules.assign(c.bundle, c.group);
        EXPECT_EQ(rules.assignments, c.expected);
        EXPECT_EQ(rules.excludedApplications, base.excludedApplications);
        EXPECT_EQ(rules.groups, base.groups);
    }
}

TEST(ApplicationGroupRulesTest, RemoveDeletesACustomGroupAndItsAssignments) {
    ApplicationGroupRules rules = twoCustomGroups();
    // A second entry with the same identity but another name. Removal has to go by identity and
    // take out both, or the group would survive under the name "again".
    rules.groups.push_back({reports, "again"});
    rules.assignments = {{"com.example.Mail", reports}, {"com.example.Notes", clients}};
    rules.excludedApplications = {"com.example.Mail"};

    // Built-in groups cannot be removed, and removing an unknown custom group does nothing. Both
    // calls run on a copy so that it can be compared with the untouched original.
    ApplicationGroupRules unchanged = rules;
    unchanged.remove(DocumentGroup::tables());
    unchanged.remove(removedGroup);
    EXPECT_EQ(unchanged, rules);

    // Both reports entries go, and so does the Mail assignment that pointed at them. The Notes
    // assignment stays because it points at clients.
    rules.remove(reports);
    EXPECT_EQ(rules.groups, (std::vector<NamedDocumentGroup>{{clients, ""}}));
    EXPECT_EQ(rules.assignments, (std::map<std::string, DocumentGroup>{{"com.example.Notes", clients}}));
    // Exclusion is separate from grouping, so Mail stays excluded after losing its group.
    EXPECT_EQ(rules.excludedApplications, std::set<std::string>{"com.example.Mail"});
    // The application falls back to its kind's group.
    EXPECT_EQ(rules.group("com.example.Mail", DocumentGroup::text()), DocumentGroup::text());
}

TEST(ApplicationGroupRulesTest, JsonRoundTripWithExactKeys) {
    ApplicationGroupRules rules = twoCustomGroups();
    rules.assignments = {{"com.example.Mail", reports}, {"com.apple.finder", DocumentGroup::applications()}};
    // Given as B, A but held in a sorted set, so the JSON array below comes out as A, B and the
    // output does not depend on insertion order.
    rules.excludedApplications = {"com.example.B", "com.example.A"};

    const Json json = toJson(rules);
    std::vector<std::string> keys;
    for (const auto& [key, value] : json.items()) keys.push_back(key);
    // Compares names and order together. Alphabetical order would put assignments first, so this
    // also shows that the fields are written in a fixed order with version leading.
    EXPECT_EQ(keys, (std::vector<std::string>{"version", "groups", "assignments", "excludedApplications"}));
    EXPECT_EQ(json["assignments"]["com.example.Mail"], Json(reports.rawValue()));
    EXPECT_EQ(json["excludedApplications"], Json::array({"com.example.A", "com.example.B"}));

    // Goes through encoded text rather than handing the Json value straight back, so the writer
    // and the parser are covered as well.
    const auto decoded = applicationGroupRulesFromJson(*parseJson(encodeJson(json)));
    ASSERT_TRUE(decoded.has_value()) << decoded.error().message;
    EXPECT_EQ(*decoded, rules);
}

TEST(ApplicationGroupRulesTest, DecodingFailsOnMissingKeysAndBadGroupKeys) {
    // The parse result is dereferenced unchecked, so the texts in this test must be well-formed
    // JSON. The failures below then come from decoding the rules, not from parsing.
    const auto decode = [](const char* text) { return applicationGroupRulesFromJson(*parseJson(text)); };
    // Empty collections are accepted, but the four keys must still be present, as the missing-key
    // rows below show.
    EXPECT_TRUE(decode(R"({"version":1,"groups":[],"assignments":{},"excludedApplications":[]})").has_value());
    // The value checks only group keys; the store judges the rest.
    EXPECT_TRUE(decode(R"({"version":7,"groups":[{"id":"word","name":""}],"assignments":{"":"pdf"},
                           "excludedApplications":["x","x"]})")
                    .has_value());

    const struct {
        const char* name;
        const char* text;
        // Null means that only the failure matters and the message is not compared. Text is given
        // just for bad group keys, whose message is fixed.
        const char* error;
    } cases[] = {
        {"bad assignment", R"({"version":1,"groups":[],"assignments":{"a":"excel"},"excludedApplications":[]})",
         "Invalid group identity"},
        {"bad group id", R"({"version":1,"groups":[{"id":"custom:x","name":"n"}],"assignments":{},
                             "excludedApplications":[]})",
         "Invalid group identity"},
        {"missing version", R"({"groups":[],"assignments":{},"excludedApplications":[]})", nullptr},
        {"missing groups", R"({"version":1,"assignments":{},"excludedApplications":[]})", nullptr},
        {"missing assignments", R"({"version":1,"groups":[],"excludedApplications":[]})", nullptr},
        {"missing exclusions", R"({"version":1,"groups":[],"assignments":{}})", nullptr},
        {"exclusion not a string", R"({"version":1,"groups":[],"assignments":{},"excludedApplications":[1]})", nullptr},
        {"groups not an array", R"({"version":1,"groups":{},"assignments":{},"excludedApplications":[]})", nullptr},
        {"version not an integer", R"({"version":"1","groups":[],"assignments":{},"excludedApplications":[]})",
         nullptr},
        {"not an object", "[]", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto decoded = decode(c.text);
        // Has to be an ASSERT because the error is read next, which is valid only if decoding
        // failed. A row that decodes by mistake ends the whole test here.
        ASSERT_FALSE(decoded.has_value());
        if (c.error) {
            EXPECT_EQ(decoded.error().message, c.error);
        }
    }
}

using Bundle = std::optional<std::string>;

// Builds card facts with the identifiers absent unless given, so a row names only what it depends
// on. The arguments run from the card's own application to the opening one, the saved reference
// and the shortcut flag.
DocumentGroupRule::CardFacts card(OfficeKind kind, Bundle application = std::nullopt, Bundle opening = std::nullopt,
                                  Bundle savedReference = std::nullopt, bool shortcut = false) {
    return {kind, std::move(application), std::move(opening), std::move(savedReference), shortcut};
}

// With empty rules the group comes from the kind alone, apart from one exception: a card of kind
// applications whose bundle is Finder counts as folders, unless it is a shortcut.
TEST(DocumentGroupRuleTest, CardsFallBackToTheirKindExceptFinderApplicationWindows) {
    const ApplicationGroupRules rules;
    const struct {
        const char* name;
        DocumentGroupRule::CardFacts card;
        // The identifier expected from cardBundleID. The card's own application wins over the
        // opening one, as com.example.App does over "x", and the saved reference serves when both
        // are absent. A word card without identifiers still gets com.microsoft.Word from its kind.
        Bundle bundle;
        DocumentGroup group;
    } cases[] = {
        {"word card", card(OfficeKind::word), "com.microsoft.Word", DocumentGroup::word()},
        {"own application first", card(OfficeKind::text, "com.example.App", "x"), "com.example.App",
         DocumentGroup::text()},
        {"opening application next", card(OfficeKind::pdf, std::nullopt, "com.example.Reader"), "com.example.Reader",
         DocumentGroup::pdf()},
        {"Finder application window", card(OfficeKind::applications, "com.apple.finder"), "com.apple.finder",
         DocumentGroup::folders()},
        {"Finder application shortcut",
         card(OfficeKind::applications, "com.apple.finder", std::nullopt, std::nullopt, true), "com.apple.finder",
         DocumentGroup::applications()},
        {"word card shown by Finder", card(OfficeKind::word, "com.apple.finder"), "com.apple.finder",
         DocumentGroup::word()},
        {"saved application reference", card(OfficeKind::applications, std::nullopt, std::nullopt, "com.example.Saved"),
         "com.example.Saved", DocumentGroup::applications()},
        {"application card without any bundle", card(OfficeKind::applications), std::nullopt,
         DocumentGroup::applications()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DocumentGroupRule::cardBundleID(c.card), c.bundle);
        EXPECT_EQ(DocumentGroupRule::groupForCard(rules, c.card), c.group);
    }
}

// A window has two possible sources for its bundle, the record and the owner. Either one naming
// Finder turns kind applications into folders, but a kind with its own application is settled
// before the owner is looked at, so a keynote window owned by Finder stays in presentations.
TEST(DocumentGroupRuleTest, WindowsOfFinderAreFoldersWhateverTheirKind) {
    const ApplicationGroupRules rules;
    const struct {
        const char* name;
        OfficeKind kind;
        std::optional<std::string> record;
        std::optional<std::string> owner;
        DocumentGroup group;
    } cases[] = {
        {"Finder window of kind applications", OfficeKind::applications, "com.apple.finder", std::nullopt,
         DocumentGroup::folders()},
        {"known by number, owned by Finder", OfficeKind::applications, std::nullopt, "com.apple.finder",
         DocumentGroup::folders()},
        {"folder window", OfficeKind::folders, std::nullopt, std::nullopt, DocumentGroup::folders()},
        {"kind's application before the owner", OfficeKind::keynote, std::nullopt, "com.apple.finder",
         DocumentGroup::presentations()},
        {"other application", OfficeKind::applications, "com.example.App", std::nullopt, DocumentGroup::applications()},
        {"no bundle at all", OfficeKind::applications, std::nullopt, std::nullopt, DocumentGroup::applications()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DocumentGroupRule::groupForWindow(rules, c.kind, c.record, c.owner), c.group);
    }
}

TEST(DocumentGroupRuleTest, AssignmentsApplyToCardsWindowsKindsAndSavedApplications) {
    // The custom groups must exist before the assignments are made, since assign ignores a custom
    // group the rules do not know.
    ApplicationGroupRules rules = twoCustomGroups();
    rules.assign("com.apple.finder", reports);
    rules.assign("com.microsoft.Word", clients);
    rules.assign("com.example.App", DocumentGroup::tables());

    EXPECT_EQ(DocumentGroupRule::groupForCard(rules, card(OfficeKind::applications, "com.apple.finder")), reports);
    // No identifier is passed, yet Finder's assignment applies: kind folders itself leads to
    // com.apple.finder.
    EXPECT_EQ(DocumentGroupRule::groupForWindow(rules, OfficeKind::folders, std::nullopt, std::nullopt), reports);
    EXPECT_EQ(DocumentGroupRule::groupForKind(rules, OfficeKind::word), clients);
    // Kind applications stands for no particular application, so no assignment can match and the
    // built-in group is returned.
    EXPECT_EQ(DocumentGroupRule::groupForKind(rules, OfficeKind::applications), DocumentGroup::applications());
    EXPECT_EQ(DocumentGroupRule::groupForSavedApplication(rules, "com.example.App"), DocumentGroup::tables());
    EXPECT_EQ(DocumentGroupRule::groupForSavedApplication(rules, std::nullopt), DocumentGroup::applications());

    // This also erases the assignment of com.microsoft.Word, so kind word returns to its built-in
    // group on the next lookup.
    rules.remove(clients);
    EXPECT_EQ(DocumentGroupRule::groupForKind(rules, OfficeKind::word), DocumentGroup::word());
}

}  // namespace
}  // namespace zorlan
