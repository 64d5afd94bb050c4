/*
 * Checks the conversion between colours and six-digit hex text in both directions. colourFromHex()
 * is strict and returns nothing for malformed text, while hexString() clamps and rounds what it
 * can and returns nothing for a colour it cannot express. The last test joins the two and bounds
 * the loss of a round trip.
 */
#include "ZorlanCore/HexColour.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace zorlan {
namespace {

TEST(HexColourTest, ReadsSixDigitsWithAnOptionalHashAndBlanksAround) {
    // Each pair of digits is a byte divided by 255, so 1E gives 30 / 255, about 0.118.
    const auto dodgerBlue = Colour::sRGB(0x1E / 255.0, 0x90 / 255.0, 0xFF / 255.0);
    const struct {
        const char* text;
        std::optional<Colour> colour;
    } cases[] = {
        {"#1E90FF", dodgerBlue},
        {"1e90ff", dodgerBlue},
        {" \t#1E90FF\t ", dodgerBlue},
        {"#000000", Colour::sRGB(0, 0, 0)},
        {"#1E90F", std::nullopt},
        {"##1E90FF", std::nullopt},
        {"1E90FFAA", std::nullopt},
        {"#GGGGGG", std::nullopt},
        {"+1E90FF", std::nullopt},
        {"#1E90FF\n", std::nullopt},
        {"\n#1E90FF", std::nullopt},
        {"# 1E90FF", std::nullopt},
        {"", std::nullopt},
        {" \t ", std::nullopt},
        {"#", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The blanks allowed around the text are spaces and tabs. A line break at either end makes
        // it invalid, as does a blank after the hash.
        EXPECT_EQ(colourFromHex(c.text), c.colour);
    }
}

TEST(HexColourTest, WritesRoundedUpperCaseComponentsOrNothingWithoutAnSRGBForm) {
    const struct {
        const char* name;
        Colour colour;
        std::optional<std::string> text;
    } cases[] = {
        {"red", Colour::sRGB(1, 0, 0), "#FF0000"},
        {"a half rounds away from zero", Colour::sRGB(0.5, 0.5, 0.5), "#808080"},
        {"alpha is not written", Colour::sRGB(0, 1, 0, 0.25), "#00FF00"},
        {"just under a half step rounds down", Colour::sRGB(0.5 / 255 - 1e-9, 0, 0), "#000000"},
        {"extended range is clamped", Colour::sRGB(1.2, -0.3, 0), "#FF0000"},
        {"not a number", Colour::sRGB(std::nan(""), 0, 0), std::nullopt},
        {"no sRGB form", Colour{0.2, 0.2, 0.2, 1, false}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // 0.5 * 255 = 127.5 rounds up to 128, which is 80 in hex. Clamping turns 1.2 into FF and
        // -0.3 into 00, but a NaN has no nearest value and gives no text.
        EXPECT_EQ(hexString(c.colour), c.text);
    }
}

TEST(HexColourTest, AWrittenColourReadsBackWithinHalfAStep) {
    // Red rises while green falls, and blue runs through seven levels from 0 to 1, so the three
    // components rarely agree and a mix-up of channels would show.
    for (int step = 0; step <= 100; ++step) {
        const double red = step / 100.0;
        const double green = 1 - red;
        const double blue = (step % 7) / 6.0;
        SCOPED_TRACE(step);
        const auto text = hexString(Colour::sRGB(red, green, blue));
        // Has to stop the test, since the next line dereferences the result.
        ASSERT_TRUE(text);
        const auto back = colourFromHex(*text);
        ASSERT_TRUE(back);
        // Neighbouring bytes are 1 / 255 apart, so rounding moves a component by at most half of
        // that, 1 / 510. The 1e-12 absorbs floating-point error.
        EXPECT_LE(std::abs(back->red - red), 1 / 510.0 + 1e-12);
        EXPECT_LE(std::abs(back->green - green), 1 / 510.0 + 1e-12);
        EXPECT_LE(std::abs(back->blue - blue), 1 / 510.0 + 1e-12);
        EXPECT_EQ(back->alpha, 1);
    }
}

}  // namespace
}  // namespace zorlan
