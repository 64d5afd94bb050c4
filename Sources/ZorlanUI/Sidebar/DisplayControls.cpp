/*
 * Draws a framed box with two groups of three column buttons, one for windows and one for cards,
 * and reports presses through a callback. A model set on the box passes down to the groups and on
 * to their buttons; the box then measures the titles and picks one line, stacked titles or two
 * lines for its width. One routine serves both measuring and placing, so the height reported to
 * the parent layout agrees with what is placed. Titles must be set before arranging, because the
 * choice depends on their widths.
 */
#include "ZorlanUI/Sidebar/DisplayControls.hpp"

#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

#include "ZorlanUI/Kit/Accessibility.hpp"
#include "ZorlanUI/Kit/Colours.hpp"
#include "ZorlanUI/Kit/Icons.hpp"

namespace zorlan::ui {

namespace {

using DisplayArrangement = DisplayControlsModel::Arrangement;

QFont displayTitleFont() {
    return systemFont(DisplayControlGroup::titlePoints);
}

// Three buttons have two gaps between them; the three matches the group's fixed array of buttons.
int displayButtonsWidth() {
    return int(3 * DisplayColumnButton::side + 2 * DisplayControlGroup::buttonSpacing);
}

int displayTitleHeight() {
    return QFontMetrics(displayTitleFont()).height();
}

// A group's height: its buttons, under its title when the title stands above them.
int displayGroupHeight(bool stacked) {
    const int side = int(DisplayColumnButton::side);
    return stacked ? displayTitleHeight() + int(DisplayControlGroup::stackedSpacing) + side : side;
}

}  // namespace

// ---- One button ----

DisplayColumnButtonView::DisplayColumnButtonView(QWidget* parent) : QAbstractButton(parent) {
    // Marked first, so its accessibility answers the selected trait from the start.
    setAccessibleSelected(*this, false);
    const int side = int(DisplayColumnButton::side);
    setFixedSize(side, side);
    // Tab reaches the button, but a click does not move the keyboard focus to it.
    setFocusPolicy(Qt::TabFocus);
}

QSize DisplayColumnButtonView::sizeHint() const {
    const int side = int(DisplayColumnButton::side);
    return {side, side};
}

void DisplayColumnButtonView::setModel(const DisplayColumnButton& model) {
    // An equal model returns early, so repeated updates cause no repaint or accessibility change.
    if (model == model_) return;
    model_ = model;
    setObjectName(QString::fromStdString(model_.identifier));
    setToolTip(QString::fromStdString(model_.label));
    setAccessibleName(QString::fromStdString(model_.label));
    setAccessibleSelected(*this, model_.selected);
    setEnabled(model_.enabled);
    update();
}

void DisplayColumnButtonView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!model_.background.isClear()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour(model_.background));
        painter.drawRoundedRect(QRectF(rect()), DisplayColumnButton::cornerRadius, DisplayColumnButton::cornerRadius);
    }
    // A disabled button draws its symbol in the secondary style, as every disabled control of the panel does.
    const Paint foreground = isEnabled() ? model_.foreground : Paint::of(ColourRole::secondary, 0.6);
    // The symbol is centred with integer division: in a 22-point button a 13-point symbol starts
    // at (22 - 13) / 2 = 4, leaving 4 before it and 5 after.
    const int symbol = int(std::lround(model_.symbolPoints));
    symbolIcon(model_.symbol, colour(foreground))
        .paint(&painter, QRect((width() - symbol) / 2, (height() - symbol) / 2, symbol, symbol));
}

// ---- One group ----

DisplayControlGroupView::DisplayControlGroupView(bool windows, QWidget* parent) : QWidget(parent), windows_(windows) {
    setObjectName(windows ? QStringLiteral("display-controls-windows") : QStringLiteral("display-controls-cards"));
    setAccessibleContainer(*this);
    title_ = new QLabel(this);
    title_->setFont(displayTitleFont());
    QPalette palette = title_->palette();
    palette.setColor(QPalette::WindowText, colour(ColourRole::secondary));
    title_->setPalette(palette);
    // The buttons sit in no layout; their positions come from place(), which runs on a new model,
    // a stacking change and a resize.
    for (auto& button : buttons_) button = new DisplayColumnButtonView(this);
}

// The title is set before placing, since the position of the buttons is worked out from the width
// of its text. The model must hold a button for each of the three views.
void DisplayControlGroupView::setModel(const DisplayControlGroup& model) {
    title_->setText(QString::fromStdString(model.title));
    setAccessibleName(QString::fromStdString(model.title));
    for (std::size_t index = 0; index < buttons_.size(); ++index) buttons_[index]->setModel(model.buttons[index]);
    place();
}

// The flag changes before the geometry is announced, because the size hint is computed from it.
void DisplayControlGroupView::setStacked(bool stacked) {
    if (stacked == stacked_) return;
    stacked_ = stacked;
    updateGeometry();
    place();
}

// Measured from the label's current text and independent of stacking, so the box can use it to
// decide whether to stack.
double DisplayControlGroupView::titleWidth() const {
    return QFontMetrics(displayTitleFont()).horizontalAdvance(title_->text());
}

QSize DisplayControlGroupView::sizeHint() const {
    const int width = int(std::ceil(DisplayControlGroup::idealWidth(titleWidth(), stacked_)));
    return {width, displayGroupHeight(stacked_)};
}

void DisplayControlGroupView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

void DisplayControlGroupView::place() {
    const int side = int(DisplayColumnButton::side);
    const int spacing = int(DisplayControlGroup::buttonSpacing);
    const int title = int(std::ceil(titleWidth()));
    const int titleHeight = displayTitleHeight();
    int x = 0;
    int buttonsTop = 0;
    if (stacked_) {
        // Windows hug the leading side of the box, cards the trailing one.
        const int titleX = windows_ ? 0 : width() - title;
        title_->setGeometry(titleX, 0, title, titleHeight);
        buttonsTop = titleHeight + int(DisplayControlGroup::stackedSpacing);
        // Subtracting the row of buttons from the group's width lines its end up with the trailing
        // edge, just as the title above it does.
        x = windows_ ? 0 : width() - displayButtonsWidth();
    } else {
        // Beside the buttons the title is centred on their height: a 14-point title next to
        // 22-point buttons starts at 4. The gap to the first button equals the gap between
        // buttons.
        title_->setGeometry(0, (side - titleHeight) / 2, title, titleHeight);
        x = title + spacing;
    }
    for (auto* button : buttons_) {
        button->setGeometry(x, buttonsTop, side, side);
        x += side + spacing;
    }
}

// ---- The box ----

DisplayControlsRow::DisplayControlsRow(std::function<void(bool windows, int count)> choose, QWidget* parent)
    : SidebarRow(parent) {
    setObjectName(QStringLiteral("display-controls"));
    setAccessibleContainer(*this);
    // The height is fixed for a given width but differs between widths, so the layout has to ask
    // heightForWidth.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    windows_ = new DisplayControlGroupView(true, this);
    cards_ = new DisplayControlGroupView(false, this);
    // Counts run from 1 to 3 and are turned into array indexes by button(). Each connection holds
    // its own copy of the callback, which may be empty; a press then does nothing.
    for (auto* group : {windows_, cards_})
        for (int count = 1; count <= 3; ++count)
            connect(group->button(count), &QAbstractButton::clicked, this,
                    [choose, windows = group == windows_, count] {
                        if (choose) choose(windows, count);
                    });
}

void DisplayControlsRow::setModel(const DisplayControlsModel& model) {
    setAccessibleName(QString::fromStdString(model.label));
    windows_->setModel(model.windows);
    cards_->setModel(model.cards);
    arrange(width(), true);
}

DisplayArrangement DisplayControlsRow::arrangementAt(int width) const {
    // The padding is taken from both sides, so the choice is made for the space the groups really
    // have.
    const double content = width - 2 * DisplayControlsModel::horizontalPadding;
    return DisplayControlsModel::arrangement(content, windows_->titleWidth(), cards_->titleWidth());
}

// Without placing, this only computes the height and changes neither the groups nor the stored
// arrangement.
int DisplayControlsRow::arrange(int width, bool place) {
    const DisplayArrangement arrangement = arrangementAt(width);
    const int padding = int(DisplayControlsModel::horizontalPadding);
    const int top = int(DisplayControlsModel::verticalPadding);
    const bool stacked = arrangement == DisplayArrangement::stackedTitles;
    int height = 0;
    // Stacking is set before the size hints are read, as the hints depend on it.
    if (place) {
        arrangement_ = arrangement;
        windows_->setStacked(stacked);
        cards_->setStacked(stacked);
    }
    const QSize windowsSize = place ? windows_->sizeHint() : QSize();
    const QSize cardsSize = place ? cards_->sizeHint() : QSize();
    const int side = int(DisplayColumnButton::side);
    // On two lines the windows take the first at the leading edge and the cards the second at the
    // trailing edge. The other two arrangements share one line and differ only in group height.
    if (arrangement == DisplayArrangement::twoLines) {
        height = 2 * side + int(DisplayControlsModel::twoLineSpacing);
        if (place) {
            windows_->setGeometry(padding, top, windowsSize.width(), side);
            cards_->setGeometry(width - padding - cardsSize.width(), top + side + int(DisplayControlsModel::twoLineSpacing),
                                cardsSize.width(), side);
        }
    } else {
        height = displayGroupHeight(stacked);
        if (place) {
            windows_->setGeometry(padding, top, windowsSize.width(), height);
            cards_->setGeometry(width - padding - cardsSize.width(), top, cardsSize.width(), height);
        }
    }
    return height + 2 * top;
}

int DisplayControlsRow::heightForWidth(int width) const {
    // The cast only lets a const query share arrange(); with placing off, no member is written.
    return const_cast<DisplayControlsRow*>(this)->arrange(width, false);
}

QSize DisplayControlsRow::sizeHint() const {
    // Before the row has a width, 280 stands in so that a height can be given.
    const int width = this->width() > 0 ? this->width() : 280;
    return {width, heightForWidth(width)};
}

QSize DisplayControlsRow::minimumSizeHint() const {
    // A minimum width of zero lets the panel get narrower than the groups' ideal width.
    return {0, heightForWidth(width() > 0 ? width() : 280)};
}

void DisplayControlsRow::resizeEvent(QResizeEvent* event) {
    SidebarRow::resizeEvent(event);
    // Kept because arrange() overwrites it. Only a changed arrangement alters the height, so the
    // parent layout is asked to measure again just then.
    const DisplayArrangement before = arrangement_;
    arrange(width(), true);
    if (before != arrangement_) updateGeometry();
}

void DisplayControlsRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A stroke is centred on its path, so the path is drawn half a border inside; a border of 1
    // needs 0.5, or its outer half would be clipped.
    const double half = DisplayControlsModel::borderWidth / 2;
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(half, half, -half, -half), DisplayControlsModel::cornerRadius,
                        DisplayControlsModel::cornerRadius);
    painter.fillPath(path, colour(Paint::of(ColourRole::primary, DisplayControlsModel::fillOpacity)));
    painter.setPen(QPen(colour(Paint::of(ColourRole::primary, DisplayControlsModel::borderOpacity)),
                        DisplayControlsModel::borderWidth));
    painter.drawPath(path);
}

}  // namespace zorlan::ui
