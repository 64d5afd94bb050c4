/*
 * Exercises how a panel's controller selects, reveals, reorders and guards the folder tabs of a
 * saved-sets library. The fixture fills a store with three folders and publishes them; a test then
 * starts a controller, calls its selection or reorder methods and reads back its observable
 * fields, the store's library and the saved defaults. The store, the defaults and the executor
 * outlive the controllers a test makes, so a choice remembered by one is seen by the next. Time is
 * virtual: queued work moves when a test runs or advances the executor, which is why many checks
 * come right after such a call.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "ZorlanTests/Panel/WorkspaceControllerFixture.hpp"

namespace zorlan {
namespace {

// A panel over a library with the folders A, B and C, in that tab order.
class SavedSetTabsTest : public PanelWorld {
public:
    // Ids of the folders in the store the base made. A test that replaces the store has to call
    // foldersIn again to get the ids of the new one.
    Uuid a, b, c;

    SavedSetTabsTest() { std::tie(a, b, c) = foldersIn(*store); }

    // Creates the folders through the repository and publishes once at the end, because the tests
    // read the published library. It takes the store as an argument so that tests with a store of
    // their own can fill it the same way. The ids come back in creation order, which the tests
    // take as the tab order.
    static std::tuple<Uuid, Uuid, Uuid> foldersIn(SavedSetsStore& target) {
        std::vector<Uuid> ids;
        for (const char* name : {"A", "B", "C"}) ids.push_back(*target.repository().create(name, {}, {}));
        target.publish();
        return {ids[0], ids[1], ids[2]};
    }

    // Reads the published library of whichever store is current, not the file on disk.
    std::vector<Uuid> tabOrder() const {
        std::vector<Uuid> ids;
        for (const auto& folder : store->library->folders) ids.push_back(folder.id);
        return ids;
    }

    // A remembered document in folder `into`, so that the store has something to re-resolve.
    void rememberFileIn(const Uuid& into) {
        const auto path = folder.path() / "Report.docx";
        // The stream is a temporary, so the file is written and closed by the end of this
        // statement, before a reference is made from its path.
        std::ofstream(path) << "report";
        const auto reference = SavedFileReference::make(*FileUrl::fromPath(path.string()), "word", std::nullopt, false);
        // A failed ASSERT leaves just this helper, not the test that called it; it also needs the
        // helper to return void.
        ASSERT_TRUE(reference.has_value());
        ASSERT_TRUE(store->repository().add({*reference}, into, {}).has_value());
        store->publish();
        // Lets the refresh finish, so that a later isRefreshing() can be put down to the call
        // under test.
        executor.runUntilIdle();
        ASSERT_FALSE(store->isRefreshing());
    }
};

// Walks "Все", A, "Все", A, B, C and tries to step off both ends. A step off an end changes
// neither the selection nor the reveal request.
TEST_F(SavedSetTabsTest, SwipesMoveOneTabAndNeverWrapAround) {
    const auto instance = started();
    using Direction = FolderSwipeGesture::Direction;

    instance->selectAdjacentSavedSet(Direction::previous);  // on "Все"
    EXPECT_EQ(instance->activeSavedSetID(), std::nullopt);
    EXPECT_EQ(*instance->savedSetTabRevealRequest, std::nullopt);

    instance->selectAdjacentSavedSet(Direction::next);
    EXPECT_EQ(instance->activeSavedSetID(), a);
    // Copied, because the following swipes replace the request and the token is compared later.
    const auto first = *instance->savedSetTabRevealRequest;
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->folderID, a);

    instance->selectAdjacentSavedSet(Direction::previous);
    EXPECT_EQ(instance->activeSavedSetID(), std::nullopt);
    // A request that names no folder asks for the "Все" tab. That differs from having no request,
    // which is the state checked before the first successful swipe.
    EXPECT_EQ(instance->savedSetTabRevealRequest->value().folderID, std::nullopt);

    instance->selectAdjacentSavedSet(Direction::next);
    const auto second = *instance->savedSetTabRevealRequest;
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(second->folderID, a);
    // Both requests name A. The token is what keeps them unequal, so that a second reveal of the
    // same folder counts as a new one.
    EXPECT_NE(second->token, first->token);
    EXPECT_NE(second, first);

    instance->selectAdjacentSavedSet(Direction::next);
    instance->selectAdjacentSavedSet(Direction::next);
    EXPECT_EQ(instance->activeSavedSetID(), c);
    // Taken before the swipe past C: an equal request afterwards, token included, shows that
    // nothing new was asked for.
    const auto onLast = *instance->savedSetTabRevealRequest;
    instance->selectAdjacentSavedSet(Direction::next);
    EXPECT_EQ(instance->activeSavedSetID(), c);
    EXPECT_EQ(*instance->savedSetTabRevealRequest, onLast);
}

TEST_F(SavedSetTabsTest, ChoosingTheShownTabAgainStopsTheOpeningButKeepsTheSelection) {
    const auto instance = started();
    rememberFileIn(a);
    instance->selectSavedSet(a, true);
    executor.runUntilIdle();
    ASSERT_FALSE(store->isRefreshing());
    const auto request = *instance->savedSetTabRevealRequest;

    bool ran = false;
    // The flag is passed as a parameter and not captured. Captures live in the lambda object, a
    // temporary that is gone before the coroutine resumes, while the reference parameter is kept
    // in the coroutine's own frame.
    instance->savedSetOpenTask = spawn([](bool& ranToEnd) -> Task<void> {
        const bool slept = co_await sleepFor(60);
        ranToEnd = slept;
    }(ran));
    // The fields are set by hand to look like an opening under way; no saved set is really being
    // opened.
    instance->openingSavedSet = true;
    instance->savedSetOpenNotes = std::map<std::uint64_t, std::string>{{1, "Нет программы"}};
    const auto generation = instance->savedSetOpenGeneration;

    instance->selectSavedSet(a, true);  // a swipe onto the tab already shown
    EXPECT_EQ(*instance->selectedSavedSetID, a);
    EXPECT_EQ(*instance->savedSetTabRevealRequest, request);
    EXPECT_FALSE(*instance->openingSavedSet);
    EXPECT_TRUE(instance->savedSetOpenTask.isEmpty());
    EXPECT_NE(instance->savedSetOpenGeneration, generation);
    EXPECT_TRUE(instance->savedSetOpenNotes->empty());
    EXPECT_TRUE(store->isRefreshing());  // forced: an unforced request so soon after the last would wait
    // One second beyond the 60 s sleep: had the task survived the selection, ran would be true by
    // now.
    executor.advance(61);
    EXPECT_FALSE(ran);
}

// Tries each state on a fresh controller, first with a swipe and then with a click. The click is
// the more tolerant of the two: it is refused by the four states of window work and let through
// during an opening, after a stop or without a desktop, whereas the swipe is refused in all seven.
TEST_F(SavedSetTabsTest, OnlyWindowWorkHoldsATabClickWhileSwipesWaitForAnyBusyState) {
    enum class Setting { collecting, closing, requestingClose, resizing, opening, stopped, unavailable };
    const struct {
        const char* name;
        Setting setting;
        bool clickSelects, swipeSelects;
    } cases[] = {
        {"collecting windows", Setting::collecting, false, false},
        {"closing documents", Setting::closing, false, false},
        {"requesting a close", Setting::requestingClose, false, false},
        {"resizing the panel", Setting::resizing, false, false},
        {"opening a saved set", Setting::opening, true, false},
        {"stopped", Setting::stopped, true, false},
        {"desktop unavailable", Setting::unavailable, true, false},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        defaults->remove("selectedSavedSetID");  // an earlier case's click is remembered: every case starts on "Все"
        const auto instance = started();
        switch (each.setting) {
            case Setting::collecting:
                instance->collectingWindows = true;
                break;
            case Setting::closing:
                instance->closingDocuments = true;
                break;
            case Setting::requestingClose:
                instance->requestingDocumentClose = true;
                break;
            case Setting::resizing:
                instance->resizingPanel = true;
                break;
            case Setting::opening:
                instance->openingSavedSet = true;
                break;
            case Setting::stopped:
                // The real stop() is used here instead of a flag; a click still selects
                // afterwards.
                instance->stop();
                break;
            case Setting::unavailable:
                instance->workspaceAvailable = false;
                break;
        }
        // The swipe has to come first: in the opening case the click ends the opening, and with it
        // the state that holds the swipe back.
        instance->selectAdjacentSavedSet(FolderSwipeGesture::Direction::next);
        // From "Все" a swipe would land on A, while the click names B, so the active folder tells
        // which of the two took effect.
        EXPECT_EQ(instance->activeSavedSetID(), each.swipeSelects ? std::optional(a) : std::nullopt);
        instance->selectSavedSet(b, false);
        EXPECT_EQ(instance->activeSavedSetID(), each.clickSelects ? std::optional(b) : std::nullopt);
        if (each.setting == Setting::opening) {
            EXPECT_FALSE(*instance->openingSavedSet);
        }
        // The next round starts another controller on the same store and defaults. In the stopped
        // case this is the second call, so stop() must bear being repeated.
        instance->stop();
    }
}

TEST_F(SavedSetTabsTest, UnknownFoldersAreNotSelected) {
    const auto instance = started();
    instance->selectSavedSet(b, false);
    // The true asks for a reveal. The selection before it passed false and left no request, so the
    // empty request below shows that the refused call made none either.
    instance->selectSavedSet(Uuid::random(), true);
    EXPECT_EQ(*instance->selectedSavedSetID, b);
    EXPECT_EQ(*instance->savedSetTabRevealRequest, std::nullopt);
}

TEST_F(SavedSetTabsTest, ARemovedFolderShowsAllCardsAndKeepsTheChoice) {
    const auto instance = started();
    instance->selectSavedSet(b, false);
    ASSERT_TRUE(store->repository().removeFolder(b).has_value());  // as another instance would
    store->publish();
    // The two fields part here: selectedSavedSetID holds the choice as made, while
    // activeSavedSetID() yields it only if the library still has that folder.
    EXPECT_EQ(instance->activeSavedSetID(), std::nullopt);
    EXPECT_EQ(*instance->selectedSavedSetID, b);
    EXPECT_EQ(defaults->string("selectedSavedSetID"), b.uuidString());

    // From "Все" a swipe goes to the first folder left.
    instance->selectAdjacentSavedSet(FolderSwipeGesture::Direction::next);
    EXPECT_EQ(instance->activeSavedSetID(), a);
}

TEST_F(SavedSetTabsTest, ChoosingAllCardsRemovesTheStoredKey) {
    {
        const auto instance = started();
        instance->selectSavedSet(c, false);
        EXPECT_EQ(defaults->string("selectedSavedSetID"), c.uuidString());
        // A second controller, not even started, already has the choice, so it is read from the
        // defaults while the controller is made.
        EXPECT_EQ(*make()->selectedSavedSetID, c);
        instance->selectSavedSet(std::nullopt, false);
        // The key is gone altogether, not stored as an empty text.
        EXPECT_EQ(defaults->string("selectedSavedSetID"), std::nullopt);
        instance->stop();
    }
    const auto next = make();
    EXPECT_EQ(*next->selectedSavedSetID, std::nullopt);
    EXPECT_EQ(next->activeSavedSetID(), std::nullopt);
}

// A tab dragged to the right lands after its target and one dragged to the left lands before it.
// Dragging 0 over 2 gives 1, 2, 0; dragging 2 over 0 gives 2, 0, 1.
TEST_F(SavedSetTabsTest, DraggingATabPutsItBesideTheTarget) {
    const struct {
        const char* name;
        // Indices into ids below; 3 is the random id that no folder has.
        int moved, target;
        bool changed;
        // The expected tab order, given as the positions the folders had before the drag.
        std::vector<int> order;
    } cases[] = {
        {"first over third", 0, 2, true, {1, 2, 0}},   {"third over first", 2, 0, true, {2, 0, 1}},
        {"first over second", 0, 1, true, {1, 0, 2}},  {"onto itself", 0, 0, false, {0, 1, 2}},
        {"an unknown folder", 3, 0, false, {0, 1, 2}}, {"onto an unknown folder", 0, 3, false, {0, 1, 2}},
    };
    int round = 0;
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        // A file for each round, so that no round starts from the order the last one left.
        const auto file = folder.path() / ("SavedSets-" + std::to_string(++round) + ".json");
        store = SavedSetsStore::make(file);
        const auto [first, second, third] = foldersIn(*store);
        const std::vector<Uuid> ids{first, second, third, Uuid::random()};
        const auto instance = started();
        // Read after the folders are made, so that the difference below belongs to the reorder
        // alone.
        const auto revision = store->library->revision;

        EXPECT_EQ(instance->reorderSavedSet(ids[each.moved], ids[each.target]), each.changed);
        std::vector<Uuid> expected;
        for (int index : each.order) expected.push_back(ids[index]);
        EXPECT_EQ(tabOrder(), expected);
        EXPECT_EQ(SavedSetsStore::make(file)->library->folders, store->library->folders);  // as written
        // A drag that changes nothing must not count as a new revision of the library.
        EXPECT_EQ(store->library->revision, each.changed ? revision + 1 : revision);
        EXPECT_EQ(*instance->operationNotice, std::nullopt);
        instance->stop();
    }
}

TEST_F(SavedSetTabsTest, AFailedReorderIsShownAndChangesNothing) {
    const auto place = folder.path() / "gone";
    std::filesystem::create_directories(place);
    store = SavedSetsStore::make(place / "SavedSets.json");
    const auto [first, second, third] = foldersIn(*store);
    const auto instance = started();
    const auto before = store->library.get();
    // The folder goes after the store has been filled, so that the write made by the reorder is
    // the one that fails.
    std::filesystem::remove_all(place);
    std::ofstream(place) << "";  // a file where the folder was: nothing can be written inside it

    EXPECT_FALSE(instance->reorderSavedSet(first, third));
    // The library in memory must not run ahead of a file that could not be written.
    EXPECT_EQ(store->library.get(), before);
    const auto notice = *instance->operationNotice;
    ASSERT_TRUE(notice.has_value());
    EXPECT_EQ(notice->title, "Не удалось изменить папку");
    EXPECT_FALSE(notice->detail.empty());
    EXPECT_TRUE(notice->warning);
    EXPECT_FALSE(notice->needsAutomation);
}

TEST_F(SavedSetTabsTest, AReadOnlyLibraryRefusesEveryChange) {
    const auto file = folder.path() / "Newer.json";
    // Written before the store is made, since the store has to meet this version when it opens the
    // file.
    std::ofstream(file) << R"({"schemaVersion": 99})";
    store = SavedSetsStore::make(file);
    ASSERT_FALSE(store->repository().writable());
    const auto instance = started();
    EXPECT_FALSE(instance->canEditSavedSets());
    EXPECT_FALSE(instance->reorderSavedSet(a, b));
    // A change refused beforehand is silent, unlike a write that was tried and failed.
    EXPECT_EQ(*instance->operationNotice, std::nullopt);
}

TEST_F(SavedSetTabsTest, EditingNeedsAnIdleAvailablePanel) {
    const auto instance = started();
    EXPECT_TRUE(instance->canEditSavedSets());
    // One condition is switched at a time and put back before the next, so each refusal has a
    // single cause.
    instance->preparingSelectedFiles = true;
    EXPECT_FALSE(instance->canEditSavedSets());
    EXPECT_FALSE(instance->reorderSavedSet(a, c));
    EXPECT_EQ(tabOrder(), (std::vector<Uuid>{a, b, c}));
    instance->preparingSelectedFiles = false;
    instance->resizingPanel = true;
    EXPECT_FALSE(instance->canEditSavedSets());
    instance->resizingPanel = false;
    instance->workspaceAvailable = false;
    EXPECT_FALSE(instance->canEditSavedSets());
}

// Availability has two levels. A live card needs fresh membership and a certain identity;
// remembered and full-screen cards skip those two, but like the live one they need an active,
// available and idle desktop.
TEST_F(SavedSetTabsTest, CardsOfRememberedItemsDoNotWaitForMembership) {
    const auto instance = started();
    OfficeDocument live;
    live.id = 7;
    OfficeDocument saved;
    // The top bit keeps this id apart from the live card's although the lower bits are the same 7:
    // 9223372036854775815 against 7.
    saved.id = (std::uint64_t{1} << 63) | 7;
    saved.savedOnly = true;
    OfficeDocument fullScreen;
    fullScreen.id = 8;
    fullScreen.fullScreen = true;

    enum class Setting { none, stale, uncertain, inactive, unavailable, busy };
    const struct {
        const char* name;
        Setting setting;
        bool live, saved, fullScreen;
    } cases[] = {
        {"idle", Setting::none, true, true, true},
        {"membership stale", Setting::stale, false, true, true},
        {"live card uncertain", Setting::uncertain, false, true, true},
        {"desktop inactive", Setting::inactive, false, false, false},
        {"desktop unavailable", Setting::unavailable, false, false, false},
        {"a document operation runs", Setting::busy, false, false, false},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        // Each round assigns all five fields, so nothing is carried over from the case before.
        instance->membershipStale = each.setting == Setting::stale;
        // The set names all three cards. The saved and full-screen ones therefore stay available
        // because uncertainty does not count for them, not because they were left out.
        instance->uncertainDocumentIDs =
            each.setting == Setting::uncertain ? std::set<std::uint64_t>{7, 8, saved.id} : std::set<std::uint64_t>{};
        instance->workspaceActive = each.setting != Setting::inactive;
        instance->workspaceAvailable = each.setting != Setting::unavailable;
        instance->collectingWindows = each.setting == Setting::busy;
        EXPECT_EQ(instance->cardAvailable(live), each.live);
        EXPECT_EQ(instance->cardAvailable(saved), each.saved);
        EXPECT_EQ(instance->cardAvailable(fullScreen), each.fullScreen);
    }
}

}  // namespace
}  // namespace zorlan
