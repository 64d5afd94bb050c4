#include <gtest/gtest.h>

#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QSvgRenderer>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "MacPlatform/Simulated/ScenarioLoader.hpp"
#include "MacPlatform/Simulated/SimulatedLaunchServices.hpp"
#include "MacPlatform/Simulated/SimulatedMac.hpp"
#include "Support/ViewTestKit.hpp"
#include "Zorlan/Controls/SidebarHeaderModel.hpp"
#include "ZorlanFoundation/MainExecutor.hpp"
#include "ZorlanFoundation/Resources.hpp"
#include "ZorlanUI/Kit/CardIcons.hpp"
#include "ZorlanUI/Kit/Icons.hpp"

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

// Only the images symbol takes its kind's colour: a kind whose application is not installed shows the plain
// document symbol.
TEST(CardIconsTest, KindsShowTheirApplicationWhereInstalledElseAPlainDocumentSymbolAndNeverABlank) {
    mac::SimulatedMac sim;
    mac::ScopedSystem installed{sim};
    sim.simulatedLaunchServices().installBundle(
        {"/Applications/Microsoft Word.app", "com.microsoft.Word", "Microsoft Word", {}, {}, cardIconSolid(40, 90, 200)});
    EXPECT_EQ(pixels(kindIcon(OfficeKind::word)).pixelColor(16, 16), QColor(40, 90, 200));
    for (const OfficeKind kind : {OfficeKind::excel, OfficeKind::keynote, OfficeKind::sublime}) {
        SCOPED_TRACE(std::string(toString(kind)));
        EXPECT_EQ(pixels(kindIcon(kind)), pixels(symbolIcon("doc.text")));
    }
    EXPECT_NE(pixels(kindIcon(OfficeKind::images)), pixels(symbolIcon("photo.fill")));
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

// The icon painted into a square of `side` points on a device of `ratio` pixels per point, as a view paints it.
QImage paintedAt(const QIcon& icon, int side, qreal ratio) {
    const int pixels = static_cast<int>(side * ratio);
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        icon.paint(&painter, QRect(0, 0, side, side));
    }
    image.setDevicePixelRatio(1);
    return image;
}

// A drawing rendered straight at `pixels` × `pixels`: what a sharp picture of that size is.
QImage renderedAt(const std::string& file, int pixels) {
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    QSvgRenderer(QString::fromStdString(file)).render(&painter, QRectF(0, 0, pixels, pixels));
    return image;
}

// The share of pixels whose colour or coverage differs clearly: a measure of "tells apart at a glance".
double differingShare(const QImage& a, const QImage& b) {
    int differing = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            differing += std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                   std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))}) > 48;
        }
    return static_cast<double>(differing) / (a.width() * a.height());
}

// How far apart two pictures are at most, channel by channel.
int largestDifference(const QImage& a, const QImage& b) {
    int largest = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            largest = std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    return largest;
}

// The demo's applications and the kinds of its cards each look their own wherever the panel shows them (cards,
// tiles, group headers, the jump row, the menu of applications to open a document in, the minimap), at every size
// those draw them, and sharp: a drawing is rendered at the size asked for in device pixels, never a small picture
// stretched.
TEST(CardIconsTest, TheDemosApplicationsAndKindsLookTheirOwnAndSharpAtEverySizeThePanelDraws) {
    ManualExecutor executor;
    mac::SimulatedMac sim;
    mac::ScopedSystem installed{sim};
    const auto loaded = mac::loadScenarioFile(sim, (resourceFolder() / "Scenarios" / "demo.json").string());
    ASSERT_TRUE(loaded) << loaded.error().description();
    const std::string pictures = (resourceFolder() / "Scenarios" / "icons").string();
    const auto documentIcon = [](const char* path) {
        return imageIcon(*mac::System::current().launchServices().iconForFile(path));
    };
    const struct {
        const char* name;
        std::function<QIcon()> icon;
        const char* picture;
    } shown[] = {
        {"a Word card", [] { return kindIcon(OfficeKind::word); }, "word.svg"},
        {"the Word group", [] { return groupIcon(DocumentGroup::word()); }, "word.svg"},
        {"an Excel card", [] { return kindIcon(OfficeKind::excel); }, "excel.svg"},
        {"a PDF card", [] { return kindIcon(OfficeKind::pdf); }, "pdf.svg"},
        {"the PDF group", [] { return groupIcon(DocumentGroup::pdf()); }, "pdf.svg"},
        {"a text card", [] { return kindIcon(OfficeKind::text); }, "textedit.svg"},
        {"Preview", [] { return applicationIcon("/System/Applications/Preview.app"); }, "preview.svg"},
        {"Finder", [] { return applicationIcon(ActionControlsModel::finderPath); }, "finder.svg"},
        {"a Word document", [&] { return documentIcon("/Users/me/Отчёт.docx"); }, "docx.svg"},
        {"a spreadsheet", [&] { return documentIcon("/Users/me/Бюджет.xlsx"); }, "xlsx.svg"},
        {"a text file", [&] { return documentIcon("/Users/me/Заметки.txt"); }, "txt.svg"},
    };
    // The sizes in points of the cards (12, 14, 16, 28), the group header (13), the jump row (14), menus (16),
    // settings rows (17), the minimap (22) and the application tiles (40).
    for (const int side : {12, 13, 14, 16, 17, 22, 28, 40})
        for (const qreal ratio : {1.0, 2.0}) {
            SCOPED_TRACE(std::to_string(side) + " points at " + std::to_string(static_cast<int>(ratio)) + "x");
            const int pixels = static_cast<int>(side * ratio);
            std::vector<std::pair<std::string, QImage>> distinct;  // one per picture
            for (const auto& c : shown) {
                SCOPED_TRACE(c.name);
                const QImage painted = paintedAt(c.icon(), side, ratio);
                const QImage sharp = renderedAt(pictures + "/" + c.picture, pixels);
                EXPECT_LE(largestDifference(painted, sharp), 2) << "not the picture rendered at its size";
                if (std::none_of(distinct.begin(), distinct.end(), [&](const auto& d) { return d.first == c.picture; }))
                    distinct.emplace_back(c.picture, painted);
            }
            for (std::size_t i = 0; i < distinct.size(); ++i)
                for (std::size_t j = i + 1; j < distinct.size(); ++j)
                    EXPECT_GE(differingShare(distinct[i].second, distinct[j].second), 0.15)
                        << distinct[i].first << " and " << distinct[j].first << " look alike: "
                        << differingShare(distinct[i].second, distinct[j].second);
        }

    // All of them at the panel's sizes, at 1x and beside it at 2x (twice as large), for a person to look at.
    const std::vector<int> sides{12, 13, 14, 16, 22, 28, 40};
    const auto sheetAt = [&](qreal ratio) {
        QImage sheet(static_cast<int>(200 * ratio), static_cast<int>((8 + 11 * 48) * ratio),
                     QImage::Format_ARGB32_Premultiplied);
        sheet.setDevicePixelRatio(ratio);
        sheet.fill(QColor(0xF2, 0xF2, 0xF4));
        QPainter painter(&sheet);
        int y = 8;
        for (const auto& c : shown) {
            int x = 8;
            const QIcon icon = c.icon();
            for (const int side : sides) {
                icon.paint(&painter, QRect(x, y + (40 - side) / 2, side, side));
                x += side + 6;
            }
            y += 48;
        }
        painter.end();
        sheet.setDevicePixelRatio(1);
        return sheet;
    };
    const QImage single = sheetAt(1), twice = sheetAt(2);
    QImage both(single.width() + twice.width(), twice.height(), QImage::Format_ARGB32_Premultiplied);
    both.fill(Qt::white);
    {
        QPainter painter(&both);
        painter.drawImage(0, 0, single);
        painter.drawImage(single.width(), 0, twice);
    }
    QLabel gallery;
    gallery.setPixmap(QPixmap::fromImage(both));
    gallery.resize(both.size());
    testing::screenshot(gallery, "CardIcons", "demo-pictures-at-panel-sizes");
}

}  // namespace
}  // namespace zorlan::ui
