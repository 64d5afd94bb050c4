#pragma once

#include <QIcon>
#include <QImage>

#include <optional>

#include "MacPlatform/ScreenCapture.hpp"
#include "Zorlan/Controls/CardCell.hpp"
#include "ZorlanCore/OfficeDocument.hpp"

namespace zorlan::ui {

// The pictures a card draws; the cards themselves carry none.
struct CardPictures {
    QIcon cardIcon;    // the opening application's icon, the application's own, or the kind's
    QImage thumbnail;  // null: none captured
};

QImage toImage(const mac::Image& image);
// The card icon: the icon of the application chosen to open the saved file when there is one; for an application
// card the application's own icon by its bundle identifier; otherwise the kind's picture.
QIcon cardIcon(const OfficeDocument& card, const std::optional<mac::Image>& openingIcon);
// The pictures of a card from their plain values (cardPictureSource).
CardPictures cardPictures(const OfficeDocument& card, const CardPictureSource& source);

}  // namespace zorlan::ui
