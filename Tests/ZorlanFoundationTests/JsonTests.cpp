/*
 * Checks the JSON layer from raw text up to typed values. Parsing applies size and depth limits
 * and turns bad text into error values; the accessors and strict decoders then take single values
 * without converting between types, and errors gather a path as they pass upward. The last tests
 * fix the written shapes of enumeration cases, maps, optionals and UUIDs, where a change would
 * make stored or exchanged JSON unreadable to code expecting the old shape.
 */
#include "ZorlanFoundation/Json.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <string>
#include <variant>

namespace zorlan {
namespace {

TEST(JsonParseTest, RefusesTextOverTheSizeLimitBeforeParsing) {
    const JsonLimits limits{.maxBytes = 10, .maxDepth = 64};
    const std::string exact = "[1,2,3,45]";  // 10 bytes
    ASSERT_EQ(exact.size(), 10u);
    // The limit is inclusive: 10 bytes pass with maxBytes 10, and the 11 bytes below do not.
    EXPECT_TRUE(parseJson(exact, limits).has_value());

    const auto over = parseJson("[1,2,3,456]", limits);
    ASSERT_FALSE(over.has_value());
    EXPECT_NE(over.error().message.find("11 bytes"), std::string::npos) << over.error().message;

    // Over the limit is refused even when the text is not JSON at all: the parser never sees it.
    EXPECT_FALSE(parseJson("xxxxxxxxxxx", limits).has_value());
}

TEST(JsonParseTest, RefusesNestingDeeperThanTheLimit) {
    const JsonLimits limits{.maxBytes = 1 << 20, .maxDepth = 3};
    // Objects and arrays count alike: array, object, array is depth 3, and one more array inside
    // makes 4.
    EXPECT_TRUE(parseJson(R"([{"a":[1]}])", limits).has_value());
    EXPECT_FALSE(parseJson(R"([{"a":[[1]]}])", limits).has_value());
    // Brackets inside strings, including after an escaped quote, are text, not nesting.
    EXPECT_TRUE(parseJson(R"(["[[[[", {"k\"[[[[": "{{{{"}])", limits).has_value());

    // Far deeper than any stack would survive if the depth were found by recursion.
    const std::string deep = std::string(100'000, '[') + std::string(100'000, ']');
    const auto refused = parseJson(deep);
    ASSERT_FALSE(refused.has_value());
    // Looks for the word so that a refusal for size or syntax does not pass as one for depth.
    EXPECT_NE(refused.error().message.find("nesting"), std::string::npos) << refused.error().message;
    EXPECT_FALSE(parseJson(std::string(100'000, '{')).has_value());

    // With no limits given, 64 levels are accepted and the 65th is refused.
    const std::string atDefaultLimit = std::string(64, '[') + std::string(64, ']');
    EXPECT_TRUE(parseJson(atDefaultLimit).has_value());
    EXPECT_FALSE(parseJson("[" + atDefaultLimit + "]").has_value());
}

// "\xC3\x28" is invalid because C3 opens a two-byte sequence and 28 cannot continue it. The "]]"
// case closes more than was opened, so a depth count must cope with having nothing to close.
TEST(JsonParseTest, MalformedTextIsAnErrorNotAnException) {
    const struct { const char* name; std::string text; } cases[] = {
        {"empty",             ""},
        {"truncated",         R"({"a":)"},
        {"trailing garbage",  R"({"a":1} x)"},
        {"two documents",     "1 2"},
        {"comment",           "/* c */ 1"},
        {"single quotes",     "{'a':1}"},
        {"invalid utf-8",     "\"\xC3\x28\""},
        {"unbalanced close",  "]]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = parseJson(c.text);
        ASSERT_FALSE(result.has_value());
        // Searching backwards from position 0 can match only at the start, so this tests for the
        // prefix. The next check keeps the JSON library's own exception tag out of the message.
        EXPECT_EQ(result.error().message.rfind("invalid JSON: ", 0), 0u) << result.error().message;
        EXPECT_EQ(result.error().message.find("[json.exception"), std::string::npos);
    }
}

TEST(JsonParseTest, KeepsKeyOrderAndEncodesInvalidUtf8WithReplacement) {
    const auto parsed = parseJson(R"({"z":1,"a":{"y":true,"b":null}})");
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(encodeJson(*parsed), R"({"z":1,"a":{"y":true,"b":null}})");
    // The second argument is the indent; without it the text has no spaces or line breaks.
    EXPECT_EQ(encodeJson(Json{{"k", 1}}, 2), "{\n  \"k\": 1\n}");

    // The literal is split because in "\xFFb" the b would be read as another hex digit. The lone
    // FF byte is replaced by U+FFFD, written as EF BF BD, so encoding gives valid UTF-8 instead of
    // failing.
    const Json bad = std::string("a\xFF" "b");
    EXPECT_EQ(encodeJson(bad), "\"a\xEF\xBF\xBD" "b\"");
    EXPECT_EQ(encodeJson(Json("Панель")), "\"Панель\"");
}

// Objects inside arrays are sorted too, while the array keeps its items in place, since their
// order carries meaning.
TEST(JsonParseTest, SortsTheKeysOfObjectsAtEveryDepthAndKeepsArrayOrder) {
    const auto parsed = parseJson(R"({"z":[{"b":1,"a":2},3],"a":{"y":true,"B":null}})");
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(encodeJson(withKeysSorted(*parsed)), R"({"a":{"B":null,"y":true},"z":[{"a":2,"b":1},3]})");
}

TEST(JsonAccessTest, RequiredMembersNameTheKeyInTheirErrors) {
    // The library turns a list of pairs that each begin with a string into an object. The values
    // are chosen to be near misses: "2" is not taken as a number, nor 1 as a boolean.
    const Json object = {{"version", "2"}, {"name", "x"}, {"flag", 1}, {"id", "not-a-uuid"}};
    EXPECT_EQ(requireString(object, "floatingSlots").error().message, R"(missing key "floatingSlots")");
    EXPECT_EQ(requireDouble(object, "version").error().message, R"(key "version" is not a number)");
    EXPECT_EQ(requireInt(object, "version").error().message, R"(key "version" is not a number)");
    EXPECT_EQ(requireBool(object, "flag").error().message, R"(key "flag" is not a boolean)");
    EXPECT_EQ(requireString(object, "flag").error().message, R"(key "flag" is not a string)");
    EXPECT_EQ(requireUuid(object, "id").error().message, R"(key "id" is not a UUID)");
    // Asking a non-object for a member is an error value too, so callers need not check the type
    // first.
    EXPECT_FALSE(requireString(Json::array({1}), "name").has_value());
    EXPECT_EQ(requireString(object, "name").value(), "x");
}

// The float cases sit at the edge of the range: 2^63 is one past INT64_MAX and is refused, while
// -2^63 is exactly INT64_MIN and is taken. INT64_MAX itself has no exact double, so a range check
// done in floating point has to treat the upper end as exclusive.
TEST(JsonAccessTest, IntegersRefuseFractionsAndValuesOutOfRange) {
    const struct { const char* name; Json value; std::optional<std::int64_t> expected; } cases[] = {
        {"integer",              42,                                   42},
        {"negative",             -7,                                   -7},
        {"integral float",       3.0,                                  3},
        {"fraction",             2.5,                                  std::nullopt},
        {"int64 max",            INT64_MAX,                            INT64_MAX},
        {"int64 min",            INT64_MIN,                            INT64_MIN},
        {"unsigned over int64",  std::uint64_t{9223372036854775808u},  std::nullopt},
        {"float 2^63",           9223372036854775808.0,                std::nullopt},
        {"float -2^63",          -9223372036854775808.0,               INT64_MIN},
        {"huge float",           1e300,                                std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Json object = {{"n", c.value}};
        const auto result = requireInt(object, "n");
        EXPECT_EQ(result.has_value(), c.expected.has_value());
        if (c.expected) {
            EXPECT_EQ(*result, *c.expected);
            // Here value() unwraps the error layer, and what remains is an optional to compare
            // with the expected one.
            EXPECT_EQ(optionalInt(object, "n").value(), c.expected);
        } else {
            // A present but unusable number is an error, not an absent value; otherwise bad data
            // would silently fall back to a default.
            EXPECT_FALSE(optionalInt(object, "n").has_value());
        }
    }
    EXPECT_EQ(requireDouble(Json{{"n", 2.5}}, "n").value(), 2.5);
    EXPECT_EQ(requireDouble(Json{{"n", 7}}, "n").value(), 7.0);
}

// Results have two layers: has_value() being false means an error, while a value holding nullopt
// means the key is absent or null. Code that tests only the outer layer would take an absent key
// for a found one.
TEST(JsonAccessTest, OptionalsTreatAbsentAndNullAsNothingAndWrongTypeAsError) {
    const Json object = {{"s", "text"}, {"nil", nullptr}, {"n", 1.5}, {"b", false}};
    EXPECT_EQ(optionalString(object, "missing").value(), std::nullopt);
    EXPECT_EQ(optionalString(object, "nil").value(), std::nullopt);
    EXPECT_EQ(optionalString(object, "s").value(), "text");
    EXPECT_FALSE(optionalString(object, "n").has_value());
    EXPECT_EQ(optionalDouble(object, "n").value(), 1.5);
    EXPECT_FALSE(optionalDouble(object, "s").has_value());
    EXPECT_EQ(optionalBool(object, "b").value(), false);
    EXPECT_FALSE(optionalBool(object, "n").has_value());
    EXPECT_EQ(optionalInt(object, "nil").value(), std::nullopt);
    EXPECT_FALSE(optionalInt(Json("not an object"), "s").has_value());
}

// Two messages separate the reasons: 2.5, "7" and true are not integers, while 1e30 is integral
// but too large. The float 2^64 is one past UINT64_MAX and must be refused before any conversion,
// because casting it would be undefined.
TEST(JsonStrictDecodeTest, IntegersInAFieldsRangeAreTakenAndEverythingElseRefused) {
    // A decoded value or the error's message.
    using Expected = std::variant<std::uint64_t, std::string>;
    const auto is = [](std::uint64_t value) { return Expected(value); };
    const Expected outOfRange = std::string("out of range"), notInteger = std::string("expected an integer");
    // A 32-bit field from 1 up, and the full unsigned 64-bit range, cover both conversions.
    const struct { const char* name; Json value; Expected int32, uint64; } cases[] = {
        {"integer",         42,                                    is(42),         is(42)},
        {"integral float",  3.0,                                   is(3),          is(3)},
        {"lower bound",     1,                                     is(1),          is(1)},
        {"below the bound", 0,                                     outOfRange,     is(0)},
        {"negative",        -1,                                    outOfRange,     outOfRange},
        {"int32 max",       2147483647,                            is(2147483647), is(2147483647)},
        {"past int32",      2147483648,                            outOfRange,     is(2147483648)},
        {"uint64 max",      std::uint64_t{18446744073709551615u},  outOfRange,     is(UINT64_MAX)},
        {"float 2^64",      18446744073709551616.0,                outOfRange,     outOfRange},
        {"huge float",      1e30,                                  outOfRange,     outOfRange},
        {"fraction",        2.5,                                   notInteger,     notInteger},
        {"text",            "7",                                   notInteger,     notInteger},
        {"boolean",         true,                                  notInteger,     notInteger},
    };
    // Brings results of both integer types into one comparable form. The cast keeps the value
    // because the 32-bit field starts at 1; a negative wrongly let through would become a huge
    // number and fail the comparison.
    const auto outcome = [](const auto& decoded) {
        return decoded ? Expected(static_cast<std::uint64_t>(*decoded)) : Expected(decoded.error().message);
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The second argument is the lowest value allowed, so 0 fails here yet passes in the next
        // line, where the type's own range applies.
        EXPECT_EQ(outcome(integerFromJson<std::int32_t>(c.value, 1)), c.int32);
        EXPECT_EQ(outcome(integerFromJson<std::uint64_t>(c.value)), c.uint64);
    }
}

TEST(JsonStrictDecodeTest, NumbersStringsAndBooleansRefuseOtherTypes) {
    EXPECT_EQ(numberFromJson(Json(2.5)).value(), 2.5);
    EXPECT_EQ(numberFromJson(Json(7)).value(), 7.0);
    // Both bounds are inclusive: 10 passes for 0 to 10. Infinity is refused even when no bounds
    // are given.
    EXPECT_EQ(numberFromJson(Json(-1), 0, 10).error().message, "out of range");
    EXPECT_EQ(numberFromJson(Json(10), 0, 10).value(), 10.0);
    EXPECT_EQ(numberFromJson(Json(std::numeric_limits<double>::infinity())).error().message, "out of range");
    EXPECT_EQ(numberFromJson(Json("1")).error().message, "expected a number");
    EXPECT_EQ(stringFromJson(Json("x")).value(), "x");
    EXPECT_EQ(stringFromJson(Json(1)).error().message, "expected a string");
    EXPECT_EQ(boolFromJson(Json(false)).value(), false);
    EXPECT_EQ(boolFromJson(Json(0)).error().message, "expected a boolean");
}

TEST(JsonStrictDecodeTest, ObjectsWithUnknownKeysAreRefusedAtTheKey) {
    // The list names the keys that may appear, not those that must: "c" is absent and that is
    // fine.
    EXPECT_TRUE(objectWithKeys(Json::parse(R"({"a": 1, "b": 2})"), {"a", "b", "c"}).has_value());
    EXPECT_TRUE(objectWithKeys(Json::object(), {}).has_value());
    // The error carries the key itself as its path, and matching is case-sensitive, so "B" is not
    // "b". The parentheses around the expected error keep the macro from splitting it at the
    // comma.
    EXPECT_EQ(objectWithKeys(Json::parse(R"({"a": 1, "B": 2})"), {"a", "b"}).error(),
              (DecodeError{"unknown key", "B"}));
    EXPECT_EQ(objectWithKeys(Json::array(), {"a"}).error(), DecodeError{"expected an object"});
}

// An error starts at the innermost value, and each caller puts its own step in front. A dot joins
// two keys, but not an index: "frame" and "[2]" give "frame[2]". An empty prefix leaves the path
// as it was, and without a path the description is the bare message.
TEST(JsonStrictDecodeTest, PathsGrowAsErrorsPassUpward) {
    EXPECT_EQ(pathWithIndex(pathWithKey("applications", "windows"), 0), "applications.windows[0]");
    EXPECT_EQ(pathWithKey("", "frame"), "frame");
    EXPECT_EQ(underPath(DecodeError{"out of range"}, "frame").description(), "frame: out of range");
    EXPECT_EQ(underPath(DecodeError{"unknown key", "Frame"}, "windows[0]").description(),
              "windows[0].Frame: unknown key");
    EXPECT_EQ(underPath(DecodeError{"expected a number", "[2]"}, "frame").description(), "frame[2]: expected a number");
    EXPECT_EQ(underPath(DecodeError{"x", "a"}, "").description(), "a: x");
    // Errors from before paths existed read as they always did.
    EXPECT_EQ(DecodeError{"missing key \"a\""}.description(), "missing key \"a\"");
}

// The case name is the single key, and its payload sits under "_0" in an inner object. A case
// without payload still writes an empty object, so enumPayload answers nothing for it while the
// case itself decodes.
TEST(JsonShapeTest, EnumerationCasesRoundTrip) {
    const Json withPayload = enumCaseToJson("pinned", 3);
    EXPECT_EQ(encodeJson(withPayload), R"({"pinned":{"_0":3}})");
    const auto decoded = enumCaseFromJson(withPayload);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->first, "pinned");
    EXPECT_EQ(*enumPayload(*decoded->second).value(), Json(3));

    const Json bare = enumCaseToJson("none");
    EXPECT_EQ(encodeJson(bare), R"({"none":{}})");
    const auto bareDecoded = enumCaseFromJson(bare);
    ASSERT_TRUE(bareDecoded.has_value());
    EXPECT_EQ(bareDecoded->first, "none");
    EXPECT_FALSE(enumPayload(*bareDecoded->second).has_value());
}

// Zero keys and two keys give the same message. In {"a":1} the count is right, but the value is
// not an object, so it is refused as well.
TEST(JsonShapeTest, EnumerationCaseNeedsExactlyOneObjectKey) {
    const std::string wrongCount = "Invalid number of keys found, expected one.";
    EXPECT_EQ(enumCaseFromJson(Json::parse(R"({"a":{},"b":{}})")).error().message, wrongCount);
    EXPECT_EQ(enumCaseFromJson(Json::object()).error().message, wrongCount);
    EXPECT_FALSE(enumCaseFromJson(Json::parse(R"({"a":1})")).has_value());
    EXPECT_FALSE(enumCaseFromJson(Json("a")).has_value());
}

// Keys and values alternate in one array, which allows keys that are not strings. The std::map
// iterates in key order, so 1 is written before 2 although 2 was listed first.
TEST(JsonShapeTest, FlatMapsRoundTripAndRefuseOddLength) {
    const std::map<int, std::string> map = {{2, "b"}, {1, "a"}};
    const Json encoded = flatMapToJson(map, [](int key) { return Json(key); }, [](const std::string& v) { return Json(v); });
    EXPECT_EQ(encodeJson(encoded), R"([1,"a",2,"b"])");

    const auto pairs = flatMapPairs(encoded);
    ASSERT_TRUE(pairs.has_value());
    std::map<int, std::string> decoded;
    for (const auto& [key, value] : *pairs) decoded[key->get<int>()] = value->get<std::string>();
    EXPECT_EQ(decoded, map);

    EXPECT_TRUE(flatMapPairs(Json::array()).value().empty());
    // Three items leave the key 2 without a value, and the whole array is refused instead of
    // dropping it.
    EXPECT_FALSE(flatMapPairs(Json::parse(R"([1,"a",2])")).has_value());
    EXPECT_FALSE(flatMapPairs(Json::object()).has_value());
}

TEST(JsonShapeTest, AbsentOptionalsAreLeftOutAndUuidsAreUpperCase) {
    Json object = Json::object();
    // An empty optional adds no key at all, not a null.
    putOptional(object, "absent", std::optional<int>());
    putOptional(object, "present", std::optional<int>(5));
    const auto id = *Uuid::parse("0f8e3b2a-9c1d-4e5f-a6b7-c8d9e0f1a2b3");
    // The extra argument converts the value to JSON.
    putOptional(object, "id", std::optional<Uuid>(id), uuidToJson);
    EXPECT_EQ(encodeJson(object), R"({"present":5,"id":"0F8E3B2A-9C1D-4E5F-A6B7-C8D9E0F1A2B3"})");

    // Reading accepts lower case although writing gives upper case, so text may change on a round
    // trip while the UUID stays equal. The form in braces is refused.
    EXPECT_EQ(uuidFromJson(Json("0f8e3b2a-9c1d-4e5f-a6b7-c8d9e0f1a2b3")).value(), id);
    EXPECT_FALSE(uuidFromJson(Json(5)).has_value());
    EXPECT_FALSE(uuidFromJson(Json("{0F8E3B2A-9C1D-4E5F-A6B7-C8D9E0F1A2B3}")).has_value());
}

}  // namespace
}  // namespace zorlan
