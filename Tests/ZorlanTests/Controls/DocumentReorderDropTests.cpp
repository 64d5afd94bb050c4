/*
 * Follows a card dragged over other cards through entry, update, exit and release. A drop object
 * is built anew for each event, so what lasts between events sits in the drag state (dragged id
 * and last target) and in the controller. Entry decides whether the target is valid and makes a
 * live move where the tab allows one, update reports that decision, exit forgets the target, and
 * release makes any move still due and ends the drag. Results are read from the card order and
 * from two log categories.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "Zorlan/Controls/CardCell.hpp"
#include "Zorlan/Controls/DocumentReorderDrop.hpp"
#include "Zorlan/SavedSets/SavedCardDrag.hpp"
#include "ZorlanFoundation/Logger.hpp"
#include "ZorlanTests/SavedSets/SavedCardWorld.hpp"

namespace zorlan {
namespace {

// A drop carrying plain text (the form a card drag is reordered through), from the program's own drag or not.
DropInfo reorderTextDrop(bool own) {
    DropItem item;
    // The text holds a kind and no card id. Which card is moving comes from the drag state, so a
    // test has to set draggedDocumentID as well.
    item.registerData(utf8PlainTextType, std::string(R"({"kind":"word"})"), own);
    std::vector<DropItem> items;
    items.push_back(std::move(item));
    return DropInfo(std::move(items), own);
}

class DocumentReorderDropTest : public SavedCardWorld {
public:
    // The capture lives as long as the fixture, so counts and entries add up over a whole test,
    // table rows included.
    LogCapture log;
    CardDragState drag;

    // Each call makes a new object for one target; two calls share what they know through drag and
    // the controller alone.
    DocumentReorderDrop on(std::uint64_t target) {
        return DocumentReorderDrop{.target = target,
                                   .controller = *instance,
                                   .source = drag.draggedDocumentID,
                                   .lastTarget = drag.lastDragTarget};
    }
    static OfficeDocument dropWord(std::uint64_t id) {
        return window(id, OfficeKind::word, "/Users/me/" + std::to_string(id) + ".docx");
    }
    std::vector<std::string> entries() const { return log.messages("CardDrag"); }
    // Counts moves through the log: each move that takes place leaves one entry in this category,
    // and a refused or repeated one leaves none.
    std::size_t moves() const { return log.messages("Workspace").size(); }
    std::vector<std::uint64_t> shown() const { return ids(*instance->documents); }
};

TEST_F(DocumentReorderDropTest, OverItsOwnPlaceTheDropIsValidMovesNothingAndEndsTheDrag) {
    instance->documents = {dropWord(4), dropWord(5)};
    drag.draggedDocumentID = 5;
    const DropInfo info = reorderTextDrop(true);

    on(5).dropEntered(info);
    EXPECT_EQ(entries(), std::vector<std::string>{"Drop entered target=5 valid=true"});
    EXPECT_EQ(on(5).dropUpdated(info), DropOperation::move);
    // The entry was valid, yet no last target is recorded, because a card over its own place has
    // nothing to move to.
    EXPECT_FALSE(drag.lastDragTarget->has_value());
    EXPECT_TRUE(on(5).performDrop(info));
    EXPECT_EQ(shown(), (std::vector<std::uint64_t>{4, 5}));
    EXPECT_EQ(moves(), 0u);
    EXPECT_FALSE(drag.draggedDocumentID->has_value());
    EXPECT_FALSE(drag.lastDragTarget->has_value());
}

TEST_F(DocumentReorderDropTest, OverItsOwnPlaceABusyPanelTakesNoDrop) {
    instance->documents = {dropWord(5)};
    drag.draggedDocumentID = 5;
    // While windows are being collected even the card's own place is refused, although that drop
    // would move nothing.
    instance->collectingWindows = true;
    on(5).dropEntered(reorderTextDrop(true));
    EXPECT_EQ(entries(), std::vector<std::string>{"Drop entered target=5 valid=false"});
    EXPECT_EQ(on(5).dropUpdated(reorderTextDrop(true)), DropOperation::cancel);
}

TEST_F(DocumentReorderDropTest, InAFolderACardOfAnotherGroupIsRefusedOnEntryAndOnRelease) {
    const auto document = reference(1, "/Users/me/a.docx");
    const auto sheet = reference(2, "/Users/me/b.xlsx", "excel");
    const Uuid tab = folderOf({document, sheet});
    instance->selectedSavedSetID = tab;
    // In a folder a card goes by its file reference's id, so the dragged id and the target are
    // both taken from the references.
    drag.draggedDocumentID = document.id;
    const DropInfo info = reorderTextDrop(true);

    on(sheet.id).dropEntered(info);
    EXPECT_EQ(entries(), std::vector<std::string>{"Drop entered target=" + std::to_string(sheet.id) + " valid=false"});
    EXPECT_EQ(on(sheet.id).dropUpdated(info), DropOperation::cancel);
    EXPECT_FALSE(drag.lastDragTarget->has_value());
    // Release returns true for a refused target too, so the result does not tell whether anything
    // moved; the order read below does.
    EXPECT_TRUE(on(sheet.id).performDrop(info));
    std::vector<std::uint64_t> files;
    // A folder's order is kept in the library, so it is read from there and not from the
    // controller's documents.
    for (const auto& file : store->library->filesIn(tab)) files.push_back(file.id);
    EXPECT_EQ(files, (std::vector<std::uint64_t>{document.id, sheet.id}));
}

TEST_F(DocumentReorderDropTest, LiveMovesHappenOncePerEntry) {
    instance->documents = {dropWord(1), dropWord(2), dropWord(3)};
    drag.draggedDocumentID = 1;
    const DropInfo info = reorderTextDrop(true);

    // Card 1 goes down past 2, so it lands after its target: 1, 2, 3 becomes 2, 1, 3 before any
    // release.
    on(2).dropEntered(info);
    EXPECT_EQ(*drag.lastDragTarget, 2u);
    EXPECT_EQ(shown(), (std::vector<std::uint64_t>{2, 1, 3}));
    // Card 2 is still the last target, so this entry is ignored. Without that check the card would
    // jump back and forth under a resting pointer.
    on(2).dropEntered(info);  // entered again without leaving
    EXPECT_EQ(moves(), 1u);
    // Leaving clears the last target, which is what lets the later entry over card 2 count as a
    // new one.
    on(2).dropExited(info);
    EXPECT_FALSE(drag.lastDragTarget->has_value());
    on(3).dropEntered(info);
    on(3).dropExited(info);
    EXPECT_EQ(shown(), (std::vector<std::uint64_t>{2, 3, 1}));
    // Card 1 now stands last and travels up, so it lands before its target: 2, 3, 1 becomes 1, 2,
    // 3. With the two moves before it that makes three.
    on(2).dropEntered(info);
    EXPECT_EQ(moves(), 3u);
    EXPECT_EQ(shown(), (std::vector<std::uint64_t>{1, 2, 3}));

    // The release repeats no live move.
    EXPECT_TRUE(on(2).performDrop(info));
    EXPECT_EQ(moves(), 3u);
}

TEST_F(DocumentReorderDropTest, InAFolderEveryMoveIsLive) {
    const auto first = reference(1, "/Users/me/a.docx");
    const auto second = reference(2, "/Users/me/b.docx");
    const Uuid tab = folderOf({first, second});
    instance->selectedSavedSetID = tab;
    drag.draggedDocumentID = first.id;

    // Entry alone changes the stored order; the test never releases the card.
    on(second.id).dropEntered(reorderTextDrop(true));
    std::vector<std::uint64_t> files;
    for (const auto& file : store->library->filesIn(tab)) files.push_back(file.id);
    EXPECT_EQ(files, (std::vector<std::uint64_t>{second.id, first.id}));
}

TEST_F(DocumentReorderDropTest, ApplicationAndPinnedCardsInAllMoveOnlyOnReleaseWhileAllowed) {
    const struct {
        const char* name;
        bool busyAtRelease;
        std::vector<std::uint64_t> after;
    } cases[] = {
        {"allowed at release", false, {2, 1, 3}},
        {"busy at release", true, {1, 2, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows share one controller, so the busy flag and the card order are put back before
        // each drag begins.
        instance->collectingWindows = false;
        instance->documents = {applicationWindow(1, "com.example.A"), applicationWindow(2, "com.example.B"),
                               applicationWindow(3, "com.example.C")};
        drag.draggedDocumentID = 1;
        const DropInfo info = reorderTextDrop(true);

        on(2).dropEntered(info);
        // The entry is accepted and remembered, but the order stays as it was and the insertion
        // bar stands in for the move.
        EXPECT_EQ(*drag.lastDragTarget, 2u);
        EXPECT_EQ(shown(), (std::vector<std::uint64_t>{1, 2, 3}));
        EXPECT_TRUE(CardDropIndicator::make(*instance, 2, *drag.draggedDocumentID, *drag.lastDragTarget).shown);

        // The flag changes between entry and release, so a target accepted earlier has to be
        // judged again at the moment of the drop.
        instance->collectingWindows = c.busyAtRelease;
        EXPECT_TRUE(on(2).performDrop(info));
        EXPECT_EQ(shown(), c.after);
        // The drag ends even when the busy panel refused the move, so no card is left marked as
        // dragged.
        EXPECT_FALSE(drag.draggedDocumentID->has_value());
        EXPECT_FALSE(drag.lastDragTarget->has_value());
    }
}

TEST_F(DocumentReorderDropTest, OnlyTheCardDragThisPanelStartedIsValid) {
    instance->documents = {dropWord(1), dropWord(2)};
    DropItem file;
    file.registerFileURL(*FileUrl::fromPath("/Users/me/x.docx"), true);
    std::vector<DropItem> files;
    files.push_back(std::move(file));
    // The drag is the program's own and a card id is set in its row, so the lack of plain text is
    // the one thing that makes it invalid.
    const DropInfo noText(std::move(files), true);
    const struct {
        const char* name;
        std::optional<std::uint64_t> dragged;
        DropInfo info;
    } cases[] = {
        {"no plain text", 1, noText},
        {"text without a card drag", std::nullopt, reorderTextDrop(true)},
        // A card drag that ended outside every card left its id behind: a foreign text drag is still no card.
        {"a foreign text drag", 1, reorderTextDrop(false)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Set again for each row, because the dragged id is part of what decides whether a drop is
        // valid.
        drag.draggedDocumentID = c.dragged;
        EXPECT_FALSE(on(2).validateDrop(c.info));
        on(2).dropEntered(c.info);
        EXPECT_EQ(on(2).dropUpdated(c.info), DropOperation::cancel);
        EXPECT_FALSE(drag.lastDragTarget->has_value());
        EXPECT_TRUE(on(2).performDrop(c.info));
        EXPECT_EQ(shown(), (std::vector<std::uint64_t>{1, 2}));
    }
    // One entry for each of the three rows: entering is logged even when refused, while
    // validating, updating and releasing add nothing to this category.
    EXPECT_EQ(entries(), std::vector<std::string>(3, "Drop entered target=2 valid=false"));
    EXPECT_EQ(moves(), 0u);
}

}  // namespace
}  // namespace zorlan
