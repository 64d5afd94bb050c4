/*
 * Shows a bar of group buttons followed by a count, either as one scrolling line of titled buttons
 * or as a grid of icons. A new model and a resize both lead to rebuild(), which asks
 * GroupJumpLayout::make for a layout and replaces the button widgets only when the layout or the
 * buttons differ from those last built. A click goes from the button through a lambda to the jump
 * callback in the actions.
 */
#include "ZorlanUI/Sidebar/GroupJumpBarRow.hpp"

#include <QBoxLayout>
#include <QFontMetrics>
#include <QGridLayout>
#include <QPainter>
#include <QScrollArea>

#include <cmath>

#include "ZorlanUI/Kit/CardIcons.hpp"
#include "ZorlanUI/Kit/Colours.hpp"

namespace zorlan::ui {

namespace {

// sizeHint() measures the title with this font and paintEvent() draws with it. If the two used
// different fonts, a titled button would cut its text or leave a gap.
QFont jumpTitleFont() {
    return systemFont(GroupJumpButton::titlePoints, QFont::Medium);
}

QFont jumpSummaryFont() {
    return monospaced(systemFont(GroupJumpSummary::fontPoints, QFont::Medium));
}

}  // namespace

// ---- One button ----

GroupJumpButtonView::GroupJumpButtonView(const GroupJumpButton& model, bool showTitle, QWidget* parent)
    : QAbstractButton(parent), model_(model), showTitle_(showTitle) {
    setObjectName(QStringLiteral("group-jump-") + QString::fromStdString(model_.group.rawValue()));
    setAttribute(Qt::WA_Hover);
    // Tab reaches the button, but a mouse click does not move the keyboard focus to it.
    setFocusPolicy(Qt::TabFocus);
    setToolTip(QString::fromStdString(model_.help));
    setAccessibleName(QString::fromStdString(model_.help));
    // Without a title the button fills its grid cell.
    setSizePolicy(showTitle_ ? QSizePolicy::Fixed : QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// The sum may be fractional, so it is rounded up; rounding down could leave the title less room
// than it measures.
QSize GroupJumpButtonView::sizeHint() const {
    double width = 2 * GroupJumpButton::horizontalPadding + GroupJumpButton::iconSide;
    if (showTitle_)
        width += GroupJumpButton::spacing +
                 QFontMetrics(jumpTitleFont()).horizontalAdvance(QString::fromStdString(model_.title));
    return {int(std::ceil(width)), int(GroupJumpButton::minimumHeight)};
}

// A titled button cannot be squeezed below its full label, so a crowded row overflows and scrolls.
// An icon button may shrink to the smallest grid column.
QSize GroupJumpButtonView::minimumSizeHint() const {
    if (showTitle_) return sizeHint();
    return {int(GroupJumpBarModel::gridMinimumColumn), int(GroupJumpButton::minimumHeight)};
}

void GroupJumpButtonView::enterEvent(QEnterEvent* event) {
    QAbstractButton::enterEvent(event);
    hovered_ = true;
    update();
}

void GroupJumpButtonView::leaveEvent(QEvent* event) {
    QAbstractButton::leaveEvent(event);
    hovered_ = false;
    update();
}

void GroupJumpButtonView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setPen(Qt::NoPen);
    // hovered_ follows the pointer even while the button is disabled, so the enabled state is
    // checked here to keep the stronger fill off a disabled button.
    const double fill = hovered_ && isEnabled() ? GroupJumpButton::hoverOpacity : GroupJumpButton::fillOpacity;
    painter.setBrush(colour(Paint::of(ColourRole::primary, fill)));
    painter.drawRoundedRect(QRectF(rect()), GroupJumpButton::cornerRadius, GroupJumpButton::cornerRadius);

    const int icon = int(GroupJumpButton::iconSide);
    const QFontMetrics metrics(jumpTitleFont());
    const int titleWidth =
        showTitle_ ? metrics.horizontalAdvance(QString::fromStdString(model_.title)) : 0;
    // The content is centred by halving the room left over: a width of 100 with a content of 60
    // starts at 20, or at the padding if that is larger.
    const double content = icon + (showTitle_ ? GroupJumpButton::spacing + titleWidth : 0);
    // The label sits in the middle of the button: a titled button is as wide as its label, an icon one its cell.
    double x = std::max(GroupJumpButton::horizontalPadding, (width() - content) / 2);
    groupIcon(model_.group).paint(&painter, QRect(int(x), (height() - icon) / 2, icon, icon));
    if (!showTitle_) return;
    x += icon + GroupJumpButton::spacing;
    painter.setFont(jumpTitleFont());
    painter.setPen(colour(isEnabled() ? ColourRole::primary : ColourRole::secondary));
    // The extra pixel makes up for int() cutting off a fraction: 39.9 points of room would become
    // 39 and elide a title 40 wide.
    const QString title = metrics.elidedText(QString::fromStdString(model_.title), Qt::ElideRight,
                                             int(width() - x - GroupJumpButton::horizontalPadding) + 1);
    painter.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignLeft | Qt::AlignVCenter, title);
}

// ---- The count ----

GroupJumpSummaryView::GroupJumpSummaryView(QWidget* parent) : QLabel(parent) {
    setObjectName(QStringLiteral("group-jump-summary"));
    setFont(jumpSummaryFont());
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, colour(ColourRole::secondary));
    setPalette(palette);
    // QLabel counts these margins in its size hint, so the capsule comes out larger than the text
    // by the padding on each side.
    setContentsMargins(int(GroupJumpSummary::horizontalPadding), int(GroupJumpSummary::verticalPadding),
                       int(GroupJumpSummary::horizontalPadding), int(GroupJumpSummary::verticalPadding));
    setAlignment(Qt::AlignCenter);
    // Never cut: the count keeps its ideal size.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void GroupJumpSummaryView::paintEvent(QPaintEvent* event) {
    {
        // This painter must end before QLabel::paintEvent() opens its own on the same widget,
        // hence the inner block. Drawing the capsule first also keeps it beneath the text.
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour(Paint::of(ColourRole::primary, GroupJumpSummary::fillOpacity)));
        // Half the height makes each end a semicircle: a height of 18 gives a radius of 9.
        const double radius = height() / 2.0;
        painter.drawRoundedRect(QRectF(rect()), radius, radius);
    }
    QLabel::paintEvent(event);
}

// ---- The bar ----

GroupJumpBarRow::GroupJumpBarRow(GroupJumpBarActions actions, bool compact, QWidget* parent)
    : SidebarRow(parent), actions_(std::move(actions)), compact_(compact) {
    setObjectName(QStringLiteral("group-jump-bar"));
    // The panel's width is the controller's: a row never holds it wider than it is.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row_ = new QHBoxLayout(this);
    row_->setSpacing(int(GroupJumpBarModel::spacing));
    summary_ = new GroupJumpSummaryView(this);
    row_->addWidget(summary_, 0, Qt::AlignVCenter);
    // rebuild() uses row_ and summary_, so both must exist by now. The model is still empty here,
    // and this first pass creates an area without buttons.
    rebuild();
}

std::vector<GroupJumpButtonView*> GroupJumpBarRow::buttons() const {
    std::vector<GroupJumpButtonView*> found;
    // The search below is recursive, so it finds the buttons inside the scroll area's content as
    // well as those directly in the grid.
    if (!buttonsArea_) return found;
    // In the order they were made, which is group order.
    for (auto* button : buttonsArea_->findChildren<GroupJumpButtonView*>()) found.push_back(button);
    return found;
}

void GroupJumpBarRow::setModel(GroupJumpBarModel model) {
    model_ = std::move(model);
    rebuild();
}

void GroupJumpBarRow::resizeEvent(QResizeEvent* event) {
    SidebarRow::resizeEvent(event);
    rebuild();
}

void GroupJumpBarRow::rebuild() {
    // The panel's width, when a callback supplies it, takes precedence over the row's own, which
    // may lag behind it.
    const double width = actions_.panelWidth ? actions_.panelWidth() : this->width();
    layout_ = GroupJumpLayout::make(compact_, width, model_.buttons.size(), model_.summary.text);
    const int pad = int(layout_.pad);
    row_->setContentsMargins(pad, 0, pad, int(GroupJumpBarModel::bottomPadding));
    summary_->setText(QString::fromStdString(model_.summary.text));
    summary_->setAccessibleName(QString::fromStdString(model_.summary.accessibilityLabel));
    summary_->setVisible(layout_.summaryShown);
    // The margins and the count are refreshed above on each call because the comparison does not
    // cover them all. Returning here keeps the existing buttons, with their hover, focus and
    // scroll position, through resizes that leave the layout equal.
    if (built_ && built_->first == layout_ && built_->second == model_.buttons) return;
    built_.emplace(layout_, model_.buttons);

    // Deleting the area also deletes its buttons and takes it out of row_. On the first pass the
    // pointer is null, which delete accepts.
    delete buttonsArea_;
    const int spacing = int(GroupJumpBarModel::spacing);
    const auto jumpButton = [this](const GroupJumpButton& button, QWidget* parent) {
        auto* view = new GroupJumpButtonView(button, layout_.titled, parent);
        // The group is copied into the closure because `button` refers to an element of model_,
        // which a later setModel() replaces.
        connect(view, &QAbstractButton::clicked, this, [this, group = button.group] {
            if (actions_.jump) actions_.jump(group);
        });
        return view;
    };
    if (layout_.titled) {
        auto* scroll = new QScrollArea(this);
        scroll->setObjectName(QStringLiteral("group-jump-row"));
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->viewport()->setAutoFillBackground(false);
        scroll->setFixedHeight(int(GroupJumpButton::minimumHeight));
        scroll->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        auto* content = new QWidget;
        content->setAutoFillBackground(false);
        auto* line = new QHBoxLayout(content);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(spacing);
        for (const auto& button : model_.buttons) line->addWidget(jumpButton(button, content), 0, Qt::AlignVCenter);
        // The scroll area does not resize its content by default, so the content keeps this full
        // width and scrolls when it is wider than the viewport.
        content->adjustSize();
        scroll->setWidget(content);
        buttonsArea_ = scroll;
    } else {
        auto* grid = new QWidget(this);
        grid->setObjectName(QStringLiteral("group-jump-grid"));
        grid->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        auto* cells = new QGridLayout(grid);
        cells->setContentsMargins(0, 0, 0, 0);
        cells->setHorizontalSpacing(spacing);
        cells->setVerticalSpacing(spacing);
        // Equal stretch shares the width evenly between the columns, and the minimum keeps each
        // from shrinking below the grid's limit.
        for (int column = 0; column < layout_.columns; ++column) {
            cells->setColumnStretch(column, 1);
            cells->setColumnMinimumWidth(column, int(GroupJumpBarModel::gridMinimumColumn));
        }
        // Cells fill row by row: with 4 columns, index 5 lands in row 1, column 1. The division
        // needs at least one column whenever there are buttons.
        for (std::size_t index = 0; index < model_.buttons.size(); ++index)
            cells->addWidget(jumpButton(model_.buttons[index], grid), int(index) / layout_.columns,
                             int(index) % layout_.columns);
        buttonsArea_ = grid;
    }
    // Position 0 keeps the buttons before the count, and the stretch of 1 gives them the width the
    // count leaves.
    row_->insertWidget(0, buttonsArea_, 1, Qt::AlignVCenter);
    // A child created under a parent that is already visible starts hidden, so it is shown
    // explicitly.
    buttonsArea_->show();
}

}  // namespace zorlan::ui
