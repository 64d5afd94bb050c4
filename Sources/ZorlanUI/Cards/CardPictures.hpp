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
    QIcon cardIcon;    // the card's own icon (the opening application's, or an application card's), or the kind's
    QImage thumbnail;  // null: none captured
};

QImage toImage(const mac::Image& image);
// The card icon: the card's own icon when the panel has one (cardPictureSource), otherwise the kind's picture.
QIcon cardIcon(const OfficeDocument& card, const std::optional<mac::Image>& openingIcon);
// The pictures of a card from their plain values (cardPictureSource).
CardPictures cardPictures(const OfficeDocument& card, const CardPictureSource& source);

}  // namespace zorlan::ui
