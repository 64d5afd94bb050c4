/*
 * Turns a platform image into PNG bytes by way of a QIcon painted on a transparent square bitmap.
 * Each step that can fail gives no value rather than an empty or partial picture.
 */
#include "ZorlanUI/Kit/RemoteIconRendering.hpp"

#include <QBuffer>
#include <QImage>
#include <QPainter>

#include "ZorlanUI/Kit/Icons.hpp"

namespace zorlan::ui {

RemoteIconRenderer qtRemoteIconRenderer() {
    return [](const mac::Image& image) -> std::optional<std::string> {
        constexpr int side = 64;
        const QIcon icon = imageIcon(image);
        if (icon.isNull()) return std::nullopt;
        QImage bitmap(side, side, QImage::Format_ARGB32);
        if (bitmap.isNull()) return std::nullopt;
        bitmap.fill(Qt::transparent);
        {
            // The inner scope ends the painter before the bitmap is encoded.
            QPainter painter(&bitmap);
            if (!painter.isActive()) return std::nullopt;
            icon.paint(&painter, QRect(0, 0, side, side));
        }
        QByteArray bytes;
        QBuffer buffer(&bytes);
        if (!buffer.open(QIODevice::WriteOnly) || !bitmap.save(&buffer, "PNG")) return std::nullopt;
        return bytes.toStdString();
    };
}

}  // namespace zorlan::ui
