#pragma once

#include <QPoint>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

#include "Zorlan/Controls/CardCell.hpp"
#include "ZorlanCore/OfficeDocument.hpp"

namespace zorlan::ui {

class ApplicationTile;
class CardSelectionHitArea;
class CardWidget;
class DocumentCard;
class InsertionBar;

// One cell of a run's grid: the card's application tile or document card, drawing the `CardCellModel` its section hands
// it and sending what is done to it to its `CardCellActions`. A click activates the card (with Command: toggles it in
// the selection), the card's own buttons close it or open its actions menu, the context menu (the secondary button, or
// a click with Control) steps it up or down in its group, a drag carries the card to another card or a folder tab, and
// a card drag of this panel dropped here reorders the cards; a drag carrying plain text that the card refuses stays
// with the card, so the list behind it never receives it. While the card is not available the tile or card takes no
// clicks. The cell keeps the card's widget across updates, so a drag that starts from it keeps its source.
class CardCell final : public QWidget {
    Q_OBJECT

public:
    explicit CardCell(std::shared_ptr<CardCellActions> actions, QWidget* parent = nullptr);
    ~CardCell() override;

    // The card as the run draws it.
    void setModel(const CardCellModel& model);

    const CardCellModel& model() const { return model_; }
    const OfficeDocument& card() const { return card_; }
    bool icons() const { return icons_; }
    ApplicationTile* tile() const { return tile_; }
    DocumentCard* documentCard() const { return document_; }
    const CardDropIndicator& indicator() const { return indicator_; }
    // Whether a drag that started from this cell is still running (the window system's drag blocks until its end).
    bool dragInProgress() const { return dragInProgress_; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    CardWidget* view() const;
    void watch(QObject& object);
    void startDrag();
    void placeIndicator();
    void showMoveMenu(QPoint at);

    std::shared_ptr<CardCellActions> actions_;
    CardCellModel model_;
    OfficeDocument card_;
    bool icons_ = false;
    ApplicationTile* tile_ = nullptr;
    DocumentCard* document_ = nullptr;
    CardSelectionHitArea* hitArea_ = nullptr;
    InsertionBar* bar_ = nullptr;
    CardDropIndicator indicator_;

    // The drag source: the press a drag may start from, and whether this press became a drag.
    std::optional<QPoint> pressedAt_;
    QPointer<QWidget> pressedWidget_;
    QPoint pressedInCell_;  // where the press was, in the cell's coordinates
    bool swallowing_ = false;
    bool dragInProgress_ = false;
    bool menuPress_ = false;  // a secondary click is under way: its moves and release are the menu's
};

}  // namespace zorlan::ui
