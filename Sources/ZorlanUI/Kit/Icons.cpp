#include "ZorlanUI/Kit/Icons.hpp"

#include <QApplication>
#include <QFileInfo>
#include <QFont>
#include <QGuiApplication>
#include <QIconEngine>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QStandardPaths>
#include <QStringList>
#include <QStyle>
#include <QStyleOption>
#include <QSvgRenderer>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <set>
#include <unordered_map>

#include "MacPlatform/LaunchServices.hpp"
#include "MacPlatform/System.hpp"
#include "ZorlanFoundation/Logger.hpp"

namespace zorlan::ui {

namespace {

// The theme the program's pictures are chosen from; Debian's adwaita-icon-theme has every name below.
constexpr const char* kThemeName = "Adwaita";
// What the platform shows when it has nothing better.
constexpr const char* kGenericApplication = "application-x-executable";
constexpr const char* kGenericDocument = "application-x-generic";

// The symbols the views use and the theme icon each is drawn with, by symbol name. The symbolic (one-colour)
// icons take a tint.
constexpr SymbolPicture kSymbols[] = {
    {"arrow.clockwise", "view-refresh-symbolic"},
    {"arrow.down.left.and.arrow.up.right", "view-fullscreen-symbolic"},
    {"arrow.left", "go-previous-symbolic"},
    {"arrow.left.and.right", "object-flip-horizontal-symbolic"},
    {"arrow.right", "go-next-symbolic"},
    {"arrow.right.arrow.left", "network-transmit-receive-symbolic"},
    {"checkmark.circle", "selection-mode-symbolic"},
    {"checkmark.circle.fill", "emblem-default-symbolic"},
    {"chevron.down", "go-down-symbolic"},
    {"chevron.right", "go-next-symbolic"},
    {"circle", "radio-symbolic"},
    {"doc.on.doc", "edit-copy-symbolic"},
    {"doc.text", "text-x-generic-symbolic"},
    {"doc.text.fill", "x-office-document-symbolic"},
    {"ellipsis", "view-more-horizontal-symbolic"},
    {"ellipsis.circle", "view-more-symbolic"},
    {"envelope", "mail-unread-symbolic"},
    {"exclamationmark.bubble", "user-available-symbolic"},
    {"exclamationmark.circle.fill", "emblem-important-symbolic"},
    {"exclamationmark.triangle", "dialog-warning-symbolic"},
    {"gearshape", "emblem-system-symbolic"},
    {"info.circle", "help-about-symbolic"},
    {"iphone", "phone-apple-iphone-symbolic"},
    {"line.3.horizontal", "open-menu-symbolic"},
    {"macwindow", "focus-windows-symbolic"},
    {"minus.square", "checkbox-mixed-symbolic"},
    {"person.crop.circle", "avatar-default-symbolic"},
    {"photo", "image-x-generic-symbolic"},
    {"photo.fill", "emblem-photos-symbolic"},
    {"pin", "view-pin-symbolic"},
    {"pin.fill", "view-pin-symbolic"},
    {"pin.slash", "view-pin-symbolic", true},
    {"plus", "list-add-symbolic"},
    {"rectangle", "tablet-symbolic"},
    {"rectangle.dashed", "edit-select-all-symbolic"},
    {"rectangle.grid.1x2", "view-list-symbolic"},
    {"rectangle.on.rectangle.fill", "x-office-presentation-symbolic"},
    {"rectangle.split.2x1", "view-dual-symbolic"},
    {"rectangle.split.3x1", "preferences-desktop-multitasking-symbolic"},
    {"sidebar.left", "sidebar-show-symbolic"},
    {"sidebar.right", "sidebar-show-right-symbolic"},
    {"square.and.arrow.up", "send-to-symbolic"},
    {"square.grid.2x2", "view-grid-symbolic"},
    {"square.grid.2x2.fill", "view-grid-symbolic"},
    {"square.grid.3x3", "view-app-grid-symbolic"},
    {"tablecells.fill", "x-office-spreadsheet-symbolic"},
    {"trash", "user-trash-symbolic"},
    {"wifi.slash", "network-wireless-disabled-symbolic"},
    {"xmark", "window-close-symbolic"},
};

// More icons than the views show at once; past it the cache starts again.
constexpr std::size_t kCacheLimit = 256;

const Logger& logger() {
    static const Logger log("com.zorlan.app", "Icons");
    return log;
}

// Says once per process that a picture is missing, however often it is asked for.
void logMissingOnce(const std::string& what) {
    static std::set<std::string> logged;
    if (logged.size() >= 1024) logged.clear();  // a stream of distinct names must not grow without end
    if (logged.insert(what).second) logger().error("no picture for " + what + "; drawing a stand-in");
}

QIcon cached(const std::string& key, const std::function<QIcon()>& make) {
    static std::unordered_map<std::string, QIcon> icons;
    if (const auto found = icons.find(key); found != icons.end()) return found->second;
    if (icons.size() >= kCacheLimit) icons.clear();
    return icons.emplace(key, make()).first->second;
}

// The stand-in for a missing picture: the first letter of its name in a rounded frame, at a few sizes so it stays
// sharp.
QIcon drawnLetter(const std::string& name, const QColor& tint) {
    const QColor ink = tint.isValid() ? tint : QGuiApplication::palette().color(QPalette::WindowText);
    const QString letter = name.empty() ? QStringLiteral("?") : QString::fromStdString(name).left(1).toUpper();
    QIcon icon;
    for (const int side : {16, 32, 64}) {
        QPixmap picture(side, side);
        picture.fill(Qt::transparent);
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing);
        const qreal pen = std::max(1.0, side / 16.0);
        painter.setPen(QPen(ink, pen));
        painter.drawRoundedRect(QRectF(pen / 2, pen / 2, side - pen, side - pen), side / 5.0, side / 5.0);
        QFont font = QGuiApplication::font();
        font.setPixelSize(side * 9 / 16);
        font.setBold(true);
        painter.setFont(font);
        painter.drawText(QRectF(0, 0, side, side), Qt::AlignCenter, letter);
        painter.end();
        icon.addPixmap(picture);
    }
    return icon;
}

// The theme's icon of exactly that name; null when the theme has none (never a shorter name's icon).
QIcon themed(const std::string& name) {
    ensureIconTheme();
    const QString themeName = QString::fromStdString(name);
    if (name.empty() || !QIcon::hasThemeIcon(themeName)) return QIcon();
    return QIcon::fromTheme(themeName);
}

QIcon fromFile(const std::string& path) {
    const QString file = QString::fromStdString(path);
    const QFileInfo info(file);
    if (!info.isFile() || !info.isReadable()) return QIcon();
    if (info.suffix().compare(QStringLiteral("svg"), Qt::CaseInsensitive) == 0) {
        // Drawn at whatever size is asked for.
        if (!QSvgRenderer(file).isValid()) return QIcon();
        return QIcon(file);
    }
    QImageReader reader(file);
    const QImage image = reader.read();
    if (image.isNull()) return QIcon();
    return QIcon(QPixmap::fromImage(image));
}

QIcon fromPixels(const mac::Image& image) {
    if (image.width <= 0 || image.height <= 0) return QIcon();
    const auto expected = static_cast<std::uint64_t>(image.width) * static_cast<std::uint64_t>(image.height) * 4;
    if (image.rgba.size() != expected) return QIcon();
    QImage pixels(image.width, image.height, QImage::Format_RGBA8888);
    if (pixels.isNull()) return QIcon();
    const auto rowBytes = static_cast<std::size_t>(image.width) * 4;
    for (int row = 0; row < image.height; ++row)
        std::memcpy(pixels.scanLine(row), image.rgba.data() + static_cast<std::size_t>(row) * rowBytes, rowBytes);
    return QIcon(QPixmap::fromImage(pixels));
}

// A theme icon recoloured: the tint replaces every colour and keeps the shape (composition "source in"), at
// whatever size is asked for; disabled and selected forms come from the style as for any icon.
class TintedIconEngine final : public QIconEngine {
public:
    TintedIconEngine(QIcon base, QColor tint, bool struck) : base_(std::move(base)), tint_(tint), struck_(struck) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        QPixmap picture = pixmap(rect.size() * ratio, mode, state);
        picture.setDevicePixelRatio(ratio);
        painter->drawPixmap(rect, picture);
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        QImage image = base_.pixmap(size, QIcon::Normal, state).toImage();
        if (image.isNull()) return QPixmap();
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        if (struck_) strike(painter, image.rect());
        if (tint_.isValid()) {
            painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
            painter.fillRect(image.rect(), tint_);
        }
        painter.end();
        QPixmap result = QPixmap::fromImage(image);
        if (mode != QIcon::Normal)
            if (const QStyle* style = QApplication::style()) {
                QStyleOption option;
                result = style->generatedIconPixmap(mode, result, &option);
            }
        return result;
    }

    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return base_.actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
        return base_.availableSizes(mode, state);
    }
    QString key() const override { return QStringLiteral("ZorlanTinted"); }
    QIconEngine* clone() const override { return new TintedIconEngine(*this); }

private:
    // A slash from the top left to the bottom right, with a clear margin along it so it reads over the picture.
    static void strike(QPainter& painter, const QRect& area) {
        const qreal width = std::max(1.0, area.width() / 10.0);
        const QLineF line(area.left() + width, area.top() + width, area.right() - width, area.bottom() - width);
        painter.setCompositionMode(QPainter::CompositionMode_Clear);
        painter.setPen(QPen(Qt::black, width * 3, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(line);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.setPen(QPen(QColor(0x2e, 0x34, 0x36), width, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(line);
    }

    QIcon base_;
    QColor tint_;
    bool struck_ = false;
};

// A picture that exists at a few fixed sizes (theme icons, picture files, captured pixels), drawn at exactly the
// size asked for, in device pixels: from the smallest stored size that covers it, scaled down smoothly, never from
// a smaller one scaled up, which blurs.
class SharpIconEngine final : public QIconEngine {
public:
    explicit SharpIconEngine(QIcon base) : base_(std::move(base)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        QPixmap picture = pixmap(rect.size() * ratio, mode, state);
        if (picture.isNull()) return;
        picture.setDevicePixelRatio(ratio);
        const QSizeF shown = QSizeF(picture.size()) / ratio;
        const QPointF corner(rect.x() + (rect.width() - shown.width()) / 2,
                             rect.y() + (rect.height() - shown.height()) / 2);
        painter->save();
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        painter->drawPixmap(QRectF(corner, shown), picture, QRectF(picture.rect()));
        painter->restore();
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        const QSize source = sourceSize(size, state);
        if (!source.isValid()) return base_.pixmap(size, 1.0, mode, state);
        QPixmap picture = base_.pixmap(source, 1.0, mode, state);
        picture.setDevicePixelRatio(1.0);
        const QSize fitted = picture.size().scaled(size, Qt::KeepAspectRatio);
        if (picture.isNull() || picture.size() == fitted || fitted.isEmpty()) return picture;
        return picture.scaled(fitted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }

    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        const QSize source = sourceSize(size, state);
        if (!source.isValid()) return base_.actualSize(size, mode, state);
        return base_.pixmap(source, 1.0, QIcon::Normal, state).size().scaled(size, Qt::KeepAspectRatio);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
        return base_.availableSizes(mode, state);
    }
    QString key() const override { return QStringLiteral("ZorlanSharp"); }
    QIconEngine* clone() const override { return new SharpIconEngine(*this); }
    bool isNull() override { return base_.isNull(); }

private:
    // The smallest stored size that covers the one wanted, else the largest; invalid when none is stored.
    QSize sourceSize(const QSize& wanted, QIcon::State state) const {
        QSize best, largest;
        for (const QSize& stored : base_.availableSizes(QIcon::Normal, state)) {
            if (stored.width() * stored.height() > largest.width() * largest.height()) largest = stored;
            const bool covers = stored.width() >= wanted.width() && stored.height() >= wanted.height();
            if (covers && (!best.isValid() || stored.width() * stored.height() < best.width() * best.height()))
                best = stored;
        }
        return best.isValid() ? best : largest;
    }

    QIcon base_;
};

QIcon sharp(QIcon icon) {
    return icon.isNull() ? icon : QIcon(new SharpIconEngine(std::move(icon)));
}

const SymbolPicture* symbolPicture(std::string_view symbol) {
    const auto found = std::find_if(std::begin(kSymbols), std::end(kSymbols),
                                    [&](const SymbolPicture& row) { return row.symbol == symbol; });
    return found == std::end(kSymbols) ? nullptr : &*found;
}

// The name a missing file is known by: the last part of its path.
std::string fileName(const std::string& path) {
    return QFileInfo(QString::fromStdString(path)).fileName().toStdString();
}

}  // namespace

void ensureIconTheme() {
    static bool done = false;
    if (done) return;
    done = true;
    // Without a desktop (offscreen, a bare X server) Qt may know neither a theme nor where themes are installed:
    // they live in the "icons" folder of every data folder of the freedesktop base directories.
    QStringList searchPaths = QIcon::themeSearchPaths();
    for (const QString& data : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation)) {
        const QString icons = data + QStringLiteral("/icons");
        if (!searchPaths.contains(icons)) searchPaths.append(icons);
    }
    QIcon::setThemeSearchPaths(searchPaths);
    const QString current = QIcon::themeName();
    if (current.isEmpty() || current == QStringLiteral("hicolor")) QIcon::setThemeName(QString::fromLatin1(kThemeName));
    QIcon::setFallbackThemeName(QString::fromLatin1(kThemeName));
}

std::span<const SymbolPicture> symbolTable() {
    return kSymbols;
}

QIcon symbolIcon(const std::string& symbolName, const QColor& tint) {
    const std::string key =
        "symbol:" + symbolName + ":" + (tint.isValid() ? tint.name(QColor::HexArgb).toStdString() : "");
    return cached(key, [&] {
        const SymbolPicture* row = symbolPicture(symbolName);
        const QIcon base = row ? themed(std::string(row->themeName)) : QIcon();
        if (base.isNull()) {
            logMissingOnce("the symbol \"" + symbolName + "\"");
            return drawnLetter(symbolName, tint);
        }
        if (!tint.isValid() && !row->struck) return base;
        return QIcon(new TintedIconEngine(base, tint, row->struck));
    });
}

QIcon imageIcon(const mac::Image& image) {
    if (!image.iconName.empty())
        return cached("theme:" + image.iconName, [&] {
            QIcon icon = themed(image.iconName);
            if (!icon.isNull()) return sharp(std::move(icon));
            logMissingOnce("the theme icon \"" + image.iconName + "\"");
            return drawnLetter(image.iconName, QColor());
        });
    if (!image.iconFile.empty())
        return cached("file:" + image.iconFile, [&] {
            // A drawing is drawn at any size already.
            QIcon icon = fromFile(image.iconFile);
            const bool drawing = QFileInfo(QString::fromStdString(image.iconFile))
                                     .suffix()
                                     .compare(QStringLiteral("svg"), Qt::CaseInsensitive) == 0;
            if (!icon.isNull()) return drawing ? icon : sharp(std::move(icon));
            logMissingOnce("the picture file \"" + image.iconFile + "\"");
            return drawnLetter(fileName(image.iconFile), QColor());
        });
    QIcon icon = fromPixels(image);
    if (!icon.isNull()) return sharp(std::move(icon));
    logMissingOnce("a picture of " + std::to_string(image.width) + " × " + std::to_string(image.height) + " pixels");
    return drawnLetter("", QColor());
}

QIcon applicationIcon(const std::string& bundlePath) {
    const auto image = mac::System::current().launchServices().iconForFile(bundlePath);
    return image ? imageIcon(*image) : genericApplicationIcon();
}

QIcon genericApplicationIcon() {
    return imageIcon(mac::Image::named(kGenericApplication));
}

QIcon contentTypeIcon(const std::string& uniformType) {
    const auto image = mac::System::current().launchServices().iconForContentType(uniformType);
    return imageIcon(image ? *image : mac::Image::named(kGenericDocument));
}

}  // namespace zorlan::ui
