#pragma once

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Zorlan/Controls/CardCell.hpp"
#include "Zorlan/Controls/CardListModel.hpp"
#include "Zorlan/Controls/CardSelection.hpp"
#include "Zorlan/Controls/FolderTabs.hpp"
#include "Zorlan/Controls/GroupSection.hpp"
#include "Zorlan/Controls/NoticeAttentionSequence.hpp"
#include "Zorlan/Controls/SidebarLayout.hpp"
#include "Zorlan/Controls/SidebarReactions.hpp"
#include "ZorlanCore/DocumentGroup.hpp"
#include "ZorlanCore/OfficeDocument.hpp"
#include "ZorlanFoundation/Signal.hpp"
#include "ZorlanFoundation/Uuid.hpp"
#include "ZorlanUI/Kit/TurnRedraw.hpp"
#include "ZorlanUI/Sidebar/SidebarRow.hpp"

class QBoxLayout;
class QLabel;
class QScrollArea;
class QVariantAnimation;

namespace zorlan {
class WorkspaceController;
class WorkspaceObservation;
}  // namespace zorlan

namespace zorlan::ui {

class CardListView;
class CardSelectionBackground;
class DocumentSearchField;
class PanelResizeGrip;
class SidebarView;

// One group's section of the card list. The list makes it when its group first gets a section
// (SidebarView::documentSection), hands it its model on every rendering (SidebarView::sectionModel), and drops it
// when the group has no section any more; its group key is its scroll identity.
class GroupSectionView : public QWidget {
    Q_OBJECT

public:
    using QWidget::QWidget;
    virtual void setModel(const GroupSectionModel& model) = 0;
};

// The side panel's own view state, kept as long as its view and shared by its rows: the drags and drop targets of
// the folder tabs, the card list and the cards, the jump bar's latest request, the permission help, the attention
// of the footer's notices and the rendering a row asked for. What the controller is given (the group header drag
// and its drop target, the search field's editing) stays on the controller, where the group settings' headers and
// the search's rules read it too.
struct SidebarViewState {
    explicit SidebarViewState(std::function<void()> render) : pendingRender(std::move(render)) {
        // The cells draw the card drag from the models the panel hands them.
        pendingRender.follow(cardDrag->draggedDocumentID);
        pendingRender.follow(cardDrag->lastDragTarget);
    }

    std::optional<std::uint64_t> previewHoveredDocument;
    bool permissionHelpVisible = false;
    // The card drag this panel started (`draggedDocumentID`, `lastDragTarget`), shared with every card cell.
    std::shared_ptr<CardDragState> cardDrag = std::make_shared<CardDragState>();
    std::optional<GroupNavigationRequest> navigationRequest;
    // The folder tab drags (the dragged tab, the tab under it, the tab under dragged items), shared with the tabs'
    // actions.
    std::shared_ptr<FolderTabDragState> folderTabs = std::make_shared<FolderTabDragState>();
    bool contentDropTarget = false;  // an accepted drag hovers the card list
    // The footer's notices' attention by notice, so a footer made again for a new width neither reads a notice out
    // again nor starts its countdown over.
    std::shared_ptr<NoticeAttentionRuns> noticeAttention = std::make_shared<NoticeAttentionRuns>();
    // A row changed view state: the panel renders once on the coming turn.
    TurnRedraw pendingRender;
};

// The side panel's root view: the rows of one panel instance from top to bottom (header, action box, display
// controls, folder tabs, group jump bar, the search field above the scrolling card list, the selection bar, a
// divider and the footer), the divider line and width grip on the inner edge, and the behaviours of the panel as a
// whole. It observes the controller and renders again once per main-executor turn after any of its publications;
// its view state lives as long as the view. Every control reaches the panel through the controller's members.
class SidebarView final : public QWidget {
    Q_OBJECT

public:
    SidebarView(std::shared_ptr<WorkspaceController> controller, std::optional<std::uint64_t> previewHoveredDocument,
                QWidget* parent = nullptr);
    ~SidebarView() override;

    std::shared_ptr<WorkspaceController> controller() const { return controller_.lock(); }

    // The view state the rows share.
    SidebarViewState state{[this] { render(); }};

    // A row changed view state above: render again on the coming turn.
    void requestRender();
    // Renders now (tests; the view otherwise renders on its own a turn after a change).
    void render();
    // Announced after every rendering.
    Signal<> rendered{"SidebarView.rendered"};

    // The jump bar's action: opens the group's section and scrolls the list to it.
    void jump(const DocumentGroup& group);

    const SidebarLayout& layout() const { return layout_; }
    // The list shown for the current tab, and the search field above it.
    CardListView* cardListView() const { return list_; }
    DocumentSearchField* searchField() const { return search_; }
    PanelResizeGrip* resizeGrip() const;
    QScrollArea* scrollArea() const { return scroll_; }
    // Whether the list is scrolling towards a group now.
    bool navigating() const;

    // ---- The rows. Each makes its row's content (null: the row is empty). ----
    SidebarRow* header(bool compact);
    SidebarRow* actionControls(bool compact);
    SidebarRow* displayControls();
    SidebarRow* folderNavigation(bool compact);
    SidebarRow* sourceNavigation(bool compact);
    SidebarRow* selectionBar(bool compact);
    SidebarRow* footer(bool compact);
    // The card list of a tab (none: «Все») with those cards, rendered once; the panel's own list renders on.
    CardListView* cardList(const std::optional<Uuid>& folderID, std::vector<OfficeDocument> documents, bool compact);
    // One group's section of a card list, and its model now (Sidebar/SidebarDocumentSection.cpp).
    GroupSectionView* documentSection(const GroupSectionInputs& inputs);
    GroupSectionModel sectionModel(const GroupSectionInputs& inputs) const;
    // The content of a neighbouring folder as the swipe preview shows it.
    CardListView* folderSwipePreview(const std::optional<Uuid>& folderID, double width);
    // The card at the top of a card list while the panel lacks a permission its display needs
    // (Sidebar/PermissionCard.cpp).
    SidebarRow* permissionCard();
    // Hands a permission card made by permissionCard() the panel's state of the permissions now.
    void renderPermissionCard(SidebarRow& card);

protected:
    void resizeEvent(QResizeEvent* event) override;
    // The drops onto the card list.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Row;
    void buildRows();
    // Makes the rows' contents for the current width: every row's, or only those made for a width.
    void rebuildRowContents(bool everyRow);
    void renderRows();
    void renderRow(Row& row, const WorkspaceController& panel);
    void placeEdgeOverlay();
    void presentSearch(bool presented, bool animated);
    void scrollToTop();
    void scrollToGroup(const DocumentGroup& group);
    void reactToChanges();
    void resignedActive();

    std::weak_ptr<WorkspaceController> controller_;
    std::unique_ptr<WorkspaceObservation> observation_;
    Subscription resignActive_;
    SidebarLayout layout_;
    bool built_ = false;

    CardSelectionBackground* background_ = nullptr;
    QBoxLayout* rows_ = nullptr;
    std::vector<std::unique_ptr<Row>> rowSlots_;
    Row* headerRow_ = nullptr;
    Row* actionRow_ = nullptr;
    Row* displayRow_ = nullptr;
    Row* folderRow_ = nullptr;
    Row* jumpRow_ = nullptr;
    Row* selectionRow_ = nullptr;
    Row* footerRow_ = nullptr;
    QWidget* actionBox_ = nullptr;
    QWidget* listArea_ = nullptr;
    QWidget* searchRow_ = nullptr;
    DocumentSearchField* search_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    CardSelectionBackground* listBackground_ = nullptr;
    CardListView* list_ = nullptr;
    QWidget* dropHighlight_ = nullptr;
    QWidget* divider_ = nullptr;
    QWidget* edge_ = nullptr;
    QWidget* edgeLine_ = nullptr;
    QPointer<PanelResizeGrip> grip_;
    QPointer<QVariantAnimation> scrollAnimation_;
    QPointer<QVariantAnimation> searchAnimation_;

    // What the last rendering saw, so the reactions act on changes only.
    SidebarReactionRule reactions_;
    std::optional<bool> searchShown_;
};

}  // namespace zorlan::ui
