#pragma once

#include <QFrame>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Zorlan/Modes/StripArrangementControls.hpp"
#include "ZorlanFoundation/Signal.hpp"

class QMenu;
class QMimeData;
class QVBoxLayout;

namespace zorlan {
class ModeCoordinator;
}

namespace zorlan::ui {

// One window row of a column card: a drag handle, the select button and the actions menu. Dragging the row offers
// the window token's UUID as plain text; a drop on it follows the section's drop rule.
class StripArrangementRowView final : public QFrame {
    Q_OBJECT

public:
    StripArrangementRowView(StripArrangementControls::Row row, std::shared_ptr<const StripRuntimeControls> controls,
                            StripArrangementControls::Target target, QWidget* parent = nullptr);

    const StripArrangementControls::Row& row() const { return row_; }
    // The drop rule for `data`: true when it was taken (and the move sent).
    bool takeDrop(const QMimeData& data);
    // Builds the row's actions menu afresh and pops it up under the menu button; the menu while it is open.
    QMenu* openMenu();
    QMenu* menu() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void startDrag();

    StripArrangementControls::Row row_;
    std::shared_ptr<const StripRuntimeControls> controls_;
    StripArrangementControls::Target target_;
    QWidget* menuButton_ = nullptr;
    QPointer<QMenu> menu_;
    QPoint pressedAt_;
    bool pressed_ = false;
};

// The section "Колонки и окна": the title, two explanations, a card per column of the selected strip (or the
// empty-desktop label) and the coordinator's status line. A publication of the coordinator's strip controls,
// status, switching or quitting rebuilds it when the facts it shows have changed (the strip publishes its controls
// far more often than what this section shows changes, and a rebuild costs tens of milliseconds).
class StripArrangementView final : public QWidget {
    Q_OBJECT

public:
    // Follows the coordinator; edits go to its `arrange`, `selectStripWindow` and `groupStripWindow`.
    explicit StripArrangementView(std::shared_ptr<ModeCoordinator> coordinator, QWidget* parent = nullptr);
    // Shows what `present` is given; nothing until then.
    explicit StripArrangementView(QWidget* parent = nullptr);

    void present(const StripArrangementControls::Facts& facts, StripArrangementControls::Target target);
    const StripArrangementControls::Section& section() const { return section_; }
    std::vector<StripArrangementRowView*> rows() const { return rows_; }

private:
    void rebuild();

    std::weak_ptr<ModeCoordinator> coordinator_;
    std::vector<Subscription> subscriptions_;
    StripArrangementControls::Section section_;
    std::optional<StripArrangementControls::Facts> presented_;
    QVBoxLayout* layout_ = nullptr;
    QWidget* content_ = nullptr;
    std::vector<StripArrangementRowView*> rows_;
};

}  // namespace zorlan::ui
