/*
 * Draws a strip of folder tabs with an add button and turns pointer input into calls on the
 * actions object. A model arrives through setModel, which matches buttons to tabs by key, hands
 * them their data, puts them in order and may then scroll one into view. Buttons keep a copy of
 * their tab but call back into the bar or its actions to select, drag, drop or open a menu. The
 * insertion marks are read from the bar's model at paint time, so setModel repaints them after
 * storing a new one.
 */
#include "ZorlanUI/Sidebar/FolderTabBar.hpp"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QEasingCurve>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QScrollArea>
#include <QScrollBar>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

#include "Zorlan/SavedSets/SavedCardDrag.hpp"
#include "ZorlanUI/Kit/Accessibility.hpp"
#include "ZorlanUI/Kit/AnimationClock.hpp"
#include "ZorlanUI/Kit/Colours.hpp"
#include "ZorlanUI/Kit/DragAndDrop.hpp"
#include "ZorlanUI/Kit/Icons.hpp"
#include "ZorlanUI/Kit/MenuPresenter.hpp"
#include "ZorlanUI/Kit/Modifiers.hpp"
#include "ZorlanUI/Sidebar/HorizontalMouseWheelObserver.hpp"

namespace zorlan::ui {

namespace {

namespace style = folderTabStyle;

// The selected tab uses a heavier weight, so selection changes the width of a name. Measuring and
// painting both take the font from here and so agree.
QFont folderTabNameFont(bool selected) {
    return systemFont(style::nameSize, selected ? QFont::DemiBold : QFont::Medium);
}

QFont folderTabCountFont() {
    return monospaced(systemFont(style::countSize));
}

QString folderTabText(const std::string& text) {
    return QString::fromStdString(text);
}

// The room a text takes, rounded up: the painter lays glyphs out at fractional widths.
int folderTabTextWidth(const QFont& font, const std::string& text) {
    // An advance of 41.2 gives 42; rounding down would leave the last glyph short of room.
    return static_cast<int>(std::ceil(QFontMetricsF(font).horizontalAdvance(folderTabText(text))));
}

// The reorder insertion marks of every tab, drawn over the strip's content (a mark reaches 2 points beyond its tab).
class FolderTabMarks final : public QWidget {
public:
    FolderTabMarks(FolderTabBar& bar, QWidget* parent) : QWidget(parent), bar_(bar) {
        setObjectName(QStringLiteral("saved-set-insertion-marks"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        for (const auto& tab : bar_.model().tabs) {
            if (!tab.insertionEdge) continue;
            const FolderTabButton* button = bar_.tab(tab.key);
            if (!button) continue;
            const QRect frame = button->geometry();
            // A leading mark starts markOffset left of the tab and a trailing one ends markOffset
            // past its right edge. With an offset of 2, a mark 3 wide and a tab at x 100 that is
            // 80 wide, the marks start at 98 and 179, the latter ending at 182.
            const double x = *tab.insertionEdge == FolderTabEdge::leading
                                 ? frame.x() - style::markOffset
                                 : frame.x() + frame.width() - style::markWidth + style::markOffset;
            const double y = frame.y() + (frame.height() - style::markHeight) / 2;
            QPainterPath path;
            path.addRoundedRect(QRectF(x, y, style::markWidth, style::markHeight), style::markCornerRadius,
                                style::markCornerRadius);
            painter.fillPath(path, colour(ColourRole::accent));
        }
    }

private:
    FolderTabBar& bar_;
};

// The add button: the plus symbol in a 24 × 27 frame, a faint fill under the pointer, secondary while disabled.
class FolderAddButton final : public QAbstractButton {
public:
    explicit FolderAddButton(QWidget* parent) : QAbstractButton(parent) {
        setObjectName(QString::fromLatin1(folderAddIdentifier.data(), folderAddIdentifier.size()));
        setFixedSize(static_cast<int>(style::addWidth), static_cast<int>(style::addHeight));
        setCursor(Qt::ArrowCursor);
        const QString help = folderTabText(folderAddHelp());
        setToolTip(help);
        setAccessibleName(help);
        setAttribute(Qt::WA_Hover);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The fill depends on where the pointer is, which is why entering and leaving both ask for
        // a repaint.
        if (isEnabled() && underMouse()) {
            QPainterPath path;
            path.addRoundedRect(QRectF(rect()), style::cornerRadius, style::cornerRadius);
            painter.fillPath(path, colour(Paint::of(ColourRole::primary, 0.06)));
        }
        const QColor tint = colour(isEnabled() ? ColourRole::primary : ColourRole::secondary);
        const int side = static_cast<int>(style::addSymbolSize) + 1;
        const QPixmap symbol = symbolIcon("plus", tint).pixmap(side, side);
        painter.drawPixmap((width() - side) / 2, (height() - side) / 2, symbol);
    }
    void enterEvent(QEnterEvent* event) override {
        QAbstractButton::enterEvent(event);
        update();
    }
    void leaveEvent(QEvent* event) override {
        QAbstractButton::leaveEvent(event);
        update();
    }
};

}  // namespace

// ---- One tab ----

FolderTabButton::FolderTabButton(FolderTabBar& bar, QWidget* parent) : QAbstractButton(parent), bar_(bar) {
    setAcceptDrops(true);
    setCursor(Qt::ArrowCursor);
    QObject::connect(this, &QAbstractButton::clicked, this, [this] { bar_.clicked(tab_.id); });
}

void FolderTabButton::setTab(const FolderTab& tab) {
    // Compared before tab_ is overwritten. These three are what sizeHint depends on; a change of
    // anything else, such as the drop highlight, needs a repaint but no new layout.
    const bool resized = tab.name != tab_.name || tab.countText != tab_.countText || tab.selected != tab_.selected;
    tab_ = tab;
    // Marked before the name changes, so the first interface a screen reader gets is the one that reads the marks.
    setAccessibleValue(*this, folderTabText(tab.accessibilityValue));
    setAccessibleHint(*this, folderTabText(tab.help));
    setAccessibleSelected(*this, tab.selected);
    setObjectName(folderTabText(tab.identifier));
    setToolTip(folderTabText(tab.help));
    setAccessibleName(folderTabText(tab.accessibilityLabel));
    // sizeHint reads tab_, so this has to follow its assignment. The fixed size stops the layout
    // from squeezing tabs in a narrow strip; the content grows past the viewport and scrolls
    // instead.
    setFixedSize(sizeHint());
    if (resized) updateGeometry();
    update();
}

// The natural width is capped at maximumWidth. The cap falls on the name alone, because nameRoom
// takes the count's width off first: with padding 8, spacing 5, a count 20 wide and a cap of 160,
// a longer name keeps 160 - 16 - 25 = 119.
QSize FolderTabButton::sizeHint() const {
    int width = static_cast<int>(2 * style::horizontalPadding) + folderTabTextWidth(folderTabNameFont(tab_.selected), tab_.name);
    if (!tab_.countText.empty())
        width += static_cast<int>(style::labelSpacing) + folderTabTextWidth(folderTabCountFont(), tab_.countText);
    return {std::min(width, static_cast<int>(style::maximumWidth)), static_cast<int>(style::height)};
}

int FolderTabButton::nameRoom() const {
    int room = width() - static_cast<int>(2 * style::horizontalPadding);
    if (!tab_.countText.empty())
        room -= static_cast<int>(style::labelSpacing) + folderTabTextWidth(folderTabCountFont(), tab_.countText);
    return std::max(room, 0);
}

bool FolderTabButton::nameElided() const {
    return folderTabTextWidth(folderTabNameFont(tab_.selected), tab_.name) > nameRoom();
}

void FolderTabButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), style::cornerRadius, style::cornerRadius);
    painter.fillPath(shape, colour(tab_.selected ? Paint::of(ColourRole::accent, style::selectedFill)
                                                 : Paint::of(ColourRole::primary, style::unselectedFill)));

    const QFont nameFont = folderTabNameFont(tab_.selected);
    const QFontMetrics nameMetrics(nameFont);
    const QString name = nameElided() ? nameMetrics.elidedText(folderTabText(tab_.name), Qt::ElideRight, nameRoom())
                                      : folderTabText(tab_.name);
    const int x = static_cast<int>(style::horizontalPadding);
    painter.setFont(nameFont);
    painter.setPen(colour(tab_.selected ? ColourRole::accent : ColourRole::primary));
    // Measured again after eliding, since the shortened text can be narrower than its room; the
    // count is placed from this width and so follows the ellipsis closely.
    const int nameWidth = std::min(folderTabTextWidth(nameFont, name.toStdString()), nameRoom());
    painter.drawText(QRect(x, 0, nameWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                     name);
    if (!tab_.countText.empty()) {
        painter.setFont(folderTabCountFont());
        painter.setPen(colour(ColourRole::secondary));
        const int countX = x + nameWidth + static_cast<int>(style::labelSpacing);
        painter.drawText(QRect(countX, 0, width() - countX, height()), Qt::AlignVCenter | Qt::AlignLeft,
                         folderTabText(tab_.countText));
    }

    // The drop highlight stays in place, invisible, while no drag of items hovers the tab.
    if (tab_.dropHighlighted) {
        // A pen paints half its width on either side of the path. Insetting by that half keeps the
        // stroke inside the widget, where it would otherwise be clipped, and the smaller radius
        // keeps the curve parallel to the background's corner.
        const double half = style::dropLineWidth / 2;
        QPainterPath border;
        border.addRoundedRect(QRectF(rect()).adjusted(half, half, -half, -half), style::cornerRadius - half,
                              style::cornerRadius - half);
        painter.setPen(QPen(colour(Paint::of(ColourRole::accent, style::dropLineOpacity)), style::dropLineWidth));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(border);
    }
}

void FolderTabButton::mousePressEvent(QMouseEvent* event) {
    pressedAt_.reset();
    dragStarted_ = false;
    // A folder's secondary click with Control opens its menu, as the secondary button does; a tab without a menu
    // takes it as a click.
    if (secondaryClick(*event) && tab_.isFolder) {
        // Returning without the base handler leaves the button up, so the release that follows
        // does not also select the tab.
        bar_.showMenu(*this, event->pos());
        event->accept();
        return;
    }
    // The position is kept for folders alone, so moves on other tabs take the ordinary button
    // path. Global coordinates keep the distance right if the strip scrolls under the pointer
    // meanwhile.
    if (event->button() == Qt::LeftButton && tab_.isFolder) pressedAt_ = event->globalPosition().toPoint();
    QAbstractButton::mousePressEvent(event);
}

void FolderTabButton::mouseMoveEvent(QMouseEvent* event) {
    if (dragStarted_) return;
    // The distance is the sum of horizontal and vertical travel: with a start distance of 10,
    // moving 6 right and 4 down is enough. Shorter moves stay a click.
    if (pressedAt_ && event->buttons().testFlag(Qt::LeftButton) &&
        (event->globalPosition().toPoint() - *pressedAt_).manhattanLength() >= QApplication::startDragDistance()) {
        pressedAt_.reset();
        dragStarted_ = true;
        setDown(false);
        // In case the tab is deleted before startDrag returns: the guarded pointer is null then
        // and no member is touched.
        const QPointer<FolderTabButton> self(this);
        bar_.startDrag(*this);
        if (self) self->setDown(false);
        return;
    }
    QAbstractButton::mouseMoveEvent(event);
}

void FolderTabButton::mouseReleaseEvent(QMouseEvent* event) {
    pressedAt_.reset();
    // A release after a drag is used up here to clear the flag; the base class, which emits
    // clicked, does not see it.
    if (dragStarted_) {
        dragStarted_ = false;
        setDown(false);
        return;
    }
    QAbstractButton::mouseReleaseEvent(event);
}

void FolderTabButton::contextMenuEvent(QContextMenuEvent* event) {
    if (tab_.isFolder) bar_.showMenu(*this, event->pos());
    event->accept();
}

namespace {

// A tab reorders folders by moving one; items dropped on it are copied into the folder.
Qt::DropAction folderTabDropAction(FolderTabDropProposal proposal) {
    switch (proposal) {
        case FolderTabDropProposal::move:
            return Qt::MoveAction;
        case FolderTabDropProposal::copy:
            return Qt::CopyAction;
        case FolderTabDropProposal::none:
            break;
    }
    return Qt::IgnoreAction;
}

}  // namespace

void FolderTabButton::dragEnterEvent(QDragEnterEvent* event) {
    // The actions decide what the tab accepts, and the tab keeps no drop state of its own: the
    // highlight and the insertion marks come from the model the bar is given.
    answerDrag(*event, folderTabDropAction(bar_.actions().dragEntered(tab_.id, dropInfoFrom(*event))));
}

void FolderTabButton::dragMoveEvent(QDragMoveEvent* event) {
    answerDrag(*event, folderTabDropAction(bar_.actions().dragMoved(tab_.id, dropInfoFrom(*event))));
}

void FolderTabButton::dragLeaveEvent(QDragLeaveEvent*) {
    bar_.actions().dragExited(tab_.id);
}

void FolderTabButton::dropEvent(QDropEvent* event) {
    // The actions may draw the bar again; the event is answered from what they said.
    const std::shared_ptr<FolderTabActions> actions = bar_.sharedActions();
    // Read before dropped runs, as is the action: a drag that carries savedSetDragType is a move
    // and anything else a copy. The shared pointer above keeps the actions alive until dropped
    // returns, even if the bar goes away.
    const DropInfo info = dropInfoFrom(*event);
    const Qt::DropAction action = info.hasItemsConforming({savedSetDragType}) ? Qt::MoveAction : Qt::CopyAction;
    answerDrag(*event, actions->dropped(tab_.id, info) ? action : Qt::IgnoreAction);
}

// ---- The bar ----

FolderTabBar::FolderTabBar(std::shared_ptr<FolderTabActions> actions, QWidget* parent)
    : SidebarRow(parent), actions_(std::move(actions)) {
    setObjectName(QStringLiteral("saved-set-tabs"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(static_cast<int>(style::barSpacing));

    strip_ = new QScrollArea(this);
    strip_->setObjectName(QStringLiteral("saved-set-tab-strip"));
    strip_->setFrameShape(QFrame::NoFrame);
    strip_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    strip_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The content fills the strip while the tabs fit and is held at its minimum width when they do
    // not, which gives the hidden scroll bar a range to scroll.
    strip_->setWidgetResizable(true);
    strip_->setFixedHeight(static_cast<int>(style::height));
    strip_->viewport()->setAutoFillBackground(false);
    content_ = new QWidget;
    content_->setObjectName(QStringLiteral("saved-set-tab-stack"));
    wheel_ = new HorizontalMouseWheelObserver(content_);
    tabs_ = new QHBoxLayout(content_);
    tabs_->setContentsMargins(0, 0, 0, 0);
    tabs_->setSpacing(static_cast<int>(style::tabSpacing));
    // The stretch stays last and takes the spare width, so the tabs sit together at the leading
    // end.
    tabs_->addStretch(1);
    marks_ = new FolderTabMarks(*this, content_);
    // Installed once marks_ and wheel_ exist, because the filter leads to placeOverlays, which
    // uses both, and before setWidget, so a resize made there is already seen.
    content_->installEventFilter(this);
    strip_->setWidget(content_);
    // The scroll area makes its content paint a background of its own; drawn at a fractional zoom (the stand-in's),
    // that opaque content is cut out of what is under it and its edges show as a frame of lines.
    content_->setAutoFillBackground(false);
    row->addWidget(strip_, 1, Qt::AlignVCenter);

    add_ = new FolderAddButton(this);
    QObject::connect(add_, &QAbstractButton::clicked, this, [this] {
        actions_->addFolder();
    });
    row->addWidget(add_, 0, Qt::AlignVCenter);
}

FolderTabBar::~FolderTabBar() {
    // Stopped while the strip and its scroll bar still exist; the child objects go later, in the
    // base destructors.
    if (revealAnimation_) revealAnimation_->stop();
}

FolderTabButton* FolderTabBar::tab(const std::string& key) const {
    return buttons_.find(key);
}

bool FolderTabBar::revealing() const {
    return revealAnimation_ && revealAnimation_->state() == QAbstractAnimation::Running;
}

void FolderTabBar::setModel(FolderTabBarModel model) {
    model_ = std::move(model);

    std::vector<std::string> keys;
    for (const auto& tab : model_.tabs) keys.push_back(tab.key);
    // The result is read below as parallel to model_.tabs, one button per tab in the same order,
    // so the keys have to be built in that order.
    const std::vector<FolderTabButton*> buttons = buttons_.update(
        keys, [this](const std::string&) { return new FolderTabButton(*this, content_); },
        [this](FolderTabButton* button) {
            tabs_->removeWidget(button);
            TabButtons::dropWidget(button);
        });
    for (std::size_t index = 0; index < buttons.size(); ++index) {
        FolderTabButton* button = buttons[index];
        button->setTab(model_.tabs[index]);
        // Widgets already in place are left alone. Going from A B C to C A B, C moves from 2 to 0,
        // which shifts A and B to 1 and 2, so they need no move. A new button has index -1 and is
        // inserted.
        if (tabs_->indexOf(button) != static_cast<int>(index)) {
            tabs_->removeWidget(button);
            tabs_->insertWidget(static_cast<int>(index), button, 0, Qt::AlignVCenter);
        }
        button->show();
    }
    add_->setEnabled(model_.canEdit);
    marks_->raise();
    marks_->update();

    // Only requests made after the bar's first model scroll the strip.
    if (!handledReveal_) {
        // The first model's token is recorded without scrolling. Even an absent token fills the
        // outer optional, so the next model takes the other branch.
        handledReveal_ = model_.revealToken;
    } else if (model_.revealToken && model_.revealToken != *handledReveal_) {
        // Recorded before the key is looked at, so drawing the model again with the same token
        // does not scroll again.
        handledReveal_ = model_.revealToken;
        if (model_.revealKey) reveal(*model_.revealKey);
    }
}

void FolderTabBar::placeOverlays() {
    marks_->setGeometry(content_->rect());
    marks_->raise();
    wheel_->setGeometry(content_->rect());
    // The wheel observer goes below the tabs, so clicks reach them first, while the marks stay
    // above.
    wheel_->lower();
}

bool FolderTabBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == content_ && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest))
        placeOverlays();
    return SidebarRow::eventFilter(watched, event);
}

void FolderTabBar::reveal(const std::string& key) {
    FolderTabButton* button = tab(key);
    if (!button) return;
    // The tabs as this rendering left them (a newly selected tab is wider), and the strip's range with them.
    tabs_->activate();
    // Resizing the content here, without waiting for the scroll area to do it, brings the scroll
    // bar's range up to date before the target is clamped to it.
    const int needed = std::max(strip_->viewport()->width(), content_->minimumSizeHint().width());
    if (content_->width() != needed) content_->resize(needed, content_->height());
    QScrollBar* bar = strip_->horizontalScrollBar();
    const int visible = strip_->viewport()->width();
    const int left = button->x();
    const int right = button->x() + button->width();
    int target = bar->value();
    // Moves the strip by the least amount that shows the tab, or not at all. With 200 visible from
    // 50, a tab from 230 to 290 ends past 250, so the target is 290 - 200 = 90.
    if (left < target)
        target = left;
    else if (right > target + visible)
        target = right - visible;
    target = std::clamp(target, bar->minimum(), bar->maximum());
    // An earlier reveal would go on setting the same scroll bar, so it is stopped first; the
    // target was worked out from the position it had reached.
    if (revealAnimation_) revealAnimation_->stop();
    if (motionReduced()) {
        bar->setValue(target);
        return;
    }
    auto* animation = new QVariantAnimation(this);
    animation->setStartValue(bar->value());
    animation->setEndValue(target);
    animation->setDuration(animationMilliseconds(style::revealDuration));
    animation->setEasingCurve(QEasingCurve::OutCubic);
    QObject::connect(animation, &QVariantAnimation::valueChanged, bar,
                     [bar](const QVariant& value) { bar->setValue(value.toInt()); });
    // The animation deletes itself once stopped; this guarded pointer goes null then.
    revealAnimation_ = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void FolderTabBar::clicked(const std::optional<Uuid>& id) {
    // An absent id is passed on as it is, unlike for drags and menus, which do nothing without
    // one.
    actions_->select(id);
}

void FolderTabBar::startDrag(FolderTabButton& button) {
    if (!button.tab().id) return;
    // The actions may refuse by returning nothing, and then no drag begins.
    const std::optional<DropItem> item = actions_->beginDrag(*button.tab().id);
    if (!item) return;
    const QPixmap picture = button.grab();
    DragSession::current().start(button, *item, picture);
}

void FolderTabBar::showMenu(FolderTabButton& button, QPoint at) {
    if (!button.tab().id) return;
    MenuPresenter::popUp(actions_->menu(*button.tab().id), button, at);
}

}  // namespace zorlan::ui
