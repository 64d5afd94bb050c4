/*
 * Checks a window's size limits: required minima, optional maxima and a resizable flag. Validity
 * is tested on values in memory, while the JSON tests cover writing and reading. Reading looks at
 * presence and type and leaves ranges to isValid, so a successful read can still yield invalid
 * metrics. An absent maximum is the way to say that there is no upper limit.
 */
#include "ZorlanModeContracts/WindowMetrics.hpp"

#include <limits>

#include <gtest/gtest.h>

namespace zorlan {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

TEST(WindowMetricsTest, ValidityNeedsPositiveMinimaAndMaximaNotBelowThem) {
    // A maximum may equal its minimum, as in 200 and 200, but not fall below it, as 150 under 200
    // or 99.5 under 100 do. Infinity is refused as a maximum, so it cannot stand for "unlimited".
    // The resizable flag has no bearing on validity.
    const struct {
        const char* name;
        WindowMetrics metrics;
        bool valid;
    } cases[] = {
        {"both maxima absent", {200, 100, std::nullopt, std::nullopt, true}, true},
        {"maximum width below minimum", {200, 100, 150, std::nullopt, true}, false},
        {"maximum width equal to minimum", {200, 100, 200, std::nullopt, true}, true},
        {"maximum height below minimum", {200, 100, std::nullopt, 99.5, true}, false},
        {"both maxima present", {200, 100, 800, 600, true}, true},
        {"minimum width 0", {0, 100, std::nullopt, std::nullopt, true}, false},
        {"minimum height 0", {200, 0, std::nullopt, std::nullopt, true}, false},
        {"negative minimum", {-1, 100, std::nullopt, std::nullopt, true}, false},
        {"NaN minimum", {nan, 100, std::nullopt, std::nullopt, true}, false},
        {"infinite minimum", {200, inf, std::nullopt, std::nullopt, true}, false},
        {"infinite maximum", {200, 100, inf, std::nullopt, true}, false},
        {"NaN maximum", {200, 100, std::nullopt, nan, true}, false},
        {"not resizable with a range is still valid", {200, 100, 800, 600, false}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.metrics.isValid(), c.valid);
    }
}

TEST(WindowMetricsTest, AbsentMaximaAreLeftOutAndReadBackAbsent) {
    const WindowMetrics metrics{200, 100, std::nullopt, std::nullopt, true};
    const Json json = toJson(metrics);
    // The keys of absent maxima are omitted, not written as null, although the reader accepts null
    // as well.
    EXPECT_EQ(encodeJson(json), R"({"minimumWidth":200.0,"minimumHeight":100.0,"resizable":true})");
    EXPECT_EQ(windowMetricsFromJson(json), metrics);
}

TEST(WindowMetricsTest, PresentMaximaAreWrittenInTheirPlace) {
    // One maximum present and the other absent shows that each is written independently of the
    // other.
    const WindowMetrics metrics{200, 100, 1200, std::nullopt, false};
    const Json json = toJson(metrics);
    EXPECT_EQ(encodeJson(json),
              R"({"minimumWidth":200.0,"minimumHeight":100.0,"maximumWidth":1200.0,"resizable":false})");
    EXPECT_EQ(windowMetricsFromJson(json), metrics);
    // An absent maximum is a value of its own in comparisons, so it differs from 1200 with the
    // other fields equal.
    EXPECT_NE(metrics, (WindowMetrics{200, 100, std::nullopt, std::nullopt, false}));
}

TEST(WindowMetricsTest, ReadingNeedsTheMinimaAndResizable) {
    // Missing and null maxima both read as absent, but a maximum of the wrong type fails the whole
    // read instead of being dropped. The flag must be a real boolean: 1 does not count as true.
    const struct {
        const char* name;
        const char* text;
        bool reads;
    } cases[] = {
        {"required keys only", R"({"minimumWidth":1,"minimumHeight":2,"resizable":true})", true},
        {"invalid values still read", R"({"minimumWidth":0,"minimumHeight":-2,"maximumWidth":-9,"resizable":true})",
         true},
        {"null maximum reads as absent",
         R"({"minimumWidth":1,"minimumHeight":2,"maximumHeight":null,"resizable":true})", true},
        {"missing minimumWidth", R"({"minimumHeight":2,"resizable":true})", false},
        {"missing minimumHeight", R"({"minimumWidth":1,"resizable":true})", false},
        {"missing resizable", R"({"minimumWidth":1,"minimumHeight":2})", false},
        {"resizable as number", R"({"minimumWidth":1,"minimumHeight":2,"resizable":1})", false},
        {"maximum as text", R"({"minimumWidth":1,"minimumHeight":2,"maximumWidth":"9","resizable":true})", false},
        {"minimum as boolean", R"({"minimumWidth":true,"minimumHeight":2,"resizable":true})", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto json = parseJson(c.text);
        // The reader is handed the dereferenced value, so the test must stop here if the text
        // itself did not parse.
        ASSERT_TRUE(json.has_value());
        EXPECT_EQ(windowMetricsFromJson(*json).has_value(), c.reads);
    }
}

}  // namespace
}  // namespace zorlan
