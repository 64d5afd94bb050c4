/*
 * Fixes the rules by which loosely typed platform values are read, compared and printed. Numbers
 * convert to an integer type when nothing is lost, and truncation is a separate request with its
 * own range check. Dictionaries build on these values: a typed read answers with nothing when the
 * key is absent or holds another type, so callers need no check of the type beforehand.
 */
#include "MacPlatform/PlatformValue.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace mac {
namespace {

constexpr std::uint64_t kMaxUInt64 = std::numeric_limits<std::uint64_t>::max();

TEST(PlatformNumberTest, ReadsOnlyValuesThatConvertExactly) {
    // The expected results show that conversion goes by the number, not by how it is stored: 7.0
    // reads as 7, while 2.5 reads as nothing. 2^64 is one above the largest unsigned value, and
    // converting such a double to an integer is undefined in C++, so the range has to be checked
    // first. Booleans and numeric text are not numbers here.
    const struct {
        const char* name;
        Value value;
        std::optional<std::uint32_t> u32;
        std::optional<std::int32_t> i32;
        std::optional<std::uint64_t> u64;
    } cases[] = {
        {"small integer", Value(7), 7u, 7, 7u},
        {"whole double", Value(7.0), 7u, 7, 7u},
        {"fractional double", Value(2.5), std::nullopt, std::nullopt, std::nullopt},
        {"negative", Value(-1), std::nullopt, -1, std::nullopt},
        {"above 32 bits", Value(std::uint64_t{1} << 32), std::nullopt, std::nullopt, std::uint64_t{1} << 32},
        {"largest unsigned", Value(kMaxUInt64), std::nullopt, std::nullopt, kMaxUInt64},
        {"2^64 as double", Value(18446744073709551616.0), std::nullopt, std::nullopt, std::nullopt},
        {"1e30", Value(1e30), std::nullopt, std::nullopt, std::nullopt},
        {"infinity", Value(std::numeric_limits<double>::infinity()), std::nullopt, std::nullopt, std::nullopt},
        {"NaN", Value(std::nan("")), std::nullopt, std::nullopt, std::nullopt},
        {"boolean", Value(true), std::nullopt, std::nullopt, std::nullopt},
        {"numeric text", Value("7"), std::nullopt, std::nullopt, std::nullopt},
        {"null", Value(), std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.value.uint32Value(), c.u32);
        EXPECT_EQ(c.value.int32Value(), c.i32);
        EXPECT_EQ(c.value.uint64Value(), c.u64);
    }
}

TEST(PlatformNumberTest, TruncatesLikeTheIntegerAccessorsWhereThatIsDefined) {
    // The fraction is dropped towards zero, so 2.7 gives 2 and -0.5 gives 0.
    EXPECT_EQ(Number(2.7).truncatedInt64(), 2);
    EXPECT_EQ(Number(-0.5).truncatedInt64(), 0);
    // 2^64 - 1 does not fit a signed 64-bit integer; the answer is nothing, not a wrapped -1.
    EXPECT_EQ(Number(kMaxUInt64).truncatedInt64(), std::nullopt);
    EXPECT_EQ(Number(std::numeric_limits<double>::infinity()).truncatedInt64(), std::nullopt);
    EXPECT_EQ(Number(1e30).truncatedInt64(), std::nullopt);
}

TEST(PlatformNumberTest, EqualWhenTheyDenoteTheSameNumber) {
    EXPECT_EQ(Number(1), Number(1.0));
    EXPECT_EQ(Number(1u), Number(std::int64_t{1}));
    EXPECT_EQ(Number(kMaxUInt64), Number(kMaxUInt64));
    // Converted to unsigned, -1 has the same 64 bits as kMaxUInt64, so a plain mixed comparison
    // would call them equal.
    EXPECT_NE(Number(-1), Number(kMaxUInt64));
    EXPECT_NE(Number(1), Number(1.5));
    EXPECT_NE(Value(1), Value(true));
}

TEST(PlatformDictionaryTest, TypedReadsGiveNothingForMissingKeysAndOtherTypes) {
    const Dictionary dictionary{
        {"text", "Main"}, {"number", 4}, {"flag", true}, {"list", Array{1, 2}}, {"inner", Dictionary{{"a", 1}}},
    };
    EXPECT_EQ(*dictionary.string("text"), "Main");
    EXPECT_EQ(dictionary.string("number"), nullptr);
    EXPECT_EQ(dictionary.string("missing"), nullptr);
    EXPECT_EQ(*dictionary.number("number"), Number(4));
    EXPECT_EQ(dictionary.number("flag"), nullptr);
    EXPECT_EQ(dictionary.boolean("flag"), true);
    EXPECT_EQ(dictionary.boolean("number"), std::nullopt);
    EXPECT_EQ(dictionary.array("list")->size(), 2u);
    EXPECT_EQ(dictionary.array("inner"), nullptr);
    EXPECT_NE(dictionary.dictionary("inner"), nullptr);
    EXPECT_EQ(dictionary.dictionary("list"), nullptr);
}

TEST(PlatformDictionaryTest, KeysAreUniqueAndEqualityIgnoresOrder) {
    Dictionary a{{"x", 1}, {"y", 2}};
    // Setting an existing key replaces its value, so the size stays 2.
    a.set("x", 3);
    EXPECT_EQ(a.size(), 2u);
    EXPECT_EQ(a, (Dictionary{{"y", 2}, {"x", 3}}));
    EXPECT_TRUE(a.remove("x"));
    EXPECT_FALSE(a.remove("x"));
    EXPECT_NE(a, (Dictionary{{"y", 2}, {"x", 3}}));
    EXPECT_EQ(describe(Value(Dictionary{{"Spaces", Array{Dictionary{{"type", 0}}}}})), R"({"Spaces": [{"type": 0}]})");
}

}  // namespace
}  // namespace mac
