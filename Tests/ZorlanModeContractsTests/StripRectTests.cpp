/*
 * Checks the rectangle type in three respects: validity, equality with hashing, and its JSON form.
 * Validity and reading are separate steps: reading accepts four numbers of whatever size, and
 * isValid then decides whether they form a usable rectangle. Code that reads a rectangle therefore
 * has to ask isValid itself before relying on the size.
 */
#include "ZorlanModeContracts/StripRect.hpp"

#include <cmath>
#include <limits>
#include <unordered_set>

#include <gtest/gtest.h>

namespace zorlan {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

TEST(StripRectTest, ValidityNeedsFiniteEdgesAndAStrictlyPositiveSize) {
    // Finite fields are not enough, since the far edges must be finite too: 1e308 + 1e308 is
    // beyond the largest double, about 1.8e308, and becomes infinite. A negative origin is fine; a
    // size of 0 is not, though 0.001 is.
    const struct {
        const char* name;
        StripRect rect;
        bool valid;
    } cases[] = {
        {"ordinary", {0, 25, 1440, 875}, true},
        {"zero width", {0, 0, 0, 10}, false},
        {"tiny width", {0, 0, 0.001, 10}, true},
        {"zero height", {0, 0, 10, 0}, false},
        {"negative width", {0, 0, -10, 10}, false},
        {"negative height", {0, 0, 10, -10}, false},
        {"negative origin (display left of and above the primary one)", {-1920, -1080, 1920, 1080}, true},
        {"far edge overflows although every field is finite", {1e308, 0, 1e308, 10}, false},
        {"bottom edge overflows", {0, 1e308, 10, 1e308}, false},
        {"NaN x", {nan, 0, 10, 10}, false},
        {"NaN height", {0, 0, 10, nan}, false},
        {"infinite y", {0, inf, 10, 10}, false},
        {"infinite width", {0, 0, inf, 10}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.rect.isValid(), c.valid);
    }
}

TEST(StripRectTest, EqualRectanglesHashAlikeAndNaNEqualsNothing) {
    const std::hash<StripRect> hash;
    const StripRect a{10, 20, 300, 400};
    const StripRect b{10, 20, 300, 400};
    EXPECT_EQ(a, b);
    EXPECT_EQ(hash(a), hash(b));

    const StripRect zero{0, 0, 10, 10};
    // Negative zero equals zero, so the hash must not depend on the sign bit, or equal rectangles
    // could land in different buckets.
    const StripRect negativeZero{-0.0, -0.0, 10, 10};
    EXPECT_EQ(zero, negativeZero);
    EXPECT_EQ(hash(zero), hash(negativeZero));

    const StripRect withNaN{nan, 0, 10, 10};
    // Tests == directly, because EXPECT_NE would use != instead.
    EXPECT_FALSE(withNaN == withNaN);

    // Fields hash in order: a swap of width and height is another rectangle.
    std::unordered_set<StripRect> set{a, b, {10, 20, 400, 300}};
    // a and b collapse into one element, and the rectangle with swapped sizes is the second.
    EXPECT_EQ(set.size(), 2u);
}

TEST(StripRectTest, SerialisesItsFourFieldsInOrder) {
    const StripRect rect{-1.5, 25, 800, 875.25};
    const Json json = toJson(rect);
    // Compares the exact text, so key order counts, and so does the form of whole numbers: 25 is
    // written as 25.0.
    EXPECT_EQ(encodeJson(json), R"({"x":-1.5,"y":25.0,"width":800.0,"height":875.25})");
    EXPECT_EQ(stripRectFromJson(json), rect);
}

TEST(StripRectTest, ReadingNeedsFourNumbersAndJudgesNothingElse) {
    // A width of -5 reads successfully because only presence and type matter here. Text, booleans
    // and null are not converted to numbers.
    const struct {
        const char* name;
        const char* text;
        bool reads;
    } cases[] = {
        {"integers", R"({"x":1,"y":2,"width":3,"height":4})", true},
        {"an invalid rectangle still reads", R"({"x":0,"y":0,"width":-5,"height":0})", true},
        {"unknown keys are ignored", R"({"x":1,"y":2,"width":3,"height":4,"z":5})", true},
        {"missing x", R"({"y":2,"width":3,"height":4})", false},
        {"missing y", R"({"x":1,"width":3,"height":4})", false},
        {"missing width", R"({"x":1,"y":2,"height":4})", false},
        {"missing height", R"({"x":1,"y":2,"width":3})", false},
        {"number as text", R"({"x":"1","y":2,"width":3,"height":4})", false},
        {"boolean", R"({"x":1,"y":true,"width":3,"height":4})", false},
        {"null", R"({"x":1,"y":2,"width":null,"height":4})", false},
        {"array form", R"([1,2,3,4])", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto json = parseJson(c.text);
        // ASSERT ends the test here, as the next line dereferences the parsed value. It also shows
        // that a failed read below comes from the rectangle reader and not from broken JSON.
        ASSERT_TRUE(json.has_value());
        EXPECT_EQ(stripRectFromJson(*json).has_value(), c.reads);
    }
}

}  // namespace
}  // namespace zorlan
