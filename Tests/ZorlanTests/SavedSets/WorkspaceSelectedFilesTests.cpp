/*
 * Exercises adding the selected document cards to a saved folder, or to a new one. A request marks
 * the controller busy at once, prepares file references in a task on the executor, and then writes
 * to the library or fills the folder editor, unless the selection has changed or the controller
 * has stopped meanwhile. The fixture puts a scripted disk in place of the real one and selects
 * cards through the controller's own methods. Tests look at the busy flag before running the
 * executor and at the library and the notice afterwards.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "Zorlan/Opening/OpeningDecision.hpp"
#include "ZorlanFoundation/ScriptedFileServices.hpp"
#include "ZorlanTests/SavedSets/SavedCardWorld.hpp"

namespace zorlan {
namespace {

constexpr const char* selectedMemo = "/Users/me/Записка.docx";
constexpr const char* selectedPlan = "/Users/me/План.docx";
constexpr const char* selectedBudget = "/Users/me/Бюджет.docx";

// A panel over a scripted disk holding three documents, with the folder «Отчёты»; the cards given are selected.
class SelectedFilesTest : public SavedCardWorld {
public:
    ScriptedFileServices disk;
    // Declared after disk, so it is destroyed first and the scripted disk outlives its
    // installation.
    ScopedFileServices installedDisk{disk};
    Uuid reports;

    SelectedFilesTest() {
        for (const char* path : {selectedMemo, selectedPlan, selectedBudget}) disk.addFile(path);
        reports = folderOf({}, {}, "Отчёты");
    }

    // Puts the cards in the panel before selecting them, and clears the selection first because a
    // toggle would drop a card that is still selected. The final count catches a card that refused
    // selection.
    void selectOnly(const std::vector<OfficeDocument>& cards) {
        instance->documents = cards;
        instance->clearCardSelection();
        for (const auto& card : cards) instance->toggleCardSelection(card);
        ASSERT_EQ(instance->selectedCards().size(), cards.size());
    }
    // The ids in the folder's own order, which the tests rely on.
    std::vector<std::uint64_t> inReports() const { return store->library->folder(reports)->fileIDs; }
    // Gives nullopt when there is no notice, so a test can compare the title without checking
    // first.
    std::optional<std::string> noticeTitle() const {
        if (!instance->operationNotice->has_value()) return std::nullopt;
        return instance->operationNotice->value().title;
    }
    // Needs a notice to be present: value() throws on an empty optional.
    std::string noticeDetail() const { return instance->operationNotice->value().detail; }
};

TEST_F(SelectedFilesTest, TheSameFileIsAddedOnceAndTheNoticeSaysTheFilesStayed) {
    // Two windows showing one path: two cards, but a single file to remember.
    const auto cards = std::vector<OfficeDocument>{window(1, OfficeKind::word, selectedMemo),
                                                   window(2, OfficeKind::word, selectedMemo)};
    selectOnly(cards);
    instance->addSelectedCards(cards, reports);
    // Checked before the executor runs: the flag is set by the call itself, not by the task's
    // first turn.
    EXPECT_TRUE(*instance->preparingSelectedFiles) << "busy until the references are made";
    EXPECT_TRUE(instance->mutatingDocuments());
    EXPECT_FALSE(instance->canEditSavedSets());
    executor.runUntilIdle();
    EXPECT_FALSE(*instance->preparingSelectedFiles);
    EXPECT_TRUE(instance->selectedFilesTask.isEmpty());
    ASSERT_EQ(inReports().size(), 1u);
    EXPECT_EQ(store->library->files.size(), 1u);
    EXPECT_EQ(noticeTitle(), "Добавлено в папку");
    EXPECT_EQ(noticeDetail(), "Карточки сохранены; файлы остались на прежних местах.");
    EXPECT_FALSE(instance->operationNotice->value().warning);

    // All already there: nothing changes, and the notice still comes.
    instance->operationNotice = std::nullopt;
    instance->addSelectedCards(cards, reports);
    executor.runUntilIdle();
    EXPECT_EQ(inReports().size(), 1u);
    EXPECT_EQ(noticeTitle(), "Добавлено в папку");
    EXPECT_EQ(instance->selectedCards().size(), 2u) << "the selection stays";
}

TEST_F(SelectedFilesTest, TwoCardsOfOneStoredReferenceBringItOnceAndARuleOnlyWithANewFile) {
    const auto stored = reference(1, "/Users/me/Отчёт.docx");
    pin(stored);
    auto pinned = window(1, OfficeKind::word, std::nullopt);
    // These cards have no path; the stored reference's id is all that ties them to a file.
    pinned.savedFileID = stored.id;
    auto again = window(2, OfficeKind::word, std::nullopt);
    again.savedFileID = stored.id;
    const auto fresh = window(3, OfficeKind::word, selectedPlan);
    selectOnly({pinned, again, fresh});
    instance->addSelectedCards({pinned, again, fresh}, reports);
    executor.runUntilIdle();
    const auto ids = inReports();
    ASSERT_EQ(ids.size(), 2u);
    // The ids follow the order of the cards: the stored reference first, its second card merged
    // into it, then the new file.
    EXPECT_EQ(ids[0], stored.id);
    EXPECT_EQ(store->library->file(ids[1])->lastPath, selectedPlan);
    const auto& rules = store->library->folder(reports)->openingRules;
    ASSERT_TRUE(rules.has_value());
    // Rules are keyed by the file id written as decimal text.
    EXPECT_EQ(rules->at(std::to_string(ids[1])), SavedOpeningRule{OpeningDecision::ownApplication(OfficeKind::word)});
}

TEST_F(SelectedFilesTest, ANewFolderOpensTheSheetWithTheFilesAndWritesNothing) {
    const auto cards = std::vector<OfficeDocument>{window(1, OfficeKind::word, selectedMemo),
                                                   window(2, OfficeKind::word, selectedPlan),
                                                   window(3, OfficeKind::word, selectedBudget)};
    selectOnly(cards);
    const auto filesBefore = store->library->files.size();
    // No folder id means a new folder: the prepared files go to the editor instead of the library.
    instance->addSelectedCards(cards, std::nullopt);
    executor.runUntilIdle();
    ASSERT_TRUE(instance->savedSetEditor->has_value());
    // A reference into the controller's own value, so it must not be used once the editor is
    // closed or replaced.
    const SavedSetEditor& editor = **instance->savedSetEditor;
    EXPECT_TRUE(editor.createsFolder());
    EXPECT_EQ(editor.title(), "Новая папка");
    EXPECT_EQ(editor.hint(), std::optional<std::string>("Файлы сразу появятся в этой папке."));
    EXPECT_EQ(editor.pendingFiles.size(), 3u);
    EXPECT_EQ(editor.pendingOpeningRules.size(), 3u);
    EXPECT_EQ(store->library->files.size(), filesBefore);
    // The one folder is the fixture's «Отчёты»; the new one does not exist yet.
    EXPECT_EQ(store->library->folders.size(), 1u);
}

// A request succeeds or fails as a whole: one card without a file keeps the good one from being
// added too.
TEST_F(SelectedFilesTest, FailuresAreNoticesAndNothingIsWritten) {
    const auto good = window(1, OfficeKind::word, selectedMemo);
    const auto unsaved = window(2, OfficeKind::word, std::nullopt);
    selectOnly({good, unsaved});
    instance->addSelectedCards({good, unsaved}, reports);
    executor.runUntilIdle();
    EXPECT_EQ(noticeTitle(), "Не удалось изменить папку");
    EXPECT_EQ(noticeDetail(), "Добавьте папку или сохранённый файл поддерживаемого типа.");
    EXPECT_TRUE(inReports().empty());
    EXPECT_TRUE(store->library->files.empty());

    // Cleared so that the notice checked next must come from the second request, which has a good
    // file but an unknown folder.
    instance->operationNotice = std::nullopt;
    selectOnly({good});
    instance->addSelectedCards({good}, Uuid::random());
    executor.runUntilIdle();
    EXPECT_EQ(noticeTitle(), "Не удалось изменить папку");
    EXPECT_EQ(noticeDetail(), "Эта папка уже удалена.");
}

TEST_F(SelectedFilesTest, AChangeMeanwhileDropsTheResultWithoutAWord) {
    const auto first = window(1, OfficeKind::word, selectedMemo);
    const auto second = window(2, OfficeKind::word, selectedPlan);
    selectOnly({first, second});
    instance->addSelectedCards({first, second}, reports);
    // The second card's window went before the references were ready (clicks are refused meanwhile).
    instance->documents = {first};
    instance->reconcileCardSelection();
    // The request was made for two cards and one is left. The result is dropped whole, not cut
    // down to the remaining card, so even the first file is not added.
    ASSERT_EQ(instance->selectedCards().size(), 1u);
    executor.runUntilIdle();
    EXPECT_FALSE(*instance->preparingSelectedFiles);
    EXPECT_TRUE(inReports().empty());
    EXPECT_FALSE(instance->operationNotice->has_value());

    // A stored reference the request was built from went away: ignored at once, no busy state.
    auto gone = window(3, OfficeKind::word, std::nullopt);
    gone.savedFileID = fileID(9);
    instance->addSelectedCards({gone}, reports);
    EXPECT_FALSE(*instance->preparingSelectedFiles);
    EXPECT_TRUE(instance->selectedFilesTask.isEmpty());
}

// The task has had no turn when stop() comes, so no cleanup inside its body could reset the flag;
// stop() has to do it.
TEST_F(SelectedFilesTest, StoppingEndsTheBusyStateEvenBeforeThePreparationsFirstTurn) {
    const auto card = window(1, OfficeKind::word, selectedMemo);
    selectOnly({card});
    instance->addSelectedCards({card}, reports);
    ASSERT_TRUE(*instance->preparingSelectedFiles);
    instance->stop();
    EXPECT_FALSE(*instance->preparingSelectedFiles);
    EXPECT_TRUE(instance->selectedFilesTask.isEmpty());
    // Gives anything still queued its chance to run: it must neither write, nor post a notice, nor
    // set the flag again.
    executor.runUntilIdle();
    EXPECT_FALSE(*instance->preparingSelectedFiles);
    EXPECT_TRUE(inReports().empty());
    EXPECT_FALSE(instance->operationNotice->has_value());
}

}  // namespace
}  // namespace zorlan
