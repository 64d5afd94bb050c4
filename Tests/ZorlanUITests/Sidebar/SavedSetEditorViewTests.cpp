/*
 * Exercises the sheet that names a new folder or renames one, against a real controller and an
 * in-memory-style world from the fixture. The controller's savedSetEditor is the shared state:
 * presenting sets it, a successful save or a cancel empties it, and a refused save leaves it as it
 * was with an error in the sheet. Some tests build the view directly from that editor; others let
 * a host follow it and create or remove the sheet. The last one covers the group editor, which
 * goes through the alerts instead.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <memory>
#include <string>

#include "Support/ViewTestKit.hpp"
#include "ZorlanTests/Panel/WorkspaceControllerFixture.hpp"
#include "ZorlanUI/Kit/AlertView.hpp"
#include "ZorlanUI/Kit/Colours.hpp"
#include "ZorlanUI/Sidebar/SavedSetEditorView.hpp"

namespace zorlan::ui {
namespace {

using zorlan::testing::control;
using zorlan::testing::screenshot;
using zorlan::testing::settle;

SavedFileReference editorFile(std::uint64_t n, const std::string& path) {
    SavedFileReference made;
    // The top bit is always set, so these ids cannot meet small ones: n = 1 gives
    // 0x8000000000000001.
    made.id = (std::uint64_t{1} << 63) | n;
    made.bookmark = {1};
    made.lastPath = path;
    // Takes what follows the last slash, here "Отчёт.docx". Without a slash rfind gives npos, and
    // npos + 1 wraps to 0, so the whole path becomes the name.
    made.name = path.substr(path.rfind('/') + 1);
    made.kind = "word";
    made.identity.device = 1;
    // n serves as inode as well as id, so files made with different numbers also differ in
    // identity.
    made.identity.inode = n;
    return made;
}

// A started panel over folder «Отчёты», with its sheets hosted on a window of their own.
class SavedSetEditorViewTest : public PanelWorld {
public:
    std::shared_ptr<zorlan::testing::RecordingAlerts> alerts = std::make_shared<zorlan::testing::RecordingAlerts>();
    std::shared_ptr<WorkspaceController> instance;
    Uuid reports;
    QWidget window;

    SavedSetEditorViewTest() {
        auto seams = environment();
        // The recorder has to be in place before the seams are moved into the controller; the
        // group editor test reads from it what was presented.
        seams.alerts = alerts;
        instance = WorkspaceController::make(2, defaults, owner, true, collaborators(), std::move(seams));
        instance->start(nullptr, std::nullopt);
        executor.runUntilIdle();
        // The one folder the library starts with. The tests count from it and use its name for the
        // duplicate check.
        reports = folderOf({}, {}, "Отчёты");
        window.resize(320, 500);
        window.show();
        settle();
    }

    QLabel& message(QWidget& view) { return *control<QLabel>(view, "saved-set-message"); }
    void type(SavedSetEditorView& view, const QString& text) {
        // Typed as an input method would: the test keyboard knows no Cyrillic keys.
        view.nameField()->selectAll();
        // insert replaces the selection, so the new text takes the place of the old, and an empty
        // string just clears the field.
        view.nameField()->insert(text);
        settle();
    }
    // Sends Return to the name field itself, which tries a save even while the confirm button is
    // off. Return on another control takes a different path.
    void pressReturn(SavedSetEditorView& view) {
        QTest::keyClick(view.nameField(), Qt::Key_Return);
        settle();
    }
};

TEST_F(SavedSetEditorViewTest, TheSheetShowsItsHintThenTheRepositorysErrorAndTheHintAgainAfterAnEdit) {
    SavedSetEditor editor{.pendingFiles = {editorFile(1, "/Users/me/Отчёт.docx")}};
    // The editor is set directly, not presented, so that it can carry a pending file; the view
    // gets an equal value, and the later comparison shows that a refused save changed nothing in
    // it.
    instance->savedSetEditor = editor;
    SavedSetEditorView view(instance, editor);
    view.show();
    settle();
    EXPECT_EQ(view.width(), SavedSetEditorView::sheetWidth);
    EXPECT_EQ(control<QLabel>(view, "saved-set-editor-title")->text(), "Новая папка");
    EXPECT_EQ(control<QLabel>(view, "saved-set-editor-title")->font().pixelSize(), 14);
    EXPECT_EQ(view.nameField()->placeholderText(), "Название папки");
    EXPECT_EQ(message(view).text(), "Документ сразу появится в этой папке.");
    EXPECT_EQ(message(view).palette().color(QPalette::WindowText), colour(ColourRole::secondary));
    auto* confirm = control<QPushButton>(view, "saved-set-confirm");
    EXPECT_EQ(confirm->text(), "Создать");
    EXPECT_FALSE(confirm->isEnabled());
    screenshot(view, "SavedSetEditorView", "new-folder-with-a-document");

    // Three spaces are text to the field but not a name, so the button stays off.
    type(view, "   ");
    EXPECT_FALSE(confirm->isEnabled());
    pressReturn(view);  // Return still saves, and the repository says why not
    EXPECT_EQ(message(view).text(), "Введите имя папки от 1 до 60 символов. Имя «Все» уже используется.");
    EXPECT_EQ(message(view).palette().color(QPalette::WindowText), systemColour(SystemColor::red));
    EXPECT_EQ(*instance->savedSetEditor, editor) << "the sheet stays";

    // Differs from the existing "Отчёты" only in the case of its first letter, and still counts as
    // the same name.
    type(view, "отчёты");
    pressReturn(view);
    EXPECT_EQ(message(view).text(), "Папка с таким именем уже есть.");
    EXPECT_EQ(view.nameField()->text(), "отчёты") << "the typed name stays";
    screenshot(view, "SavedSetEditorView", "new-folder-duplicate-name");

    // Leaves "отчёт", which is free: the edit alone removes the error, brings the hint back and
    // turns the button on.
    QTest::keyClick(view.nameField(), Qt::Key_Backspace);
    settle();
    EXPECT_EQ(message(view).text(), "Документ сразу появится в этой папке.");
    EXPECT_TRUE(confirm->isEnabled());
}

// Away from the field Return presses the default button, and nothing while it is off.
TEST_F(SavedSetEditorViewTest, ReturnOnAnotherControlPressesTheConfirmButtonOnlyWhileItIsOn) {
    // The saving case must stay last: it adds a second folder, while the cases before it expect to
    // find just one.
    const struct {
        const char* name;
        QString typed;
        bool saves;
    } cases[] = {
        {"no name", "", false},
        {"spaces only", "   ", false},
        {"a name", "Итоги", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each round presents a new editor, since the saving case empties it and the others leave
        // theirs standing.
        instance->presentSavedSetEditor(std::nullopt, std::nullopt);
        const SavedSetEditor editor = instance->savedSetEditor->value();
        SavedSetEditorView view(instance, editor);
        view.show();
        settle();
        type(view, c.typed);
        auto* cancel = control<QPushButton>(view, "saved-set-cancel");
        // Focus is on Cancel, yet Return must not press it: in the cases that save nothing the
        // editor is still there afterwards.
        cancel->setFocus();
        QTest::keyClick(cancel, Qt::Key_Return);
        settle();
        // Spaces sent from the name field would show the repository's error, so no error here
        // means that Return never reached the save.
        EXPECT_FALSE(view.sheet().showsError()) << "no save was tried";
        if (c.saves) {
            EXPECT_EQ(*instance->savedSetEditor, std::nullopt);
            EXPECT_EQ(store->library->folders.size(), 2u);
        } else {
            EXPECT_EQ(*instance->savedSetEditor, editor) << "the sheet stays";
            EXPECT_EQ(store->library->folders.size(), 1u);
        }
    }
}

TEST_F(SavedSetEditorViewTest, RenamingStartsWithTheNameAndCancelWritesNothing) {
    const SavedSet& folder = *store->library->folder(reports);
    instance->presentSavedSetEditor(folder, std::nullopt);
    const SavedSetEditor editor = instance->savedSetEditor->value();
    SavedSetEditorView view(instance, editor);
    view.show();
    settle();
    EXPECT_EQ(control<QLabel>(view, "saved-set-editor-title")->text(), "Переименовать папку");
    EXPECT_EQ(view.nameField()->text(), "Отчёты");
    // A rename has no pending document to speak of, so the message line is hidden until there is
    // an error.
    EXPECT_FALSE(message(view).isVisible());
    EXPECT_EQ(control<QPushButton>(view, "saved-set-confirm")->text(), "Сохранить");
    screenshot(view, "SavedSetEditorView", "rename-folder");

    type(view, "Итоги");
    zorlan::testing::click(*control<QPushButton>(view, "saved-set-cancel"));
    EXPECT_EQ(*instance->savedSetEditor, std::nullopt);
    // The folder is looked up again, so the check sees the library's present name and not the text
    // typed into the sheet.
    EXPECT_EQ(store->library->folder(reports)->name, "Отчёты");
}

TEST_F(SavedSetEditorViewTest, TheHostShowsOneSheetPerEditorAndTakesItAwayWithTheEditor) {
    SavedSetEditorHost host(instance, &window);
    EXPECT_EQ(host.sheet(), nullptr);

    instance->presentSavedSetEditor(std::nullopt, std::nullopt);
    // The host answers the change of editor only once events have run, so each look at a sheet
    // just presented comes after a settle.
    settle();
    ASSERT_NE(host.sheet(), nullptr);
    EXPECT_TRUE(host.sheet()->isVisible());
    // Hanging from the top of the window, within its width.
    EXPECT_EQ(host.sheet()->geometry().top(), window.geometry().top());
    EXPECT_GE(host.sheet()->geometry().left(), window.geometry().left());
    EXPECT_LE(host.sheet()->geometry().right(), window.geometry().right());
    SavedSetEditorView* first = host.view();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(host.sheet()->focusWidget(), first->nameField()) << "the field takes the typing";
    // Left unsaved on purpose: the next sheet must open with its own folder's name, not with this
    // text.
    type(*first, "Ёлка");

    // Another editor: a fresh sheet with that editor's name and no error.
    instance->presentSavedSetEditor(*store->library->folder(reports), std::nullopt);
    settle();
    SavedSetEditorView* second = host.view();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_EQ(second->nameField()->text(), "Отчёты");
    EXPECT_FALSE(second->sheet().showsError());

    // A failed save keeps the sheet; a successful one takes it away.
    type(*second, "все");
    pressReturn(*second);
    EXPECT_EQ(host.view(), second);
    EXPECT_TRUE(second->sheet().showsError());
    type(*second, "Итоги");
    pressReturn(*second);
    EXPECT_EQ(host.sheet(), nullptr);
    EXPECT_EQ(store->library->folder(reports)->name, "Итоги");
    EXPECT_EQ(instance->activeSavedSetID(), std::nullopt) << "renaming keeps the tab";

    instance->presentSavedSetEditor(std::nullopt, std::nullopt);
    settle();
    ASSERT_NE(host.view(), nullptr);
    // Escape acts as a cancel: it empties the controller's editor, and the host then drops the
    // sheet.
    QTest::keyClick(host.view()->nameField(), Qt::Key_Escape);
    settle();
    EXPECT_EQ(*instance->savedSetEditor, std::nullopt);
    EXPECT_EQ(host.sheet(), nullptr);
}

TEST_F(SavedSetEditorViewTest, TheRenameSheetOpensWithTheNameSelectedSoTypingReplacesIt) {
    SavedSetEditorHost host(instance, &window);
    instance->presentSavedSetEditor(*store->library->folder(reports), std::nullopt);
    settle();
    ASSERT_NE(host.view(), nullptr);
    // focusWidget names the child that would have the focus within the sheet, even when the test
    // window is not the active one.
    QWidget* focused = host.sheet()->focusWidget();
    ASSERT_EQ(focused, host.view()->nameField()) << "the field takes the typing";
    EXPECT_EQ(host.view()->nameField()->selectedText(), "Отчёты");
    screenshot(*host.sheet(), "SavedSetEditorView", "rename-folder-selected");

    // The keys go in as real typing without selecting first, unlike type(), so the result is "X"
    // alone only if the sheet itself selected the old name.
    QTest::keyClicks(focused, "X");
    settle();
    EXPECT_EQ(host.view()->nameField()->text(), "X");
}

TEST_F(SavedSetEditorViewTest, TheGroupEditorAsksForTheNameInAFieldOfItsOwnSize) {
    instance->presentGroupEditor(std::nullopt, "org.mozilla.firefox", {});
    // Also guards the call to back() below, which needs at least one recorded sheet.
    ASSERT_EQ(alerts->sheets.size(), 1u);
    // The recorder only keeps the alert, so the test builds the view from it to measure the field.
    AlertView view(alerts->sheets.back().alert);
    view.show();
    settle();
    ASSERT_NE(view.textField(), nullptr);
    EXPECT_EQ(view.textField()->size(), QSize(280, 24));
    EXPECT_EQ(view.textField()->placeholderText(), "Например, Браузеры");
    screenshot(view, "SavedSetEditorView", "new-group");
}

}  // namespace
}  // namespace zorlan::ui
