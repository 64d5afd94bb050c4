#pragma once

#include <QPointF>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Zorlan/Controls/GroupReorderRules.hpp"
#include "ZorlanCore/DocumentGroup.hpp"

namespace zorlan::ui {

// The 2-point accent bar that marks where a dragged header or card lands: a rounded rectangle across the width of
// what it marks, never in the way of the pointer.
class InsertionBar final : public QWidget {
    Q_OBJECT

public:
    explicit InsertionBar(QWidget* parent = nullptr);
    // Lays the bar across the top or the bottom edge of `area` (the parent's coordinates).
    void placeAt(const QRect& area, bool bottom);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The transparent tracking view laid over a group header: a press, a drag of 4 points or more and a release over
// another header of the same window reorders the panel's groups; a press released inside without that drag is a
// click. It works on raw mouse events, not on drag and drop, and hands the drag to its actions, which keep it on the
// panel (`draggedGroup`, `groupDropTarget`), so every header of the panel draws from it. Not an accessibility
// element: the header's own content carries the texts and actions.
class GroupReorderView final : public QWidget {
    Q_OBJECT

public:
    GroupReorderView(DocumentGroup source, std::shared_ptr<GroupReorderActions> actions, QWidget* parent = nullptr);
    ~GroupReorderView() override;

    DocumentGroup source;
    std::shared_ptr<GroupReorderActions> actions;
    bool dragAllowed = false;  // the model's: the open hand shows
    std::function<void()> click;
    // Set only on headers that take applications dragged onto them (the group settings list).
    std::function<bool(const std::string&)> applicationDrop;
    std::function<void(bool)> applicationDropHighlight;

    const std::optional<QPointF>& startingPoint() const { return startingPoint_; }
    bool dragging() const { return dragging_; }
    // The cursor over the header: an open hand while a drag may start, none of its own otherwise.
    void resetCursorRects();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;

private:
    // The other header's tracking view under a point in screen coordinates, hit-tested in this view's own window.
    GroupReorderView* target(const QPointF& screenPoint) const;
    // The header leaves its window in mid-drag: no header may stay dimmed.
    void leaveWindow();

    std::optional<QPointF> startingPoint_;
    bool dragging_ = false;
};

// Scrolls the nearest scroll area around `view` by the distance the pointer went past its viewport's top or bottom
// edge, as the platform's autoscroll does while something is dragged.
void autoscrollFor(QWidget& view, const QPointF& screenPoint);

// What the header's owner hands its tracking view; every update copies it into the view.
struct GroupReorderSurface {
    DocumentGroup source;
    std::shared_ptr<GroupReorderActions> actions;
    std::function<void()> click;
    std::function<bool(const std::string&)> applicationDrop;
    std::function<void(bool)> applicationDropHighlight;

    GroupReorderView* makeView(QWidget* parent) const;
    void update(GroupReorderView& view) const;
};

// A group header made reorderable: the header content dimmed to 0.55 while it is the dragged group, the 2-point
// accent bar at its top edge (its bottom edge when the drag goes downwards) while it is the drop target, and the
// tracking view over all of it. It draws the `GroupReorderModel` its owner hands it, which follows nothing itself.
// While dimmed, the modifier draws the content itself through a painter at 0.55 and the content draws nothing of
// its own: a graphics effect would leave it blank where the window is drawn inside a picture (a graphics proxy), as
// the stand-in desktop draws the program's windows.
class GroupReorderModifier final : public QWidget {
    Q_OBJECT

public:
    // Takes `content` (the header) as its child.
    GroupReorderModifier(QWidget* content, GroupReorderSurface surface, QWidget* parent = nullptr);
    ~GroupReorderModifier() override;

    // New fields for the same header (a new click closure, another group).
    void setSurface(GroupReorderSurface surface);
    // The header drag as it stands.
    void setModel(const GroupReorderModel& model);
    const GroupReorderModel& model() const { return model_; }
    GroupReorderView* trackingView() const { return view_; }
    QWidget* content() const { return content_; }
    double contentOpacity() const;
    bool showsBar() const;
    bool barAtBottom() const { return barAtBottom_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void render();
    void place();
    void watch(QObject& object);

    QWidget* content_ = nullptr;
    bool paintingContent_ = false;  // the content draws now, into the dimmed picture
    InsertionBar* bar_ = nullptr;
    GroupReorderView* view_ = nullptr;
    GroupReorderSurface surface_;
    GroupReorderModel model_;
    bool barAtBottom_ = false;
};

}  // namespace zorlan::ui
