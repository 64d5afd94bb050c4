#pragma once

#include <QWidget>

#include "Zorlan/Controls/ApplicationTileModel.hpp"
#include "ZorlanUI/Cards/CardPictures.hpp"
#include "ZorlanUI/Cards/DocumentCard.hpp"

namespace zorlan::ui {

// One application card of the side panel as a compact tile: the application's icon (dimmed, with an orange badge,
// when it can no longer be opened as remembered), the open dot while it runs, 16-point close and actions buttons in
// the top corners and the pin badge. The tile keeps only its hover and the two buttons' focus.
class ApplicationTile final : public CardWidget {
    Q_OBJECT

public:
    explicit ApplicationTile(QWidget* parent = nullptr);

    // Without `actions.close` there is no close button, without `actions.actions` no actions button.
    void setInputs(ApplicationTileInputs inputs, CardPictures pictures, CardActions actions);
    const ApplicationTileModel& model() const { return model_; }

private:
    void applyState() override;
    void placeOverlays() override;

    ApplicationTileInputs inputs_;
    CardActions actions_;
    ApplicationTileModel model_;

    PictureView* icon_ = nullptr;
    QWidget* badge_ = nullptr;
    OpenIndicator* openDot_ = nullptr;
    CardOverlays overlays_;
};

}  // namespace zorlan::ui
