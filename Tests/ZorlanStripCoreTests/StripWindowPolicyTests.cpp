/*
 * Checks the policy that decides whether an application's windows are managed, floating or
 * excluded. A rule list goes through make, which normalises it or refuses it as a whole;
 * disposition then weighs the stored rule against a per-window override and the fixed-size flag.
 * setting answers with a new policy and leaves the one it was called on alone, so several changes
 * can start from the same policy. Rules also travel as JSON, where the identifier is kept as
 * written until a policy is built.
 */
#include "ZorlanStripCore/StripWindowPolicy.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zorlan {
namespace {

using D = StripAppDisposition;

StripApplicationRule rule(std::string identifier, D disposition) {
    return {std::move(identifier), disposition};
}

// EXPECT_TRUE records a failure but does not stop the test, so a refused list falls back to the
// empty policy instead of reading an optional without a value. ASSERT_TRUE cannot be used here
// because the function returns a value.
StripWindowPolicy policyOf(std::vector<StripApplicationRule> rules) {
    auto policy = StripWindowPolicy::make(rules);
    EXPECT_TRUE(policy.has_value());
    return policy.value_or(StripWindowPolicy());
}

TEST(StripWindowPolicyTest, IdentifierRule) {
    // The first character must be a letter or digit, while dash, dot and underscore are accepted
    // further on. Length is bounded at both ends: 255 characters pass, 256 and 0 do not.
    const struct {
        const char* name;
        std::string text;
        std::optional<std::string> expected;
    } cases[] = {
        {"lower-cased", "com.Apple.Safari", "com.apple.safari"},
        {"starts with a digit", "1password.app", "1password.app"},
        {"all allowed punctuation", "a-b_c.d", "a-b_c.d"},
        {"255 characters", std::string(255, 'a'), std::string(255, 'a')},
        {"256 characters", std::string(256, 'a'), std::nullopt},
        {"empty", "", std::nullopt},
        {"starts with dash", "-com.a", std::nullopt},
        {"starts with dot", ".com.a", std::nullopt},
        {"starts with underscore", "_com.a", std::nullopt},
        {"contains a space", "com.a b", std::nullopt},
        {"non-ASCII letter", "com.ä", std::nullopt},
        {"other punctuation", "com.a/b", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(StripWindowPolicy::identifier(c.text), c.expected);
    }
}

TEST(StripWindowPolicyTest, BuildingNormalisesAndRefusesBrokenLists) {
    // The input is out of order, in mixed case and contains a managed rule. The result is sorted
    // by lower-cased identifier, and com.c.z is dropped because an application without a rule is
    // managed anyway.
    const auto policy = StripWindowPolicy::make(
        std::vector{rule("com.b.x", D::excluded), rule("COM.A.Y", D::floating), rule("com.c.z", D::managed)});
    ASSERT_TRUE(policy.has_value());
    EXPECT_EQ(policy->rules(), (std::vector{rule("com.a.y", D::floating), rule("com.b.x", D::excluded)}));
    EXPECT_EQ(policy->byIdentifier().size(), 2u);
    EXPECT_EQ(policy->byIdentifier().at("com.a.y"), D::floating);

    // Duplicates are compared after lower-casing and before managed rules are dropped, so a
    // managed entry still clashes with a floating one for the same application. One bad entry
    // refuses the whole list, including its valid rules.
    const struct {
        const char* name;
        std::vector<StripApplicationRule> rules;
    } refused[] = {
        {"same identifier in another case",
         {rule("com.apple.Calculator", D::floating), rule("com.Apple.calculator", D::excluded)}},
        {"clash with a managed rule",
         {rule("com.apple.Calculator", D::managed), rule("com.apple.calculator", D::floating)}},
        {"invalid identifier", {rule("com.a", D::floating), rule("com a", D::floating)}},
        {"empty identifier", {rule("", D::excluded)}},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(StripWindowPolicy::make(c.rules).has_value());
    }
}

TEST(StripWindowPolicyTest, AtMost256Rules) {
    std::vector<StripApplicationRule> rules;
    for (int i = 0; i < 256; ++i) rules.push_back(rule("com.app" + std::to_string(i), D::floating));
    const auto full = StripWindowPolicy::make(rules);
    ASSERT_TRUE(full.has_value());
    EXPECT_EQ(full->rules().size(), 256u);

    // 257 entries are refused even though all but one would be dropped as managed.
    std::vector<StripApplicationRule> mostlyManaged;
    for (int i = 0; i < 256; ++i) mostlyManaged.push_back(rule("com.app" + std::to_string(i), D::managed));
    mostlyManaged.push_back(rule("com.last", D::floating));
    EXPECT_FALSE(StripWindowPolicy::make(mostlyManaged).has_value());

    // Adding a 257th application fails whatever the disposition, even managed.
    for (const auto disposition : {D::managed, D::floating, D::excluded}) {
        SCOPED_TRACE(std::string(toString(disposition)));
        EXPECT_FALSE(full->setting("com.new", disposition).has_value());
    }
    // Replacing an existing application's rule in a full policy is fine.
    EXPECT_TRUE(full->setting("COM.APP7", D::excluded).has_value());
}

TEST(StripWindowPolicyTest, DispositionPrecedence) {
    const auto policy = policyOf({rule("com.b.x", D::excluded), rule("com.a.y", D::floating)});
    using O = StripWindowOverride;
    // The order is excluded rule, override, floating rule, fixed size, then managed. For com.a.y
    // with a managed override and a fixed size, the override settles it before the floating rule
    // or the size is looked at, so the window is managed.
    const struct {
        const char* name;
        std::optional<std::string_view> bundle;
        std::optional<O> override;
        bool fixedSize;
        D expected;
    } cases[] = {
        {"excluded beats a floating override", "COM.B.X", O::floating, false, D::excluded},
        {"excluded beats a managed override", "com.b.x", O::managed, false, D::excluded},
        {"override managed beats floating rule", "com.a.y", O::managed, true, D::managed},
        {"override floating on a managed app", "com.other", O::floating, false, D::floating},
        {"floating rule", "com.a.y", std::nullopt, false, D::floating},
        {"floating rule, fixed size", "com.a.y", std::nullopt, true, D::floating},
        {"no rule, fixed size", "com.other", std::nullopt, true, D::floating},
        {"no rule", "com.other", std::nullopt, false, D::managed},
        {"no rule, override managed on fixed size", "com.other", O::managed, true, D::managed},
        {"no bundle identifier, fixed size", std::nullopt, std::nullopt, true, D::floating},
        {"no bundle identifier", std::nullopt, std::nullopt, false, D::managed},
        {"upper-case identifier finds its rule", "COM.A.Y", std::nullopt, false, D::floating},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(policy.disposition(c.bundle, c.override, c.fixedSize), c.expected);
    }

    // The lookup lower-cases without validating, in the Unicode sense: the Kelvin sign lowers to an ASCII "k".
    const auto kelvin = policyOf({rule("com.k", D::excluded)});
    EXPECT_EQ(kelvin.disposition("com.\xE2\x84\xAA", std::nullopt, false), D::excluded);

    // A default-constructed policy has no rules, so the fixed-size flag alone decides when there
    // is no override.
    const StripWindowPolicy empty;
    EXPECT_TRUE(empty.rules().empty());
    EXPECT_EQ(empty.disposition("com.any", std::nullopt, true), D::floating);
    EXPECT_EQ(empty.disposition("com.any", std::nullopt, false), D::managed);
}

TEST(StripWindowPolicyTest, SettingOneApplication) {
    const auto policy = policyOf({rule("com.a.y", D::floating), rule("com.b.x", D::excluded)});

    // Setting an application to managed removes its rule, in keeping with make, which stores no
    // managed rules.
    const auto removed = policy.setting("com.a.y", D::managed);
    ASSERT_TRUE(removed.has_value());
    EXPECT_EQ(removed->rules(), (std::vector{rule("com.b.x", D::excluded)}));

    // The identifier is lower-cased before the search, so this replaces the rule for com.a.y and
    // does not add a second one.
    const auto changed = policy.setting("COM.A.Y", D::excluded);
    ASSERT_TRUE(changed.has_value());
    EXPECT_EQ(changed->rules(), (std::vector{rule("com.a.y", D::excluded), rule("com.b.x", D::excluded)}));

    // A new rule goes to its sorted place: "com.0" comes before "com.a.y" because digits sort
    // before letters in ASCII.
    const auto added = policy.setting("com.0", D::floating);
    ASSERT_TRUE(added.has_value());
    EXPECT_EQ(added->rules().front(), rule("com.0", D::floating));

    EXPECT_FALSE(policy.setting("com a", D::floating).has_value());
    // Removing the last rule gives a policy equal to a default-constructed one, with no trace of
    // the earlier rule.
    EXPECT_EQ(policyOf({rule("com.a.y", D::floating)}).setting("com.a.y", D::managed), StripWindowPolicy());
}

TEST(StripWindowPolicyTest, RuleJson) {
    const auto original = rule("com.apple.Safari", D::excluded);
    const Json json = toJson(original);
    // The capital S survives encoding, since lower-casing belongs to building a policy. The
    // comparison is on exact text, so key names, key order and the spelling of the disposition are
    // all fixed by it.
    EXPECT_EQ(encodeJson(json), R"({"bundleIdentifier":"com.apple.Safari","disposition":"excluded"})");
    EXPECT_EQ(stripApplicationRuleFromJson(json), original);

    const struct {
        const char* name;
        const char* text;
    } broken[] = {
        {"unknown disposition", R"({"bundleIdentifier":"a","disposition":"hidden"})"},
        {"missing disposition", R"({"bundleIdentifier":"a"})"},
        {"missing identifier", R"({"disposition":"managed"})"},
        {"identifier not a string", R"({"bundleIdentifier":1,"disposition":"managed"})"},
    };
    // Each text is valid JSON, so parsing succeeds and the refusal comes from the rule decoder,
    // which gives an empty optional for a missing key, a wrong type or an unknown word.
    for (const auto& c : broken) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(stripApplicationRuleFromJson(Json::parse(c.text)).has_value());
    }
    // Decoding does not validate the identifier; building a policy does.
    EXPECT_TRUE(stripApplicationRuleFromJson(Json::parse(R"({"bundleIdentifier":"","disposition":"managed"})")));
}

}  // namespace
}  // namespace zorlan
