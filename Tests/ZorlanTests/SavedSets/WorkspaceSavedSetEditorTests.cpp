/*
 * Checks the sheet that creates or renames a saved folder, from its texts and confirm button to
 * the controller's commit, and the question asked before a folder is removed. The first test works
 * on the sheet alone; the others run a started controller over a scripted disk and recorded
 * alerts. There presentSavedSetEditor puts an editor into savedSetEditor, and commitSavedSetEditor
 * takes this editor with the typed name, then either changes the library and clears the property
 * or returns an error and leaves the sheet open. Changes made directly through the repository are
 * followed by publish() before the controller is used again.
 */
#include <gtest/gtest.h>

#include <string>

#include "Zorlan/Opening/OpeningDecision.hpp"
#include "ZorlanFoundation/Localization.hpp"
#include "ZorlanFoundation/ScriptedFileServices.hpp"
#include "ZorlanTests/SavedSets/SavedCardWorld.hpp"

namespace zorlan {
namespace {

// The letter takes two bytes in UTF-8, so 60 of them are 120 bytes. Names built from it show that
// the length limit counts characters and not bytes.
std::string repeatedLetter(std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) text += "я";
    return text;
}

// An editor without a folderID creates a folder, and one with it renames that folder. The hint
// depends on the number of pending files: none gives no hint, one and several give different
// sentences.
TEST(SavedSetEditorSheetTest, TitlesHintsAndTheConfirmButtonFollowTheEditorAndTheTypedName) {
    const SavedFileReference file = SavedCardWorld::reference(1, "/Users/me/Отчёт.docx");
    const SavedFileReference other = SavedCardWorld::reference(2, "/Users/me/Итоги.xlsx", "excel");
    const struct {
        const char* name;
        SavedSetEditor editor;
        const char* title;
        const char* confirm;
        std::optional<std::string> hint;
    } cases[] = {
        {"new and empty", {.folderID = std::nullopt}, "Новая папка", "Создать", std::nullopt},
        {"new with one file",
         {.pendingFiles = {file}},
         "Новая папка",
         "Создать",
         "Документ сразу появится в этой папке."},
        {"new with two files",
         {.pendingFiles = {file, other}},
         "Новая папка",
         "Создать",
         "Файлы сразу появятся в этой папке."},
        {"rename", {.folderID = Uuid::random(), .name = "Отчёты"}, "Переименовать папку", "Сохранить", std::nullopt},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        EXPECT_EQ(each.editor.title(), each.title);
        EXPECT_EQ(each.editor.confirmTitle(), each.confirm);
        SavedSetEditorSheet sheet(each.editor);
        EXPECT_EQ(sheet.name, each.editor.name);
        EXPECT_EQ(sheet.message(), each.hint);
    }

    // The pending file gives this sheet a hint, so the steps below can show the error taking its
    // place and the hint returning.
    SavedSetEditorSheet sheet(SavedSetEditor{.pendingFiles = {file}});
    EXPECT_FALSE(sheet.canConfirm());
    sheet.edit(" \n\t ");
    EXPECT_FALSE(sheet.canConfirm()) << "white space only is no name to confirm by a click";
    // An error takes precedence over the hint in message() until the text really changes.
    sheet.error = L("Папка с таким именем уже есть.");
    EXPECT_EQ(sheet.message(), "Папка с таким именем уже есть.");
    sheet.edit(" \n\t ");
    EXPECT_TRUE(sheet.showsError()) << "the same text is no edit";
    // One character that is not white space is enough for the button. The leading space is no
    // obstacle, as names are trimmed on commit.
    sheet.edit(" Е");
    EXPECT_TRUE(sheet.canConfirm());
    EXPECT_FALSE(sheet.showsError());
    EXPECT_EQ(sheet.message(), "Документ сразу появится в этой папке.") << "the hint comes back after an edit";

    const SavedSetEditor first, second;
    EXPECT_NE(first.id, second.id) << "every editor is a fresh sheet";
}

// A started panel with its alerts recorded, over folders "Елка" and "Отчёты".
class SavedSetEditorTest : public SavedCardWorld {
public:
    // Declared before installedDisk, which is built from it. Destruction runs in reverse, so the
    // installed services end before the disk they use.
    ScriptedFileServices disk;
    ScopedFileServices installedDisk{disk};
    std::shared_ptr<testing::RecordingAlerts> alerts = std::make_shared<testing::RecordingAlerts>();
    Uuid tree, reports;

    // Puts a controller with the recording alerts in the fixture's instance, and does so in the
    // constructor body because alerts must exist by then. The folders are made in this order, and
    // later checks of folderNames() depend on it.
    SavedSetEditorTest() {
        instance = startedWithAlerts();
        tree = folderOf({}, {}, "Елка");
        reports = folderOf({}, {}, "Отчёты");
    }

    // Every controller made here shares the one alerts recorder, so a test with several panels
    // sees all their alerts in the same list.
    std::shared_ptr<WorkspaceController> startedWithAlerts() {
        auto seams = environment();
        seams.alerts = alerts;
        auto made = WorkspaceController::make(2, defaults, owner, true, collaborators(), std::move(seams));
        made->start(nullptr, std::nullopt);
        executor.runUntilIdle();
        return made;
    }

    // Keeps the library's order, in which a new folder comes last; the tests find a created folder
    // with back().
    std::vector<std::string> folderNames() const {
        std::vector<std::string> names;
        for (const auto& each : store->library->folders) names.push_back(each.name);
        return names;
    }
    // A missing name records a failure and then returns the first folder, only to have something
    // to return, so the library must hold at least one.
    const SavedSet& folderNamed(const std::string& name) const {
        for (const auto& each : store->library->folders)
            if (each.name == name) return each;
        ADD_FAILURE() << "no folder " << name;
        return store->library->folders.front();
    }
};

// Names are trimmed before they are measured, so 60 letters inside spaces pass. Comparison ignores
// case and treats ё as е, which is why «Ёлка» collides with the existing «Елка». The name of the
// all-cards tab is refused in any case with the text for an invalid name, not the one for a
// duplicate.
TEST_F(SavedSetEditorTest, ANewFolderNameIsTrimmedAndCheckedByTheRepositoryWithItsOwnTexts) {
    const std::string invalid = "Введите имя папки от 1 до 60 символов. Имя «Все» уже используется.";
    const struct {
        const char* name;
        std::string typed;
        std::optional<std::string> stored;  // none: refused with `error`
        std::string error;
    } cases[] = {
        {"60 characters", repeatedLetter(60), repeatedLetter(60), ""},
        {"61 characters", repeatedLetter(61), std::nullopt, invalid},
        {"60 characters inside spaces and line ends", "  \n" + repeatedLetter(60) + " \t\n", repeatedLetter(60), ""},
        {"spaces only", "   \n ", std::nullopt, invalid},
        {"the all-cards tab in lower case", "все", std::nullopt, invalid},
        {"the all-cards tab in upper case", "ВСЕ", std::nullopt, invalid},
        {"another folder's name with ё for е", "Ёлка", std::nullopt, "Папка с таким именем уже есть."},
        {"another folder's name in other case", "отчёты", std::nullopt, "Папка с таким именем уже есть."},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        instance->presentSavedSetEditor(std::nullopt, std::nullopt);
        const SavedSetEditor editor = instance->savedSetEditor->value();
        // Revision and selection are noted before the commit to show that a refusal changes
        // neither.
        const auto revision = store->library->revision;
        const auto selected = *instance->selectedSavedSetID;

        const auto committed = instance->commitSavedSetEditor(editor, each.typed);
        if (!each.stored) {
            ASSERT_FALSE(committed.has_value());
            EXPECT_EQ(failureDescription(committed.error()), each.error);
            EXPECT_EQ(*instance->savedSetEditor, editor) << "the sheet stays with its editor";
            EXPECT_EQ(store->library->revision, revision);
            EXPECT_EQ(*instance->selectedSavedSetID, selected);
            continue;
        }
        ASSERT_TRUE(committed.has_value());
        EXPECT_EQ(*instance->savedSetEditor, std::nullopt);
        EXPECT_EQ(folderNames().back(), *each.stored);
        EXPECT_EQ(instance->activeSavedSetID(), store->library->folders.back().id) << "the new folder is shown";
        // Removes the new folder so that each case starts with the same two. The third case ends
        // in the same 60 letters as the first, and would otherwise be refused as a duplicate.
        ASSERT_TRUE(store->repository().removeFolder(store->library->folders.back().id).has_value());
        store->publish();
    }
}

// A folder does not collide with its own name, so changing only its case is allowed. Unlike
// creating, renaming leaves the selected tab alone.
TEST_F(SavedSetEditorTest, RenamingKeepsTheTabAndAFolderRemovedMeanwhileKeepsTheSheet) {
    instance->selectSavedSet(tree, false);
    instance->presentSavedSetEditor(folderNamed("Отчёты"), std::nullopt);
    const SavedSetEditor editor = instance->savedSetEditor->value();
    EXPECT_EQ(editor.folderID, reports);
    EXPECT_EQ(editor.name, "Отчёты");
    EXPECT_TRUE(editor.pendingFiles.empty());

    ASSERT_TRUE(instance->commitSavedSetEditor(editor, "  ОТЧЁТЫ ").has_value()) << "its own name in other case";
    EXPECT_EQ(folderNames(), (std::vector<std::string>{"Елка", "ОТЧЁТЫ"}));
    EXPECT_EQ(instance->activeSavedSetID(), tree);
    EXPECT_EQ(*instance->savedSetEditor, std::nullopt);

    instance->presentSavedSetEditor(folderNamed("ОТЧЁТЫ"), std::nullopt);
    const SavedSetEditor again = instance->savedSetEditor->value();
    EXPECT_NE(again.id, editor.id);
    // The editor was opened while the folder existed, so the commit has to find out for itself
    // that it is gone. It must not create a folder under the typed name instead.
    ASSERT_TRUE(store->repository().removeFolder(reports).has_value());  // another panel removes it
    store->publish();
    const auto refused = instance->commitSavedSetEditor(again, "Итоги");
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(failureDescription(refused.error()), "Эта папка уже удалена.");
    EXPECT_EQ(*instance->savedSetEditor, again);
}

TEST_F(SavedSetEditorTest, ACardsFileTravelsIntoTheNewFolderWithItsOpeningRule) {
    const auto stored = reference(7, "/Users/me/Отчёт.docx");
    ASSERT_TRUE(store->repository().add({stored}, tree, {}).has_value());
    store->publish();
    // Only these two paths exist on the scripted disk. The stored document needs no entry, because
    // its reference is reused, and the missing path at the end of the test is what makes
    // remembering it fail.
    disk.addFile("/Users/me/Записка.docx");
    disk.addDirectory("/Users/me/Проект");

    // A card of a stored reference hands over that reference itself.
    OfficeDocument saved = window(1, OfficeKind::word, "/Users/me/Отчёт.docx");
    saved.savedFileID = stored.id;
    // Passes a folder and a card together to show which one decides: the card does, and the given
    // folder is not opened for renaming.
    instance->presentSavedSetEditor(folderNamed("Отчёты"), saved);
    SavedSetEditor editor = instance->savedSetEditor->value();
    EXPECT_EQ(editor.folderID, std::nullopt) << "a card always makes a new folder";
    ASSERT_EQ(editor.pendingFiles.size(), 1u);
    EXPECT_EQ(editor.pendingFiles[0], stored);

    // A live document gets a new reference, its application's rule under the new id.
    instance->presentSavedSetEditor(std::nullopt, window(2, OfficeKind::word, "/Users/me/Записка.docx"));
    editor = instance->savedSetEditor->value();
    ASSERT_EQ(editor.pendingFiles.size(), 1u);
    const std::uint64_t memo = editor.pendingFiles[0].id;
    EXPECT_NE(memo, stored.id);
    ASSERT_TRUE(editor.pendingOpeningRules.contains(memo));
    // The live document gets a rule naming the application for its kind, not the inherit rule that
    // files dropped from Finder receive.
    EXPECT_EQ(editor.pendingOpeningRules.at(memo), SavedOpeningRule{OpeningDecision::ownApplication(OfficeKind::word)});
    ASSERT_TRUE(instance->commitSavedSetEditor(editor, "Записки").has_value());
    const SavedSet& created = folderNamed("Записки");
    // The ID given while the sheet was open is kept on commit, so the rule stored under it still
    // belongs to the file.
    EXPECT_EQ(created.fileIDs, std::vector<std::uint64_t>{memo});
    ASSERT_TRUE(created.openingRules.has_value());
    // The stored folder keys its rules by the ID as decimal text, while the editor's pending rules
    // use the number itself.
    EXPECT_TRUE(created.openingRules->contains(std::to_string(memo)));

    // A folder card's reference is made as a directory.
    instance->presentSavedSetEditor(std::nullopt, window(3, OfficeKind::folders, "/Users/me/Проект"));
    editor = instance->savedSetEditor->value();
    ASSERT_EQ(editor.pendingFiles.size(), 1u);
    EXPECT_EQ(editor.pendingFiles[0].isDirectory, true);
    EXPECT_TRUE(editor.pendingOpeningRules.empty());

    // A card without a file opens nothing and says nothing.
    instance->savedSetEditor = std::nullopt;
    // The sheet of the step before was cleared by hand, so an empty property here shows that this
    // call opened nothing.
    instance->presentSavedSetEditor(std::nullopt, window(4, OfficeKind::word, std::nullopt));
    EXPECT_EQ(*instance->savedSetEditor, std::nullopt);
    EXPECT_EQ(*instance->operationNotice, std::nullopt);

    // A file that cannot be remembered is the folder notice, and no sheet.
    instance->presentSavedSetEditor(std::nullopt, window(5, OfficeKind::word, "/Users/me/Пропало.docx"));
    // Only a card with a path that cannot be remembered gives a notice; the card without any path
    // above stays silent.
    EXPECT_EQ(*instance->savedSetEditor, std::nullopt);
    ASSERT_TRUE(instance->operationNotice->has_value());
    EXPECT_EQ(instance->operationNotice->value().title, "Не удалось изменить папку");
}

// The same conditions block both opening the editor and asking to remove a folder.
TEST_F(SavedSetEditorTest, NothingOpensWhileFoldersCannotChange) {
    const struct {
        const char* name;
        std::function<void(WorkspaceController&)> setUp;
    } cases[] = {
        {"resizing", [](WorkspaceController& panel) { panel.resizingPanel = true; }},
        {"collecting", [](WorkspaceController& panel) { panel.collectingWindows = true; }},
        {"desktop unavailable", [](WorkspaceController& panel) { panel.workspaceAvailable = false; }},
        {"stopped", [](WorkspaceController& panel) { panel.stop(); }},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        // A new panel for each case keeps one blocking state from reaching the next, and a stopped
        // panel could not serve for another case.
        const auto panel = startedWithAlerts();
        each.setUp(*panel);
        panel->presentSavedSetEditor(std::nullopt, std::nullopt);
        EXPECT_EQ(*panel->savedSetEditor, std::nullopt);
        panel->removeSavedSet(folderNamed("Елка"));
        EXPECT_TRUE(alerts->sheets.empty());
    }
    // Uses the fixture's own panel, on which none of the states above were set, so the read-only
    // store is the reason left for refusing.
    makeStoreReadOnly();
    instance->presentSavedSetEditor(std::nullopt, std::nullopt);
    EXPECT_EQ(*instance->savedSetEditor, std::nullopt);
}

TEST_F(SavedSetEditorTest, RemovingAFolderAsksFirstAndShowsAllWhenItWasTheSelectedTab) {
    instance->selectSavedSet(tree, false);
    instance->removeSavedSet(folderNamed("Отчёты"));
    ASSERT_EQ(alerts->sheets.size(), 1u);
    // Refers to an entry in the recorder's list, so it is read in full before the next removal
    // asks again.
    const PanelAlert& alert = alerts->sheets.back().alert;
    EXPECT_EQ(alert.messageText, "Удалить папку «Отчёты»?");
    EXPECT_EQ(alert.informativeText, "Файлы останутся на диске. Открытые документы останутся открытыми.");
    EXPECT_EQ(alert.buttons, (std::vector<std::string>{"Отмена", "Удалить папку"}));
    EXPECT_EQ(alert.destructiveButton, 1u);
    EXPECT_EQ(alert.buttonFor(PanelAlert::Key::returnKey), 0u) << "Return keeps the folder";
    EXPECT_EQ(alert.buttonFor(PanelAlert::Key::escape), 0u) << "so does Escape";
    EXPECT_EQ(alerts->sheets.back().panel, instance->panel.get());

    // Responses count up from firstButtonResponse in the order of the buttons: this one is
    // «Отмена», and adding 1 gives «Удалить папку».
    alerts->answer(PanelAlert::firstButtonResponse);
    EXPECT_EQ(folderNames(), (std::vector<std::string>{"Елка", "Отчёты"}));
    // The cancelled question is finished, so removing the folder takes a new one.
    instance->removeSavedSet(folderNamed("Отчёты"));
    alerts->answer(PanelAlert::firstButtonResponse + 1);
    EXPECT_EQ(folderNames(), std::vector<std::string>{"Елка"});
    EXPECT_EQ(instance->activeSavedSetID(), tree) << "another tab stays shown";

    // This time the folder is the selected tab. Its removal clears selectedSavedSetID, and no
    // selection means that all cards are shown.
    instance->removeSavedSet(folderNamed("Елка"));
    alerts->answer(PanelAlert::firstButtonResponse + 1);
    EXPECT_TRUE(folderNames().empty());
    EXPECT_EQ(*instance->selectedSavedSetID, std::nullopt);
}

}  // namespace
}  // namespace zorlan
