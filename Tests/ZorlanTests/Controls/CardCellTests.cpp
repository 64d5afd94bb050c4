/*
 * Drives the functions that turn the controller's state and one card into what a cell draws, and
 * the actions a cell sends back: clicks, menu steps and the start of a drag. The fixture takes its
 * controller, store, discovery and executor from SavedCardWorld. The tests write the controller's
 * fields directly, call a free function or a static make, and compare the plain value returned or
 * the fields changed. Table rows inside one test share that controller, so whatever is set before
 * the loop holds for each row.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "MacPlatform/Simulated/SimulatedLaunchServices.hpp"
#include "Zorlan/Controls/CardCell.hpp"
#include "Zorlan/SavedSets/SavedCardDrag.hpp"
#include "ZorlanFoundation/Localization.hpp"
#include "ZorlanFoundation/Logger.hpp"
#include "ZorlanTests/SavedSets/SavedCardWorld.hpp"

namespace zorlan {
namespace {

class CardCellTest : public SavedCardWorld {
public:
    // The path is built from the id (id 1 gives /Users/me/1.docx), so cards with different ids
    // also stand for different files.
    static OfficeDocument cellWord(std::uint64_t id) {
        return window(id, OfficeKind::word, "/Users/me/" + std::to_string(id) + ".docx");
    }
    // Gives the ids in the controller's current order, so comparing it with a list checks the
    // order as well as the content.
    std::vector<std::uint64_t> shown() const { return ids(*instance->documents); }
};

// A window must be open (savedOnly false) and the file remembered in the sense of the current tab:
// savedFileID counts in a folder, pinnedFileID in «Все». That is why the unpinned row has a
// savedFileID and an open window and still expects no dot.
TEST(CardOpenDotTest, OnlyAnOpenRememberedFileShowsTheDot) {
    const struct {
        const char* name;
        bool inSavedSet, pinned, saved, savedOnly, dot;
    } cases[] = {
        {"a folder's file with its window open", true, false, true, false, true},
        {"a folder's file not open", true, false, true, true, false},
        {"a window of no saved file in a folder", true, false, false, false, false},
        {"an open pinned file in «Все»", false, true, true, false, true},
        {"an open unpinned file in «Все»", false, false, true, false, false},
        {"a pinned file not open in «Все»", false, true, true, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OfficeDocument card;
        card.id = 1;
        // The ids stay unset when the row says no, because presence is what the rows vary. Both
        // use the same 7, so the number itself cannot tell a pinned card from a saved one.
        if (c.pinned) card.pinnedFileID = 7;
        if (c.saved) card.savedFileID = 7;
        card.savedOnly = c.savedOnly;
        EXPECT_EQ(cardShowsOpenDot(card, c.inSavedSet), c.dot);
    }
}

TEST_F(CardCellTest, TheCellHandsItsCardTheDragTheSelectionAndThePanelsLook) {
    const OfficeDocument card = cellWord(1);
    instance->documents = {card, cellWord(2)};
    instance->columnCount = 3;
    // Card 1 is selected once for the whole table. The swipe preview row therefore expects
    // selected to be false purely because its context sets selectionVisible to false.
    instance->toggleCardSelection(card);
    ASSERT_TRUE(instance->isCardSelected(card));

    // The cell is drawn for card 1 in each row. Dragging has to come from comparing ids:
    // draggedDocumentID 1 marks the cell, while 2 leaves it plain although a drag is going on.
    const struct {
        const char* name;
        CardCellContext context;
        bool dragging, selected, previewHovered;
    } cases[] = {
        {"plain", {}, false, true, false},
        {"dragged", {.draggedDocumentID = 1}, true, true, false},
        {"another card dragged", {.draggedDocumentID = 2}, false, true, false},
        {"in a swipe preview", {.selectionVisible = false, .previewHoveredDocument = 1}, false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto inputs = cardDocumentInputs(*instance, card, c.context);
        EXPECT_EQ(inputs.dragging, c.dragging);
        EXPECT_EQ(inputs.selected, c.selected);
        EXPECT_EQ(inputs.previewHovered, c.previewHovered);
        // Column count and display mode are read from the controller, not the context, so they
        // stay the same for each row.
        EXPECT_EQ(inputs.columns, 3);
        EXPECT_EQ(inputs.displayMode, instance->preferences->cardDisplayMode);
        // The tile form is built from the same card and context and must agree with the document
        // form on dragging and selection.
        const auto tile = cardTileInputs(*instance, card, c.context);
        EXPECT_EQ(tile.dragging, c.dragging);
        EXPECT_EQ(tile.selected, c.selected);
    }
}

TEST_F(CardCellTest, TheInsertionBarMarksOnlyTheLastTargetOfAMoveMadeOnRelease) {
    // Application cards move on release in «Все»; documents live.
    instance->documents = {applicationWindow(1, "com.example.A"), applicationWindow(2, "com.example.B"),
                           applicationWindow(3, "com.example.C"), cellWord(4), cellWord(5)};
    // The bar's edge follows the direction of the drag through the list. Dragging 1 onto 3 goes
    // down the order, so the bar is at the bottom; 3 onto 1 goes up, so it is at the top. Word
    // cards 4 and 5 move while hovered, so no bar is shown even though the target matches.
    const struct {
        const char* name;
        std::uint64_t card;
        std::optional<std::uint64_t> dragged, lastTarget;
        CardDropIndicator indicator;
    } cases[] = {
        {"dragged downwards", 3, 1, 3, {.shown = true, .atBottom = true}},
        {"dragged upwards", 1, 3, 1, {.shown = true, .atBottom = false}},
        {"not the last target", 2, 1, 3, {}},
        {"no card dragged", 3, std::nullopt, 3, {}},
        {"a live move", 5, 4, 5, {.shown = false, .atBottom = true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The whole indicator is compared, hidden or not, which is why the live row still has to
        // state atBottom as true.
        EXPECT_EQ(CardDropIndicator::make(*instance, c.card, c.dragged, c.lastTarget), c.indicator);
    }
}

TEST_F(CardCellTest, TheCellModelCarriesItsPicturesAvailabilityAndTheInputsOfItsLook) {
    mac::Image captured;
    captured.width = 1;
    captured.height = 1;
    captured.rgba = {200, 0, 0, 255};
    mac::Image remembered = captured;
    remembered.rgba = {0, 200, 0, 255};
    // The pointer is kept in a local so that the check after the loop can ask for this very image
    // object rather than an equal one.
    const auto window = std::make_shared<const mac::Image>(captured);
    // The two maps use different keys: captures are found by the card's id (1), remembered
    // pictures by its savedFileID (70).
    instance->cardThumbnails = std::map<std::uint64_t, std::shared_ptr<const mac::Image>>{{1, window}};
    store->images = std::map<std::uint64_t, mac::Image>{{70, remembered}};
    OfficeDocument savedWord = cellWord(2);
    savedWord.savedFileID = 70;
    OfficeDocument savedApplication = applicationWindow(3, "com.example.A");
    // It has the same savedFileID as the Word card, so a picture does exist under 70; it is left
    // out because the card is an application.
    savedApplication.savedFileID = 70;

    const struct {
        const char* name;
        OfficeDocument card;
        bool icons;
        std::optional<std::uint8_t> red;  // the thumbnail's first byte; none: no thumbnail
    } cases[] = {
        {"the window's capture", cellWord(1), false, 200},
        {"the saved file's picture", savedWord, false, 0},
        {"an application shows no file picture", savedApplication, true, std::nullopt},
        {"nothing captured", cellWord(4), false, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each card is named as its own dragged card, so the dragging flag must come out true in
        // whichever set of inputs the model fills.
        const auto model = CardCellModel::make(*instance, c.card, c.icons, {.draggedDocumentID = c.card.id});
        EXPECT_EQ(model.card.id, c.card.id);
        EXPECT_EQ(model.icons, c.icons);
        // The icons argument decides which inputs to look at: the tile's when true, the document
        // card's when false.
        EXPECT_EQ(c.icons ? model.tile.dragging : model.document.dragging, true);
        EXPECT_EQ(model.available, instance->cardAvailable(c.card));
        // This must be an ASSERT: the next check dereferences the thumbnail, which is null when
        // one was expected but not found.
        ASSERT_EQ(model.pictures.thumbnail != nullptr, c.red.has_value());
        if (c.red) {
            EXPECT_EQ(model.pictures.thumbnail->rgba.front(), *c.red);
        }
    }
    EXPECT_EQ(CardCellModel::make(*instance, cellWord(1), false, {}).pictures.thumbnail, window);  // shared, not copied

    // Turning the workspace off makes the same card unavailable, which pins down an actual value
    // where the loop only compares with cardAvailable.
    instance->workspaceActive = false;
    EXPECT_FALSE(CardCellModel::make(*instance, cellWord(1), false, {}).available);
}

// The icon a card names is looked up where it is kept: a running application's in the window discovery, which
// fetched it when it listed the application, a saved reference's in the store; either may have none yet.
TEST_F(CardCellTest, ACardsOwnIconComesFromTheDiscoveryOrTheSavedSetsStore) {
    mac::Image bundle;
    bundle.width = bundle.height = 1;
    bundle.rgba = {30, 120, 220, 255};
    mac::Image stored = bundle;
    stored.rgba = {0, 200, 0, 255};
    // The bundle carries the icon, and the application added next has the same identifier,
    // com.example.A, which is how the two are matched.
    sim.simulatedLaunchServices().installBundle({"/Applications/A.app", "com.example.A", "A", {}, {}, bundle});
    sim.addApplication(50, "com.example.A", "A");
    const int client = 0;
    // The address of this local serves as the client's key, so the detach at the end has to pass
    // the same address while the local still exists.
    discovery.attach(&client);
    discovery.currentRecords();
    // Work queued by listing the applications has to finish before the table reads any icon.
    executor.runUntilIdle();
    store->images = std::map<std::uint64_t, mac::Image>{{fileID(1), stored}};

    OfficeDocument savedApplication = applicationWindow(2, "com.example.A");
    // The card shares its identifier with the running application, whose icon is the bundle's.
    // Expecting the stored picture shows that the source named by the card decides, not the
    // identifier.
    savedApplication.openingIcon = CardIconSource::savedImage(fileID(1));
    OfficeDocument notYetStored = savedApplication;
    // The store holds an image for fileID(1) alone, so this source is well formed but finds
    // nothing and must give an empty icon.
    notYetStored.openingIcon = CardIconSource::savedImage(fileID(2));
    const struct {
        const char* name;
        OfficeDocument card;
        std::optional<mac::Image> icon;
    } cases[] = {
        {"a running application", applicationWindow(1, "com.example.A"), bundle},
        {"an application the discovery did not list", applicationWindow(3, "com.example.B"), std::nullopt},
        {"a remembered application", savedApplication, stored},
        {"a remembered application without a picture yet", notYetStored, std::nullopt},
        {"a document", cellWord(4), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(cardPictureSource(*instance, c.card).openingIcon, c.icon);
    }
    discovery.detach(&client);
}

TEST_F(CardCellTest, ACommandClickTogglesAndAPlainClickClearsThenActivates) {
    const auto file = reference(1, "/Users/me/gone.docx");
    pin(file);
    // A missing file makes activation visible: it leaves a warning notice, so the test can tell
    // whether a click activated the card.
    resolve(file, SavedFileStatus::missing);
    const auto cards = instance->documentsInSavedSet(std::nullopt);
    ASSERT_EQ(cards.size(), 1u);
    // This refers into the local vector, which therefore has to stay alive and unchanged until
    // both clicks are done.
    const OfficeDocument& card = cards.front();

    // The last argument says whether Command was held. With it the click toggles the selection and
    // stops there.
    clickCard(*instance, card, true);
    EXPECT_TRUE(instance->isCardSelected(card));
    EXPECT_FALSE(instance->operationNotice->has_value());  // not activated

    // The card is still selected from the first click, so an empty selection afterwards shows that
    // the plain click cleared it.
    clickCard(*instance, card, false);
    EXPECT_TRUE(instance->selectedCardKeys->empty());
    // Activating a missing file says so.
    ASSERT_TRUE(instance->operationNotice->has_value());
    EXPECT_TRUE(instance->operationNotice.get()->warning);
}

TEST_F(CardCellTest, TheContextMenuStepsTheCardInsideItsGroup) {
    instance->documents = {cellWord(1), cellWord(2), window(3, OfficeKind::pdf, "/Users/me/3.pdf")};
    // The menu is kept and performed on twice below. Its items are addressed by index path, {0}
    // for up and {1} for down.
    const MenuModel first = cardMoveMenu(instance, 1);
    ASSERT_EQ(first.items.size(), 2u);
    EXPECT_EQ(first.items[0].title, L("Переместить выше"));
    EXPECT_EQ(first.items[1].title, L("Переместить ниже"));

    // Performing a step that has nowhere to go still returns true; the unchanged order is what
    // shows that nothing moved.
    EXPECT_TRUE(first.perform({0}));  // already first
    EXPECT_EQ(shown(), (std::vector<std::uint64_t>{1, 2, 3}));
    // Card 3 follows card 2 in the list but is a PDF, so a step down would leave the Word group
    // and is not made.
    EXPECT_TRUE(cardMoveMenu(instance, 2).perform({1}));  // already last of its group
    EXPECT_EQ(shown(), (std::vector<std::uint64_t>{1, 2, 3}));
    EXPECT_TRUE(first.perform({1}));
    EXPECT_EQ(shown(), (std::vector<std::uint64_t>{2, 1, 3}));
    // Card 1 now stands second, so a step up swaps it back and restores 1, 2, 3.
    EXPECT_TRUE(cardMoveMenu(instance, 1).perform({0}));
    EXPECT_EQ(shown(), (std::vector<std::uint64_t>{1, 2, 3}));
}

TEST_F(CardCellTest, ADragStartEndsAGroupDragEmptiesTheSelectionAndRecordsTheCard) {
    LogCapture log;
    const OfficeDocument card = cellWord(5);
    instance->documents = {cellWord(4), card};
    // The selected card is 4, not the dragged 5, so the whole selection has to be emptied and not
    // just the dragged card's entry.
    instance->toggleCardSelection(cellWord(4));
    instance->draggedGroup = DocumentGroup::pdf();
    instance->groupDropTarget = DocumentGroup::word();
    CardDragState state;
    // A target left from an earlier drag; if it survived, the new drag would start with a last
    // target it had never entered.
    state.lastDragTarget = 4;

    const DropItem item = beginCardDrag(*instance, state, card);
    EXPECT_FALSE(instance->draggedGroup->has_value());
    EXPECT_FALSE(instance->groupDropTarget->has_value());
    EXPECT_TRUE(instance->selectedCardKeys->empty());
    EXPECT_EQ(*state.draggedDocumentID, 5u);
    EXPECT_FALSE(state.lastDragTarget->has_value());
    // The item offers two types: the card's own and plain text, the one reordering reads.
    EXPECT_TRUE(item.conformsTo(savedCardDragType));
    EXPECT_TRUE(item.conformsTo(utf8PlainTextType));
    EXPECT_EQ(log.messages("CardDrag"), std::vector<std::string>{"Drag began id=5"});
}

}  // namespace
}  // namespace zorlan
