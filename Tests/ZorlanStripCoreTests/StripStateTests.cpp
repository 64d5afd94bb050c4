/*
 * Tests the strip's in-memory model: mode and presentation names, width preferences, column
 * construction, the invariants that validate() enforces, and the JSON form of a whole state.
 * sampleState() is the shared starting point; the invariant and reading tables take a fresh copy
 * for each row, damage it and compare the error. Reading checks the schema version first, and the
 * error type tells what stopped it: StripError for an unsupported version or a broken invariant,
 * DecodeError for data that cannot be decoded. Writing does not validate, so a caller that needs a
 * valid document must validate the state first.
 */
#include "ZorlanStripCore/StripState.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "ZorlanStripCoreTests/StripFixtures.hpp"

namespace zorlan {
namespace {

using namespace fixtures;

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
// Finite and positive by itself, but huge + huge overflows to infinity, which the cases about the
// sum of weights rely on.
constexpr double huge = std::numeric_limits<double>::max();

TEST(StripStateTest, VocabularyRawValues) {
    for (const auto mode : {CentreMode::never, CentreMode::overflow, CentreMode::always, CentreMode::free})
        EXPECT_EQ(centreModeFromString(toString(mode)), mode);
    EXPECT_EQ(toString(CentreMode::overflow), "overflow");
    EXPECT_EQ(centreModeFromString("Always"), std::nullopt);
    EXPECT_EQ(columnPresentationFromString("tabs"), ColumnPresentation::tabs);
    EXPECT_EQ(columnPresentationFromString("stack"), ColumnPresentation::stack);
    EXPECT_EQ(columnPresentationFromString("grid"), std::nullopt);
}

TEST(StripStateTest, WidthPreferenceValidityAndPoints) {
    // Either kind of width must be finite and above zero. Negative zero and NaN both fail a test
    // for > 0, but infinity passes it, so finiteness needs a check of its own.
    const struct {
        const char* name;
        WidthPreference width;
        bool valid;
    } cases[] = {
        {"fraction 0.5", WidthPreference::fraction(0.5), true},
        {"fraction 1.5 has no upper bound", WidthPreference::fraction(1.5), true},
        {"points 640", WidthPreference::points(640), true},
        {"fraction 0", WidthPreference::fraction(0), false},
        {"fraction -0", WidthPreference::fraction(-0.0), false},
        {"points -10", WidthPreference::points(-10), false},
        {"points NaN", WidthPreference::points(nan), false},
        {"fraction infinity", WidthPreference::fraction(inf), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.width.isValid(), c.valid);
    }
    // A fraction scales the given width, 0.5 of 1000 being 500, while points come back unchanged.
    // The kind is part of the value, so a fraction and a point width that both hold 0.5 are not
    // equal.
    EXPECT_EQ(WidthPreference::fraction(0.5).pointsIn(1000), 500);
    EXPECT_EQ(WidthPreference::points(640).pointsIn(1000), 640);
    EXPECT_NE(WidthPreference::fraction(0.5), WidthPreference::points(0.5));
}

TEST(StripStateTest, WidthPreferenceJson) {
    EXPECT_EQ(encodeJson(toJson(WidthPreference::fraction(0.5))), R"({"fraction":{"_0":0.5}})");
    EXPECT_EQ(widthPreferenceFromJson(Json::parse(R"({"points":{"_0":640}})")), WidthPreference::points(640));
    EXPECT_EQ(widthPreferenceFromJson(toJson(WidthPreference::points(412.25))), WidthPreference::points(412.25));

    // Either entry would be readable by itself. Picking one would silently drop the other, so two
    // keys are an error, and the message is compared as exact text.
    const auto twoKeys = widthPreferenceFromJson(Json::parse(R"({"fraction":{"_0":0.5},"points":{"_0":300}})"));
    ASSERT_FALSE(twoKeys.has_value());
    EXPECT_EQ(twoKeys.error().message, "Invalid number of keys found, expected one.");

    const struct {
        const char* name;
        const char* text;
    } broken[] = {
        {"no key", R"({})"},
        {"unknown case", R"({"percent":{"_0":50}})"},
        {"payload without _0", R"({"points":{}})"},
        {"payload not a number", R"({"points":{"_0":"640"}})"},
        {"bare number", R"(0.5)"},
    };
    for (const auto& c : broken) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(widthPreferenceFromJson(Json::parse(c.text)).has_value());
    }
}

TEST(StripStateTest, ColumnConstructor) {
    EXPECT_FALSE(StripColumn::make(columnID(1), {}, WidthPreference::fraction(0.5), ColumnPresentation::stack));
    EXPECT_FALSE(StripColumn::make(columnID(1), tokens({1}), WidthPreference::points(0), ColumnPresentation::stack));
    // The caller passes neither weights nor a selection. They are derived: weight 1 for each
    // window, and the first window as the selection.
    const auto made =
        StripColumn::make(columnID(1), tokens({1, 2}), WidthPreference::points(300), ColumnPresentation::tabs);
    ASSERT_TRUE(made.has_value());
    EXPECT_EQ(made->heightWeights, (std::vector{1.0, 1.0}));
    EXPECT_EQ(made->selected, token(1));
    EXPECT_EQ(made->presentation, ColumnPresentation::tabs);
    // Repeated windows are validation's business, not the constructor's.
    EXPECT_TRUE(
        StripColumn::make(columnID(1), tokens({1, 1}), WidthPreference::points(300), ColumnPresentation::stack));
}

// A valid state with two columns (1 | 2, 3) and one floating window 4, focus on 3.
StripState sampleState() {
    // The second column's two weights match its two windows, and its selection and the focus both
    // name window 3, as validate() requires. Several values differ from the constructor's
    // defaults, so a field lost in the JSON round trip shows up.
    StripState state = stateOf({column(1, {1}, WidthPreference::points(640)), column(2, {2, 3})});
    state.columns[1].heightWeights = {1.0, 3.0};
    state.columns[1].selected = token(3);
    state.columns[1].presentation = ColumnPresentation::tabs;
    addFloating(state, 4);
    state.focused = token(3);
    return state;
}

TEST(StripStateTest, ValidateFindsEveryBrokenInvariant) {
    ASSERT_TRUE(StripState().validate());
    ASSERT_TRUE(sampleState().validate());

    // Columns, metrics, the floating list and the slots refer to one another by token. The rows
    // cut these links from both sides: a window without metrics and metrics without a window, a
    // floating window without a slot and a slot whose window is not floating.
    const struct {
        const char* name;
        std::function<void(StripState&)> breakIt;
        StripError error;
    } cases[] = {
        {"schema version 2, columns also broken",
         [](StripState& s) {
             // Version and column are both broken, which pins the order of the checks: the version
             // is judged first, since the other rules describe a schema this code knows.
             s.schemaVersion = 2;
             s.columns[0].windows.clear();
         },
         StripError::unsupportedVersion},
        {"two columns with one id", [](StripState& s) { s.columns[1].id = s.columns[0].id; }, StripError::invalidState},
        {"window twice in a column",
         [](StripState& s) {
             s.columns[1].windows = {token(2), token(2)};
             s.columns[1].selected = token(2);
             s.metrics.erase(token(3));
         },
         StripError::invalidState},
        {"window in a column and floating",
         [](StripState& s) {
             // Window 1 also gets a slot, copied from window 4, so the floating list and the slots
             // still agree and its double membership is the rule that breaks.
             s.floating.push_back(token(1));
             s.floatingSlots[token(1)] = s.floatingSlots.at(token(4));
         },
         StripError::invalidState},
        {"metrics for a window in no column", [](StripState& s) { s.metrics[token(9)] = sizable(); },
         StripError::invalidState},
        {"window without metrics", [](StripState& s) { s.metrics.erase(token(2)); }, StripError::invalidState},
        {"invalid metrics", [](StripState& s) { s.metrics[token(2)].minimumWidth = 0; }, StripError::invalidState},
        {"focus on no window", [](StripState& s) { s.focused = token(9); }, StripError::invalidState},
        {"floating window without slot", [](StripState& s) { s.floatingSlots.clear(); }, StripError::invalidState},
        {"slot for a window that is not floating",
         [](StripState& s) { s.floatingSlots[token(1)] = s.floatingSlots.at(token(4)); }, StripError::invalidState},
        {"slot columnIndex -1", [](StripState& s) { s.floatingSlots[token(4)].columnIndex = -1; },
         StripError::invalidState},
        {"slot itemIndex -1", [](StripState& s) { s.floatingSlots[token(4)].itemIndex = -1; },
         StripError::invalidState},
        {"slot weight 0", [](StripState& s) { s.floatingSlots[token(4)].weight = 0; }, StripError::invalidState},
        {"slot width invalid", [](StripState& s) { s.floatingSlots[token(4)].width = WidthPreference::points(nan); },
         StripError::invalidState},
        {"column without windows",
         [](StripState& s) {
             // The weight and the metrics go with the window. A length mismatch or leftover
             // metrics would be enough to fail the state, and the row would say nothing about
             // empty columns.
             s.columns[0].windows.clear();
             s.columns[0].heightWeights.clear();
             s.metrics.erase(token(1));
         },
         StripError::invalidState},
        {"selected window not in the column", [](StripState& s) { s.columns[0].selected = token(2); },
         StripError::invalidState},
        {"column width invalid", [](StripState& s) { s.columns[0].width = WidthPreference::fraction(0); },
         StripError::invalidState},
        {"one weight fewer than windows", [](StripState& s) { s.columns[1].heightWeights = {1.0}; },
         StripError::invalidState},
        {"weight 0", [](StripState& s) { s.columns[1].heightWeights[0] = 0; }, StripError::invalidState},
        {"weight -0", [](StripState& s) { s.columns[1].heightWeights[0] = -0.0; }, StripError::invalidState},
        {"weight -1", [](StripState& s) { s.columns[1].heightWeights[0] = -1; }, StripError::invalidState},
        {"weight infinity", [](StripState& s) { s.columns[1].heightWeights[0] = inf; }, StripError::invalidState},
        {"weight NaN", [](StripState& s) { s.columns[1].heightWeights[0] = nan; }, StripError::invalidState},
        {"weights whose sum overflows",
         [](StripState& s) {
             // Each weight is finite and positive, yet the sum is infinity, and a share worked out
             // as weight / sum would be 0. The total therefore has to be finite too.
             s.columns[1].heightWeights = {huge, huge};
         },
         StripError::invalidState},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StripState state = sampleState();
        c.breakIt(state);
        const auto result = state.validate();
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error(), c.error);
    }

    // The model sets no bounds of its own.
    StripState unbounded = sampleState();
    // Weights of 0.01 and 1000 lie outside the 0.1 to 10 that a saved window allows, and the width
    // is one and a half times the space. The model accepts them because they are positive and
    // finite.
    unbounded.columns[1].heightWeights = {0.01, 1000};
    unbounded.columns[0].width = WidthPreference::fraction(1.5);
    EXPECT_TRUE(unbounded.validate());
}

TEST(StripStateTest, ColumnIndexOfAWindow) {
    const StripState state = sampleState();
    EXPECT_EQ(state.columnIndex(token(1)), 0u);
    // The result is a position in the column list, not a column id: window 3 belongs to the column
    // with id 2, which stands at index 1.
    EXPECT_EQ(state.columnIndex(token(3)), 1u);
    EXPECT_EQ(state.columnIndex(token(4)), std::nullopt);  // floating
    EXPECT_EQ(state.columnIndex(token(9)), std::nullopt);  // not in the strip
}

TEST(StripStateTest, EmptyStateJson) {
    EXPECT_EQ(encodeJson(toJson(StripState())),
              R"({"schemaVersion":1,"columns":[],"metrics":[],"floating":[],"floatingSlots":[]})");
    const auto read = stripStateFromJson(toJson(StripState()));
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(*read, StripState());
}

TEST(StripStateTest, JsonRoundTripKeepsEveryField) {
    const StripState state = sampleState();
    const Json json = toJson(state);

    // Token-keyed maps are flat arrays alternating token and value.
    ASSERT_TRUE(json["metrics"].is_array());
    // Four windows, the floating one included, give four pairs of token and metrics, so 8 entries;
    // the single floating slot gives 2.
    EXPECT_EQ(json["metrics"].size(), 8u);
    EXPECT_EQ(json["metrics"][0], toJson(token(1)));
    EXPECT_EQ(json["floatingSlots"].size(), 2u);
    EXPECT_EQ(json["floatingSlots"][0], Json::parse(R"({"rawValue":"70000000-0000-0000-0000-000000000004"})"));
    EXPECT_EQ(json["focused"], toJson(token(3)));
    EXPECT_EQ(encodeJson(json["columns"][1]["width"]), R"({"fraction":{"_0":0.5}})");
    EXPECT_EQ(json["columns"][1]["presentation"], "tabs");

    // Through text, as it would be stored.
    const auto parsed = parseJson(encodeJson(json));
    ASSERT_TRUE(parsed.has_value());
    const auto read = stripStateFromJson(*parsed);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(*read, state);

    // Without "focused" the state has no focus.
    Json unfocused = json;
    // Focus is the one top-level key that may be missing; erasing one of the others is a decoding
    // error, as the next test shows.
    unfocused.erase("focused");
    const auto readUnfocused = stripStateFromJson(unfocused);
    ASSERT_TRUE(readUnfocused.has_value());
    EXPECT_EQ(readUnfocused->focused, std::nullopt);
}

TEST(StripStateTest, ReadingRejects) {
    const Json good = toJson(sampleState());
    using Edit = std::function<void(Json&)>;
    // The last member says which kind of error must come back. Version 2 with unreadable columns
    // still reports the version, so it is read before the rest. Weights such as 0, infinity or NaN
    // are numbers and decode without trouble; the model then refuses them. A missing key or a
    // wrong type fails earlier, in decoding.
    const struct {
        const char* name;
        Edit edit;
        std::optional<StripError> modelError;  // none: a decoding error
    } cases[] = {
        {"schema version 2 with nothing else readable",
         [](Json& j) { j = Json::parse(R"({"schemaVersion":2,"columns":"broken"})"); }, StripError::unsupportedVersion},
        {"schema version 0", [](Json& j) { j["schemaVersion"] = 0; }, StripError::unsupportedVersion},
        {"schema version missing", [](Json& j) { j.erase("schemaVersion"); }, std::nullopt},
        {"schema version a string", [](Json& j) { j["schemaVersion"] = "1"; }, std::nullopt},
        {"missing floatingSlots", [](Json& j) { j.erase("floatingSlots"); }, std::nullopt},
        {"missing metrics", [](Json& j) { j.erase("metrics"); }, std::nullopt},
        {"missing floating", [](Json& j) { j.erase("floating"); }, std::nullopt},
        {"missing columns", [](Json& j) { j.erase("columns"); }, std::nullopt},
        {"metrics with an odd length", [](Json& j) { j["metrics"].erase(j["metrics"].size() - 1); }, std::nullopt},
        {"a token as a bare string", [](Json& j) { j["floating"][0] = "70000000-0000-0000-0000-000000000004"; },
         std::nullopt},
        {"a window listed twice in metrics",
         [](Json& j) {
             // Appends a whole pair, taking the array from 8 entries to 10, so the length stays
             // even and the repeated token is what fails. Without a check for it, filling a map
             // pair by pair would drop one of the two values unnoticed.
             j["metrics"].push_back(j["metrics"][0]);
             j["metrics"].push_back(j["metrics"][1]);
         },
         std::nullopt},
        {"column width with two keys",
         [](Json& j) { j["columns"][0]["width"] = Json::parse(R"({"fraction":{"_0":0.5},"points":{"_0":300}})"); },
         std::nullopt},
        {"unknown presentation", [](Json& j) { j["columns"][0]["presentation"] = "grid"; }, std::nullopt},
        {"column without selected", [](Json& j) { j["columns"][0].erase("selected"); }, std::nullopt},
        {"slot without weight", [](Json& j) { j["floatingSlots"][1].erase("weight"); }, std::nullopt},
        {"zero weight", [](Json& j) { j["columns"][1]["heightWeights"][0] = 0; }, StripError::invalidState},
        {"infinite weight", [](Json& j) { j["columns"][1]["heightWeights"][0] = inf; }, StripError::invalidState},
        {"NaN weight", [](Json& j) { j["columns"][1]["heightWeights"][0] = nan; }, StripError::invalidState},
        {"negative weight", [](Json& j) { j["columns"][1]["heightWeights"][0] = -2.5; }, StripError::invalidState},
        {"weights whose sum overflows",
         [](Json& j) {
             j["columns"][1]["heightWeights"] = Json::array({huge, huge});
         },
         StripError::invalidState},
        {"focus on an unknown window", [](Json& j) { j["focused"] = toJson(token(9)); }, StripError::invalidState},
        {"zero width", [](Json& j) { j["columns"][0]["width"] = toJson(WidthPreference::points(0)); },
         StripError::invalidState},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Json json = good;
        c.edit(json);
        const auto read = stripStateFromJson(json);
        ASSERT_FALSE(read.has_value());
        if (c.modelError) {
            // Has to stop the test on a mismatch, because std::get throws when the variant holds
            // the other error type.
            ASSERT_TRUE(std::holds_alternative<StripError>(read.error()));
            EXPECT_EQ(std::get<StripError>(read.error()), *c.modelError);
        } else {
            EXPECT_TRUE(std::holds_alternative<DecodeError>(read.error()));
        }
    }

    // In stored text an out-of-range weight never gets as far as the model.
    std::string text = encodeJson(good);
    const std::string weights = R"("heightWeights":[1.0,3.0])";
    // Without a match, find() returns npos and the replace() below would throw. The searched text
    // also depends on the weights being printed as 1.0 and 3.0, with their decimals.
    ASSERT_NE(text.find(weights), std::string::npos);
    // 1e999 is beyond the largest double, about 1.8e308, so parsing itself fails. An infinite
    // weight can reach the model from a Json value built in memory, as in the table above, but not
    // from this text.
    text.replace(text.find(weights), weights.size(), R"("heightWeights":[1e999,3.0])");
    EXPECT_FALSE(parseJson(text).has_value());

    // The two-key width reports the exact text older files were checked against.
    Json twoKeys = good;
    // The table checks the type of this error; here its message must also come through unchanged
    // from the width, by way of the column, to the caller.
    twoKeys["columns"][0]["width"] = Json::parse(R"({"fraction":{"_0":0.5},"points":{"_0":300}})");
    const auto read = stripStateFromJson(twoKeys);
    ASSERT_FALSE(read.has_value());
    ASSERT_TRUE(std::holds_alternative<DecodeError>(read.error()));
    EXPECT_EQ(std::get<DecodeError>(read.error()).message, "Invalid number of keys found, expected one.");
}

TEST(StripStateTest, WritingDoesNotValidate) {
    StripState broken = sampleState();
    broken.columns[1].heightWeights = {0, -1};
    // The result is plain Json with no error to test, so weights that validate() would refuse are
    // written as they stand, and it is reading that turns them down.
    const Json json = toJson(broken);
    EXPECT_EQ(json["columns"][1]["heightWeights"], Json::array({0.0, -1.0}));
}

}  // namespace
}  // namespace zorlan
