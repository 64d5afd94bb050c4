#pragma once

#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "Zorlan/Controls/FolderSwipeMotion.hpp"
#include "Zorlan/Controls/ScrollSearch.hpp"

namespace zorlan {
class WorkspaceController;
}

namespace zorlan::ui {

class SidebarView;

// The live preview of a folder swipe over the card list: a picture of the list taken once slides sideways, and the
// neighbouring tab's list (built the first time the swipe heads for it, a fresh list that takes no clicks) slides in
// beside it. It covers the list area with an overlay that takes every click and is hidden from accessibility. The
// fingers lifting slide it to the neighbour and show that tab, or back. Any change of the state it was made from
// (the tab, search, columns, display mode, library, the list's size, a sheet, a hidden window, a busy panel) tears it
// down at the next movement, and no switch follows. Main thread only.
class FolderSwipePresentation final : public FolderSwipePreviewing,
                                      public std::enable_shared_from_this<FolderSwipePresentation> {
public:
    // The overlay over the list area during a swipe: every click lands on it.
    class Overlay final : public QWidget {
    public:
        explicit Overlay(QWidget* parent);

    protected:
        void mousePressEvent(QMouseEvent* event) override;
        void mouseReleaseEvent(QMouseEvent* event) override;
        void mouseDoubleClickEvent(QMouseEvent* event) override;
        void mouseMoveEvent(QMouseEvent* event) override;
        void contextMenuEvent(QContextMenuEvent* event) override;
    };

    // None when the list area is empty, cannot be pictured or shows a tab that is not in the library.
    static std::shared_ptr<FolderSwipePresentation> make(QScrollArea& scroll, SidebarView& sidebar,
                                                         const std::shared_ptr<WorkspaceController>& controller);
    ~FolderSwipePresentation() override;

    void update(double translation) override;
    void finish(std::optional<FolderSwipeGesture::Direction> direction, std::function<void()> completion) override;
    void cancel() override;
    void completeImmediately() override;
    bool settling() const override { return settling_; }

    bool cancelled() const { return cancelled_; }
    bool valid() const;
    Overlay* overlay() const { return overlay_; }
    QLabel* current() const { return current_; }
    // The neighbour previews built so far, by tab index.
    const std::map<std::size_t, QPointer<QWidget>>& neighbours() const { return neighbours_; }
    const FolderSwipeSnapshot& snapshot() const { return snapshot_; }

private:
    FolderSwipePresentation(QScrollArea& scroll, SidebarView& sidebar,
                            const std::shared_ptr<WorkspaceController>& controller, FolderSwipeSnapshot snapshot);
    void place(double offset);
    QWidget* neighbour(std::size_t index);
    void finished(std::optional<std::size_t> target, std::function<void()> completion);

    QPointer<QScrollArea> scroll_;
    QPointer<SidebarView> sidebar_;
    std::weak_ptr<WorkspaceController> controller_;
    FolderSwipeSnapshot snapshot_;
    QPointer<QLabel> current_;
    std::map<std::size_t, QPointer<QWidget>> neighbours_;
    QPointer<Overlay> overlay_;
    QPointer<QVariantAnimation> animation_;
    bool settling_ = false;
    bool cancelled_ = false;
    std::optional<std::size_t> pendingTarget_;
    double offset_ = 0;
};

}  // namespace zorlan::ui
