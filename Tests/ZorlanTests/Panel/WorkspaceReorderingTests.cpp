/*
 * Exercises moving cards and card groups in the workspace: by drop, by keyboard step, in the
 * common list and inside a saved folder, along with the rules that allow or refuse a move. The
 * tests fill the controller's published state by hand, call one operation, and then compare the
 * cards shown, the stored order, the notice and the captured log. With a folder selected, the same
 * reorder call changes the folder's files instead of the window cards. The second fixture adds a
 * mixed group of documents, application windows and a shortcut for the drag rules.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ZorlanFoundation/Localization.hpp"
#include "ZorlanFoundation/Logger.hpp"
#include "ZorlanTests/SavedSets/SavedCardWorld.hpp"

namespace zorlan {
namespace {

class ReorderingTest : public SavedCardWorld {
public:
    LogCapture log;

    // Compared as a whole list, so an unexpected extra line in this category fails a test just as
    // a missing one does.
    std::vector<std::string> workspaceLines() const { return log.messages("Workspace"); }
    std::vector<std::uint64_t> shown() const { return ids(*instance->documents); }

    static OfficeDocument word(std::uint64_t id, const std::string& title = "") {
        // The path is built from the id, so word(3) stands for /Users/me/3.docx. The title is
        // replaced only when a non-empty one is given.
        auto card = window(id, OfficeKind::word, "/Users/me/" + std::to_string(id) + ".docx");
        if (!title.empty()) card.title = title;
        return card;
    }
    static OfficeDocument shortcut(std::uint64_t id, const std::string& bundle) {
        auto card = applicationWindow(id, bundle);
        card.isApplicationShortcut = true;
        return card;
    }

    void search(const std::string& text) {
        // The query text and the parsed search are separate members. Both are set so that they
        // agree, as a test changing only one would leave the controller with two different
        // searches.
        instance->searchQuery = text;
        instance->cardSearch = DocumentSearch(text);
    }

    // Every later write of the saved-sets file fails: a folder stands where the file is replaced.
    void breakTheFile() {
        const auto path = folder.path() / "SavedSets.json";
        // The file has to go first, because a folder cannot be created where a regular file
        // stands. The inner folder keeps the new one from being empty, so a plain remove cannot
        // clear the way either.
        std::filesystem::remove(path);
        std::filesystem::create_directories(path / "in-the-way");
    }

    // Reads the order from the store's library and not from the cards shown, so it tells whether
    // the folder itself was changed.
    std::vector<std::uint64_t> filesOf(const Uuid& tab) const {
        std::vector<std::uint64_t> result;
        for (const auto& file : store->library->filesIn(tab)) result.push_back(file.id);
        return result;
    }
};

// ---- «Все» ----

TEST_F(ReorderingTest, ADropInAllWithoutPinsReordersTheWindowCardsAndLogsIt) {
    instance->documents = {word(3), word(4), word(5)};
    instance->documentOrder = {9, 3, 4, 5};  // 9: a card that is gone keeps its place

    // Card 3 is dragged downwards, so it lands after its target: 3, 4, 5 becomes 4, 5, 3. The
    // stored order changes in the same way behind the leading 9.
    instance->reorder(3, 5);
    EXPECT_EQ(shown(), (std::vector<std::uint64_t>{4, 5, 3}));
    EXPECT_EQ(instance->documentOrder, (std::vector<std::uint64_t>{9, 4, 5, 3}));
    EXPECT_EQ(workspaceLines(), std::vector<std::string>{"Card reordered: source=3 target=5"});
}

TEST_F(ReorderingTest, ADropInAllWithPinsGoesToThePinOrderAndLogsNothingHere) {
    const auto pinned = reference(1, "/Users/me/pinned.docx");
    pin(pinned);
    instance->documents = {word(3), word(4), word(5)};

    // The same drop as in the test without pins, with the same visible result. What differs is
    // where the order is kept and that this category gets no log line.
    instance->reorder(3, 5);
    EXPECT_EQ(shown(), (std::vector<std::uint64_t>{4, 5, 3}));
    EXPECT_FALSE(instance->allCardOrder->empty());  // the pin operation kept the order of «Все»
    EXPECT_TRUE(workspaceLines().empty());
}

TEST_F(ReorderingTest, ARefusedDropChangesAndLogsNothing) {
    instance->documents = {word(3), word(4), applicationWindow(5, "com.example.A")};
    instance->documentOrder = {3, 4, 5};
    // The first three cases are refused because of the cards themselves. In the last one, 4 and 3
    // are both Word cards and could trade places, so the refusal comes from the busy flag alone.
    const struct {
        const char* name;
        std::uint64_t source, target;
        bool busy;
    } cases[] = {
        {"onto itself", 3, 3, false},
        {"onto another group", 3, 5, false},
        {"a missing card", 8, 3, false},
        {"while windows are collected", 4, 3, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Assigned in each case, so the flag does not carry over from one to the next.
        instance->collectingWindows = c.busy;
        instance->reorder(c.source, c.target);
        EXPECT_EQ(shown(), (std::vector<std::uint64_t>{3, 4, 5}));
        EXPECT_EQ(instance->documentOrder, (std::vector<std::uint64_t>{3, 4, 5}));
    }
    EXPECT_TRUE(workspaceLines().empty());
}

TEST_F(ReorderingTest, AnOrderOmittingACardKeepsItAheadWithTheFirstCardOfTheOrder) {
    instance->documents = {word(1), word(2), word(3), word(4)};
    // Card 2 is left out of the order. The cards shown put it ahead of 3, while the stored order
    // puts it right after 3, so the two lists must not be assumed to be equal.
    instance->reorderNativeCards({3, 1, 4});
    EXPECT_EQ(shown(), (std::vector<std::uint64_t>{2, 3, 1, 4}));
    EXPECT_EQ(instance->documentOrder, (std::vector<std::uint64_t>{3, 2, 1, 4}));
}

TEST_F(ReorderingTest, OnlyMoreThanOneWindowColumnReLaysTheWindows) {
    instance = started();
    // The periodic timer is cancelled so that a pass counted below comes from the reorder and not
    // from the clock.
    MainExecutor::current().cancel(*instance->timer);
    const struct {
        int columns;
        bool laidOut;
    } cases[] = {{1, false}, {2, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.columns);
        instance->windowColumnCount = c.columns;
        // The controller is shared by both cases, so the marks that an earlier reorder may have
        // left are cleared first.
        instance->needsWindowLayout = false;
        instance->membershipStale = false;
        instance->documents = {word(1), word(2)};
        // Passes add up over the cases, so the count is taken anew and compared as a difference.
        const std::size_t before = passes(*instance);
        instance->reorder(1, 2);
        ASSERT_EQ(shown(), (std::vector<std::uint64_t>{2, 1}));
        EXPECT_EQ(instance->needsWindowLayout, c.laidOut);
        // The pass is delayed by 0.25: at 0.24 nothing has run yet, and 0.01 later exactly one
        // pass has, provided there are two columns. With one column the count stays the same.
        executor.advance(0.24);
        EXPECT_EQ(passes(*instance), before);
        executor.advance(0.01);
        EXPECT_EQ(passes(*instance), before + (c.laidOut ? 1 : 0));
    }
}

// ---- Keyboard steps ----

TEST_F(ReorderingTest, AStepStaysInsideTheGroupAndSkipsCardsTheSearchHides) {
    // Cards 1 and 3 match the search and card 2 does not. Among the Word cards shown, 1 and 3 are
    // therefore neighbours although 2 lies between them.
    instance->documents = {word(1, "Отчёт"), word(2, "Письмо"), word(3, "Отчёт за май"),
                           window(4, OfficeKind::pdf, "/Users/me/4.pdf")};
    search("Отчёт");

    instance->moveCard(1, -1);  // the first card of its group
    instance->moveCard(3, 1);   // the last shown card of its group, though a PDF card follows
    instance->moveCard(2, 1);   // hidden by the search
    instance->moveCard(7, 1);   // no such card
    EXPECT_EQ(shown(), (std::vector<std::uint64_t>{1, 2, 3, 4}));

    instance->moveCard(1, 1);  // lands after 3, the next card shown
    EXPECT_EQ(shown(), (std::vector<std::uint64_t>{2, 3, 1, 4}));
    // Not an exact undo. The previous card shown is 3, so 1 lands directly before it and stays
    // behind the hidden 2: the row ends as 2, 1, 3, 4 and not as 1, 2, 3, 4.
    instance->moveCard(1, -1);
    EXPECT_EQ(shown(), (std::vector<std::uint64_t>{2, 1, 3, 4}));
}

// ---- Folder tabs ----

TEST_F(ReorderingTest, AFolderDropMovesTheFileInsideItsGroupOnly) {
    const auto first = reference(1, "/Users/me/a.docx");
    const auto second = reference(2, "/Users/me/b.docx");
    const auto sheet = reference(3, "/Users/me/c.xlsx", "excel");
    const Uuid tab = folderOf({first, second, sheet});
    // Selecting the folder is what sends the following reorder calls to its files.
    instance->selectedSavedSetID = tab;

    instance->reorder(first.id, sheet.id);  // another group
    instance->reorder(first.id, 77);        // no such card
    EXPECT_EQ(filesOf(tab), (std::vector<std::uint64_t>{first.id, second.id, sheet.id}));

    instance->reorder(first.id, second.id);
    EXPECT_EQ(filesOf(tab), (std::vector<std::uint64_t>{second.id, first.id, sheet.id}));
    // A successful folder move is silent: it gives neither a notice nor a line in this log
    // category.
    EXPECT_FALSE(instance->operationNotice.get());
    EXPECT_TRUE(workspaceLines().empty());
}

TEST_F(ReorderingTest, AFolderDropTheFileRefusesIsShownAsANotice) {
    const auto first = reference(1, "/Users/me/a.docx");
    const auto second = reference(2, "/Users/me/b.docx");
    const Uuid tab = folderOf({first, second});
    instance->selectedSavedSetID = tab;
    // Broken only after the folder has been set up, so the failure falls on the reorder.
    breakTheFile();

    instance->reorder(first.id, second.id);
    // The library in memory keeps the old order when the write fails, so what is shown does not
    // run ahead of the file.
    EXPECT_EQ(filesOf(tab), (std::vector<std::uint64_t>{first.id, second.id}));
    ASSERT_TRUE(instance->operationNotice.get());
    EXPECT_EQ(instance->operationNotice.get()->title, L("Не удалось изменить папку"));
    EXPECT_TRUE(instance->operationNotice.get()->warning);
}

TEST_F(ReorderingTest, AReadOnlyFolderTakesNoDrop) {
    makeStoreReadOnly();
    const auto first = reference(1, "/Users/me/a.docx");
    const auto second = reference(2, "/Users/me/b.docx");
    // The folder is placed straight into the store's library here instead of being made through
    // folderOf as in the other folder tests.
    auto library = *store->library;
    SavedSet set;
    set.id = Uuid::random();
    set.name = "Отчёты";
    set.fileIDs = {first.id, second.id};
    library.folders.push_back(set);
    library.files = {first, second};
    store->library = library;
    instance->selectedSavedSetID = set.id;
    // Makes sure that both cards are there, as the drop would also be refused for a missing card
    // and the test would then prove nothing about read-only stores.
    ASSERT_EQ(instance->documentsInSavedSet(set.id).size(), 2u);

    EXPECT_FALSE(instance->canReorderCard(first.id, second.id));
    instance->reorder(first.id, second.id);
    // The drop is turned down before any write is tried, so no failure notice appears, unlike when
    // the file itself refuses.
    EXPECT_FALSE(instance->operationNotice.get());
}

// ---- Groups ----

TEST_F(ReorderingTest, AGroupDropStoresTheOrderAndRegroupsTheCards) {
    // Two columns are needed for the layout mark checked below to have a reason, and the mark is
    // cleared first so that it must come from this drop.
    instance->windowColumnCount = 2;
    instance->needsWindowLayout = false;
    instance->documents = {word(1), window(2, OfficeKind::pdf, "/Users/me/2.pdf"),
                           window(3, OfficeKind::excel, "/Users/me/3.xlsx")};

    // Word is dropped onto PDF and ends up right behind it. The cards follow the new group order:
    // the table 3, then the PDF 2, then the Word card 1.
    instance->reorderGroup(DocumentGroup::word(), DocumentGroup::pdf());
    const auto& order = instance->preferences->groupOrder();
    ASSERT_GE(order.size(), 4u);
    EXPECT_EQ(std::vector<DocumentGroup>(order.begin(), order.begin() + 4),
              (std::vector<DocumentGroup>{DocumentGroup::tables(), DocumentGroup::presentations(), DocumentGroup::pdf(),
                                          DocumentGroup::word()}));
    defaults->synchronize();
    // A second preferences object built from the same defaults shows that the order was stored and
    // not merely changed in memory.
    EXPECT_EQ(WorkspacePreferences(*defaults).groupOrder(), order);
    EXPECT_EQ(shown(), (std::vector<std::uint64_t>{3, 2, 1}));
    EXPECT_TRUE(instance->needsWindowLayout);
    EXPECT_EQ(workspaceLines(), std::vector<std::string>{"Group reordered: source=word target=pdf"});
}

TEST_F(ReorderingTest, AGroupDropThatIsRefusedChangesAndLogsNothing) {
    const auto before = instance->preferences->groupOrder();
    // A custom group with a random id that was never created, tried both as the source and as the
    // target.
    const DocumentGroup unknown = DocumentGroup::custom(Uuid::random());
    instance->reorderGroup(unknown, DocumentGroup::word());
    instance->reorderGroup(DocumentGroup::word(), unknown);
    instance->reorderGroup(DocumentGroup::word(), DocumentGroup::word());
    // The last call would be an ordinary move, as the test above shows, so here only the resizing
    // flag can refuse it.
    instance->resizingPanel = true;
    instance->reorderGroup(DocumentGroup::word(), DocumentGroup::pdf());
    EXPECT_EQ(instance->preferences->groupOrder(), before);
    EXPECT_TRUE(workspaceLines().empty());
}

TEST_F(ReorderingTest, AGroupDragBeginsOnlyOnAnIdleAvailablePanel) {
    const struct {
        const char* name;
        bool resizing, busy, available, stopped, begins;
    } cases[] = {
        {"idle", false, false, true, false, true},
        {"resizing", true, false, true, false, false},
        {"closing documents", false, true, true, false, false},
        {"off its desktop", false, false, false, false, false},
        {"stopped", false, false, true, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both values are filled in beforehand so that a refusal can be seen to leave them alone.
        // A drag that begins replaces the dragged group and clears the old drop target.
        instance->draggedGroup = DocumentGroup::pdf();
        instance->groupDropTarget = DocumentGroup::text();
        instance->resizingPanel = c.resizing;
        instance->closingDocuments = c.busy;
        instance->workspaceAvailable = c.available;
        instance->stopped = c.stopped;
        EXPECT_EQ(instance->beginGroupDrag(DocumentGroup::word()), c.begins);
        EXPECT_EQ(*instance->draggedGroup, c.begins ? DocumentGroup::word() : DocumentGroup::pdf());
        EXPECT_EQ(*instance->groupDropTarget,
                  c.begins ? std::nullopt : std::optional<DocumentGroup>(DocumentGroup::text()));
    }
    // Five attempts leave one line, the one from the idle case.
    EXPECT_EQ(workspaceLines(), std::vector<std::string>{"Group drag began: source=word"});
}

// ---- Drag rules ----

// In «Все», one group (applications, Word's documents assigned to it) holds a document, two windows of A, one of B
// and a shortcut of C.
class CardDragTest : public ReorderingTest {
public:
    CardDragTest() {
        // A constructor cannot use the ASSERT macros, which need to return from a void function,
        // so a failed rule change is recorded and the setup goes on.
        EXPECT_TRUE(groups->update(
            [](ApplicationGroupRules& rules) { rules.assign("com.microsoft.Word", DocumentGroup::applications()); }));
        executor.runUntilIdle();
        instance->membershipStale = false;  // the rule change reset membership; no pass runs here to read it again
        instance->documents = {word(1),
                               applicationWindow(2, "com.example.A"),
                               applicationWindow(3, "com.example.A"),
                               applicationWindow(4, "com.example.B"),
                               shortcut(5, "com.example.C"),
                               window(6, OfficeKind::pdf, "/Users/me/6.pdf")};
    }
};

TEST_F(CardDragTest, InAllOnlyCardsOfTheSameClassMeetInTheirGroup) {
    // Documents and the windows of an application with several windows form one class; an
    // application's only window and a shortcut form the other. So 1 may meet 2 or 3, and 4 may
    // meet 5, but 4 may not meet 2 and 1 may not meet 5, though all share one group.
    const struct {
        const char* name;
        std::uint64_t dragged, target;
        bool allowed;
    } cases[] = {
        {"onto itself", 2, 2, false},
        {"a document onto A's first window", 1, 2, true},
        {"a document onto A's second window", 1, 3, true},
        {"B's only window onto A's window", 4, 2, false},
        {"B's only window onto a shortcut", 4, 5, true},
        {"a document onto a shortcut", 1, 5, false},
        {"onto another group", 1, 6, false},
        {"a missing card", 9, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(instance->canReorderCard(c.dragged, c.target), c.allowed);
    }
}

TEST_F(CardDragTest, ABusyOrStalePanelTakesNoDrop) {
    // Shows that the move is allowed at first, so each refusal below is due to the one flag that
    // was changed.
    ASSERT_TRUE(instance->canReorderCard(1, 2));
    const struct {
        const char* name;
        // A pointer to member lets one loop set different flags. Each is put back to the opposite
        // value after its check, so two wrong flags never overlap.
        WorkspaceController::Published<bool> WorkspaceController::*flag;
        bool value;
    } cases[] = {
        {"collecting windows", &WorkspaceController::collectingWindows, true},
        {"opening a folder", &WorkspaceController::openingSavedSet, true},
        {"resizing", &WorkspaceController::resizingPanel, true},
        {"membership stale", &WorkspaceController::membershipStale, true},
        {"desktop inactive", &WorkspaceController::workspaceActive, false},
        {"desktop unavailable", &WorkspaceController::workspaceAvailable, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ((*instance).*c.flag) = c.value;
        EXPECT_FALSE(instance->canReorderCard(1, 2));
        ((*instance).*c.flag) = !c.value;
    }
    // Checked last and not put back, so nothing that needs a running controller may follow.
    instance->stopped = true;
    EXPECT_FALSE(instance->canReorderCard(1, 2));
}

TEST_F(CardDragTest, AWritableFolderTakesAnyCardOfTheSameGroup) {
    const auto first = reference(1, "/Users/me/a.docx");
    // An application in the same group as the Word document, because the fixture's rule assigns
    // Word to the applications.
    const auto notes = reference(2, "/Applications/Notes.app", "applications", "com.apple.Notes");
    const auto sheet = reference(3, "/Users/me/c.xlsx", "excel");
    instance->selectedSavedSetID = folderOf({first, notes, sheet});
    const auto cards = instance->documentsInSavedSet(instance->activeSavedSetID());
    ASSERT_EQ(cards.size(), 3u);
    // The ids are taken from the folder's cards, which stand in the order in which the files were
    // given.
    const std::uint64_t document = cards[0].id, application = cards[1].id, table = cards[2].id;
    EXPECT_TRUE(instance->canReorderCard(application, document));  // standalone onto clustered: fine in a folder
    EXPECT_TRUE(instance->canReorderCard(document, application));
    EXPECT_FALSE(instance->canReorderCard(document, table));
    EXPECT_FALSE(instance->canReorderCard(document, document));
    EXPECT_FALSE(instance->canReorderCard(document, 99));
    // Folders are freer about the class of a card, but a busy panel refuses here too.
    instance->resizingPanel = true;
    EXPECT_FALSE(instance->canReorderCard(application, document));
}

TEST_F(CardDragTest, TheMarkGoesBelowWhenTheCardIsDraggedDownwards) {
    // The answer comes from the places in the list: 1 stands before 3, so dragging 1 to 3 marks
    // the lower side and the reverse marks the upper. If either card is unknown the answer is
    // false.
    const struct {
        const char* name;
        std::uint64_t dragged, target;
        bool below;
    } cases[] = {
        {"downwards", 1, 3, true},
        {"upwards", 3, 1, false},
        {"dragged card unknown", 9, 1, false},
        {"target unknown", 1, 9, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(instance->cardDropIsBelow(c.dragged, c.target), c.below);
    }
}

TEST_F(CardDragTest, OnlyMovesWithAnApplicationOrPinnedCardWaitForTheRelease) {
    const auto pinned = reference(1, "/Users/me/pinned.docx");
    pin(pinned);
    instance->documents = {word(1), word(7), applicationWindow(2, "com.example.A")};
    // pinned.id is not the same as the window card's id 1, although the reference was made with a
    // 1: moving 1 onto 7 happens live, while moving pinned.id onto 1 waits for the release.
    const struct {
        const char* name;
        std::uint64_t dragged, target;
        bool onRelease;
    } cases[] = {
        {"two plain documents", 1, 7, false},
        {"a document onto an application window", 1, 2, true},
        {"an application window onto a document", 2, 1, true},
        {"a pinned card onto a document", pinned.id, 1, true},
        {"no such cards", 8, 9, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(instance->commitsCardMoveOnRelease(c.dragged, c.target), c.onRelease);
    }
    instance->selectedSavedSetID = folderOf({reference(4, "/Users/me/d.docx")});
    EXPECT_FALSE(instance->commitsCardMoveOnRelease(1, 2));  // a folder tab moves live
}

}  // namespace
}  // namespace zorlan
