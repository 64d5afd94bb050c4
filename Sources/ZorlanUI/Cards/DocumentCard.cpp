#include "ZorlanUI/Cards/DocumentCard.hpp"

#include <QApplication>
#include <QBoxLayout>
#include <QEnterEvent>
#include <QPainter>
#include <QPainterPath>

#include "ZorlanUI/Cards/CardControlButtons.hpp"
#include "ZorlanUI/Kit/Accessibility.hpp"
#include "ZorlanUI/Kit/Colours.hpp"
#include "ZorlanUI/Kit/Icons.hpp"
#include "ZorlanUI/Kit/PointerHover.hpp"
#include "ZorlanUI/Kit/TextBlock.hpp"

namespace zorlan::ui {

namespace {

// The picture area of a card in thumbnails mode: the captured thumbnail on the control background, or the card
// icon, a little faded, while none is captured.
class ThumbnailBox final : public QWidget {
public:
    ThumbnailBox(const DocumentCardModel& model, const CardPictures& pictures, QWidget* parent)
        : QWidget(parent),
          showsThumbnail_(model.showsThumbnail),
          placeholderSide_(model.placeholderSide),
          pictures_(pictures) {
        setFixedHeight(int(DocumentCardModel::thumbnailBoxHeight));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        QPainterPath clip;
        const double radius = DocumentCardModel::thumbnailBoxRadius;
        clip.addRoundedRect(QRectF(rect()), radius, radius);
        painter.setClipPath(clip);
        painter.fillPath(clip, colour(ColourRole::controlBackground));
        if (showsThumbnail_ && !pictures_.thumbnail.isNull()) {
            const double inset = DocumentCardModel::thumbnailPadding;
            const QRectF area = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
            const QSizeF fitted = QSizeF(pictures_.thumbnail.size()).scaled(area.size(), Qt::KeepAspectRatio);
            const QRectF target(area.center().x() - fitted.width() / 2, area.center().y() - fitted.height() / 2,
                                fitted.width(), fitted.height());
            painter.drawImage(target, pictures_.thumbnail);
            return;
        }
        const int side = int(placeholderSide_);
        painter.setOpacity(DocumentCardModel::placeholderOpacity);
        pictures_.cardIcon.paint(&painter, QRect((width() - side) / 2, (height() - side) / 2, side, side));
    }

private:
    bool showsThumbnail_;
    double placeholderSide_;
    CardPictures pictures_;
};

}  // namespace

CardButton::CardButton(QWidget* parent) : QAbstractButton(parent) {
    setFocusPolicy(Qt::NoFocus);
    // Marked before anything asks for its accessibility, so its value, hint and selection are read from the start.
    setAccessibleRole(*this, QAccessible::Button);
}

void CardButton::setLook(const Paint& background, const Paint& border, double borderWidth, double radius) {
    background_ = background;
    border_ = border;
    borderWidth_ = borderWidth;
    radius_ = radius;
    update();
}

void CardButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour(background_));
    painter.drawRoundedRect(QRectF(rect()), radius_, radius_);
    if (border_.isClear()) return;
    // Stroked inside the edge: the line's outer side lies on the rounded rectangle.
    const double half = borderWidth_ / 2;
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(colour(border_), borderWidth_));
    painter.drawRoundedRect(QRectF(rect()).adjusted(half, half, -half, -half), radius_ - half, radius_ - half);
}

CardWidget::CardWidget(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_Hover);
    // The card's menu, or any other pop-up, may have taken the pointer away without a leave.
    connect(&PopUpClosings::instance(), &PopUpClosings::closed, this, [this] {
        if (state_.hovered && !pointerOver(*this)) showHovered(false);
    });
    // One element that holds the card button and its two controls, each still reachable on its own.
    setAccessibleContainer(*this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    button_ = new CardButton(this);
    outer->addWidget(button_);
}

void CardWidget::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    showHovered(true);
}

void CardWidget::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    showHovered(false);
}

bool CardWidget::event(QEvent* event) {
    // A pop-up that closed with the pointer elsewhere ended the hover look, while the window (or the picture holding
    // it) still counts the pointer as inside the card and sends no enter when it comes back: a move over the card
    // brings the look back. Where the move says it is does not count: after a drag or a click the picture may hand
    // the card moves of a press it never saw end, at the point of the press, wherever the pointer has gone since.
    if (event->type() == QEvent::HoverMove || event->type() == QEvent::HoverEnter) followPointer();
    return QWidget::event(event);
}

bool CardWidget::eventFilter(QObject* watched, QEvent* event) {
    // Hovered, the card hears every move of the pointer over the program's windows and where it leaves them: after a
    // drag the window (or the picture holding it) may have lost track of the card being under the pointer and tell
    // it nothing when the pointer goes.
    if (event->type() == QEvent::MouseMove || event->type() == QEvent::Leave) followPointer();
    return QWidget::eventFilter(watched, event);
}

void CardWidget::followPointer() {
    showHovered(pointerOver(*this));
}

void CardWidget::showHovered(bool hovered) {
    if (hovered == state_.hovered) return;
    state_.hovered = hovered;
    if (hovered)
        qApp->installEventFilter(this);
    else
        qApp->removeEventFilter(this);
    applyState();
}

QPixmap CardWidget::dragPicture() {
    pictured_ = true;
    applyState();
    QPixmap picture = grab();
    pictured_ = false;
    applyState();
    return picture;
}

void CardWidget::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeOverlays();
}

CardOverlays CardOverlays::make(QWidget& card, CardButton& body, CardViewState& state, const CardActions& actions,
                                std::function<void()> changed) {
    CardOverlays overlays{new DocumentCloseButton(&card), new DocumentActionsButton(&card), new PinnedCardBadge(&card)};
    overlays.close->setFocusChanged([&state, changed](bool focused) {
        state.closeFocused = focused;
        changed();
    });
    overlays.actions->setFocusChanged([&state, changed](bool focused) {
        state.menuFocused = focused;
        changed();
    });
    QObject::connect(&body, &QAbstractButton::clicked, &card, [&actions] {
        if (actions.action) actions.action();
    });
    overlays.close->hide();
    overlays.actions->hide();
    overlays.pin->hide();
    return overlays;
}

void CardOverlays::take(const CardActions& actions) const {
    close->setPressAction(actions.close);
    this->actions->setMenuBuilder(actions.actions);
}

void CardOverlays::apply(CardButton& body, const CardAccessibility& accessibility, const CardControlModel& closeModel,
                         const CardControlModel& actionsModel, bool showsPin) const {
    body.setObjectName(QString::fromStdString(accessibility.identifier));
    body.setAccessibleName(QString::fromStdString(accessibility.accessibilityLabel));
    body.setToolTip(QString::fromStdString(accessibility.toolTip));
    setAccessibleValue(body, QString::fromStdString(accessibility.accessibilityValue));
    setAccessibleHint(body, QString::fromStdString(accessibility.accessibilityHint));
    setAccessibleSelected(body, accessibility.accessibilitySelected);
    close->apply(closeModel);
    close->setVisible(closeModel.present);
    actions->apply(actionsModel);
    actions->setVisible(actionsModel.present);
    pin->setVisible(showsPin);
}

void CardOverlays::raise() const {
    close->raise();
    actions->raise();
    pin->raise();
}

DocumentCard::DocumentCard(QWidget* parent) : CardWidget(parent) {
    auto* label = new QVBoxLayout(button_);
    label->setSpacing(int(DocumentCardModel::labelSpacing));
    pathLine_ = new TextBlock(button_);
    pathLine_->setFont(systemFont(DocumentCardModel::linePoints));
    pathLine_->setElideMode(Qt::ElideLeft);
    pathLine_->setColour(colour(ColourRole::secondary));
    statusLine_ = new TextBlock(button_);
    statusLine_->setFont(systemFont(DocumentCardModel::linePoints));
    statusLine_->setMaxLines(2);
    label->addWidget(pathLine_);
    label->addWidget(statusLine_);
    openDot_ = new OpenIndicator(button_);
    overlays_ = CardOverlays::make(*this, *button_, state_, actions_, [this] { applyState(); });
    // Nothing is drawn or pressable until the section gives the card its inputs.
    openDot_->hide();
}

void DocumentCard::setInputs(DocumentCardInputs inputs, CardPictures pictures, CardActions actions) {
    inputs_ = std::move(inputs);
    inputs_.hasActions = static_cast<bool>(actions.actions);
    pictures_ = std::move(pictures);
    actions_ = std::move(actions);
    overlays_.take(actions_);
    model_ = DocumentCardModel::make(inputs_, state_);
    buildContent();

    auto* label = static_cast<QVBoxLayout*>(button_->layout());
    const int padding = int(model_.padding);
    label->setContentsMargins(padding, padding, padding, padding + int(model_.bottomPadding));
    button_->setMinimumHeight(int(model_.minimumHeight));
    pathLine_->setVisible(model_.folderPathLine.has_value());
    pathLine_->setText(QString::fromStdString(model_.folderPathLine.value_or("")));
    pathLine_->setObjectName(QString::fromStdString("folder-path-" + std::to_string(inputs_.document.id)));
    statusLine_->setVisible(model_.statusLine.has_value());
    statusLine_->setText(QString::fromStdString(model_.statusLine.value_or("")));
    statusLine_->setColour(colour(model_.statusColour));
    applyState();
}

void DocumentCard::buildContent() {
    delete content_;
    content_ = new QWidget(button_);
    content_->setAttribute(Qt::WA_TransparentForMouseEvents);
    icon_ = new PictureView(content_);
    icon_->setSide(int(model_.iconSide));
    icon_->setIcon(pictures_.cardIcon);
    stateIcon_ = nullptr;
    if (model_.stateIcon) {
        stateIcon_ = new PictureView(content_);
        stateIcon_->setSide(int(model_.stateIcon->pointSize + 2));
        stateIcon_->setIcon(symbolIcon(model_.stateIcon->symbol, colour(model_.stateIcon->colour)));
    }
    auto* title = new TextBlock(content_);
    title->setText(QString::fromStdString(model_.title));
    title->setFont(systemFont(model_.titlePoints, model_.titleSemibold ? QFont::DemiBold : QFont::Normal));
    title->setColour(colour(ColourRole::primary));
    title->setMaxLines(model_.titleLines);
    title->setElideMode(Qt::ElideMiddle);
    title->setMinimumTextHeight(int(model_.titleMinimumHeight));
    title->setObjectName(QStringLiteral("card-title"));

    // A row of the icon, what comes between and the state symbol.
    const auto row = [&](int spacing) {
        auto* layout = new QHBoxLayout;
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(spacing);
        layout->addWidget(icon_, 0, Qt::AlignVCenter);
        return layout;
    };
    const auto endRow = [&](QHBoxLayout* layout) {
        if (stateIcon_) layout->addWidget(stateIcon_, 0, Qt::AlignVCenter);
    };
    using Layout = DocumentCardModel::Layout;
    if (model_.layout == Layout::iconsSingle) {
        auto* layout = row(int(model_.contentSpacing));
        layout->addWidget(title, 1, Qt::AlignVCenter);
        endRow(layout);
        layout->setContentsMargins(0, 0, int(model_.trailingPadding), 0);
        content_->setLayout(layout);
    } else {
        auto* stack = new QVBoxLayout(content_);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(int(model_.contentSpacing));
        auto* top = row(int(model_.rowSpacing));
        if (model_.layout == Layout::thumbnailsSingle) {
            top->addWidget(title, 1, Qt::AlignVCenter);
            top->setContentsMargins(0, 0, int(model_.trailingPadding), 0);
        } else {
            top->addStretch(1);
        }
        endRow(top);
        stack->addLayout(top);
        if (model_.layout != Layout::thumbnailsSingle) stack->addWidget(title);
        if (model_.hasThumbnailBox) stack->addWidget(new ThumbnailBox(model_, pictures_, content_));
    }
    static_cast<QVBoxLayout*>(button_->layout())->insertWidget(0, content_);
}

void DocumentCard::applyState() {
    DocumentCardInputs inputs = inputs_;
    inputs.dragging = inputs.dragging || pictured_;
    model_ = DocumentCardModel::make(inputs, state_);
    icon_->setOpacity(model_.iconOpacity);
    if (stateIcon_) stateIcon_->setOpacity(model_.stateIconOpacity);
    button_->setLook(model_.background, model_.border, model_.borderWidth, DocumentCardModel::cornerRadius);
    overlays_.apply(*button_, model_, model_.close, model_.actions, model_.showsPinBadge);
    openDot_->setVisible(model_.showsOpenDot);
    placeOverlays();
}

void DocumentCard::placeOverlays() {
    // In the corners of the card button, wherever the cell puts it.
    const QRect card = button_->geometry();
    const int inset = int(model_.close.padding);
    overlays_.close->move(card.left() + inset, card.top() + inset);
    overlays_.actions->move(card.right() + 1 - int(model_.actions.padding) - overlays_.actions->width(),
                         card.top() + int(model_.actions.padding));
    overlays_.pin->move(card.right() + 1 - overlays_.pin->width(), card.bottom() + 1 - overlays_.pin->height());
    openDot_->move((button_->width() - openDot_->width()) / 2,
                   button_->height() - int(DocumentCardModel::openDotBottomPadding) - openDot_->height());
    overlays_.raise();
}

}  // namespace zorlan::ui
