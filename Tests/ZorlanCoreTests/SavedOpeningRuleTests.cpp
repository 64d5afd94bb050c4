/*
 * Checks rules that carry an optional application, from validity through JSON and back. Reading
 * and validity are separate steps: savedOpeningRuleFromJson looks at types, while isValid judges
 * the contents, so a rule can be read and still be invalid. A rule without an application means
 * inherit and is written as an empty object. The tests share no state and can run in any order.
 */
#include "ZorlanCore/SavedOpeningRule.hpp"

#include <gtest/gtest.h>

#include <unordered_map>

namespace zorlan {
namespace {

TEST(OpeningApplicationTest, ValidWithTextsAndAnAbsolutePathOrNone) {
    const struct {
        const char* name;
        OpeningApplication application;
        bool valid;
    } cases[] = {
        {"no path", {"com.apple.TextEdit", "TextEdit", std::nullopt}, true},
        {"absolute path", {"com.apple.TextEdit", "TextEdit", "/Applications/TextEdit.app"}, true},
        {"empty bundle id", {"", "TextEdit", std::nullopt}, false},
        {"empty name", {"com.apple.TextEdit", "", std::nullopt}, false},
        {"empty path", {"com.apple.TextEdit", "TextEdit", ""}, false},
        {"relative path", {"com.apple.TextEdit", "TextEdit", "Applications/TextEdit.app"}, false},
    };
    // A rule takes its verdict from the application it holds, so every row is checked twice. An
    // empty path fails both ways, because a path that is present has to be absolute.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.application.isValid(), c.valid);
        EXPECT_EQ(SavedOpeningRule{c.application}.isValid(), c.valid);
    }
    // With no application there is nothing to refuse, so inherit is valid.
    EXPECT_TRUE(SavedOpeningRule::inherit().isValid());
}

TEST(OpeningApplicationTest, WritesPathOnlyWhenThereIsOne) {
    // A missing path leaves the key out instead of writing null; the reader accepts both forms.
    EXPECT_EQ(encodeJson(toJson(OpeningApplication{"com.a", "A", std::nullopt})), R"({"bundleID":"com.a","name":"A"})");
    EXPECT_EQ(encodeJson(toJson(OpeningApplication{"com.a", "A", "/Applications/A.app"})),
              R"({"bundleID":"com.a","name":"A","path":"/Applications/A.app"})");
}

TEST(OpeningApplicationTest, ApplicationsDifferingOnlyInPathAreDistinctKeys) {
    std::unordered_map<OpeningApplication, int> map;
    map[{"com.a", "A", std::nullopt}] = 1;
    map[{"com.a", "A", "/Applications/A.app"}] = 2;
    map[{"com.a", "A", "/Users/me/Applications/A.app"}] = 3;
    EXPECT_EQ(map.size(), 3u);
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments. Indexing a missing key would insert 0, so getting 1 proves the first entry was
    // found again.
    EXPECT_EQ((map[{"com.a", "A", std::nullopt}]), 1);
}

TEST(SavedOpeningRuleTest, ReadsInheritAndApplicationsCheckingTypesOnly) {
    const OpeningApplication word{"com.microsoft.Word", "Word", std::nullopt};
    const struct {
        const char* name;
        const char* json;
        std::optional<SavedOpeningRule> rule;  // none: a decoding error
    } cases[] = {
        {"empty object", "{}", SavedOpeningRule::inherit()},
        {"null application", R"({"application":null})", SavedOpeningRule::inherit()},
        {"other keys ignored", R"({"other":1})", SavedOpeningRule::inherit()},
        {"application", R"({"application":{"bundleID":"com.microsoft.Word","name":"Word"}})", SavedOpeningRule{word}},
        {"null path", R"({"application":{"bundleID":"com.microsoft.Word","name":"Word","path":null}})",
         SavedOpeningRule{word}},
        {"invalid but well typed", R"({"application":{"bundleID":"","name":"Word","path":"rel"}})",
         SavedOpeningRule{OpeningApplication{"", "Word", "rel"}}},
        {"no name", R"({"application":{"bundleID":"com.microsoft.Word"}})", std::nullopt},
        {"no bundle id", R"({"application":{"name":"Word"}})", std::nullopt},
        {"numeric name", R"({"application":{"bundleID":"b","name":5}})", std::nullopt},
        {"numeric path", R"({"application":{"bundleID":"b","name":"n","path":5}})", std::nullopt},
        {"application not an object", R"({"application":"Word"})", std::nullopt},
        {"rule not an object", "[]", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto json = parseJson(c.json);
        // The JSON text in each row is well formed, so a stop here means a broken row, not a
        // refused rule.
        ASSERT_TRUE(json.has_value());
        const auto decoded = savedOpeningRuleFromJson(*json);
        EXPECT_EQ(decoded.has_value(), c.rule.has_value());
        // A mismatch is already reported above; this guard keeps an absent value from being
        // dereferenced on the error rows.
        if (decoded && c.rule) {
            EXPECT_EQ(*decoded, *c.rule);
        }
    }
}

TEST(SavedOpeningRuleTest, WritesInheritAsAnEmptyObjectAndReadsBackWhatItWrote) {
    EXPECT_EQ(encodeJson(toJson(SavedOpeningRule::inherit())), "{}");
    const SavedOpeningRule rules[] = {
        SavedOpeningRule::inherit(),
        {OpeningApplication{"com.sublimetext.4", "Sublime Text", std::nullopt}},
        {OpeningApplication{"com.sublimetext.4", "Sublime Text", "/Applications/Sublime Text.app"}},
    };
    for (const auto& rule : rules) {
        const Json written = toJson(rule);
        const auto read = savedOpeningRuleFromJson(written);
        ASSERT_TRUE(read.has_value());
        EXPECT_EQ(*read, rule);
        // Writing the value just read has to give the same JSON, which for inherit is {} again.
        EXPECT_EQ(toJson(*read), written);
    }
}

}  // namespace
}  // namespace zorlan
