#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "MacPlatform/OwnWindowContent.hpp"
#include "StandInDesktop/StandInDesktop.hpp"
#include "Support/QtPump.hpp"
#include "ZorlanApp/StandInState.hpp"
#include "ZorlanApp/StandInWindowHost.hpp"
#include "ZorlanUI/Kit/AlertView.hpp"
#include "ZorlanUI/Kit/PanelAlertSheet.hpp"
#include "ZorlanUI/Kit/SelectionCloseWindow.hpp"
#include "ZorlanUI/Sidebar/SavedSetEditorView.hpp"
#include "ZorlanUITests/Sidebar/SidebarTestWorld.hpp"

namespace zorlan {
namespace {

// A started panel instance on display 1, its window drawn by the stand-in desktop as the program runs it.
class StandInPanelSheetTest : public ui::testing::SidebarWorld {
protected:
    std::unique_ptr<standin::StandInDesktop> desktop;
    std::unique_ptr<StandInWindowHost> host;
    std::vector<PanelAlertAnswer> answers;  // the fixture's: it outlives a sheet that a failure left up

    StandInPanelSheetTest() {
        desktop = std::make_unique<standin::StandInDesktop>(sim);
        desktop->resize(1400, 900);
        desktop->show();
        host = std::make_unique<StandInWindowHost>(*desktop);
        startOn(0);
        showChanges();
    }

    ~StandInPanelSheetTest() override {
        if (instance) instance->stop();
        instance.reset();
        windows.clear();
        zorlan::testing::settle();
        host.reset();
        desktop.reset();
    }

    void showChanges() {
        pump();
        EXPECT_TRUE(zorlan::testing::pumpUntil(executor, [&] { return !desktop->framePending(); }));
        pump();
    }

    std::uint32_t numberOf(const QWidget& window) { return window.property("zorlanWindowNumber").toUInt(); }

    // Where the picture draws `control` of hosted window `window`, in window-server points.
    QRectF drawn(const QWidget& window, const QWidget& control) {
        const QGraphicsProxyWidget* proxy = desktop->scene().proxyOf(numberOf(window));
        if (!proxy) return {};
        return proxy->mapRectToScene(QRectF(control.mapTo(&window, QPoint(0, 0)), QSizeF(control.size())));
    }

    // Where Accessibility says the control named `identifier` of own window `number` is.
    std::optional<QRectF> reported(std::uint32_t number, const QString& identifier) {
        const auto content = mac::OwnWindowContent::read(number);
        if (!content) return std::nullopt;
        std::optional<QRectF> found;
        const std::function<void(const std::vector<mac::OwnWindowElement>&)> search =
            [&](const std::vector<mac::OwnWindowElement>& elements) {
                for (const auto& element : elements) {
                    if (element.identifier == identifier.toStdString())
                        found = QRectF(element.frame.x, element.frame.y, element.frame.width, element.frame.height);
                    search(element.children);
                }
            };
        search(*content);
        return found;
    }

    // Opens the «Новая папка» sheet on the panel; the test stops when it does not come.
    void openNewFolderSheet(ui::SavedSetEditorHost*& editor, QDialog*& sheet) {
        instance->presentSavedSetEditor(std::nullopt, std::nullopt);
        showChanges();
        editor = qtWindow().findChild<ui::SavedSetEditorHost*>();
        ASSERT_NE(editor, nullptr);
        sheet = editor->sheet();
        ASSERT_NE(sheet, nullptr);
    }

    void typeIntoThePicture(const QString& text) {
        QTest::keyClicks(&desktop->view(), text);
        showChanges();
    }
};

TEST_F(StandInPanelSheetTest, TheNewFolderSheetHangsOnThePanelAndTakesTheKeyboard) {
    const std::uint32_t panelNumber = window().windowNumber();
    const auto panelRect = desktop->scene().shownWindowRect(panelNumber);
    ASSERT_TRUE(panelRect);
    ui::SavedSetEditorHost* editor = nullptr;
    QDialog* sheet = nullptr;
    ASSERT_NO_FATAL_FAILURE(openNewFolderSheet(editor, sheet));

    // Drawn on the panel: hanging from its top, within its width.
    const std::uint32_t sheetNumber = numberOf(*sheet);
    ASSERT_NE(sheetNumber, 0u) << "the sheet is a window of its own";
    const auto sheetRect = desktop->scene().shownWindowRect(sheetNumber);
    ASSERT_TRUE(sheetRect);
    EXPECT_EQ(sheetRect->top(), panelRect->top());
    EXPECT_GE(sheetRect->left(), panelRect->left());
    EXPECT_LE(sheetRect->right(), panelRect->right());
    EXPECT_NEAR(sheetRect->center().x(), panelRect->center().x(), 1);
    EXPECT_TRUE(sim.ownWindows().isKey(sheetNumber));

    // Accessibility reports its controls where they are drawn.
    auto* field = zorlan::testing::control<QLineEdit>(*sheet, "saved-set-name");
    auto* confirm = zorlan::testing::control<QPushButton>(*sheet, "saved-set-confirm");
    for (QWidget* each : {static_cast<QWidget*>(field), static_cast<QWidget*>(confirm)}) {
        SCOPED_TRACE(each->objectName().toStdString());
        EXPECT_EQ(reported(sheetNumber, each->objectName()), drawn(*sheet, *each));
    }

    // Keys typed into the picture reach the field, and «Создать» can be pressed.
    EXPECT_FALSE(confirm->isEnabled());
    typeIntoThePicture("Mail");
    EXPECT_EQ(field->text(), "Mail");
    EXPECT_TRUE(confirm->isEnabled());
    zorlan::testing::screenshot(*desktop, "stand-in-sheet", "new-folder-typed");

    // The panel under the sheet takes no clicks; the keyboard stays with the sheet.
    zorlan::testing::click(*zorlan::testing::control(qtWindow(), "window-close"));
    showChanges();
    EXPECT_TRUE(instance->panel->isVisible());
    typeIntoThePicture("s");
    EXPECT_EQ(field->text(), "Mails");

    // Escape closes it without writing anything, and the panel has the keyboard again.
    QTest::keyClick(&desktop->view(), Qt::Key_Escape);
    showChanges();
    EXPECT_EQ(*instance->savedSetEditor, std::nullopt);
    EXPECT_EQ(editor->sheet(), nullptr);
    EXPECT_FALSE(desktop->scene().shownWindowRect(sheetNumber));
    EXPECT_TRUE(sim.ownWindows().isKey(panelNumber));
}

// The state a script reads lists the sheet's controls under the sheet's own window, at points on the controls as the
// picture draws them, and none of them under the panel they hang from.
TEST_F(StandInPanelSheetTest, TheStateListsTheSheetsControlsUnderTheSheetWhereTheyAreDrawn) {
    ui::SavedSetEditorHost* editor = nullptr;
    QDialog* sheet = nullptr;
    ASSERT_NO_FATAL_FAILURE(openNewFolderSheet(editor, sheet));
    const std::uint32_t sheetNumber = numberOf(*sheet);
    const auto state = nlohmann::json::parse(standInState(*desktop, sim));
    const auto controlsOf = [&](std::uint32_t number) {
        for (const auto& entry : state["windows"])
            if (entry["number"] == number) return entry["controls"];
        ADD_FAILURE() << "no window " << number;
        return nlohmann::json::object();
    };
    const auto panelControls = controlsOf(window().windowNumber());
    const auto sheetControls = controlsOf(sheetNumber);
    QWidget& viewport = *desktop->view().viewport();
    for (const char* name : {"saved-set-name", "saved-set-confirm"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(panelControls.contains(name)) << "listed under the panel";
        ASSERT_TRUE(sheetControls.contains(name));
        const QPoint global(sheetControls[name][0].get<int>(), sheetControls[name][1].get<int>());
        const QPointF at = desktop->view().mapToScene(viewport.mapFromGlobal(global));
        const QRectF control = drawn(*sheet, *zorlan::testing::control(*sheet, name));
        EXPECT_TRUE(control.adjusted(-1, -1, 1, 1).contains(at))
            << "at " << at.x() << "," << at.y() << ", drawn at " << control.x() << "," << control.y() << " "
            << control.width() << "×" << control.height();
    }
    QTest::keyClick(&desktop->view(), Qt::Key_Escape);
    showChanges();
}

TEST_F(StandInPanelSheetTest, AnAlertSheetAnswersTheKeysTypedIntoThePicture) {
    using Key = PanelAlert::Key;
    const struct {
        const char* name;
        Qt::Key key;
        long response;
    } cases[] = {
        {"Return answers the default button", Qt::Key_Return, 1001},
        {"Escape answers the cancel button", Qt::Key_Escape, 1000},
    };
    ui::PanelAlertSheet alerts;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PanelAlert alert;
        alert.messageText = "Новая группа";
        alert.buttons = {"Отмена", "Сохранить"};
        alert.buttonKeys = {Key::escape, Key::returnKey};
        alert.textField = PanelAlert::TextField{"", "Например, Браузеры"};
        answers.clear();
        alerts.beginSheet(window(), alert, [&](PanelAlertAnswer given) { answers.push_back(std::move(given)); });
        showChanges();
        typeIntoThePicture("Web");
        QTest::keyClick(&desktop->view(), c.key);
        showChanges();
        EXPECT_EQ(answers, (std::vector<PanelAlertAnswer>{{c.response, "Web"}}));
    }
}

// A question without a text field has no control with the keyboard focus: its keys still reach it as soon as it shows,
// never a shortcut of the panel under it (the panel's own Escape clears its selection).
TEST_F(StandInPanelSheetTest, AQuestionTakesReturnAndEscapeAsSoonAsItShows) {
    using Key = PanelAlert::Key;
    const struct {
        const char* name;
        std::vector<Key> keys;
        Qt::Key key;
        std::vector<long> responses;
    } cases[] = {
        {"Escape cancels a question that Return must not answer", {Key::escape, Key::none}, Qt::Key_Escape, {1000}},
        {"Return answers nothing there", {Key::escape, Key::none}, Qt::Key_Return, {}},
        {"Return presses the default button", {Key::returnKey, Key::escape}, Qt::Key_Return, {1000}},
        {"Escape presses the cancel button", {Key::returnKey, Key::escape}, Qt::Key_Escape, {1001}},
    };
    ui::PanelAlertSheet alerts;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PanelAlert alert;
        alert.messageText = "Закрыть группу «Word» без сохранения?";
        alert.buttons = {"Отмена", "Закрыть без сохранения"};
        alert.buttonKeys = c.keys;
        answers.clear();
        alerts.beginSheet(window(), alert, [&](PanelAlertAnswer given) { answers.push_back(std::move(given)); });
        showChanges();
        QTest::keyClick(&desktop->view(), c.key);
        showChanges();
        std::vector<long> responses;
        for (const auto& answer : answers) responses.push_back(answer.response);
        EXPECT_EQ(responses, c.responses);
        if (answers.empty()) {
            // Still up: a click on its first button ends it before the next case.
            auto* sheet = qtWindow().findChild<ui::AlertSheetDialog*>();
            ASSERT_NE(sheet, nullptr);
            sheet->view().button(0)->click();
            showChanges();
        }
    }
}

// The selection's close question stands in a window of its own beside the panel: Escape typed into the picture cancels
// it, and the panel under it hears nothing.
TEST_F(StandInPanelSheetTest, AQuestionInAWindowOfItsOwnTakesEscapeAsSoonAsItShows) {
    std::vector<bool> confirmed;
    ui::SelectionCloseWindow question(3, [&](bool answer) { confirmed.push_back(answer); });
    question.show(nullptr);
    showChanges();
    QTest::keyClick(&desktop->view(), Qt::Key_Escape);
    showChanges();
    EXPECT_EQ(confirmed, std::vector<bool>{false});
}

}  // namespace
}  // namespace zorlan
