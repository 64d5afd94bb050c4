#include "ZorlanUI/Sidebar/CardCell.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QGuiApplication>
#include <QChildEvent>
#include <QMouseEvent>
#include <QPixmap>
#include <QVBoxLayout>

#include "ZorlanUI/Cards/ApplicationTile.hpp"
#include "ZorlanUI/Cards/CardPictures.hpp"
#include "ZorlanUI/Cards/DocumentCard.hpp"
#include "ZorlanUI/Cards/SelectionControls.hpp"
#include "ZorlanUI/Kit/DragAndDrop.hpp"
#include "ZorlanUI/Kit/MenuPresenter.hpp"
#include "ZorlanUI/Kit/Modifiers.hpp"
#include "ZorlanUI/Sidebar/GroupReorder.hpp"

namespace zorlan::ui {

CardCell::CardCell(std::shared_ptr<CardCellActions> actions, QWidget* parent)
    : QWidget(parent), actions_(std::move(actions)) {
    setAcceptDrops(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    bar_ = new InsertionBar(this);
    hitArea_ = new CardSelectionHitArea(*this);
    // Installed after the hit area, so a press reaches the drag source first; a Command-press is left to the hit
    // area, which keeps it.
    watch(*this);
}

CardCell::~CardCell() = default;

CardWidget* CardCell::view() const {
    if (tile_) return tile_;
    return document_;
}

void CardCell::watch(QObject& object) {
    object.installEventFilter(this);
    for (QObject* child : object.children())
        if (child->isWidgetType()) watch(*child);
}

void CardCell::setModel(const CardCellModel& model) {
    model_ = model;
    card_ = model.card;
    const OfficeDocument& card = card_;
    const bool icons = model.icons;
    setObjectName(QStringLiteral("cell-") + QString::number(card.id));
    if (icons != icons_ || !view()) {
        // An application that gains a second window turns its tile into a card, and back.
        delete tile_;
        delete document_;
        tile_ = nullptr;
        document_ = nullptr;
        icons_ = icons;
        if (icons)
            tile_ = new ApplicationTile(this);
        else
            document_ = new DocumentCard(this);
        layout()->addWidget(view());
    }

    const std::weak_ptr<CardCellActions> weak = actions_;
    const std::uint64_t id = card.id;
    CardActions actions{
        .action =
            [weak, card] {
                const auto bound = weak.lock();
                if (!bound) return;
                bound->click(card, commandHeld(QGuiApplication::keyboardModifiers()));
            },
        .close =
            [weak, id] {
                if (const auto bound = weak.lock()) bound->close(id);
            },
        .actions = [weak, card]() -> MenuModel {
            if (const auto bound = weak.lock()) return bound->actionsMenu(card);
            return {};
        },
    };
    CardPictures pictures = cardPictures(card, model.pictures);
    if (icons) {
        tile_->setInputs(model.tile, std::move(pictures), std::move(actions));
    } else {
        auto inputs = model.document;
        inputs.hasThumbnail = !pictures.thumbnail.isNull();
        document_->setInputs(std::move(inputs), std::move(pictures), std::move(actions));
    }
    // The availability gate: an unavailable card takes no clicks, Command-clicks included, and its buttons none.
    view()->setEnabled(model.available);
    hitArea_->toggle = [weak, card] {
        if (const auto bound = weak.lock()) bound->toggleSelection(card);
    };
    hitArea_->bringForward = [weak, card] {
        if (const auto bound = weak.lock()) bound->bringForward(card);
    };

    indicator_ = model.indicator;
    bar_->setVisible(indicator_.shown);
    placeIndicator();
}

int CardCell::heightForWidth(int width) const {
    QWidget* shown = view();
    if (!shown) return 0;
    int height = shown->heightForWidth(width);
    if (height < 0) height = shown->sizeHint().height();
    return std::max(height, shown->minimumSizeHint().height());
}

QSize CardCell::sizeHint() const {
    QWidget* shown = view();
    return shown ? shown->sizeHint() : QSize();
}

void CardCell::placeIndicator() {
    bar_->placeAt(rect(), indicator_.atBottom);
}

void CardCell::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeIndicator();
}

// ---- The drag source ----

bool CardCell::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::ChildAdded:
        if (QObject* child = static_cast<QChildEvent*>(event)->child(); child->isWidgetType()) watch(*child);
        return false;
    case QEvent::MouseButtonDblClick:
        // A second quick Control-press is the open menu's, never a press of the card.
        return secondaryClick(*static_cast<QMouseEvent*>(event));
    case QEvent::MouseButtonPress: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        swallowing_ = false;
        pressedAt_.reset();
        // A Control-press is the secondary click: the context menu opens, and the press, its moves and its release
        // are no click, drag or selection of the card.
        menuPress_ = secondaryClick(*mouse);
        if (menuPress_) {
            if (auto* widget = qobject_cast<QWidget*>(watched))
                showMoveMenu(widget->mapTo(this, mouse->position().toPoint()));
            return true;
        }
        if (mouse->button() == Qt::LeftButton && !commandHeld(mouse->modifiers())) {
            pressedAt_ = mouse->globalPosition().toPoint();
            pressedWidget_ = qobject_cast<QWidget*>(watched);
            if (pressedWidget_) pressedInCell_ = pressedWidget_->mapTo(this, mouse->position().toPoint());
        }
        return false;
    }
    case QEvent::MouseMove: {
        if (swallowing_) return true;
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (menuPress_) return mouse->buttons().testFlag(Qt::LeftButton);
        if (!pressedAt_ || !mouse->buttons().testFlag(Qt::LeftButton)) return false;
        if ((mouse->globalPosition().toPoint() - *pressedAt_).manhattanLength() < QApplication::startDragDistance())
            return false;
        startDrag();
        return true;
    }
    case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            if (menuPress_) {
                menuPress_ = false;
                return true;
            }
            // The press became a drag: its release clicks nothing.
            if (swallowing_)
                if (auto* button = qobject_cast<QAbstractButton*>(pressedWidget_.data())) button->setDown(false);
            swallowing_ = false;
            pressedAt_.reset();
        }
        return false;
    default:
        return false;
    }
}

void CardCell::startDrag() {
    swallowing_ = true;
    pressedAt_.reset();
    if (auto* button = qobject_cast<QAbstractButton*>(pressedWidget_.data())) button->setDown(false);
    if (!view()) return;
    const std::optional<DropItem> item = actions_->beginDrag(card_);
    if (!item) return;
    // The card's picture follows the pointer held where the card was pressed, as a dragged view does on a Mac.
    const QPixmap picture = view()->dragPicture();
    const QPoint hotSpot = view()->mapFrom(this, pressedInCell_);
    dragInProgress_ = true;
    const QPointer<CardCell> self(this);
    const std::weak_ptr<CardCellActions> weak = actions_;
    // However the drag ends (a drop anywhere, released over nothing, cancelled), the actions are told, and the card
    // looks where the pointer went: the drag took the pointer without telling the card it left.
    DragSession::current().start(*this, *item, picture, hotSpot, [self, weak] {
        if (const auto bound = weak.lock()) bound->dragEnded();
        if (!self) return;
        self->dragInProgress_ = false;
        if (CardWidget* card = self->view()) card->followPointer();
    });
}

// ---- The drop target ----

void CardCell::dragEnterEvent(QDragEnterEvent* event) {
    const DropInfo info = dropInfoFrom(*event);
    // A drag that is not the card's (files from elsewhere) goes on to the list behind it.
    if (!DocumentReorderDrop::takes(info)) {
        event->ignore();
        return;
    }
    // The card holds the drag also when it refuses it: Qt hands an ignored entry to the parent, and the list would
    // take a card of another group there (in «Все» by its file URL, proposing a new folder). Refused, the moves
    // over the card propose nothing and a release here drops nothing.
    const bool valid = actions_->dragEntered(card_.id, info) == DropOperation::move;
    event->setDropAction(valid ? Qt::MoveAction : Qt::IgnoreAction);
    event->accept();
}

void CardCell::dragMoveEvent(QDragMoveEvent* event) {
    const bool valid = actions_->dragMoved(card_.id, dropInfoFrom(*event)) == DropOperation::move;
    answerDrag(*event, valid ? Qt::MoveAction : Qt::IgnoreAction);
}

void CardCell::dragLeaveEvent(QDragLeaveEvent*) {
    actions_->dragExited(card_.id);
}

void CardCell::dropEvent(QDropEvent* event) {
    answerDrag(*event, actions_->dropped(card_.id, dropInfoFrom(*event)) ? Qt::MoveAction : Qt::IgnoreAction);
}

// ---- The context menu ----

void CardCell::contextMenuEvent(QContextMenuEvent* event) {
    showMoveMenu(event->pos());
    event->accept();
}

void CardCell::showMoveMenu(QPoint at) {
    MenuPresenter::popUp(actions_->moveMenu(card_.id), *this, at);
}

}  // namespace zorlan::ui
