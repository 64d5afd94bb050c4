/*
 * Runs the closing of several cards as one batch, from the request to the notice that sums it up.
 * closeGroup picks the group's cards and starts at once when saving, but asks on a sheet first
 * when discarding; runCloseGroup takes the card ids directly, so a test can name targets itself.
 * The scripted drivers note their steps in journal, can be slowed by stepTime and fail where
 * failures says so. After finish() a test compares the notice with the windows that still exist.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "WorkspaceClosingFixture.hpp"
#include "Zorlan/Groups/ApplicationGroupStore.hpp"

namespace zorlan {
namespace {

using GroupCloseTest = ClosingWorld;

// Lets a test build a world for each table case, since a batch closes windows that the next case
// needs. The empty TestBody only makes the class concrete; SetUp has to be called by hand.
class SeparateClosingWorld final : public ClosingWorld {
    void TestBody() override {}
};

const DocumentGroup& tables() {
    return DocumentGroup::tables();
}

TEST_F(GroupCloseTest, CardsThatCannotBeClosedInABatchLeaveTheGroupAlone) {
    addDocument(7, 20, "Budget.xlsx", "/Users/anna/Budget.xlsx");
    const std::uint64_t id = track().at(7);
    const struct {
        const char* name;
        std::function<void(OfficeDocument&)> change;
    } cases[] = {
        {"saved only", [](OfficeDocument& card) { card.savedOnly = true; }},
        {"full screen", [](OfficeDocument& card) { card.fullScreen = true; }},
        {"application shortcut", [](OfficeDocument& card) { card.isApplicationShortcut = true; }},
    };
    for (const auto& c : cases) {
        // A batch started by mistake would show differently in each mode: discarding would put up
        // a sheet, saving would raise closingDocuments and write to the journal. Both are tried,
        // and all the signs are checked.
        for (const DocumentCloseMode mode : {DocumentCloseMode::saving, DocumentCloseMode::discarding}) {
            SCOPED_TRACE(c.name);
            OfficeDocument card = cardOf(id);
            c.change(card);
            // The list is replaced by a changed copy of the card, so the flag under test is the
            // only thing that sets it apart from one that could be closed.
            instance->documents = std::vector<OfficeDocument>{card};
            instance->closeGroup(tables(), mode);
            executor.runUntilIdle();
            EXPECT_TRUE(alerts->sheets.empty());
            EXPECT_FALSE(*instance->closingDocuments);
            EXPECT_FALSE(instance->operationNotice->has_value());
            EXPECT_TRUE(journal->empty());
        }
    }
}

TEST_F(GroupCloseTest, DiscardingAsksFirstInTheWordsOfTheSearch) {
    const struct {
        const char* name;
        // "Q1" is in the titles of windows 7 and 8 but not of 9, so the question counts 2
        // documents with the search and 3 without it. The wording changes as well, from the whole
        // group to the documents found.
        std::string search;
        const char* question;
        const char* count;
        const char* done;
        const char* detail;
    } cases[] = {
        {"with a search", "Q1", "Закрыть найденные документы «Таблицы» без сохранения?",
         "Документов: 2. Несохранённые изменения будут потеряны.", "Найденные документы «Таблицы» закрыты",
         "Закрыто без сохранения: 2."},
        {"without search or folder tab", "", "Закрыть группу «Таблицы» без сохранения?",
         "Документов: 3. Несохранённые изменения будут потеряны.", "Группа «Таблицы» закрыта",
         "Закрыто без сохранения: 3."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SeparateClosingWorld world;
        world.SetUp();
        // These names hide the fixture's own members, so the lines below act on the separate world
        // and not on the one gtest has set up.
        auto& instance = world.instance;
        auto& alerts = world.alerts;
        world.addDocument(7, 20, "Budget Q1.xlsx", "/Users/anna/Budget.xlsx");
        world.addDocument(8, 70, "Plan Q1.numbers", "/Users/anna/Plan.numbers");
        world.addDocument(9, 70, "Plan Q2.numbers", "/Users/anna/Plan2.numbers");
        world.track();
        if (!c.search.empty()) instance->setSearchQuery(c.search);
        instance->closeGroup(tables(), DocumentCloseMode::discarding);
        ASSERT_EQ(alerts->sheets.size(), 1u);
        const PanelAlert& alert = alerts->sheets.front().alert;
        EXPECT_EQ(alerts->sheets.front().panel, instance->panel.get());
        EXPECT_EQ(alert.style, PanelAlert::Style::warning);
        EXPECT_EQ(alert.messageText, c.question);
        EXPECT_EQ(alert.informativeText, c.count);
        EXPECT_EQ(alert.buttons, (std::vector<std::string>{"Отмена", "Закрыть без сохранения"}));
        // Buttons are counted from 0 here, so 1 is the one that discards and 0 is cancel.
        EXPECT_EQ(alert.destructiveButton, std::optional<std::size_t>(1));
        // As the selection's question: Escape cancels, and no key discards.
        EXPECT_EQ(alert.buttonFor(PanelAlert::Key::escape), std::optional<std::size_t>(0));
        EXPECT_EQ(alert.buttonFor(PanelAlert::Key::returnKey), std::nullopt);
        EXPECT_FALSE(*instance->closingDocuments);  // nothing changes while the question is open

        // AppKit numbers alert responses from 1000 in the order of the buttons, so 1001 is the
        // second one, which discards.
        alerts->answer(1001);
        world.finish();
        ASSERT_TRUE(instance->operationNotice->has_value());
        EXPECT_EQ((*instance->operationNotice)->title, c.done);
        EXPECT_EQ((*instance->operationNotice)->detail, c.detail);
        EXPECT_FALSE(world.exists(7));
        EXPECT_FALSE(world.exists(8));
        // Window 9 does not match the search, so it survives that case and is closed in the one
        // without a search.
        EXPECT_EQ(world.exists(9), !c.search.empty());
    }
}

TEST_F(GroupCloseTest, AKeynoteCardAddsItsParagraphToTheQuestion) {
    addDocument(7, 80, "Talk.key", "/Users/anna/Talk.key");
    track();
    // Discarding cannot take back what Keynote has already saved by itself, so a second paragraph
    // follows the usual count, after an empty line.
    instance->closeGroup(DocumentGroup::presentations(), DocumentCloseMode::discarding);
    ASSERT_EQ(alerts->sheets.size(), 1u);
    EXPECT_EQ(alerts->sheets.front().alert.informativeText,
              "Документов: 1. Несохранённые изменения будут потеряны.\n\nУже автоматически сохранённые изменения "
              "Keynote останутся в файле.");
}

TEST_F(GroupCloseTest, OnlyTheDestructiveAnswerCloses) {
    addDocument(7, 20, "Budget.xlsx", "/Users/anna/Budget.xlsx");
    track();
    // 1000 is the cancel button; 1002 belongs to no button, as the alert has only 1000 and 1001.
    // Neither may close anything, which is why one card serves both rounds.
    for (const long response : {1000L, 1002L}) {
        SCOPED_TRACE(response);
        instance->closeGroup(tables(), DocumentCloseMode::discarding);
        alerts->answer(response);
        executor.runUntilIdle();
        EXPECT_FALSE(*instance->closingDocuments);
        EXPECT_FALSE(instance->operationNotice->has_value());
        EXPECT_TRUE(journal->empty());
        EXPECT_TRUE(exists(7));
    }
}

TEST_F(GroupCloseTest, SavingClosesAtOnceShowsProgressAndLaysTheWindowsOutAfterwards) {
    // Gives the driver steps a length, so that the batch is still running when the second close is
    // tried 0.05 s later.
    stepTime = 0.1;
    addDocument(7, 20, "A.xlsx", "/Users/anna/A.xlsx");
    addDocument(8, 20, "B.xlsx", "/Users/anna/B.xlsx");
    addDocument(9, 70, "C.numbers", "/Users/anna/C.numbers");
    track();
    // An old notice and an old message are planted so that their clearing at the start of the
    // batch can be seen.
    OperationNotice earlier;
    earlier.title = "earlier";
    instance->operationNotice = earlier;
    instance->message = "earlier";
    // Both values are set to the opposite of what the batch has to leave behind, so the checks at
    // the end cannot pass on leftovers.
    instance->settleUntil = uptime() + 100;
    instance->needsWindowLayout = false;
    std::vector<std::string> progress;
    const auto subscription =
        instance->saveCloseProgress.onChange([&](const std::string& text) { progress.push_back(text); });

    instance->closeGroup(tables(), DocumentCloseMode::saving);
    EXPECT_TRUE(alerts->sheets.empty());
    EXPECT_TRUE(*instance->closingDocuments);
    EXPECT_FALSE(instance->operationNotice->has_value());
    EXPECT_FALSE(instance->message->has_value());
    // Already set when closeGroup returns, before the executor has run any driver step.
    EXPECT_EQ(*instance->saveCloseProgress, "Проверка Таблицы…");
    EXPECT_FALSE(panelOf(*instance).isButtonEnabled(WorkspacePanel::Button::close));

    // While the batch runs, another close is not started.
    executor.advance(0.05);
    instance->closeGroup(tables(), DocumentCloseMode::saving);
    // Closing a single card is held off by the same flag as a second batch: closingDocuments is
    // up, so requestingDocumentClose stays down.
    instance->closeDocument(instance->documents->front().id);
    EXPECT_FALSE(*instance->requestingDocumentClose);

    // The number of passes is taken at the moment the notice changes. A higher number after
    // finish() then means that a pass followed the notice and not merely the closing of the
    // windows.
    std::size_t passesAtNotice = 0;
    const auto noticed = instance->operationNotice.onChange(
        [&](const std::optional<OperationNotice>&) { passesAtNotice = passes(*instance); });
    finish();
    EXPECT_EQ(progress, (std::vector<std::string>{"Проверка Таблицы…", "Таблицы: 0 из 3", "Таблицы: 1 из 3",
                                                  "Таблицы: 2 из 3", "Таблицы: 3 из 3", ""}));
    ASSERT_TRUE(instance->operationNotice->has_value());
    EXPECT_EQ((*instance->operationNotice)->title, "Группа «Таблицы» закрыта");
    EXPECT_EQ((*instance->operationNotice)->detail, "Сохранено и закрыто: 3.");
    EXPECT_FALSE((*instance->operationNotice)->warning);
    EXPECT_FALSE((*instance->operationNotice)->needsAutomation);
    EXPECT_TRUE(instance->saveCloseTask.isEmpty());
    EXPECT_TRUE(panelOf(*instance).isButtonEnabled(WorkspacePanel::Button::close));
    EXPECT_EQ(instance->settleUntil, WorkspaceController::distantPast);
    EXPECT_TRUE(instance->needsWindowLayout);
    EXPECT_GT(passes(*instance), passesAtNotice);  // a pass right after the notice
    // Two entries for each of the three windows make 6; a second batch started by the repeated
    // click would have added more.
    EXPECT_EQ(journal->size(), 6u);                  // three prepares and three closes, one batch
}

TEST_F(GroupCloseTest, TheTablesGroupTakesItsKindsDriversByKindAlone) {
    addDocument(7, 20, "A.xlsx", "/Users/anna/A.xlsx");
    addDocument(8, 70, "B.numbers", "/Users/anna/B.numbers");
    const auto ids = track();
    // Numbers now belongs to the presentations: its card is no longer the tables' to close.
    ASSERT_TRUE(groups->update([](ApplicationGroupRules& rules) {
        // The rule changes after track(), so both ids are still known while window 8's card has
        // already left the tables.
        rules.assign("com.apple.iWork.Numbers", DocumentGroup::presentations());
    }));
    // Naming both ids skips the choice that closeGroup would make from its cards, so the batch
    // itself has to notice that window 8 no longer belongs to the group.
    ASSERT_TRUE(instance->runCloseGroup(tables(), {ids.at(7), ids.at(8)}, DocumentCloseMode::saving, false));
    finish();
    // Nothing from Numbers is in the journal: its card was turned away before any driver was asked
    // to prepare it, and Excel's was closed regardless.
    EXPECT_EQ(*journal, (std::vector<std::string>{"excel prepare " + std::to_string(ids.at(7)),
                                                  "excel closeSaving " + std::to_string(ids.at(7))}));
    EXPECT_TRUE(exists(8));
    EXPECT_EQ((*instance->operationNotice)->title, "Часть группы «Таблицы» осталась открыта");
    EXPECT_EQ((*instance->operationNotice)->detail, "Сохранено и закрыто: 1. Не удалось закрыть: 1.");
    EXPECT_TRUE((*instance->operationNotice)->warning);
    // Drivers are made for the kinds that have one: the eight Apple-event kinds and the editor's.
    EXPECT_EQ(std::count(driverRequests.begin(), driverRequests.end(), OfficeKind::folders), 0);
    EXPECT_EQ(std::count(driverRequests.begin(), driverRequests.end(), OfficeKind::applications), 0);
    // The editor's driver is made once although the batch holds no editor card, so drivers do not
    // depend on which cards are to be closed.
    EXPECT_EQ(std::count(driverRequests.begin(), driverRequests.end(), OfficeKind::sublime), 1);
}

TEST_F(GroupCloseTest, ACancelledBatchReportsWhatItLeftOpen) {
    stepTime = 0.5;
    addDocument(7, 20, "A.xlsx", "/Users/anna/A.xlsx");
    addDocument(8, 20, "B.xlsx", "/Users/anna/B.xlsx");
    track();
    instance->closeGroup(tables(), DocumentCloseMode::saving);
    executor.advance(0.6);  // the first is prepared and closed, the second is being prepared
    // Cancelling does not undo what is done: the first window stays closed and is counted as
    // saved. The second, caught while being prepared, is reported as left open and not as one that
    // failed to close.
    instance->saveCloseTask.cancel();
    finish();
    ASSERT_TRUE(instance->operationNotice->has_value());
    EXPECT_EQ((*instance->operationNotice)->title, "Закрытие группы «Таблицы» остановлено");
    EXPECT_EQ((*instance->operationNotice)->detail, "Сохранено и закрыто: 1. Остались открыты: 1.");
    EXPECT_TRUE((*instance->operationNotice)->warning);
    EXPECT_TRUE(exists(8));
}

TEST_F(GroupCloseTest, ThePermissionNoticeNamesTheApplicationThatRefused) {
    addDocument(7, 20, "A.xlsx", "/Users/anna/A.xlsx");
    sim.addChild(7, "AXSheet");  // skipped: a sheet is open
    addDocument(8, 70, "B.numbers", "/Users/anna/B.numbers");
    addDocument(9, 20, "C.xlsx", "/Users/anna/C.xlsx");
    const auto ids = track();
    // Failures are looked up by kind and then by card id, so only this card's driver refuses; the
    // Excel cards have no failure set.
    failures[OfficeKind::numbers][ids.at(8)] = SaveCloseError::of(SaveCloseFailure::permissionRequired);
    // The ids are taken in this order. Window 7 is skipped for its sheet, the refusal at 8 ends
    // the batch, and 9 is not tried although its driver would close it. All three therefore count
    // as left open: 0 closed, 3 open.
    ASSERT_TRUE(
        instance->runCloseGroup(tables(), {ids.at(7), ids.at(8), ids.at(9)}, DocumentCloseMode::saving, false));
    finish();
    ASSERT_TRUE(instance->operationNotice->has_value());
    // The first star reads the observable, the second the optional inside it, which the assertion
    // above has shown to be filled.
    const OperationNotice& notice = **instance->operationNotice;
    EXPECT_EQ(notice.title, "Нужен доступ к Numbers");
    EXPECT_EQ(notice.detail,
              "Разрешите Zorlan управлять Numbers в разделе «Автоматизация». Сохранено и закрыто: 0. Остались "
              "открыты: 3.");
    EXPECT_TRUE(notice.warning);
    // Set only for a missing permission here; a batch that ends normally leaves it false, as the
    // saving test checks.
    EXPECT_TRUE(notice.needsAutomation);
    EXPECT_TRUE(exists(9));  // the batch stopped at the refusal
}

TEST_F(GroupCloseTest, ABatchWithoutGroupIsTitledSelectedDocumentsAndLeavesUndrivenWindowsOpen) {
    addDocument(7, 20, "A.xlsx", "/Users/anna/A.xlsx");
    addDocument(8, 20, "B.xlsx", "/Users/anna/B.xlsx");
    addDocument(9, 50, "C.txt", "/Users/anna/C.txt");
    sim.addApplication(90, "com.example.Notes", "Notes");
    addDocument(10, 90, "Notes", std::nullopt);  // an application window: no driver serves its kind
    const auto ids = track();
    // Secures what the test rests on: a window without a document from an application the panel
    // has no kind for is tracked as applications, the kind without a driver.
    ASSERT_EQ(instance->currentRecords.at(ids.at(10)).kind, OfficeKind::applications);
    std::vector<std::string> progress;
    const auto subscription =
        instance->saveCloseProgress.onChange([&](const std::string& text) { progress.push_back(text); });
    // Called directly, a discarding batch starts without a question; the sheet belongs to
    // closeGroup. Without a group the cards may also be of different kinds.
    instance->runCloseGroup(std::nullopt, {ids.at(7), ids.at(8), ids.at(9), ids.at(10)},
                            DocumentCloseMode::discarding, true);
    finish();
    EXPECT_EQ(progress.front(), "Проверка Выбранные документы…");
    EXPECT_NE(std::find(progress.begin(), progress.end(), "Выбранные документы: 1 из 4"), progress.end());
    EXPECT_EQ((*instance->operationNotice)->title, "Часть выбранных документов осталась открыта");
    // All four cards are accounted for: 3 closed by their drivers and 1 counted as failed because
    // no driver serves it. Having no driver does not stop the batch.
    EXPECT_EQ((*instance->operationNotice)->detail, "Закрыто без сохранения: 3. Не удалось закрыть: 1.");
    EXPECT_TRUE(exists(10));
}

// Numbers' window 7 changes after the batch was planned; Excel's window 8 is closed all the same.
TEST_F(GroupCloseTest, ATargetThatChangedAfterPlanningStaysOpenAndSaysWhy) {
    const struct {
        const char* name;
        std::function<void(mac::SimulatedMac&)> change;
        // The trace line expected for the refusal. A new case has to fill it in, because the last
        // check dereferences it.
        std::optional<std::string> line;
    } cases[] = {
        {"moved to another desktop", [](mac::SimulatedMac& mac) { mac.window(7).spaces = {102}; },
         "Close refused: workspace trusted=true active=true panel=101 target=102 expected=101"},
        {"a modal dialog", [](mac::SimulatedMac& mac) { mac.window(7).modal = true; },
         "Close refused: snapshotComplete=true modal=true"},
        {"another file shown",
         [](mac::SimulatedMac& mac) { mac.window(7).document = mac::Value(mac::Url{"file:///Users/anna/Other.numbers"}); },
         "Close refused: target identity or membership changed provider=numbers"},
        {"vanished", [](mac::SimulatedMac& mac) { mac.removeWindow(7); },
         "Close refused: workspace trusted=true active=true panel=101 target=0 expected=101"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SeparateClosingWorld world;
        world.SetUp();
        world.addDocument(7, 70, "A.numbers", "/Users/anna/A.numbers");
        world.addDocument(8, 20, "B.xlsx", "/Users/anna/B.xlsx");
        const auto ids = world.track();
        ASSERT_TRUE(world.instance->runCloseGroup(tables(), {ids.at(7), ids.at(8)}, DocumentCloseMode::saving, false));
        // runCloseGroup has returned with the targets planned, but the executor has not run yet.
        // The change falls into that gap, so it is caught only if the batch looks at each target
        // again before closing it.
        c.change(world.sim);
        world.finish();
        EXPECT_FALSE(world.exists(8));
        EXPECT_EQ((*world.instance->operationNotice)->detail, "Сохранено и закрыто: 1. Не удалось закрыть: 1.");
        const auto lines = world.saveCloseLines();
        // Only the refused target leaves a line; window 8 is closed without one.
        ASSERT_EQ(lines.size(), 1u);
        // The line names the check that failed. A window that moved shows target=102 against
        // expected=101, while one that vanished has no desktop left and shows target=0.
        EXPECT_EQ(lines.front(), *c.line);
    }
}

TEST_F(GroupCloseTest, TwoWindowsOnOneFileAreNeitherClosedNorReported) {
    addDocument(7, 20, "A.xlsx", "/Users/anna/A.xlsx");
    // Same title and same path as window 7, so the file alone does not tell the two cards apart.
    addDocument(8, 20, "A.xlsx", "/Users/anna/A.xlsx");
    const auto ids = track();
    ASSERT_TRUE(instance->runCloseGroup(tables(), {ids.at(7), ids.at(8)}, DocumentCloseMode::saving, false));
    finish();
    EXPECT_TRUE(exists(7));
    EXPECT_TRUE(exists(8));
    EXPECT_TRUE(journal->empty());
    // Unlike a target that changed after planning, the pair leaves no trace line. Only the notice
    // mentions them, by counting both as not closed.
    EXPECT_TRUE(saveCloseLines().empty());
    EXPECT_EQ((*instance->operationNotice)->detail, "Сохранено и закрыто: 0. Не удалось закрыть: 2.");
}

}  // namespace
}  // namespace zorlan
