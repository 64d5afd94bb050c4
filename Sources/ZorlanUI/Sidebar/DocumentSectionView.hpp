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

#include "Zorlan/Controls/GroupSection.hpp"
#include "ZorlanCore/DocumentGroup.hpp"
#include "ZorlanFoundation/Signal.hpp"
#include "ZorlanUI/Sidebar/SidebarView.hpp"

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
// documents, built anew on every press.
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
// follows nothing itself: it draws the `GroupSectionModel` the card list hands it on every rendering, and sends
// what is done to it (and to its cells and its header drag) to its `GroupSectionActions`.
class DocumentSectionView final : public GroupSectionView {
    Q_OBJECT

public:
    DocumentSectionView(DocumentGroup group, std::shared_ptr<GroupSectionActions> actions, QWidget* parent = nullptr);
    ~DocumentSectionView() override;

    const DocumentGroup& group() const { return group_; }
    // The section as it stands; its group stays the one it was made for.
    void setModel(const GroupSectionModel& model) override;
    // Announced after every rendering of the section.
    Signal<> rendered{"DocumentSectionView.rendered"};

    const GroupSectionModel& model() const { return model_; }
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

    std::shared_ptr<GroupSectionActions> actions_;
    DocumentGroup group_;
    GroupSectionModel model_;
    QWidget* headerRow_ = nullptr;
    GroupHeaderButton* headerButton_ = nullptr;
    GroupReorderModifier* reorder_ = nullptr;
    GroupSectionMenuButton* menuButton_ = nullptr;
    RunsView* runs_ = nullptr;
    std::optional<bool> shownCollapsed_;  // the collapse state the section shows or is animating to
    // The header's own click changed the group: the model that shows the change folds or unfolds the runs.
    bool clickedCollapse_ = false;
    double reveal_ = 1;
    QPointer<QVariantAnimation> collapseAnimation_;
};

}  // namespace zorlan::ui
