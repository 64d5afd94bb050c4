#pragma once

#include <QAbstractButton>
#include <QWidget>

#include <functional>

#include "Zorlan/Controls/DocumentCardModel.hpp"
#include "Zorlan/Controls/MenuModel.hpp"
#include "ZorlanUI/Cards/CardPictures.hpp"

namespace zorlan::ui {

class DocumentActionsButton;
class DocumentCloseButton;
class OpenIndicator;
class PictureView;
class PinnedCardBadge;
class TextBlock;

// The closures a card's section gives it. Without `actions` the card has no actions button.
struct CardActions {
    std::function<void()> action;
    std::function<void()> close;
    std::function<MenuModel()> actions;
};

// The clickable body of a card or tile: it fills its rounded rectangle, strokes its border inside the edge and takes
// clicks anywhere in it, transparent parts included.
class CardButton final : public QAbstractButton {
    Q_OBJECT

public:
    explicit CardButton(QWidget* parent = nullptr);
    void setLook(const Paint& background, const Paint& border, double borderWidth, double radius);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Paint background_;
    Paint border_;
    double borderWidth_ = 1;
    double radius_ = 10;
};

// One document card of the side panel: the card button with its content and text lines, the close button at the top
// leading corner, the actions button at the top trailing one and the pin badge at the bottom trailing one. The card
// keeps only its hover and the two buttons' focus; everything else comes with `setInputs`.
class DocumentCard final : public QWidget {
    Q_OBJECT

public:
    explicit DocumentCard(QWidget* parent = nullptr);

    void setInputs(DocumentCardInputs inputs, CardPictures pictures, CardActions actions);
    const DocumentCardModel& model() const { return model_; }
    const CardViewState& viewState() const { return state_; }

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildContent();
    QWidget* thumbnailBox();
    void applyState();
    void placeOverlays();

    DocumentCardInputs inputs_;
    CardPictures pictures_;
    CardActions actions_;
    CardViewState state_;
    DocumentCardModel model_;

    CardButton* button_ = nullptr;
    QWidget* content_ = nullptr;
    PictureView* icon_ = nullptr;
    PictureView* stateIcon_ = nullptr;
    TextBlock* pathLine_ = nullptr;
    TextBlock* statusLine_ = nullptr;
    OpenIndicator* openDot_ = nullptr;
    DocumentCloseButton* close_ = nullptr;
    DocumentActionsButton* actionsButton_ = nullptr;
    PinnedCardBadge* pin_ = nullptr;
};

}  // namespace zorlan::ui
