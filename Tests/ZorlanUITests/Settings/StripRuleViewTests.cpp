/*
 * Tests the settings section for floating windows and per-application rules. Each test presents a
 * set of facts together with callbacks that append to `sent`, then works the buttons, combo boxes
 * and the add menu and compares the strings in order. The callbacks do not alter the facts, so a
 * deleted or changed rule stays on show until the next present(). The simulated system supplies
 * the running applications that the add menu offers.
 */
#include "ZorlanUI/Settings/StripRuleView.hpp"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "MacPlatform/Simulated/SimulatedMac.hpp"
#include "Support/ViewTestKit.hpp"
#include "ZorlanFoundation/MainExecutor.hpp"

namespace zorlan::ui {
namespace {

using zorlan::testing::control;
using zorlan::testing::screenshot;
using zorlan::testing::settle;

void fitRuleSection(QWidget& view) {
    view.setFixedWidth(380);
    settle();
    // Wrapped texts ask for their height at the width they are given.
    const int height = view.hasHeightForWidth() ? view.heightForWidth(380) : view.sizeHint().height();
    view.setFixedHeight(std::max(height, view.minimumSizeHint().height()));
    settle();
}

// A strip desktop with a selected window, two floating windows (the second may not rejoin) and two rules.
StripRuleControls::Facts ruleViewFacts() {
    StripRuleControls::Facts facts;
    facts.mode = WorkspaceMode::strip;
    facts.controls.selection = StripWidthSelection{WindowToken{Uuid::random()}, 800, true};
    facts.controls.floatingWindows = {{WindowToken{Uuid::random()}, "Калькулятор", true},
                                      {WindowToken{Uuid::random()}, "Калькулятор", false}};
    // make() returns something that has to be dereferenced, so the rules given here must be ones
    // it accepts.
    facts.policy = *StripWindowPolicy::make(std::vector<StripApplicationRule>{
        {"com.example.notes", StripAppDisposition::floating}, {"com.example.mail", StripAppDisposition::excluded}});
    facts.rulesChangeable = true;
    return facts;
}

class StripRuleViewTest : public ::testing::Test {
public:
    ManualExecutor executor;
    mac::SimulatedMac sim;
    mac::ScopedSystem installed{sim};
    std::vector<std::string> sent;
    // Stands in for the lookup of application names: the mail bundle is "Почта" and any other is
    // "Заметки", which suits the two rules in ruleViewFacts(). Declared after `sent`, the view is
    // destroyed before the list its callbacks write to.
    StripRuleView view{[](const std::string& bundle) { return bundle == "com.example.mail" ? "Почта" : "Заметки"; }};

    // These two applications run but have no rule in ruleViewFacts(), so they are the ones to be
    // offered for a new rule.
    StripRuleViewTest() {
        sim.addApplication(700, "com.example.calc", "Калькулятор");
        sim.addApplication(701, "com.example.books", "Книги");
    }

    StripRuleControls::Target target() {
        return {
            .floatSelected = [this] { sent.push_back("float"); },
            .rejoin = [this](const WindowToken&) { sent.push_back("rejoin"); },
            .setDisposition =
                [this](const std::string& bundle, StripAppDisposition disposition) {
                    sent.push_back(bundle + " " + std::string(toString(disposition)));
                },
        };
    }
    void present(const StripRuleControls::Facts& facts) {
        view.present(facts, target());
        fitRuleSection(view);
    }
};

TEST_F(StripRuleViewTest, FloatingWindowsAndRulesShowAsCardsAndSendTheirChanges) {
    present(ruleViewFacts());
    view.show();
    settle();
    screenshot(view, "StripSettings", "rules");

    EXPECT_TRUE(control<QPushButton>(view, "strip-float-selected")->isEnabled());
    EXPECT_TRUE(control<QPushButton>(view, "strip-rejoin-0")->isEnabled());
    // Both floating windows have the same title, so their buttons are told apart by index; the
    // second is the one that may not rejoin.
    EXPECT_FALSE(control<QPushButton>(view, "strip-rejoin-1")->isEnabled());
    auto* mail = control<QComboBox>(view, "strip-app-rule-com.example.mail");
    EXPECT_EQ(mail->currentText(), "Исключить из Ленты");
    EXPECT_EQ(mail->accessibleName(), "Поведение Почта");  // a combo box reads its choice as its name
    // The progress bar is not merely hidden while nothing is under way: it does not exist.
    EXPECT_EQ(view.findChild<QProgressBar*>("strip-rules-busy"), nullptr);

    // 120 is one notch of a common wheel, enough to make an ordinary combo box step to its
    // neighbour.
    zorlan::testing::wheel(*mail, {0, 120});  // a scroll passing over the menu is the page's
    EXPECT_EQ(mail->currentText(), "Исключить из Ленты");
    zorlan::testing::click(*control<QPushButton>(view, "strip-float-selected"));
    zorlan::testing::click(*control<QPushButton>(view, "strip-rejoin-0"));
    // Emits the signal a user's choice would send, without opening the popup. Index 1 is the
    // floating choice, as the expected string shows.
    mail->activated(1);
    zorlan::testing::click(*control<QToolButton>(view, "strip-app-rule-delete-com.example.notes"));
    // Deleting a rule is sent as a change to "managed", not through a callback of its own.
    EXPECT_EQ(sent, (std::vector<std::string>{"float", "rejoin", "com.example.mail floating",
                                              "com.example.notes managed"}));
}

TEST_F(StripRuleViewTest, TheAddMenuListsTheRunningApplicationsWhenItOpens) {
    present(ruleViewFacts());
    view.show();
    settle();
    zorlan::testing::click(*control<QToolButton>(view, "strip-add-app-rule"));
    QPointer<QMenu> menu = view.addMenu();
    ASSERT_TRUE(menu);
    QStringList titles;
    // Separators become a dash so that the comparison fixes their place too, between the
    // applications and the entry for choosing another one.
    for (QAction* action : menu->actions()) titles << (action->isSeparator() ? QString("—") : action->text());
    EXPECT_EQ(titles, (QStringList{"Калькулятор", "Книги", "—", "Выбрать приложение…"}));
    // Entry 1 is "Книги". Picking it creates a rule that starts out as excluded; the user can
    // change it on its card afterwards.
    menu->actions().at(1)->trigger();
    // Lets the choice finish before `sent` is read.
    settle();
    EXPECT_EQ(sent, std::vector<std::string>{"com.example.books excluded"});
}

TEST_F(StripRuleViewTest, BusyOrWithAnUnusableRulesFileTheCardsAreOff) {
    auto facts = ruleViewFacts();
    // Two separate reasons for turning controls off are set together: work under way, which brings
    // the progress bar, and a rules file that cannot be changed, which brings the warning.
    facts.controls.isBusy = true;
    facts.rulesChangeable = false;
    present(facts);
    view.show();
    settle();
    screenshot(view, "StripSettings", "rules-busy-unusable");
    EXPECT_FALSE(control<QPushButton>(view, "strip-float-selected")->isEnabled());
    EXPECT_FALSE(control<QToolButton>(view, "strip-add-app-rule")->isEnabled());
    EXPECT_FALSE(control<QComboBox>(view, "strip-app-rule-com.example.mail")->isEnabled());
    EXPECT_TRUE(control(view, "strip-rules-warning")->isVisible());
    EXPECT_EQ(zorlan::testing::accessibleName(*control(view, "strip-rules-busy")), "Применяем настройки окон");

    // Starts from fresh facts, which are not busy, have changeable rules and still hold a selected
    // window. What turns the buttons off here is therefore the panel mode.
    auto panel = ruleViewFacts();
    panel.mode = WorkspaceMode::panel;
    panel.policy = StripWindowPolicy();
    panel.controls.floatingWindows.clear();
    present(panel);
    screenshot(view, "StripSettings", "rules-panel-mode");
    EXPECT_FALSE(control<QPushButton>(view, "strip-float-selected")->isEnabled());
    EXPECT_FALSE(control<QToolButton>(view, "strip-add-app-rule")->isEnabled());
}

}  // namespace
}  // namespace zorlan::ui
