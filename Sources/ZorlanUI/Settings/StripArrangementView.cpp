/*
 * Draws the strip arrangement as cards, one per column, each with its rows, and turns clicks,
 * menus and drags into calls on the given target. A change seen by the coordinator's subscriptions
 * runs rebuild(), which gathers facts and target and passes them to present(); that builds the
 * whole content again instead of updating it. A row drags its own text and hands the text dropped
 * on it to Arrangement::drop, so the receiving row makes the change. Widgets keep copies of the
 * callbacks they need, because old content outlives the data it was built from for a moment.
 */
#include "ZorlanUI/Settings/StripArrangementView.hpp"

#include <QApplication>
#include <QButtonGroup>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

#include "Zorlan/Modes/ModeCoordinator.hpp"
#include "ZorlanUI/Kit/Accessibility.hpp"
#include "ZorlanUI/Kit/Colours.hpp"
#include "ZorlanUI/Kit/Icons.hpp"
#include "ZorlanUI/Kit/MenuPresenter.hpp"
#include "ZorlanUI/Kit/TextBlock.hpp"
#include "ZorlanUI/Settings/SettingsViewParts.hpp"
#include "ZorlanUI/Strip/OverlayColours.hpp"
#include "ZorlanUI/Strip/StripTabHeaderView.hpp"

namespace zorlan::ui {

namespace {

namespace Arrangement = StripArrangementControls;

constexpr int arrangementSpacing = 14;
constexpr int arrangementCardSpacing = 10;
constexpr int arrangementCardMargin = 12;
constexpr int arrangementRowMargin = 5;
constexpr int arrangementMenuWidth = 28;

QLabel* arrangementLabel(const std::string& text, const QFont& font, ColourRole role, QWidget* parent) {
    return wrappingLabel(QString::fromStdString(text), font, role, parent);
}

// Makes a flat icon button whose one label serves both as accessible name and as tooltip, since no
// text is shown.
QToolButton* arrangementSymbolButton(const Arrangement::Button& button, const QString& identifier, QWidget* parent) {
    auto* tool = new QToolButton(parent);
    tool->setObjectName(identifier);
    tool->setIcon(symbolIcon(button.symbol));
    tool->setAccessibleName(QString::fromStdString(button.accessibilityLabel));
    tool->setToolTip(QString::fromStdString(button.accessibilityLabel));
    tool->setAutoRaise(true);
    tool->setEnabled(button.enabled);
    // The callback is copied because the button description belongs to section_, which present()
    // overwrites while the old widgets still exist. An empty callback makes the click do nothing.
    QObject::connect(tool, &QToolButton::clicked, tool, [press = button.press] {
        if (press) press();
    });
    return tool;
}

}  // namespace

// Lays out a handle, a wide select button and a menu button. The row keeps its own copies of the
// data and the target, and shares the controls with the other rows.
StripArrangementRowView::StripArrangementRowView(Arrangement::Row row,
                                                 std::shared_ptr<const StripRuntimeControls> controls,
                                                 Arrangement::Target target, QWidget* parent)
    : QFrame(parent), row_(std::move(row)), controls_(std::move(controls)), target_(std::move(target)) {
    setObjectName(QStringLiteral("strip-window-row-") + QString::fromStdString(row_.dragText));
    setAcceptDrops(true);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(arrangementRowMargin, arrangementRowMargin, arrangementRowMargin, arrangementRowMargin);
    layout->setSpacing(8);

    auto* handle = new QLabel(this);
    handle->setPixmap(symbolIcon("line.3.horizontal", colour(ColourRole::tertiary)).pixmap(14, 14));
    handle->setContentsMargins(0, 5, 0, 0);
    setAccessibleHidden(*handle, true);
    layout->addWidget(handle, 0, Qt::AlignTop);

    // The whole label is the button: the symbol and the title on at most two lines.
    auto* select = new QPushButton(this);
    select->setObjectName(QString::fromStdString(row_.identifier));
    select->setFlat(true);
    select->setAccessibleName(QString::fromStdString(row_.accessibilityLabel));
    select->setToolTip(QString::fromStdString(row_.title));
    // The button can be reached with Tab, but a click does not move the keyboard focus to it.
    select->setFocusPolicy(Qt::TabFocus);
    select->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // The button consumes mouse presses, so the row's own mouse handlers would not see them; the
    // filter lets the row watch for a drag first.
    select->installEventFilter(this);
    auto* label = new QHBoxLayout(select);
    label->setContentsMargins(6, 6, 6, 6);
    label->setSpacing(6);
    auto* symbol = new QLabel(select);
    const QColor tint = row_.selected ? accentColour() : colour(ColourRole::secondary);
    symbol->setPixmap(symbolIcon(row_.symbol, tint).pixmap(16, 16));
    // Mouse events over the symbol go straight to the button, so its whole face acts as one target
    // for clicks and drags.
    symbol->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->addWidget(symbol, 0, Qt::AlignTop);
    auto* title = new TextBlock(select);
    title->setText(QString::fromStdString(row_.title));
    title->setMaxLines(2);
    title->setColour(colour(ColourRole::primary));
    title->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->addWidget(title, 1);
    // A push button sizes itself by its own text and icon, not by a layout placed inside it, so
    // the height is set by hand. The 12 is the label's top and bottom margin of 6 each: a title 32
    // high gives a button of at least 44.
    select->setMinimumHeight(title->sizeHint().height() + 12);
    // Captures copies of the callback and the token, so the click does not read the row's members.
    connect(select, &QPushButton::clicked, this, [choose = target_.select, token = row_.token] {
        if (choose) choose(token);
    });
    layout->addWidget(select, 1, Qt::AlignTop);

    auto* menu = new QToolButton(this);
    menu->setObjectName(QStringLiteral("strip-window-actions-") + QString::fromStdString(row_.dragText));
    menu->setIcon(symbolIcon("ellipsis.circle"));
    menu->setAccessibleName(QString::fromStdString(row_.menuAccessibilityLabel));
    menu->setAutoRaise(true);
    menu->setFixedWidth(arrangementMenuWidth);
    connect(menu, &QToolButton::clicked, this, [this] { openMenu(); });
    menuButton_ = menu;
    layout->addWidget(menu, 0, Qt::AlignTop);
}

// Builds the menu from the row's data each time it is opened and places it at the button's lower
// left corner: under a button 24 high it opens at (0, 24).
QMenu* StripArrangementRowView::openMenu() {
    menu_ = MenuPresenter::popUp(Arrangement::actionsMenu(row_, target_), *menuButton_,
                                 QPoint(0, menuButton_->height()));
    return menu_;
}

QMenu* StripArrangementRowView::menu() const { return menu_; }

// Only a selected row gets a background, a faint accent tint under its children. The frame's own
// painting is not called, so no border is drawn.
void StripArrangementRowView::paintEvent(QPaintEvent*) {
    if (!row_.selected) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 7, 7);
    painter.fillPath(path, withAlpha(accentColour(), 0.12));
}

// The select button passes its presses on, so a drag may start anywhere on the row.
bool StripArrangementRowView::eventFilter(QObject* watched, QEvent* event) {
    // Watches the select button's mouse events and lets them through, apart from the move that
    // starts a drag. That way a short press still ends as a normal click.
    if (event->type() == QEvent::MouseButtonPress) {
        const auto* press = static_cast<QMouseEvent*>(event);
        // Kept in global coordinates, because the button and the row have different origins and
        // both use this field.
        pressedAt_ = press->globalPosition().toPoint();
        pressed_ = press->button() == Qt::LeftButton;
    } else if (event->type() == QEvent::MouseButtonRelease) {
        pressed_ = false;
    } else if (event->type() == QEvent::MouseMove && pressed_) {
        const auto* move = static_cast<QMouseEvent*>(event);
        // The distance is the sum of the horizontal and vertical moves. With a start distance of
        // 10, a move of 6 and 5 makes 11 and starts a drag, while 4 and 5 makes 9 and stays a
        // click.
        if ((move->globalPosition().toPoint() - pressedAt_).manhattanLength() >= QApplication::startDragDistance()) {
            // Cleared before the drag, because exec() in startDrag() runs an event loop of its own
            // and a further move could otherwise start a second drag.
            pressed_ = false;
            // The button is released by hand: it would otherwise keep its pressed look, and a
            // later release on it could count as a click that selects the row.
            if (auto* button = qobject_cast<QPushButton*>(watched)) button->setDown(false);
            startDrag();
            // The move is kept from the button, which would otherwise set itself down again while
            // the pointer is over it.
            return true;
        }
    }
    return QFrame::eventFilter(watched, event);
}

// Handles presses beside the buttons, such as on the handle or the margins. The base class is not
// called, since it would ignore the event and the moves that follow would not come to this row.
void StripArrangementRowView::mousePressEvent(QMouseEvent* event) {
    pressedAt_ = event->globalPosition().toPoint();
    pressed_ = event->button() == Qt::LeftButton;
}

// Applies the same threshold as the event filter, for drags that begin outside the select button.
void StripArrangementRowView::mouseMoveEvent(QMouseEvent* event) {
    if (!pressed_ ||
        (event->globalPosition().toPoint() - pressedAt_).manhattanLength() < QApplication::startDragDistance())
        return;
    pressed_ = false;
    startDrag();
}

// Blocks until the drag ends. The result of exec() is not read, because the row that receives the
// drop carries out the change. The drag object takes ownership of the mime data.
void StripArrangementRowView::startDrag() {
    auto* data = new QMimeData();
    data->setText(QString::fromStdString(row_.dragText));
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    drag->exec(Qt::MoveAction);
}

// The row dropped on is passed as the place of the drop. Without controls the drop is refused
// before Arrangement::drop is called.
bool StripArrangementRowView::takeDrop(const QMimeData& data) {
    return controls_ && Arrangement::drop(row_, StripTab::textItems(data), *controls_, target_);
}

void StripArrangementRowView::dragEnterEvent(QDragEnterEvent* event) {
    // Text is taken; nothing is highlighted while it hovers.
    if (event->mimeData()->hasText())
        event->acceptProposedAction();
    else
        event->ignore();
}

// Gives the same answer as on entering, so the row stays a possible target while the pointer moves
// over it.
void StripArrangementRowView::dragMoveEvent(QDragMoveEvent* event) {
    if (event->mimeData()->hasText())
        event->acceptProposedAction();
    else
        event->ignore();
}

// The content is judged only here: text accepted while hovering can still be refused, and the drag
// source is then told that it was not taken.
void StripArrangementRowView::dropEvent(QDropEvent* event) {
    if (takeDrop(*event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

// Makes the outer layout, which lasts as long as the view; present() replaces only the single
// content widget inside it.
StripArrangementView::StripArrangementView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("strip-arrangement"));
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
}

// With a null coordinator the view stays empty and subscribes to nothing. The member is set before
// rebuild(), which reads it.
StripArrangementView::StripArrangementView(std::shared_ptr<ModeCoordinator> coordinator, QWidget* parent)
    : StripArrangementView(parent) {
    coordinator_ = coordinator;
    if (!coordinator) return;
    subscriptions_ = Arrangement::observe(*coordinator, [this] { rebuild(); });
    rebuild();
}

// If the coordinator is gone, nothing is presented and the content drawn last stays.
void StripArrangementView::rebuild() {
    presentControls<Arrangement::Facts, Arrangement::Target>(coordinator_, *this);
}

// Replaces everything shown. It can run inside a click on one of the widgets it replaces, which is
// why the old content is detached first and deleted later.
void StripArrangementView::present(const Arrangement::Facts& facts, Arrangement::Target target) {
    section_ = Arrangement::build(facts, target);
    // One copy of the controls is shared by all the rows, as they outlive this call and the facts
    // are only borrowed.
    const auto controls = std::make_shared<const StripRuntimeControls>(facts.controls);
    // The old content may hold the button whose press led here: it leaves at once and goes once the press is over.
    if (content_) {
        content_->hide();
        // Taking the parent away also takes the widget out of layout_, so old and new content do
        // not share the space until the deletion.
        content_->setParent(nullptr);
        content_->deleteLater();
    }
    // These entries point to row views inside the old content, so they are dropped before that
    // content is deleted.
    rows_.clear();
    content_ = new QWidget(this);
    layout_->addWidget(content_);
    auto* column = new QVBoxLayout(content_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(arrangementSpacing);

    const QFont headline = systemFont(13, QFont::Bold);
    column->addWidget(arrangementLabel(section_.title, headline, ColourRole::primary, content_));
    column->addWidget(arrangementLabel(section_.explanation, systemFont(12), ColourRole::primary, content_));
    column->addWidget(arrangementLabel(section_.note, systemFont(10), ColourRole::secondary, content_));
    if (section_.emptyLabel) {
        auto* empty = new QWidget(content_);
        empty->setObjectName(QStringLiteral("strip-arrangement-empty"));
        auto* row = new QHBoxLayout(empty);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(6);
        auto* symbol = new QLabel(empty);
        symbol->setPixmap(symbolIcon(section_.emptySymbol, colour(ColourRole::secondary)).pixmap(16, 16));
        row->addWidget(symbol, 0, Qt::AlignTop);
        row->addWidget(arrangementLabel(*section_.emptyLabel, systemFont(12), ColourRole::secondary, empty), 1);
        column->addWidget(empty);
    }

    for (std::size_t i = 0; i < section_.cards.size(); ++i) {
        const Arrangement::Card& card = section_.cards[i];
        // The card's index goes into the object names, so they follow the position and not the
        // column: the first card is strip-column-0 and its left button strip-column-left-0.
        const QString position = QString::number(i);
        // A column card: the control background in a rounded rectangle of radius 10.
        auto* frame = new RoundedBox(Paint::of(ColourRole::controlBackground), 10, content_);
        frame->setObjectName(QStringLiteral("strip-column-") + position);
        // Disabling the frame disables everything in it, so a button whose own flag says enabled
        // still cannot be pressed in a disabled card.
        frame->setEnabled(card.enabled);
        auto* parts = new QVBoxLayout(frame);
        parts->setContentsMargins(arrangementCardMargin, arrangementCardMargin, arrangementCardMargin,
                                  arrangementCardMargin);
        parts->setSpacing(arrangementCardSpacing);

        auto* header = new QHBoxLayout();
        header->addWidget(arrangementLabel(card.title, headline, ColourRole::primary, frame), 1, Qt::AlignVCenter);
        header->addWidget(arrangementSymbolButton(card.left, QStringLiteral("strip-column-left-") + position, frame),
                          0, Qt::AlignVCenter);
        header->addWidget(
            arrangementSymbolButton(card.right, QStringLiteral("strip-column-right-") + position, frame), 0,
            Qt::AlignVCenter);
        parts->addLayout(header);

        if (card.picker) {
            // The segmented picker: one checkable button per option, the column's presentation checked.
            auto* picker = new QWidget(frame);
            picker->setObjectName(QStringLiteral("strip-column-presentation-") + position);
            picker->setAccessibleName(QString::fromStdString(card.picker->accessibilityLabel));
            picker->setEnabled(card.picker->enabled);
            auto* segments = new QHBoxLayout(picker);
            segments->setContentsMargins(0, 0, 0, 0);
            segments->setSpacing(0);
            // The group is exclusive by default: checking one segment unchecks the other, and a
            // click on the checked one leaves it checked. That click still runs the callback, with
            // the presentation already in use.
            auto* group = new QButtonGroup(picker);
            for (const auto& [title, presentation] : card.picker->options) {
                auto* segment = new QPushButton(QString::fromStdString(title), picker);
                // The suffix has two forms, and whatever is not a stack is named as tabs, as in
                // strip-column-presentation-0-tabs.
                segment->setObjectName(picker->objectName() +
                                       (presentation == ColumnPresentation::stack ? "-stack" : "-tabs"));
                segment->setCheckable(true);
                segment->setChecked(presentation == card.picker->current);
                group->addButton(segment);
                segments->addWidget(segment, 1);
                connect(segment, &QPushButton::clicked, segment,
                        [choose = card.picker->choose, presentation = presentation] {
                            if (choose) choose(presentation);
                        });
            }
            parts->addWidget(picker);
        }

        for (const Arrangement::Row& row : card.rows) {
            auto* view = new StripArrangementRowView(row, controls, target, frame);
            parts->addWidget(view);
            // The list runs across the cards in order: if the first card has two rows, the second
            // card's first row is at index 2.
            rows_.push_back(view);
        }
        column->addWidget(frame);
    }

    column->addWidget(arrangementLabel(section_.status, systemFont(10), ColourRole::secondary, content_));
}

}  // namespace zorlan::ui
