#pragma once

#include <QAbstractButton>
#include <QMenu>
#include <QPointer>
#include <QWidget>

class QVariantAnimation;

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Zorlan/Controls/CardCell.hpp"
#include "Zorlan/Controls/GroupSection.hpp"
#include "ZorlanCore/DocumentGroup.hpp"
#include "ZorlanCore/OfficeDocument.hpp"
#include "ZorlanFoundation/Signal.hpp"
#include "ZorlanUI/Kit/TurnRedraw.hpp"
#include "ZorlanUI/Sidebar/SidebarView.hpp"

namespace zorlan {
class WorkspaceController;
}

namespace zorlan::ui {

class CardCell;
class GroupReorderModifier;

// The header button of a section: the chevron (right when collapsed, down when expanded), the group's icon, its
// name, the number of its cards and the drag handle, across the full width. A click (or a click on the header
// through its tracking view) collapses or expands the section.
class GroupHeaderButton final : public QAbstractButton {
    Q_OBJECT

public:
    explicit GroupHeaderButton(DocumentGroup group, QWidget* parent = nullptr);
    void setModel(const GroupSectionHeaderModel& model);
    const GroupSectionHeaderModel& model() const { return model_; }
    // The chevron's turn while the section collapses or expands; none: as the model says.
    void setChevronTurn(std::optional<double> degrees);
    double drawnChevronDegrees() const { return chevronTurn_.value_or(model_.chevronDegrees); }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    DocumentGroup group_;
    bool keyboardFocus_ = false;  // the ring shows only for focus the keyboard moved here
    GroupSectionHeaderModel model_;
    std::optional<double> chevronTurn_;
};

// The "…" button beside a section's header: the menu that saves and closes, or closes without saving, the group's
// documents, built anew from the panel's state on every press.
class GroupSectionMenuButton final : public QAbstractButton {
    Q_OBJECT

public:
    explicit GroupSectionMenuButton(QWidget* parent = nullptr);
    std::function<MenuModel()> menu;
    QMenu* openMenu() const { return menu_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    void pressed();
    QPointer<QMenu> menu_;
    bool keyboardFocus_ = false;
};

// One group section of the card list (`documentSection`): the header row, and below it, unless the group is
// collapsed, the group's cards cut into runs of application tiles and runs of document cards, each run a grid. It
// follows the panel's state by itself; the card list hands it the group's cards.
class DocumentSectionView final : public GroupSectionView {
    Q_OBJECT

public:
    DocumentSectionView(std::shared_ptr<WorkspaceController> controller, std::shared_ptr<CardDragState> drag,
                     DocumentGroup group, QWidget* parent = nullptr);
    ~DocumentSectionView() override;

    const DocumentGroup& group() const { return group_; }
    // The group's cards matching the search in card order, the window counts per application of the whole tab,
    // and the list's flags; the section's group stays the one it was made for.
    void setInputs(const GroupSectionInputs& inputs) override;
    // The card drawn as hovered in the still preview of a neighbouring folder.
    void setPreviewHoveredDocument(std::optional<std::uint64_t> id);
    // Reads the panel again now (the section also does so by itself, once per turn, after a change it follows).
    void refresh();
    // Announced after every rendering of the section.
    Signal<> rendered{"DocumentSectionView.rendered"};

    const GroupSectionState& state() const { return state_; }
    QWidget* headerRow() const { return headerRow_; }
    GroupHeaderButton* headerButton() const { return headerButton_; }
    GroupReorderModifier* reorder() const { return reorder_; }
    GroupSectionMenuButton* menuButton() const { return menuButton_; }
    QWidget* runsView() const;
    // The cells in display order; the cell of a card (by id), null when it is not shown.
    std::vector<CardCell*> cells() const;
    CardCell* cell(std::uint64_t cardID) const;

    // How much of the runs shows: 1 expanded, 0 collapsed, between while a click's change animates.
    double reveal() const { return reveal_; }
    bool collapseAnimating() const;

    // Collapsed, nothing in the section depends on its width.
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

private:
    class RunsView;
    void toggleCollapse();
    void showCollapsed(bool collapsed, bool animated);
    void setReveal(double reveal, bool turning);
    void scheduleRefresh();
    void follow();

    std::weak_ptr<WorkspaceController> controller_;
    std::shared_ptr<CardDragState> drag_;
    DocumentGroup group_;
    std::vector<OfficeDocument> documents_;
    std::map<std::string, int> applicationWindows_;
    bool inSavedSet_ = false;
    bool selectionVisible_ = true;
    std::optional<std::uint64_t> previewHovered_;
    GroupSectionState state_;
    QWidget* headerRow_ = nullptr;
    GroupHeaderButton* headerButton_ = nullptr;
    GroupReorderModifier* reorder_ = nullptr;
    GroupSectionMenuButton* menuButton_ = nullptr;
    RunsView* runs_ = nullptr;
    TurnRedraw redraw_{[this] { refresh(); }};
    std::optional<bool> shownCollapsed_;  // the collapse state the section shows or is animating to
    bool clickedCollapse_ = false;        // the refresh that shows the header's own click
    double reveal_ = 1;
    QPointer<QVariantAnimation> collapseAnimation_;
    std::vector<Subscription> subscriptions_;
};

}  // namespace zorlan::ui
