/*
 * Draws an application as a small tile and keeps its look in one place. New inputs and the
 * overlays' change callback both lead to applyState(), which makes a fresh model from the inputs
 * and the card's state, hands it to the child widgets and then places the overlays. The icon and
 * the dot sit in the button's layout, while the badge and the corner overlays are positioned by
 * hand.
 */
#include "ZorlanUI/Cards/ApplicationTile.hpp"

#include <QBoxLayout>
#include <QPainter>

#include "ZorlanUI/Cards/CardControlButtons.hpp"
#include "ZorlanUI/Kit/Accessibility.hpp"
#include "ZorlanUI/Kit/Colours.hpp"
#include "ZorlanUI/Kit/Icons.hpp"
#include "ZorlanUI/Kit/TextBlock.hpp"

namespace zorlan::ui {

namespace {

// The warning over a remembered application's icon: an orange exclamation mark on a window-coloured disc.
class WarningBadge final : public QWidget {
public:
    // The size is cut to whole points. Mouse events pass through, so the badge does not block the
    // tile under it.
    explicit WarningBadge(QWidget* parent) : QWidget(parent) {
        const int side = int(ApplicationTileModel::badgePoints + 3);
        setFixedSize(side, side);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setObjectName(QStringLiteral("warning-badge"));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour(ColourRole::windowBackground));
        painter.drawEllipse(QRectF(rect()));
        // Drawn one point inside the disc on each side, which leaves a rim of the window colour
        // around the mark.
        symbolIcon("exclamationmark.circle.fill", colour(ColourRole::orange))
            .paint(&painter, rect().adjusted(1, 1, -1, -1));
    }
};

}  // namespace

ApplicationTile::ApplicationTile(QWidget* parent) : CardWidget(parent) {
    auto* stack = new QVBoxLayout(button_);
    stack->setContentsMargins(0, int(ApplicationTileModel::topPadding), 0, int(ApplicationTileModel::bottomPadding));
    stack->setSpacing(int(ApplicationTileModel::spacing));
    icon_ = new PictureView(button_);
    icon_->setSide(int(ApplicationTileModel::iconSide));
    badge_ = new WarningBadge(icon_);
    // Placed once from the icon's size, so setSide() has to come first.
    badge_->move(icon_->width() - badge_->width() + 3, icon_->height() - badge_->height() + 3);
    openDot_ = new OpenIndicator(button_);
    stack->addWidget(icon_, 0, Qt::AlignHCenter);
    stack->addWidget(openDot_, 0, Qt::AlignHCenter);
    // The overlays get references to state_ and actions_ and a callback that redraws the tile.
    overlays_ = CardOverlays::make(*this, *button_, state_, actions_, [this] { applyState(); });
    badge_->hide();
}

void ApplicationTile::setInputs(ApplicationTileInputs inputs, CardPictures pictures, CardActions actions) {
    inputs_ = std::move(inputs);
    // Both flags are derived from the handlers and replace whatever the caller set. They must be
    // read before `actions` is moved from on the way into actions_.
    inputs_.hasClose = static_cast<bool>(actions.close);
    inputs_.hasActions = static_cast<bool>(actions.actions);
    actions_ = std::move(actions);
    overlays_.take(actions_);
    icon_->setIcon(pictures.cardIcon);
    applyState();
}

void ApplicationTile::applyState() {
    // Works on a copy, so pictured_ adds to the dragging flag for this pass without sticking in
    // inputs_.
    ApplicationTileInputs inputs = inputs_;
    inputs.dragging = inputs.dragging || pictured_;
    model_ = ApplicationTileModel::make(inputs, state_);
    icon_->setOpacity(model_.iconOpacity);
    badge_->setVisible(model_.showsWarningBadge);
    // The dot keeps its place while the application is not running.
    openDot_->setOpacity(model_.openDotOpacity);
    button_->setLook(model_.background, model_.border, ApplicationTileModel::borderWidth,
                     ApplicationTileModel::cornerRadius);
    overlays_.apply(*button_, model_, model_.close, model_.actions, model_.showsPinBadge);
    // Comes after the overlays have taken the model, because placing them reads their widths and
    // heights.
    placeOverlays();
}

void ApplicationTile::placeOverlays() {
    // QRect::right() and bottom() name the last point inside, hence the + 1. For a tile from x 0
    // with width 64, right() is 63, and a button 16 wide goes to 63 + 1 - 16 = 48, flush with the
    // edge. Raising comes last and keeps the overlays above the button.
    const QRect tile = button_->geometry();
    overlays_.close->move(tile.topLeft());
    overlays_.actions->move(tile.right() + 1 - overlays_.actions->width(), tile.top());
    overlays_.pin->move(tile.right() + 1 - overlays_.pin->width(), tile.bottom() + 1 - overlays_.pin->height());
    overlays_.raise();
}

}  // namespace zorlan::ui
