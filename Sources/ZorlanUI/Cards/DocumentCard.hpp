#pragma once

#include <QAbstractButton>
#include <QPixmap>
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

// The overlays a card and a tile share: the close and actions buttons and the pin badge, hidden until the card has
// its inputs. A button's focus goes into `state` and runs `changed`; a click on the body runs the card's action.
struct CardOverlays {
    DocumentCloseButton* close = nullptr;
    DocumentActionsButton* actions = nullptr;
    PinnedCardBadge* pin = nullptr;

    // `actions` and `state` are the card's own, which outlives its overlays.
    static CardOverlays make(QWidget& card, CardButton& body, CardViewState& state, const CardActions& actions,
                             std::function<void()> changed);
    // Gives the buttons the card's closures.
    void take(const CardActions& actions) const;
    // Shows the body's accessibility and the overlays as a card's or tile's model says.
    void apply(CardButton& body, const CardAccessibility& accessibility, const CardControlModel& close,
               const CardControlModel& actions, bool showsPin) const;
    void raise() const;
};

// What a card and a tile share as widgets: the card button filling the widget, one accessibility element holding it
// and its controls, the hover and the two buttons' focus kept in `state_` and shown by `applyState`, and the
// overlays placed again whenever the card's size changes. An enter makes the card hovered and a leave ends it; a move
// in between, and while hovered any move over the program's windows, is checked against where the pointer really
// is, as the window (or the picture holding it) may hand the card the moves of a press or a drag it has not seen
// end, from where the press was, and after a drag may tell the card nothing when the pointer leaves it.
class CardWidget : public QWidget {
public:
    explicit CardWidget(QWidget* parent);

    // The card as it is drawn while it is dragged: without the controls its hover would show.
    QPixmap dragPicture();
    // Takes the hover from where the pointer is now (after a drag, which took the pointer without a leave).
    void followPointer();

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    virtual void applyState() = 0;
    virtual void placeOverlays() = 0;
    void showHovered(bool hovered);

    CardViewState state_;
    CardButton* button_ = nullptr;
    bool pictured_ = false;  // drawn for the drag picture: as if dragged
};

// One document card of the side panel: the card button with its content and text lines, the close button at the top
// leading corner, the actions button at the top trailing one and the pin badge at the bottom trailing one. The card
// keeps only its hover and the two buttons' focus; everything else comes with `setInputs`.
class DocumentCard final : public CardWidget {
    Q_OBJECT

public:
    explicit DocumentCard(QWidget* parent = nullptr);

    void setInputs(DocumentCardInputs inputs, CardPictures pictures, CardActions actions);
    const DocumentCardModel& model() const { return model_; }
    const CardViewState& viewState() const { return state_; }

private:
    void buildContent();
    QWidget* thumbnailBox();
    void applyState() override;
    void placeOverlays() override;

    DocumentCardInputs inputs_;
    CardPictures pictures_;
    CardActions actions_;
    DocumentCardModel model_;

    QWidget* content_ = nullptr;
    PictureView* icon_ = nullptr;
    PictureView* stateIcon_ = nullptr;
    TextBlock* pathLine_ = nullptr;
    TextBlock* statusLine_ = nullptr;
    OpenIndicator* openDot_ = nullptr;
    CardOverlays overlays_;
};

}  // namespace zorlan::ui
