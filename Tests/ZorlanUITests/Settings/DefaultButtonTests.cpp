// The default button of every window and sheet of the program has the one look a Mac gives it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <string>

#include "DefaultButtonLook.hpp"
#include "ZorlanUITests/Kit/QtPanelStub.hpp"
#include "ZorlanUI/Account/GateViewWidget.hpp"
#include "ZorlanUI/Kit/ConfirmationWindow.hpp"
#include "ZorlanUI/Kit/PanelAlertSheet.hpp"
#include "ZorlanUI/Kit/QtFileChooser.hpp"
#include "ZorlanUI/Sidebar/SavedSetEditorView.hpp"
#include "SettingsTestSupport.hpp"

namespace zorlan::ui {
namespace {

using zorlan::testing::defaultButtonLookFault;
using zorlan::testing::settle;

// The shown default button under `root`: the one Qt knows as the default, else the one named `identifier`.
QPushButton* defaultButtonIn(QWidget& root, const QString& identifier = {}) {
    // A given identifier decides alone: the button of that name is returned without asking whether
    // it is shown or is Qt's default.
    if (!identifier.isEmpty()) return root.findChild<QPushButton*>(identifier);
    for (auto* button : root.findChildren<QPushButton*>())
        if (button->isDefault() && button->isVisible()) return button;
    // Null stands for "no default button"; the test asserts on it and names the case.
    return nullptr;
}

// The delete-folder question: «Отмена», its first button, answers Return.
PanelAlert deleteFolder() {
    PanelAlert alert;
    alert.messageText = "Удалить папку «Отчёты»?";
    alert.informativeText = "Файлы останутся на диске.";
    alert.buttons = {"Отмена", "Удалить"};
    alert.destructiveButton = 1;
    return alert;
}

// The settings world plus the owners of whatever the cases open. A case hands back a bare button
// pointer, so the widget around it has to outlive the case's function.
class DefaultButtonTest : public zorlan::ui::testing::SettingsWorld {
public:
    // What a case opened, kept until the test ends.
    std::vector<std::unique_ptr<QWidget>> opened;
    zorlan::testing::QtPanelStub panel;
    QtFileChooser chooser;
    // Gives the open panel an existing, empty directory to start in. The name hides the base
    // fixture's folder.
    QTemporaryDir folder;
    // Becomes null by itself when the dialog is deleted, so the destructor can tell whether there
    // is still a panel to answer.
    QPointer<QDialog> openPanel;

    // Runs before the members are destroyed: the panel is closed while its chooser and its
    // temporary directory still exist.
    ~DefaultButtonTest() override {
        // The open panel is a window of its own: it goes with its answer, not with the test.
        if (openPanel) openPanel->reject();
        settle();
    }

    // The enumerator's value serves as the picker's segment index, so the picker has to keep the
    // order of SettingsSection. The section is asked for after pump(), once the click has taken
    // effect.
    QPushButton* settingsSection(SettingsSection section) {
        window();
        view().picker()->segment(static_cast<int>(section))->click();
        pump();
        return view().section() ? defaultButtonIn(*view().section()) : nullptr;
    }
};

TEST_F(DefaultButtonTest, EveryWindowAndSheetDrawsItsDefaultButtonAlike) {
    // The gate of the "sign-in" case is built over this account, so the phase is set before the
    // cases run.
    account->phase = AccountController::Phase::signedOut;
    pump();
    const struct {
        const char* name;
        std::function<QPushButton*(DefaultButtonTest&)> open;
    } cases[] = {
        {"settings-general", [](DefaultButtonTest& t) { return t.settingsSection(SettingsSection::general); }},
        {"settings-account", [](DefaultButtonTest& t) { return t.settingsSection(SettingsSection::account); }},
        {"sign-in",
         [](DefaultButtonTest& t) {
             // Ownership goes to `opened`; the gate is still there when the loop draws its button.
             auto& gate = *t.opened.emplace_back(std::make_unique<QtGateWindow>(*t.account, [] {}));
             gate.show();
             t.pump();
             return defaultButtonIn(gate, QStringLiteral("gate-sign-in"));
         }},
        {"alert-sheet",
         [](DefaultButtonTest& t) {
             t.panel.window.show();
             // The PanelAlertSheet is a temporary that is gone after this statement. The dialog it
             // began is found by name among the children of the panel's window.
             PanelAlertSheet().beginSheet(t.panel, deleteFolder(), [](PanelAlertAnswer) {});
             settle();
             auto* sheet = t.panel.window.findChild<QDialog*>(QStringLiteral("alert-sheet"));
             return sheet ? defaultButtonIn(*sheet) : nullptr;
         }},
        {"confirmation-window",
         [](DefaultButtonTest& t) {
             auto& window = *t.opened.emplace_back(std::make_unique<ConfirmationWindow>(deleteFolder(), [](long) {}));
             // `opened` holds plain QWidgets, hence the cast back to the type that was just made.
             static_cast<ConfirmationWindow&>(window).showOn(nullptr);
             settle();
             return defaultButtonIn(window);
         }},
        {"folder-editor-sheet",
         [](DefaultButtonTest& t) {
             SavedSetEditor editor{.pendingFiles = {}};
             t.instance->savedSetEditor = editor;
             auto& sheet = *t.opened.emplace_back(std::make_unique<SavedSetEditorView>(t.instance, editor));
             auto& view = static_cast<SavedSetEditorView&>(sheet);
             view.show();
             // The loop asserts that the button is enabled, so the folder gets a name before its
             // confirm button is looked up.
             view.nameField()->insert(QStringLiteral("Черновики"));
             settle();
             return defaultButtonIn(view, QStringLiteral("saved-set-confirm"));
         }},
        {"open-panel",
         [](DefaultButtonTest& t) -> QPushButton* {
             mac::FileChooserRequest request = mac::FileChooserRequest::chooseFolder();
             request.directory = t.folder.path().toStdString();
             t.chooser.present(request, [](mac::FileChooserAnswer) {});
             settle();
             // The chooser hands out no widget, so its dialog is searched for by object name among
             // the application's shown top-level windows.
             for (QWidget* window : QApplication::topLevelWidgets())
                 if (auto* dialog = qobject_cast<QDialog*>(window);
                     dialog && dialog->isVisible() && dialog->objectName() == "file-chooser")
                     t.openPanel = dialog;
             auto* buttons = t.openPanel ? t.openPanel->findChild<QDialogButtonBox*>() : nullptr;
             // Asks the button box for its Open button directly, whatever label the button bears.
             return buttons ? buttons->button(QDialogButtonBox::Open) : nullptr;
         }},
    };
    // A missing or disabled button ends the whole test at that case; a wrong look is reported and
    // the loop goes on. The case's name is also the name of its picture.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QPushButton* button = c.open(*this);
        ASSERT_NE(button, nullptr) << "no default button";
        ASSERT_TRUE(button->isEnabled());
        EXPECT_EQ(defaultButtonLookFault(*button, c.name), "");
    }
}

}  // namespace
}  // namespace zorlan::ui
