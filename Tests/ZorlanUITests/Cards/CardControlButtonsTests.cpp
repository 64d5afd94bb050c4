#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QPointer>
#include <QTest>

#include <algorithm>
#include <string>
#include <vector>

#include "CardTestSupport.hpp"
#include "Support/ViewTestKit.hpp"
#include "ZorlanUI/Cards/CardControlButtons.hpp"

namespace zorlan::ui {
namespace {

using testing::clickThroughWindow;
using zorlan::testing::accessibleHint;
using zorlan::testing::accessibleName;
using zorlan::testing::performAccessibleAction;
using zorlan::testing::screenshot;
using zorlan::testing::settle;

CardControlModel shown(const std::string& identifier, bool enabled = true) {
    return CardControlModel{.present = true,
                            .label = "Закрыть Отчёт",
                            .help = "Закрыть Отчёт",
                            .identifier = identifier,
                            .opacity = 1,
                            .hitTestable = true,
                            .enabled = enabled};
}

// A control inside a shown, active window, so clicks go where a person's would. Another widget holds the keyboard
// focus, as the panel's own content does, so the control has it only when a test gives it.
template <typename Control>
struct Hosted {
    QWidget window;
    QWidget* elsewhere = new QWidget(&window);
    Control* control = new Control(&window);
    Hosted() {
        window.resize(40, 40);
        elsewhere->setFocusPolicy(Qt::StrongFocus);
        elsewhere->setFocus();
        control->move(11, 11);
        window.show();
        QApplication::setActiveWindow(&window);
        settle();
    }
};

TEST(DocumentCloseButtonTest, PressesCountOnlyOnceTheCardGaveAnActionAndWhileEnabled) {
    Hosted<DocumentCloseButton> hosted;
    int presses = 0;
    hosted.control->apply(shown("document-close-1"));
    clickThroughWindow(*hosted.control, {9, 9});  // no action yet
    hosted.control->setPressAction([&] { ++presses; });
    clickThroughWindow(*hosted.control, {9, 9});
    EXPECT_EQ(presses, 1);
    hosted.control->apply(shown("document-close-1", false));
    clickThroughWindow(*hosted.control, {9, 9});
    EXPECT_EQ(presses, 1);
    auto hidden = shown("document-close-1");
    hidden.opacity = 0;
    hidden.hitTestable = false;
    hosted.control->apply(hidden);
    clickThroughWindow(*hosted.control, {9, 9});
    EXPECT_EQ(presses, 1);
}

TEST(DocumentCloseButtonTest, ReportsFocusItTakesAndNotFocusItIsRefused) {
    Hosted<DocumentCloseButton> hosted;
    std::vector<bool> reports;
    hosted.control->apply(shown("document-close-1"));
    hosted.control->setFocusChanged([&](bool focused) { reports.push_back(focused); });
    hosted.control->setFocus(Qt::TabFocusReason);
    settle();
    hosted.elsewhere->setFocus(Qt::TabFocusReason);
    settle();
    EXPECT_EQ(reports, (std::vector<bool>{true, false}));

    hosted.control->apply(shown("document-close-1", false));  // a disabled control takes no focus
    hosted.control->setFocus(Qt::TabFocusReason);
    settle();
    EXPECT_EQ(reports.size(), 2u);
}

// Another window becoming active leaves the keyboard focus with the control, as a Mac's first responder stays with
// its window: the card keeps its controls while the panel is inactive and after it comes back.
template <typename Control>
void keepsItsFocusReportWhileTheWindowIsInactive(const std::string& identifier) {
    SCOPED_TRACE(identifier);
    Hosted<Control> hosted;
    std::vector<bool> reports;
    hosted.control->apply(shown(identifier));
    hosted.control->setFocusChanged([&](bool focused) { reports.push_back(focused); });
    hosted.control->setFocus(Qt::TabFocusReason);
    settle();
    ASSERT_EQ(reports, std::vector<bool>{true});
    QWidget other;
    other.resize(40, 40);
    other.show();
    QApplication::setActiveWindow(&other);
    settle();
    EXPECT_EQ(std::count(reports.begin(), reports.end(), false), 0);
    QApplication::setActiveWindow(&hosted.window);
    settle();
    EXPECT_EQ(std::count(reports.begin(), reports.end(), false), 0);
    EXPECT_TRUE(hosted.control->hasFocus());
    hosted.elsewhere->setFocus(Qt::TabFocusReason);
    settle();
    EXPECT_EQ(reports.back(), false);
}

TEST(CardControlButtonsTest, KeepTheirFocusReportWhileTheirWindowIsInactive) {
    keepsItsFocusReportWhileTheWindowIsInactive<DocumentCloseButton>("document-close-1");
    keepsItsFocusReportWhileTheWindowIsInactive<DocumentActionsButton>("document-actions-1");
}

// A screen reader presses the control as a click does, and not while it is disabled.
TEST(DocumentCloseButtonTest, IsPressedByAScreenReaderWhileEnabled) {
    Hosted<DocumentCloseButton> hosted;
    int presses = 0;
    hosted.control->apply(shown("document-close-1"));
    hosted.control->setPressAction([&] { ++presses; });
    EXPECT_TRUE(performAccessibleAction(*hosted.control, QAccessibleActionInterface::pressAction()));
    settle();
    EXPECT_EQ(presses, 1);
    hosted.control->apply(shown("document-close-1", false));
    performAccessibleAction(*hosted.control, QAccessibleActionInterface::pressAction());
    settle();
    EXPECT_EQ(presses, 1);
}

TEST(DocumentCloseButtonTest, TellsEveryCardTheSameAccessibilityHelpAndDrawsItsRedCircle) {
    Hosted<DocumentCloseButton> hosted;
    auto model = shown("document-close-1");
    model.help = "Сначала завершите диалог документа";
    hosted.control->apply(model);
    EXPECT_EQ(hosted.control->objectName(), "document-close-1");
    EXPECT_EQ(accessibleName(*hosted.control), "Закрыть Отчёт");
    EXPECT_EQ(hosted.control->toolTip(), "Сначала завершите диалог документа");
    EXPECT_EQ(accessibleHint(*hosted.control), "Приложение предложит сохранить несохранённые изменения");

    const QImage enabled = screenshot(*hosted.control, "CardControls", "close-enabled");
    // Left of the cross, inside the circle: the fill at full strength on the light window.
    const QColor fill = enabled.pixelColor(5, 9);
    EXPECT_NEAR(fill.red(), 255, 3);
    EXPECT_NEAR(fill.green(), 95, 3);
    EXPECT_NEAR(fill.blue(), 88, 3);
    // The cross is darker than the fill at the centre.
    EXPECT_LT(enabled.pixelColor(9, 9).red(), 200);

    hosted.control->apply(shown("document-close-1", false));
    const QImage disabled = screenshot(*hosted.control, "CardControls", "close-disabled");
    const QColor faded = disabled.pixelColor(5, 9);
    const QColor window = hosted.window.palette().color(QPalette::Window);
    // 0.4 of the red over the window colour.
    EXPECT_NEAR(faded.green(), 0.4 * 95 + 0.6 * window.green(), 4);
    EXPECT_NEAR(faded.blue(), 0.4 * 88 + 0.6 * window.blue(), 4);
}

// The menu opens over the button, its top left at the button's top left.
TEST(DocumentActionsButtonTest, APressBuildsTheMenuAnewOpensItOverTheButtonAndReportsFocusAround) {
    Hosted<DocumentActionsButton> hosted;
    auto model = shown("document-actions-1");
    model.help = "Действия с документом";
    hosted.control->apply(model);
    std::vector<bool> reports;
    int builds = 0;
    hosted.control->setFocusChanged([&](bool focused) { reports.push_back(focused); });
    clickThroughWindow(*hosted.control, {9, 9});  // no builder yet
    EXPECT_EQ(hosted.control->openMenu(), nullptr);
    EXPECT_TRUE(reports.empty());

    hosted.control->setMenuBuilder([&] {
        ++builds;
        MenuModel menu;
        menu.items = {MenuItem{.title = "Показать в Finder " + std::to_string(builds), .identifier = "reveal"}};
        return menu;
    });
    for (int press = 1; press <= 2; ++press) {
        SCOPED_TRACE(press);
        clickThroughWindow(*hosted.control, {9, 9});
        QPointer<QMenu> menu = hosted.control->openMenu();
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(builds, press);
        EXPECT_EQ(menu->actions().at(0)->text().toStdString(), "Показать в Finder " + std::to_string(press));
        EXPECT_EQ(menu->pos(), hosted.control->mapToGlobal(QPoint(0, 0)));
        EXPECT_EQ(reports.back(), true);
        menu->close();
        settle();
        EXPECT_EQ(reports.back(), false);  // reached with the mouse, not the keyboard
    }

    // Reached with the keyboard: the focus stays after the menu closed.
    hosted.control->setFocus(Qt::TabFocusReason);
    settle();
    clickThroughWindow(*hosted.control, {9, 9});
    QPointer<QMenu> menu = hosted.control->openMenu();
    ASSERT_NE(menu, nullptr);
    menu->close();
    settle();
    EXPECT_EQ(reports.back(), true);

    hosted.control->apply(shown("document-actions-1", false));
    const int before = builds;
    clickThroughWindow(*hosted.control, {9, 9});
    EXPECT_EQ(builds, before);
}

TEST(DocumentActionsButtonTest, DrawsThreeDotsFadedWhenDisabled) {
    Hosted<DocumentActionsButton> hosted;
    hosted.control->apply(shown("document-actions-1"));
    const QImage enabled = screenshot(*hosted.control, "CardControls", "actions-enabled");
    hosted.control->apply(shown("document-actions-1", false));
    const QImage disabled = screenshot(*hosted.control, "CardControls", "actions-disabled");
    for (const int x : {5, 9, 13}) {
        SCOPED_TRACE(x);
        EXPECT_LT(enabled.pixelColor(x, 9).lightness(), disabled.pixelColor(x, 9).lightness());
    }
    // Between the dots there is nothing.
    EXPECT_EQ(enabled.pixelColor(7, 9), hosted.window.palette().color(QPalette::Window));
}

}  // namespace
}  // namespace zorlan::ui
