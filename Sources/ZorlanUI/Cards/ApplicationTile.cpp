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
        symbolIcon("exclamationmark.circle.fill", colour(ColourRole::orange))
            .paint(&painter, rect().adjusted(1, 1, -1, -1));
    }
};

}  // namespace

ApplicationTile::ApplicationTile(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_Hover);
    // One element that holds the tile button and its two controls, each still reachable on its own.
    setAccessibleContainer(*this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    button_ = new CardButton(this);
    outer->addWidget(button_);
    auto* stack = new QVBoxLayout(button_);
    stack->setContentsMargins(0, int(ApplicationTileModel::topPadding), 0, int(ApplicationTileModel::bottomPadding));
    stack->setSpacing(int(ApplicationTileModel::spacing));
    icon_ = new PictureView(button_);
    icon_->setSide(int(ApplicationTileModel::iconSide));
    badge_ = new WarningBadge(icon_);
    badge_->move(icon_->width() - badge_->width() + 3, icon_->height() - badge_->height() + 3);
    openDot_ = new OpenIndicator(button_);
    stack->addWidget(icon_, 0, Qt::AlignHCenter);
    stack->addWidget(openDot_, 0, Qt::AlignHCenter);
    close_ = new DocumentCloseButton(this);
    actionsButton_ = new DocumentActionsButton(this);
    pin_ = new PinnedCardBadge(this);
    close_->setFocusChanged([this](bool focused) {
        state_.closeFocused = focused;
        applyState();
    });
    actionsButton_->setFocusChanged([this](bool focused) {
        state_.menuFocused = focused;
        applyState();
    });
    connect(button_, &QAbstractButton::clicked, this, [this] {
        if (actions_.action) actions_.action();
    });
    close_->hide();
    actionsButton_->hide();
    pin_->hide();
    badge_->hide();
}

void ApplicationTile::setInputs(ApplicationTileInputs inputs, CardPictures pictures, CardActions actions) {
    inputs_ = std::move(inputs);
    inputs_.hasClose = static_cast<bool>(actions.close);
    inputs_.hasActions = static_cast<bool>(actions.actions);
    actions_ = std::move(actions);
    close_->setPressAction(actions_.close);
    actionsButton_->setMenuBuilder(actions_.actions);
    icon_->setIcon(pictures.cardIcon);
    applyState();
}

void ApplicationTile::applyState() {
    model_ = ApplicationTileModel::make(inputs_, state_);
    icon_->setOpacity(model_.iconOpacity);
    badge_->setVisible(model_.showsWarningBadge);
    // The dot keeps its place while the application is not running.
    openDot_->setOpacity(model_.openDotOpacity);
    button_->setLook(model_.background, model_.border, ApplicationTileModel::borderWidth,
                     ApplicationTileModel::cornerRadius);
    button_->setObjectName(QString::fromStdString(model_.identifier));
    button_->setAccessibleName(QString::fromStdString(model_.accessibilityLabel));
    button_->setToolTip(QString::fromStdString(model_.toolTip));
    setAccessibleValue(*button_, QString::fromStdString(model_.accessibilityValue));
    setAccessibleHint(*button_, QString::fromStdString(model_.accessibilityHint));
    setAccessibleSelected(*button_, model_.accessibilitySelected);
    close_->apply(model_.close);
    close_->setVisible(model_.close.present);
    actionsButton_->apply(model_.actions);
    actionsButton_->setVisible(model_.actions.present);
    pin_->setVisible(model_.showsPinBadge);
    placeOverlays();
}

void ApplicationTile::placeOverlays() {
    const QRect tile = button_->geometry();
    close_->move(tile.topLeft());
    actionsButton_->move(tile.right() + 1 - actionsButton_->width(), tile.top());
    pin_->move(tile.right() + 1 - pin_->width(), tile.bottom() + 1 - pin_->height());
    close_->raise();
    actionsButton_->raise();
    pin_->raise();
}

void ApplicationTile::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    state_.hovered = true;
    applyState();
}

void ApplicationTile::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    state_.hovered = false;
    applyState();
}

void ApplicationTile::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeOverlays();
}

}  // namespace zorlan::ui
