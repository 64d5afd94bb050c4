#pragma once

#include <QPointF>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>
#include <string>

namespace zorlan {
class WorkspaceController;
}

namespace zorlan::ui {

class GroupReorderView;

// The transparent tracking view laid over an application row of the group settings: a press, a move of 4 points
// or more (window coordinates) and a release over a group header that takes applications hands the application's
// bundle identifier to that header. While the pointer moves, the header under it is lit by its owner, at most one at
// a time, and the light always goes out when the drag ends. It works on raw mouse events and leaves the panel's
// group drag (`draggedGroup`, `groupDropTarget`) alone. Not an accessibility element.
class ApplicationGroupDragView final : public QWidget {
    Q_OBJECT

public:
    explicit ApplicationGroupDragView(QWidget* parent = nullptr);
    ~ApplicationGroupDragView() override;

    std::string bundleID;
    std::weak_ptr<WorkspaceController> controller;

    const std::optional<QPointF>& origin() const { return origin_; }
    bool dragging() const { return dragging_; }
    GroupReorderView* destination() const { return destination_; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;

private:
    // The header under a point of the window that takes applications; none when there is none.
    GroupReorderView* headerAt(const QPointF& windowPoint) const;
    void highlight(GroupReorderView* header);
    void reset();

    std::optional<QPointF> origin_;
    bool dragging_ = false;
    QPointer<GroupReorderView> destination_;
};

// What an application row hands its tracking view; every update copies it into the view.
struct ApplicationGroupDragSurface {
    std::string bundleID;
    std::weak_ptr<WorkspaceController> controller;

    ApplicationGroupDragView* makeView(QWidget* parent) const;
    void update(ApplicationGroupDragView& view) const;
};

}  // namespace zorlan::ui
