/*
 * Feeds a picture given as pixels and two named icons through the icon renderer and decodes what
 * comes back, to check format, size, transparency and repeatability.
 */
#include "ZorlanUI/Kit/RemoteIconRendering.hpp"

#include <gtest/gtest.h>

#include <QImage>

#include <string>

namespace zorlan::ui {
namespace {

TEST(RemoteIconRenderingTest, DrawsAPictureAsA64PixelPng) {
    const auto renderer = qtRemoteIconRenderer();
    mac::Image pixels;
    pixels.width = 2;
    pixels.height = 2;
    // Four bytes to a pixel, red, green, blue and opacity: 2 × 2 × 4 = 16. The fourth pixel has
    // opacity 0, so the source really contains transparency.
    pixels.rgba = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 0};
    for (const mac::Image& image : {pixels, mac::Image::named("folder"), mac::Image::named("application-x-executable")}) {
        const auto png = renderer(image);
        ASSERT_TRUE(png) << image.iconName;
        EXPECT_TRUE(png->starts_with("\x89PNG")) << image.iconName;
        // The limit is 256 KiB, 256 × 1024 bytes.
        EXPECT_LE(png->size(), 262'144u);
        QImage decoded;
        ASSERT_TRUE(decoded.loadFromData(reinterpret_cast<const uchar*>(png->data()), static_cast<int>(png->size()), "PNG"));
        EXPECT_EQ(decoded.size(), QSize(64, 64));
        EXPECT_TRUE(decoded.hasAlphaChannel());
        // The same picture gives the same bytes, so its id is the same.
        EXPECT_EQ(renderer(image), png);
    }
}

}  // namespace
}  // namespace zorlan::ui
