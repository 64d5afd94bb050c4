#include <gtest/gtest.h>

#include <QCursor>

#include <memory>
#include <string>
#include <vector>

#include "SectionTestSupport.hpp"
#include "Support/ViewTestKit.hpp"
#include "Zorlan/Controls/GroupReorderRules.hpp"
#include "ZorlanFoundation/Logger.hpp"
#include "ZorlanUI/Kit/Colours.hpp"
#include "ZorlanUI/Sidebar/GroupReorder.hpp"

namespace zorlan::ui {
namespace {

using testing::SectionWorld;
using testing::sendMouse;
using zorlan::testing::screenshot;
using zorlan::testing::settle;

// Four sections in the panel's group order, one card each.
class GroupReorderTest : public SectionWorld {
public:
    LogCapture log;
    std::vector<DocumentGroup> groups;
    std::vector<DocumentSectionView*> sections;

    GroupReorderTest() {
        const auto known = instance->configurableGroups();
        groups.assign(known.begin(), known.begin() + 4);
        const OfficeKind kinds[] = {OfficeKind::word, OfficeKind::excel, OfficeKind::powerPoint, OfficeKind::pdf};
        std::vector<OfficeDocument> cards;
        for (std::uint64_t index = 0; index < 4; ++index)
            cards.push_back(window(index + 1, kinds[index], "/Users/me/" + std::to_string(index) + ".file"));
        instance->documents = cards;
        for (const auto& group : groups) sections.push_back(&section(group, instance->cardDocuments(group)));
    }

    GroupReorderView& header(std::size_t index) { return *sections[index]->reorder()->trackingView(); }
    std::vector<DocumentGroup> firstFour() const {
        const auto known = instance->configurableGroups();
        return {known.begin(), known.begin() + 4};
    }

    static void press(GroupReorderView& view, QPointF at = {20, 10}) {
        sendMouse(view, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    }
    static void moveTo(GroupReorderView& view, QPointF at) {
        sendMouse(view, QEvent::MouseMove, at, Qt::NoButton, Qt::LeftButton);
        settle();
    }
    // The point of `over`'s middle in `view`'s coordinates (the drag stays with the view that was pressed).
    static QPointF over(GroupReorderView& view, QWidget& other) {
        return view.mapFromGlobal(other.mapToGlobal(QRectF(other.rect()).center()));
    }
    static void releaseAt(GroupReorderView& view, QPointF at) {
        sendMouse(view, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
        settle();
    }
    // Every line of the group drag, in the order written, whatever its category.
    std::vector<std::string> dragLines() const {
        std::vector<std::string> lines;
        for (const auto& record : log.records())
            if (record.message.starts_with("Group ")) lines.push_back(record.message);
        return lines;
    }
};

TEST_F(GroupReorderTest, APressMovedLessThanFourPointsIsAClickAndFourPointsADrag) {
    const struct {
        double distance;
        bool click;
    } cases[] = {{3.9, true}, {4.0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.distance);
        instance->setGroupCollapsed(groups[0], false);
        GroupReorderView& view = header(0);
        press(view);
        moveTo(view, {20 + c.distance, 10});
        EXPECT_EQ(instance->draggedGroup->has_value(), !c.click);
        releaseAt(view, {20 + c.distance, 10});
        EXPECT_EQ(instance->collapsedGroups->contains(groups[0]), c.click);
        EXPECT_FALSE(instance->draggedGroup->has_value());
        EXPECT_FALSE(view.startingPoint().has_value());
        EXPECT_FALSE(view.dragging());
    }
    EXPECT_EQ(dragLines(), (std::vector<std::string>{"Group drag began: source=" + groups[0].rawValue(),
                                                     "Group drop: source=" + groups[0].rawValue() + " target=none"}));
    EXPECT_EQ(firstFour(), groups);
}

TEST_F(GroupReorderTest, TheSecondOfFourDroppedOnTheFourthLandsAfterItUnderTheBottomBar) {
    GroupReorderView& view = header(1);
    press(view);
    moveTo(view, {30, 10});
    moveTo(view, over(view, header(3)));
    EXPECT_EQ(*instance->groupDropTarget, groups[3]);
    GroupReorderModifier& target = *sections[3]->reorder();
    EXPECT_TRUE(target.showsBar());
    EXPECT_TRUE(target.barAtBottom());
    GroupReorderModifier& dragged = *sections[1]->reorder();
    EXPECT_DOUBLE_EQ(dragged.contentOpacity(), 0.55);
    EXPECT_FALSE(dragged.showsBar());
    EXPECT_DOUBLE_EQ(target.contentOpacity(), 1.0);
    EXPECT_EQ(view.cursor().shape(), Qt::ClosedHandCursor);
    const QImage picture = screenshot(host, "GroupSection", "header-drag");
    const QRect bar = target.geometry().translated(target.parentWidget()->mapTo(&host, QPoint()));
    EXPECT_EQ(picture.pixelColor(bar.center().x(), bar.bottom()).rgb(), colour(ColourRole::accent).rgb());

    releaseAt(view, over(view, header(3)));
    EXPECT_EQ(firstFour(), (std::vector<DocumentGroup>{groups[0], groups[2], groups[3], groups[1]}));
    EXPECT_FALSE(instance->draggedGroup->has_value());
    EXPECT_FALSE(instance->groupDropTarget->has_value());
    EXPECT_FALSE(target.showsBar());
    EXPECT_DOUBLE_EQ(dragged.contentOpacity(), 1.0);
    EXPECT_EQ(view.cursor().shape(), Qt::ArrowCursor);  // until the cursor is worked out again
    const std::string second = groups[1].rawValue(), fourth = groups[3].rawValue();
    EXPECT_EQ(dragLines(), (std::vector<std::string>{"Group drag began: source=" + second,
                                                     "Group drop: source=" + second + " target=" + fourth,
                                                     "Group reordered: source=" + second + " target=" + fourth}));
}

TEST_F(GroupReorderTest, TheFourthDroppedOnTheSecondLandsBeforeItUnderTheTopBar) {
    GroupReorderView& view = header(3);
    press(view);
    moveTo(view, over(view, header(1)));
    GroupReorderModifier& target = *sections[1]->reorder();
    EXPECT_TRUE(target.showsBar());
    EXPECT_FALSE(target.barAtBottom());
    // Back over its own header: no target.
    moveTo(view, {20, 10});
    EXPECT_FALSE(instance->groupDropTarget->has_value());
    EXPECT_FALSE(target.showsBar());
    moveTo(view, over(view, header(1)));
    releaseAt(view, over(view, header(1)));
    EXPECT_EQ(firstFour(), (std::vector<DocumentGroup>{groups[0], groups[3], groups[1], groups[2]}));
}

TEST_F(GroupReorderTest, AHeaderLeavingItsWindowMidDragLeavesNoHeaderDimmed) {
    GroupReorderView& view = header(1);
    press(view);
    moveTo(view, over(view, header(2)));
    ASSERT_TRUE(instance->draggedGroup->has_value());
    ASSERT_TRUE(instance->groupDropTarget->has_value());
    delete sections[1];  // its section went
    settle();
    EXPECT_FALSE(instance->draggedGroup->has_value());
    EXPECT_FALSE(instance->groupDropTarget->has_value());
    EXPECT_DOUBLE_EQ(sections[2]->reorder()->contentOpacity(), 1.0);
    EXPECT_FALSE(sections[2]->reorder()->showsBar());
}

TEST_F(GroupReorderTest, AHeaderInAnotherWindowIsNeverATarget) {
    QWidget other;
    other.move(700, 100);
    other.resize(260, 80);
    auto* foreign = new DocumentSectionView(groups[3], actions, &other);
    foreign->setModel(
        modelOf({.group = groups[3], .documents = instance->cardDocuments(groups[3]), .applicationWindows = {}}));
    foreign->setGeometry(10, 10, 236, 40);
    other.show();
    settle();

    GroupReorderView& view = header(0);
    press(view);
    moveTo(view, over(view, *foreign->reorder()->trackingView()));
    EXPECT_TRUE(instance->draggedGroup->has_value());
    EXPECT_FALSE(instance->groupDropTarget->has_value());
    releaseAt(view, over(view, *foreign->reorder()->trackingView()));
    EXPECT_EQ(firstFour(), groups);
    EXPECT_EQ(dragLines().back(), "Group drop: source=" + groups[0].rawValue() + " target=none");
}

TEST_F(GroupReorderTest, ABusyPanelShowsNoOpenHandAndAPressDragIsAtMostAClick) {
    GroupReorderView& view = header(0);
    EXPECT_EQ(view.cursor().shape(), Qt::OpenHandCursor);
    const struct {
        const char* name;
        WorkspaceController::Published<bool> WorkspaceController::*flag;
    } cases[] = {
        {"a document operation", &WorkspaceController::closingDocuments},
        {"the width grip dragged", &WorkspaceController::resizingPanel},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ((*instance).*c.flag) = true;
        settle();
        EXPECT_FALSE(view.testAttribute(Qt::WA_SetCursor));
        instance->setGroupCollapsed(groups[0], false);
        press(view);
        moveTo(view, over(view, header(2)));
        EXPECT_FALSE(instance->draggedGroup->has_value());
        releaseAt(view, {20, 10});
        EXPECT_TRUE(instance->collapsedGroups->contains(groups[0]));
        ((*instance).*c.flag) = false;
        settle();
        EXPECT_EQ(view.cursor().shape(), Qt::OpenHandCursor);
    }
    EXPECT_TRUE(dragLines().empty());
}

TEST_F(GroupReorderTest, AGateThatOpensLateMakesTheNextMoveADrag) {
    GroupReorderView& view = header(0);
    instance->resizingPanel = true;
    press(view);
    moveTo(view, {40, 10});
    EXPECT_FALSE(instance->draggedGroup->has_value());
    instance->resizingPanel = false;
    moveTo(view, over(view, header(1)));
    EXPECT_EQ(*instance->draggedGroup, groups[0]);
    EXPECT_EQ(*instance->groupDropTarget, groups[1]);
    releaseAt(view, over(view, header(1)));
    EXPECT_EQ(firstFour(), (std::vector<DocumentGroup>{groups[1], groups[0], groups[2], groups[3]}));
}

}  // namespace
}  // namespace zorlan::ui
