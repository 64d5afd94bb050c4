/*
 * Tests four rows of the side panel alone, each in a bare window and without the panel around it.
 * A test builds a model value, hands it over with `setModel`, lets the layout settle and compares
 * the widgets with that same value. Presses go the other way: the fixtures pass callbacks that
 * record what was called, and the tests compare the record. Where a model comes from its own
 * `make`, the test checks how it is drawn and not whether its values are right.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QVBoxLayout>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "MacPlatform/Simulated/SimulatedMac.hpp"
#include "Support/ViewTestKit.hpp"
#include "ZorlanFoundation/MainExecutor.hpp"
#include "ZorlanUI/Cards/SelectionControls.hpp"
#include "ZorlanUI/Sidebar/DisplayControls.hpp"
#include "ZorlanUI/Sidebar/GroupJumpBarRow.hpp"
#include "ZorlanUI/Sidebar/PermissionCard.hpp"
#include "ZorlanUI/Sidebar/SelectionBar.hpp"

namespace zorlan::ui {
namespace {

using zorlan::testing::accessibleName;
using zorlan::testing::control;
using zorlan::testing::settle;

// Shows `row` alone at the top of `window`, inside these margins, and lets it lay out.
void showAlone(QWidget& window, QWidget* row, const QMargins& margins, const QSize& size) {
    // The layout installs itself on `window`, and `addWidget` makes the row a child of it. The
    // window therefore owns the row, including one that was created without a parent, and deletes
    // it.
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(margins);
    layout->addWidget(row);
    // The stretch takes the spare height below, so the row stays at the top instead of being
    // spread over the window.
    layout->addStretch(1);
    window.resize(size);
    window.show();
    settle();
}

// The bar as the model hands it, with the texts the panel's model writes.
SelectionBarModel selectionBarValue(bool present, const std::string& count, bool spinner, bool actionsEnabled) {
    SelectionBarModel model;
    model.present = present;
    model.countText = count;
    model.spinner = spinner;
    model.actionsEnabled = actionsEnabled;
    // The help and the label differ, so a bar that mixed up the tooltip and the accessible name
    // would fail.
    model.clearHelp = "clear help";
    model.clearLabel = "clear label";
    return model;
}

// The order of members matters. The simulated system and the executor come before `window`, so
// they are built first and destroyed after it and the bar it owns. The counters also precede the
// window, which keeps them alive as long as the callbacks that write to them.
class SelectionBarWidgetTest : public ::testing::Test {
public:
    mac::SimulatedMac sim;
    mac::ScopedSystem installed{sim};
    ManualExecutor executor;
    int clears = 0, menus = 0;
    QWidget window;
    // The menu callback counts the request and answers with no menu, so a press can be tested
    // without a menu opening. `window` must be declared above, as it is passed here as the parent.
    SelectionBarRow* bar = new SelectionBarRow(SelectionBarActions{.clear = [this] { ++clears; },
                                                                   .menu = [this]() -> std::optional<MenuModel> {
                                                                       ++menus;
                                                                       return std::nullopt;
                                                                   }},
                                               false, &window);

    SelectionBarWidgetTest() {
        showAlone(window, bar, {0, 0, 0, 0}, {300, 100});
    }
};

TEST_F(SelectionBarWidgetTest, TheBarDrawsTheValueItIsHanded) {
    EXPECT_TRUE(bar->isHidden()) << "nothing drawn before a value";
    const struct {
        const char* name;
        SelectionBarModel model;
    } cases[] = {
        {"one card selected", selectionBarValue(true, "Выбрано: 1", false, true)},
        {"files being added", selectionBarValue(true, "Выбрано: 3", true, false)},
        {"nothing selected", selectionBarValue(false, "", false, false)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bar->setModel(c.model);
        settle();
        EXPECT_EQ(bar->isHidden(), !c.model.present);
        // Without a selection the bar is hidden, and what its parts hold then is not part of the
        // contract checked here.
        if (!c.model.present) continue;
        EXPECT_EQ(control<QLabel>(*bar, "selection-count")->text().toStdString(), c.model.countText);
        // `isHidden()` tells whether the part itself was hidden, so each such check negates the
        // flag in the model.
        EXPECT_EQ(control(*bar, "selection-progress")->isHidden(), !c.model.spinner);
        EXPECT_EQ(control(*bar, "selection-actions")->isEnabled(), c.model.actionsEnabled);
        auto* clear = control<QAbstractButton>(*bar, "selection-clear");
        EXPECT_EQ(clear->toolTip().toStdString(), c.model.clearHelp);
        EXPECT_EQ(accessibleName(*clear).toStdString(), c.model.clearLabel);
    }
}

TEST_F(SelectionBarWidgetTest, ThePressesReachTheActionsAndTheMenuIsAskedForOnEachPress) {
    bar->setModel(selectionBarValue(true, "Выбрано: 2", false, true));
    settle();
    control<QAbstractButton>(*bar, "selection-clear")->click();
    EXPECT_EQ(clears, 1);
    auto* actions = control<SelectionActionsButton>(*bar, "selection-actions");
    // Two presses must give two requests. A bar that kept the first answer would stop at one.
    actions->click();
    actions->click();
    EXPECT_EQ(menus, 2);
    EXPECT_EQ(actions->openMenu(), nullptr) << "no menu opens when none is answered";
}

// Built like the selection bar's fixture, with the same order of members. The row gets no parent
// here and comes into the window's ownership through `showAlone`.
class DisplayControlsWidgetTest : public ::testing::Test {
public:
    mac::SimulatedMac sim;
    mac::ScopedSystem installed{sim};
    ManualExecutor executor;
    // Records the presses in order as pairs: true for window columns or false for card columns,
    // then the count.
    std::vector<std::pair<bool, int>> chosen;
    QWidget window;
    DisplayControlsRow* row =
        new DisplayControlsRow([this](bool windows, int count) { chosen.emplace_back(windows, count); });

    DisplayControlsWidgetTest() {
        showAlone(window, row, {10, 0, 10, 0}, {300, 100});
    }
};

TEST_F(DisplayControlsWidgetTest, EachButtonShowsItsValueAndAPressSendsItsGroupAndCount) {
    const struct {
        const char* name;
        DisplayControlsModel::Inputs inputs;
    } cases[] = {
        {"one window column, two card columns", {.windowColumnCount = 1, .columnCount = 2, .mutatingDocuments = false}},
        {"three window columns while the panel is busy",
         {.windowColumnCount = 3, .columnCount = 1, .mutatingDocuments = true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The same value supplies both what is set and what is expected, so the rules for enabling
        // a button stay with the model.
        const DisplayControlsModel model = DisplayControlsModel::make(c.inputs);
        row->setModel(model);
        settle();
        EXPECT_EQ(accessibleName(*row).toStdString(), model.label);
        // Pointers let one loop go through both groups without copying them.
        for (const DisplayControlGroup* group : {&model.windows, &model.cards})
            for (const DisplayColumnButton& button : group->buttons) {
                // Buttons are found by the identifier in the model, so the identifier has to be
                // carried over as the widget's name.
                auto* view = control<DisplayColumnButtonView>(*row, QString::fromStdString(button.identifier));
                ASSERT_NE(view, nullptr);
                EXPECT_EQ(view->model(), button);
                EXPECT_EQ(view->isEnabled(), button.enabled);
            }
    }

    // The last case left the row with a busy panel's value. A value that is not busy goes in
    // before the presses, because `click()` on a disabled button does nothing.
    row->setModel(DisplayControlsModel::make({.windowColumnCount = 1, .columnCount = 1, .mutatingDocuments = false}));
    settle();
    control<QAbstractButton>(*row, "window-columns-2")->click();
    control<QAbstractButton>(*row, "card-columns-3")->click();
    EXPECT_EQ(chosen, (std::vector<std::pair<bool, int>>{{true, 2}, {false, 3}}));
}

class GroupJumpBarWidgetTest : public ::testing::Test {
public:
    mac::SimulatedMac sim;
    mac::ScopedSystem installed{sim};
    ManualExecutor executor;
    // The bar asks for this width through a callback. The window stays 300 points wide throughout,
    // so the 420 of the wide case reaches the bar by this route.
    double panelWidth = 300;
    std::vector<std::string> jumps;
    QWidget window;
    GroupJumpBarRow* bar = new GroupJumpBarRow(
        GroupJumpBarActions{.jump = [this](const DocumentGroup& group) { jumps.push_back(group.rawValue()); },
                            .panelWidth = [this] { return panelWidth; }},
        false, &window);

    GroupJumpBarWidgetTest() {
        showAlone(window, bar, {0, 0, 0, 0}, {300, 100});
    }
    static GroupJumpBarModel jumpBar(std::vector<DocumentGroup> groups, GroupJumpSummary summary) {
        GroupJumpBarModel model;
        // The raw value serves as the title and, after "to ", as the help, so the texts of
        // different groups differ without any real wording.
        for (const auto& group : groups)
            model.buttons.push_back({.group = group, .title = group.rawValue(), .help = "to " + group.rawValue()});
        model.summary = std::move(summary);
        return model;
    }
};

TEST_F(GroupJumpBarWidgetTest, TheBarLaysOutTheGroupsItIsHandedForThePanelsWidthAndAPressAsksForThatJump) {
    const struct {
        const char* name;
        double width;
        std::vector<DocumentGroup> groups;
        GroupJumpSummary summary;
    } cases[] = {
        {"a narrow panel: a grid", 300, {DocumentGroup::word(), DocumentGroup::pdf()},
         GroupJumpSummary::make(9, std::nullopt)},
        {"a wide panel: titled buttons", 420, {DocumentGroup::pdf()}, GroupJumpSummary::make(9, 2)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Set before `setModel`, so that the width is in place when the bar works out its layout.
        panelWidth = c.width;
        const GroupJumpBarModel model = jumpBar(c.groups, c.summary);
        bar->setModel(model);
        settle();
        // The expected layout is computed from the case's own width, number of groups and summary
        // text. The bar must arrive at the same result from the callback and the model.
        const GroupJumpLayout expected = GroupJumpLayout::make(false, c.width, c.groups.size(), c.summary.text);
        EXPECT_EQ(bar->barLayout(), expected);
        // An assertion, as the loop below indexes the bar's buttons by the number of groups.
        ASSERT_EQ(bar->buttons().size(), c.groups.size());
        for (std::size_t index = 0; index < c.groups.size(); ++index) {
            EXPECT_EQ(bar->buttons()[index]->model(), model.buttons[index]);
            EXPECT_EQ(bar->buttons()[index]->showsTitle(), expected.titled);
        }
        EXPECT_EQ(bar->summary()->text().toStdString(), c.summary.text);
        EXPECT_EQ(accessibleName(*bar->summary()).toStdString(), c.summary.accessibilityLabel);
    }
    // The last case left one pdf button, so the first button is known. Comparing the whole list
    // shows that laying out the bar asked for no jump by itself.
    bar->buttons().front()->click();
    EXPECT_EQ(jumps, std::vector<std::string>{DocumentGroup::pdf().rawValue()});
}

// Each callback writes its own word into one shared list, so the test can see which action ran and
// in what order.
class PermissionCardWidgetTest : public ::testing::Test {
public:
    mac::SimulatedMac sim;
    mac::ScopedSystem installed{sim};
    ManualExecutor executor;
    std::vector<std::string> pressed;
    QWidget window;
    PermissionCard* card = new PermissionCard(
        PermissionCardActions{.setUp = [this] { pressed.push_back("set up"); },
                              .openSettings = [this] { pressed.push_back("settings"); },
                              .toggleHelp = [this] { pressed.push_back("help"); },
                              .showApplication = [this] { pressed.push_back("show"); },
                              .check = [this] { pressed.push_back("check"); }},
        &window);

    PermissionCardWidgetTest() {
        showAlone(window, card, {10, 10, 10, 10}, {300, 500});
    }
};

TEST_F(PermissionCardWidgetTest, TheCardDrawsTheValueItIsHandedAndItsPressesReachTheActions) {
    const struct {
        const char* name;
        PermissionCardModel model;
    } cases[] = {
        {"both missing for thumbnails", PermissionCardModel::make(false, false, true, std::nullopt, false)},
        {"a setup step running, help open", PermissionCardModel::make(false, true, false, "Доступ", true)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        card->setModel(c.model);
        settle();
        // The card has two status lines, named from 1 while the index starts at 0. With a single
        // status in the model, index 0 is shown and index 1 must be hidden, not left with an old
        // text.
        for (std::size_t index = 0; index < 2; ++index) {
            auto* status = control<PermissionStatusView>(*card, QStringLiteral("permission-status-%1").arg(index + 1));
            EXPECT_EQ(status->isHidden(), index >= c.model.statuses.size());
            // Keeps the comparison from reading past the end of the statuses for a line that is
            // hidden.
            if (index < c.model.statuses.size()) {
                EXPECT_EQ(status->line(), c.model.statuses[index]);
            }
        }
        EXPECT_EQ(control<QLabel>(*card, "permission-explanation")->text().toStdString(), c.model.explanation);
        EXPECT_EQ(control(*card, "permission-progress")->isHidden(), !c.model.progress.has_value());
        EXPECT_EQ(control(*card, "permission-setup")->isEnabled(), c.model.setupEnabled);
        EXPECT_EQ(control(*card, "permission-help")->isHidden(), !c.model.helpVisible);
    }

    // The last case had a setup step running. This value has none and keeps the help open, so the
    // presses are not made on a card that is waiting.
    card->setModel(PermissionCardModel::make(false, false, true, std::nullopt, true));
    settle();
    // The names are pressed in the order of the expected words, so an action wired to the wrong
    // button changes the list.
    for (const char* name : {"permission-setup", "permission-open-settings", "permission-help-toggle",
                             "permission-show-application", "permission-check"})
        control<QAbstractButton>(*card, name)->click();
    EXPECT_EQ(pressed, (std::vector<std::string>{"set up", "settings", "help", "show", "check"}));
}

}  // namespace
}  // namespace zorlan::ui
