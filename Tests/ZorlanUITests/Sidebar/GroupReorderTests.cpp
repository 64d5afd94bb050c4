/*
 * Drives the drag of group headers with synthetic mouse events over four sections built on one
 * controller, and checks what the gesture leaves in the controller, the widgets, the pixels and
 * the log. A test presses one header, moves over another and, in the plain case, releases there.
 * The whole gesture goes to the pressed view, so positions are given in its coordinates even when
 * the pointer is over another section. Along the way the controller's draggedGroup and
 * groupDropTarget are followed into the headers' dimming, insertion bar and cursor, and a drop is
 * judged by reading the group order back from the controller.
 */
#include <gtest/gtest.h>

#include <QCursor>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QTest>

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
    // The starting order, kept as a copy so that expected orders can be written as groups[i] after
    // the controller's own order has changed.
    std::vector<DocumentGroup> groups;
    // sections[i] shows groups[i] of the starting order; a reorder does not move the entries.
    std::vector<DocumentSectionView*> sections;

    // The documents go to the controller before the sections are built, because each section's
    // cards are taken from cardDocuments(group). At least four configurable groups must exist, as
    // begin() + 4 is taken unchecked.
    GroupReorderTest() {
        const auto known = instance->configurableGroups();
        groups.assign(known.begin(), known.begin() + 4);
        const OfficeKind kinds[] = {OfficeKind::word, OfficeKind::excel, OfficeKind::powerPoint, OfficeKind::pdf};
        std::vector<OfficeDocument> cards;
        // Card ids run from 1 to 4 while the kinds and file names are indexed from 0 to 3.
        for (std::uint64_t index = 0; index < 4; ++index)
            cards.push_back(window(index + 1, kinds[index], "/Users/me/" + std::to_string(index) + ".file"));
        instance->documents = cards;
        for (const auto& group : groups) sections.push_back(&section(group, instance->cardDocuments(group)));
    }

    // The view that takes the mouse; the modifier around it is what reports the dimming and the
    // bar.
    GroupReorderView& header(std::size_t index) { return *sections[index]->reorder()->trackingView(); }
    // Asks the controller anew on each call, so comparing it with groups tells whether a drop
    // changed the order.
    std::vector<DocumentGroup> firstFour() const {
        const auto known = instance->configurableGroups();
        return {known.begin(), known.begin() + 4};
    }

    // The default point (20, 10) is where distances are measured from: a later move to (30, 10) is
    // a drag of 10 points.
    static void press(GroupReorderView& view, QPointF at = {20, 10}) {
        sendMouse(view, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    }
    // A move has no changed button, only the left one still held. Settling afterwards lets the
    // sections catch up with the controller before a test looks at them.
    static void moveTo(GroupReorderView& view, QPointF at) {
        sendMouse(view, QEvent::MouseMove, at, Qt::NoButton, Qt::LeftButton);
        settle();
    }
    // The point of `over`'s middle in `view`'s coordinates (the drag stays with the view that was pressed).
    static QPointF over(GroupReorderView& view, QWidget& other) {
        // Goes through global coordinates because the two widgets may sit in different windows.
        // The result may lie outside the view, with a negative y for a header above it.
        return view.mapFromGlobal(other.mapToGlobal(QRectF(other.rect()).center()));
    }
    static void releaseAt(GroupReorderView& view, QPointF at) {
        sendMouse(view, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
        settle();
    }
    // How far apart the lightest and the darkest grey of `area` in `picture` lie: 0 where nothing is drawn.
    static int inkDepth(const QImage& picture, const QRect& area) {
        // The bounds start crossed, so the first pixel sets both. With no pixel to read they stay
        // at 0 and 255, and the -255 between them is raised to 0 on return.
        int lightest = 0, darkest = 255;
        // Clipped to the picture, since reading a pixel outside a QImage is invalid.
        const QRect inside = area.intersected(picture.rect());
        for (int y = inside.top(); y <= inside.bottom(); ++y)
            for (int x = inside.left(); x <= inside.right(); ++x) {
                const int grey = qGray(picture.pixel(x, y));
                lightest = std::max(lightest, grey);
                darkest = std::min(darkest, grey);
            }
        return std::max(0, lightest - darkest);
    }
    // `widget`'s place in the panel's window.
    QRect inHost(const QWidget& widget) const { return {widget.mapTo(&host, QPoint()), widget.size()}; }
    // Every line of the group drag, in the order written, whatever its category.
    std::vector<std::string> dragLines() const {
        std::vector<std::string> lines;
        for (const auto& record : log.records())
            if (record.message.starts_with("Group ")) lines.push_back(record.message);
        return lines;
    }
};

// The threshold belongs to the drag: 3.9 points still toggle the group, 4.0 start a drag and leave
// the group as it was. The log gathers over both rounds, so the single began and drop pair at the
// end also shows that the click wrote nothing.
TEST_F(GroupReorderTest, APressMovedLessThanFourPointsIsAClickAndFourPointsADrag) {
    const struct {
        double distance;
        bool click;
    } cases[] = {{3.9, true}, {4.0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.distance);
        // Expands the group again, as otherwise a collapse from the first round would still be
        // there in the second.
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
    // Four points to the right still lie over the dragged header itself, so the drop has no
    // target, no reorder line follows and the order stays.
    EXPECT_EQ(dragLines(), (std::vector<std::string>{"Group drag began: source=" + groups[0].rawValue(),
                                                     "Group drop: source=" + groups[0].rawValue() + " target=none"}));
    EXPECT_EQ(firstFour(), groups);
}

// Dragging downwards puts the group after its target: with the groups numbered 0 1 2 3, dropping 1
// on 3 gives 0 2 3 1. The bar at the target's bottom edge announces that side.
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
    // geometry() is in the parent's coordinates, so it is shifted by the parent's place in the
    // host to match the picture. bottom() is the last row inside the rectangle, where the bar must
    // show the accent colour.
    const QRect bar = target.geometry().translated(target.parentWidget()->mapTo(&host, QPoint()));
    EXPECT_EQ(picture.pixelColor(bar.center().x(), bar.bottom()).rgb(), colour(ColourRole::accent).rgb());
    // The dragged header is drawn at 0.55 over the panel, a resting one in full.
    const int dimmed = inkDepth(picture, inHost(dragged)), resting = inkDepth(picture, inHost(*sections[0]->reorder()));
    // Opacity 0.55 should leave roughly 0.55 of the contrast. The bounds are wide because the two
    // headers carry different titles: a resting depth of 200 allows dimmed values between 70 and
    // 150.
    EXPECT_GT(dimmed, resting * 0.35);
    EXPECT_LT(dimmed, resting * 0.75);

    releaseAt(view, over(view, header(3)));
    EXPECT_EQ(firstFour(), (std::vector<DocumentGroup>{groups[0], groups[2], groups[3], groups[1]}));
    EXPECT_FALSE(instance->draggedGroup->has_value());
    EXPECT_FALSE(instance->groupDropTarget->has_value());
    EXPECT_FALSE(target.showsBar());
    EXPECT_DOUBLE_EQ(dragged.contentOpacity(), 1.0);
    EXPECT_EQ(view.cursor().shape(), Qt::ArrowCursor);  // until the cursor is worked out again
    const std::string second = groups[1].rawValue(), fourth = groups[3].rawValue();
    // A drop that changes the order writes the drop line first and the reorder line after it.
    EXPECT_EQ(dragLines(), (std::vector<std::string>{"Group drag began: source=" + second,
                                                     "Group drop: source=" + second + " target=" + fourth,
                                                     "Group reordered: source=" + second + " target=" + fourth}));
}

// Where the panel's window is drawn inside a picture (a graphics view, as the stand-in desktop draws the program's
// windows) the dragged header is drawn dimmed in its place, not left blank, while its section's «…» beside it stays
// as it was, and it is drawn in full again once dropped.
TEST_F(GroupReorderTest, InAPictureTheDraggedHeaderIsDrawnDimmedInItsPlace) {
    QGraphicsScene scene;
    QGraphicsView picture(&scene);
    QGraphicsProxyWidget* proxy = scene.addWidget(&host);
    ASSERT_NE(proxy, nullptr);
    // The world keeps its window: the picture lets go of it before the scene goes.
    struct LetGo {
        QGraphicsProxyWidget* proxy;
        // A proxy owns the widget embedded in it and would delete the host along with itself.
        // Being declared after the scene, this object is destroyed first and takes the host out in
        // time.
        ~LetGo() { proxy->setWidget(nullptr); }
    } letGo{proxy};
    // The spare 40 points let the whole host fit in the view, so no part of a header is cut off.
    picture.setFixedSize(host.width() + 40, host.height() + 40);
    picture.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&picture));
    settle();
    // Maps from the widget to the host, on to the scene and then to the viewport, which is what
    // the screenshots are taken of.
    const auto drawnAt = [&](const QWidget& widget) {
        return picture.mapFromScene(proxy->mapRectToScene(QRectF(inHost(widget)))).boundingRect();
    };
    GroupReorderModifier& dragged = *sections[1]->reorder();
    QWidget& menu = *sections[1]->menuButton();
    ASSERT_TRUE(menu.isVisible());
    const QImage before = screenshot(*picture.viewport(), "GroupSection", "header-at-rest-in-picture");
    const int full = inkDepth(before, drawnAt(dragged)), dots = inkDepth(before, drawnAt(menu));
    // The bounds below are fractions of this depth, so they would mean little if the header had
    // hardly any contrast at rest.
    ASSERT_GT(full, 60) << "the header should be drawn at rest";

    GroupReorderView& view = header(1);
    press(view);
    moveTo(view, {30, 10});
    moveTo(view, over(view, header(3)));
    ASSERT_DOUBLE_EQ(dragged.contentOpacity(), 0.55);
    const QImage during = screenshot(*picture.viewport(), "GroupSection", "header-drag-in-picture");
    EXPECT_GT(inkDepth(during, drawnAt(dragged)), full * 0.35) << "the dragged header is left blank";
    EXPECT_LT(inkDepth(during, drawnAt(dragged)), full * 0.75) << "the dragged header is not dimmed";
    // The menu button is not part of the dimmed content, so its contrast may differ by 8 grey
    // levels at most.
    EXPECT_NEAR(inkDepth(during, drawnAt(menu)), dots, 8);

    releaseAt(view, over(view, header(3)));
    EXPECT_EQ(firstFour(), (std::vector<DocumentGroup>{groups[0], groups[2], groups[3], groups[1]}));
    const QImage after = screenshot(*picture.viewport(), "GroupSection", "header-dropped-in-picture");
    EXPECT_NEAR(inkDepth(after, drawnAt(dragged)), full, 8);
}

// Dragging upwards puts the group before its target: dropping 3 on 1 turns 0 1 2 3 into 0 3 1 2.
// The first move goes straight to the target, so a single move both starts the drag and finds the
// target.
TEST_F(GroupReorderTest, TheFourthDroppedOnTheSecondLandsBeforeItUnderTheTopBar) {
    GroupReorderView& view = header(3);
    press(view);
    moveTo(view, over(view, header(1)));
    GroupReorderModifier& target = *sections[1]->reorder();
    EXPECT_TRUE(target.showsBar());
    EXPECT_FALSE(target.barAtBottom());
    // Back over its own header: no target.
    moveTo(view, {20, 10});
    // Coming home clears only the target; the drag goes on, and the next move finds the target
    // again.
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
    // No release can arrive after this, so the removal itself has to end the drag. The view
    // reference and sections[1] are dead from here on, and only sections[2] is read below.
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
    // Shows groups[3], which would be a valid target inside the panel, so only the window it
    // stands in can rule it out.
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

// While either flag is set the header has no hand and starts no drag. A press carried far over
// another header and released at its starting point still counts as a click and collapses the
// group.
TEST_F(GroupReorderTest, ABusyPanelShowsNoOpenHandAndAPressDragIsAtMostAClick) {
    GroupReorderView& view = header(0);
    EXPECT_EQ(view.cursor().shape(), Qt::OpenHandCursor);
    const struct {
        const char* name;
        // A pointer to member lets the same loop raise and lower either flag.
        WorkspaceController::Published<bool> WorkspaceController::*flag;
    } cases[] = {
        {"a document operation", &WorkspaceController::closingDocuments},
        {"the width grip dragged", &WorkspaceController::resizingPanel},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ((*instance).*c.flag) = true;
        settle();
        // Without this attribute a widget shows its parent's cursor, so the attribute is checked
        // rather than a shape that may be inherited.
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

// The gate is asked during moves and not only at the press. The 20 points moved under the flag
// start nothing, yet the press is remembered, and the first move after the flag falls becomes a
// drag.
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
    // Group 0 was dragged downwards, so it lands after group 1 and the two change places.
    EXPECT_EQ(firstFour(), (std::vector<DocumentGroup>{groups[1], groups[0], groups[2], groups[3]}));
}

}  // namespace
}  // namespace zorlan::ui
