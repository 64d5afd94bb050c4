#pragma once

#include <QAbstractButton>
#include <QPointer>

#include <memory>
#include <optional>
#include <string>

#include "Zorlan/Controls/FolderTabs.hpp"
#include "ZorlanUI/Kit/KeyedChildren.hpp"
#include "ZorlanUI/Sidebar/SidebarRow.hpp"

class QHBoxLayout;
class QScrollArea;
class QVariantAnimation;

namespace zorlan::ui {

class FolderTabBar;
class HorizontalMouseWheelObserver;

// One folder tab: its name and count in a rounded rectangle, the drop highlight border, and the reorder drag source
// and drop target of its tab. Its accessibility identifier is "saved-set-" and the tab key.
class FolderTabButton final : public QAbstractButton {
    Q_OBJECT

public:
    FolderTabButton(FolderTabBar& bar, QWidget* parent);
    void setTab(const FolderTab& tab);
    const FolderTab& tab() const { return tab_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    // Whether the name is drawn cut short.
    bool nameElided() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    int nameRoom() const;

    FolderTabBar& bar_;
    FolderTab tab_;
    std::optional<QPoint> pressedAt_;
    bool dragStarted_ = false;  // this press became a drag: its moves and release click nothing
};

// The folder tab bar (the side panel's folder navigation row): a sideways scrolling strip of tabs — «Все», then the
// folders in library order — that a plain mouse wheel scrolls too, and the add button beside it. It draws the model
// it is handed (FolderTabBarModel); clicks, the menu, drags and drops go to its actions (FolderTabActions); a reveal
// request made after its first model scrolls the shown tab into view.
class FolderTabBar final : public SidebarRow {
    Q_OBJECT

public:
    explicit FolderTabBar(std::shared_ptr<FolderTabActions> actions, QWidget* parent = nullptr);
    ~FolderTabBar() override;

    void setModel(FolderTabBarModel model);

    FolderTabActions& actions() const { return *actions_; }
    std::shared_ptr<FolderTabActions> sharedActions() const { return actions_; }
    const FolderTabBarModel& model() const { return model_; }
    FolderTabButton* tab(const std::string& key) const;
    QScrollArea* strip() const { return strip_; }
    QAbstractButton* addButton() const { return add_; }
    HorizontalMouseWheelObserver* wheelObserver() const { return wheel_; }
    // Whether a reveal is scrolling the strip now.
    bool revealing() const;

    // What the tabs do.
    void clicked(const std::optional<Uuid>& id);
    void startDrag(FolderTabButton& button);
    void showMenu(FolderTabButton& button, QPoint at);

private:
    void placeOverlays();
    void reveal(const std::string& key);
    bool eventFilter(QObject* watched, QEvent* event) override;

    std::shared_ptr<FolderTabActions> actions_;
    FolderTabBarModel model_;
    QScrollArea* strip_ = nullptr;
    QWidget* content_ = nullptr;
    QHBoxLayout* tabs_ = nullptr;
    QWidget* marks_ = nullptr;
    HorizontalMouseWheelObserver* wheel_ = nullptr;
    QAbstractButton* add_ = nullptr;
    using TabButtons = KeyedChildren<std::string, FolderTabButton>;
    TabButtons buttons_;
    std::optional<std::optional<Uuid>> handledReveal_;  // none before the first model
    QPointer<QVariantAnimation> revealAnimation_;
    bool dragging_ = false;
};

}  // namespace zorlan::ui
