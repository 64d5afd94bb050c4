/*
 * Checks the actions offered for several selected cards, from working out what the cards have in
 * common to carrying the action out. The capability tests use plain documents. The menu tests
 * select cards on a controller, read the menu as text lines and perform entries by path, also
 * after the state behind the menu has changed. The closing tests send the selection through the
 * confirmation question and on to the windows, and check that a cancelled, outdated or late answer
 * closes nothing.
 */
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Support/MenuModelLines.hpp"
#include "Zorlan/Controls/CardSelectionCapabilities.hpp"
#include "Zorlan/Controls/SelectionCloseConfirmation.hpp"
#include "Zorlan/Groups/ApplicationGroupStore.hpp"
#include "ZorlanTests/Panel/WorkspaceClosingFixture.hpp"
#include "ZorlanTests/SavedSets/SavedCardWorld.hpp"

namespace zorlan {
namespace {

using SelectionLines = std::vector<std::string>;


// Each row lists cards and the five flags expected for them together. A flag holds only if every
// card supports the action, so in a pair one unsuitable card is enough to turn it off; an empty
// selection supports nothing.
TEST(CardSelectionCapabilitiesTest, EachActionNeedsEveryCardToSupportIt) {
    OfficeDocument word;
    word.kind = OfficeKind::word;
    word.fileURL = FileUrl::fromPath("/Users/me/a.docx");
    word.applicationBundleID = "com.microsoft.Word";
    // Copies the base Word card and changes the copy, so a row differs from a fully capable card
    // just by what its lambda does.
    const auto with = [&](auto change) {
        OfficeDocument card = word;
        change(card);
        return card;
    };
    const auto bundle = [](const OfficeDocument& card) { return card.applicationBundleID; };
    using Caps = CardSelectionCapabilities;
    const auto caps = [&](std::vector<OfficeDocument> cards) { return Caps(cards, bundle); };
    // Builds an expected result by overwriting all five flags, so what the constructor computes
    // for no cards does not matter. The order of the arguments is save, close without saving,
    // share, folder, group.
    const auto expect = [](bool save, bool close, bool share, bool folder, bool group) {
        Caps result({}, {});
        result.saveAndClose = save;
        result.closeWithoutSaving = close;
        result.share = share;
        result.addToFolder = folder;
        result.assignGroup = group;
        return result;
    };
    const struct {
        const char* name;
        std::vector<OfficeDocument> cards;
        Caps expected;
    } cases[] = {
        {"nothing selected", {}, expect(false, false, false, false, false)},
        {"Word windows with files", {word, word}, expect(true, true, true, true, true)},
        {"full screen", {word, with([](auto& c) { c.fullScreen = true; })}, expect(false, false, true, true, true)},
        {"a sheet", {word, with([](auto& c) { c.hasSheet = true; })}, expect(false, false, true, true, true)},
        {"saved only", {with([](auto& c) { c.savedOnly = true; })}, expect(false, false, true, true, true)},
        {"a folder", {with([](auto& c) { c.kind = OfficeKind::folders; })}, expect(false, false, false, true, true)},
        {"an application",
         {with([](auto& c) { c.kind = OfficeKind::applications; })},
         expect(false, false, false, true, true)},
        {"a shortcut", {with([](auto& c) { c.isApplicationShortcut = true; })}, expect(false, false, true, true, true)},
        {"an unsaved new document", {with([](auto& c) { c.fileURL.reset(); })}, expect(false, true, false, false, true)},
        {"an unsaved document with a saved id",
         {with([](auto& c) {
             // Differs from the row above by the saved id alone. Without a file URL saving stays
             // off, but the id is enough to turn sharing and adding to a folder on. The number 4
             // has no meaning beyond being set.
             c.fileURL.reset();
             c.savedFileID = 4;
         })},
         expect(false, true, true, true, true)},
        {"a missing file",
         {with([](auto& c) { c.savedStatus = SavedFileStatus::missing; })},
         expect(true, true, false, true, true)},
        {"an available file",
         {with([](auto& c) { c.savedStatus = SavedFileStatus::available; })},
         expect(true, true, true, true, true)},
        {"no bundle id", {word, with([](auto& c) { c.applicationBundleID.reset(); })}, expect(true, true, true, true, false)},
        {"an empty bundle id", {with([](auto& c) { c.applicationBundleID = ""; })}, expect(true, true, true, true, false)},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        EXPECT_EQ(caps(each.cards), each.expected);
    }
    // Together with the missing and available rows above, these statuses show that a known bad
    // file status rules out sharing. The other flags are not checked here.
    for (const auto status : {SavedFileStatus::inTrash, SavedFileStatus::unavailable, SavedFileStatus::replaced})
        EXPECT_FALSE(caps({with([&](auto& c) { c.savedStatus = status; })}).share);
}

// The number passed in is the count shown in the text: alert(3) gives «Документов: 3».
TEST(SelectionCloseConfirmationTest, TheQuestionCountsTheCardsAndReturnAnswersNoButton) {
    const PanelAlert alert = SelectionCloseConfirmation::alert(3);
    EXPECT_EQ(alert.style, PanelAlert::Style::warning);
    EXPECT_EQ(alert.messageText, "Закрыть выбранные без сохранения?");
    EXPECT_EQ(alert.informativeText,
              "Документов: 3. Несохранённые изменения будут потеряны.\n\nУже автоматически сохранённые редактором "
              "изменения останутся в файлах.");
    EXPECT_EQ(alert.buttons, (std::vector<std::string>{"Отмена", "Закрыть без сохранения"}));
    // Button indexes follow the list above: 0 is «Отмена», 1 is «Закрыть без сохранения».
    // Reordering the buttons means changing the destructive index and the Escape answer with them.
    EXPECT_EQ(alert.destructiveButton, std::optional<std::size_t>(1));
    EXPECT_EQ(alert.buttonFor(PanelAlert::Key::escape), std::optional<std::size_t>(0));
    // Return maps to no button at all, so pressing it neither cancels nor discards.
    EXPECT_EQ(alert.buttonFor(PanelAlert::Key::returnKey), std::nullopt);
}

// Two Word windows with files and a folder «Отчёты» holding the first one's saved file.
class SelectionMenuTest : public SavedCardWorld {
public:
    // Has the same path as the first window. The reference is not in the store at the start; the
    // folder test adds it and links the card to it through savedFileID.
    SavedFileReference file = reference(1, "/Users/me/a.docx");
    OfficeDocument first = window(1, OfficeKind::word, "/Users/me/a.docx");
    OfficeDocument second = window(2, OfficeKind::word, "/Users/me/b.docx");

    SelectionMenuTest() {
        first.applicationBundleID = second.applicationBundleID = "com.microsoft.Word";
        instance->documents = {first, second};
        // Sets the controller's own flag and the simulated system permission alike, so that the
        // closing entries start out enabled.
        instance->accessibilityAllowed = true;
        sim.setAccessibilityTrusted(true);
    }

    void select(const std::vector<OfficeDocument>& cards) {
        // Toggling deselects a card that is already selected, so the old selection has to be
        // cleared first. Without this, selecting {first} and then {first, second} would leave just
        // the second.
        instance->clearCardSelection();
        for (const auto& card : cards) instance->toggleCardSelection(card);
    }
    // Builds a new menu at each call, so the lines reflect the state at that moment. Tests that
    // need an older snapshot keep a MenuModel instead.
    SelectionLines top() { return menuLines(instance->selectedCardsMenu().items); }
};

TEST_F(SelectionMenuTest, WordWindowsWithFilesOfferEveryActionAndTheShareAfterASeparator) {
    select({first, second});
    EXPECT_EQ(top(), (SelectionLines{"Сохранить и закрыть", "Закрыть без сохранения…", "Добавить в группу ▸",
                                     "Добавить в папку ▸", "—", "Поделиться…"}));
    const MenuModel menu = instance->selectedCardsMenu();
    const auto groups = menuLines(menuEntry(menu, "Добавить в группу").submenu);
    // Stops the test before the fixed indexes and size() - 2 below could read outside the list.
    ASSERT_GE(groups.size(), 5u);
    EXPECT_EQ(groups[0], "Для всех карточек этих программ off");
    EXPECT_EQ(groups[1], "—");
    EXPECT_EQ(groups[2], "Автоматически");
    EXPECT_EQ(groups[groups.size() - 2], "—");
    EXPECT_EQ(groups.back(), "Новая группа…");
    // Five lines surround the groups: the disabled heading, a separator, «Автоматически», another
    // separator and «Новая группа…». With 4 configurable groups the submenu would have 9 lines.
    EXPECT_EQ(groups.size(), instance->configurableGroups().size() + 5);
    // The store has no folders here, so the entry for a new one stands alone, without a separator.
    EXPECT_EQ(menuLines(menuEntry(menu, "Добавить в папку").submenu), (SelectionLines{"Новая папка…"}));
}

// Two different reasons lead to two different results: an action the cards do not support is
// absent, while one they support but the panel cannot carry out at the moment is listed as off.
TEST_F(SelectionMenuTest, WhatTheSelectionCannotDoIsLeftOutAndWhatThePanelCannotDoNowIsOff) {
    // A window without a file can be closed without saving and grouped. Saving, sharing and
    // folders drop out for the whole pair, although the first card supports them.
    auto unsaved = window(3, OfficeKind::word, std::nullopt);
    unsaved.applicationBundleID = "com.microsoft.Word";
    instance->documents = {first, unsaved};
    select({first, unsaved});
    EXPECT_EQ(top(), (SelectionLines{"Закрыть без сохранения…", "Добавить в группу ▸"}));

    auto tile = applicationWindow(5, "com.apple.Notes");
    instance->documents = {tile};
    select({tile});
    EXPECT_EQ(top(), (SelectionLines{"Добавить в группу ▸"}));

    instance->documents = {first, second};
    select({first, second});
    // The selection is the same as in the full menu, so no entry disappears. The two closing
    // entries turn off, and those that do not need this permission stay on.
    instance->accessibilityAllowed = false;
    EXPECT_EQ(top(), (SelectionLines{"Сохранить и закрыть off", "Закрыть без сохранения… off", "Добавить в группу ▸",
                                     "Добавить в папку ▸", "—", "Поделиться…"}));
    instance->accessibilityAllowed = true;
    makeStoreReadOnly();
    instance->documents = {first, second};
    instance->accessibilityAllowed = true;
    select({first, second});
    EXPECT_EQ(menuLines(instance->selectedCardsMenu().items)[3], "Добавить в папку off ▸");
}

TEST_F(SelectionMenuTest, NothingInCommonSaysSoAndAShareAloneHasNoSeparator) {
    // An application without a bundle id can be neither closed, shared, grouped nor added; an unsaved window has
    // no file for a folder.
    OfficeDocument tile = applicationWindow(6, "");
    OfficeDocument unsaved = window(7, OfficeKind::word, std::nullopt);
    instance->documents = {tile, unsaved};
    select({tile, unsaved});
    // With nothing in common the menu still gets one disabled line explaining this, instead of
    // being empty.
    EXPECT_EQ(top(), (SelectionLines{"Нет общих действий off"}));

    // Full screen rules out both closing entries while the file can still be shared. The checks
    // look at the two ends of the menu: the share comes last, and no separator comes first.
    OfficeDocument fullScreen = window(8, OfficeKind::pdf, "/Users/me/c.pdf");
    fullScreen.fullScreen = true;
    instance->documents = {fullScreen};
    select({fullScreen});
    const SelectionLines shown = top();
    EXPECT_EQ(shown.back(), "Поделиться…");
    EXPECT_NE(shown.front(), "—");
}

TEST_F(SelectionMenuTest, AFolderHoldingEveryCardIsListedButOff) {
    // Asserted because the lines below need the folder to exist. The write goes directly to the
    // repository, and the store is then published by hand.
    ASSERT_TRUE(store->repository().add({file}, folderOf({}, {}, "Отчёты"), {}).has_value());
    store->publish();
    first.savedFileID = file.id;
    // The controller holds copies of the cards, so they are assigned again after first received
    // its savedFileID.
    instance->documents = {first, second};
    // The first card alone is already in «Отчёты», so adding it would change nothing and the
    // folder is off. With the second card, which is not in it, the same folder becomes available.
    select({first});
    auto shownFolders = menuLines(menuEntry(instance->selectedCardsMenu(), "Добавить в папку").submenu);
    EXPECT_EQ(shownFolders, (SelectionLines{"Отчёты off", "—", "Новая папка…"}));
    select({first, second});
    shownFolders = menuLines(menuEntry(instance->selectedCardsMenu(), "Добавить в папку").submenu);
    EXPECT_EQ(shownFolders, (SelectionLines{"Отчёты", "—", "Новая папка…"}));
}

// A menu is a snapshot of the selection. Each case builds it, changes something, performs the old
// entry and expects no write; the undo restores the state for the next case.
TEST_F(SelectionMenuTest, AChoiceActsOnlyWhileTheSnapshotStillHoldsAndThePanelIsFree) {
    const auto automaticPath = [](const MenuModel& menu) { return *menu.find("Автоматически"); };
    int saves = 0;
    // Counts publications of the rules, which is how the test sees whether a choice was carried
    // out.
    const Subscription counting = groups->rules.onChange([&](const auto&) { ++saves; });
    const struct {
        const char* name;
        std::function<void()> change;
        std::function<void()> undo;
    } cases[] = {
        {"the selection changed", [&] { select({first}); }, [&] { select({first, second}); }},
        {"resizing", [&] { instance->resizingPanel = true; }, [&] { instance->resizingPanel = false; }},
        {"busy", [&] { instance->preparingSelectedFiles = true; }, [&] { instance->preparingSelectedFiles = false; }},
        {"unavailable", [&] { instance->workspaceAvailable = false; }, [&] { instance->workspaceAvailable = true; }},
    };
    // Gives «Автоматически» something to remove. Without an assignment for Word, a choice that
    // wrongly went through might change nothing and go unnoticed.
    ASSERT_TRUE(groups->update([](ApplicationGroupRules& rules) {
        rules.assign("com.microsoft.Word", DocumentGroup::tables());
    }));
    // The assignment above was itself counted, so the counter starts again here.
    saves = 0;
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        select({first, second});
        const MenuModel menu = instance->selectedCardsMenu();
        each.change();
        // perform() returns true even when the choice is dropped, so its result says nothing about
        // the effect; the unchanged save count does.
        EXPECT_TRUE(menu.perform(automaticPath(menu)));
        EXPECT_EQ(saves, 0);
        each.undo();
    }
    // The counterpart of the cases above: the same choice with nothing changed in between does
    // write once and removes the assignment. It shows that the zeros came from the changes and not
    // from a wrong path.
    select({first, second});
    const MenuModel menu = instance->selectedCardsMenu();
    ASSERT_TRUE(menu.perform(automaticPath(menu)));
    EXPECT_EQ(saves, 1);
    EXPECT_FALSE(groups->rules->assignments.contains("com.microsoft.Word"));

    // Gone with the panel: nothing happens.
    instance.reset();
    // The menu outlives the controller, so its action has to notice that the controller is gone
    // rather than use it. perform() still returns true.
    EXPECT_TRUE(menu.perform(automaticPath(menu)));
    EXPECT_EQ(saves, 1);
}

TEST_F(SelectionMenuTest, AssigningWritesEveryApplicationInOneSaveAndAFailedSaveIsANotice) {
    int saves = 0;
    const Subscription counting = groups->rules.onChange([&](const auto&) { ++saves; });
    // Two applications, one publication: both assignments must go into a single update, otherwise
    // saves would be 2.
    instance->assignSelectedApplications({"com.microsoft.Word", "com.apple.TextEdit"}, DocumentGroup::text());
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(groups->rules->assignments.at("com.apple.TextEdit"), DocumentGroup::text());
    EXPECT_EQ(groups->rules->assignments.at("com.microsoft.Word"), DocumentGroup::text());
    // An empty list must not cause a write, so the count stays at 1.
    instance->assignSelectedApplications({}, std::nullopt);
    EXPECT_EQ(saves, 1);

    // The directory is emptied and a directory is put under the name of the rules file, so that
    // saving the rules fails.
    std::filesystem::remove_all(folder.path());
    std::filesystem::create_directories(folder.path());
    std::filesystem::create_directory(folder.path() / "ApplicationGroups.json");  // a folder in place of the file
    instance->assignSelectedApplications({"com.microsoft.Word"}, std::nullopt);
    ASSERT_TRUE(instance->operationNotice->has_value());
    EXPECT_EQ((*instance->operationNotice)->title, "Группы не сохранены");
    EXPECT_TRUE((*instance->operationNotice)->warning);
    // The failed removal must not show in memory either: Word keeps the group from the last
    // successful save.
    EXPECT_EQ(groups->rules->assignments.at("com.microsoft.Word"), DocumentGroup::text());
}

// Two Excel windows on the panel's desktop, selected; closing goes through scripted drivers.
class SelectionCloseTest : public ClosingWorld {
public:
    std::vector<OfficeDocument> cards;

    // The base SetUp has to run first, since everything after it works on the objects it prepares.
    // The first argument of addDocument is the number that the tests later pass to exists().
    void SetUp() override {
        ClosingWorld::SetUp();
        instance->accessibilityAllowed = true;
        addDocument(7, 20, "Budget.xlsx", "/Users/anna/Budget.xlsx");
        addDocument(8, 20, "Plan.xlsx", "/Users/anna/Plan.xlsx");
        track();
        for (const auto& card : *instance->documents) instance->toggleCardSelection(card);
        // A copy of the selection as it stands now. Tests pass it to closeSelectedCards() and may
        // change the live selection afterwards, which is how an outdated request is made.
        cards = instance->selectedCards();
        ASSERT_EQ(cards.size(), 2u);
    }
    // Dereferences the result of the search without a check, so the title has to be in the menu.
    MenuPath pathOf(const MenuModel& menu, const std::string& title) { return *menu.find(title); }
};

TEST_F(SelectionCloseTest, DiscardingAsksOnceAndClosesBothOnlyAfterTheDestructiveAnswer) {
    const MenuModel menu = instance->selectedCardsMenu();
    ASSERT_TRUE(menu.perform(pathOf(menu, "Закрыть без сохранения…")));
    ASSERT_EQ(closeConfirmations.made.size(), 1u);
    auto& asked = *closeConfirmations.made.back();
    EXPECT_EQ(asked.count, 2u);
    EXPECT_EQ(asked.shownOn.size(), 1u);
    // The controller holds on to the confirmation while the question is open, and this is what
    // makes the second request below ask nothing new.
    EXPECT_TRUE(instance->selectionCloseConfirmation);

    // A second request while it is open asks nothing more.
    instance->closeSelectedCards(cards, DocumentCloseMode::discarding);
    EXPECT_EQ(closeConfirmations.made.size(), 1u);

    asked.answer(true);
    // Released as soon as the answer arrives, before the closing has finished, so a later request
    // could ask again.
    EXPECT_FALSE(instance->selectionCloseConfirmation);
    finish();
    EXPECT_FALSE(exists(7));
    EXPECT_FALSE(exists(8));
    EXPECT_TRUE(instance->selectedCardKeys->empty());
}

// Two ways for a question to end without closing: a refusal, and a consent that no longer fits the
// selection.
TEST_F(SelectionCloseTest, CancellingOrChangingTheSelectionFirstClosesNothing) {
    instance->closeSelectedCards(cards, DocumentCloseMode::discarding);
    closeConfirmations.made.back()->answer(false);
    EXPECT_FALSE(instance->selectionCloseConfirmation);
    executor.runUntilIdle();
    EXPECT_FALSE(*instance->closingDocuments);

    instance->closeSelectedCards(cards, DocumentCloseMode::discarding);
    // The refused question was released, so the same request now creates a second one.
    ASSERT_EQ(closeConfirmations.made.size(), 2u);
    // Toggling takes the first card out of the selection. The consent was asked for two cards and
    // one is left, so a positive answer must close neither of them, not just the remaining one.
    instance->toggleCardSelection(cards.front());
    closeConfirmations.made.back()->answer(true);
    executor.runUntilIdle();
    EXPECT_FALSE(*instance->closingDocuments);
    EXPECT_TRUE(journal->empty());
    EXPECT_TRUE(exists(7));
    EXPECT_TRUE(exists(8));
}

TEST_F(SelectionCloseTest, StoppingLetsGoOfTheOpenQuestionTheSelectionAndTheSettingsWindow) {
    instance->closeSelectedCards(cards, DocumentCloseMode::discarding);
    ASSERT_EQ(closeConfirmations.made.size(), 1u);
    instance->showSettings();
    ASSERT_EQ(settingsWindows.size(), 1u);
    // The window a folder's card was last opened in.
    SavedCardWindowSelection opened;
    opened.documentID = 5;
    opened.windowID = 7;
    // Stores one entry under a random folder id, so that the emptiness checked after stop() means
    // it was cleared and not that it had been empty from the start.
    instance->savedSetOpenSelections.modify([&](auto& folders) { folders[Uuid::random()][1] = opened; });

    instance->stop();
    EXPECT_FALSE(instance->selectionCloseConfirmation);
    // A count of 1 means the fixture's own list is the sole remaining owner, so the controller
    // kept no reference to the question.
    EXPECT_EQ(closeConfirmations.made.front().use_count(), 1) << "let go, the question's window closes unanswered";
    EXPECT_TRUE(instance->selectedCardKeys->empty());
    EXPECT_TRUE(instance->savedSetOpenSelections->empty());
    EXPECT_EQ(settingsWindows.front()->closes, 1);
    EXPECT_FALSE(settingsWindows.front()->shown);

    // Even an answer that still came closes nothing.
    closeConfirmations.made.front()->answer(true);
    // The fixture still holds the question and can answer it after stop(). The callback must then
    // find nothing to act on.
    executor.runUntilIdle();
    EXPECT_TRUE(journal->empty());
    EXPECT_TRUE(exists(7));
}

TEST_F(SelectionCloseTest, SavingClosesAtOnceAndNeedsAccessibility) {
    // Withdraws the simulated system permission and leaves the controller's accessibilityAllowed
    // as SetUp set it. The request must still be refused.
    sim.setAccessibilityTrusted(false);
    instance->closeSelectedCards(cards, DocumentCloseMode::saving);
    EXPECT_FALSE(*instance->closingDocuments);
    sim.setAccessibilityTrusted(true);
    instance->closeSelectedCards(cards, DocumentCloseMode::saving);
    // Checked without running the executor: saving starts the closing within the call itself, and
    // no confirmation is created, because nothing is discarded.
    EXPECT_TRUE(*instance->closingDocuments);
    EXPECT_TRUE(closeConfirmations.made.empty());
    finish();
    EXPECT_FALSE(exists(7));
    EXPECT_FALSE(exists(8));
}

}  // namespace
}  // namespace zorlan
