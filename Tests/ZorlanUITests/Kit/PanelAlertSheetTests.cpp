/*
 * Puts up alert sheets and checks where they stand, which keys and buttons answer them and what
 * the completion receives. A test fills a PanelAlert, begins the sheet with a completion that
 * writes into an Answers, lets the event loop run with settle(), then finds the controls by object
 * name and drives them. Responses count from 1000 by button index, so the second button gives
 * 1001, while a sheet lost with its window gives closedResponse. The completion points into the
 * test's Answers, so a sheet has to be answered, or destroyed and the loop run, before that object
 * goes.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <memory>
#include <optional>
#include <vector>

#include "MacPlatform/Simulated/SimulatedMac.hpp"
#include "QtPanelStub.hpp"
#include "Support/SimulatedWorkspacePanel.hpp"
#include "Support/ViewTestKit.hpp"
#include "ZorlanUI/Kit/AlertView.hpp"
#include "ZorlanUI/Kit/OwnWindow.hpp"
#include "ZorlanUI/Kit/PanelAlertSheet.hpp"

namespace zorlan::ui {
namespace {

using testing::control;
using testing::screenshot;
using testing::settle;

// Sets no buttonKeys, so the tests built on it see the default keys: Return on the first button
// and nothing on Escape. The long button titles matter too, since the first test expects them to
// be stacked.
PanelAlert discardAlert() {
    PanelAlert alert;
    alert.messageText = "Закрыть группу «Word» без сохранения?";
    alert.informativeText =
        "Документов: 3. Несохранённые изменения будут потеряны.\n\nУже автоматически сохранённые изменения Keynote "
        "останутся в файле.";
    alert.buttons = {"Отмена", "Закрыть без сохранения"};
    // A zero-based index into buttons: 1 is the discarding button, whose text the first test
    // expects in red.
    alert.destructiveButton = 1;
    return alert;
}

PanelAlert groupEditor() {
    PanelAlert alert;
    alert.style = PanelAlert::Style::informational;
    alert.messageText = "Новая группа";
    alert.informativeText = "Группы объединяют карточки внутри всех папок Zorlan.";
    alert.buttons = {"Сохранить", "Отмена"};
    // The first value is the text the field starts with, the second the placeholder shown while it
    // is empty.
    alert.textField = PanelAlert::TextField{"", "Например, Браузеры"};
    return alert;
}

// Keeps the answers in a list and not in a single slot, so a completion that ran twice would show
// up as a second entry.
struct Answers {
    std::vector<PanelAlertAnswer> heard;
    std::function<void(PanelAlertAnswer)> completion() {
        // Captures this, so the Answers must neither move nor be destroyed while a sheet can still
        // answer.
        return [this](PanelAlertAnswer answer) { heard.push_back(std::move(answer)); };
    }
};

// Looks only among the descendants of the window and gives nullptr when there is no sheet. A sheet
// that stands alone has no parent, so tests for that case search the application's top-level
// widgets instead.
QDialog* sheetOf(QWidget& window) {
    return window.findChild<QDialog*>("alert-sheet");
}

TEST(PanelAlertSheetTest, ASheetHangsOnThePanelsQtWindowAndAnswersItsButtonOnce) {
    testing::QtPanelStub panel;
    panel.window.show();
    PanelAlertSheet alerts;
    Answers answers;
    alerts.beginSheet(panel, discardAlert(), answers.completion());
    settle();

    // A QPointer turns null when the dialog is destroyed, which lets the test check below that the
    // answered sheet is really gone.
    QPointer<QDialog> sheet = sheetOf(panel.window);
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->parentWidget(), &panel.window);
    EXPECT_TRUE(sheet->isWindow()) << "a window of its own, hanging from the panel's top, centred on it";
    EXPECT_EQ(sheet->geometry().top(), panel.window.geometry().top());
    // QRect centres are whole pixels, so an odd difference in width can put the two centres one
    // apart.
    EXPECT_NEAR(sheet->geometry().center().x(), panel.window.geometry().center().x(), 1);
    EXPECT_EQ(control<QLabel>(*sheet, "alert-message")->text(), "Закрыть группу «Word» без сохранения?");
    EXPECT_EQ(control<QLabel>(*sheet, "alert-message")->font().bold(), true);
    auto* cancel = control<QPushButton>(*sheet, "alert-button-0");
    auto* discard = control<QPushButton>(*sheet, "alert-button-1");
    EXPECT_TRUE(cancel->isDefault()) << "the first button answers Return";
    EXPECT_LT(cancel->y(), discard->y()) << "two titles too long to stand side by side are stacked, the first on top";
    EXPECT_EQ(cancel->width(), discard->width());
    EXPECT_EQ(discard->palette().color(QPalette::ButtonText), QColor(255, 59, 48));
    EXPECT_EQ(sheet->findChild<QLineEdit*>(), nullptr);
    screenshot(*sheet, "PanelAlertSheet", "discard-group");

    testing::click(*discard);
    // The second button has index 1, hence 1000 + 1. The text is empty because this alert has no
    // field.
    EXPECT_EQ(answers.heard, (std::vector<PanelAlertAnswer>{{1001, ""}}));
    // A deleteLater() is a posted event that waits for the event loop; sending the DeferredDelete
    // events here carries it out before the pointer is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(sheet.isNull());
    // Gives a late second completion a turn in which to show itself.
    settle();
    EXPECT_EQ(answers.heard.size(), 1u) << "the completion runs once";
}

// Each row gives the keys of the two buttons, the key pressed and the response expected. An empty
// key list leaves the defaults in force, and nullopt means that the key must leave the sheet
// unanswered; those rows then go on to try a close from outside.
TEST(PanelAlertSheetTest, ReturnAndEscapeAnswerOnlyTheButtonsThatHaveThem) {
    using Key = PanelAlert::Key;
    const struct {
        const char* name;
        std::vector<Key> keys;
        Qt::Key pressed;
        std::optional<long> response;
    } cases[] = {
        {"Return answers the first button", {}, Qt::Key_Return, 1000},
        {"Enter answers as Return does", {}, Qt::Key_Enter, 1000},
        {"Escape answers nothing by default", {}, Qt::Key_Escape, std::nullopt},
        {"Escape on the first button", {Key::escape, Key::none}, Qt::Key_Escape, 1000},
        {"Return answers nothing when no button has it", {Key::escape, Key::none}, Qt::Key_Return, std::nullopt},
        {"Escape on the second button", {Key::returnKey, Key::escape}, Qt::Key_Escape, 1001},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        window.show();
        PanelAlert alert = discardAlert();
        alert.buttonKeys = c.keys;
        // Declared after the window and so destroyed before it. A sheet still up at the end of the
        // turn would outlive the list its completion writes to, which is why each path below ends
        // with an answer.
        Answers answers;
        QPointer<QDialog> sheet = PanelAlertSheet::begin(&window, alert, answers.completion());
        settle();
        // The keys reach the sheet from whichever control has the focus.
        QTest::keyClick(control<QPushButton>(*sheet, "alert-button-1"), c.pressed);
        settle();
        if (c.response) {
            EXPECT_EQ(answers.heard, (std::vector<PanelAlertAnswer>{{*c.response, ""}}));
            continue;
        }
        EXPECT_TRUE(answers.heard.empty());
        ASSERT_TRUE(sheet);
        EXPECT_TRUE(sheet->isVisible()) << "an unanswered key leaves the sheet up";
        // A close from outside (a sheet has no close button) counts as Escape, and is refused without it.
        sheet->close();
        settle();
        // Two rows get this far. With {escape, none} the first button has Escape, so the close
        // answers 1000 + 0; with no keys given there is no such button, and the sheet must stay
        // visible.
        if (const auto escape = alert.buttonFor(Key::escape)) {
            EXPECT_EQ(answers.heard, (std::vector<PanelAlertAnswer>{{1000 + long(*escape), ""}}));
        } else {
            ASSERT_TRUE(sheet);
            EXPECT_TRUE(sheet->isVisible());
            testing::click(*control<QPushButton>(*sheet, "alert-button-0"));  // answered before its window goes
        }
    }
}

TEST(PanelAlertSheetTest, TheTextFieldStartsWithTheFocusAndItsTextComesBackWithTheAnswer) {
    testing::QtPanelStub panel;
    panel.window.resize(360, 500);  // wide enough for the field's own width
    panel.window.show();
    PanelAlertSheet alerts;
    Answers answers;
    PanelAlert alert = groupEditor();
    // Replaces the empty starting text, so that there is something for the first typed character
    // to overwrite.
    alert.textField->text = "Почта";
    alerts.beginSheet(panel, alert, answers.completion());
    settle();
    QDialog* sheet = sheetOf(panel.window);
    ASSERT_NE(sheet, nullptr);
    auto* field = control<QLineEdit>(*sheet, "alert-text-field");
    auto* save = control<QPushButton>(*sheet, "alert-button-0");
    auto* cancel = control<QPushButton>(*sheet, "alert-button-1");
    EXPECT_GT(save->x(), cancel->x()) << "two short titles stand side by side, the first on the right";
    EXPECT_EQ(save->y(), cancel->y());
    // The window is 360 wide, so the field can have its full 280; a narrower window would make the
    // sheet, and the field with it, smaller.
    EXPECT_EQ(field->size(), QSize(280, 24));
    EXPECT_EQ(field->placeholderText(), "Например, Браузеры");
    EXPECT_EQ(field->text(), "Почта");
    EXPECT_EQ(sheet->focusWidget(), field) << "the field is the sheet's first responder";
    QTest::keyClicks(field, "X");
    // Had the text not been selected, the field would now hold the old name with an X added.
    EXPECT_EQ(field->text(), "X") << "the name shown is selected: typing replaces it";
    // Emptied so that the picture shows the placeholder.
    field->clear();
    screenshot(*sheet, "PanelAlertSheet", "new-group-empty");

    field->insert("Браузеры");
    screenshot(*sheet, "PanelAlertSheet", "new-group-typed");
    QTest::keyClick(field, Qt::Key_Return);  // Return in the field answers the first button
    // The answer carries what the field holds when Return is pressed, not the text the alert was
    // given.
    EXPECT_EQ(answers.heard, (std::vector<PanelAlertAnswer>{{1000, "Браузеры"}}));
}

TEST(PanelAlertSheetTest, APanelThatIsNoQtWindowGetsADialogOfItsOwnThatBlocksTheApplication) {
    mac::SimulatedMac sim;
    testing::SimulatedWorkspacePanel panel(sim);
    PanelAlertSheet alerts;
    Answers answers;
    alerts.beginSheet(panel, discardAlert(), answers.completion());
    settle();
    QDialog* sheet = nullptr;
    // With no parent window to search from, the dialog is found by name among the top-level
    // widgets. The visibility check passes over hidden sheets.
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->objectName() == "alert-sheet" && window->isVisible()) sheet = qobject_cast<QDialog*>(window);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->parentWidget(), nullptr);
    // There is no parent window whose input could be blocked, so the dialog has to block the whole
    // application.
    EXPECT_EQ(sheet->windowModality(), Qt::ApplicationModal);
    testing::click(*control<QPushButton>(*sheet, "alert-button-0"));
    EXPECT_EQ(answers.heard, (std::vector<PanelAlertAnswer>{{1000, ""}}));
}

// The group editor asked for from the settings window hangs from that window, named by its platform number.
TEST(PanelAlertSheetTest, ASheetAskedForByWindowNumberHangsFromThatOwnWindowElseStandsAlone) {
    mac::SimulatedMac sim;
    // Declared after sim, so it goes out of scope first and never outlasts the simulated Mac it
    // refers to.
    mac::ScopedSystem installed(sim);
    sim.addDisplay(1, {0, 0, 1440, 900}).addSpace(101);
    sim.addApplication(999, "com.zorlan.app", "Zorlan").setFrontmostApplication(999);
    QWidget settings;
    settings.setObjectName("settings-window");
    mac::OwnWindowStyle style;
    style.title = "Настройки Zorlan";
    style.frame = {300, 200, 470, 460};
    // Wraps the existing widget and gives it a platform window number; the number is all that
    // beginSheet gets below.
    OwnWindow own(settings, style);
    own.makeKeyAndOrderFront();
    settle();
    PanelAlertSheet alerts;
    Answers answers;
    alerts.beginSheet(own.number(), groupEditor(), answers.completion());
    settle();
    // Finding the sheet beneath the settings widget already proves that the number was resolved to
    // the right window.
    QDialog* sheet = sheetOf(settings);
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->geometry().top(), settings.geometry().top());
    EXPECT_NEAR(sheet->geometry().center().x(), settings.geometry().center().x(), 1);
    EXPECT_EQ(sheet->focusWidget(), control<QLineEdit>(*sheet, "alert-text-field"));
    screenshot(*sheet, "PanelAlertSheet", "new-group-on-settings");
    testing::click(*control<QPushButton>(*sheet, "alert-button-1"));
    EXPECT_EQ(answers.heard, (std::vector<PanelAlertAnswer>{{1001, ""}}));

    // No window of the program has the number: a dialog of its own.
    alerts.beginSheet(own.number() + 100, discardAlert(), answers.completion());
    settle();
    // sheetOf(settings) would miss a dialog without a parent. The first sheet is a top-level
    // window as well, so the visibility check is needed to keep it out once answered.
    QDialog* alone = nullptr;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->objectName() == "alert-sheet" && window->isVisible()) alone = qobject_cast<QDialog*>(window);
    ASSERT_NE(alone, nullptr);
    EXPECT_EQ(alone->parentWidget(), nullptr);
    testing::click(*control<QPushButton>(*alone, "alert-button-0"));
    // The same Answers hears both sheets: one entry from the settings window and one from the
    // dialog that stands alone.
    EXPECT_EQ(answers.heard.size(), 2u);
}

TEST(PanelAlertSheetTest, ASheetWhoseWindowGoesAnswersClosedOnALaterTurn) {
    // Held by pointer so that the test can destroy the window in the middle, with the sheet still
    // up.
    auto window = std::make_unique<QWidget>();
    window->show();
    Answers answers;
    PanelAlertSheet::begin(window.get(), discardAlert(), answers.completion());
    settle();
    window.reset();
    // A completion called from inside the destructor could reach into a half-destroyed window, so
    // the answer has to wait for the next settle().
    EXPECT_TRUE(answers.heard.empty()) << "nothing runs while the window is torn down";
    settle();
    EXPECT_EQ(answers.heard, (std::vector<PanelAlertAnswer>{{PanelAlert::closedResponse, ""}}));
}

TEST(PanelAlertSheetTest, CustomContentStandsUnderTheTexts) {
    QWidget window;
    window.resize(400, 300);
    window.show();
    // Made without a parent and handed to begin(). The lookup further down finds this same object
    // inside the sheet, so the sheet has taken it in among its children.
    auto* choice = new QComboBox;
    choice->setObjectName("mail-client");
    choice->addItems({"Почта · по умолчанию", "Thunderbird"});
    choice->setFixedSize(300, 28);
    PanelAlert alert;
    alert.messageText = "Новое письмо";
    alert.informativeText = "Файл будет скопирован. Вставьте его в письмо (⌘V).";
    alert.buttons = {"Копировать и открыть", "Отмена"};
    alert.buttonKeys = {PanelAlert::Key::returnKey, PanelAlert::Key::escape};
    Answers answers;
    QDialog* sheet = PanelAlertSheet::begin(&window, alert, answers.completion(), choice);
    settle();
    auto* found = control<QComboBox>(*sheet, "mail-client");
    ASSERT_EQ(found, choice);
    const int informativeBottom = control<QLabel>(*sheet, "alert-informative")->geometry().bottom();
    // mapTo() brings positions into the sheet's coordinates, so widgets with different parents can
    // be compared.
    EXPECT_GT(found->mapTo(sheet, QPoint(0, 0)).y(), informativeBottom);
    EXPECT_LT(found->mapTo(sheet, QPoint(0, 0)).y(),
              control<QPushButton>(*sheet, "alert-button-0")->mapTo(sheet, QPoint(0, 0)).y());
    screenshot(*sheet, "PanelAlertSheet", "custom-content");
    // Pressed in the combo box, not on a button: the key still has to reach the sheet, where
    // Escape belongs to the second button.
    QTest::keyClick(found, Qt::Key_Escape);
    EXPECT_EQ(answers.heard, (std::vector<PanelAlertAnswer>{{1001, ""}}));
}

// A sheet is made no wider than its window, so its texts wrap at many widths; every line stays in the picture.
TEST(PanelAlertSheetTest, OnWindowsOfAnyWidthTheTextsKeepEveryLine) {
    // Four neighbouring widths, 259 to 262, catch a line break that changes from one pixel to the
    // next; 200 and 400 stand for clearly narrow and clearly wide windows.
    for (const int width : {200, 259, 260, 261, 262, 400}) {
        SCOPED_TRACE(width);
        QWidget window;
        window.resize(width, 500);
        window.show();
        Answers answers;
        QPointer<QDialog> sheet = PanelAlertSheet::begin(&window, discardAlert(), answers.completion());
        settle();
        EXPECT_LE(sheet->width(), width);
        for (const char* identifier : {"alert-message", "alert-informative"}) {
            SCOPED_TRACE(identifier);
            auto* text = control<QLabel>(*sheet, identifier);
            // heightForWidth() is the height the wrapped text needs at the label's present width;
            // a lower label would cut off its last line.
            EXPECT_GE(text->height(), text->heightForWidth(text->width()));
        }
        // Destroys the unanswered sheet while answers still exists, and the settle() after it lets
        // a delayed completion run before the list goes.
        delete sheet.data();
        settle();
    }
}

}  // namespace
}  // namespace zorlan::ui
