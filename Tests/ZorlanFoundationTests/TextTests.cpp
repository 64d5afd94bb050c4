/*
 * Pins down how the text functions treat UTF-8 strings: white space, normalisation, case,
 * ordering, searching, character counting, conversion, validation and log escaping. Most tests
 * walk a table whose rows name a case, give an input and spell out the result. The malformed byte
 * strings declared at the top are shared by these tables, because the functions differ on bad
 * bytes: some keep them, some replace them with U+FFFD, and validation rejects them. Non-ASCII
 * literals are compared byte by byte, so the compiler must encode plain strings as UTF-8.
 */
#include "ZorlanFoundation/Text.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

using namespace zorlan;

namespace {

// Bytes that are not UTF-8: a lone continuation byte, a truncated two-byte sequence, an overlong slash, a surrogate.
const std::string loneContinuation = "\x80";
const std::string truncatedSequence = "\xD0";
// C0 AF carries the bits of 0x2F, which is "/", in two bytes where one is enough. UTF-8 accepts
// only the shortest form, so these bytes must not be read as a slash.
const std::string overlongSlash = "\xC0\xAF";
// The payload bits give 0xD800, the first surrogate: 0xD shifted left by 12, plus 0x20 shifted
// left by 6, plus 0.
const std::string encodedSurrogate = "\xED\xA0\x80";

}  // namespace

TEST(TextTest, RecognisesUnicodeWhiteSpaceAndLineEnds) {
    // U+200B has "space" in its name but lacks the white space property, so it must give false.
    // 0x110000 is one past the last code point and must also give false rather than fail.
    const struct { const char* name; char32_t c; bool space; } cases[] = {
        {"space", U' ', true},
        {"tab", U'\t', true},
        {"line feed", U'\n', true},
        {"vertical tab", U'\v', true},
        {"form feed", U'\f', true},
        {"carriage return", U'\r', true},
        {"next line", U'\u0085', true},
        {"no-break space", U'\u00A0', true},
        {"em space", U'\u2003', true},
        {"narrow no-break space", U'\u202F', true},
        {"ideographic space", U'\u3000', true},
        {"line separator", U'\u2028', true},
        {"paragraph separator", U'\u2029', true},
        {"letter", U'a', false},
        {"cyrillic letter", U'ж', false},
        {"zero width space is a format character", U'\u200B', false},
        {"NUL", U'\0', false},
        {"beyond Unicode", static_cast<char32_t>(0x110000), false},
    };
    for (const auto& c : cases) {
        // The trace adds the row's name to a failure message; without it all rows would fail at
        // the same source line and look alike.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(isWhitespace(c.c), c.space);
    }
}

// Trimming stops at the first character from each end that is not white space. An undecodable byte
// counts as such a character, so a lone 0x80 between two spaces loses the spaces and stays itself.
TEST(TextTest, TrimsWhiteSpaceAndLineEndsFromBothEnds) {
    const struct { const char* name; std::string input; std::string expected; } cases[] = {
        {"no-break space and CRLF", "\u00A0 текст\r\n", "текст"},
        {"inner space kept", "  два слова\t", "два слова"},
        {"line separators", "\u2028строка\u2029", "строка"},
        {"only white space", " \t\r\n\u3000", ""},
        {"empty", "", ""},
        {"nothing to trim", "abc", "abc"},
        {"invalid byte is not white space", " " + loneContinuation + " ", loneContinuation},
        {"truncated sequence at the end is kept", "a " + truncatedSequence, "a " + truncatedSequence},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(trimmed(c.input), c.expected);
    }
}

TEST(TextTest, SplitsOnRunsOfWhiteSpaceWithoutEmptyPieces) {
    // A run of separators makes one cut and separators at the ends make none: the second row has
    // seven separators in four runs, yet gives three pieces. A text with nothing but white space
    // gives an empty vector, not a vector with one empty string.
    const struct { const char* name; std::string input; std::vector<std::string> expected; } cases[] = {
        {"simple", "a b c", {"a", "b", "c"}},
        {"runs and ends", "  Отчёт\u00A0\u00A0за\r\n2024 ", {"Отчёт", "за", "2024"}},
        {"empty", "", {}},
        {"only white space", " \n\t", {}},
        {"invalid bytes stay inside a piece", "a" + loneContinuation + "b c", {"a" + loneContinuation + "b", "c"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(splitOnWhitespace(c.input), c.expected);
    }
}

TEST(TextTest, NormalisesToComposedForm) {
    // Composition joins a base and its mark, so U+0435 U+0308 becomes the single U+0451. Each
    // undecodable byte turns into its own U+FFFD, which is why C0 AF gives two of them. Invalid
    // input is therefore not recoverable from the result, unlike with trimming or case changes,
    // which keep such bytes.
    const struct { const char* name; std::string input; std::string expected; } cases[] = {
        {"e with diaeresis becomes yo", "е\u0308", "ё"},
        {"latin e acute", "e\u0301", "\u00E9"},
        {"already composed", "ёлка", "ёлка"},
        {"hangul jamo", "\u1100\u1161", "\uAC00"},
        {"empty", "", ""},
        {"invalid byte replaced", "a" + loneContinuation + "b", "a\uFFFDb"},
        {"overlong sequence replaced byte by byte", overlongSlash, "\uFFFD\uFFFD"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(nfc(c.input), c.expected);
    }
}

TEST(TextTest, ChangesCaseCharacterByCharacter) {
    // The Greek row shows that a character is mapped without regard to its place in the word: the
    // final "ς" stays as it is in lower case, and both "σ" and "ς" become "Σ" in upper case.
    const struct { const char* name; std::string input; std::string lower; std::string upper; } cases[] = {
        {"cyrillic", "ЁжИк", "ёжик", "ЁЖИК"},
        {"latin and digits", "Word 2024", "word 2024", "WORD 2024"},
        {"greek", "Σίσυφος", "σίσυφος", "ΣΊΣΥΦΟΣ"},
        {"invalid byte kept as it is", "A" + loneContinuation + "b", "a" + loneContinuation + "b",
         "A" + loneContinuation + "B"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(lowercased(c.input), c.lower);
        EXPECT_EQ(uppercased(c.input), c.upper);
    }
    EXPECT_EQ(asciiLowercased("ЁжИк.DOCX"), "ЁжИк.docx");  // only A–Z change
}

TEST(TextTest, ComparesTextsWhateverTheirCase) {
    // Both sides are folded and normalised before they are compared, so texts of different lengths
    // can be equal: "straße" folds to "strasse". In "Alpha" against "beta" the folded "a" comes
    // before "b", and "doc" precedes "document" because it runs out first.
    const struct { const char* name; std::string a; std::string b; int order; } cases[] = {
        {"cyrillic", "ЁЖИК", "ёжик", 0},
        {"decomposed against composed", "Е\u0308ЖИК", "ёжик", 0},
        {"sharp s folds to ss", "straße", "STRASSE", 0},
        {"latin", "Report.DOCX", "report.docx", 0},
        {"ordered by code point", "Alpha", "beta", -1},
        {"prefix sorts first", "doc", "Document", -1},
        {"greater", "Яблоко", "арбуз", 1},
        {"empty texts", "", "", 0},
        {"invalid bytes compare as replacement characters", loneContinuation, "\uFFFD", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(compareCaseInsensitive(c.a, c.b), c.order);
        // Swapping the arguments must flip the sign exactly, which a sort relies on. The result is
        // compared with -1, 0 or 1, so any other negative or positive number would fail here.
        EXPECT_EQ(compareCaseInsensitive(c.b, c.a), -c.order);
        EXPECT_EQ(equalsCaseInsensitive(c.a, c.b), c.order == 0);
    }
}

TEST(TextTest, OrdersNamesAsFinderDoesWithNumbersByValue) {
    // A run of digits is compared as one number: 2 comes before 10 although the character "2"
    // comes after "1". Leading zeros are dropped first, so "010" has two digits left and beats
    // "9", while 19 and 21 have equal lengths and are decided by their first digit. A result of 0
    // does not mean identical strings, as "Office 002" and "Office 2" show.
    const struct { const char* name; std::string a; std::string b; int order; } cases[] = {
        {"a number by its value", "Office 2", "Office 10", -1},
        {"leading zeros aside", "Office 002", "Office 2", 0},
        {"a longer number after zeros", "v010", "v9", 1},
        {"numbers of one length digit by digit", "Mail 19", "Mail 21", -1},
        {"a number against a letter by code point", "Mail 2", "Mail X", -1},
        {"cyrillic case aside", "агент", "Браузер", -1},
        {"cyrillic of another case equal", "ЁЖИК 3", "ёжик 3", 0},
        {"a prefix first", "Office", "Office 2", -1},
        {"empty texts", "", "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(compareInFinderOrder(c.a, c.b), c.order);
        EXPECT_EQ(compareInFinderOrder(c.b, c.a), -c.order);
    }
}

TEST(TextTest, ComparesTextsWhateverTheirCaseAndDiacritics) {
    // Marks are dropped whether they are composed or separate, so "й" equals "и". Only case and
    // marks are ignored: "Отчёты" still differs from "Отчет" by its last letter, and a space still
    // counts.
    const struct { const char* name; std::string a; std::string b; bool equal; } cases[] = {
        {"diaeresis and case", "Всё", "все", true},
        {"capitals", "ВСЕ", "все", true},
        {"decomposed against composed", "Отчёты", "отчеты", true},
        {"latin accents", "Résumé", "RESUME", true},
        {"short i loses its breve", "й", "и", true},
        {"different letters", "Отчёты", "Отчет", false},
        {"spacing is kept", "a b", "ab", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(equalsIgnoringCaseAndDiacritics(c.a, c.b), c.equal);
        // Equality of the folded strings must agree with the direct comparison, so that a folded
        // string can stand in for the text as a lookup key.
        EXPECT_EQ(caseAndDiacriticFolded(c.a) == caseAndDiacriticFolded(c.b), c.equal);
    }
}

TEST(TextTest, FindsNeedlesWhateverTheirCase) {
    // An empty needle is found in any text. In the last row 0xD0 announces a second byte, but "Y"
    // is not a continuation byte, so it must survive as a letter of its own and match "y".
    const struct { const char* name; std::string text; std::string needle; bool found; } cases[] = {
        {"cyrillic", "Годовой ОТЧЁТ.docx", "отчёт", true},
        {"decomposed needle", "Годовой отчёт", "ОТЧЕ\u0308Т", true},
        {"empty needle", "anything", "", true},
        {"missing", "Годовой отчёт", "баланс", false},
        {"needle longer than text", "ab", "abc", false},
        {"invalid bytes survive", "x" + truncatedSequence + "Y", "y", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(containsCaseInsensitive(c.text, c.needle), c.found);
    }
}

TEST(TextTest, CountsAndCutsUserPerceivedCharacters) {
    // One visible character made of two code points, the thumb and a skin tone modifier, in eight
    // bytes.
    const std::string thumbsUpMedium = "\U0001F44D\U0001F3FD";
    // Three people joined by two zero width joiners: five code points that count as one character.
    const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467";
    // Two regional indicators form one flag. Four in a row must be paired from the left, so the
    // doubled flag counts as two characters, not one or four.
    const std::string flag = "\U0001F1F7\U0001F1FA";
    // Here count is the number of characters in the whole text, take is how many to ask for, and
    // prefix is what should come back. A combining mark does not attach to an invalid byte, so
    // 0x80, U+0308 and "a" are three characters, and cutting after one leaves the bare byte.
    const struct { const char* name; std::string text; std::size_t count; std::size_t take; std::string prefix; }
        cases[] = {
            {"emoji with skin tone stays whole", thumbsUpMedium + "ab", 3, 2, thumbsUpMedium + "a"},
            {"cut inside the emoji cluster keeps it whole", thumbsUpMedium + "ab", 3, 1, thumbsUpMedium},
            {"joined family is one character", family + "x", 2, 1, family},
            {"flag is one character", flag + flag, 2, 1, flag},
            {"combining mark joins its base", "е\u0308ж", 2, 1, "е\u0308"},
            {"CRLF is one character", "\r\nx", 2, 1, "\r\n"},
            {"asking for more than there is", "abc", 3, 10, "abc"},
            {"zero characters", "abc", 3, 0, ""},
            {"empty text", "", 0, 2, ""},
            {"invalid byte is a character of its own", loneContinuation + "\u0308a", 3, 1, loneContinuation},
            {"surrogate bytes are three characters", encodedSurrogate, 3, 2, "\xED\xA0"},
        };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(characterCount(c.text), c.count);
        // Counting and cutting have to agree on where characters end; otherwise a prefix of n
        // characters could count as more or fewer than n.
        EXPECT_EQ(prefixCharacters(c.text, c.take), c.prefix);
    }
}

TEST(TextTest, ConvertsBetweenUtf8AndUtf32) {
    EXPECT_EQ(toUtf32("жa\U0001F44D"), U"жa\U0001F44D");
    EXPECT_EQ(toUtf8(U"жa\U0001F44D"), "жa\U0001F44D");
    EXPECT_EQ(toUtf32("a" + loneContinuation), U"a\uFFFD");
    // Two values that UTF-8 cannot express: a surrogate and a number past U+10FFFF. Each becomes
    // one U+FFFD, while the "a" before them is untouched.
    const std::u32string invalid = {U'a', static_cast<char32_t>(0xD800), static_cast<char32_t>(0x110000)};
    EXPECT_EQ(toUtf8(invalid), "a\uFFFD\uFFFD");
    // The expected string is built with an explicit length, since a literal "\0" would be read as
    // an empty C string and hide a lost NUL.
    EXPECT_EQ(toUtf8(std::u32string(1, U'\0')), std::string(1, '\0'));
}

TEST(TextTest, ValidatesUtf8) {
    // The length given to the NUL row keeps its "b", which would otherwise be cut off at the NUL.
    // F4 90 80 80 decodes to 0x100000 plus 0x10000, that is 0x110000, one past the limit.
    const struct { const char* name; std::string text; bool valid; } cases[] = {
        {"ascii", "abc", true},
        {"cyrillic and emoji", "ёж\U0001F44D", true},
        {"empty", "", true},
        {"embedded NUL is valid", std::string("a\0b", 3), true},
        {"lone continuation", loneContinuation, false},
        {"truncated", "ж" + truncatedSequence, false},
        {"overlong", overlongSlash, false},
        {"surrogate", encodedSurrogate, false},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(isValidUtf8(c.text), c.valid);
    }
}

// The comparison is on raw bytes, so case matters and ".DOCX" does not match ".docx". An empty
// prefix or suffix matches, even in an empty text.
TEST(TextTest, ChecksPrefixesAndSuffixesByBytes) {
    EXPECT_TRUE(startsWith("file:///tmp", "file://"));
    EXPECT_FALSE(startsWith("fi", "file"));
    EXPECT_TRUE(startsWith("abc", ""));
    EXPECT_TRUE(endsWith("отчёт.docx", ".docx"));
    EXPECT_FALSE(endsWith("отчёт.docx", ".DOCX"));
    EXPECT_TRUE(endsWith("", ""));
}

TEST(TextTest, EscapesAndCutsAPeersTextForALogLine) {
    const struct { const char* name; std::string text; std::string logged; } cases[] = {
        {"plain text is kept", "UnknownMethod", "UnknownMethod"},
        {"cyrillic is kept", "Всё", "Всё"},
        {"a forged second line", "x\nerror [com.zorlan.app:Account] signed out", "x\\nerror [com.zorlan.app:Account] signed out"},
        {"carriage return and tab", "a\rb\tc", "a\\rb\\tc"},
        {"an escape sequence", "\x1b[2J", "\\x1b[2J"},
        {"NUL and DEL", std::string("a\0b\x7f", 4), "a\\x00b\\x7f"},
        {"a backslash stays tellable from an escape", "a\\nb", "a\\\\nb"},
        {"next line (C1)", "a\u0085b", "a\\u{0085}b"},
        {"line separator", "a\u2028b", "a\\u{2028}b"},
        {"a direction override", "a\u202Eb", "a\\u{202e}b"},
        {"a zero-width space inside a method name", "Work\u200BspaceCommand", "Work\\u{200b}spaceCommand"},
        {"joiners, a word joiner and a soft hyphen", "a\u200Cb\u200Dc\u2060d\u00ADe",
         "a\\u{200c}b\\u{200d}c\\u{2060}d\\u{00ad}e"},
        {"other invisible format characters", "a\u180Eb\u2064c\u206Fd\uFFF9e\U0001D173f",
         "a\\u{180e}b\\u{2064}c\\u{206f}d\\u{fff9}e\\u{1d173}f"},
        {"tag characters, assigned or not", "a\U000E0001\U000E0041\U000E007Fb\U000E0000\U000E0010",
         "a\\u{e0001}\\u{e0041}\\u{e007f}b\\u{e0000}\\u{e0010}"},
        {"visible neighbours are kept", "a\u2010b\u00ACc\U0001F600", "a\u2010b\u00ACc\U0001F600"},
        {"invalid bytes", "a" + loneContinuation + overlongSlash, "a\\x80\\xc0\\xaf"},
        {"exactly the limit", std::string(200, 'a'), std::string(200, 'a')},
        {"one past the limit", std::string(201, 'a'), std::string(200, 'a') + "\u2026 (201 bytes in all)"},
        {"half a mebibyte", std::string(512 * 1024, '\n'),
         [] {
             // The limit applies to characters of the input, not of the escaped output: 200 line
             // feeds are kept and become 400 characters.
             std::string escaped;
             for (int i = 0; i < 200; ++i) escaped += "\\n";
             return escaped + "\u2026 (524288 bytes in all)";
         }()},
        {"the limit counts characters, not bytes", std::string(199, 'a') + "ЖЖ",
         std::string(199, 'a') + "Ж\u2026 (203 bytes in all)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(escapedForLog(c.text), c.logged);
    }
    // The limit can be passed in; 3 keeps "abc", and the note still gives all 6 bytes.
    EXPECT_EQ(escapedForLog("abcdef", 3), "abc\u2026 (6 bytes in all)");
}
