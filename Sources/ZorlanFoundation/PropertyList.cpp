/*
 * Reads property lists from bytes in XML or binary form into a PropertyList tree, and writes such
 * a tree back as XML. parsePropertyList picks one of two readers by the first eight bytes. Each
 * reader walks its input recursively, holding the nesting depth and a running count of values
 * against the given limits. A reader gives either the complete tree or nullopt, since a failure at
 * any depth is passed straight up and no partial result comes out. Both readers turn characters
 * into UTF-8 through appendUtf8, and both give dates as seconds since 2001, which is also what the
 * writer expects.
 */
#include "ZorlanFoundation/PropertyList.hpp"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cmath>
#include <cstring>
#include <limits>

#include "ZorlanFoundation/Base64.hpp"

namespace zorlan {

// Gives null both when this value is no dictionary and when the key is missing. The scan goes on
// to the last entry instead of stopping at a match, so of duplicate keys the last one wins. The
// pointer refers to an element inside this value's dictionary, so it must not outlive that
// element.
const PropertyList* PropertyList::member(std::string_view key) const {
    const Dictionary* entries = dictionary();
    if (entries == nullptr) return nullptr;
    const PropertyList* found = nullptr;
    for (const auto& [name, value] : *entries)
        if (name == key) found = &value;
    return found;
}

namespace {

// Encodes one code point in one to four bytes. It checks nothing itself: callers must pass at most
// 0x10FFFF and no surrogate, which readText and utf16 both make sure of before the call.
void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        // U+20AC goes this way: 0x20AC >> 12 is 2, giving E2; the middle six bits are 2, giving
        // 82; the low six bits are 0x2C, giving AC.
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// ---- XML ----

class XmlReader {
public:
    XmlReader(std::string_view text, const PropertyListLimits& limits) : text_(text), limits_(limits) {}

    // Accepts one value, either wrapped in a plist element or standing alone as the root. The
    // outermost value has depth 1, as in BinaryReader.
    std::optional<PropertyList> read() {
        if (text_.starts_with("\xEF\xBB\xBF")) pos_ = 3;
        skipMisc();
        auto tag = readTag();
        if (!tag) return std::nullopt;
        std::optional<PropertyList> result;
        // A stray closing plist tag fails this test and goes to the other branch, where readValue
        // refuses it because it is a closing tag.
        if (tag->name == "plist" && !tag->closing) {
            if (tag->selfClosing) return std::nullopt;
            skipMisc();
            auto inner = readTag();
            if (!inner) return std::nullopt;
            result = readValue(*inner, 1);
            if (!result) return std::nullopt;
            skipMisc();
            auto end = readTag();
            if (!end || !end->closing || end->name != "plist") return std::nullopt;
        } else {
            result = readValue(*tag, 1);
            if (!result) return std::nullopt;
        }
        skipMisc();
        // Only white space, comments and the like may follow the root. This also catches an
        // unterminated construct at the very end, because skipMisc then leaves pos_ one past the
        // size instead of at it.
        if (pos_ != text_.size()) return std::nullopt;
        return result;
    }

private:
    // The name is a view into the input text, so a Tag holds no copy and is valid only as long as
    // that text.
    struct Tag {
        std::string_view name;
        bool closing = false;
        bool selfClosing = false;
    };

    // Uses >= rather than == because skipMisc may set pos_ to one past the size.
    bool atEnd() const { return pos_ >= text_.size(); }

    void skipSpace() {
        while (!atEnd() && (text_[pos_] == ' ' || text_[pos_] == '\t' || text_[pos_] == '\r' || text_[pos_] == '\n'))
            ++pos_;
    }

    // White space, comments, the XML declaration, processing instructions and the document type.
    void skipMisc() {
        // Loops because these constructs may follow each other in any number with white space
        // between them; it returns at the first thing that is none of them, without consuming it.
        for (;;) {
            skipSpace();
            const auto rest = text_.substr(pos_);
            std::string_view terminator;
            if (rest.starts_with("<!--"))
                terminator = "-->";
            else if (rest.starts_with("<?"))
                terminator = "?>";
            else if (rest.starts_with("<!DOCTYPE"))
                terminator = ">";
            else
                return;
            const auto end = text_.find(terminator, pos_ + 2);
            if (end == std::string_view::npos) {
                pos_ = text_.size() + 1;  // unterminated: nothing after it can be read
                return;
            }
            pos_ = end + terminator.size();
        }
    }

    // Reads the tag that starts exactly at pos_ and moves pos_ past its '>'. White space is not
    // skipped here, so callers that allow it call skipMisc first. After a refusal pos_ may already
    // have moved, which does no harm because each caller gives up the whole parse then.
    std::optional<Tag> readTag() {
        if (atEnd() || text_[pos_] != '<') return std::nullopt;
        const auto end = text_.find('>', pos_);
        if (end == std::string_view::npos) return std::nullopt;
        std::string_view inside = text_.substr(pos_ + 1, end - pos_ - 1);
        pos_ = end + 1;
        Tag tag;
        if (inside.starts_with("/")) {
            tag.closing = true;
            inside.remove_prefix(1);
        }
        // The slash is removed before the name is cut out, so "<key/>" gives the name "key" with
        // selfClosing set. A tag with a slash at both ends is refused.
        if (inside.ends_with("/")) {
            if (tag.closing) return std::nullopt;
            tag.selfClosing = true;
            inside.remove_suffix(1);
        }
        std::size_t nameEnd = 0;
        while (nameEnd < inside.size() && inside[nameEnd] != ' ' && inside[nameEnd] != '\t' &&
               inside[nameEnd] != '\r' && inside[nameEnd] != '\n')
            ++nameEnd;
        tag.name = inside.substr(0, nameEnd);  // attributes (the plist version) are not looked at
        if (tag.name.empty()) return std::nullopt;
        return tag;
    }

    // Character data up to the closing tag `name`, with entities and CDATA sections decoded.
    std::optional<std::string> readText(std::string_view name) {
        // Starts right after the opening tag and ends with pos_ right after the matching closing
        // tag. White space is kept as it stands; the parsers of numbers and dates trim it
        // themselves.
        std::string out;
        for (;;) {
            if (atEnd()) return std::nullopt;
            const char c = text_[pos_];
            if (c == '<') {
                // The nine characters skipped are the length of the "<![CDATA[" mark. The section
                // is copied verbatim, so an "&amp;" inside it stays five characters, and reading
                // goes on behind it, joining the section to the text around it.
                if (text_.substr(pos_).starts_with("<![CDATA[")) {
                    const auto end = text_.find("]]>", pos_ + 9);
                    if (end == std::string_view::npos) return std::nullopt;
                    out.append(text_.substr(pos_ + 9, end - pos_ - 9));
                    pos_ = end + 3;
                    continue;
                }
                // A comment vanishes without splitting the text: "ab<!-- x -->cd" reads as "abcd".
                if (text_.substr(pos_).starts_with("<!--")) {
                    const auto end = text_.find("-->", pos_ + 4);
                    if (end == std::string_view::npos) return std::nullopt;
                    pos_ = end + 3;
                    continue;
                }
                // Any other markup has to be the closing tag of this element, so an element nested
                // inside a text value makes the parse fail.
                auto tag = readTag();
                if (!tag || !tag->closing || tag->name != name) return std::nullopt;
                return out;
            }
            if (c == '&') {
                const auto end = text_.find(';', pos_);
                // The bound on the distance to the semicolon refuses a bare '&' whose next
                // semicolon lies far away. The longest reference that needs no leading zeros,
                // "&#x10FFFF;", has a distance of 9.
                if (end == std::string_view::npos || end - pos_ > 12) return std::nullopt;
                const auto entity = text_.substr(pos_ + 1, end - pos_ - 1);
                pos_ = end + 1;
                if (entity == "lt") out.push_back('<');
                else if (entity == "gt") out.push_back('>');
                else if (entity == "amp") out.push_back('&');
                else if (entity == "quot") out.push_back('"');
                else if (entity == "apos") out.push_back('\'');
                else if (entity.starts_with("#")) {
                    auto digits = entity.substr(1);
                    int base = 10;
                    if (digits.starts_with("x") || digits.starts_with("X")) {
                        base = 16;
                        digits.remove_prefix(1);
                    }
                    std::uint32_t code = 0;
                    // The digits must be used up completely and fit in 32 bits, so "&#12a;" fails
                    // on its trailing letter. "&#x41;" is read in base 16 as 65 and becomes "A".
                    const auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), code, base);
                    if (digits.empty() || ec != std::errc() || ptr != digits.data() + digits.size()) return std::nullopt;
                    // Zero, surrogates and values above the Unicode range stop here, which is what
                    // appendUtf8 relies on.
                    if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return std::nullopt;
                    appendUtf8(out, code);
                } else {
                    return std::nullopt;
                }
                continue;
            }
            out.push_back(c);
            ++pos_;
        }
    }

    // Reads the value whose opening tag was just consumed, up to and including its closing tag.
    // The depth limit bounds the recursion and so the stack. values_ counts containers as well as
    // the values in them, but not dictionary keys, which are read by readText. Refusing closing
    // tags here also catches a key that is followed directly by the end of its dictionary.
    std::optional<PropertyList> readValue(const Tag& tag, std::size_t depth) {
        if (tag.closing || depth > limits_.maxDepth || ++values_ > limits_.maxValues) return std::nullopt;
        const auto name = tag.name;
        if (name == "true" || name == "false") {
            // In the long form the closing tag must follow at once: "<true></true>" passes, while
            // a space between the two tags fails.
            if (!tag.selfClosing) {
                auto end = readTag();
                if (!end || !end->closing || end->name != name) return std::nullopt;
            }
            return PropertyList(name == "true");
        }
        if (name == "dict" || name == "array") {
            // Only one of the two containers is filled, depending on the name; sharing the loop
            // keeps the handling of closing tags in one place.
            PropertyList::Dictionary entries;
            PropertyList::Array items;
            if (tag.selfClosing) {
                if (name == "dict") return PropertyList(std::move(entries));
                return PropertyList(std::move(items));
            }
            for (;;) {
                skipMisc();
                auto next = readTag();
                if (!next) return std::nullopt;
                // The closing tag must match the element that was opened, so an array cannot be
                // ended by a closing dict tag.
                if (next->closing) {
                    if (next->name != name) return std::nullopt;
                    break;
                }
                if (name == "array") {
                    auto item = readValue(*next, depth + 1);
                    if (!item) return std::nullopt;
                    items.push_back(std::move(*item));
                    continue;
                }
                // Entries alternate strictly between a key element and one value, so a value
                // without a key before it is refused.
                if (next->name != "key") return std::nullopt;
                std::optional<std::string> key = next->selfClosing ? std::string() : readText("key");
                if (!key) return std::nullopt;
                skipMisc();
                auto valueTag = readTag();
                if (!valueTag) return std::nullopt;
                auto value = readValue(*valueTag, depth + 1);
                if (!value) return std::nullopt;
                // Entries keep the order of the input and duplicate keys are not merged; the
                // choice between duplicates is left to member().
                entries.emplace_back(std::move(*key), std::move(*value));
            }
            if (name == "dict") return PropertyList(std::move(entries));
            return PropertyList(std::move(items));
        }
        // A self-closing element counts as one with empty text. That gives an empty string or
        // empty data, while an empty integer, real or date is refused by its own parser. An
        // unknown element name is refused only at the end, after its text was read.
        std::optional<std::string> text = tag.selfClosing ? std::string() : readText(name);
        if (!text) return std::nullopt;
        if (name == "string") return PropertyList(std::move(*text));
        if (name == "integer") return integer(*text);
        if (name == "real") return real(*text);
        if (name == "date") return date(*text);
        if (name == "data") return data(*text);
        return std::nullopt;
    }

    static std::string_view trimmedSpace(std::string_view text) {
        while (!text.empty() && std::strchr(" \t\r\n", text.front()) != nullptr) text.remove_prefix(1);
        while (!text.empty() && std::strchr(" \t\r\n", text.back()) != nullptr) text.remove_suffix(1);
        return text;
    }

    // The number must take up the whole trimmed text and fit in 64 signed bits, so "12abc" and
    // "9223372036854775808" are refused instead of being cut or clamped. The plus sign is removed
    // by hand because from_chars does not accept one.
    static std::optional<PropertyList> integer(std::string_view text) {
        text = trimmedSpace(text);
        if (text.starts_with("+")) text.remove_prefix(1);
        std::int64_t value = 0;
        const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (text.empty() || ec != std::errc() || ptr != text.data() + text.size()) return std::nullopt;
        return PropertyList(value);
    }

    // from_chars ignores the locale, so the decimal separator is a point on every system. Forms
    // with an exponent such as "1e3" are accepted.
    static std::optional<PropertyList> real(std::string_view text) {
        text = trimmedSpace(text);
        double value = 0;
        const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (text.empty() || ec != std::errc() || ptr != text.data() + text.size()) return std::nullopt;
        return PropertyList(value);
    }

    // "YYYY-MM-DDTHH:MM:SSZ", in UTC.
    static std::optional<PropertyList> date(std::string_view text) {
        text = trimmedSpace(text);
        if (text.size() != 20 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' ||
            text[16] != ':' || text[19] != 'Z')
            return std::nullopt;
        // Gives -1 when a character is no digit. The range checks below refuse negative numbers,
        // so they cover malformed fields too.
        const auto number = [&](std::size_t at, std::size_t length) -> int {
            int value = 0;
            for (std::size_t i = at; i < at + length; ++i) {
                if (text[i] < '0' || text[i] > '9') return -1;
                value = value * 10 + (text[i] - '0');
            }
            return value;
        };
        const int year = number(0, 4), month = number(5, 2), day = number(8, 2);
        const int hour = number(11, 2), minute = number(14, 2), second = number(17, 2);
        // A second of 60 allows for leap seconds. It is added up like any other number, so
        // 23:59:60 becomes the same instant as 00:00:00 on the next day.
        if (year < 0 || month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 || hour > 23 || minute < 0 ||
            minute > 59 || second < 0 || second > 60)
            return std::nullopt;
        // Days from the civil date (proleptic Gregorian), then from 2001-01-01.
        const int y = month <= 2 ? year - 1 : year;
        // Counting years from March puts the leap day at the end of the year, so January and
        // February belong to the year before. The adjustment by 399 makes the division round down
        // for negative years: January of year 0 has y = -1 and falls in era -1.
        const int era = (y >= 0 ? y : y - 399) / 400;
        const int yoe = y - era * 400;
        const int mp = (month + 9) % 12;
        // The term (153 * mp + 2) / 5 gives the days before month mp, with March as 0. For
        // 2001-01-01, y is 2000, era 5, yoe 0 and mp 10, so doy and doe are 306, and 5 * 146097 +
        // 306 - 719468 = 11323 days since 1970. Subtracting 11323 below then gives 0 seconds.
        const int doy = (153 * mp + 2) / 5 + day - 1;
        const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
        const long long daysSince1970 = static_cast<long long>(era) * 146097 + doe - 719468;
        const long long seconds = (daysSince1970 - 11323) * 86400 + hour * 3600 + minute * 60 + second;
        return PropertyList(PropertyListDate{static_cast<double>(seconds)});
    }

    // Decodes Base64 and skips white space anywhere, as the text may be wrapped and indented. Once
    // a '=' was seen, only more of them or white space may follow.
    static std::optional<PropertyList> data(std::string_view text) {
        PropertyList::Data bytes;
        std::uint32_t buffer = 0;
        int bits = 0;
        bool padding = false;
        for (const char c : text) {
            int value = -1;
            if (c >= 'A' && c <= 'Z') value = c - 'A';
            else if (c >= 'a' && c <= 'z') value = c - 'a' + 26;
            else if (c >= '0' && c <= '9') value = c - '0' + 52;
            else if (c == '+') value = 62;
            else if (c == '/') value = 63;
            else if (c == '=') { padding = true; continue; }
            else if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
            else return std::nullopt;
            if (padding) return std::nullopt;
            // Each character adds six bits, and a byte is taken from the top as soon as eight are
            // there. For "TQ==", 19 and 16 make 1232 in twelve bits; 1232 >> 4 is 77, one byte,
            // and the four bits left over are dropped. Old bits shifted out of the buffer were
            // already written.
            buffer = (buffer << 6) | static_cast<std::uint32_t>(value);
            bits += 6;
            if (bits >= 8) {
                bits -= 8;
                bytes.push_back(static_cast<std::uint8_t>((buffer >> bits) & 0xFF));
            }
        }
        return PropertyList(std::move(bytes));
    }

    std::string_view text_;
    const PropertyListLimits& limits_;
    std::size_t pos_ = 0;
    std::size_t values_ = 0;
};

// ---- Binary ----

class BinaryReader {
public:
    BinaryReader(std::span<const std::uint8_t> bytes, const PropertyListLimits& limits)
        : bytes_(bytes), limits_(limits) {}

    // The input is an eight-byte header, the objects, the table of their offsets and a trailer of
    // 32 bytes. The trailer is read first because it says where the table is, how wide its entries
    // and the references are, and which object is the root.
    std::optional<PropertyList> read() {
        if (bytes_.size() < 8 + 32) return std::nullopt;
        const std::size_t trailer = bytes_.size() - 32;
        offsetSize_ = bytes_[trailer + 6];
        refSize_ = bytes_[trailer + 7];
        const std::uint64_t count = bigEndian(trailer + 8, 8);
        const std::uint64_t top = bigEndian(trailer + 16, 8);
        const std::uint64_t tableOffset = bigEndian(trailer + 24, 8);
        if (offsetSize_ < 1 || offsetSize_ > 8 || refSize_ < 1 || refSize_ > 8) return std::nullopt;
        if (count == 0 || count > limits_.maxValues || top >= count) return std::nullopt;
        // The offset table lies between the header and the trailer; the bounds are checked without overflow.
        if (tableOffset < 8 || tableOffset > trailer || (trailer - tableOffset) / offsetSize_ < count)
            return std::nullopt;
        count_ = count;
        tableOffset_ = static_cast<std::size_t>(tableOffset);
        // Objects may use only the bytes before the table. Later bounds checks measure against
        // this end, so no object can read into the table or the trailer.
        objectsEnd_ = tableOffset_;
        return object(top, 1);
    }

private:
    // Does no bounds check, so the caller must have checked the range first. The bytes 01 2C give
    // 300. With more than eight bytes the leading ones would be shifted out, which is why
    // sixteen-byte integers are read from their second half.
    std::uint64_t bigEndian(std::size_t at, std::size_t length) const {
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < length; ++i) value = (value << 8) | bytes_[at + i];
        return value;
    }

    // Turns an object number into its position. With ref below count_, the table entry is in range
    // thanks to the check in read(). An offset inside the header or at the end of the objects is
    // refused, so the caller can read at least the marker byte.
    std::optional<std::size_t> offsetOf(std::uint64_t ref) const {
        if (ref >= count_) return std::nullopt;
        const std::uint64_t offset = bigEndian(tableOffset_ + static_cast<std::size_t>(ref) * offsetSize_, offsetSize_);
        if (offset < 8 || offset >= objectsEnd_) return std::nullopt;
        return static_cast<std::size_t>(offset);
    }

    // Compares by subtraction because at + length could wrap around with a huge length from the
    // input.
    bool available(std::size_t at, std::uint64_t length) const { return at <= objectsEnd_ && length <= objectsEnd_ - at; }

    // The element count of an object: the marker's low nibble, or an integer object after it when that is 0xF.
    std::optional<std::uint64_t> length(std::size_t& at, std::uint8_t nibble) const {
        // On success, at points to the first byte of the content. For a string that starts 5F 10
        // 14, the nibble is 0xF, the marker 0x10 means a one-byte integer, the count is 20, and at
        // moves on by two.
        if (nibble != 0x0F) return nibble;
        if (!available(at, 1)) return std::nullopt;
        const std::uint8_t marker = bytes_[at];
        if ((marker & 0xF0) != 0x10 || (marker & 0x0F) > 3) return std::nullopt;
        const std::size_t size = std::size_t{1} << (marker & 0x0F);
        if (!available(at + 1, size)) return std::nullopt;
        const std::uint64_t value = bigEndian(at + 1, size);
        at += 1 + size;
        return value;
    }

    // Builds the object with number ref and, through recursion, what it refers to. References may
    // form a cycle, such as an array that contains itself; the depth limit ends that with nullopt.
    // An object referred to several times is built and counted again each time, so maxValues also
    // bounds the growth from shared objects. Dictionary keys pass through here and count as well.
    std::optional<PropertyList> object(std::uint64_t ref, std::size_t depth) {
        if (depth > limits_.maxDepth || ++values_ > limits_.maxValues) return std::nullopt;
        const auto start = offsetOf(ref);
        if (!start) return std::nullopt;
        std::size_t at = *start;
        const std::uint8_t marker = bytes_[at++];
        const std::uint8_t nibble = marker & 0x0F;
        switch (marker >> 4) {
            case 0x0:
                if (marker == 0x08) return PropertyList(false);
                if (marker == 0x09) return PropertyList(true);
                return std::nullopt;
            case 0x1: {
                // The nibble is the base-two logarithm of the size. Integers shorter than eight
                // bytes are widened without a sign, so 10 FF is 255 and not -1.
                if (nibble > 4) return std::nullopt;
                const std::size_t size = std::size_t{1} << nibble;
                if (!available(at, size)) return std::nullopt;
                // Sixteen-byte integers carry the value in their low eight bytes.
                const std::uint64_t raw = size == 16 ? bigEndian(at + 8, 8) : bigEndian(at, size);
                if (size < 8 && raw > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
                    return std::nullopt;
                return PropertyList(static_cast<std::int64_t>(raw));  // eight bytes are signed
            }
            case 0x2: {
                if (nibble != 2 && nibble != 3) return std::nullopt;
                const std::size_t size = std::size_t{1} << nibble;
                if (!available(at, size)) return std::nullopt;
                const std::uint64_t raw = bigEndian(at, size);
                if (size == 4) {
                    // bigEndian has already put the bytes in the machine's order, so copying the
                    // bits yields the number: 22 3F C0 00 00 is 1.5.
                    const auto bits = static_cast<std::uint32_t>(raw);
                    float value;
                    std::memcpy(&value, &bits, sizeof value);
                    return PropertyList(static_cast<double>(value));
                }
                double value;
                std::memcpy(&value, &raw, sizeof value);
                return PropertyList(value);
            }
            case 0x3: {
                if (marker != 0x33 || !available(at, 8)) return std::nullopt;
                const std::uint64_t raw = bigEndian(at, 8);
                double value;
                // The stored number is already in seconds since 2001, so it needs no conversion of
                // the kind the XML date does.
                std::memcpy(&value, &raw, sizeof value);
                return PropertyList(PropertyListDate{value});
            }
            case 0x4: {
                const auto size = length(at, nibble);
                if (!size || !available(at, *size)) return std::nullopt;
                return PropertyList(PropertyList::Data(bytes_.begin() + static_cast<std::ptrdiff_t>(at),
                                                       bytes_.begin() + static_cast<std::ptrdiff_t>(at + *size)));
            }
            case 0x5: {
                const auto size = length(at, nibble);
                if (!size || !available(at, *size)) return std::nullopt;
                std::string text;
                for (std::size_t i = 0; i < *size; ++i) {
                    const std::uint8_t c = bytes_[at + i];
                    if (c >= 0x80) return std::nullopt;  // ASCII strings hold ASCII only
                    text.push_back(static_cast<char>(c));
                }
                return PropertyList(std::move(text));
            }
            case 0x6: {
                const auto units = length(at, nibble);
                // The count is compared with half the object area before it is doubled, so the
                // doubling cannot overflow.
                if (!units || *units > objectsEnd_ / 2 || !available(at, *units * 2)) return std::nullopt;
                return PropertyList(utf16(at, static_cast<std::size_t>(*units)));
            }
            case 0xA:
            case 0xD: {
                const auto size = length(at, nibble);
                const std::uint64_t refs = marker >> 4 == 0xD ? 2 : 1;
                if (!size || *size > count_ || !available(at, *size * refs * refSize_)) return std::nullopt;
                if (marker >> 4 == 0xA) {
                    PropertyList::Array items;
                    for (std::uint64_t i = 0; i < *size; ++i) {
                        auto item = object(bigEndian(at + i * refSize_, refSize_), depth + 1);
                        if (!item) return std::nullopt;
                        items.push_back(std::move(*item));
                    }
                    return PropertyList(std::move(items));
                }
                PropertyList::Dictionary entries;
                // The key references come first as one block, followed by the value references in
                // the same order. Entry i therefore takes its key and its value from two places
                // that lie size * refSize_ bytes apart.
                const std::size_t valuesAt = at + static_cast<std::size_t>(*size) * refSize_;
                for (std::uint64_t i = 0; i < *size; ++i) {
                    auto key = object(bigEndian(at + i * refSize_, refSize_), depth + 1);
                    if (!key || key->string() == nullptr) return std::nullopt;  // keys are texts
                    auto value = object(bigEndian(valuesAt + i * refSize_, refSize_), depth + 1);
                    if (!value) return std::nullopt;
                    entries.emplace_back(std::move(*std::get_if<std::string>(&key->value())), std::move(*value));
                }
                return PropertyList(std::move(entries));
            }
            default:
                return std::nullopt;  // UIDs, sets and reserved markers have no place in an information file
        }
    }

    // Big-endian UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD.
    std::string utf16(std::size_t at, std::size_t units) const {
        std::string out;
        for (std::size_t i = 0; i < units; ++i) {
            const auto unit = static_cast<char32_t>(bigEndian(at + 2 * i, 2));
            // A high surrogate in the last position has no partner, and the bound on i keeps the
            // next read within the string.
            if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units) {
                const auto low = static_cast<char32_t>(bigEndian(at + 2 * (i + 1), 2));
                if (low >= 0xDC00 && low <= 0xDFFF) {
                    // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The extra step of
                    // i skips the low half, which would otherwise be seen as unpaired.
                    appendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
                    ++i;
                    continue;
                }
            }
            // When the unit after a high surrogate is no low one, only the high one is replaced
            // here; the next unit is handled in its own turn.
            appendUtf8(out, unit >= 0xD800 && unit <= 0xDFFF ? char32_t{0xFFFD} : unit);
        }
        return out;
    }

    std::span<const std::uint8_t> bytes_;
    const PropertyListLimits& limits_;
    std::size_t offsetSize_ = 0;
    std::size_t refSize_ = 0;
    std::uint64_t count_ = 0;
    std::size_t tableOffset_ = 0;
    std::size_t objectsEnd_ = 0;
    std::size_t values_ = 0;
};

// Whole seconds in UTC; years outside 0 … 9999 are clamped, as the text form has four digits for them.
std::string dateText(PropertyListDate date) {
    // Rounding down instead of toward zero keeps times before 2001 right: -0.5 becomes -1, written
    // as 2000-12-31T23:59:59Z. An infinite or NaN date is written as 2001-01-01T00:00:00Z.
    double seconds = std::isfinite(date.secondsSince2001) ? std::floor(date.secondsSince2001) : 0;
    // The clamp has to come before the conversion to an integer, which is undefined for a double
    // out of range.
    seconds = std::clamp(seconds, -63'113'904'000.0, 252'423'993'599.0);  // 0000-01-01 … 9999-12-31 23:59:59
    const auto total = static_cast<long long>(seconds) + 978'307'200LL;     // since 1970
    long long days = total / 86400;
    long long rest = total % 86400;
    // Integer division rounds toward zero, so a time before 1970 can leave a negative rest. A
    // total of -1 gives day 0 and rest -1, corrected here to day -1 and 86399, which is 23:59:59.
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    // Civil date from days since 1970 (proleptic Gregorian).
    const long long z = days + 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const long long doe = z - era * 146097;
    // The inverse of the calculation in XmlReader::date, again with years that start in March. For
    // day 0, doe is 135080, yoe 369, doy 306 and mp 10, which gives day 1, month 1 and, with the
    // added year for January, 1970.
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long long mp = (5 * doy + 2) / 153;
    const long long day = doy - (153 * mp + 2) / 5 + 1;
    const long long month = mp < 10 ? mp + 3 : mp - 9;
    const long long year = yoe + era * 400 + (month <= 2 ? 1 : 0);
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, "%04lld-%02lld-%02lldT%02lld:%02lld:%02lldZ", year, month, day, rest / 3600,
                  rest / 60 % 60, rest % 60);
    return buffer;
}

// Escapes what readText would take for markup. Quotes can stay as they are because the result is
// placed between tags and not in an attribute.
void escapeXml(std::string& out, std::string_view text) {
    for (const char c : text) {
        if (c == '<') out += "&lt;";
        else if (c == '>') out += "&gt;";
        else if (c == '&') out += "&amp;";
        else out.push_back(c);
    }
}

// Appends the value and what it contains, with one tab per level. Entries are written in stored
// order, duplicates included.
void writeXml(std::string& out, const PropertyList& value, int indent) {
    const std::string pad(static_cast<std::size_t>(indent), '\t');
    std::visit(
        [&](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::string>) {
                out += pad + "<string>";
                escapeXml(out, v);
                out += "</string>\n";
            } else if constexpr (std::is_same_v<T, std::int64_t>) {
                out += pad + "<integer>" + std::to_string(v) + "</integer>\n";
            } else if constexpr (std::is_same_v<T, double>) {
                char buffer[64];
                // Without a precision, to_chars writes the shortest text that reads back as the
                // same double. A value of 1.0 comes out as "1"; the element name is what keeps it
                // a real on reading.
                const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v);
                out += pad + "<real>" + std::string(buffer, ec == std::errc() ? end : buffer) + "</real>\n";
            } else if constexpr (std::is_same_v<T, bool>) {
                out += pad + (v ? "<true/>\n" : "<false/>\n");
            } else if constexpr (std::is_same_v<T, PropertyListDate>) {
                out += pad + "<date>" + dateText(v) + "</date>\n";
            } else if constexpr (std::is_same_v<T, PropertyList::Data>) {
                out += pad + "<data>" + base64Encode(v) + "</data>\n";
            } else if constexpr (std::is_same_v<T, PropertyList::Array>) {
                out += pad + "<array>\n";
                for (const auto& item : v) writeXml(out, item, indent + 1);
                out += pad + "</array>\n";
            } else {
                // The last branch takes whatever type is not named above and treats it as pairs of
                // key and value, so a type added to the variant needs its own branch before this
                // one.
                out += pad + "<dict>\n";
                for (const auto& [key, item] : v) {
                    out += pad + "\t<key>";
                    escapeXml(out, key);
                    out += "</key>\n";
                    writeXml(out, item, indent + 1);
                }
                out += pad + "</dict>\n";
            }
        },
        value.value());
}

}  // namespace

std::optional<PropertyList> parsePropertyList(std::span<const std::uint8_t> bytes, const PropertyListLimits& limits) {
    // The size limit is checked before either reader looks at the content.
    if (bytes.empty() || bytes.size() > limits.maxBytes) return std::nullopt;
    static constexpr std::string_view binaryMagic = "bplist00";
    // The eight bytes settle the format for good: input that starts with them and then fails as
    // binary is not tried again as XML.
    if (bytes.size() >= binaryMagic.size() &&
        std::memcmp(bytes.data(), binaryMagic.data(), binaryMagic.size()) == 0)
        return BinaryReader(bytes, limits).read();
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // Each reader keeps only a reference to the limits and a view of the bytes. That is enough
    // because it lives just for this one expression.
    return XmlReader(text, limits).read();
}

std::string xmlPropertyList(const PropertyList& value) {
    std::string out =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
        "<plist version=\"1.0\">\n";
    // The outermost value starts at indent 0, level with the plist tags. The lines before it are
    // what skipMisc and readTag pass over when the text is read back.
    writeXml(out, value, 0);
    out += "</plist>\n";
    return out;
}

}  // namespace zorlan
