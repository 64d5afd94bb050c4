/*
 * Checks how a tab's cards are put together from saved references, opening rules and open windows.
 * A test remembers references and makes folders, sets the windows in instance->documents, and asks
 * documentsInSavedSet() for a folder's cards, or for those of «Все» with nullopt. In a folder, a
 * reference bound to a window gives a card with the window's id, and one without a window gives a
 * savedOnly card with the reference's id, so comparing ids tells which happened. The later tests
 * cover the groups and the search built on top of these cards.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "ZorlanFoundation/Localization.hpp"
#include "ZorlanTests/SavedSets/SavedCardWorld.hpp"

namespace zorlan {
namespace {

using SavedSetCardsTest = SavedCardWorld;

constexpr const char* docx = "/Users/me/Отчёт.docx";

// The two sources are merged: id, window number and title come from the window, while the saved id
// and status come from the store. A replaced file still binds its window. The folder has no rule,
// so the application to open with is the one for the Word kind.
TEST_F(SavedSetCardsTest, AnOpenFolderDocumentIsItsWindowsCardWithTheSavedFileAndWordToOpenIt) {
    const auto file = reference(1, docx);
    const auto folder = folderOf({file});
    resolve(file, SavedFileStatus::replaced);
    instance->documents = {window(1, OfficeKind::word, docx, 11)};

    const auto cards = instance->documentsInSavedSet(folder);
    ASSERT_EQ(cards.size(), 1u);
    EXPECT_EQ(cards[0].id, 1u);
    EXPECT_EQ(cards[0].windowID, 11u);
    EXPECT_EQ(cards[0].title, "window 1");
    EXPECT_FALSE(cards[0].savedOnly);
    EXPECT_EQ(cards[0].savedFileID, file.id);
    EXPECT_EQ(cards[0].savedStatus, SavedFileStatus::replaced);
    ASSERT_TRUE(cards[0].openingApplication);
    EXPECT_EQ(cards[0].openingApplication->bundleID, "com.microsoft.Word");
    EXPECT_EQ(cards[0].openingApplication->name, applicationTitle(OfficeKind::word));
}

TEST_F(SavedSetCardsTest, AFileOpenTwiceBindsTheFirstListedWindowAndAFullScreenOneOnlyAfterAllListed) {
    const auto file = reference(1, docx);
    const auto folder = folderOf({file});
    instance->fullScreenDocuments = {window(3, OfficeKind::word, docx)};

    // The first window in list order wins, not the lowest id: the order 1, 2 gives card 1, and 2,
    // 1 gives card 2. The full-screen window 3 is at the same path but is not chosen in either
    // case.
    instance->documents = {window(1, OfficeKind::word, docx), window(2, OfficeKind::word, docx)};
    EXPECT_EQ(ids(instance->documentsInSavedSet(folder)), std::vector<std::uint64_t>{1});
    instance->documents = {window(2, OfficeKind::word, docx), window(1, OfficeKind::word, docx)};
    EXPECT_EQ(ids(instance->documentsInSavedSet(folder)), std::vector<std::uint64_t>{2});
    // Now no listed window has the path, so the full-screen window is used.
    instance->documents = {window(4, OfficeKind::word, "/Users/me/other.docx")};
    EXPECT_EQ(ids(instance->documentsInSavedSet(folder)), std::vector<std::uint64_t>{3});
}

TEST_F(SavedSetCardsTest, ARuleNamingAnApplicationThatManagesNoKindLeavesTheCardSavedOnlyToLaunch) {
    const auto file = reference(1, docx);
    // The rule names Pages, which the panel does not manage, so the Word window at the very same
    // path must not be bound. The card can then do no more than launch the application, and it has
    // no window number.
    const auto folder = folderOf({file}, {{file.id, naming("com.apple.iWork.Pages", "Pages")}});
    instance->documents = {window(1, OfficeKind::word, docx)};

    const auto cards = instance->documentsInSavedSet(folder);
    ASSERT_EQ(cards.size(), 1u);
    EXPECT_EQ(cards[0].id, file.id);
    EXPECT_TRUE(cards[0].savedOnly);
    EXPECT_TRUE(cards[0].launchOnly);
    EXPECT_EQ(cards[0].openingApplication->bundleID, "com.apple.iWork.Pages");
    EXPECT_FALSE(cards[0].windowID);
}

TEST_F(SavedSetCardsTest, ARememberedWindowCountsOnlyWhileItsRulesStandAndItsWindowIsThere) {
    const auto word = naming("com.microsoft.Word", "Word");
    const auto textEdit = naming("com.apple.TextEdit", "TextEdit");
    const auto file = reference(1, docx);
    const auto folder = folderOf({file}, {{file.id, word}});
    // A TextEdit window shows the file first; the Word window is the one the current rule follows.
    instance->documents = {window(1, OfficeKind::text, docx, 11), window(2, OfficeKind::word, docx, 12)};

    // A binding holds the card's id, the window number, the kind, the file's own rule and the
    // inherited rule at the time it was made. Expecting 1 means that the binding was honoured;
    // expecting 2 means that it was dropped and the current Word rule chose the window. In the
    // third row the own rule still matches but the inherited one does not, and that is enough to
    // drop it. In the last row document 1 exists, but its window is 11 and not 99.
    const struct {
        const char* name;
        SavedCardWindowSelection binding;
        std::uint64_t expected;
    } cases[] = {
        {"bound under the current rule", {1, 11, OfficeKind::text, word, std::nullopt}, 1},
        {"bound under an earlier rule", {1, 11, OfficeKind::text, textEdit, std::nullopt}, 2},
        {"bound with an inherited rule since gone", {1, 11, OfficeKind::text, word, textEdit}, 2},
        {"its window closed", {7, 17, OfficeKind::text, word, std::nullopt}, 2},
        {"another window number now", {1, 99, OfficeKind::text, word, std::nullopt}, 2},
    };
    for (const auto& c : cases) {
        // Bindings are stored per folder and then per file. The whole map is replaced, so nothing
        // carries over from the row before.
        instance->savedSetOpenSelections = {{folder, {{file.id, c.binding}}}};
        EXPECT_EQ(ids(instance->documentsInSavedSet(folder)), std::vector<std::uint64_t>{c.expected}) << c.name;
    }
}

// A rule that is present but empty is not the same as no rule. With it the text window at the
// .docx path is refused and the card stays savedOnly; without it the path alone is enough and
// window 1 is bound.
TEST_F(SavedSetCardsTest, AnEmptyOwnRuleStillNeedsTheManagedKindWhereNoRuleTakesAnyWindowAtThePath) {
    const auto withRule = reference(1, docx);
    const auto withoutRule = reference(2, docx);
    const auto ruled = folderOf({withRule}, {{withRule.id, SavedOpeningRule{}}}, "Пустое правило");
    const auto plain = folderOf({withoutRule}, {}, "Без правил");
    instance->documents = {window(1, OfficeKind::text, docx)};

    const auto ruledCards = instance->documentsInSavedSet(ruled);
    ASSERT_EQ(ruledCards.size(), 1u);
    EXPECT_TRUE(ruledCards[0].savedOnly);
    EXPECT_FALSE(ruledCards[0].openingApplication);  // no format known yet: nothing to name
    EXPECT_EQ(ids(instance->documentsInSavedSet(plain)), std::vector<std::uint64_t>{1});
}

TEST_F(SavedSetCardsTest, AnApplicationLosesOneExactTrailingDotApp) {
    // The match is exact in case and looks only at the end, so "Word.APP" and "a.app.b" keep their
    // names. A bare ".app" leaves an empty title, which is accepted.
    const struct {
        const char* name;
        const char* title;
    } cases[] = {{"Word.app", "Word"}, {"Word.APP", "Word.APP"}, {"a.app.b", "a.app.b"}, {".app", ""}};
    std::vector<SavedFileReference> files;
    std::uint64_t n = 0;
    for (const auto& c : cases) {
        // Incremented before use, so the numbers start at 1, and both the reference and its bundle
        // id are distinct for each application.
        ++n;
        files.push_back(reference(n, std::string("/Applications/") + c.name, "applications",
                                  "com.example.app" + std::to_string(n)));
    }
    const auto cards = instance->documentsInSavedSet(folderOf(files));
    // Cards come back in the folder's order, one for each reference, which is what lets the loop
    // below pair them with the table by index. A different count would make that pairing read past
    // the end.
    ASSERT_EQ(cards.size(), std::size(cases));
    for (std::size_t index = 0; index < cards.size(); ++index) {
        EXPECT_EQ(cards[index].title, cases[index].title) << cases[index].name;
        EXPECT_TRUE(cards[index].isApplicationShortcut);
        EXPECT_TRUE(cards[index].savedOnly);
    }
}

TEST_F(SavedSetCardsTest, AnApplicationCardTakesItsBundlesWindowOrTheWindowItOpened) {
    const auto pages = reference(1, "/Applications/Pages.app", "applications", "com.apple.iWork.Pages");
    const auto notes = reference(2, "/Applications/Notes.app", "applications", "com.apple.Notes");
    const auto folder = folderOf({pages, notes});
    auto bundleWindow = window(1, OfficeKind::applications, "/Applications/Pages.app", 11);
    bundleWindow.applicationBundleID = "com.apple.iWork.Pages";
    instance->documents = {bundleWindow, applicationWindow(2, "com.apple.Notes")};
    // Keyed by the reference's id, with a window number as the value: this is the record of the
    // window that a card opened.
    instance->applicationCardWindows = {{notes.id, 102}};

    const auto cards = instance->documentsInSavedSet(folder);
    ASSERT_EQ(ids(cards), (std::vector<std::uint64_t>{1, 2}));
    // The title comes from the reference, with its ".app" removed, and not from the window,
    // although the card is bound to that window.
    EXPECT_EQ(cards[0].title, "Pages");
    EXPECT_FALSE(cards[0].savedOnly);
    EXPECT_TRUE(cards[0].isApplicationShortcut);
    EXPECT_EQ(cards[1].applicationBundleID, "com.apple.Notes");
}

// An application card of a folder, with its window or without, shows the picture stored with its reference, and so
// does a window «Все» finds at a remembered application's path; any other window its application's icon.
TEST_F(SavedSetCardsTest, AnApplicationCardShowsThePictureStoredWithItsReferenceElseItsApplicationsIcon) {
    const auto pages = reference(1, "/Applications/Pages.app", "applications", "com.apple.iWork.Pages");
    const auto notes = reference(2, "/Applications/Notes.app", "applications", "com.apple.Notes");
    const auto folder = folderOf({pages, notes});
    // «Все» ties a window to a reference only when the reference's file is available, so the third
    // row depends on this. Notes is left unresolved, and its folder card shows the stored picture
    // all the same.
    resolve(pages);
    auto bundleWindow = applicationWindow(1, "com.apple.iWork.Pages");
    bundleWindow.fileURL = FileUrl::fromPath("/Applications/Pages.app");
    auto other = applicationWindow(3, "com.apple.Safari");
    other.fileURL = FileUrl::fromPath("/Applications/Safari.app");
    instance->documents = {bundleWindow, other};

    const struct {
        const char* name;
        std::optional<Uuid> tab;
        std::uint64_t card;
        CardIconSource icon;
    } cases[] = {
        {"a folder's application with its window", folder, 1, CardIconSource::savedImage(pages.id)},
        {"a folder's application without a window", folder, notes.id, CardIconSource::savedImage(notes.id)},
        {"a window at a remembered application's path", std::nullopt, 1, CardIconSource::savedImage(pages.id)},
        {"a window of an application not remembered", std::nullopt, 3,
         CardIconSource::runningApplication("com.apple.Safari")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto cards = instance->documentsInSavedSet(c.tab);
        // Found by id through a projection, so the row does not depend on where the card stands in
        // the tab.
        const auto card = std::ranges::find(cards, c.card, &OfficeDocument::id);
        ASSERT_NE(card, cards.end());
        EXPECT_EQ(card->openingIcon, c.icon);
    }
}

TEST_F(SavedSetCardsTest, UnknownKindsGiveNoCardAndOnlyAWindowlessFolderShowsItsPath) {
    // This kind is not one the panel knows. Its reference is skipped without disturbing the cards
    // after it, which keep the folder's order.
    const auto odd = reference(1, "/Users/me/a.xyz", "spreadsheet");
    const auto documents = reference(2, "/Users/me/Документы", "folders");
    const auto sheet = reference(3, "/Users/me/b.xlsx", "excel");
    const auto cards = instance->documentsInSavedSet(folderOf({odd, documents, sheet}));
    ASSERT_EQ(ids(cards), (std::vector<std::uint64_t>{documents.id, sheet.id}));
    EXPECT_EQ(cards[0].folderPath, "/Users/me/Документы");
    EXPECT_FALSE(cards[1].folderPath);
    EXPECT_FALSE(cards[0].savedStatus);  // not resolved yet
}

TEST_F(SavedSetCardsTest, AMissingApplicationIsNamedUnlessAnOpeningNoteOfTheShownTabSaysMore) {
    const auto missing = naming("com.example.gone", "Gone");
    const auto file = reference(1, docx);
    const auto folder = folderOf({file}, {{file.id, missing}});
    const auto other = folderOf({file}, {{file.id, missing}}, "Другая");
    // The lookup has to finish before the cards are built. located() then holds an answer, here
    // that nothing was found, and the card's note is based on it.
    catalog.prepare(*missing.application);
    executor.runUntilIdle();
    ASSERT_TRUE(catalog.located(*missing.application));

    EXPECT_EQ(instance->documentsInSavedSet(folder).at(0).savedNote, L("Приложение не найдено"));
    instance->selectedSavedSetID = folder;
    // Notes are keyed by file id alone, and both folders hold this file. The note must therefore
    // apply to the selected tab only, and the other folder's card still names the missing
    // application.
    instance->savedSetOpenNotes = {{file.id, "Не удалось открыть"}};
    EXPECT_EQ(instance->documentsInSavedSet(folder).at(0).savedNote, "Не удалось открыть");
    EXPECT_EQ(instance->documentsInSavedSet(other).at(0).savedNote, L("Приложение не найдено"));
}

// «Все» lists windows rather than references, so the three remembered files add no cards of their
// own and the result is exactly the two windows.
TEST_F(SavedSetCardsTest, AllMarksWindowsOfAvailableFilesAndFallsBackToThePathOfARemovedImport) {
    const auto shown = reference(1, docx);
    const auto gone = reference(2, "/Users/me/gone.key", "keynote");
    const auto away = reference(3, "/Users/me/away.docx");
    folderOf({shown, gone, away});
    resolve(shown);
    resolve(away, SavedFileStatus::missing);
    auto imported = window(1, OfficeKind::word, docx);
    // The imported id leads to nothing, so the match falls back to the window's path, which finds
    // the first reference.
    imported.importedFileID = fileID(9);  // no such reference
    instance->documents = {imported, window(2, OfficeKind::word, "/Users/me/away.docx")};

    const auto cards = instance->documentsInSavedSet(std::nullopt);
    ASSERT_EQ(ids(cards), (std::vector<std::uint64_t>{1, 2}));
    EXPECT_EQ(cards[0].savedFileID, shown.id);
    EXPECT_FALSE(cards[1].savedFileID);  // only available files mark windows here
}

TEST_F(SavedSetCardsTest, DisabledGroupsAndExcludedApplicationsShowNoCardsInFoldersEither) {
    const auto document = reference(1, docx);
    const auto sheet = reference(2, "/Users/me/b.xlsx", "excel");
    const auto notes = reference(3, "/Applications/Notes.app", "applications", "com.apple.Notes");
    const auto folder = folderOf({document, sheet, notes});
    // The preferences are copied, changed and assigned back as a whole, and so are the group rules
    // below.
    auto preferences = *instance->preferences;
    preferences.setEnabled(false, DocumentGroup::word());
    instance->preferences = preferences;
    auto rules = *groups->rules;
    rules.excludedApplications.insert("com.apple.Notes");
    groups->rules = rules;

    // Each filter removes one card: the Word document goes with its disabled group and Notes with
    // its excluded application, which leaves the sheet. No windows are open, so the filters are
    // shown to act on savedOnly cards too.
    EXPECT_EQ(ids(instance->documentsInSavedSet(folder)), std::vector<std::uint64_t>{sheet.id});
}

TEST_F(SavedSetCardsTest, PresentedGroupsAreTheShownTabsEnabledGroupsInTheInstancesOrder) {
    const auto document = reference(1, docx);
    const auto sheet = reference(2, "/Users/me/b.xlsx", "excel");
    // The sheet is placed before the document on purpose. The expected groups come out with Word
    // first, so their order is the panel's and not that of the folder's files.
    const auto full = folderOf({sheet, document}, {}, "Полная");
    const auto empty = folderOf({}, {}, "Пустая");
    const auto words = folderOf({document}, {}, "Тексты");

    instance->selectedSavedSetID = full;
    EXPECT_EQ(instance->presentedGroups(),
              (std::vector<DocumentGroup>{DocumentGroup::word(), DocumentGroup::tables()}));
    instance->selectedSavedSetID = empty;
    EXPECT_TRUE(instance->presentedGroups().empty());
    auto preferences = *instance->preferences;
    // The last folder holds nothing but a Word document, so disabling that one group leaves the
    // tab with no groups at all.
    preferences.setEnabled(false, DocumentGroup::word());
    instance->preferences = preferences;
    instance->selectedSavedSetID = words;
    EXPECT_TRUE(instance->presentedGroups().empty());
}

TEST_F(SavedSetCardsTest, CardGroupsFollowTheSearchAndTheShownTab) {
    const auto sheet = reference(1, "/Users/me/b.xlsx", "excel");
    const auto folder = folderOf({sheet});
    auto document = window(1, OfficeKind::word, docx);
    document.title = "Отчёт";
    instance->documents = {document, applicationWindow(2, "com.apple.Notes")};

    EXPECT_EQ(instance->cardGroups(),
              (std::vector<DocumentGroup>{DocumentGroup::word(), DocumentGroup::applications()}));
    // A search that matches nothing empties the card groups, but shownDocuments() still counts
    // both windows: the search narrows the cards and not the set beneath them.
    instance->cardSearch = DocumentSearch("нет такого");
    EXPECT_TRUE(instance->cardGroups().empty());
    EXPECT_EQ(instance->shownDocuments().size(), 2u);

    instance->cardSearch = DocumentSearch("");
    // Selecting the folder changes the source of the cards. The open Word window is not in it, so
    // its group disappears and the sheet's group is the one left.
    instance->selectedSavedSetID = folder;
    EXPECT_EQ(ids(instance->cardDocuments(DocumentGroup::tables())), std::vector<std::uint64_t>{sheet.id});
    EXPECT_TRUE(instance->cardDocuments(DocumentGroup::word()).empty());
    EXPECT_EQ(instance->cardGroups(), std::vector<DocumentGroup>{DocumentGroup::tables()});
}

// An id with no folder behind it gives an empty list, so a tab whose folder has just been deleted
// can still be asked for its cards.
TEST_F(SavedSetCardsTest, AFolderThatIsGoneHasNoCards) {
    EXPECT_TRUE(instance->documentsInSavedSet(Uuid::random()).empty());
}

}  // namespace
}  // namespace zorlan
