/*
 * Checks the identity of a document group, which is a string key: either a built-in name or
 * "custom:" followed by a UUID. Strict parsing, lenient restoring of old keys, titles and JSON
 * coding are each compared with literal expected values. Strict parsing and JSON decoding reject
 * old kind names such as excel, while restoring maps them to a current group. A short test at the
 * end covers when an application is shown by its icon alone. The title test changes the
 * process-wide string table and clears it again before it ends.
 */
#include "ZorlanCore/DocumentGroup.hpp"

#include <gtest/gtest.h>

#include "ZorlanFoundation/Localization.hpp"

namespace zorlan {
namespace {

// The same UUID in both letter cases, so the tests can tell keys compared as text from keys
// compared as UUID values.
constexpr const char* upperUuid = "6F9619FF-8B86-D011-B42D-00C04FC964FF";
constexpr const char* lowerUuid = "6f9619ff-8b86-d011-b42d-00c04fc964ff";

// A key is accepted only as it stands: there is no trimming or case folding of built-in names or
// the prefix, and the UUID needs its hyphens and no braces. Only the UUID's hex digits may be in
// either case.
TEST(DocumentGroupTest, ValidatesKeysExactly) {
    const std::string upperKey = std::string("custom:") + upperUuid;
    const std::string lowerKey = std::string("custom:") + lowerUuid;
    const struct {
        std::string key;
        bool valid;
    } cases[] = {
        {"word", true},
        {"applications", true},
        {"Word", false},
        {" word", false},
        {"word ", false},
        {"excel", false},  // a kind name, not a group
        {"", false},
        {upperKey, true},
        {lowerKey, true},
        {"custom:", false},
        {"custom:not-a-uuid", false},
        {"Custom:" + std::string(upperUuid), false},
        {"custom: " + std::string(upperUuid), false},
        {"custom:" + std::string(upperUuid) + " ", false},
        {"custom:{" + std::string(upperUuid) + "}", false},
        {"custom:6F9619FF8B86D011B42D00C04FC964FF", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        const auto group = DocumentGroup::fromRawValue(c.key);
        EXPECT_EQ(group.has_value(), c.valid);
        if (group) {
            EXPECT_EQ(group->rawValue(), c.key);  // kept exactly, letter case included
        }
    }
}

TEST(DocumentGroupTest, CustomKeysKeepTheirCaseAndDifferByIt) {
    const auto lower = DocumentGroup::fromRawValue(std::string("custom:") + lowerUuid);
    const auto upper = DocumentGroup::fromRawValue(std::string("custom:") + upperUuid);
    ASSERT_TRUE(lower && upper);
    EXPECT_NE(*lower, *upper);
    // Equality alone does not require different hashes here. The check shows that the hash takes
    // letter case into account as equality does.
    EXPECT_NE(std::hash<DocumentGroup>()(*lower), std::hash<DocumentGroup>()(*upper));
    EXPECT_TRUE(lower->isCustom());
    EXPECT_FALSE(DocumentGroup::word().isCustom());

    // Parsing accepts lower case, but building a group from the UUID writes upper case. The result
    // therefore equals the upper-case key and not the lower-case one, although both spell the same
    // UUID.
    const Uuid id = *Uuid::parse(lowerUuid);
    EXPECT_EQ(DocumentGroup::custom(id).rawValue(), std::string("custom:") + upperUuid);
    EXPECT_EQ(DocumentGroup::custom(id), *upper);
}

TEST(DocumentGroupTest, AllCasesAreTheBuiltInGroupsInDefaultOrder) {
    std::vector<std::string> keys;
    for (const auto& group : DocumentGroup::allCases()) keys.push_back(group.rawValue());
    // New rules and restored orders rely on this sequence, so changing it also changes the order
    // of groups a user has not arranged.
    EXPECT_EQ(keys, (std::vector<std::string>{"word", "tables", "presentations", "pdf", "images", "text", "folders",
                                              "applications"}));
}

// The result is a set, so several old keys can collapse into one group. In the second row excel
// and numbers both become tables, keynote becomes presentations, sublime becomes text and
// "nothing" is dropped, leaving four groups from six strings.
TEST(DocumentGroupTest, RestoringMapsLegacyKindKeysAndDropsInvalidOnes) {
    const std::string custom = std::string("custom:") + upperUuid;
    const struct {
        const char* name;
        std::vector<std::string> stored;
        std::set<DocumentGroup> expected;
    } cases[] = {
        {"empty", {}, {}},
        {"legacy kinds collapse",
         {"excel", "numbers", "keynote", "sublime", "nothing", "pdf"},
         {DocumentGroup::tables(), DocumentGroup::presentations(), DocumentGroup::text(), DocumentGroup::pdf()}},
        {"powerPoint", {"powerPoint"}, {DocumentGroup::presentations()}},
        {"duplicates and case", {"word", "word", "Word", "TABLES"}, {DocumentGroup::word()}},
        {"custom kept", {custom, "custom:x"}, {*DocumentGroup::fromRawValue(custom)}},
        {"kind names that are groups",
         {"word", "pdf", "images", "text", "folders", "applications"},
         {DocumentGroup::word(), DocumentGroup::pdf(), DocumentGroup::images(), DocumentGroup::text(),
          DocumentGroup::folders(), DocumentGroup::applications()}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DocumentGroup::restoring(c.stored), c.expected);
    }
}

TEST(DocumentGroupTest, TitlesComeFromTheStringTableExceptWordAndPdf) {
    // With an empty table a title is its own lookup key, which is the Russian text.
    StringTable::clear();
    EXPECT_EQ(DocumentGroup::word().title(), "Word");
    EXPECT_EQ(DocumentGroup::pdf().title(), "PDF");
    EXPECT_EQ(DocumentGroup::tables().title(), "Таблицы");
    EXPECT_EQ(DocumentGroup::applications().title(), "Программы");
    // A random UUID will do because the title of a custom group does not depend on its identity. A
    // user's own name is held in the rules instead.
    EXPECT_EQ(DocumentGroup::custom(Uuid::random()).title(), "Группа");

    // The PDF entry is a decoy. If that title went through the table, the last check would see
    // "Portable".
    StringTable::install({{"Таблицы", "Tables"}, {"Группа", "Group"}, {"PDF", "Portable"}});
    EXPECT_EQ(DocumentGroup::tables().title(), "Tables");
    EXPECT_EQ(DocumentGroup::custom(Uuid::random()).title(), "Group");
    EXPECT_EQ(DocumentGroup::pdf().title(), "PDF");  // used as it stands
    // Leaves no translations behind for tests that run later in the same process.
    StringTable::clear();
}

TEST(DocumentGroupTest, CodesAsABareKeyString) {
    EXPECT_EQ(toJson(DocumentGroup::tables()), Json("tables"));
    EXPECT_EQ(documentGroupFromJson(Json("folders")), DocumentGroup::folders());

    // A kind name that restoring would map to tables is an error here, since decoding accepts only
    // exact group keys.
    const auto invalid = documentGroupFromJson(Json("excel"));
    ASSERT_FALSE(invalid.has_value());
    EXPECT_EQ(invalid.error().message, "Invalid group identity");
    EXPECT_FALSE(documentGroupFromJson(Json(3)).has_value());
    EXPECT_FALSE(documentGroupFromJson(Json::object({{"rawValue", "word"}})).has_value());
}

TEST(NamedDocumentGroupTest, CodesAsObjectWithIdAndName) {
    const NamedDocumentGroup group{*DocumentGroup::fromRawValue(std::string("custom:") + upperUuid), "Отчёты"};
    const Json json = toJson(group);
    // Compares the exact text, which fixes id before name, no white space, and Cyrillic letters
    // written unescaped.
    EXPECT_EQ(encodeJson(json), std::string(R"({"id":"custom:)") + upperUuid + R"(","name":"Отчёты"})");
    EXPECT_EQ(namedDocumentGroupFromJson(json), group);

    const struct {
        const char* name;
        Json json;
    } invalid[] = {
        {"missing name", Json::object({{"id", "word"}})},
        {"missing id", Json::object({{"name", "x"}})},
        {"invalid id", Json::object({{"id", "custom:1"}, {"name", "x"}})},
        {"name not a string", Json::object({{"id", "word"}, {"name", 1}})},
        {"not an object", Json::array()},
    };
    for (const auto& c : invalid) {
        SCOPED_TRACE(c.name);
        // Only failure is checked, because the rows fail for different reasons: an absent field, a
        // wrong type or a bad key.
        EXPECT_FALSE(namedDocumentGroupFromJson(c.json).has_value());
    }
}

// A shortcut uses the icon alone whatever its window count. Otherwise the limit lies between one
// and two windows, and zero counts like one.
TEST(ApplicationWindowPresentationTest, IconOnlyForShortcutsAndSingleWindows) {
    const struct {
        bool shortcut;
        long long windows;
        bool iconOnly;
    } cases[] = {
        {false, 0, true}, {false, 1, true}, {false, 2, false}, {false, 5, false}, {true, 2, true}, {true, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.shortcut << " " << c.windows);
        EXPECT_EQ(ApplicationWindowPresentation::usesIconOnly(c.shortcut, c.windows), c.iconOnly);
    }
}

}  // namespace
}  // namespace zorlan
