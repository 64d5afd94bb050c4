#include "ZorlanFoundation/Text.hpp"

#include <cstdlib>
#include <memory>

#include <utf8proc.h>

namespace zorlan {

namespace {

constexpr char32_t replacementCharacter = U'\uFFFD';

// One step through UTF-8 text: the code point at `offset` and how many bytes it takes. An invalid or truncated
// sequence is one byte long and reported as invalid, so callers can keep it, skip it or replace it.
struct Step {
    char32_t codePoint = 0;
    std::size_t length = 1;
    bool valid = false;
};

Step stepAt(std::string_view text, std::size_t offset) {
    utf8proc_int32_t codePoint = 0;
    const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(text.data() + offset);
    const auto length = utf8proc_iterate(bytes, static_cast<utf8proc_ssize_t>(text.size() - offset), &codePoint);
    if (length <= 0 || codePoint < 0) return Step{replacementCharacter, 1, false};
    return Step{static_cast<char32_t>(codePoint), static_cast<std::size_t>(length), true};
}

void appendCodePoint(std::string& out, char32_t codePoint) {
    if (!utf8proc_codepoint_valid(static_cast<utf8proc_int32_t>(codePoint))) codePoint = replacementCharacter;
    utf8proc_uint8_t buffer[4];
    const auto length = utf8proc_encode_char(static_cast<utf8proc_int32_t>(codePoint), buffer);
    out.append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(length));
}

// The text with every invalid byte replaced by U+FFFD, so that utf8proc's normalisation accepts it.
std::string sanitized(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t offset = 0; offset < text.size();) {
        const Step step = stepAt(text, offset);
        if (step.valid)
            out.append(text.substr(offset, step.length));
        else
            appendCodePoint(out, replacementCharacter);
        offset += step.length;
    }
    return out;
}

std::string mapped(std::string_view text, utf8proc_option_t options) {
    const std::string clean = sanitized(text);
    utf8proc_uint8_t* result = nullptr;
    const auto length = utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(clean.data()),
                                     static_cast<utf8proc_ssize_t>(clean.size()), &result, options);
    const std::unique_ptr<utf8proc_uint8_t, decltype(&std::free)> owner(result, &std::free);
    // Only an allocation failure can land here once the input is clean; the unnormalised text is the best answer.
    if (length < 0 || result == nullptr) return clean;
    return std::string(reinterpret_cast<const char*>(result), static_cast<std::size_t>(length));
}

template <typename Map>
std::string mapEachCharacter(std::string_view text, Map map) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t offset = 0; offset < text.size();) {
        const Step step = stepAt(text, offset);
        if (step.valid)
            appendCodePoint(out, map(step.codePoint));
        else
            out.append(text.substr(offset, step.length));  // kept byte for byte
        offset += step.length;
    }
    return out;
}

}  // namespace

bool isWhitespace(char32_t c) {
    switch (c) {
        case U'\t':
        case U'\n':
        case U'\v':
        case U'\f':
        case U'\r':
        case U'\u0085':
            return true;
        default:
            break;
    }
    if (c > 0x10FFFF) return false;
    const auto category = utf8proc_category(static_cast<utf8proc_int32_t>(c));
    return category == UTF8PROC_CATEGORY_ZS || category == UTF8PROC_CATEGORY_ZL || category == UTF8PROC_CATEGORY_ZP;
}

std::string trimmed(std::string_view text) {
    std::size_t begin = text.size();
    std::size_t end = 0;
    for (std::size_t offset = 0; offset < text.size();) {
        const Step step = stepAt(text, offset);
        if (!step.valid || !isWhitespace(step.codePoint)) {
            if (begin == text.size()) begin = offset;
            end = offset + step.length;
        }
        offset += step.length;
    }
    if (begin >= end) return {};
    return std::string(text.substr(begin, end - begin));
}

std::vector<std::string> splitOnWhitespace(std::string_view text) {
    std::vector<std::string> pieces;
    std::size_t pieceStart = std::string_view::npos;
    for (std::size_t offset = 0; offset < text.size();) {
        const Step step = stepAt(text, offset);
        const bool space = step.valid && isWhitespace(step.codePoint);
        if (space && pieceStart != std::string_view::npos) {
            pieces.emplace_back(text.substr(pieceStart, offset - pieceStart));
            pieceStart = std::string_view::npos;
        } else if (!space && pieceStart == std::string_view::npos) {
            pieceStart = offset;
        }
        offset += step.length;
    }
    if (pieceStart != std::string_view::npos) pieces.emplace_back(text.substr(pieceStart));
    return pieces;
}

std::string nfc(std::string_view text) {
    return mapped(text, static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_COMPOSE));
}

std::string lowercased(std::string_view text) {
    return mapEachCharacter(
        text, [](char32_t c) { return static_cast<char32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(c))); });
}

std::string asciiLowercased(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string uppercased(std::string_view text) {
    return mapEachCharacter(
        text, [](char32_t c) { return static_cast<char32_t>(utf8proc_toupper(static_cast<utf8proc_int32_t>(c))); });
}

std::string caseFolded(std::string_view text) {
    return mapped(text, static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_COMPOSE | UTF8PROC_CASEFOLD));
}

int compareCaseInsensitive(std::string_view a, std::string_view b) {
    // Folded text is valid UTF-8, whose byte order is the order of its code points.
    const int order = caseFolded(a).compare(caseFolded(b));
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

bool equalsCaseInsensitive(std::string_view a, std::string_view b) {
    return compareCaseInsensitive(a, b) == 0;
}

int compareInFinderOrder(std::string_view a, std::string_view b) {
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    const std::string left = caseFolded(a);
    const std::string right = caseFolded(b);
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < left.size() && j < right.size()) {
        if (digit(left[i]) && digit(right[j])) {
            std::size_t endLeft = i;
            std::size_t endRight = j;
            while (endLeft < left.size() && digit(left[endLeft])) ++endLeft;
            while (endRight < right.size() && digit(right[endRight])) ++endRight;
            // Leading zeros aside, the longer run is the larger number; runs of one length compare digit by digit.
            while (i + 1 < endLeft && left[i] == '0') ++i;
            while (j + 1 < endRight && right[j] == '0') ++j;
            const std::size_t lengthLeft = endLeft - i;
            const std::size_t lengthRight = endRight - j;
            if (lengthLeft != lengthRight) return lengthLeft < lengthRight ? -1 : 1;
            if (const int order = left.compare(i, lengthLeft, right, j, lengthRight); order != 0)
                return order < 0 ? -1 : 1;
            i = endLeft;
            j = endRight;
            continue;
        }
        // Folded text is valid UTF-8, whose byte order is the order of its code points.
        const auto x = static_cast<unsigned char>(left[i]);
        const auto y = static_cast<unsigned char>(right[j]);
        if (x != y) return x < y ? -1 : 1;
        ++i;
        ++j;
    }
    if (i < left.size()) return 1;
    if (j < right.size()) return -1;
    return 0;
}

bool containsCaseInsensitive(std::string_view text, std::string_view needle) {
    // Needles come whole from the folded text, so a match never starts inside a multi-byte sequence.
    return caseFolded(text).find(caseFolded(needle)) != std::string::npos;
}

std::string caseAndDiacriticFolded(std::string_view text) {
    // Left decomposed: both sides of a comparison take the same form, and no mark is left to compose with.
    return mapped(text, static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_DECOMPOSE | UTF8PROC_STRIPMARK |
                                                       UTF8PROC_CASEFOLD));
}

bool equalsIgnoringCaseAndDiacritics(std::string_view a, std::string_view b) {
    return caseAndDiacriticFolded(a) == caseAndDiacriticFolded(b);
}

namespace {

// Byte offsets where each user-perceived character ends, up to `limit` characters. An invalid byte is a character
// of its own and never joins its neighbours.
std::vector<std::size_t> characterEnds(std::string_view text, std::size_t limit) {
    std::vector<std::size_t> ends;
    utf8proc_int32_t state = 0;
    char32_t previous = 0;
    bool previousJoinable = false;
    for (std::size_t offset = 0; offset < text.size();) {
        const Step step = stepAt(text, offset);
        bool breakHere = true;
        if (step.valid && previousJoinable)
            breakHere = utf8proc_grapheme_break_stateful(static_cast<utf8proc_int32_t>(previous),
                                                         static_cast<utf8proc_int32_t>(step.codePoint), &state);
        else
            state = 0;
        if (breakHere && !ends.empty() && ends.size() == limit) return ends;
        if (breakHere)
            ends.push_back(offset + step.length);
        else
            ends.back() = offset + step.length;
        previous = step.codePoint;
        previousJoinable = step.valid;
        offset += step.length;
    }
    return ends;
}

}  // namespace

std::size_t characterCount(std::string_view text) {
    return characterEnds(text, std::string_view::npos).size();
}

std::string prefixCharacters(std::string_view text, std::size_t count) {
    if (count == 0) return {};
    const auto ends = characterEnds(text, count);
    if (ends.empty()) return {};
    return std::string(text.substr(0, ends.back()));
}

bool isValidUtf8(std::string_view text) {
    for (std::size_t offset = 0; offset < text.size();) {
        const Step step = stepAt(text, offset);
        if (!step.valid) return false;
        offset += step.length;
    }
    return true;
}

std::u32string toUtf32(std::string_view text) {
    std::u32string out;
    out.reserve(text.size());
    for (std::size_t offset = 0; offset < text.size();) {
        const Step step = stepAt(text, offset);
        out.push_back(step.codePoint);  // U+FFFD for an invalid byte
        offset += step.length;
    }
    return out;
}

std::string toUtf8(std::u32string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char32_t c : text) appendCodePoint(out, c);
    return out;
}

namespace {

// Controls, line and paragraph separators, and every invisible format character (direction marks and overrides,
// zero-width spaces and joiners, the soft hyphen, tags, unassigned tag code points included): any of them would let
// a peer's text forge a line or pass for another text ("Work\u{200b}spaceCommand" for "WorkspaceCommand").
bool needsEscape(char32_t c) {
    if (c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == 0x2028 || c == 0x2029 || (c >= 0xe0000 && c <= 0xe007f))
        return true;
    return utf8proc_category(static_cast<utf8proc_int32_t>(c)) == UTF8PROC_CATEGORY_CF;
}

// At least `digits` hex digits, more when the value needs them.
void appendHex(std::string& out, unsigned value, int digits) {
    static constexpr char hex[] = "0123456789abcdef";
    while (digits < 8 && (value >> (digits * 4)) != 0) ++digits;
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out.push_back(hex[(value >> shift) & 0xf]);
}

}  // namespace

std::string escapedForLog(std::string_view text, std::size_t maximumCharacters) {
    std::string out;
    std::size_t characters = 0;
    std::size_t offset = 0;
    for (; offset < text.size() && characters < maximumCharacters; ++characters) {
        const Step step = stepAt(text, offset);
        if (!step.valid) {
            out += "\\x";
            appendHex(out, static_cast<unsigned char>(text[offset]), 2);
        } else if (step.codePoint == '\\') {
            out += "\\\\";
        } else if (step.codePoint == '\n') {
            out += "\\n";
        } else if (step.codePoint == '\r') {
            out += "\\r";
        } else if (step.codePoint == '\t') {
            out += "\\t";
        } else if (step.codePoint < 0x80 && needsEscape(step.codePoint)) {
            out += "\\x";
            appendHex(out, static_cast<unsigned>(step.codePoint), 2);
        } else if (needsEscape(step.codePoint)) {
            out += "\\u{";
            appendHex(out, static_cast<unsigned>(step.codePoint), 4);
            out += '}';
        } else {
            out.append(text.substr(offset, step.length));
        }
        offset += step.length;
    }
    if (offset < text.size()) out += "\u2026 (" + std::to_string(text.size()) + " bytes in all)";
    return out;
}

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.starts_with(prefix);
}

bool endsWith(std::string_view text, std::string_view suffix) {
    return text.ends_with(suffix);
}

}  // namespace zorlan
