/*
 * Checks the row of folder tabs from three sides: the model it is drawn from, the functions behind
 * its drags, menu and scrolling, and the drop target behind a tab. They meet in one
 * FolderTabDragState: starting a drag writes the dragged folder's id there, a drop target writes
 * which tab is lit or marked for reordering, and the bar model reads this back for drawing. The
 * tests build a new drop target for each call, so what must last from entry to release lives in
 * that state. Results are read from the library's own folder order and from the captured log.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "Zorlan/Controls/FolderTabs.hpp"
#include "Zorlan/Controls/SavedSetTabDrop.hpp"
#include "Zorlan/SavedSets/SavedCardDrag.hpp"
#include "ZorlanFoundation/Logger.hpp"
#include "ZorlanTests/SavedSets/SavedCardWorld.hpp"

namespace zorlan {
namespace {

// A panel over the folders A, B, C and D, in that tab order; A remembers two files.
class FolderTabsTest : public SavedCardWorld {
public:
    Uuid a, b, c, d;
    FolderTabDragState drag;
    // Collects log messages by category. Some outcomes, such as a started drag or a received item
    // drop, are checked through it.
    LogCapture log;

    FolderTabsTest() {
        a = folderOf({reference(1, "/Users/me/a.docx"), reference(2, "/Users/me/b.docx")}, {}, "A");
        // The name is picked by comparing addresses, so each folder is named after the member that
        // holds its id. The creation order gives the tab order that the reordering tests rely on.
        for (Uuid* each : {&b, &c, &d}) *each = folderOf({}, {}, each == &b ? "B" : each == &c ? "C" : "D");
    }

    // Read from the store's library and not from a bar model, so a reorder passes only when the
    // stored order has changed.
    std::vector<Uuid> folderTabOrder() const {
        std::vector<Uuid> ids;
        for (const auto& folder : store->library->folders) ids.push_back(folder.id);
        return ids;
    }
    // The drop target works on the fields of `drag` themselves: what it sets or clears is visible
    // to the test and to the next target built here. That is why each step of a drag may use a
    // fresh one.
    SavedSetTabDrop dropOn(std::optional<Uuid> target) {
        return SavedSetTabDrop{.target = target,
                               .controller = *instance,
                               .source = drag.draggedSavedSetID,
                               .highlightedTarget = drag.folderReorderTarget,
                               .fileTarget = drag.folderDropTarget};
    }
    // A finished drag must leave all three fields empty; a leftover one would keep a tab lit or
    // marked, or a folder counted as dragged.
    bool dragCleared() const {
        return !drag.draggedSavedSetID && !drag.folderReorderTarget && !drag.folderDropTarget;
    }
    // The log keeps growing through a test, so a test that makes several drops compares this with
    // the count taken before.
    std::size_t dropsReceived() const { return log.messages("SavedSetDrop").size(); }
};

// A drop of one item with these representations, from the program's own drag or not.
DropInfo folderTabDropOf(std::vector<std::pair<std::string_view, std::string>> representations, bool own = true) {
    DropItem item;
    // The flag goes both to every representation and to the DropInfo below, so a foreign drop is
    // foreign at both levels.
    for (auto& [type, bytes] : representations) item.registerData(type, bytes, own);
    std::vector<DropItem> items;
    items.push_back(std::move(item));
    return DropInfo(std::move(items), own);
}

DropInfo folderTabDragOf(const Uuid& folder, bool own = true) {
    // The same two types with the same id that beginFolderTabDrag registers, so the drop tests see
    // an item shaped like a real tab drag.
    return folderTabDropOf({{savedSetDragType, folder.uuidString()}, {utf8PlainTextType, folder.uuidString()}}, own);
}

TEST_F(FolderTabsTest, AnEmptyLibraryShowsOnlyAllWithTheCountOfItsCards) {
    // The store is replaced before make(), so the new controller starts over an empty library and
    // not over A to D.
    store = SavedSetsStore::make(folder.path() / "Empty.json");
    instance = make();
    // The second window has no file path and still counts: the tab for all documents counts open
    // documents, while folder tabs count remembered files.
    instance->documents = {window(1, OfficeKind::word, "/Users/me/x.docx"), window(2, OfficeKind::excel, std::nullopt)};
    const auto bar = FolderTabBarModel::make(*instance, drag);
    ASSERT_EQ(bar.tabs.size(), 1u);
    const FolderTab& all = bar.tabs[0];
    EXPECT_EQ(all.key, "all");
    EXPECT_EQ(all.identifier, "saved-set-all");
    EXPECT_EQ(all.accessibilityLabel, "Папка Все");
    EXPECT_EQ(all.accessibilityValue, "Выбрана, файлов: 2");
    EXPECT_EQ(all.countText, "2");
    EXPECT_EQ(all.help, "Все открытые документы этой панели");
    EXPECT_TRUE(all.selected);
    EXPECT_FALSE(all.isFolder);
    // The folder tab type is missing here, unlike on a folder's tab, because a folder can't be
    // placed before or after this fixed first tab.
    EXPECT_EQ(all.acceptedTypes, (std::vector<std::string_view>{savedCardDragType, fileURLType, utf8PlainTextType}));
}

TEST_F(FolderTabsTest, FolderTabsFollowTheLibraryAndCountTheirRememberedFiles) {
    instance->selectedSavedSetID = a;
    const auto bar = FolderTabBarModel::make(*instance, drag);
    ASSERT_EQ(bar.tabs.size(), 5u);
    EXPECT_FALSE(bar.tabs[0].selected);
    EXPECT_EQ(bar.tabs[0].accessibilityValue, "Файлов: 0");
    // A zero count is left out of the drawn text but still spoken in the accessibility value.
    EXPECT_EQ(bar.tabs[0].countText, "");

    // Index 0 is the tab for all documents, so the folders start at 1: A is 1, B is 2 and C is 3.
    const FolderTab& first = bar.tabs[1];
    EXPECT_EQ(first.key, a.uuidString());
    EXPECT_EQ(first.identifier, "saved-set-" + a.uuidString());
    EXPECT_TRUE(first.selected);
    EXPECT_EQ(first.countText, "2");
    EXPECT_EQ(first.accessibilityValue, "Выбрана, файлов: 2");
    EXPECT_EQ(first.help,
              "Показать папку «A». Перетащите заголовок, чтобы изменить порядок, или добавьте сюда файл.");
    EXPECT_EQ(first.acceptedTypes,
              (std::vector<std::string_view>{savedSetDragType, savedCardDragType, fileURLType, utf8PlainTextType}));

    const FolderTab& empty = bar.tabs[2];
    EXPECT_EQ(empty.name, "B");
    EXPECT_FALSE(empty.selected);
    EXPECT_EQ(empty.countText, "");
    EXPECT_EQ(empty.accessibilityValue, "Файлов: 0");
    EXPECT_EQ(empty.accessibilityLabel, "Папка B");
    EXPECT_TRUE(bar.canEdit);
}

TEST_F(FolderTabsTest, TheKeyUnderAnItemDragLightsThatTabOnly) {
    // The target is a string key and not a Uuid because the tab for all documents has no folder
    // id; its key is "all".
    drag.folderDropTarget = c.uuidString();
    const auto lit = FolderTabBarModel::make(*instance, drag);
    for (const auto& tab : lit.tabs) EXPECT_EQ(tab.dropHighlighted, tab.id == c) << tab.name;
    // Lighting and insertion mark are separate: a file or card over C, at index 3, lights the tab
    // without suggesting that a folder would move there.
    EXPECT_FALSE(lit.tabs[3].insertionEdge.has_value());
    drag.folderDropTarget = "all";
    EXPECT_TRUE(FolderTabBarModel::make(*instance, drag).tabs[0].dropHighlighted);
}

TEST_F(FolderTabsTest, TheInsertionMarkShowsWhereTheDropPutsTheFolder) {
    const std::optional<Uuid> none;
    // The edge follows the direction of the move. B over D goes right and ends as A, C, D, B, so
    // the mark is on D's trailing edge; D over B goes left and lands before B, so the mark is on
    // the leading edge. The remaining cases give no mark, since nothing would move or the tab is
    // not the one under the drag.
    const struct {
        const char* name;
        std::optional<Uuid> dragged, over, tab;
        std::optional<FolderTabEdge> edge;
    } cases[] = {
        {"second over fourth", b, d, d, FolderTabEdge::trailing},
        {"fourth over second", d, b, b, FolderTabEdge::leading},
        {"first over second", a, b, b, FolderTabEdge::trailing},
        {"over itself", b, b, b, std::nullopt},
        {"«Все» never has one", b, none, none, std::nullopt},
        {"a tab the drag is not over", b, d, c, std::nullopt},
        {"no dragged folder", none, d, d, std::nullopt},
        {"a dragged folder that went", Uuid::random(), d, d, std::nullopt},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        drag.draggedSavedSetID = each.dragged;
        drag.folderReorderTarget = each.over;
        // The library is passed in because the edge depends on the positions of both folders in
        // it; a random id has no position and so gets no mark.
        EXPECT_EQ(folderInsertionEdge(store->library.get(), each.tab, drag), each.edge);
    }
}

TEST_F(FolderTabsTest, ADragOfAFolderTabCarriesItsIdOnlyWhileFoldersCanBeEdited) {
    // The drag state's field is passed by itself and filled by the call, so the drop targets later
    // know which folder is on its way.
    const DropItem item = beginFolderTabDrag(*instance, drag.draggedSavedSetID, c);
    EXPECT_EQ(drag.draggedSavedSetID, c);
    EXPECT_EQ(log.messages("SavedSetReorder"), std::vector<std::string>{"Begin source=" + c.uuidString()});
    ASSERT_EQ(item.representations().size(), 2u);
    EXPECT_EQ(item.representations()[0].type, savedSetDragType);
    EXPECT_EQ(item.representations()[1].type, utf8PlainTextType);
    for (const auto& representation : item.representations()) {
        EXPECT_TRUE(representation.ownProcessOnly);
        std::optional<std::string> bytes;
        // The bytes are compared right after load() returns, so the representation must deliver
        // them during the call and not later.
        representation.load([&](DropData data) { bytes = data; });
        EXPECT_EQ(bytes, c.uuidString());
    }

    // The state is emptied first, so the check below shows that a refused drag writes no source.
    // Collecting windows is one of the states in which folders can't be edited.
    drag = {};
    instance->collectingWindows = true;
    const DropItem refused = beginFolderTabDrag(*instance, drag.draggedSavedSetID, c);
    EXPECT_TRUE(refused.representations().empty());
    EXPECT_FALSE(drag.draggedSavedSetID.has_value());
    // Still the one message from the first drag: a refusal is not logged as a beginning.
    EXPECT_EQ(log.messages("SavedSetReorder").size(), 1u);
    EXPECT_FALSE(FolderTabBarModel::make(*instance, drag).canEdit);
}

TEST_F(FolderTabsTest, TheMenuRenamesOrRemovesTheFolderAsItStandsWhenChosen) {
    const MenuModel menu = folderTabMenu(instance, b);
    ASSERT_EQ(menu.items.size(), 3u);
    EXPECT_EQ(menu.items[0].title, "Переименовать…");
    EXPECT_TRUE(menu.items[1].separator);
    EXPECT_EQ(menu.items[2].title, "Удалить папку…");
    EXPECT_TRUE(menu.items[2].destructive);
    // The list holds the position of the chosen item, here the first one, which opens the editor
    // filled with the folder's current name.
    EXPECT_TRUE(menu.perform({0}));
    ASSERT_TRUE(instance->savedSetEditor->has_value());
    EXPECT_EQ((*instance->savedSetEditor)->folderID, b);
    EXPECT_EQ((*instance->savedSetEditor)->name, "B");

    // The editor is emptied and B removed while the old menu is kept. The menu must look the
    // folder up when chosen, not use what it saw when built.
    instance->savedSetEditor = std::nullopt;
    ASSERT_TRUE(store->repository().removeFolder(b).has_value());
    store->publish();
    EXPECT_TRUE(menu.perform({0}));  // the folder went meanwhile: nothing opens
    EXPECT_FALSE(instance->savedSetEditor->has_value());

    // While the panel is being resized both actions are disabled, and perform() returns false.
    // That differs from the vanished folder above, where the item was enabled, ran and merely
    // found nothing to open.
    instance->resizingPanel = true;
    const MenuModel locked = folderTabMenu(instance, c);
    EXPECT_FALSE(locked.items[0].enabled);
    EXPECT_FALSE(locked.items[2].enabled);
    EXPECT_FALSE(locked.perform({0}));
}

TEST_F(FolderTabsTest, ARevealRequestCountsOnlyForTheTabShown) {
    // Two kinds of emptiness must not be mixed up: an empty `request` means nobody asked, while a
    // request with an empty folderID asks for the tab of all documents and yields "all" when that
    // tab is shown.
    const struct {
        const char* name;
        std::optional<SavedSetTabRevealRequest> request;
        std::optional<Uuid> shown;
        std::optional<std::string> key;
    } cases[] = {
        {"no request", std::nullopt, b, std::nullopt},
        {"the folder shown", SavedSetTabRevealRequest{.folderID = b}, b, b.uuidString()},
        {"«Все» while «Все» is shown", SavedSetTabRevealRequest{.folderID = std::nullopt}, std::nullopt, "all"},
        {"another folder", SavedSetTabRevealRequest{.folderID = c}, b, std::nullopt},
        {"«Все» while a folder is shown", SavedSetTabRevealRequest{.folderID = std::nullopt}, b, std::nullopt},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        EXPECT_EQ(folderTabRevealKey(each.request, each.shown), each.key);
    }
}

TEST_F(FolderTabsTest, TheBarCarriesThePanelsLatestRevealRequestAndTheKeyItScrollsTo) {
    instance->selectSavedSet(b, false);
    const struct {
        const char* name;
        std::optional<SavedSetTabRevealRequest> request;
        std::optional<std::string> key;
    } cases[] = {
        {"no request", std::nullopt, std::nullopt},
        {"the folder shown", SavedSetTabRevealRequest{.folderID = b}, b.uuidString()},
        {"another folder", SavedSetTabRevealRequest{.folderID = c}, std::nullopt},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        instance->savedSetTabRevealRequest = each.request;
        const auto bar = FolderTabBarModel::make(*instance, drag);
        // The token is passed on even when the key is empty, as in the last case: a request for C
        // is known to the bar, but with B shown there is nothing to scroll to.
        EXPECT_EQ(bar.revealToken, each.request ? std::optional<Uuid>(each.request->token) : std::nullopt);
        EXPECT_EQ(bar.revealKey, each.key);
    }
}

TEST_F(FolderTabsTest, ThePanelsTabActionsActThroughTheSharedDragStateAndTellEachChangeOfIt) {
    const auto shared = std::make_shared<FolderTabDragState>();
    // Counts how often the actions report a change of the shared state.
    int told = 0;
    const auto actions = panelFolderTabActions(instance, shared, [&] { ++told; });
    actions->select(c);
    EXPECT_EQ(instance->activeSavedSetID(), c);

    const std::optional<DropItem> item = actions->beginDrag(b);
    ASSERT_TRUE(item.has_value());
    EXPECT_EQ(shared->draggedSavedSetID, b);
    const DropInfo info = folderTabDragOf(b);
    EXPECT_EQ(actions->dragEntered(d, info), FolderTabDropProposal::move);
    EXPECT_EQ(shared->folderReorderTarget, d);
    EXPECT_EQ(actions->dragMoved(d, info), FolderTabDropProposal::move);
    EXPECT_EQ(told, 1) << "a move changes nothing to draw";
    actions->dragExited(d);
    EXPECT_FALSE(shared->folderReorderTarget.has_value());
    actions->dragEntered(d, info);
    EXPECT_TRUE(actions->dropped(d, info));
    // B stood at index 1 and was dropped on D, to its right, so it lands behind D.
    EXPECT_EQ(folderTabOrder(), (std::vector<Uuid>{a, c, d, b}));
    EXPECT_FALSE(shared->draggedSavedSetID.has_value());
    // The two entries, the exit and the drop make four reports; the move in between added none.
    EXPECT_EQ(told, 4);

    // Once the panel has gone, nothing is carried, taken or told.
    const auto orphaned = panelFolderTabActions(std::weak_ptr<WorkspaceController>(), shared, [&] { ++told; });
    EXPECT_FALSE(orphaned->beginDrag(b).has_value());
    EXPECT_EQ(orphaned->dragEntered(d, info), FolderTabDropProposal::none);
    EXPECT_FALSE(orphaned->dropped(d, info));
    orphaned->dragExited(d);
    // Even the exit, which returns nothing to check, must not report a change once the controller
    // is gone.
    EXPECT_EQ(told, 4);
    EXPECT_FALSE(shared->draggedSavedSetID.has_value());
}

// ---- The tabs' drop target ----

TEST_F(FolderTabsTest, ATabDraggedOntoAnotherIsAMoveThatReordersOnRelease) {
    drag.draggedSavedSetID = b;
    const DropInfo info = folderTabDragOf(b);
    dropOn(d).dropEntered(info);
    EXPECT_EQ(drag.folderReorderTarget, d);
    // A tab drag uses the reorder target only; the field that lights a tab for items stays empty.
    EXPECT_FALSE(drag.folderDropTarget.has_value());
    EXPECT_EQ(dropOn(d).dropUpdated(info), FolderTabDropProposal::move);
    EXPECT_TRUE(dropOn(d).performDrop(info));
    EXPECT_EQ(folderTabOrder(), (std::vector<Uuid>{a, c, d, b}));
    EXPECT_TRUE(dragCleared());
}

TEST_F(FolderTabsTest, ATabDropThatCannotReorderIsRefusedAndStillClearsTheDrag) {
    // A fifth folder that exists only to be deleted in the third case, just before the drop.
    const Uuid gone = folderOf({}, {}, "E");
    const struct {
        const char* name;
        std::optional<Uuid> dragged, target;
        bool own = true;
        bool removeTarget = false;
    } cases[] = {
        {"onto itself", b, b},
        {"onto «Все»", b, std::nullopt},
        {"onto a folder deleted meanwhile", b, gone, true, true},
        {"without a dragged folder", std::nullopt, c},
        {"the tab type from another program", b, c, false},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        if (each.removeTarget) {
            ASSERT_TRUE(store->repository().removeFolder(*each.target).has_value());
            store->publish();
        }
        // Taken after the removal above, so the vanished folder is not mistaken for a reorder.
        const auto before = folderTabOrder();
        // The "x" is a marker that matches no tab. A refused entry must leave it alone, while the
        // release must clear it although it returns false.
        drag = {.draggedSavedSetID = each.dragged, .folderReorderTarget = std::nullopt, .folderDropTarget = "x"};
        // Without a dragged folder the item still carries B's id. The refusal therefore comes from
        // the empty drag state, not from an item without data.
        const DropInfo info = folderTabDragOf(each.dragged.value_or(b), each.own);
        EXPECT_FALSE(dropOn(each.target).validateDrop(info));
        dropOn(each.target).dropEntered(info);
        EXPECT_FALSE(drag.folderReorderTarget.has_value());
        EXPECT_EQ(drag.folderDropTarget, "x");
        EXPECT_EQ(dropOn(each.target).dropUpdated(info), FolderTabDropProposal::none);
        EXPECT_FALSE(dropOn(each.target).performDrop(info));
        EXPECT_TRUE(dragCleared());
        EXPECT_EQ(folderTabOrder(), before);
    }
}

TEST_F(FolderTabsTest, CardsFilesAndTextOnAllAreCopiedIntoANewFolder) {
    const struct {
        const char* name;
        DropInfo info;
    } cases[] = {
        {"a card", folderTabDropOf({{savedCardDragType, R"({"kind":"word"})"}, {utf8PlainTextType, "{}"}})},
        {"a file", folderTabDropOf({{fileURLType, "file:///Users/me/a.docx"}}, false)},
        {"text", folderTabDropOf({{utf8PlainTextType, "hello"}}, false)},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        const std::size_t before = dropsReceived();
        dropOn(std::nullopt).dropEntered(each.info);
        EXPECT_EQ(drag.folderDropTarget, "all");
        EXPECT_FALSE(drag.folderReorderTarget.has_value());
        EXPECT_EQ(dropOn(std::nullopt).dropUpdated(each.info), FolderTabDropProposal::copy);
        EXPECT_TRUE(dropOn(std::nullopt).performDrop(each.info));
        EXPECT_EQ(dropsReceived(), before + 1);
        EXPECT_TRUE(dragCleared());
        // Lets the work started by this drop finish before the next case counts its messages.
        executor.runUntilIdle();
    }
}

TEST_F(FolderTabsTest, AnItemCarryingTheTabTypeIsATabDragEvenWithFiles) {
    drag.draggedSavedSetID = b;
    // The item offers a folder id and a file at once. The tab type wins, so the drop reorders and
    // the file is not taken.
    const DropInfo info = folderTabDropOf({{savedSetDragType, b.uuidString()}, {fileURLType, "file:///x.docx"}});
    dropOn(c).dropEntered(info);
    EXPECT_EQ(drag.folderReorderTarget, c);
    EXPECT_FALSE(drag.folderDropTarget.has_value());
    EXPECT_EQ(dropOn(c).dropUpdated(info), FolderTabDropProposal::move);
    EXPECT_TRUE(dropOn(c).performDrop(info));
    EXPECT_EQ(dropsReceived(), 0u);
    // B at index 1 dropped on C, its right neighbour, simply changes places with it.
    EXPECT_EQ(folderTabOrder(), (std::vector<Uuid>{a, c, b, d}));
}

TEST_F(FolderTabsTest, AQuickMoveFromOneTabToTheNextLeavesOnlyTheNextLit) {
    const DropInfo file = folderTabDropOf({{fileURLType, "file:///x.docx"}}, false);
    dropOn(a).dropEntered(file);
    dropOn(b).dropEntered(file);  // the neighbour's entry arrives before the first tab's exit
    // An exit may clear the target only while it still names the tab being left. If A cleared it
    // regardless, B would go dark with the file still over it.
    dropOn(a).dropExited(file);
    EXPECT_EQ(drag.folderDropTarget, b.uuidString());
    dropOn(b).dropExited(file);
    EXPECT_FALSE(drag.folderDropTarget.has_value());

    // The reorder target follows the same rule: the late exit from C must not wipe out D.
    drag.draggedSavedSetID = a;
    const DropInfo tab = folderTabDragOf(a);
    dropOn(c).dropEntered(tab);
    dropOn(d).dropEntered(tab);
    dropOn(c).dropExited(tab);
    EXPECT_EQ(drag.folderReorderTarget, d);
}

TEST_F(FolderTabsTest, AReadOnlyOrBusyPanelRefusesEveryDrag) {
    drag.draggedSavedSetID = b;
    // One drag of each kind, a tab and a file, since the two take different paths through the drop
    // target.
    const DropInfo drops[] = {folderTabDragOf(b), folderTabDropOf({{fileURLType, "file:///x.docx"}}, false)};
    instance->closingDocuments = true;
    for (const auto& info : drops)
        for (const auto& target : {std::optional<Uuid>(), std::optional<Uuid>(c)}) {
            EXPECT_FALSE(dropOn(target).validateDrop(info));
            EXPECT_EQ(dropOn(target).dropUpdated(info), FolderTabDropProposal::none);
        }
    // The busy flag is taken back first, so that the refusals below come from the read-only store
    // alone.
    instance->closingDocuments = false;
    makeStoreReadOnly();
    for (const auto& info : drops) EXPECT_FALSE(dropOn(std::nullopt).validateDrop(info));
    // performDrop must refuse by itself, without relying on validateDrop having been asked before;
    // the log then shows no received drop.
    EXPECT_FALSE(dropOn(std::nullopt).performDrop(drops[1]));
    EXPECT_EQ(dropsReceived(), 0u);
}

}  // namespace
}  // namespace zorlan
