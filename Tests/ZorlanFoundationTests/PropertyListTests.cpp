/*
 * Feeds XML and binary property lists to `parsePropertyList` and checks the values read, the input
 * refused and the limits applied. Valid input gives an optional holding a tree of `PropertyList`
 * values, and refused input gives `std::nullopt`, so a failure needs no exception handling here.
 * XML is written as text, while binary input is assembled from raw objects by two helpers that
 * fill in the offsets and trailer. One test also sends a list through `xmlPropertyList` and back.
 */
#include "ZorlanFoundation/PropertyList.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zorlan {
namespace {

std::vector<std::uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

// A binary list: objects in order, then an offset table of one-byte offsets and the trailer; references are one
// byte and the top object is object 0.
std::vector<std::uint8_t> binaryList(const std::vector<std::vector<std::uint8_t>>& objects) {
    std::vector<std::uint8_t> out = bytes("bplist00");
    std::vector<std::uint8_t> offsets;
    for (const auto& object : objects) {
        // The offset is taken before the object is appended, so it points at the object's marker
        // byte; the first is 8, just after the header. One byte holds it, so every object must
        // start at or below 255.
        offsets.push_back(static_cast<std::uint8_t>(out.size()));
        out.insert(out.end(), object.begin(), object.end());
    }
    const auto tableOffset = out.size();
    out.insert(out.end(), offsets.begin(), offsets.end());
    // The 32-byte trailer holds big-endian numbers, and only their low bytes are set: offset size
    // at 6, reference size at 7, object count at 15 and table position at 31. Bytes 16 to 23 stay
    // zero, which selects object 0 as the top. Seven objects totalling 44 bytes put the table at 8
    // + 44 = 52, and that position must also fit one byte.
    std::vector<std::uint8_t> trailer(32, 0);
    trailer[6] = 1;
    trailer[7] = 1;
    trailer[15] = static_cast<std::uint8_t>(objects.size());
    trailer[31] = static_cast<std::uint8_t>(tableOffset);
    out.insert(out.end(), trailer.begin(), trailer.end());
    return out;
}

// Encodes an ASCII string object. Up to 14 characters, the length sits in the marker's low four
// bits, so "com.a" starts with 0x55. The value 15 there means that an integer object with the
// length follows, so the 18 characters of "CFBundleIdentifier" start with 0x5F 0x10 0x12. The text
// must not exceed 255 characters.
std::vector<std::uint8_t> ascii(std::string_view text) {
    std::vector<std::uint8_t> object;
    if (text.size() < 15)
        object.push_back(static_cast<std::uint8_t>(0x50 | text.size()));
    else
        object.insert(object.end(), {0x5F, 0x10, static_cast<std::uint8_t>(text.size())});
    object.insert(object.end(), text.begin(), text.end());
    return object;
}

// Covers the forms where text and value differ: entities, CDATA joined with a character reference,
// an empty element, base64 and dates. AAEC decodes to the bytes 0, 1, 2, and the date is one day
// and one second after the start of 2001, hence 86401.
TEST(PropertyListTest, ReadsAnXmlInformationFile) {
    const auto list = parsePropertyList(bytes(R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
	<!-- a comment -->
	<key>CFBundleIdentifier</key>
	<string>com.example.Tool &amp; Co</string>
	<key>CFBundleName</key>
	<string><![CDATA[<Tool>]]>&#x41;</string>
	<key>LSMinimumSystemVersion</key><integer>-12</integer>
	<key>Scale</key><real>1.5</real>
	<key>Enabled</key><true/>
	<key>Empty</key><string/>
	<key>Types</key><array><string>a</string><dict/></array>
	<key>Icon</key><data>AAEC</data>
	<key>Built</key><date>2001-01-02T00:00:01Z</date>
	<key>CFBundleName</key><string>Later</string>
</dict>
</plist>
)"));
    ASSERT_TRUE(list.has_value());
    EXPECT_EQ(*list->member("CFBundleIdentifier")->string(), "com.example.Tool & Co");
    EXPECT_EQ(*list->member("CFBundleName")->string(), "Later");  // a repeated key reads as its last value
    EXPECT_EQ(list->member("LSMinimumSystemVersion")->value(), PropertyList::Value(std::int64_t{-12}));
    EXPECT_EQ(list->member("Scale")->value(), PropertyList::Value(1.5));
    EXPECT_EQ(list->member("Enabled")->value(), PropertyList::Value(true));
    EXPECT_EQ(*list->member("Empty")->string(), "");
    EXPECT_EQ(list->member("Types")->array()->size(), 2u);
    EXPECT_EQ(list->member("Icon")->value(), PropertyList::Value(PropertyList::Data{0, 1, 2}));
    EXPECT_EQ(list->member("Built")->value(), PropertyList::Value(PropertyListDate{86401}));
    EXPECT_EQ(list->member("Missing"), nullptr);
    // Both entries of the repeated key stay in the dictionary in file order: index 1 still holds
    // the first one, "<Tool>A", although `member` gives "Later".
    EXPECT_EQ(list->dictionary()->at(1).second.string()->substr(0, 6), "<Tool>");
}

TEST(PropertyListTest, WritesXmlThatReadsBack) {
    const PropertyList list(PropertyList::Dictionary{
        {"text", PropertyList(std::string("a < b & c"))},
        {"number", PropertyList(std::int64_t{42})},
        {"flag", PropertyList(false)},
        {"date", PropertyList(PropertyListDate{-86400})},
        {"data", PropertyList(PropertyList::Data{1, 2, 3, 4})},
        {"list", PropertyList(PropertyList::Array{PropertyList(0.25)})},
    });
    const std::string xml = xmlPropertyList(list);
    // An empty optional is unequal to any list, so this also fails when the written XML is
    // refused.
    EXPECT_EQ(parsePropertyList(bytes(xml)), list);
}

// 0xD3 announces three entries: first the key references 1, 2, 3, then the value references 4, 5,
// 6. The bytes 0x01 0x2C make 256 + 44 = 300, and 0x61 announces one UTF-16 unit, 0x0451, which
// must come back as UTF-8.
TEST(PropertyListTest, ReadsABinaryInformationFile) {
    // {"CFBundleIdentifier": "com.a", "n": 300, "u": "ё"}
    const auto list = parsePropertyList(binaryList({
        {0xD3, 1, 2, 3, 4, 5, 6},
        ascii("CFBundleIdentifier"),
        ascii("n"),
        ascii("u"),
        ascii("com.a"),
        {0x11, 0x01, 0x2C},
        {0x61, 0x04, 0x51},
    }));
    ASSERT_TRUE(list.has_value());
    EXPECT_EQ(*list->member("CFBundleIdentifier")->string(), "com.a");
    EXPECT_EQ(list->member("n")->value(), PropertyList::Value(std::int64_t{300}));
    EXPECT_EQ(*list->member("u")->string(), "ё");
}

TEST(PropertyListTest, RefusesMalformedAndOversizedInput) {
    std::string deep;
    for (int i = 0; i < 40; ++i) deep += "<array>";
    for (int i = 0; i < 40; ++i) deep += "</array>";
    // Each input must be refused under the default limits. Among the binary ones, 0xA1 with
    // reference 0 is an array that contains itself, and 0x5F 0x10 0xFF claims 255 characters where
    // only one follows.
    const struct {
        const char* name;
        std::vector<std::uint8_t> input;
    } cases[] = {
        {"empty", {}},
        {"not a list", bytes("hello")},
        {"unclosed dictionary", bytes("<plist><dict><key>a</key><string>b</string></plist>")},
        {"value without key", bytes("<plist><dict><string>b</string></dict></plist>")},
        {"unknown element", bytes("<plist><thing/></plist>")},
        {"bad integer", bytes("<plist><integer>12x</integer></plist>")},
        {"integer out of range", bytes("<plist><integer>99999999999999999999</integer></plist>")},
        {"bad entity", bytes("<plist><string>&bogus;</string></plist>")},
        {"NUL character reference", bytes("<plist><string>&#0;</string></plist>")},
        {"trailing garbage", bytes("<plist><string>a</string></plist><x>")},
        {"too deep", bytes(deep)},
        {"binary header only", bytes("bplist00")},
        {"binary offset out of range", binaryList({{0x51, 'a'}, {0x51, 'b'}}) /* fixed below */},
        {"binary dictionary with a number key", binaryList({{0xD1, 1, 2}, {0x10, 0x01}, ascii("v")})},
        {"binary self-reference", binaryList({{0xA1, 0}})},
        {"binary string longer than the file", binaryList({{0x5F, 0x10, 0xFF, 'a'}})},
        {"binary UID", binaryList({{0x80, 0x01}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto input = c.input;
        // Counting from the end, 32 trailer bytes and then the offset of object 1 come first, so
        // size - 34 is the offset of object 0, the top object. 0xF0 points to byte 240 of a
        // 46-byte file.
        if (std::string_view(c.name) == "binary offset out of range") input[input.size() - 34] = 0xF0;
        EXPECT_EQ(parsePropertyList(input), std::nullopt);
    }

    const auto small = bytes("<plist><string>abc</string></plist>");
    PropertyListLimits limits;
    // The byte limit is inclusive: this 35-byte input is refused at 34 and accepted at 35.
    limits.maxBytes = small.size() - 1;
    EXPECT_EQ(parsePropertyList(small, limits), std::nullopt);
    limits.maxBytes = small.size();
    EXPECT_TRUE(parsePropertyList(small, limits).has_value());
}

TEST(PropertyListTest, SharedBinaryValuesCountTowardsTheLimitEachTimeTheyAreReached) {
    // Fourteen arrays, each holding the next one twice: 32,767 values from 15 objects, refused under a limit of
    // 10,000 although the file holds far fewer objects (a small limit keeps the sanitized test fast).
    std::vector<std::vector<std::uint8_t>> objects;
    // Array i refers twice to object i + 1, and the last array refers to the `true` at index 14.
    // The number of values reached doubles at each level: 1 + 2 + 4 + ... + 16,384 = 32,767.
    for (std::uint8_t i = 0; i < 14; ++i) objects.push_back({0xA2, static_cast<std::uint8_t>(i + 1), static_cast<std::uint8_t>(i + 1)});
    objects.push_back({0x09});
    PropertyListLimits limits;
    // The chain is 15 levels deep, so a depth limit of 64 leaves the value count as the only
    // reason for refusal.
    limits.maxDepth = 64;
    limits.maxValues = 10000;
    EXPECT_EQ(parsePropertyList(binaryList(objects), limits), std::nullopt);
    limits.maxValues = 1u << 16;
    EXPECT_TRUE(parsePropertyList(binaryList(objects), limits).has_value());
}

}  // namespace
}  // namespace zorlan
