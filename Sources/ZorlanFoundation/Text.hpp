#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace zorlan {

// UTF-8 text helpers. Invalid UTF-8 is never a crash: functions treat invalid bytes as single characters (or, where
// they normalise, replace them with U+FFFD).

// White space and line ends in the Unicode sense (spaces, tabs, U+00A0, U+2028, "\r\n", …).
bool isWhitespace(char32_t c);
// Removes white space and line ends from both ends.
std::string trimmed(std::string_view text);
// Splits on runs of white space and line ends; no empty pieces.
std::vector<std::string> splitOnWhitespace(std::string_view text);

// Unicode NFC.
std::string nfc(std::string_view text);
// Unicode lower case of each character (full case folding is `caseFolded`).
std::string lowercased(std::string_view text);
std::string uppercased(std::string_view text);
// Only A–Z lower-cased, every other byte kept: for extensions and schemes, which Unicode case rules must not touch.
std::string asciiLowercased(std::string_view text);
// Unicode case folding (NFC first), for comparing texts whatever their case.
std::string caseFolded(std::string_view text);
// Compares after case folding; <0, 0 or >0 by code points.
int compareCaseInsensitive(std::string_view a, std::string_view b);
bool equalsCaseInsensitive(std::string_view a, std::string_view b);
// Finder's order of two names: letter case aside, and runs of digits by their value ("Office 2" before "Office 10").
// <0, 0 or >0.
int compareInFinderOrder(std::string_view a, std::string_view b);
// Whether `text` contains `needle` after case folding both.
bool containsCaseInsensitive(std::string_view text, std::string_view needle);
// The text with letter case and diacritics taken away, the same for every locale: decomposed, combining marks
// dropped, case folded ("Всё" and "все" give the same text).
std::string caseAndDiacriticFolded(std::string_view text);
bool equalsIgnoringCaseAndDiacritics(std::string_view a, std::string_view b);

// User-perceived characters (extended grapheme clusters).
std::size_t characterCount(std::string_view text);
// The first `count` user-perceived characters, never splitting one.
std::string prefixCharacters(std::string_view text, std::size_t count);

bool isValidUtf8(std::string_view text);
std::u32string toUtf32(std::string_view text);
std::string toUtf8(std::u32string_view text);

// Text another program sent, made safe to write into a log line: control characters, line and paragraph separators,
// invisible format characters (direction overrides, zero-width spaces and joiners, the soft hyphen, tags),
// backslashes and invalid bytes escaped ("\n", "\x1b", "\u{2028}", "\u{200b}", "\\"), and cut after
// `maximumCharacters` code points with the original size said, so a peer can neither forge a line, nor pass one
// text off as another, nor fill the log.
inline constexpr std::size_t peerTextLogLimit = 200;
std::string escapedForLog(std::string_view text, std::size_t maximumCharacters = peerTextLogLimit);

bool startsWith(std::string_view text, std::string_view prefix);
bool endsWith(std::string_view text, std::string_view suffix);

}  // namespace zorlan
