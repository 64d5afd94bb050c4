#pragma once

#include <QIcon>
#include <QImage>

#include <optional>

#include "MacPlatform/ScreenCapture.hpp"
#include "Zorlan/Controls/CardCell.hpp"
#include "ZorlanCore/OfficeDocument.hpp"

namespace zorlan {
class WorkspaceController;
}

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
// The pictures of a card as the panel has them: the window's thumbnail by card id, else the saved file's picture by
// file id; the opening application's icon from the catalog.
CardPictures cardPictures(const WorkspaceController& controller, const OfficeDocument& card);

}  // namespace zorlan::ui
