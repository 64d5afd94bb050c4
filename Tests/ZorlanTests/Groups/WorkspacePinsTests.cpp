/*
 * Checks how pins change the All view of a panel: which cards it lists, in what order, and what a
 * pin, an unpin or a move stores. The tests fill `documents` with windows, pin through the `pin`
 * helper or `togglePin`, and read the outcome through `all()`, `pins()`, the stored card order and
 * the operation notice. A card's own id differs from the key it is ordered by, which is the file
 * id once it is pinned. Pinning a window makes its reference in the background, so those tests
 * must run the executor before they look; unpinning and moving take effect within the call.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "ZorlanFoundation/Localization.hpp"
#include "ZorlanFoundation/ScriptedFileServices.hpp"
#include "ZorlanTests/SavedSets/SavedCardWorld.hpp"

namespace zorlan {
namespace {

constexpr const char* docx = "/Users/me/Отчёт.docx";
constexpr const char* memo = "/Users/me/Записка.docx";

class WorkspacePinsTest : public SavedCardWorld {
public:
    ScriptedFileServices disk;
    ScopedFileServices installedDisk{disk};

    // Reads the store and not the panel. A library without a pin list and one with an empty list
    // both come back as an empty vector.
    std::vector<std::uint64_t> pins() const {
        const auto& stored = store->library->pins;
        return stored ? stored->fileIDs : std::vector<std::uint64_t>{};
    }
    std::vector<OfficeDocument> all() const { return instance->documentsInSavedSet(std::nullopt); }

    // Every later write of the saved-sets file fails: a folder stands where the file is replaced.
    void breakTheFile() {
        const auto path = folder.path() / "SavedSets.json";
        std::filesystem::remove(path);
        std::filesystem::create_directories(path / "in-the-way");
    }
};

TEST_F(WorkspacePinsTest, WithoutPinsAllIsTheShownWindowsAsTheyAre) {
    instance->documents = {window(1, OfficeKind::word, docx), applicationWindow(2, "com.apple.Notes"),
                           window(3, OfficeKind::word, memo)};
    // The reverse of the windows' order, so the comparison below would fail if a stored order were
    // applied with nothing pinned.
    instance->allCardOrder = {3, 2, 1};
    EXPECT_EQ(ids(all()), ids(instance->shownDocuments()));
}

TEST_F(WorkspacePinsTest, APinnedOpenDocumentTakesItsWindowsPlaceAndWindowlessPinsFollowTheWindows) {
    const auto open = reference(1, docx);
    const auto closed = reference(2, "/Users/me/Старый.docx");
    const auto sheet = reference(3, "/Users/me/Таблица.xlsx", "excel");
    // `sheet` is pinned before `closed`, yet `closed` is expected first below: without a stored
    // card order, the windowless cards do not simply repeat the order of pinning.
    pin(sheet);
    pin(closed);
    pin(open);
    resolve(open);
    instance->documents = {window(1, OfficeKind::word, docx), window(2, OfficeKind::word, memo)};

    const auto cards = all();
    ASSERT_EQ(ids(cards), (std::vector<std::uint64_t>{1, 2, closed.id, sheet.id}));
    EXPECT_EQ(cards[0].pinnedFileID, open.id);
    EXPECT_EQ(cards[0].displayOrderID(), open.id);
    EXPECT_EQ(cards[0].windowID, 101u);
    EXPECT_FALSE(cards[1].pinnedFileID);
    EXPECT_TRUE(cards[2].savedOnly);
    EXPECT_EQ(cards[2].pinnedFileID, closed.id);

    // A stored order is followed; keys it lacks come after the known ones.
    instance->allCardOrder = {sheet.id, 2};
    // `sheet.id` and 2 are known and come first. The card with id 1 is ordered under `open.id`,
    // which the list lacks, so it follows with `closed`.
    EXPECT_EQ(ids(all()), (std::vector<std::uint64_t>{sheet.id, 2, 1, closed.id}));
}

TEST_F(WorkspacePinsTest, APinnedApplicationIsItsOnlyWindowOrOneShortcutForSeveral) {
    const auto notes = reference(1, "/Applications/Notes.app", "applications", "com.apple.Notes");
    pin(notes);
    resolve(notes, SavedFileStatus::replaced);

    instance->documents = {applicationWindow(1, "com.apple.Notes")};
    auto cards = all();
    // A single window gets no extra card: its own card takes on the pin, the saved file's id and
    // the resolved status.
    ASSERT_EQ(ids(cards), std::vector<std::uint64_t>{1});
    EXPECT_EQ(cards[0].pinnedFileID, notes.id);
    EXPECT_EQ(cards[0].savedFileID, notes.id);
    EXPECT_EQ(cards[0].savedStatus, SavedFileStatus::replaced);
    EXPECT_EQ(cards[0].openingIcon, CardIconSource::runningApplication("com.apple.Notes"));  // still its window's

    instance->documents = {applicationWindow(1, "com.apple.Notes"), applicationWindow(2, "com.apple.Notes", true)};
    cards = all();
    // Two windows cannot both stand for the pin, so they keep their cards and a third is added
    // whose own id is the file id.
    ASSERT_EQ(cards.size(), 3u);
    const auto shortcut = std::ranges::find(cards, notes.id, &OfficeDocument::id);
    ASSERT_NE(shortcut, cards.end());
    EXPECT_EQ(shortcut->windowID, 102u);  // the active window
    EXPECT_TRUE(shortcut->isApplicationShortcut);
    EXPECT_FALSE(shortcut->savedOnly);
    EXPECT_EQ(shortcut->pinnedFileID, notes.id);
    EXPECT_EQ(shortcut->title, "Notes");
    EXPECT_EQ(shortcut->openingIcon, CardIconSource::savedImage(notes.id));  // the pinned card's

    instance->documents = std::vector<OfficeDocument>{};
    cards = all();
    ASSERT_EQ(ids(cards), std::vector<std::uint64_t>{notes.id});
    EXPECT_TRUE(cards[0].savedOnly);
    EXPECT_FALSE(cards[0].fullScreen);
    EXPECT_FALSE(cards[0].windowID);

    // Running only on a full-screen desktop: the shortcut says so instead of offering to launch.
    auto fullScreen = applicationWindow(5, "com.apple.Notes");
    fullScreen.fullScreen = true;
    instance->fullScreenDocuments = {fullScreen};
    // 105 is the window id of document 5, as 101 was that of document 1. `documents` is still
    // empty, so the running window is known through these two fields and not through an ordinary
    // card.
    instance->applicationCardWindows = {{notes.id, 105}};
    cards = all();
    ASSERT_EQ(ids(cards), std::vector<std::uint64_t>{notes.id});
    EXPECT_TRUE(cards[0].fullScreen);
    EXPECT_FALSE(cards[0].savedOnly);
}

TEST_F(WorkspacePinsTest, PinningAnOpenWindowRemembersItsWindowAndPlace) {
    // The file must exist on the scripted disk, or no reference can be made and the attempt ends
    // in a notice.
    disk.addFile(docx);
    instance->documents = {window(1, OfficeKind::word, docx, 11), window(2, OfficeKind::word, memo)};
    instance->togglePin(instance->documents->at(0));
    executor.runUntilIdle();

    ASSERT_EQ(pins().size(), 1u);
    const std::uint64_t fileID = pins()[0];
    // The file id now holds window 1's place. The test set no order beforehand, so pinning itself
    // wrote out the order of the cards.
    EXPECT_EQ(*instance->allCardOrder, (std::vector<std::uint64_t>{fileID, 2}));
    ASSERT_TRUE(instance->pinnedOpenSelections->contains(fileID));
    // The pin carries the application the unsaved window is shown in, and so does its binding.
    const SavedOpeningRule copied{OpeningDecision::ownApplication(OfficeKind::word)};
    EXPECT_EQ(instance->openingRule(fileID, std::nullopt), copied);
    EXPECT_EQ(instance->pinnedOpenSelections->at(fileID),
              (SavedCardWindowSelection{1, 11, OfficeKind::word, copied, std::nullopt}));
    EXPECT_FALSE(instance->operationNotice.get());
    EXPECT_EQ(instance->pinnedReferenceID(all().at(0)), fileID);
}

TEST_F(WorkspacePinsTest, PinningAnApplicationCardRemembersNoWindow) {
    const auto notes = reference(1, "/Applications/Notes.app", "applications", "com.apple.Notes");
    // Calls the commit step directly, so no background work is involved. The application has an
    // open window, but its pin is not tied to it.
    ASSERT_TRUE(instance->commitPin(notes, applicationWindow(1, "com.apple.Notes"), std::nullopt).has_value());
    EXPECT_EQ(pins(), std::vector<std::uint64_t>{notes.id});
    EXPECT_TRUE(instance->pinnedOpenSelections->empty());
}

TEST_F(WorkspacePinsTest, UnpinningLeavesAnOpenWindowInPlaceAndDropsASavedOnlyCard) {
    const auto open = reference(1, docx);
    const auto closed = reference(2, "/Users/me/Старый.docx");
    pin(open);
    pin(closed);
    resolve(open);
    instance->documents = {window(1, OfficeKind::word, docx), window(2, OfficeKind::word, memo)};
    instance->allCardOrder = {2, closed.id, open.id};
    instance->pinnedOpenSelections = {{open.id, {1, 101, OfficeKind::word, std::nullopt, std::nullopt}}};

    instance->togglePin(all().at(1));  // the saved-only card
    EXPECT_EQ(*instance->allCardOrder, (std::vector<std::uint64_t>{2, open.id}));
    // With `closed` gone, index 1 is window 1, ordered under `open.id`. Unpinning swaps that key
    // for the window's own id in the same position.
    instance->togglePin(all().at(1));  // the open window pinned under `open`
    EXPECT_EQ(*instance->allCardOrder, (std::vector<std::uint64_t>{2, 1}));
    EXPECT_TRUE(pins().empty());
    EXPECT_TRUE(instance->pinnedOpenSelections->empty());
    EXPECT_EQ(ids(all()), (std::vector<std::uint64_t>{1, 2}));  // without pins the windows keep their own order
}

TEST_F(WorkspacePinsTest, PinningIsRefusedOutsideAllAndWhileFoldersCannotChange) {
    disk.addFile(docx);
    const struct {
        const char* name;
        std::function<void(SavedCardWorld&)> arrange;
    } cases[] = {
        {"a folder tab", [](SavedCardWorld& world) { world.instance->selectedSavedSetID = world.folderOf({}); }},
        {"collecting windows", [](SavedCardWorld& world) { world.instance->collectingWindows = true; }},
        {"resizing", [](SavedCardWorld& world) { world.instance->resizingPanel = true; }},
        {"no file at all", [](SavedCardWorld& world) { world.instance->documents = {applicationWindow(1, "a.b")}; }},
        {"read-only", [](SavedCardWorld& world) { world.makeStoreReadOnly(); }},  // last: the store stays so
    };
    for (const auto& c : cases) {
        instance = make();
        c.arrange(*this);
        // Runs after `arrange`, so the case that supplies a window without a file keeps it and the
        // others get the docx window.
        if (instance->documents->empty()) instance->documents = {window(1, OfficeKind::word, docx)};
        instance->togglePin(instance->documents->at(0));
        executor.runUntilIdle();
        EXPECT_TRUE(pins().empty()) << c.name;
        EXPECT_FALSE(instance->operationNotice.get()) << c.name;
    }
}

TEST_F(WorkspacePinsTest, LeavingAllWhileTheReferenceIsMadeDropsThePinSilently) {
    // Holds the background work until told to run it, which opens a gap between the click and the
    // finished reference.
    ManualBackgroundExecutor held;
    ScopedBackgroundExecutor holding{held};
    disk.addFile(docx);
    instance->documents = {window(1, OfficeKind::word, docx)};
    const auto other = folderOf({});

    instance->togglePin(instance->documents->at(0));
    executor.runUntilIdle();
    ASSERT_EQ(held.pendingCount(), 1u);
    // The work is still pending here, so being in All has to be checked again when the reference
    // arrives; a check at the click alone would let this pin through.
    instance->selectedSavedSetID = other;
    held.runAll();
    executor.runUntilIdle();

    EXPECT_TRUE(pins().empty());
    EXPECT_FALSE(instance->operationNotice.get());
}

TEST_F(WorkspacePinsTest, AReferenceThatCannotBeMadeIsReported) {
    // Unlike the refusals above, this failure comes while an accepted request is carried out, so
    // it is reported.
    instance->documents = {window(1, OfficeKind::word, "/Users/me/nowhere.docx")};  // not on the disk
    instance->togglePin(instance->documents->at(0));
    executor.runUntilIdle();
    EXPECT_TRUE(pins().empty());
    ASSERT_TRUE(instance->operationNotice.get());
    EXPECT_EQ(instance->operationNotice.get()->title, L("Не удалось изменить закрепление"));
    EXPECT_TRUE(instance->operationNotice.get()->warning);
}

TEST_F(WorkspacePinsTest, MovingInAllStoresThePinOrderAndTheOrderOfAll) {
    const auto first = reference(1, "/Users/me/a.docx");
    const auto second = reference(2, "/Users/me/b.docx");
    pin(first);
    pin(second);
    instance->documents = {window(1, OfficeKind::word, docx)};
    ASSERT_EQ(ids(all()), (std::vector<std::uint64_t>{1, first.id, second.id}));

    // Moves `second` to the place of card 1: 1, first, second becomes second, 1, first. Leaving
    // out the unpinned card gives the pin order second, first.
    instance->reorderWithPins(second.id, 1);
    EXPECT_EQ(pins(), (std::vector<std::uint64_t>{second.id, first.id}));
    EXPECT_EQ(ids(all()), (std::vector<std::uint64_t>{second.id, 1, first.id}));
    EXPECT_FALSE(instance->operationNotice.get());
}

TEST_F(WorkspacePinsTest, AFailedPinChangeIsShownAndChangesNothing) {
    const auto first = reference(1, "/Users/me/a.docx");
    const auto second = reference(2, "/Users/me/b.docx");
    pin(first);
    pin(second);
    instance->documents = {window(1, OfficeKind::word, docx)};
    instance->allCardOrder = {1, first.id, second.id};
    breakTheFile();

    instance->reorderWithPins(second.id, 1);
    // Pins and card order must both keep their old values, or the panel would disagree with what
    // is stored.
    EXPECT_EQ(pins(), (std::vector<std::uint64_t>{first.id, second.id}));
    EXPECT_EQ(*instance->allCardOrder, (std::vector<std::uint64_t>{1, first.id, second.id}));
    ASSERT_TRUE(instance->operationNotice.get());
    EXPECT_EQ(instance->operationNotice.get()->title, L("Не удалось изменить закрепление"));

    // Cleared so that the notice found at the end can only come from the unpin that follows.
    instance->operationNotice = std::nullopt;
    instance->togglePin(all().at(1));
    EXPECT_EQ(pins(), (std::vector<std::uint64_t>{first.id, second.id}));
    EXPECT_EQ(*instance->allCardOrder, (std::vector<std::uint64_t>{1, first.id, second.id}));
    EXPECT_TRUE(instance->operationNotice.get());
}

}  // namespace
}  // namespace zorlan
