#include "ZorlanUI/Cards/CardPictures.hpp"

#include <cstring>

#include "Zorlan/Panel/WorkspaceController.hpp"
#include "ZorlanUI/Kit/CardIcons.hpp"
#include "ZorlanUI/Kit/Icons.hpp"

namespace zorlan::ui {

QImage toImage(const mac::Image& image) {
    if (!image.iconName.empty() || !image.iconFile.empty()) return imageIcon(image).pixmap(256).toImage();
    const auto bytes = static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4;
    if (image.width <= 0 || image.height <= 0 || image.rgba.size() != bytes) return QImage();
    QImage pixels(image.width, image.height, QImage::Format_RGBA8888);
    const auto rowBytes = static_cast<std::size_t>(image.width) * 4;
    for (int row = 0; row < image.height; ++row)
        std::memcpy(pixels.scanLine(row), image.rgba.data() + static_cast<std::size_t>(row) * rowBytes, rowBytes);
    return pixels;
}

QIcon cardIcon(const OfficeDocument& card, const std::optional<mac::Image>& openingIcon) {
    if (openingIcon) return imageIcon(*openingIcon);
    if (card.kind == OfficeKind::applications && card.applicationBundleID) return bundleIcon(*card.applicationBundleID);
    return kindIcon(card.kind);
}

CardPictures cardPictures(const WorkspaceController& controller, const OfficeDocument& card) {
    CardPictures pictures;
    std::optional<mac::Image> opening;
    if (card.openingApplication) opening = controller.openingApplications.icon(*card.openingApplication);
    pictures.cardIcon = cardIcon(card, opening);
    const auto& thumbnails = *controller.cardThumbnails;
    if (const auto found = thumbnails.find(card.id); found != thumbnails.end() && found->second) {
        pictures.thumbnail = toImage(*found->second);
    } else if (card.kind != OfficeKind::applications && card.kind != OfficeKind::folders) {
        const auto& images = *controller.savedSets.images;
        for (const auto& file : {card.savedFileID, card.pinnedFileID})
            if (file)
                if (const auto saved = images.find(*file); saved != images.end()) {
                    pictures.thumbnail = toImage(saved->second);
                    break;
                }
    }
    return pictures;
}

}  // namespace zorlan::ui
