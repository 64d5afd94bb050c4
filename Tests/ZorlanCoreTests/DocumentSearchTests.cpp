/*
 * Checks that a query and the text it is matched against are folded alike, so that letter case,
 * Latin diacritics, ё and й do not decide a match. The constructor turns the query into terms, and
 * matches() then looks for these as substrings of the folded text. A query that yields no terms
 * makes the search inactive, and it then matches even an empty text.
 */
#include "ZorlanCore/DocumentSearch.hpp"

#include <gtest/gtest.h>

namespace zorlan {
namespace {

TEST(DocumentSearchTest, TermsAreFoldedAndSplitOnAnyWhiteSpace) {
    const struct {
        const char* name;
        const char* query;
        std::vector<std::string> terms;
    } cases[] = {
        {"two spaces, ё and upper case", "ОТЧЁТ  2024", {"отчет", "2024"}},
        {"tabs, line breaks, no-break space", "\tПлан\nБюджет\u00A0Итог\r\n", {"план", "бюджет", "итог"}},
        {"й loses its breve", "ЙОГУРТ", {"иогурт"}},
        {"Latin diacritics", "Éclair Über", {"eclair", "uber"}},
        {"decomposed ё", "е\u0308ж", {"еж"}},
        {"only white space", " \t\u2003\n", {}},
        {"empty", "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const DocumentSearch search(c.query);
        EXPECT_EQ(search.terms(), c.terms);
        EXPECT_EQ(search.isActive(), !c.terms.empty());
    }
}

TEST(DocumentSearchTest, EveryTermMustOccurInTheFoldedText) {
    // Several rows hold raw pointers into this string, so it must outlive the table and stay
    // unchanged.
    const std::string title = "Квартальный отчет за 2024 год";
    const struct {
        const char* query;
        const char* text;
        bool matches;
    } cases[] = {
        {"ОТЧЁТ  2024", title.c_str(), true},
        {"год отч", title.c_str(), true},  // any order, inside words
        {"отчет 2023", title.c_str(), false},
        {"альный", title.c_str(), true},
        {"отчёт", "Годовой ОТЧЕТ", true},
        {"отчет", "Годовой ОТЧЁТ", true},  // folding applies to the text too
        {"ежик", "Ёжик в тумане.docx", true},
        {"resume", "Résumé.pdf", true},
        {"тот тотем", "тотем", true},  // terms may overlap
        {"   ", "anything", true},
        {"", "", true},
        {"x", "", false},
        {"docx", "Отчёт.DOCX", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.query << " / " << c.text);
        EXPECT_EQ(DocumentSearch(c.query).matches(c.text), c.matches);
    }
}

TEST(DocumentSearchTest, InvalidUtf8NeitherCrashesNorMatchesEverything) {
    // The bytes 0xff and 0xfe never occur in valid UTF-8. The sound word beside them keeps the
    // search active and still rules out "план".
    const DocumentSearch search("\xff\xfe отчет");
    EXPECT_TRUE(search.isActive());
    EXPECT_TRUE(search.matches("\xff\xfe Отчёт"));
    EXPECT_FALSE(search.matches("план"));
    // 0xc3 opens a two-byte sequence that is cut off here, so folding has to cope with the text
    // ending in mid-character.
    EXPECT_FALSE(DocumentSearch("план").matches("\xc3"));
}

}  // namespace
}  // namespace zorlan
