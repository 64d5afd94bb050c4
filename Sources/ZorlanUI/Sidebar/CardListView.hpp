#pragma once

#include <QPointer>
#include <QWidget>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Zorlan/Controls/CardListModel.hpp"
#include "ZorlanFoundation/Uuid.hpp"
#include "ZorlanUI/Kit/KeyedChildren.hpp"

class QLabel;
class QVariantAnimation;

namespace zorlan::ui {

class GroupSectionView;
class SidebarRow;
class SidebarView;

// The card list of one tab: the permission card, the saved-sets notice, then the empty-state text or one section per
// shown group (made by SidebarView::documentSection, kept by group key while its group has a section), 8 points
// apart, inset by the panel's horizontal inset and 8 points above the bottom. It keeps no state of its own beyond
// its sections; what it shows is the model of the last rendering.
class CardListView final : public QWidget {
    Q_OBJECT

public:
    CardListView(SidebarView& sidebar, std::optional<Uuid> folderID, QWidget* parent = nullptr);

    const std::optional<Uuid>& folderID() const { return folderID_; }
    const CardListModel& model() const { return model_; }
    void render(CardListModel model, bool compact);

    // The section of a group; null while the group has none.
    GroupSectionView* section(const DocumentGroup& group) const;
    std::vector<GroupSectionView*> sections() const;
    QWidget* permissionSlot() const { return permission_; }
    QLabel* noticeLabel() const { return notice_; }
    QLabel* emptyLabel() const { return empty_; }
    // Sections moving to their new places after a reorder that asked for an animation.
    bool movingSections() const;

private:
    class Layout;
    void moveSections(const std::map<std::string, int>& before, double seconds);

    SidebarView& sidebar_;
    std::optional<Uuid> folderID_;
    CardListModel model_;
    Layout* layout_ = nullptr;
    QWidget* permission_ = nullptr;
    SidebarRow* permissionCard_ = nullptr;
    QLabel* notice_ = nullptr;
    QLabel* empty_ = nullptr;
    using Sections = KeyedChildren<std::string, GroupSectionView>;
    Sections sections_;
    std::vector<std::string> order_;
    QPointer<QVariantAnimation> moveAnimation_;
};

}  // namespace zorlan::ui
