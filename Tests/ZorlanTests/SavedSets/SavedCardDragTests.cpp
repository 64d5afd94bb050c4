/*
 * Checks the JSON text a dragged card travels as, and the drop side that receives it. Payloads are
 * encoded, compared with exact text and decoded again, then malformed or oversized texts are given
 * to the decoder alone. The drop tests register data under type names, load it through callbacks
 * and split a URI list into entries. The cases share no state, so each can run alone.
 */
#include <gtest/gtest.h>

#include <string>

#include "Zorlan/SavedSets/DropItem.hpp"
#include "Zorlan/SavedSets/SavedCardDrag.hpp"

namespace zorlan {
namespace {

TEST(SavedCardDragTest, EncodesCompactlyLeavingAbsentFieldsOut) {
    // The expected texts are built from this URL's own string, so the cases do not depend on how
    // the Cyrillic name is escaped.
    const auto url = *FileUrl::fromPath("/Users/anna/Отчёт.docx");
    const std::string fileURL = url.absoluteString();
    // The texts fix the key order and the lack of spaces. The first id is 2^63 + 41, which is
    // 9223372036854775849 in decimal: it must be written unsigned, as a signed 64-bit number would
    // come out negative. An inherited rule is written as {} while an absent rule has no key, so
    // the two stay distinct.
    const struct {
        const char* name;
        SavedCardDrag payload;
        std::string text;
    } cases[] = {
        {"stored word file, inherited rule",
         {.fileID = 0x8000'0000'0000'0029, .fileURL = url, .kind = "word", .openingRule = SavedOpeningRule::inherit()},
         R"({"fileID":9223372036854775849,"fileURL":")" + fileURL + R"(","kind":"word","openingRule":{}})"},
        {"unsaved card",
         {.fileID = std::nullopt, .fileURL = std::nullopt, .kind = "word", .openingRule = std::nullopt},
         R"({"kind":"word"})"},
        {"folder card without a rule",
         {.fileID = std::nullopt, .fileURL = url, .kind = "folders", .openingRule = std::nullopt},
         R"({"fileURL":")" + fileURL + R"(","kind":"folders"})"},
        {"chosen application",
         {.fileID = std::nullopt,
          .fileURL = std::nullopt,
          .kind = "pdf",
          .openingRule = SavedOpeningRule{OpeningApplication{"com.apple.Preview", "Preview", std::nullopt}}},
         R"({"kind":"pdf","openingRule":{"application":{"bundleID":"com.apple.Preview","name":"Preview"}}})"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.payload.encoded(), c.text) << c.name;
        // Decoding the expected text rather than the encoder's output keeps one direction from
        // hiding a mistake in the other.
        EXPECT_EQ(SavedCardDrag::decode(c.text), c.payload) << c.name;
    }
}

TEST(SavedCardDragTest, ReadsStrictlyAndWhole) {
    // The id must be written as a plain unsigned integer: 2^64 - 1 is read whole and one more is
    // refused, and 41.0 and 4.1e1 are refused although both equal 41. The kind is required and
    // must be a string, but an unknown one such as "foo" passes. Null counts as absent for the
    // optional fields, not for the kind.
    const struct {
        const char* text;
        bool decodes;
        std::optional<std::uint64_t> fileID = std::nullopt;
    } cases[] = {
        {R"({"fileID":18446744073709551615,"kind":"word"})", true, 0xFFFF'FFFF'FFFF'FFFF},
        {R"({"fileID":9223372036854775809,"kind":"word"})", true, 0x8000'0000'0000'0001},
        {R"({"fileID":18446744073709551616,"kind":"word"})", false, std::nullopt},
        {R"({"fileID":41.0,"kind":"word"})", false, std::nullopt},
        {R"({"fileID":4.1e1,"kind":"word"})", false, std::nullopt},
        {R"({"fileID":-1,"kind":"word"})", false, std::nullopt},
        {R"({"fileID":"41","kind":"word"})", false, std::nullopt},
        {R"({"fileID":null,"kind":"word"})", true, std::nullopt},
        {R"({"fileURL":"file:///a.docx"})", false, std::nullopt},
        {R"({"kind":5})", false, std::nullopt},
        {R"({"kind":null})", false, std::nullopt},
        {R"({"kind":"foo"})", true, std::nullopt},
        {R"({"extra":[1,2],"fileURL":null,"kind":"pdf"})", true, std::nullopt},
        {R"({"kind":"pdf","fileURL":"not a url"})", false, std::nullopt},
        {R"({"kind":"pdf","fileURL":"https://example.com/a.pdf"})", false, std::nullopt},
        {R"({"kind":"pdf","fileURL":7})", false, std::nullopt},
        {R"({"kind":"pdf","openingRule":null})", true, std::nullopt},
        {R"({"kind":"pdf","openingRule":[]})", false, std::nullopt},
        {R"({"kind":"pdf","openingRule":{"application":{"name":"Preview"}}})", false, std::nullopt},
        {R"({"kind":"pdf","openingRule":{"application":{"bundleID":1,"name":"Preview"}}})", false, std::nullopt},
        {R"(["kind","pdf"])", false, std::nullopt},
        {R"({"kind":"pdf"} trailing)", false, std::nullopt},
        {"", false, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto decoded = SavedCardDrag::decode(c.text);
        EXPECT_EQ(decoded.has_value(), c.decodes) << c.text;
        // The id is compared just where the table names one, so an accepted row without an id
        // checks acceptance alone.
        if (decoded && c.fileID) {
            EXPECT_EQ(decoded->fileID, c.fileID) << c.text;
        }
    }
    // Absent, null and unknown keys leave fields out; any key order.
    const auto read = SavedCardDrag::decode(R"({"openingRule":{},"kind":"word","fileURL":null,"zzz":{}})");
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(*read, (SavedCardDrag{.fileID = std::nullopt,
                                    .fileURL = std::nullopt,
                                    .kind = "word",
                                    .openingRule = SavedOpeningRule::inherit()}));
}

TEST(SavedCardDragTest, RefusesPayloadsOverSixtyFourKiBUnread) {
    const std::string head = R"({"kind":"word"})";
    // Trailing spaces are valid JSON, so the padded text has the same meaning at any length. It is
    // exactly maximumBytes long and passes; one more space can be refused for its length alone.
    const std::string fits = head + std::string(SavedCardDrag::maximumBytes - head.size(), ' ');
    EXPECT_TRUE(SavedCardDrag::decode(fits).has_value());
    EXPECT_FALSE(SavedCardDrag::decode(fits + " ").has_value());
}

TEST(DropItemTest, LoadsTheFirstRepresentationOfATypeOnce) {
    DropItem item;
    item.registerData("public.utf8-plain-text", std::string("first"));
    item.registerData("public.utf8-plain-text", std::string("second"));
    // This provider answers with nothing, which must reach the caller as an empty answer rather
    // than as no callback.
    item.registerData("public.file-url", [](const std::function<void(DropData)>& done) { done(std::nullopt); });
    EXPECT_TRUE(item.conformsTo("public.utf8-plain-text"));
    EXPECT_FALSE(item.conformsTo(savedCardDragType));
    std::vector<DropData> answers;
    item.loadData("public.utf8-plain-text", [&](DropData data) { answers.push_back(data); });
    item.loadData("public.file-url", [&](DropData data) { answers.push_back(data); });
    // A type that was not registered is answered too, with an empty value. The answers are
    // compared right after the calls, so each callback must have run by then.
    item.loadData(savedCardDragType, [&](DropData data) { answers.push_back(data); });
    EXPECT_EQ(answers, (std::vector<DropData>{"first", std::nullopt, std::nullopt}));
}

TEST(DropItemTest, ReadsUriListsLineByLine) {
    // Both CRLF and bare LF end a line, comments and blank lines are dropped, and outer spaces are
    // trimmed. The %20 stays escaped, and the last entry counts without a line end.
    EXPECT_EQ(uriListEntries("# comment\r\nfile:///a.docx\r\n\r\n  file:///b%20c.pdf  \nfile:///d"),
              (std::vector<std::string>{"file:///a.docx", "file:///b%20c.pdf", "file:///d"}));
    EXPECT_TRUE(uriListEntries("").empty());
    const DropInfo info({DropItem{}, DropItem{}}, true);
    EXPECT_TRUE(info.fromOwnDrag());
    // The flag given to the whole drop is also set on its items, which were made without it.
    EXPECT_TRUE(info.items().front().fromOwnDrag);
    EXPECT_FALSE(info.hasItemsConforming({fileURLType}));
}

}  // namespace
}  // namespace zorlan
