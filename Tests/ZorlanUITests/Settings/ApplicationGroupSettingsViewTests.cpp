// The group settings page drawn: its 42-point headers, the custom group's menu, the store's error, and dragging an
// application row onto a header.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QToolButton>

#include <fstream>
#include <string>
#include <vector>

#include "SettingsTestSupport.hpp"
#include "ZorlanUI/Kit/Colours.hpp"
#include "ZorlanUI/Settings/ApplicationGroupDragView.hpp"
#include "ZorlanUI/Settings/ApplicationGroupSettingsView.hpp"
#include "ZorlanUI/Settings/SettingsViewParts.hpp"
#include "ZorlanUI/Sidebar/GroupReorder.hpp"

namespace zorlan::ui {
namespace {

using testing::SettingsWorld;
using testing::settingsMouse;
using zorlan::testing::screenshot;
using zorlan::testing::settle;

// The settings world with three applications in the simulated Mac and helpers that find the page's
// widgets. page is null until open() has run, and the helpers below read it without asking.
class GroupSettingsViewTest : public SettingsWorld {
public:
    ApplicationGroupSettingsView* page = nullptr;
    std::vector<std::string> lights;

    GroupSettingsViewTest() {
        sim.addApplication(301, "com.apple.Preview", "Preview");
        sim.addApplication(302, "com.example.Mail", "Почта");
        sim.addApplication(303, "com.example.Notes", "Заметки");
    }
    // Shows the section and lets it be built before looking for the page. The ASSERT leaves open()
    // alone, not the test that called it.
    void open() {
        instance->showSettings(SettingsSection::documentTypes);
        pump();
        page = view().section()->findChild<ApplicationGroupSettingsView*>();
        ASSERT_NE(page, nullptr);
    }
    // The view that takes the mouse and the drop highlight is a child of the header widget that
    // page->header() returns.
    GroupReorderView& headerView(const DocumentGroup& group) {
        return *page->header(group)->findChild<GroupReorderView*>();
    }
    // The row is found through its name label: the drag view is looked up under the label's
    // parent. The application's group has to be expanded first, as the drag tests do with
    // toggle().
    ApplicationGroupDragView& row(const std::string& bundle) {
        QLabel* name = page->findChild<QLabel*>(QString::fromStdString("group-application-" + bundle));
        return *name->parentWidget()->findChild<ApplicationGroupDragView*>();
    }
    // Records every highlight call of the headers, in order.
    void recordLights() {
        // Needs an open page. Calling it twice would wrap the handlers twice and write each
        // highlight down twice.
        for (const auto& group : instance->configurableGroups()) {
            GroupReorderView& header = headerView(group);
            // The header's own handler is kept and called after the recording, so the page still
            // paints its highlight and the fill can be checked as well.
            auto original = header.applicationDropHighlight;
            header.applicationDropHighlight = [this, group, original](bool on) {
                lights.push_back(group.rawValue() + (on ? " on" : " off"));
                if (original) original(on);
            };
        }
    }
    // The centre of `target` in the coordinates of `from`, reached through the window that both
    // have to share. The point may lie far outside `from`; a widget that holds the mouse during a
    // drag gets such positions too.
    static QPointF over(QWidget& from, QWidget& target) {
        return from.mapFrom(from.window(), target.mapTo(target.window(), QRectF(target.rect()).center().toPoint()));
    }
};

TEST_F(GroupSettingsViewTest, HeadersAre42PointsAndACustomGroupHasItsMenu) {
    const DocumentGroup custom = DocumentGroup::custom(Uuid::random());
    // The group is added before the page opens, so the loop below meets it among the configurable
    // groups.
    ASSERT_TRUE(groups->update([&](ApplicationGroupRules& rules) { rules.groups.push_back({custom, "Проекты"}); }));
    pump();
    open();
    for (const auto& group : instance->configurableGroups()) {
        SCOPED_TRACE(group.rawValue());
        QWidget* header = page->header(group);
        ASSERT_NE(header, nullptr);
        // The 42 points belong to the widget around the header, not to the header itself.
        EXPECT_EQ(header->parentWidget()->height(), 42);
        EXPECT_EQ(header->objectName().toStdString(), "application-group-header-" + group.rawValue());
        const auto* menu = page->findChild<QToolButton*>(
            QString::fromStdString("application-group-menu-" + group.rawValue()));
        // The built-in groups must have no menu at all; for them the lookup gives null.
        EXPECT_EQ(menu != nullptr, group == custom);
        if (menu) {
            EXPECT_EQ(menu->toolTip(), "Удаление группы возвращает программы к автоматической группировке");
        }
    }
    page->model().toggle(DocumentGroup::pdf());
    pump();
    const QImage picture = screenshot(view(), "Settings", "groups");
    EXPECT_EQ(picture.width(), 470);
}

TEST_F(GroupSettingsViewTest, AReadOnlyStoreDisablesTheListAndSaysSoInOrange) {
    const auto broken = folder.path() / "Groups.json";
    // The stream is a temporary: it is flushed and closed at the end of this statement, before the
    // store reads the file.
    std::ofstream(broken) << "{ not json";
    groups = std::make_unique<ApplicationGroupStore>(broken);
    // The instance is made anew after the store has been replaced, and the page is opened last, so
    // that it shows the broken file's state.
    instance = makeWithRealSettings();
    open();
    EXPECT_FALSE(page->groupList()->isEnabled());
    // isHidden() tells whether the label itself was hidden, whatever the state of the widgets
    // around it.
    EXPECT_FALSE(page->errorText()->isHidden());
    EXPECT_EQ(page->errorText()->text(), "Не удалось прочитать группы. Исходный файл сохранён.");
    EXPECT_EQ(page->errorText()->palette().color(QPalette::WindowText), colour(ColourRole::orange));
    screenshot(view(), "Settings", "groups-read-only");
}

TEST_F(GroupSettingsViewTest, ARowDraggedFromHeaderToHeaderLightsOneAtATimeAndDropsOnTheLast) {
    open();
    page->model().toggle(DocumentGroup::applications());
    pump();
    recordLights();
    ApplicationGroupDragView& mail = row("com.example.Mail");
    settingsMouse(mail, QEvent::MouseButtonPress, {5, 5}, Qt::LeftButton, Qt::LeftButton);
    // 3.9 points from the press do not start a drag yet; the long move to the header after it
    // does.
    settingsMouse(mail, QEvent::MouseMove, {5 + 3.9, 5}, Qt::NoButton, Qt::LeftButton);
    EXPECT_FALSE(mail.dragging());
    settingsMouse(mail, QEvent::MouseMove, over(mail, headerView(DocumentGroup::pdf())), Qt::NoButton, Qt::LeftButton);
    EXPECT_TRUE(mail.dragging());
    EXPECT_EQ(page->model().dropTarget, DocumentGroup::pdf());
    settingsMouse(mail, QEvent::MouseMove, over(mail, headerView(DocumentGroup::text())), Qt::NoButton,
                  Qt::LeftButton);
    pump();
    // The header left behind goes out before the next one lights, so two are never lit together in
    // this sequence.
    EXPECT_EQ(lights, (std::vector<std::string>{"pdf on", "pdf off", "text on"}));
    EXPECT_EQ(page->block(DocumentGroup::text())->fill(), Paint::of(ColourRole::accent, 0.08));
    // Dragging an application is kept apart from dragging a group: the instance's draggedGroup
    // stays empty.
    EXPECT_FALSE(instance->draggedGroup->has_value());
    screenshot(view(), "Settings", "groups-drag");
    settingsMouse(mail, QEvent::MouseButtonRelease, over(mail, headerView(DocumentGroup::text())), Qt::LeftButton,
                  Qt::NoButton);
    pump();
    EXPECT_EQ(groups->rules->assignments.at("com.example.Mail"), DocumentGroup::text());
    // The receiving group is expanded after the drop, and the drop target is cleared.
    EXPECT_TRUE(page->model().expanded.contains(DocumentGroup::text()));
    EXPECT_FALSE(page->model().dropTarget.has_value());
}

TEST_F(GroupSettingsViewTest, AReleaseAwayFromAHeaderOrWhileBusyDeliversNothing) {
    open();
    page->model().toggle(DocumentGroup::applications());
    pump();
    const struct {
        const char* name;
        bool busy;
        bool overHeader;
    } cases[] = {{"over a row", false, false}, {"while busy", true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ApplicationGroupDragView& mail = row("com.example.Mail");
        ApplicationGroupDragView& notes = row("com.example.Notes");
        settingsMouse(mail, QEvent::MouseButtonPress, {5, 5}, Qt::LeftButton, Qt::LeftButton);
        settingsMouse(mail, QEvent::MouseMove, over(mail, headerView(DocumentGroup::text())), Qt::NoButton,
                      Qt::LeftButton);
        ASSERT_EQ(page->model().dropTarget, DocumentGroup::text());
        // Set once the drag is under way with a header as its target, so it is the release that
        // has to be refused, not the start.
        instance->collectingWindows = c.busy;
        // "over a row" ends on the Notes row, away from the headers. "while busy" ends on a header
        // that would otherwise take the drop.
        const QPointF end = c.overHeader ? over(mail, headerView(DocumentGroup::text())) : over(mail, notes);
        settingsMouse(mail, QEvent::MouseButtonRelease, end, Qt::LeftButton, Qt::NoButton);
        // Cleared before the checks, so nothing of the busy state reaches the next step.
        instance->collectingWindows = false;
        pump();
        EXPECT_FALSE(groups->rules->assignments.contains("com.example.Mail"));
        EXPECT_FALSE(page->model().dropTarget.has_value());
        EXPECT_FALSE(mail.dragging());
    }
}

TEST_F(GroupSettingsViewTest, AHeaderDraggedOntoAnotherDimsItselfMarksTheTargetAndReordersTheGroups) {
    open();
    // A copy of the order before the drag, against which the new order is compared. In this test
    // the name hides the fixture's store.
    const auto groups = instance->configurableGroups();
    ASSERT_GE(groups.size(), 3u);
    // The cast is unchecked: it relies on page->header() returning a GroupReorderModifier, the
    // widget that dims and shows the bar, while the mouse events go to the view inside it.
    auto& dragged = *static_cast<GroupReorderModifier*>(page->header(groups[0]));
    auto& target = *static_cast<GroupReorderModifier*>(page->header(groups[2]));
    GroupReorderView& view = headerView(groups[0]);
    EXPECT_EQ(view.cursor().shape(), Qt::OpenHandCursor);

    settingsMouse(view, QEvent::MouseButtonPress, {20, 10}, Qt::LeftButton, Qt::LeftButton);
    settingsMouse(view, QEvent::MouseMove, {30, 10}, Qt::NoButton, Qt::LeftButton);
    // Goes through global coordinates, since the position of an event is given in the dragged
    // view's own.
    const QPointF onTarget = view.mapFromGlobal(target.mapToGlobal(QRectF(target.rect()).center()));
    settingsMouse(view, QEvent::MouseMove, onTarget, Qt::NoButton, Qt::LeftButton);
    pump();
    // Asserted before the drawing is looked at: opacity and bar follow from this target.
    ASSERT_EQ(*instance->groupDropTarget, groups[2]);
    EXPECT_DOUBLE_EQ(dragged.contentOpacity(), 0.55);
    EXPECT_TRUE(target.showsBar());
    EXPECT_TRUE(target.barAtBottom());  // dragged downwards

    settingsMouse(view, QEvent::MouseButtonRelease, onTarget, Qt::LeftButton, Qt::NoButton);
    pump();
    const auto now = instance->configurableGroups();
    // The bar at the bottom means "after the target": the first of three groups dropped on the
    // third turns 0, 1, 2 into 1, 2, 0.
    EXPECT_EQ(now[0], groups[1]);
    EXPECT_EQ(now[1], groups[2]);
    EXPECT_EQ(now[2], groups[0]);
    EXPECT_FALSE(instance->draggedGroup->has_value());
}

}  // namespace
}  // namespace zorlan::ui
