#include "ZorlanUI/Kit/Icons.hpp"

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <QWidget>

#include <fstream>
#include <functional>
#include <set>
#include <string>

#include "MacPlatform/HostSystem.hpp"
#include "MacPlatform/Simulated/SimulatedLaunchServices.hpp"
#include "MacPlatform/Simulated/SimulatedMac.hpp"
#include "Support/FileTestSupport.hpp"
#include "Support/ViewTestKit.hpp"
#include "ZorlanFoundation/Logger.hpp"

namespace zorlan::ui {
namespace {

QImage iconPixels(const QIcon& icon, int side = 32) {
    return icon.pixmap(QSize(side, side)).toImage().convertToFormat(QImage::Format_ARGB32);
}

int iconOpaquePixels(const QImage& image) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) count += qAlpha(image.pixel(x, y)) > 0 ? 1 : 0;
    return count;
}

// The files of the icon theme by their names without extension ("edit-copy-symbolic"), wherever Qt looks for
// themes.
std::set<std::string> filesOfTheme(const QString& theme) {
    std::set<std::string> names;
    for (const QString& root : QIcon::themeSearchPaths()) {
        QDirIterator files(root + "/" + theme, {"*.svg", "*.png"}, QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QString name = QFileInfo(files.next()).fileName();
            name.chop(4);
            if (name.endsWith(".symbolic")) name.chop(9);  // the rendered sizes of a symbolic icon
            names.insert(name.toStdString());
        }
    }
    return names;
}

// A table that names an icon the theme does not have (a typo, a name of another theme) would draw stand-ins.
TEST(IconsTest, EverySymbolOfTheTableIsAnIconOfTheTheme) {
    ensureIconTheme();
    EXPECT_EQ(QIcon::themeName(), "Adwaita");
    const std::set<std::string> adwaita = filesOfTheme("Adwaita");
    ASSERT_FALSE(adwaita.empty()) << "the Adwaita icon theme is not installed";
    LogCapture log;
    std::set<std::string_view> symbols;
    for (const SymbolPicture& row : symbolTable()) {
        SCOPED_TRACE(std::string(row.symbol));
        EXPECT_TRUE(symbols.insert(row.symbol).second) << "listed twice";
        EXPECT_TRUE(adwaita.contains(std::string(row.themeName))) << row.themeName;
        EXPECT_TRUE(row.themeName.ends_with("-symbolic")) << "a tint needs a one-colour icon";
        EXPECT_GT(iconOpaquePixels(iconPixels(symbolIcon(std::string(row.symbol)), 16)), 0);
    }
    EXPECT_TRUE(log.messages("Icons").empty());
}

TEST(IconsTest, ATintRecoloursTheSymbolAndKeepsItsShape) {
    const QImage plain = iconPixels(symbolIcon("trash"));
    const QImage red = iconPixels(symbolIcon("trash", QColor(255, 0, 0)));
    ASSERT_EQ(plain.size(), red.size());
    int drawn = 0;
    for (int y = 0; y < plain.height(); ++y)
        for (int x = 0; x < plain.width(); ++x) {
            const QRgb before = plain.pixel(x, y);
            const QRgb after = red.pixel(x, y);
            ASSERT_EQ(qAlpha(after), qAlpha(before)) << x << "," << y;
            if (qAlpha(after) < 128) continue;
            ++drawn;
            EXPECT_GT(qRed(after), 240);
            EXPECT_LT(qGreen(after), 16);
            EXPECT_LT(qBlue(after), 16);
            EXPECT_LT(qRed(before), 128);  // the theme draws it dark
        }
    EXPECT_GT(drawn, 20);
    // Each tint is its own picture; the untinted one stays as it was.
    EXPECT_NE(iconPixels(symbolIcon("trash", QColor(0, 0, 255))), red);
    EXPECT_EQ(iconPixels(symbolIcon("trash")), plain);
}

TEST(IconsTest, ASlashedSymbolIsItsThemeIconStruckThrough) {
    const QImage pin = iconPixels(symbolIcon("pin"), 64);
    const QImage unpin = iconPixels(symbolIcon("pin.slash"), 64);
    EXPECT_NE(pin, unpin);
    // The slash runs through the corners, where the pin itself leaves the picture empty.
    EXPECT_EQ(qAlpha(pin.pixel(10, 10)), 0);
    EXPECT_GT(qAlpha(unpin.pixel(10, 10)), 128);
}

// What cannot be found is a framed letter, never an empty control, and the log says so once per picture.
TEST(IconsTest, AMissingPictureIsAFramedLetterLoggedOnce) {
    LogCapture log;
    const struct {
        const char* name;
        std::function<QIcon()> icon;
        const char* logged;
    } cases[] = {
        {"a symbol the table lacks", [] { return symbolIcon("questionmark.app.dashed"); },
         "no picture for the symbol \"questionmark.app.dashed\"; drawing a stand-in"},
        {"a theme icon the theme lacks", [] { return imageIcon(mac::Image::named("no-such-icon")); },
         "no picture for the theme icon \"no-such-icon\"; drawing a stand-in"},
        {"a picture file that is not there", [] { return imageIcon(mac::Image::file("/nonexistent/Tool.png")); },
         "no picture for the picture file \"/nonexistent/Tool.png\"; drawing a stand-in"},
        {"pixels that do not fill the picture",
         [] {
             return imageIcon(mac::Image{2, 2, {0, 0, 0, 255}});
         },
         "no picture for a picture of 2 × 2 pixels; drawing a stand-in"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t before = log.messages("Icons").size();
        const QImage first = iconPixels(c.icon(), 64);
        const QImage again = iconPixels(c.icon(), 64);
        EXPECT_EQ(first, again);
        // The frame: its edge is drawn, the middle of its side is not the letter.
        EXPECT_GT(qAlpha(first.pixel(32, 0)), 0);
        EXPECT_GT(qAlpha(first.pixel(0, 32)), 0);
        EXPECT_EQ(qAlpha(first.pixel(8, 32)), 0);
        EXPECT_GT(iconOpaquePixels(first.copy(16, 16, 32, 32)), 40);  // the letter
        const auto messages = log.messages("Icons");
        ASSERT_EQ(messages.size(), before + 1);
        EXPECT_EQ(messages.back(), c.logged);
    }
    // A tinted stand-in is drawn in the tint and not logged again.
    const QImage tinted = iconPixels(symbolIcon("questionmark.app.dashed", QColor(0, 128, 0)), 64);
    EXPECT_EQ(tinted.pixel(32, 0), qRgb(0, 128, 0));
    EXPECT_EQ(log.messages("Icons").size(), std::size(cases));
}

// Application and type icons come from the platform's Launch Services; the views draw what it names.
class PlatformIconsTest : public ::testing::Test {
public:
    mac::SimulatedMac sim;
    mac::ScopedSystem installed{sim};
    mac::SimulatedLaunchServices& services = sim.simulatedLaunchServices();
    testing::TemporaryDirectory dir;

    static QImage theme(const char* name) { return iconPixels(QIcon::fromTheme(name)); }
};

TEST_F(PlatformIconsTest, ApplicationsShowTheirThemeIconOrPictureFile) {
    ensureIconTheme();
    // A picture file: a 32 × 32 square, orange with a blue quarter.
    const QString png = QString::fromStdString((dir.path() / "Tool.png").string());
    QImage square(32, 32, QImage::Format_ARGB32);
    square.fill(QColor(255, 128, 0));
    QPainter(&square).fillRect(0, 0, 16, 16, QColor(0, 0, 255));
    ASSERT_TRUE(square.save(png));
    // And a drawing.
    const std::string svg = (dir.path() / "Mark.svg").string();
    std::ofstream(svg) << R"(<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16">)"
                          R"(<rect x="0" y="0" width="16" height="8" fill="#00ff00"/></svg>)";

    services.installBundle({"/Applications/TextEdit.app",
                            "com.apple.TextEdit",
                            "TextEdit",
                            {},
                            {},
                            mac::Image::named("accessories-text-editor")});
    services.installBundle(
        {"/Applications/Tool.app", "com.example.tool", "Tool", {}, {}, mac::Image::file(png.toStdString())});
    services.installBundle({"/Applications/Mark.app", "com.example.mark", "Mark", {}, {}, mac::Image::file(svg)});
    services.installBundle({"/Applications/Plain.app", "com.example.plain", "Plain", {}, {}});

    LogCapture log;
    // At a size the theme stores (24 and 48): that picture as it is.
    EXPECT_EQ(iconPixels(applicationIcon("/Applications/TextEdit.app"), 48),
              iconPixels(QIcon::fromTheme("accessories-text-editor"), 48));
    EXPECT_EQ(iconPixels(applicationIcon("/Applications/Tool.app")), square);
    const QImage mark = iconPixels(applicationIcon("/Applications/Mark.app"), 64);
    EXPECT_EQ(mark.pixel(32, 8), qRgb(0, 255, 0));  // drawn at the size asked for, not scaled up
    EXPECT_EQ(qAlpha(mark.pixel(32, 56)), 0);
    EXPECT_EQ(iconPixels(applicationIcon("/Applications/Plain.app")), theme(mac::kGenericApplicationIcon));
    EXPECT_EQ(iconPixels(contentTypeIcon("public.folder")), theme("folder"));
    EXPECT_EQ(iconPixels(contentTypeIcon("com.example.unknown")), theme(mac::kGenericDocumentIcon));
    EXPECT_TRUE(log.messages("Icons").empty());

    // Pixels the platform captured are shown as they are.
    const QImage two = iconPixels(imageIcon(mac::Image{2, 1, {255, 0, 0, 255, 0, 0, 255, 255}}), 2);
    EXPECT_EQ(two.pixel(0, 0), qRgb(255, 0, 0));
    EXPECT_EQ(two.pixel(1, 0), qRgb(0, 0, 255));
}

TEST(IconsTest, APlatformWithoutIconsShowsTheGenericPictures) {
    mac::HostSystem host;  // knows no applications and draws no icons
    mac::ScopedSystem installed{host};
    ensureIconTheme();
    EXPECT_EQ(iconPixels(applicationIcon("/Applications/Tool.app")), iconPixels(QIcon::fromTheme("application-x-executable")));
    EXPECT_EQ(iconPixels(contentTypeIcon("com.adobe.pdf")), iconPixels(QIcon::fromTheme("application-x-generic")));
}

// Every symbol of the table beside its name, plain and tinted, for a person to look at.
// A type icon the theme stores at a few sizes only is drawn at exactly the size asked for, in device pixels, from
// a larger stored picture scaled down rather than a smaller one stretched (which blurs).
TEST(IconsTest, StoredPicturesAreDrawnSharpAtEverySizeAndPixelRatio) {
    ensureIconTheme();
    const QIcon icon = imageIcon(mac::Image::named("x-office-document"));  // 16, 22, 24, 32, 48, 512 in the theme
    for (const int side : {20, 28, 40, 56, 100}) {
        SCOPED_TRACE(side);
        EXPECT_EQ(icon.pixmap(QSize(side, side), 1.0).size(), QSize(side, side));
        for (const qreal ratio : {1.0, 2.0}) {
            SCOPED_TRACE(ratio);
            const int pixels = static_cast<int>(side * ratio);
            QImage painted(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
            painted.setDevicePixelRatio(ratio);
            painted.fill(Qt::transparent);
            {
                QPainter painter(&painted);
                icon.paint(&painter, QRect(0, 0, side, side));
            }
            QImage expected = icon.pixmap(QSize(pixels, pixels), 1.0).toImage();
            expected = expected.convertToFormat(QImage::Format_ARGB32_Premultiplied);
            expected.setDevicePixelRatio(ratio);
            EXPECT_EQ(painted, expected);
        }
    }
}

// The document picture at card sizes: the program's drawing above, the theme's own below, for a person to compare.
TEST(IconsTest, GalleryOfStoredPictureSizes) {
    ensureIconTheme();
    const QIcon ours = imageIcon(mac::Image::named("x-office-document"));
    const QIcon theirs = QIcon::fromTheme("x-office-document");
    QImage sheet(280, 130, QImage::Format_ARGB32_Premultiplied);
    sheet.fill(Qt::white);
    {
        QPainter painter(&sheet);
        int x = 4;
        for (const int side : {20, 28, 40, 56}) {
            ours.paint(&painter, QRect(x, 4, side, side));
            theirs.paint(&painter, QRect(x, 68, side, side));
            x += side + 12;
        }
    }
    QLabel gallery;
    gallery.setPixmap(QPixmap::fromImage(sheet));
    gallery.resize(sheet.size());
    testing::screenshot(gallery, "Icons", "stored-picture-sizes");
}

TEST(IconsTest, GalleryOfSymbols) {
    QWidget gallery;
    gallery.setObjectName("symbol-gallery");
    auto* grid = new QGridLayout(&gallery);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(4);
    const auto symbols = symbolTable();
    const int rows = static_cast<int>((symbols.size() + 2) / 3);
    for (int i = 0; i < static_cast<int>(symbols.size()); ++i) {
        const std::string symbol(symbols[static_cast<std::size_t>(i)].symbol);
        const int row = i % rows;
        const int column = (i / rows) * 4;
        auto* plain = new QLabel;
        plain->setPixmap(symbolIcon(symbol).pixmap(16, 16));
        auto* tinted = new QLabel;
        tinted->setPixmap(symbolIcon(symbol, QColor(0, 122, 255)).pixmap(16, 16));
        auto* large = new QLabel;
        large->setPixmap(symbolIcon(symbol, QColor(255, 149, 0)).pixmap(24, 24));
        auto* name = new QLabel(QString::fromStdString(symbol));
        grid->addWidget(plain, row, column);
        grid->addWidget(tinted, row, column + 1);
        grid->addWidget(large, row, column + 2);
        grid->addWidget(name, row, column + 3);
    }
    // A stand-in and the generic pictures at the foot.
    const int foot = rows;
    auto* missing = new QLabel;
    missing->setPixmap(symbolIcon("questionmark.app.dashed").pixmap(24, 24));
    grid->addWidget(missing, foot, 0);
    grid->addWidget(new QLabel("not in the table"), foot, 3);
    auto* application = new QLabel;
    application->setPixmap(imageIcon(mac::Image::named(mac::kGenericApplicationIcon)).pixmap(32, 32));
    grid->addWidget(application, foot, 4);
    auto* document = new QLabel;
    document->setPixmap(imageIcon(mac::Image::named(mac::kGenericDocumentIcon)).pixmap(32, 32));
    grid->addWidget(document, foot, 5);
    grid->addWidget(new QLabel("generic application, document"), foot, 7);
    gallery.resize(gallery.sizeHint());
    const QImage shot = testing::screenshot(gallery, "Icons", "symbols");
    EXPECT_GT(shot.width(), 400);
}

}  // namespace
}  // namespace zorlan::ui
