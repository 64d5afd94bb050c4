#include <gtest/gtest.h>

#include <QIcon>
#include <QImage>

#include "MacPlatform/Simulated/SimulatedLaunchServices.hpp"
#include "MacPlatform/Simulated/SimulatedMac.hpp"
#include "ZorlanUI/Kit/CardIcons.hpp"

namespace zorlan::ui {
namespace {

QImage pixels(const QIcon& icon) {
    return icon.pixmap(QSize(32, 32)).toImage().convertToFormat(QImage::Format_ARGB32);
}

int opaquePixels(const QImage& image) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) count += qAlpha(image.pixel(x, y)) > 0 ? 1 : 0;
    return count;
}

mac::Image cardIconSolid(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    mac::Image image;
    image.width = image.height = 32;
    for (int i = 0; i < 32 * 32; ++i) image.rgba.insert(image.rgba.end(), {r, g, b, 255});
    return image;
}

TEST(CardIconsTest, KindsShowTheirApplicationWhereInstalledElseATintedSymbolAndNeverABlank) {
    mac::SimulatedMac sim;
    mac::ScopedSystem installed{sim};
    sim.simulatedLaunchServices().installBundle(
        {"/Applications/Microsoft Word.app", "com.microsoft.Word", "Microsoft Word", {}, {}, cardIconSolid(40, 90, 200)});
    EXPECT_EQ(pixels(kindIcon(OfficeKind::word)).pixelColor(16, 16), QColor(40, 90, 200));
    EXPECT_EQ(pixels(bundleIcon("com.microsoft.Word")).pixelColor(16, 16), QColor(40, 90, 200));
    for (const OfficeKind kind : allOfficeKinds) {
        SCOPED_TRACE(std::string(toString(kind)));
        EXPECT_GT(opaquePixels(pixels(kindIcon(kind))), 20);
    }
    for (const DocumentGroup& group : DocumentGroup::allCases()) {
        SCOPED_TRACE(group.rawValue());
        EXPECT_GT(opaquePixels(pixels(groupIcon(group))), 20);
    }
    EXPECT_GT(opaquePixels(pixels(groupIcon(DocumentGroup::custom(Uuid::random())))), 20);
    // An application Launch Services does not know: the generic application picture.
    EXPECT_GT(opaquePixels(pixels(bundleIcon("com.example.Gone"))), 20);
    EXPECT_GT(opaquePixels(pixels(bundleIcon(""))), 20);
}

}  // namespace
}  // namespace zorlan::ui
