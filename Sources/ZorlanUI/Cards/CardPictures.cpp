/*
 * Turns a card's plain picture values into Qt icons and images. cardPictures fills both fields of
 * the result: the icon through cardIcon, which prefers the opening icon to the kind's, and the
 * thumbnail through toImage, left null when the source has none.
 */
#include "ZorlanUI/Cards/CardPictures.hpp"

#include <cstring>

#include "ZorlanUI/Kit/CardIcons.hpp"
#include "ZorlanUI/Kit/Icons.hpp"

namespace zorlan::ui {

QImage toImage(const mac::Image& image) {
    if (!image.iconName.empty() || !image.iconFile.empty()) return imageIcon(image).pixmap(256).toImage();
    const auto bytes = static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4;
    // The buffer must match the size exactly, so a 2 by 3 picture needs 24 bytes; anything else
    // yields a null image before a byte is copied.
    if (image.width <= 0 || image.height <= 0 || image.rgba.size() != bytes) return QImage();
    QImage pixels(image.width, image.height, QImage::Format_RGBA8888);
    const auto rowBytes = static_cast<std::size_t>(image.width) * 4;
    for (int row = 0; row < image.height; ++row)
        std::memcpy(pixels.scanLine(row), image.rgba.data() + static_cast<std::size_t>(row) * rowBytes, rowBytes);
    return pixels;
}

QIcon cardIcon(const OfficeDocument& card, const std::optional<mac::Image>& openingIcon) {
    if (openingIcon) return imageIcon(*openingIcon);
    return kindIcon(card.kind);
}

CardPictures cardPictures(const OfficeDocument& card, const CardPictureSource& source) {
    CardPictures pictures;
    pictures.cardIcon = cardIcon(card, source.openingIcon);
    if (source.thumbnail) pictures.thumbnail = toImage(*source.thumbnail);
    return pictures;
}

}  // namespace zorlan::ui
