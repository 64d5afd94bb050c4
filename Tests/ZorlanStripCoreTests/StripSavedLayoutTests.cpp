/*
 * Tests the saved form of a strip layout: hints, windows and columns, their validity rules, and
 * the JSON they are written to and read from. Three builders nest, a hint inside a window inside a
 * column, and give valid values, so a test can start from one, make a change and check the
 * verdict. Validity and reading are tested apart: isValid() judges values in memory, while the
 * FromJson functions give an empty result when a needed key is missing or a type is wrong.
 * Encoding can fail too, and then names the path of the number it refused.
 */
#include "ZorlanStripCore/StripSavedLayout.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <unordered_set>

#include "ZorlanStripCoreTests/StripFixtures.hpp"

namespace zorlan {
namespace {

using fixtures::numberedUuid;

// The JSON test compares these exact values as text, so a change here needs the same change in the
// expected string there. The identifier stays unset, which is why that string has no key for it.
StripWindowHint hint() {
    return StripWindowHint{"file:///Applications/TextEdit.app/",
                           "com.apple.TextEdit",
                           "file:///Users/a/Note.txt",
                           std::nullopt,
                           numberedUuid(0xB0, 1),
                           812,
                           7.5e8,
                           4021};
}

StripSavedWindow savedWindow(std::uint32_t n) {
    return StripSavedWindow{numberedUuid(0x5A, n), hint(), 600, 400, 700, 500, 1, 0.25, 0.5};
}

// Needs at least one window number, because the first is dereferenced to become the column's
// selection. The prefixes 0x5C and 0x5A keep column 1 and window 1 from sharing a UUID.
StripSavedColumn savedColumn(std::uint32_t id, std::initializer_list<std::uint32_t> windows) {
    StripSavedColumn column{
        numberedUuid(0x5C, id), {}, numberedUuid(0x5A, *windows.begin()), ColumnPresentation::stack};
    for (const auto n : windows) column.windows.push_back(savedWindow(n));
    return column;
}

// A URL text of exactly `bytes` bytes, padded with a two-byte character where it fits.
std::string fileUrlOfBytes(std::size_t bytes) {
    // The prefix takes 8 bytes, so 4,096 leaves 4,088, filled by 2,044 two-byte characters; 4,097
    // adds a single a. That longer text has just 2,053 characters, so a limit that counted
    // characters instead of bytes would let it pass. A request below 8 bytes still returns the
    // whole prefix.
    std::string text = "file:///";
    while (text.size() + 2 <= bytes) text += "\xC3\xA9";  // é
    while (text.size() < bytes) text += "a";
    return text;
}

TEST(StripWindowHintTest, ValidityFollowsEachFieldsRule) {
    // The length rows stand on both sides of a limit: 4,096 bytes pass for the application and
    // 4,097 fail, 8,192 and 8,193 do the same for the document. The bundle identifier may be
    // absent but not empty.
    const struct {
        const char* name;
        void (*change)(StripWindowHint&);
        bool valid;
    } cases[] = {
        {"as built", [](StripWindowHint&) {}, true},
        {"empty application", [](StripWindowHint& h) { h.application = ""; }, false},
        {"http application", [](StripWindowHint& h) { h.application = "http://example.com/a.app"; }, false},
        {"application of 4,096 bytes", [](StripWindowHint& h) { h.application = fileUrlOfBytes(4096); }, true},
        {"application of 4,097 bytes", [](StripWindowHint& h) { h.application = fileUrlOfBytes(4097); }, false},
        {"empty bundle identifier", [](StripWindowHint& h) { h.bundleIdentifier = ""; }, false},
        {"no bundle identifier", [](StripWindowHint& h) { h.bundleIdentifier.reset(); }, true},
        {"document of 8,192 bytes", [](StripWindowHint& h) { h.document = std::string(8192, 'd'); }, true},
        {"document of 8,193 bytes", [](StripWindowHint& h) { h.document = std::string(8193, 'd'); }, false},
        {"empty identifier", [](StripWindowHint& h) { h.identifier = ""; }, false},
        {"process 0", [](StripWindowHint& h) { h.processID = 0; }, false},
        {"negative process", [](StripWindowHint& h) { h.processID = -4; }, false},
        {"birth 0", [](StripWindowHint& h) { h.processBirth = 0; }, false},
        {"birth infinite", [](StripWindowHint& h) { h.processBirth = INFINITY; }, false},
        {"window 0", [](StripWindowHint& h) { h.windowID = 0; }, false},
        {"nil boot", [](StripWindowHint& h) { h.boot = Uuid(); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StripWindowHint h = hint();
        c.change(h);
        EXPECT_EQ(h.isValid(), c.valid);
    }
}

TEST(StripWindowHintTest, SameLiveWindowAndSameDocument) {
    // Process and window numbers can come round again after a restart, so the same live window
    // also needs the same boot UUID. The document comparison ignores the boot and can match across
    // restarts.
    StripWindowHint otherBoot = hint();
    otherBoot.boot = numberedUuid(0xB0, 2);
    EXPECT_TRUE(hint().sameLiveWindow(hint()));
    EXPECT_FALSE(hint().sameLiveWindow(otherBoot));
    EXPECT_TRUE(hint().sameDocument(otherBoot));
    EXPECT_TRUE(otherBoot.sameDocument(hint()));

    // Without a document there is no match, even of a hint with itself; otherwise two windows that
    // both lack one would count as showing the same document.
    StripWindowHint noDocument = hint();
    noDocument.document.reset();
    EXPECT_FALSE(noDocument.sameDocument(noDocument));
    EXPECT_FALSE(noDocument.sameDocument(hint()));

    StripWindowHint otherApplication = hint();
    otherApplication.bundleIdentifier.reset();
    EXPECT_FALSE(otherApplication.sameDocument(hint()));

    // Canonically equivalent texts are the same text.
    StripWindowHint composed = hint();
    StripWindowHint decomposed = hint();
    // The first text holds é as the one code point U+00E9, in two bytes; the second holds e and
    // the combining accent U+0301, in three. Comparing the bytes would call them different.
    composed.document = "file:///Users/a/Caf\xC3\xA9.txt";
    decomposed.document = "file:///Users/a/Cafe\xCC\x81.txt";
    EXPECT_EQ(composed, decomposed);
    EXPECT_TRUE(composed.sameLiveWindow(decomposed));
}

TEST(StripSavedWindowTest, ValidityBoundsIncludeBothEnds) {
    // Weight runs from 0.1 to 10 and a fraction from 0 to 1, ends included; a size must be above 0
    // and at most 1,000,000. Negative zero passes as a fraction because it compares equal to 0.
    // NaN is neither below a minimum nor above a maximum, so a check that looks for just those two
    // would let it through.
    const struct {
        const char* name;
        void (*change)(StripSavedWindow&);
        bool valid;
    } cases[] = {
        {"weight 0.1", [](StripSavedWindow& w) { w.weight = 0.1; }, true},
        {"weight 10", [](StripSavedWindow& w) { w.weight = 10; }, true},
        {"weight 0.09", [](StripSavedWindow& w) { w.weight = 0.09; }, false},
        {"fraction 0", [](StripSavedWindow& w) { w.verticalFraction = 0; }, true},
        {"fraction 1", [](StripSavedWindow& w) { w.verticalFraction = 1; }, true},
        {"fraction -0", [](StripSavedWindow& w) { w.originalVerticalFraction = -0.0; }, true},
        {"fraction 1.0001", [](StripSavedWindow& w) { w.verticalFraction = 1.0001; }, false},
        {"width 1,000,000", [](StripSavedWindow& w) { w.width = 1'000'000; }, true},
        {"width 1,000,000.5", [](StripSavedWindow& w) { w.width = 1'000'000.5; }, false},
        {"height 0", [](StripSavedWindow& w) { w.originalHeight = 0; }, false},
        {"width NaN", [](StripSavedWindow& w) { w.originalWidth = std::nan(""); }, false},
        {"invalid hint", [](StripSavedWindow& w) { w.hint.windowID = 0; }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StripSavedWindow w = savedWindow(1);
        c.change(w);
        EXPECT_EQ(w.isValid(), c.valid);
    }
}

TEST(StripSavedLayoutTest, ValidityOfTheWholeLayout) {
    StripSavedLayout spread;  // 512 windows over 128 columns
    for (std::uint32_t c = 0; c < 128; ++c)
        spread.columns.push_back(savedColumn(c, {c * 4, c * 4 + 1, c * 4 + 2, c * 4 + 3}));
    // The number 999 is used by no other column or window, so no id repeats while the total rises
    // from 512 to 513.
    StripSavedLayout tooMany = spread;
    tooMany.columns.push_back(savedColumn(999, {999}));

    const StripSavedLayout two{{savedColumn(1, {1, 2}), savedColumn(2, {3})}, numberedUuid(0x5A, 3)};
    StripSavedLayout emptyColumn = two;
    emptyColumn.columns[1].windows.clear();
    StripSavedLayout foreignSelection = two;
    foreignSelection.columns[0].selected = numberedUuid(0x5A, 3);
    StripSavedLayout selectsAColumn = two;
    selectsAColumn.selected = numberedUuid(0x5C, 1);
    StripSavedLayout windowNamedLikeAColumn = two;
    // The column's selection takes the new id and the layout's selection is cleared, because both
    // named window 3. Left alone they would point at nothing, and the row could not show that a
    // window and a column may share a UUID.
    windowNamedLikeAColumn.columns[1].windows[0].id = numberedUuid(0x5C, 1);
    windowNamedLikeAColumn.columns[1].selected = numberedUuid(0x5C, 1);
    windowNamedLikeAColumn.selected.reset();
    StripSavedLayout repeatedWindow = two;
    // The selections are adjusted again, so the broken rule is the repeated id: window ids must be
    // unique across the columns, not just inside one.
    repeatedWindow.columns[1].windows[0].id = numberedUuid(0x5A, 1);
    repeatedWindow.columns[1].selected = numberedUuid(0x5A, 1);
    repeatedWindow.selected.reset();
    StripSavedLayout repeatedColumn = two;
    repeatedColumn.columns[1].id = repeatedColumn.columns[0].id;
    StripSavedLayout invalidWindow = two;
    invalidWindow.columns[0].windows[1].weight = 11;

    const struct {
        const char* name;
        StripSavedLayout layout;
        bool valid;
    } cases[] = {
        {"512 windows in total", spread, true},
        {"513 windows in total", tooMany, false},
        {"two columns", two, true},
        {"a column without windows", emptyColumn, false},
        {"a column selecting another column's window", foreignSelection, false},
        {"a selection naming a column", selectsAColumn, false},
        {"a window sharing a column's UUID", windowNamedLikeAColumn, true},
        {"a window id twice", repeatedWindow, false},
        {"a column id twice", repeatedColumn, false},
        {"an invalid window", invalidWindow, false},
        {"empty", {}, true},
        {"empty with a selection", {{}, numberedUuid(0x5A, 1)}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.layout.isValid(), c.valid);
    }
    EXPECT_EQ(two.windows().size(), 3u);
    EXPECT_EQ(two.windows()[2].id, numberedUuid(0x5A, 3));
}

TEST(StripSavedLayoutTest, JsonKeepsTheFieldNamesAndRoundTrips) {
    StripSavedLayout layout{{savedColumn(1, {1, 2}), savedColumn(2, {3})}, numberedUuid(0x5A, 3)};
    layout.columns[1].presentation = ColumnPresentation::tabs;
    // The sum is 0.30000000000000004. Printed with fewer digits it would read back as 0.3, a
    // different double, and the comparison after decoding would fail.
    layout.columns[0].windows[0].verticalFraction = 0.1 + 0.2;  // needs all its digits

    const Json json = toJson(layout).value();
    const Json& window = json["columns"][0]["windows"][0];
    // Compared as text, so key order and number format count as well: the keys keep the order in
    // which they were written instead of being sorted, the whole-number birth keeps its .0, and
    // UUIDs are in upper case.
    EXPECT_EQ(window["hint"].dump(),
              R"({"application":"file:///Applications/TextEdit.app/","bundleIdentifier":"com.apple.TextEdit",)"
              R"("document":"file:///Users/a/Note.txt","boot":"B0000000-0000-0000-0000-000000000001",)"
              R"("processID":812,"processBirth":750000000.0,"windowID":4021})");
    EXPECT_EQ(json["selected"], "5A000000-0000-0000-0000-000000000003");
    EXPECT_EQ(json["columns"][1]["presentation"], "tabs");

    const auto decoded = stripSavedLayoutFromJson(*parseJson(encodeJson(json)));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, layout);

    layout.selected.reset();
    EXPECT_FALSE(toJson(layout)->contains("selected"));

    const StripWorkspaceKey key{numberedUuid(0xD0, 1), numberedUuid(0xE0, 2)};
    EXPECT_EQ(toJson(key).dump(),
              R"({"display":"D0000000-0000-0000-0000-000000000001","space":"E0000000-0000-0000-0000-000000000002"})");
    EXPECT_EQ(stripWorkspaceKeyFromJson(toJson(key)), key);
    // Swapping display and space gives a different key, while the repeated key collapses, so three
    // entries leave two. Equality has to respect which field holds which UUID.
    const std::unordered_set<StripWorkspaceKey> keys{key, StripWorkspaceKey{key.space, key.display}, key};
    EXPECT_EQ(keys.size(), 2u);
}

// JSON has no number for NaN or the infinities: the text would hold null, which reads back as nothing at all.
TEST(StripSavedLayoutTest, EncodingFailsForANumberThatIsNotFiniteAndNamesIt) {
    const double nan = std::nan("");
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        const char* path;
        void (*change)(StripSavedWindow&, double);
    } cases[] = {
        {"hint.processBirth", [](StripSavedWindow& w, double v) { w.hint.processBirth = v; }},
        {"width", [](StripSavedWindow& w, double v) { w.width = v; }},
        {"height", [](StripSavedWindow& w, double v) { w.height = v; }},
        {"originalWidth", [](StripSavedWindow& w, double v) { w.originalWidth = v; }},
        {"originalHeight", [](StripSavedWindow& w, double v) { w.originalHeight = v; }},
        {"weight", [](StripSavedWindow& w, double v) { w.weight = v; }},
        {"verticalFraction", [](StripSavedWindow& w, double v) { w.verticalFraction = v; }},
        {"originalVerticalFraction", [](StripSavedWindow& w, double v) { w.originalVerticalFraction = v; }},
    };
    for (const auto& c : cases) {
        for (const double value : {nan, inf, -inf}) {
            SCOPED_TRACE(std::string(c.path) + " = " + std::to_string(value));
            // The bad number goes into the second window of the second column, so both indexes in
            // the expected path are 1. An error that reported the first element instead would give
            // a different text.
            StripSavedLayout layout{{savedColumn(1, {1}), savedColumn(2, {2, 3})}, std::nullopt};
            c.change(layout.columns[1].windows[1], value);
            const auto encoded = toJson(layout);
            ASSERT_FALSE(encoded.has_value());
            EXPECT_EQ(encoded.error().path, std::string("columns[1].windows[1].") + c.path);
        }
    }
}

TEST(StripSavedLayoutTest, ReadingRefusesMalformedValues) {
    const Json hintJson = toJson(hint()).value();
    const auto withHint = [&](const char* key, Json value) {
        Json changed = hintJson;
        changed[key] = std::move(value);
        return changed;
    };
    Json noApplication = hintJson;
    noApplication.erase("application");
    // 2147483648 is one past the largest signed 32-bit value and 4294967296 one past the largest
    // unsigned one, so a reader that cut numbers down to 32 bits would wrongly accept them. A
    // float counts as an integer when it has no fraction: 812.0 reads, 812.5 does not.
    const struct {
        const char* name;
        Json json;
        bool reads;
    } hintCases[] = {
        {"null document reads as absent", withHint("document", nullptr), true},
        {"lower-case UUID", withHint("boot", "b0000000-0000-0000-0000-000000000001"), true},
        {"integral float process", withHint("processID", 812.0), true},
        {"unknown keys are ignored", withHint("extra", 1), true},
        {"missing application", noApplication, false},
        {"process beyond 32 bits", withHint("processID", 2147483648LL), false},
        {"process with a fraction", withHint("processID", 812.5), false},
        {"negative window number", withHint("windowID", -1), false},
        {"window beyond 32 bits", withHint("windowID", 4294967296LL), false},
        {"boot not a UUID", withHint("boot", "boot"), false},
        {"document a number", withHint("document", 3), false},
    };
    for (const auto& c : hintCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(stripWindowHintFromJson(c.json).has_value(), c.reads);
    }
    EXPECT_EQ(stripWindowHintFromJson(withHint("document", nullptr))->document, std::nullopt);

    Json column = toJson(savedColumn(1, {1})).value();
    column["presentation"] = "Tabs";
    EXPECT_FALSE(stripSavedColumnFromJson(column));
    Json window = toJson(savedWindow(1)).value();
    window.erase("weight");
    EXPECT_FALSE(stripSavedWindowFromJson(window));
    Json layout = toJson(StripSavedLayout{{savedColumn(1, {1})}, std::nullopt}).value();
    layout["columns"][0]["windows"][0]["hint"]["windowID"] = "7";
    EXPECT_FALSE(stripSavedLayoutFromJson(layout));  // a bad value deep inside fails the whole layout
    layout = toJson(StripSavedLayout{{savedColumn(1, {1})}, std::nullopt}).value();
    // Null means no selection and the layout still reads, unlike the wrongly typed window number
    // above.
    layout["selected"] = nullptr;
    EXPECT_EQ(stripSavedLayoutFromJson(layout)->selected, std::nullopt);
}

}  // namespace
}  // namespace zorlan
