/*
 * Drives a whole side panel through its shared `instance` and checks the jump bar and the
 * selection bar as widgets. The tests follow one cycle: change the instance, call `pump()` so the
 * panel catches up, then read the widgets. Clicks travel the other way, from a button back into
 * the instance or the panel's state, and are checked there. Texts, margins and heights are
 * compared exactly, so a change in wording or spacing shows up here. The screenshots record the
 * stages that the assertions describe.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QPushButton>

#include <memory>
#include <string>
#include <vector>

#include "SidebarTestWorld.hpp"
#include "Support/ViewTestKit.hpp"
#include "ZorlanUI/Cards/SelectionControls.hpp"
#include "ZorlanUI/Sidebar/GroupJumpBarRow.hpp"
#include "ZorlanUI/Sidebar/SelectionBar.hpp"

namespace zorlan::ui {
namespace {

using testing::sidebarCard;
using testing::SidebarWorld;
using zorlan::testing::control;
using zorlan::testing::screenshot;

class SidebarJumpAndSelectionTest : public SidebarWorld {
public:
    // Searches under the given root, so a test can ask for the bar of the fixture's own panel or
    // of a second `SidebarView`.
    GroupJumpBarRow& bar(QWidget& root) { return *control<GroupJumpBarRow>(root, "group-jump-bar"); }
    SelectionBarRow& selection() { return *control<SelectionBarRow>(sidebar(), "selection-bar"); }
    std::vector<std::string> buttonGroups(QWidget& root) {
        std::vector<std::string> keys;
        // Keeps the buttons' order as the bar reports it, so comparing the result checks the order
        // of groups as well as their presence.
        for (auto* button : bar(root).buttons()) keys.push_back(button->model().group.rawValue());
        return keys;
    }
    // Nine cards: seven letters, a bill and a report, the last two of March.
    void fill() {
        std::vector<OfficeDocument> cards;
        // Ids 1 to 7 go to the letters, which leaves 8 and 9 for the two March cards. The kinds
        // make three groups: word, pdf and text.
        for (std::uint64_t id = 1; id <= 7; ++id)
            cards.push_back(sidebarCard(id, OfficeKind::word, "Письмо " + std::to_string(id)));
        cards.push_back(sidebarCard(8, OfficeKind::pdf, "Счёт за март"));
        cards.push_back(sidebarCard(9, OfficeKind::text, "Отчёт за март"));
        instance->documents = cards;
        // The jump bar tests depend on this switch as well as on the cards, so both are set before
        // the one `pump()`.
        instance->setShowsGroupNavigation(true);
        pump();
    }
};

TEST_F(SidebarJumpAndSelectionTest, TheJumpBarShowsAGridOfGroupsAndTheCountAndJumps) {
    startOn(2);
    fill();
    GroupJumpBarRow& row = bar(sidebar());
    // Three groups at 300 points: icons, three columns, the count beside them.
    EXPECT_FALSE(row.barLayout().titled);
    EXPECT_EQ(row.barLayout().columns, 3);
    ASSERT_EQ(buttonGroups(sidebar()).size(), 3u);
    EXPECT_EQ(buttonGroups(sidebar()).front(), DocumentGroup::word().rawValue());
    EXPECT_FALSE(row.summary()->isHidden());
    EXPECT_EQ(row.summary()->text(), "9");
    EXPECT_EQ(zorlan::testing::accessibleName(*row.summary()), "Всего документов: 9");
    const auto buttons = row.buttons();
    // The first and third buttons share a row, which confirms that three columns hold three groups
    // without wrapping.
    EXPECT_EQ(buttons[0]->y(), buttons[2]->y());
    EXPECT_GE(buttons[0]->width(), 24);
    EXPECT_EQ(buttons[0]->height(), 26);
    EXPECT_EQ(row.layout()->contentsMargins(), QMargins(10, 0, 10, 5));
    screenshot(qtWindow(), "SidebarRows", "jump-bar-grid");

    // A click opens the group and asks the list to scroll to it.
    instance->setGroupCollapsed(DocumentGroup::pdf(), true);
    pump();
    control(row, "group-jump-pdf")->setFocus();
    static_cast<QAbstractButton*>(control(row, "group-jump-pdf"))->click();
    pump();
    EXPECT_FALSE(instance->collapsedGroups->contains(DocumentGroup::pdf()));
    // An assertion, since the next line reads inside the optional and must not run when it is
    // empty.
    ASSERT_TRUE(sidebar().state.navigationRequest.has_value());
    EXPECT_EQ(sidebar().state.navigationRequest->source, DocumentGroup::pdf());

    // A search matching 2 of 9: only the groups with matches, and the count over all.
    instance->setSearchQuery("март");
    pump();
    EXPECT_EQ(buttonGroups(sidebar()),
              (std::vector<std::string>{DocumentGroup::pdf().rawValue(), DocumentGroup::text().rawValue()}));
    // Two of the nine titles contain the query, so the text goes from "9" to "2/9". `row` was
    // taken before the search and is still used here, so the bar must be updated in place, not
    // replaced.
    EXPECT_EQ(row.summary()->text(), "2/9");
    EXPECT_EQ(zorlan::testing::accessibleName(*row.summary()), "Найдено документов: 2 из 9");
    EXPECT_EQ(control(row, "group-jump-pdf")->toolTip().toStdString(),
              "Перейти к группе " + instance->applicationGroups.rules->title(DocumentGroup::pdf()));
    screenshot(qtWindow(), "SidebarRows", "jump-bar-search");
}

TEST_F(SidebarJumpAndSelectionTest, TheJumpBarFollowsThePanelsWidth) {
    startOn(2);
    fill();
    // A second panel over the same instance, which can be resized without touching the fixture's
    // own window. Being a local, it is destroyed before the fixture's members.
    SidebarView view(instance, std::nullopt);
    view.show();
    // The bar gives up its parts in steps as it narrows: titles and count at 400, icons and count
    // at 300, icons alone at 180.
    const struct {
        int width;
        bool titled;
        bool summary;
    } cases[] = {{400, true, true}, {300, false, true}, {180, false, false}};
    for (const auto& each : cases) {
        SCOPED_TRACE(each.width);
        view.resize(each.width, 700);
        pump();
        GroupJumpBarRow& row = bar(view);
        EXPECT_EQ(row.barLayout().titled, each.titled);
        EXPECT_EQ(!row.summary()->isHidden(), each.summary);
        for (auto* button : row.buttons()) EXPECT_EQ(button->showsTitle(), each.titled);
        screenshot(view, "SidebarRows", "jump-bar-" + std::to_string(each.width));
    }
    // One group in a narrow compact panel: a titled button and the count.
    instance->documents = std::vector<OfficeDocument>{sidebarCard(1, OfficeKind::word, "Отчёт")};
    pump();
    GroupJumpBarRow& row = bar(view);
    EXPECT_TRUE(row.barLayout().titled);
    ASSERT_EQ(row.buttons().size(), 1u);
    EXPECT_TRUE(row.buttons().front()->showsTitle());
    EXPECT_FALSE(row.summary()->isHidden());
    // The side margins are 8 here, against 10 for the bar in the fixture's own panel.
    EXPECT_EQ(row.layout()->contentsMargins(), QMargins(8, 0, 8, 5));
}

TEST_F(SidebarJumpAndSelectionTest, TheSelectionBarAppearsWithTheSelectionAndItsActionsWaitForAFreePanel) {
    startOn(2);
    const auto first = sidebarCard(1, OfficeKind::word, "Отчёт");
    const auto second = sidebarCard(2, OfficeKind::word, "Письмо");
    instance->documents = std::vector<OfficeDocument>{first, second};
    pump();
    // The slot is the bar's place in the panel. Its height is checked along with the bar's
    // visibility, because a hidden bar must not leave an empty strip behind.
    QWidget& slot = *control(sidebar(), "sidebar-selection-bar");
    EXPECT_TRUE(selection().isHidden());
    EXPECT_EQ(slot.height(), 0);

    instance->toggleCardSelection(first);
    pump();
    EXPECT_FALSE(selection().isHidden());
    EXPECT_GT(slot.height(), 0);
    EXPECT_EQ(control<QLabel>(selection(), "selection-count")->text(), "Выбрано: 1");
    // Both pointers are kept to the end of the test, so the bar has to update these buttons across
    // renderings and not recreate them.
    auto* actions = control<SelectionActionsButton>(selection(), "selection-actions");
    auto* clear = control<QAbstractButton>(selection(), "selection-clear");
    EXPECT_TRUE(actions->isEnabled());
    EXPECT_EQ(actions->height(), 24);
    EXPECT_TRUE(control(selection(), "selection-progress")->isHidden());
    EXPECT_EQ(clear->toolTip(), "Снять выделение · Esc");
    EXPECT_EQ(zorlan::testing::accessibleName(*clear), "Снять выделение");
    EXPECT_EQ(selection().layout()->contentsMargins(), QMargins(10, 6, 10, 6));
    instance->toggleCardSelection(second);
    pump();
    EXPECT_EQ(control<QLabel>(selection(), "selection-count")->text(), "Выбрано: 2");
    screenshot(qtWindow(), "SidebarRows", "selection-bar");

    // Preparing the files: the spinner, and the actions wait.
    instance->preparingSelectedFiles = true;
    pump();
    EXPECT_FALSE(control(selection(), "selection-progress")->isHidden());
    EXPECT_FALSE(actions->isEnabled());
    screenshot(qtWindow(), "SidebarRows", "selection-bar-preparing");
    instance->preparingSelectedFiles = false;

    // Resizing, an inactive or an unaccepted desktop hold the actions; the clear button still clears.
    const std::vector<std::function<void(bool)>> holds{
        [&](bool on) { instance->resizingPanel = on; },
        [&](bool on) { instance->workspaceActive = !on; },
        [&](bool on) { instance->workspaceAvailable = !on; },
    };
    for (std::size_t index = 0; index < holds.size(); ++index) {
        SCOPED_TRACE(index);
        holds[index](true);
        pump();
        EXPECT_FALSE(actions->isEnabled());
        // Released before the next one is tried, so a disabled button can be put down to a single
        // condition, and its return to enabled is checked too.
        holds[index](false);
        pump();
        EXPECT_TRUE(actions->isEnabled());
    }
    // This hold stays on during the click. `click()` does nothing on a disabled button, so the
    // emptied selection also proves that the clear button stayed enabled while the actions were
    // held.
    instance->resizingPanel = true;
    pump();
    clear->click();
    pump();
    EXPECT_TRUE(instance->selectedCardKeys->empty());
    EXPECT_TRUE(selection().isHidden());
    EXPECT_EQ(slot.height(), 0);
}

}  // namespace
}  // namespace zorlan::ui
