/*
 * Draws one collapsible group of the card list: a painted header button with its drag surface, a
 * menu button, and grids of card cells below. State comes in through setModel, which hands each
 * part of the model to the widget that shows it and then settles the fold. A click travels the
 * other way, through toggleCollapse to the shared actions, and the fold moves when a model brings
 * the changed state back. One number, the reveal, ties the fold together: it scales the height the
 * runs ask for, hides them at zero and turns the chevron.
 */
#include "ZorlanUI/Sidebar/DocumentSectionView.hpp"

#include <QBoxLayout>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>
#include <utility>

#include "ZorlanUI/Kit/Accessibility.hpp"
#include "ZorlanUI/Kit/AnimationClock.hpp"
#include "ZorlanUI/Kit/CardIcons.hpp"
#include "ZorlanUI/Kit/Colours.hpp"
#include "ZorlanUI/Kit/Icons.hpp"
#include "ZorlanUI/Kit/KeyedChildren.hpp"
#include "ZorlanUI/Kit/MenuPresenter.hpp"
#include "ZorlanUI/Sidebar/CardCell.hpp"
#include "ZorlanUI/Sidebar/GroupReorder.hpp"

namespace zorlan::ui {

namespace {

using Header = GroupSectionHeaderModel;

QFont headerTitleFont() {
    return systemFont(Header::titlePoints, QFont::DemiBold);
}

QFont headerCountFont() {
    return monospaced(systemFont(Header::countPoints));
}

// Tab, Shift+Tab and shortcuts count as the keyboard. A mouse click, a window coming back to the
// front or a bare setFocus() carries another reason, so no ring is drawn for those.
bool movedByKeyboard(const QFocusEvent& event) {
    return event.reason() == Qt::TabFocusReason || event.reason() == Qt::BacktabFocusReason ||
           event.reason() == Qt::ShortcutFocusReason;
}

// The room between the count and the drag handle: the spacer's own spacing on both sides.
constexpr double headerSpacerGap = 2 * Header::rowSpacing;

}  // namespace

// ---- GroupHeaderButton ----

GroupHeaderButton::GroupHeaderButton(DocumentGroup group, QWidget* parent)
    : QAbstractButton(parent), group_(std::move(group)) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // With TabFocus alone a mouse press does not give the button focus; it is reached by Tab.
    setFocusPolicy(Qt::TabFocus);
    setObjectName(QStringLiteral("group-header-") + QString::fromStdString(group_.rawValue()));
    setAccessibleRole(*this, QAccessible::Button);
}

void GroupHeaderButton::setModel(const GroupSectionHeaderModel& model) {
    model_ = model;
    setToolTip(QString::fromStdString(model_.help));
    setAccessibleName(QString::fromStdString(model_.accessibilityLabel));
    setAccessibleValue(*this, QString::fromStdString(model_.accessibilityValue));
    // The size hint is measured from the title and the count, so new text has to reach the layout
    // as well as the screen.
    updateGeometry();
    update();
}

QSize GroupHeaderButton::sizeHint() const {
    // The same sum that paintEvent lays out: one row spacing after the chevron, one after the
    // icon, one after the title, then the spacer before the handle. A part added there has to be
    // added here too, or the title is cut even at the hinted width.
    const double fixed = Header::chevronWidth + Header::iconSide + Header::handleWidth + 3 * Header::rowSpacing +
                         headerSpacerGap;
    const int text = QFontMetrics(headerTitleFont()).horizontalAdvance(QString::fromStdString(model_.title)) +
                     QFontMetrics(headerCountFont()).horizontalAdvance(QString::fromStdString(model_.count));
    return {static_cast<int>(fixed) + text, static_cast<int>(Header::buttonMinimumHeight)};
}

// Leaves out the texts and the gaps, so a narrow panel may squeeze the header below its text;
// paintEvent then shortens the title.
QSize GroupHeaderButton::minimumSizeHint() const {
    return {static_cast<int>(Header::chevronWidth + Header::iconSide + Header::handleWidth),
            static_cast<int>(Header::buttonMinimumHeight)};
}

// Set on every step of a fold. Passing nullopt hands the angle back to the model, so at rest the
// chevron follows the collapse state and not the last step of an animation.
void GroupHeaderButton::setChevronTurn(std::optional<double> degrees) {
    if (chevronTurn_ == degrees) return;
    chevronTurn_ = degrees;
    update();
}

void GroupHeaderButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const double middle = height() / 2.0;
    double x = 0;

    // The chevron turns about its own centre: right when collapsed, down when expanded.
    const double chevron = Header::chevronPoints;
    // After the translation the origin is the chevron's centre, which is why its rectangle is
    // built around (0, 0). The saved state has to return before the group icon is drawn, since
    // that one uses the button's own coordinates.
    painter.save();
    painter.translate(x + Header::chevronWidth / 2, middle);
    painter.rotate(drawnChevronDegrees());
    symbolIcon(Header::chevronSymbol, colour(ColourRole::secondary))
        .paint(&painter, QRect(int(-chevron / 2), int(-chevron / 2), int(chevron), int(chevron)));
    painter.restore();
    x += Header::chevronWidth + Header::rowSpacing;

    const int icon = int(Header::iconSide);
    groupIcon(group_).paint(&painter, QRect(int(x), int(middle - icon / 2.0), icon, icon));
    x += Header::iconSide + Header::rowSpacing;

    // The drag handle at the trailing edge.
    const int handle = int(Header::handlePoints);
    // Measured from the right edge and not from x, so the handle keeps its place whatever the
    // title and the count take.
    const double handleLeft = width() - Header::handleWidth;
    symbolIcon(Header::handleSymbol, colour(ColourRole::tertiary))
        .paint(&painter, QRect(int(handleLeft + (Header::handleWidth - handle) / 2), int(middle - handle / 2.0),
                               handle, handle));

    // The title takes what is left after the count; one line, cut at the end.
    const QString count = QString::fromStdString(model_.count);
    const QFontMetrics countMetrics(headerCountFont());
    const int countWidth = countMetrics.horizontalAdvance(count);
    const QFontMetrics titleMetrics(headerTitleFont());
    // The count is measured first because only the title gives way. In a header narrower than its
    // fixed parts and the count the difference drops below zero, and the floor keeps a negative
    // width from elidedText.
    const int room = std::max(0, int(handleLeft - headerSpacerGap - countWidth - Header::rowSpacing - x));
    const QString title =
        titleMetrics.elidedText(QString::fromStdString(model_.title), Qt::ElideRight, room);
    painter.setFont(headerTitleFont());
    painter.setPen(colour(isEnabled() ? ColourRole::primary : ColourRole::secondary));
    // The box is as wide as the shortened title, not as the room, so the count follows right
    // behind the text.
    const QRectF titleBox(x, 0, titleMetrics.horizontalAdvance(title), height());
    painter.drawText(titleBox, Qt::AlignLeft | Qt::AlignVCenter, title);
    x += titleBox.width() + Header::rowSpacing;
    painter.setFont(headerCountFont());
    painter.setPen(colour(ColourRole::secondary));
    painter.drawText(QRectF(x, 0, countWidth, height()), Qt::AlignLeft | Qt::AlignVCenter, count);

    if (hasFocus() && keyboardFocus_) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(colour(ColourRole::accent), 2));
        // The pen is 2 wide and centred on its path, so a path 1 inside the edge puts the stroke
        // between 0 and 2 and the widget's edge cuts none of it.
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 5, 5);
    }
}

void GroupHeaderButton::focusInEvent(QFocusEvent* event) {
    // The reason for the focus comes only with this event, so it is kept for paintEvent to read.
    keyboardFocus_ = movedByKeyboard(*event);
    QAbstractButton::focusInEvent(event);
}

// ---- GroupSectionMenuButton ----

GroupSectionMenuButton::GroupSectionMenuButton(QWidget* parent) : QAbstractButton(parent) {
    const int side = int(GroupSectionMenuModel::side);
    setFixedSize(side, side);
    setFocusPolicy(Qt::TabFocus);
    setAccessibleRole(*this, QAccessible::ButtonMenu);
    // Hooked to clicked, so pressed() runs when the mouse is let go over the button, and for the
    // space key as well. In this class the method hides QAbstractButton's signal of the same name.
    connect(this, &QAbstractButton::clicked, this, [this] { pressed(); });
}

QSize GroupSectionMenuButton::sizeHint() const {
    const int side = int(GroupSectionMenuModel::side);
    return {side, side};
}

void GroupSectionMenuButton::pressed() {
    // The menu builder is a public callback that may not have been set, and calling an empty
    // std::function throws.
    if (!isEnabled() || !menu) return;
    // menu_ is a QPointer, so openMenu() turns null by itself once the menu has been destroyed.
    menu_ = MenuPresenter::pullDown(menu(), *this);
}

void GroupSectionMenuButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const int symbol = int(GroupSectionMenuModel::symbolPoints);
    const QRect frame((width() - symbol) / 2, (height() - symbol) / 2, symbol, symbol);
    symbolIcon(GroupSectionMenuModel::symbol, colour(isEnabled() ? ColourRole::primary : ColourRole::secondary))
        .paint(&painter, frame);
    if (hasFocus() && keyboardFocus_) {
        painter.setPen(QPen(colour(ColourRole::accent), 2));
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 5, 5);
    }
}

void GroupSectionMenuButton::focusInEvent(QFocusEvent* event) {
    keyboardFocus_ = movedByKeyboard(*event);
    QAbstractButton::focusInEvent(event);
}

// ---- The runs ----

// Lays the section's cells out run by run: each run a grid of its own columns, 8 points between rows, the runs 7
// apart, 7 below the header. Cells are kept by the card's display key, so a card keeps its cell (and a drag from it
// its source) while the cards around it change. While the section collapses or expands it shows the part `reveal`
// of its height (the gap above included), the cells clipped at its edge.
class DocumentSectionView::RunsView final : public QWidget {
public:
    RunsView(std::shared_ptr<CardCellActions> actions, QWidget* parent)
        : QWidget(parent), actions_(std::move(actions)) {
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        setObjectName(QStringLiteral("group-runs"));
    }

    // Flattens the runs into one list of keys, lets KeyedChildren match the keys to cells, deals
    // the cells back out run by run, and then places them.
    void setRuns(const std::vector<CardRunModel>& runs, int columnCount) {
        columnCount_ = columnCount;
        std::vector<std::uint64_t> keys;
        for (const auto& run : runs)
            for (const auto& cell : run.cells) keys.push_back(cell.card.displayOrderID());
        const std::vector<CardCell*> cells = cells_.update(
            keys, [this](std::uint64_t) { return new CardCell(actions_, this); },
            [this](CardCell* cell) {
                // A cell whose card left is let go; the one a drag runs from waits, hidden, for its drag to end.
                cell->hide();
                if (cell->dragInProgress())
                    retired_.emplace_back(cell);
                else
                    cell->deleteLater();
            });
        runs_.clear();
        // The only link between a card and its cell is this running index, so both loops have to
        // visit the cards in the same order, and update() has to return one cell for each key in
        // the order of the keys.
        std::size_t next = 0;
        for (const auto& run : runs) {
            Run laid{.icons = run.icons, .cells = {}};
            for (const auto& model : run.cells) {
                CardCell* cell = cells[next++];
                cell->setModel(model);
                // A child created under a parent that is already visible stays hidden until it is
                // shown.
                cell->show();
                laid.cells.push_back(cell);
            }
            runs_.push_back(std::move(laid));
        }
        // Sweeps the cells parked above by this call or an earlier one: those already destroyed
        // are dropped, those still dragging stay, the rest are deleted. It runs only from setRuns,
        // so a parked cell whose drag has ended stays hidden until the next call.
        std::erase_if(retired_, [](const QPointer<CardCell>& cell) {
            if (!cell) return true;
            if (cell->dragInProgress()) return false;
            cell->deleteLater();
            return true;
        });
        updateGeometry();
        // updateGeometry only asks for a later layout pass, and no resize event follows if the
        // size comes out the same, so new and moved cells are placed here at once.
        arrange(width(), true);
    }

    std::vector<CardCell*> cells() const {
        // Parked cells are missing here, since they no longer belong to a run.
        std::vector<CardCell*> ordered;
        for (const auto& run : runs_) ordered.insert(ordered.end(), run.cells.begin(), run.cells.end());
        return ordered;
    }

    // Only the height asked of the layout changes. arrange() ignores the reveal, so the cells keep
    // their full-size places and the widget's lower edge cuts them off.
    void setReveal(double reveal) {
        if (reveal_ == reveal) return;
        reveal_ = reveal;
        updateGeometry();
    }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return revealed(arrange(width, false)); }
    QSize sizeHint() const override {
        const int width = this->width() > 0 ? this->width() : 236;
        return {width, revealed(arrange(width, false))};
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        arrange(width(), true);
    }

private:
    struct Run {
        bool icons = false;
        std::vector<CardCell*> cells;
    };

    // A full height of 101 at a reveal of 0.5 gives 51. At 0 it gives 0, the gap above the runs
    // included, so a collapsed section keeps no strip below its header.
    int revealed(int height) const { return static_cast<int>(std::lround(height * reveal_)); }

    // The height the runs take at `width`, the gap above them included; with `place`, the cells are put where they
    // belong.
    int arrange(int width, bool place) const {
        // For example, three cells 40, 50 and 30 high in two columns, followed by a run of one
        // cell 20 high: 7 + 50 = 57 after the first row, + 8 + 30 = 95 after the second, + 7 + 20
        // = 122 in all. The cell of 40 is placed at 7 + (50 - 40) / 2 = 12.
        double y = GroupSectionHeaderModel::sectionSpacing;
        for (std::size_t index = 0; index < runs_.size(); ++index) {
            const Run& run = runs_[index];
            if (index > 0) y += GroupSectionHeaderModel::sectionSpacing;
            // Worked out for each run, since tiles and cards may divide the same width
            // differently. The loop below steps by columns.count, so it relies on getting at least
            // one column; zero would never advance.
            const auto columns = RunGridColumns::make(run.icons, width, columnCount_);
            const int cellWidth = static_cast<int>(columns.cellWidth);
            for (std::size_t first = 0; first < run.cells.size(); first += std::size_t(columns.count)) {
                if (first > 0) y += RunGridColumns::rowSpacing;
                const std::size_t end = std::min(run.cells.size(), first + std::size_t(columns.count));
                int rowHeight = 0;
                for (std::size_t at = first; at < end; ++at)
                    rowHeight = std::max(rowHeight, run.cells[at]->heightForWidth(cellWidth));
                // The row is measured in full before a cell is placed, because each is centred
                // against the tallest. A call that only measures must move nothing: the layout may
                // ask about widths it does not go on to use.
                if (place) {
                    for (std::size_t at = first; at < end; ++at) {
                        CardCell* cell = run.cells[at];
                        const int height = cell->heightForWidth(cellWidth);
                        const int column = static_cast<int>(at - first);
                        // A cell shorter than its row sits in the row's middle.
                        cell->setGeometry(static_cast<int>(columns.x(column)),
                                          static_cast<int>(y) + (rowHeight - height) / 2, cellWidth, height);
                    }
                }
                y += rowHeight;
            }
        }
        return static_cast<int>(y);
    }

    std::shared_ptr<CardCellActions> actions_;
    double reveal_ = 1;
    int columnCount_ = 1;
    // Plain pointers to cells kept by cells_; setRuns clears and refills this list right after
    // each update, so none of a removed cell remains.
    std::vector<Run> runs_;
    KeyedChildren<std::uint64_t, CardCell> cells_;
    // Hidden cells whose card has gone while a drag still ran from them. They are children of this
    // widget and can be destroyed with it, hence the guarded pointers.
    std::vector<QPointer<CardCell>> retired_;
};

// ---- DocumentSectionView ----

DocumentSectionView::DocumentSectionView(DocumentGroup group, std::shared_ptr<GroupSectionActions> actions,
                                         QWidget* parent)
    : GroupSectionView(parent),
      actions_(std::move(actions)),
      group_(std::move(group)),
      model_(GroupSectionModel{.group = group_}) {
    setObjectName(QStringLiteral("group-section-") + QString::fromStdString(group_.rawValue()));
    installAnimationClock();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, int(Header::sectionTopPadding), 0, 0);
    layout->setSpacing(0);  // the 7 points below the header belong to the runs, so that they fold away with them

    headerRow_ = new QWidget(this);
    headerRow_->setObjectName(QStringLiteral("group-header-row-") + QString::fromStdString(group_.rawValue()));
    headerRow_->setMinimumHeight(int(Header::rowMinimumHeight));
    setAccessibleContainer(*headerRow_);
    auto* row = new QHBoxLayout(headerRow_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(int(Header::rowSpacing));
    // Made without a parent and not added to the row: it goes into the reorder wrapper below, and
    // the wrapper takes the place in the row.
    headerButton_ = new GroupHeaderButton(group_);
    // The callbacks below are handed to other objects, so they hold a guarded pointer and do
    // nothing once the section has been destroyed.
    const QPointer<DocumentSectionView> self(this);
    const auto toggle = [self] {
        if (self) self->toggleCollapse();
    };
    // Two ways lead to the same toggle: the button's own signal, which also covers the keyboard,
    // and the click reported by the drag surface.
    connect(headerButton_, &QAbstractButton::clicked, this, toggle);
    // The header drag's actions and the cells' are the section's own.
    reorder_ = new GroupReorderModifier(headerButton_,
                                        GroupReorderSurface{.source = group_,
                                                            .actions = actions_,
                                                            .click = toggle,
                                                            .applicationDrop = {},
                                                            .applicationDropHighlight = {}},
                                        headerRow_);
    menuButton_ = new GroupSectionMenuButton(headerRow_);
    menuButton_->setObjectName(QStringLiteral("group-actions-") + QString::fromStdString(group_.rawValue()));
    // Reads model_ when the menu is opened, so the menu gets the documents of the latest rendering
    // and not those of the time the section was made.
    menuButton_->menu = [self]() -> MenuModel {
        if (!self) return {};
        return self->actions_->menu(self->group_, self->model_.documents);
    };
    row->addWidget(reorder_, 1, Qt::AlignVCenter);
    row->addWidget(menuButton_, 0, Qt::AlignVCenter);
    layout->addWidget(headerRow_);

    // The section's actions serve the cells too: the shared pointer converts because
    // GroupSectionActions is a CardCellActions.
    runs_ = new RunsView(actions_, this);
    layout->addWidget(runs_);
}

DocumentSectionView::~DocumentSectionView() = default;

// Defined here because RunsView is complete only in this file, and the conversion to QWidget needs
// the whole type.
QWidget* DocumentSectionView::runsView() const {
    return runs_;
}

void DocumentSectionView::setModel(const GroupSectionModel& model) {
    model_ = model;
    // Object names, the menu and the toggle all go by group_, so a model naming another group must
    // not make model() disagree with them.
    model_.group = group_;
    headerButton_->setModel(model_.header);
    headerRow_->setAccessibleName(QString::fromStdString(model_.header.rowAccessibilityLabel));
    reorder_->setModel(model_.reorder);
    menuButton_->setVisible(model_.menu.present);
    menuButton_->setEnabled(model_.menu.enabled);
    menuButton_->setAccessibleName(QString::fromStdString(model_.menu.accessibilityLabel));
    menuButton_->setToolTip(QString::fromStdString(model_.menu.help));
    // The click counts for one rendering only. It is cleared even when this model brings no
    // collapse change, so a later change from elsewhere is not animated by mistake.
    const bool clicked = std::exchange(clickedCollapse_, false);
    // A collapsed section has no runs; while it folds away it keeps the cards it showed, so they fold with it.
    const bool folding = model_.header.collapsed && (collapseAnimating() || (shownCollapsed_ == false && clicked));
    // After a click on an expanded section the collapsed model arrives without runs, and the old
    // cells stay for the slide; models arriving during the slide leave them alone too, and the
    // first one after it empties the grid. When expanding, the cells are set before the unfolding
    // starts, so there is something to reveal.
    if (!folding) runs_->setRuns(model_.runs, model_.columnCount);
    // Before the first model shownCollapsed_ is empty, and an empty optional differs from both
    // true and false, so the first rendering always settles the reveal.
    if (shownCollapsed_ != model_.header.collapsed) showCollapsed(model_.header.collapsed, clicked);
    updateGeometry();
    // Sent last, so listeners find the header, the menu and the runs as this model left them.
    rendered.emit();
}

void DocumentSectionView::showCollapsed(bool collapsed, bool animated) {
    const bool first = !shownCollapsed_.has_value();
    shownCollapsed_ = collapsed;
    // An animation stopped short of its end emits no finished signal, so the old target is not set
    // over the new one.
    if (collapseAnimation_) collapseAnimation_->stop();
    const double target = collapsed ? 0 : 1;
    if (first || !animated) {
        setReveal(target, false);
        return;
    }
    auto* animation = new QVariantAnimation(this);
    // Starts from what is showing now: a click that reverses a fold at 0.4 opens from 0.4 to 1
    // without a jump.
    animation->setStartValue(reveal_);
    animation->setEndValue(target);
    animation->setDuration(animationMilliseconds(Header::collapseSeconds));
    animation->setEasingCurve(QEasingCurve::InOutQuad);
    QObject::connect(animation, &QVariantAnimation::valueChanged, this,
                     [this](const QVariant& value) { setReveal(value.toDouble(), true); });
    // The last animated value still leaves a turn of its own on the chevron; this call clears it
    // and gives the angle back to the model.
    QObject::connect(animation, &QAbstractAnimation::finished, this, [this, target] { setReveal(target, false); });
    collapseAnimation_ = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

// The one place where the section's reveal changes. Hiding the runs at 0 takes them out of the
// layout and their cells out of the Tab order; halfway, at 0.5, the chevron stands at 45°.
void DocumentSectionView::setReveal(double reveal, bool turning) {
    reveal_ = reveal;
    runs_->setReveal(reveal);
    runs_->setVisible(reveal > 0);
    // The chevron turns with the runs: right (0°) collapsed, down (90°) expanded.
    headerButton_->setChevronTurn(turning ? std::optional<double>(90 * reveal) : std::nullopt);
    updateGeometry();
}

bool DocumentSectionView::collapseAnimating() const {
    // The pointer clears itself when the stopped animation is deleted, so a finished fold reads as
    // not animating.
    return collapseAnimation_ && collapseAnimation_->state() == QAbstractAnimation::Running;
}

std::vector<CardCell*> DocumentSectionView::cells() const {
    return runs_->cells();
}

// Looks by the card's id, while the cells are kept by displayOrderID, so it walks the list. During
// a fold it still finds the cards that are sliding away.
CardCell* DocumentSectionView::cell(std::uint64_t cardID) const {
    for (CardCell* each : runs_->cells())
        if (each->card().id == cardID) return each;
    return nullptr;
}

bool DocumentSectionView::hasHeightForWidth() const {
    // Box layouts skip hidden widgets, so at a reveal of 0 the runs no longer make the height
    // depend on the width.
    return layout()->hasHeightForWidth();
}

int DocumentSectionView::heightForWidth(int width) const {
    return hasHeightForWidth() ? layout()->totalHeightForWidth(width) : layout()->totalSizeHint().height();
}

// The flag goes up only when the actions answer true. A click that changed nothing would otherwise
// leave it set and animate some later, unrelated change.
void DocumentSectionView::toggleCollapse() {
    // The click's own change is shown animated by the model that brings it; a change that comes any other way shows
    // at once.
    if (actions_->toggleCollapsed(group_)) clickedCollapse_ = true;
}

}  // namespace zorlan::ui
