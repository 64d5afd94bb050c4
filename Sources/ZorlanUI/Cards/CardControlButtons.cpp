/*
 * Draws the small controls and marks that lie on a card. The two buttons share a base that takes
 * its state from a model and reports focus changes, so that a card can keep its controls in view;
 * a press then goes to a handler or opens a menu. The open dot and the pin badge are plain
 * pictures that let the mouse through and are hidden from accessibility.
 */
#include "ZorlanUI/Cards/CardControlButtons.hpp"

#include <QFocusEvent>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>

#include "ZorlanFoundation/Localization.hpp"
#include "ZorlanUI/Kit/Accessibility.hpp"
#include "ZorlanUI/Kit/Colours.hpp"
#include "ZorlanUI/Kit/Icons.hpp"
#include "ZorlanUI/Kit/MenuPresenter.hpp"

namespace zorlan::ui {

namespace look = cardControlLook;

// Tab can focus the button but a click does not, which matters when the menu closes in
// DocumentActionsButton. Until apply() brings a model, the button lets mouse events through.
CardControlButton::CardControlButton(QWidget* parent) : QAbstractButton(parent) {
    setFocusPolicy(Qt::TabFocus);
    setFixedSize(18, 18);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

// Whether the button takes the mouse is set apart from whether it is enabled or visible. With
// hitTestable off, events go to the widget beneath, although the button may still be painted.
void CardControlButton::apply(const CardControlModel& model) {
    setObjectName(QString::fromStdString(model.identifier));
    setAccessibleName(QString::fromStdString(model.label));
    setToolTip(QString::fromStdString(model.help));
    setEnabled(model.enabled);
    setFixedSize(int(model.side), int(model.side));
    setAttribute(Qt::WA_TransparentForMouseEvents, !model.hitTestable);
    // The opacity is used just for painting, so a repaint is requested when it really changes.
    if (opacity_ != model.opacity) {
        opacity_ = model.opacity;
        update();
    }
}

void CardControlButton::focusInEvent(QFocusEvent* event) {
    QAbstractButton::focusInEvent(event);
    reportFocus(true);
}

void CardControlButton::focusOutEvent(QFocusEvent* event) {
    QAbstractButton::focusOutEvent(event);
    // A popup taking the focus for a moment is not the control losing it: the menu reports again when it closes.
    // Nor is another window becoming active: the focus stays with the control's window, as a first responder does.
    if (event->reason() == Qt::PopupFocusReason || event->reason() == Qt::ActiveWindowFocusReason) return;
    reportFocus(false);
}

// focusWidget() is the window's own memory of its focus and survives the window becoming inactive.
// hasFocus() also asks that the keyboard focus be here now, so both must hold.
bool CardControlButton::focusedInWindow() const {
    return window() && window()->focusWidget() == this && hasFocus();
}

DocumentCloseButton::DocumentCloseButton(QWidget* parent) : CardControlButton(parent) {
    setAccessibleHint(*this, QString::fromStdString(L(look::closeAccessibilityHelp)));
    connect(this, &QAbstractButton::clicked, this, [this] { pressed(); });
}

// A disabled button or a missing handler makes the press do nothing. No member is used after the
// handler returns.
void DocumentCloseButton::pressed() {
    if (!isEnabled() || !onPress_) return;
    onPress_();
}

void DocumentCloseButton::paintEvent(QPaintEvent*) {
    // At zero opacity not even the focus ring is painted.
    if (opacity_ <= 0) return;
    QPainter painter(this);
    painter.setOpacity(opacity_);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre = QRectF(rect()).center();
    const double radius = look::closeCircle / 2;
    const QRectF circle(centre.x() - radius, centre.y() - radius, look::closeCircle, look::closeCircle);
    QColor fill = QColor::fromRgbF(float(look::closeRed), float(look::closeGreen), float(look::closeBlue));
    fill.setAlphaF(float(look::closeFillOpacity(isEnabled())));
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawEllipse(circle);
    // The dark layer goes over the fill but under the outline and the cross, so a press leaves
    // those two as they were.
    if (isDown()) {
        painter.setBrush(QColor::fromRgbF(0, 0, 0, float(look::closePressedOverlay)));
        painter.drawEllipse(circle);
    }
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor::fromRgbF(0, 0, 0, float(look::closeOutlineOpacity)), look::closeOutlineWidth));
    painter.drawEllipse(circle);
    const double half = look::closeCrossHalf;
    painter.setPen(QPen(QColor::fromRgbF(0, 0, 0, float(look::closeCrossOpacity)), look::closeCrossWidth, Qt::SolidLine,
                        Qt::RoundCap));
    // The y axis points down, so this stroke runs from lower left to upper right and the next from
    // upper left to lower right.
    painter.drawLine(QPointF(centre.x() - half, centre.y() + half), QPointF(centre.x() + half, centre.y() - half));
    painter.drawLine(QPointF(centre.x() - half, centre.y() - half), QPointF(centre.x() + half, centre.y() + half));
    if (hasFocus()) {
        // The focus ring hugs the circle.
        painter.setPen(QPen(colour(ColourRole::accent), 2));
        // The pen is 2 wide and centred on a circle 1.5 larger, so the ring covers 0.5 to 2.5
        // points outside the button's circle.
        painter.drawEllipse(circle.adjusted(-1.5, -1.5, 1.5, 1.5));
    }
}

DocumentActionsButton::DocumentActionsButton(QWidget* parent) : CardControlButton(parent) {
    connect(this, &QAbstractButton::clicked, this, [this] { pressed(); });
}

// The menu's model is built anew for each press, so it shows the state of that moment. Without a
// builder nothing opens and no focus is reported.
void DocumentActionsButton::pressed() {
    if (!isEnabled() || !buildMenu_) return;
    MenuModel model = buildMenu_();
    reportFocus(true);  // the card keeps its controls while the menu is open
    // Over the button, its top left at the button's top left.
    QMenu* menu = MenuPresenter::popUp(std::move(model), *this, QPoint(0, 0));
    menu_ = menu;
    const QPointer<DocumentActionsButton> self(this);
    // Replaces the focus reported above with the real one. After a mouse click on a button that
    // did not have the focus this gives false, since clicking does not focus it; a button reached
    // with Tab can answer true.
    connect(menu, &QMenu::aboutToHide, this, [self] {
        if (self) self->reportFocus(self->focusedInWindow());
    });
}

void DocumentActionsButton::paintEvent(QPaintEvent*) {
    if (opacity_ <= 0) return;
    QPainter painter(this);
    painter.setOpacity(opacity_);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    if (isDown()) {
        const double inset = look::actionsPressedInset;
        painter.setBrush(colour(Paint::of(ColourRole::primary, look::actionsPressedOpacity)));
        painter.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), look::actionsPressedRadius,
                                look::actionsPressedRadius);
    }
    QColor dots = colour(ColourRole::secondary);
    // The factor for the enabled state multiplies the colour's own alpha instead of replacing it,
    // so a translucent colour stays translucent.
    dots.setAlphaF(float(dots.alphaF() * look::dotOpacity(isEnabled())));
    painter.setBrush(dots);
    const QPointF centre = QRectF(rect()).center();
    const double r = look::dotDiameter / 2;
    // On a button 16 wide the centre is at 8, and the dots stand at 8 minus the spacing, 8, and 8
    // plus the spacing.
    for (const int step : {-1, 0, 1})
        painter.drawEllipse(QPointF(centre.x() + step * look::dotSpacing, centre.y()), r, r);
    if (hasFocus()) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(colour(ColourRole::accent), 2));
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 4, 4);
    }
}

OpenIndicator::OpenIndicator(QWidget* parent) : QWidget(parent) {
    setFixedSize(int(look::openDotSide), int(look::openDotSide));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleHidden(*this, true);
}

// Changes only the painting. The widget stays in its layout at zero opacity, so its neighbours do
// not move.
void OpenIndicator::setOpacity(double opacity) {
    if (opacity == opacity_) return;
    opacity_ = opacity;
    update();
}

void OpenIndicator::paintEvent(QPaintEvent*) {
    if (opacity_ <= 0) return;
    QPainter painter(this);
    // This opacity multiplies with the one in the dot's paint, so even at 1 the dot is no stronger
    // than look::openDotOpacity allows.
    painter.setOpacity(opacity_);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour(Paint::of(ColourRole::primary, look::openDotOpacity)));
    painter.drawEllipse(QRectF(rect()));
}

// The padding is counted on both sides, and paintEvent() relies on that to fit the circle inside.
PinnedCardBadge::PinnedCardBadge(QWidget* parent) : QWidget(parent) {
    const int side = int(look::pinFrame + 2 * look::pinPadding);
    setFixedSize(side, side);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleHidden(*this, true);
}

void PinnedCardBadge::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour(Paint::of(ColourRole::windowBackground, look::pinBackgroundOpacity)));
    // The circle fills the symbol's frame; the padding around it stays clear.
    painter.drawEllipse(QRectF(look::pinPadding, look::pinPadding, look::pinFrame, look::pinFrame));
    // The symbol drawn at its font size, centred in its frame.
    const int symbol = int(look::pinSymbolPoints + 1);
    const QRect frame((width() - symbol) / 2, (height() - symbol) / 2, symbol, symbol);
    symbolIcon("pin.fill", colour(ColourRole::secondary)).paint(&painter, frame);
}

}  // namespace zorlan::ui
