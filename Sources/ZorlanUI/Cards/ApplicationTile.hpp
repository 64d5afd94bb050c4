#pragma once

#include <QWidget>

#include "Zorlan/Controls/ApplicationTileModel.hpp"
#include "ZorlanUI/Cards/CardPictures.hpp"
#include "ZorlanUI/Cards/DocumentCard.hpp"

namespace zorlan::ui {

// One application card of the side panel as a compact tile: the application's icon (dimmed, with an orange badge,
// when it can no longer be opened as remembered), the open dot while it runs, 16-point close and actions buttons in
// the top corners and the pin badge. The tile keeps only its hover and the two buttons' focus.
class ApplicationTile final : public QWidget {
    Q_OBJECT

public:
    explicit ApplicationTile(QWidget* parent = nullptr);

    // Without `actions.close` there is no close button, without `actions.actions` no actions button.
    void setInputs(ApplicationTileInputs inputs, CardPictures pictures, CardActions actions);
    const ApplicationTileModel& model() const { return model_; }

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void applyState();
    void placeOverlays();

    ApplicationTileInputs inputs_;
    CardActions actions_;
    CardViewState state_;
    ApplicationTileModel model_;

    CardButton* button_ = nullptr;
    PictureView* icon_ = nullptr;
    QWidget* badge_ = nullptr;
    OpenIndicator* openDot_ = nullptr;
    DocumentCloseButton* close_ = nullptr;
    DocumentActionsButton* actionsButton_ = nullptr;
    PinnedCardBadge* pin_ = nullptr;
};

}  // namespace zorlan::ui
