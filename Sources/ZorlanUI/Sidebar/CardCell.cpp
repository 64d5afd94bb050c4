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

#include "Zorlan/Controls/DocumentReorderDrop.hpp"
#include "Zorlan/Panel/WorkspaceController.hpp"
#include "ZorlanUI/Cards/ApplicationTile.hpp"
#include "ZorlanUI/Cards/CardPictures.hpp"
#include "ZorlanUI/Cards/DocumentCard.hpp"
#include "ZorlanUI/Cards/SelectionControls.hpp"
#include "ZorlanUI/Kit/DragAndDrop.hpp"
#include "ZorlanUI/Kit/MenuPresenter.hpp"
#include "ZorlanUI/Sidebar/GroupReorder.hpp"

namespace zorlan::ui {

CardCell::CardCell(std::weak_ptr<WorkspaceController> controller, std::shared_ptr<CardDragState> drag,
                   QWidget* parent)
    : QWidget(parent), controller_(std::move(controller)), drag_(std::move(drag)) {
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

QWidget* CardCell::view() const {
    if (tile_) return tile_;
    return document_;
}

void CardCell::watch(QObject& object) {
    object.installEventFilter(this);
    for (QObject* child : object.children())
        if (child->isWidgetType()) watch(*child);
}

void CardCell::setCard(const OfficeDocument& card, bool icons, const CardCellContext& context) {
    card_ = card;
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
    const auto panel = controller_.lock();
    if (!panel) return;

    const std::weak_ptr<WorkspaceController> weak = controller_;
    const std::uint64_t id = card.id;
    CardActions actions{
        .action =
            [weak, card] {
                const auto owner = weak.lock();
                if (!owner) return;
                const bool command = QGuiApplication::keyboardModifiers().testFlag(Qt::ControlModifier);
                clickCard(*owner, card, command);
            },
        .close =
            [weak, id] {
                if (const auto owner = weak.lock()) owner->closeDocument(id);
            },
        .actions = [weak, card]() -> MenuModel {
            if (const auto owner = weak.lock()) return owner->cardActionsMenu(card);
            return {};
        },
    };
    CardPictures pictures = cardPictures(*panel, card);
    if (icons) {
        tile_->setInputs(cardTileInputs(*panel, card, context), std::move(pictures), std::move(actions));
    } else {
        auto inputs = cardDocumentInputs(*panel, card, context);
        inputs.hasThumbnail = !pictures.thumbnail.isNull();
        document_->setInputs(std::move(inputs), std::move(pictures), std::move(actions));
    }
    // The availability gate: an unavailable card takes no clicks, Command-clicks included, and its buttons none.
    const bool available = panel->cardAvailable(card);
    view()->setEnabled(available);
    hitArea_->toggle = [weak, card] {
        if (const auto owner = weak.lock()) owner->toggleCardSelection(card);
    };
    hitArea_->bringForward = [weak, card] {
        const auto owner = weak.lock();
        if (owner && owner->cardAvailable(card)) owner->bringPanelForward();
    };

    indicator_ = CardDropIndicator::make(*panel, card.id, context.draggedDocumentID, context.lastDragTarget);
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
    case QEvent::MouseButtonPress: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        swallowing_ = false;
        pressedAt_.reset();
        if (mouse->button() == Qt::LeftButton && !mouse->modifiers().testFlag(Qt::ControlModifier)) {
            pressedAt_ = mouse->globalPosition().toPoint();
            pressedWidget_ = qobject_cast<QWidget*>(watched);
        }
        return false;
    }
    case QEvent::MouseMove: {
        if (swallowing_) return true;
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (!pressedAt_ || !mouse->buttons().testFlag(Qt::LeftButton)) return false;
        if ((mouse->globalPosition().toPoint() - *pressedAt_).manhattanLength() < QApplication::startDragDistance())
            return false;
        startDrag();
        return true;
    }
    case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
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
    const auto panel = controller_.lock();
    if (!panel || !view()) return;
    const DropItem item = beginCardDrag(*panel, *drag_, card_);
    const QPixmap picture = view()->grab();
    dragInProgress_ = true;
    const QPointer<CardCell> self(this);
    const std::weak_ptr<CardDragState> state = drag_;
    // However the drag ends (a drop anywhere, released over nothing, cancelled), the panel forgets it: a card id
    // left behind would let a later text drag pass for this card.
    DragSession::current().start(*this, item, picture, [self, state] {
        if (const auto drag = state.lock()) drag->clear();
        if (self) self->dragInProgress_ = false;
    });
}

// ---- The drop target ----

void CardCell::dragEnterEvent(QDragEnterEvent* event) {
    const auto panel = controller_.lock();
    if (!panel) return event->ignore();
    const DropInfo info = dropInfoFrom(*event);
    DocumentReorderDrop drop{.target = card_.id,
                             .controller = *panel,
                             .source = drag_->draggedDocumentID,
                             .lastTarget = drag_->lastDragTarget};
    drop.dropEntered(info);
    if (drop.dropUpdated(info) == DropOperation::move)
        event->acceptProposedAction();
    else
        event->ignore();
}

void CardCell::dragMoveEvent(QDragMoveEvent* event) {
    const auto panel = controller_.lock();
    if (!panel) return event->ignore();
    const DocumentReorderDrop drop{.target = card_.id,
                                   .controller = *panel,
                                   .source = drag_->draggedDocumentID,
                                   .lastTarget = drag_->lastDragTarget};
    if (drop.dropUpdated(dropInfoFrom(*event)) == DropOperation::move)
        event->acceptProposedAction();
    else
        event->ignore();
}

void CardCell::dragLeaveEvent(QDragLeaveEvent*) {
    const auto panel = controller_.lock();
    if (!panel) return;
    DocumentReorderDrop{.target = card_.id,
                        .controller = *panel,
                        .source = drag_->draggedDocumentID,
                        .lastTarget = drag_->lastDragTarget}
        .dropExited(DropInfo());
}

void CardCell::dropEvent(QDropEvent* event) {
    const auto panel = controller_.lock();
    if (!panel) return event->ignore();
    DocumentReorderDrop drop{.target = card_.id,
                             .controller = *panel,
                             .source = drag_->draggedDocumentID,
                             .lastTarget = drag_->lastDragTarget};
    if (drop.performDrop(dropInfoFrom(*event))) event->acceptProposedAction();
}

// ---- The context menu ----

void CardCell::contextMenuEvent(QContextMenuEvent* event) {
    MenuPresenter::popUp(cardMoveMenu(controller_, card_.id), *this, event->pos());
    event->accept();
}

}  // namespace zorlan::ui
