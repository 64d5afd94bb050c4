/*
 * Checks the window that puts a PanelAlert question to the user: where it is placed, how it comes
 * to the front, which response it reports and how long its platform window lasts. The tests that
 * open a window give it an alert and a completion, call showOn, and settle before looking at the
 * outcome. Answers collect in Responses in the order they come, while the platform's view of the
 * window is looked up by the own window's number.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <memory>
#include <vector>

#include "MacPlatform/Simulated/SimulatedMac.hpp"
#include "OwnWindowWorld.hpp"
#include "Support/ViewTestKit.hpp"
#include "ZorlanUI/Kit/AlertView.hpp"
#include "ZorlanUI/Kit/ConfirmationWindow.hpp"
#include "ZorlanUI/Kit/OwnWindow.hpp"

namespace zorlan::ui {
namespace {

using testing::control;
using testing::screenshot;
using testing::settle;

// The shape of the selection's close confirmation: Escape answers "Отмена", Return answers nothing.
PanelAlert closeSelection() {
    PanelAlert alert;
    alert.messageText = "Закрыть выбранные без сохранения?";
    alert.informativeText =
        "Документов: 3. Несохранённые изменения будут потеряны.\n\nУже автоматически сохранённые редактором "
        "изменения останутся в файлах.";
    alert.buttons = {"Отмена", "Закрыть без сохранения"};
    // Keys pair with buttons by position: Escape belongs to button 0, and button 1, the
    // destructive one, has no key, so it takes a deliberate click.
    alert.buttonKeys = {PanelAlert::Key::escape, PanelAlert::Key::none};
    alert.destructiveButton = 1;
    return alert;
}

// The completion captures this object's address, so a Responses must stay in place and outlive the
// window that holds the completion. The tests declare it before the window for that reason.
struct Responses {
    std::vector<long> heard;
    std::function<void(long)> completion() {
        return [this](long response) { heard.push_back(response); };
    }
};

TEST(ConfirmationWindowTest, AWindowIsCentredInTheVisibleFrameAndNeverLargerThanIt) {
    // A size that fits is centred from the visible frame's own origin: on the right-hand screen x
    // = 1440 + (1000 − 260) / 2 = 1810 and y = 100 + (700 − 200) / 2 = 350. A side that is too
    // long is first cut to the visible one, which leaves no offset along it: height 900 becomes
    // 800 and y stays at 25, while x is still centred at 590.
    const struct {
        const char* name;
        double width, height;
        mac::Rect visible;
        mac::Rect frame;
    } cases[] = {
        {"fits", 260, 200, {0, 0, 1440, 875}, {590, 337.5, 260, 200}},
        {"on a screen to the right", 260, 200, {1440, 100, 1000, 700}, {1810, 350, 260, 200}},
        {"too wide", 500, 200, {0, 0, 400, 600}, {0, 200, 400, 200}},
        {"too tall", 260, 900, {0, 25, 1440, 800}, {590, 25, 260, 800}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ConfirmationWindow::centredFrame(c.width, c.height, c.visible), c.frame);
    }
}

TEST(ConfirmationWindowTest, IsAWindowOfItsOwnThatBlocksNothingShownCentredOnItsScreen) {
    mac::SimulatedMac sim;
    // Declared after the simulator and before the window, so that the window is destroyed while
    // the simulated system is still installed.
    mac::ScopedSystem installed(sim);
    // The two displays differ in height and sit side by side, so a window centred on the wrong one
    // misses the expected middle both across and down.
    sim.addDisplay(1, {0, 0, 1440, 900}).addSpace(101);
    sim.addDisplay(2, {1440, 0, 1000, 800}).addSpace(201);
    sim.addApplication(999, "com.zorlan.app", "Zorlan").setFrontmostApplication(999);
    Responses responses;
    ConfirmationWindow window(closeSelection(), responses.completion());
    window.showOn(mac::System::current().screens().screens().at(1));
    settle();
    const std::uint32_t number = window.ownWindow().number();
    EXPECT_TRUE(sim.ownWindows().isVisible(number) && sim.ownWindows().isKey(number)) << "in front as the key window";
    ASSERT_TRUE(sim.ownWindows().screen(number));
    EXPECT_EQ(sim.ownWindows().screen(number)->frame, mac::System::current().screens().screens().at(1)->frame)
        << "on the second screen";

    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(window.isWindow());
    EXPECT_EQ(window.windowModality(), Qt::NonModal);
    EXPECT_EQ(window.windowTitle(), "Zorlan");
    EXPECT_TRUE(window.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(window.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(window.windowFlags() & Qt::WindowMaximizeButtonHint);
    const QRect frame = window.geometry();
    EXPECT_NEAR(frame.x() + frame.width() / 2.0, 1440 + 500, 0.5) << "centred on the second screen";
    // Display frames count y upwards from the main display's bottom, Qt counts it downwards from
    // that display's top. The second screen's middle is 400 up, so Qt sees it at 900 − 400 = 500.
    EXPECT_NEAR(frame.y() + frame.height() / 2.0, 900 - 400, 0.5) << "its middle, counted from the top";
    EXPECT_EQ(window.width(), AlertView::standardWidth);
    screenshot(window, "ConfirmationWindow", "close-selection");
    window.dismiss();
    EXPECT_TRUE(responses.heard.empty()) << "a dismissed question answers nothing";
}

using ConfirmationWindowWorldTest = OwnWindowWorld;

// Asked for while another application is in front (the mail chooser, after the service was chosen in the program's
// sharing picker), the question brings the program forward: in front of that application's window, and key, so
// Return and Escape reach it.
TEST_F(ConfirmationWindowWorldTest, ShownWhileAnotherApplicationIsActiveItBringsTheProgramForward) {
    sim.setFrontmostApplication(other);
    settle();
    Responses responses;
    ConfirmationWindow window(closeSelection(), responses.completion());
    // The program has to be interacted with before the window is shown, as a real choice in its
    // picker would do; the other application is still in front until then.
    sim.interactWithApplication(own);  // the choice in the program's sharing picker
    window.showOn(nullptr);
    settle();
    const std::uint32_t number = window.ownWindow().number();
    EXPECT_EQ(sim.worldSnapshot().frontmostPID, own);
    EXPECT_TRUE(sim.ownWindows().isKey(number));
    // One snapshot is kept for both lookups, since their iterators are compared with each other.
    // The list runs from front to back, so the smaller position is the window in front.
    const auto windows = sim.worldSnapshot().windows;
    const auto at = [&](std::uint32_t wanted) {
        return std::ranges::find_if(windows, [&](const auto& each) { return each.number == wanted; });
    };
    EXPECT_LT(at(number), at(7)) << "in front of the other application's window";
    window.dismiss();
}

TEST(ConfirmationWindowTest, AnswersOnceByButtonByItsKeyOrByClosingTheWindow) {
    // A button answers 1000 plus its index, so button 1 gives 1001, and Escape gives the same 1000
    // as the button it stands for. Closing the window has a response of its own, and Return, which
    // this alert assigns to no button, leaves the list empty.
    const struct {
        const char* name;
        std::function<void(ConfirmationWindow&)> act;
        std::vector<long> heard;
    } cases[] = {
        {"the destructive button",
         [](ConfirmationWindow& w) { testing::click(*control<QPushButton>(w, "alert-button-1")); },
         {1001}},
        {"the cancel button",
         [](ConfirmationWindow& w) { testing::click(*control<QPushButton>(w, "alert-button-0")); },
         {1000}},
        {"Escape", [](ConfirmationWindow& w) { QTest::keyClick(&w, Qt::Key_Escape); }, {1000}},
        {"Return answers neither", [](ConfirmationWindow& w) { QTest::keyClick(&w, Qt::Key_Return); }, {}},
        {"the close button", [](ConfirmationWindow& w) { w.close(); }, {PanelAlert::closedResponse}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        mac::SimulatedMac sim;
        mac::ScopedSystem installed(sim);
        Responses responses;
        ConfirmationWindow window(closeSelection(), responses.completion());
        window.showOn(nullptr);  // no screen at all: shown where it is
        settle();
        c.act(window);
        settle();
        EXPECT_EQ(responses.heard, c.heard);
        // The window stays up exactly when nothing was answered, which here is the Return case.
        EXPECT_EQ(window.isVisible(), c.heard.empty());
        window.close();  // closing afterwards answers only a question still open
        // One answer in every case: for Return this close supplies the first, for the others it
        // must not add a second.
        EXPECT_EQ(responses.heard.size(), 1u);
    }
}

TEST(ConfirmationWindowTest, CarriesCustomContentAndIsAPlatformWindowAsLongAsItLives) {
    auto* choice = new QComboBox;
    choice->setObjectName("mail-client");
    choice->addItems({"Почта · по умолчанию", "Thunderbird"});
    choice->setAccessibleName("Почтовая программа");
    choice->setFixedSize(300, 28);
    PanelAlert alert;
    alert.style = PanelAlert::Style::informational;
    alert.messageText = "Новое письмо";
    alert.informativeText =
        "Файл будет скопирован. Вставьте его в письмо (⌘V). Учётную запись и получателя выберите в почтовой "
        "программе.";
    alert.buttons = {"Копировать и открыть", "Отмена"};
    // Here Return belongs to button 0, unlike in the close confirmation, so the key has an answer
    // to give.
    alert.buttonKeys = {PanelAlert::Key::returnKey, PanelAlert::Key::escape};
    Responses responses;
    auto window = std::make_unique<ConfirmationWindow>(alert, responses.completion(), choice);
    mac::OwnWindows& platform = mac::System::current().ownWindows();
    const std::uint32_t number = window->ownWindow().number();
    EXPECT_FALSE(platform.isVisible(number)) << "made ordered out";
    window->showOn(nullptr);
    settle();
    EXPECT_EQ(control<QComboBox>(*window, "mail-client"), choice);
    // With custom content the width follows the content, 300 plus a margin on either side, instead
    // of the standard width.
    EXPECT_EQ(window->width(), 300 + 2 * AlertView::margin) << "the window widens for its content";
    screenshot(*window, "ConfirmationWindow", "mail-chooser");
    // The key goes to the combo box, not to the window, and must still reach the alert's Return
    // button: response 1000.
    QTest::keyClick(choice, Qt::Key_Return);
    EXPECT_EQ(responses.heard, std::vector<long>{1000});
    EXPECT_TRUE(platform.exists(number)) << "an answered window stays the owner's until it lets it go";
    EXPECT_FALSE(platform.isVisible(number));
    // Answering only hides the platform window; destroying the ConfirmationWindow is what removes
    // it, so its number stays valid up to here.
    window.reset();
    EXPECT_FALSE(platform.exists(number));
}

}  // namespace
}  // namespace zorlan::ui
