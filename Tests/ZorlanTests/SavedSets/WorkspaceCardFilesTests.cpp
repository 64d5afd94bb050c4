/*
 * Checks what a card's file actions do to the disk, the library and the notice shown to the user.
 * The fixture starts a panel over a scripted disk and makes one empty folder. Tests then fill the
 * store through its repository and publish it, so the panel sees the new library before it is
 * asked to act. An action is called on a hand-built card, the executor is run until idle where the
 * result arrives later, and the outcome is read from the simulated file viewer, the simulated file
 * chooser, the store or operationNotice.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MacPlatform/Simulated/SimulatedFileChooser.hpp"
#include "MacPlatform/Simulated/SimulatedPermissions.hpp"
#include "Zorlan/Opening/OpeningDecision.hpp"
#include "ZorlanFoundation/ScriptedFileServices.hpp"
#include "ZorlanTests/SavedSets/SavedCardWorld.hpp"

namespace zorlan {
namespace {

constexpr const char* memo = "/Users/me/Записка.docx";

// A started panel over a scripted disk with the folder «Отчёты».
class CardFilesTest : public SavedCardWorld {
public:
    // Must stay above installedDisk, which is built from it: members are initialised in the order
    // they are declared and destroyed in reverse, so the disk outlives its installation.
    ScriptedFileServices disk;
    ScopedFileServices installedDisk{disk};
    Uuid reports;

    // The panel is started and its queued work drained before the folder is made, so a test begins
    // with an idle panel and an empty «Отчёты».
    CardFilesTest() {
        instance = make();
        instance->start(nullptr, std::nullopt);
        executor.runUntilIdle();
        reports = folderOf({}, {}, "Отчёты");
    }

    // A reference the disk can find again.
    SavedFileReference remembered(const std::string& path, OfficeKind kind) {
        // The kind alone decides between file and directory, and the same flag goes to the disk,
        // the URL and the reference so that the three agree. The path is put on the disk first, so
        // make() is given something that exists.
        const bool directory = kind == OfficeKind::folders;
        if (directory)
            disk.addDirectory(path);
        else
            disk.addFile(path);
        auto made =
            SavedFileReference::make(*FileUrl::fromPath(path, directory), toString(kind), std::nullopt, directory);
        // EXPECT rather than ASSERT, because a fatal gtest assertion returns void and cannot be
        // used in a function with a result. A failed make() marks the test as failed and hands
        // back an empty reference instead of reading an absent value.
        EXPECT_TRUE(made.has_value());
        return made.value_or(SavedFileReference{});
    }
    // Builds the card of a saved file that has no window. The card's own id and savedFileID are
    // both the reference's id, and fileURL stays unset, so an action can reach the file only
    // through the library.
    OfficeDocument cardOf(const SavedFileReference& file, OfficeKind kind) const {
        OfficeDocument card;
        card.id = file.id;
        card.kind = kind;
        card.title = file.name;
        card.savedFileID = file.id;
        card.savedOnly = true;
        return card;
    }
    // The list grows by one entry per reveal, and an entry is itself a list of URL strings.
    // Callers therefore compare it before and after an action.
    std::vector<std::vector<std::string>> revealed() { return sim.simulatedPermissions().fileViewerSelections(); }
    // Gives nullopt when there is no notice, so a test can compare the title directly without
    // reading an absent value.
    std::optional<std::string> noticeTitle() const {
        if (!instance->operationNotice->has_value()) return std::nullopt;
        return instance->operationNotice->value().title;
    }
};

// A card whose id is still in the library is judged by that reference alone. The card's own URL
// counts only when there is no such reference, and a file that cannot be found gives a warning
// instead of a reveal.
TEST_F(CardFilesTest, RevealShowsWhereTheSavedReferenceIsOrTheCardsOwnFileOnlyWithoutOne) {
    const auto found = remembered("/Users/me/Отчёт.docx", OfficeKind::word);
    const auto folderFound = remembered("/Users/me/Проект", OfficeKind::folders);
    auto lost = reference(9, "/Users/me/Пропало.docx");  // its bookmark leads nowhere
    const auto lostFolder = reference(8, "/Users/me/Старое", "folders");
    ASSERT_TRUE(store->repository().add({found, folderFound, lost, lostFolder}, reports, {}).has_value());
    store->publish();
    // The memo really exists on the disk. Without it the case of a lost reference with a location
    // would pass even if the panel wrongly fell back to the card's URL.
    disk.addFile(memo);

    // This card carries both a reference that leads nowhere and a URL that would work, which
    // separates the two sources.
    auto lostWithURL = cardOf(lost, OfficeKind::word);
    lostWithURL.fileURL = FileUrl::fromPath(memo);
    auto forgotten = window(1, OfficeKind::word, memo);
    forgotten.savedFileID = SavedCardWorld::fileID(77);  // no longer in the library
    // A row with a URL in shown expects one more reveal and no notice. A row without one expects
    // no reveal and the given title and detail, whose wording differs between a file and a folder.
    const struct {
        const char* name;
        OfficeDocument card;
        std::optional<std::string> shown;  // none: the notice
        std::string title{}, detail{};
    } cases[] = {
        {"a saved file found", cardOf(found, OfficeKind::word),
         FileUrl::fromPath("/Users/me/Отчёт.docx")->absoluteString()},
        {"a saved folder found", cardOf(folderFound, OfficeKind::folders),
         FileUrl::fromPath("/Users/me/Проект", true)->absoluteString()},
        {"a live document", window(2, OfficeKind::word, memo), FileUrl::fromPath(memo)->absoluteString()},
        {"an id the library lost", forgotten, FileUrl::fromPath(memo)->absoluteString()},
        {"a saved file not found, even with a location of the card", lostWithURL, std::nullopt, "Файл не найден",
         "Найдите файл заново через меню карточки."},
        {"a live document deleted meanwhile", window(3, OfficeKind::word, "/Users/me/Удалено.docx"), std::nullopt,
         "Файл не найден", "Найдите файл заново через меню карточки."},
        {"a live document never saved", window(4, OfficeKind::word, std::nullopt), std::nullopt, "Файл не найден",
         "Найдите файл заново через меню карточки."},
        {"a folder gone", cardOf(lostFolder, OfficeKind::folders), std::nullopt, "Папка не найдена",
         "Найдите её заново через меню карточки."},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        const auto before = revealed();
        // A notice left by the previous row would otherwise satisfy or break the checks of this
        // one.
        instance->operationNotice = std::nullopt;
        instance->revealCard(each.card);
        executor.runUntilIdle();
        const auto after = revealed();
        if (each.shown) {
            ASSERT_EQ(after.size(), before.size() + 1);
            EXPECT_EQ(after.back(), std::vector<std::string>{*each.shown});
            EXPECT_EQ(*instance->operationNotice, std::nullopt);
            continue;
        }
        EXPECT_EQ(after.size(), before.size());
        ASSERT_TRUE(instance->operationNotice->has_value());
        EXPECT_EQ(instance->operationNotice->value().title, each.title);
        EXPECT_EQ(instance->operationNotice->value().detail, each.detail);
        EXPECT_TRUE(instance->operationNotice->value().warning);
    }
}

// The chooser is set up from the card's kind, and the answer is checked again afterwards: a path
// of another sort changes nothing in the library and ends in a notice.
TEST_F(CardFilesTest, LocateAsksForTheCardsSortAndKeepsTheLibraryWhenTheChoiceIsOfAnotherSort) {
    const auto file = reference(1, "/Users/me/Старый.docx");
    const auto project = reference(2, "/Users/me/Проект", "folders");
    const auto app = reference(3, "/Applications/Writer.app", "applications", "com.example.Writer");
    ASSERT_TRUE(store->repository().add({file, project, app}, reports, {}).has_value());
    store->publish();
    disk.addFile("/Users/me/Новый.docx");
    disk.addDirectory("/Users/me/Папка");
    executor.runUntilIdle();  // the store's own look at the new files is done
    // A copy, not a reference, so that the comparisons below set the library as it was against the
    // library after the locate.
    const auto library = *store->library;

    // Files and directories are never both allowed. An application is picked as a file, not as a
    // directory, and its row is also the one that expects a list of allowed content types.
    const struct {
        const char* name;
        OfficeDocument card;
        std::string title, prompt;
        bool files, directories;
        std::string chosen;
    } cases[] = {
        {"a document given a folder", cardOf(file, OfficeKind::word), "Найти файл «Старый.docx»", "Выбрать файл", true,
         false, "/Users/me/Папка"},
        {"a folder given a document", cardOf(project, OfficeKind::folders), "Найти папку «Проект»", "Выбрать папку",
         false, true, "/Users/me/Новый.docx"},
        {"an application given a document", cardOf(app, OfficeKind::applications), "Найти программу «Writer.app»",
         "Выбрать программу", true, false, "/Users/me/Новый.docx"},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        instance->operationNotice = std::nullopt;
        // The answer is scripted before the call because locateSavedCard() opens the chooser at
        // once: the request is read below before the executor runs. The answer takes effect only
        // when the executor does.
        sim.simulatedFileChooser().scriptAnswer(mac::FileChooserAnswer::chose({each.chosen}));
        instance->locateSavedCard(each.card);
        const auto request = sim.simulatedFileChooser().requests().back();
        EXPECT_EQ(request.title, each.title);
        EXPECT_EQ(request.prompt, each.prompt);
        EXPECT_EQ(request.canChooseFiles, each.files);
        EXPECT_EQ(request.canChooseDirectories, each.directories);
        EXPECT_FALSE(request.allowsMultipleSelection);
        EXPECT_EQ(request.sheetWindow, instance->panel->windowNumber());
        EXPECT_EQ(request.allowedContentTypes.empty(), each.card.kind != OfficeKind::applications);
        executor.runUntilIdle();
        EXPECT_EQ(noticeTitle(), "Не удалось изменить папку");
        EXPECT_EQ(instance->operationNotice->value().detail,
                  "Добавьте папку или сохранённый файл поддерживаемого типа.");
        EXPECT_EQ(*store->library, library);
    }

    // Cancelled: nothing at all.
    instance->operationNotice = std::nullopt;
    sim.simulatedFileChooser().scriptAnswer(mac::FileChooserAnswer::cancelled());
    instance->locateSavedCard(cardOf(file, OfficeKind::word));
    executor.runUntilIdle();
    EXPECT_EQ(noticeTitle(), std::nullopt);
    EXPECT_EQ(*store->library, library);
}

// The new path replaces the old one under the same id, so the folder's list of ids needs no change
// and the file stays where it was in the folder.
TEST_F(CardFilesTest, ASuccessfulLocateKeepsTheIdAndForgetsTheCardsOpeningNote) {
    const auto file = reference(1, "/Users/me/Старый.docx");
    ASSERT_TRUE(store->repository().add({file}, reports, {}).has_value());
    store->publish();
    disk.addFile("/Users/me/Новый.docx");
    // Two notes, so the test can tell dropping the located card's note from clearing the whole
    // map: the one under 5 must survive.
    instance->savedSetOpenNotes = std::map<std::uint64_t, std::string>{{file.id, "Файл не найден"}, {5, "другой"}};

    sim.simulatedFileChooser().scriptAnswer(mac::FileChooserAnswer::chose({"/Users/me/Новый.docx"}));
    instance->locateSavedCard(cardOf(file, OfficeKind::word));
    executor.runUntilIdle();
    EXPECT_EQ(noticeTitle(), std::nullopt);
    const auto* stored = store->library->file(file.id);
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->lastPath, "/Users/me/Новый.docx");
    EXPECT_EQ(store->library->folder(reports)->fileIDs, std::vector<std::uint64_t>{file.id});
    EXPECT_EQ(*instance->savedSetOpenNotes, (std::map<std::uint64_t, std::string>{{5, "другой"}}));

    // Without a saved id, or while folders cannot change, no chooser opens.
    const auto asked = sim.simulatedFileChooser().requests().size();
    instance->locateSavedCard(window(1, OfficeKind::word, memo));
    // The card used next was located successfully above, so it is this flag alone that keeps the
    // chooser shut.
    instance->resizingPanel = true;
    instance->locateSavedCard(cardOf(file, OfficeKind::word));
    EXPECT_EQ(sim.simulatedFileChooser().requests().size(), asked);
}

// Adding looks for a stored reference first and makes a new one from the card's file otherwise. A
// card with neither is refused with a notice.
TEST_F(CardFilesTest, AddingTakesTheStoredReferenceOrANewOneWithTheCardsRule) {
    const auto stored = reference(1, "/Users/me/Отчёт.docx");
    // The path of this reference is not put on the scripted disk, and the folder still receives
    // the stored id.
    pin(stored);
    disk.addFile(memo);

    auto pinnedCard = cardOf(stored, OfficeKind::word);
    pinnedCard.pinnedFileID = stored.id;
    instance->addCard(pinnedCard, reports);
    EXPECT_EQ(store->library->folder(reports)->fileIDs, std::vector<std::uint64_t>{stored.id});

    instance->addCard(window(1, OfficeKind::word, memo), reports);
    const auto ids = store->library->folder(reports)->fileIDs;
    // The new id is appended after the pinned one, so ids[1] below is the memo. The size is
    // asserted first because the index would otherwise run past the end.
    ASSERT_EQ(ids.size(), 2u);
    EXPECT_EQ(store->library->file(ids[1])->lastPath, memo);
    const auto& rules = store->library->folder(reports)->openingRules;
    ASSERT_TRUE(rules.has_value());
    // Rules are keyed by the file id written as a decimal string, not by the number. A live Word
    // window leaves a rule that names its own application, so the file reopens where it was.
    EXPECT_EQ(rules->at(std::to_string(ids[1])), SavedOpeningRule{OpeningDecision::ownApplication(OfficeKind::word)});

    instance->addCard(window(2, OfficeKind::word, std::nullopt), reports);
    EXPECT_EQ(noticeTitle(), "Не удалось изменить папку");
    EXPECT_EQ(instance->operationNotice->value().detail, "Добавьте папку или сохранённый файл поддерживаемого типа.");

    instance->operationNotice = std::nullopt;
    // A random id matches no folder. The document itself is acceptable, having been added above,
    // so the notice can only be about the folder.
    instance->addCard(window(1, OfficeKind::word, memo), Uuid::random());
    EXPECT_EQ(instance->operationNotice->value().detail, "Эта папка уже удалена.");
}

TEST_F(CardFilesTest, RemovingActsOnlyOnTheFolderShownAndLeavesTheFile) {
    const auto file = remembered("/Users/me/Отчёт.docx", OfficeKind::word);
    ASSERT_TRUE(store->repository().add({file}, reports, {}).has_value());
    store->publish();
    const auto card = cardOf(file, OfficeKind::word);

    instance->removeSavedCard(card);  // «Все» is shown
    EXPECT_EQ(store->library->folder(reports)->fileIDs, std::vector<std::uint64_t>{file.id});

    // The same card is removed now that its folder is the tab shown: removal takes its target from
    // the selected tab, not from the card.
    instance->selectSavedSet(reports, false);
    instance->removeSavedCard(card);
    EXPECT_TRUE(store->library->folder(reports)->fileIDs.empty());
    EXPECT_TRUE(disk.fileExists("/Users/me/Отчёт.docx"));
}

// Application groups are kept apart from the saved folders, so a read-only store does not block
// them, while an unavailable workspace does.
TEST_F(CardFilesTest, GroupChangesFromACardNeedOnlyAReadyPanel) {
    makeStoreReadOnly();
    instance->start(nullptr, std::nullopt);
    executor.runUntilIdle();
    const DocumentGroup text = DocumentGroup::fromRawValue("text").value();
    instance->assignApplication("com.example.Writer", text);
    EXPECT_EQ(groups->rules->assignments.at("com.example.Writer"), text);
    // Assigning nullopt erases the entry, which returns the application to its automatic group,
    // rather than storing an empty one.
    instance->assignApplication("com.example.Writer", std::nullopt);
    EXPECT_FALSE(groups->rules->assignments.contains("com.example.Writer"));
    instance->excludeApplication("com.example.Writer", true);
    // The repeated call shows that the flag sets a state and does not toggle it.
    instance->excludeApplication("com.example.Writer", true);
    EXPECT_EQ(groups->rules->excludedApplications, std::set<std::string>{"com.example.Writer"});

    instance->workspaceAvailable = false;
    // With the workspace unavailable the request is dropped silently, so the application is still
    // excluded.
    instance->excludeApplication("com.example.Writer", false);
    EXPECT_EQ(groups->rules->excludedApplications, std::set<std::string>{"com.example.Writer"});
}

}  // namespace
}  // namespace zorlan
