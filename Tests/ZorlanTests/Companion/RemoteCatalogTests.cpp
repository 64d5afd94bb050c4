/*
 * Checks what a panel offers to a remote device: catalog entries, the actions allowed on a card,
 * display titles and icons. The catalog tests fill the fixture's panel with folders and open
 * windows and read the result of remoteCatalog(); the action tests take a card from that catalog
 * and change the panel or a copy of the card. Target matching, titles and the icon cache are
 * tested without catalog data. The cache test follows the order of a rebuild: beginUse(), a call
 * of icon() per card, then commitUse().
 */
#include <gtest/gtest.h>

#include "Zorlan/Companion/RemoteDisplayText.hpp"
#include "Zorlan/Companion/RemoteSafeIconCache.hpp"
#include "ZorlanTests/SavedSets/SavedCardWorld.hpp"

namespace zorlan {
namespace {

using RemoteCatalogTest = SavedCardWorld;

// The saved reference and the open window share this path, which is how the catalog can join them
// into one entry.
constexpr const char* catalogDocx = "/Users/a/R.docx";

TEST_F(RemoteCatalogTest, AFileInTwoFoldersAndAllIsOneEntryWithTheFirstFoldersConfiguration) {
    const auto file = reference(1, catalogDocx);
    // Folder A names Word for the file and folder B has no rule. The opening configurations
    // therefore differ, and the entry has to choose one.
    const auto a = folderOf({file}, {{file.id, naming("com.microsoft.Word", "Word")}}, "A");
    const auto b = folderOf({file}, {}, "B");
    instance->documents = {window(1, OfficeKind::word, catalogDocx, 11), applicationWindow(2, "com.example.app")};

    const auto catalog = instance->remoteCatalog();
    ASSERT_EQ(catalog.size(), 2u);
    const RemoteCatalogEntry& entry = catalog[0];
    // An open window gives the entry a window key, even though the same file is also saved in two
    // folders.
    EXPECT_EQ(entry.target.key(), "window:1");
    EXPECT_EQ(entry.folders, (std::vector<Uuid>{a, b}));
    EXPECT_TRUE(entry.target.isInAll);
    EXPECT_EQ(entry.target.folder, a);
    ASSERT_TRUE(entry.target.configuration);
    EXPECT_EQ(*entry.target.configuration, instance->openingConfiguration(file, a));
    // Shows that the two configurations really differ; without this the check above could not tell
    // A's from B's.
    EXPECT_NE(*entry.target.configuration, instance->openingConfiguration(file, b));
    // Only in «Все»: no folder, no folder list.
    EXPECT_EQ(catalog[1].target.key(), "window:2");
    EXPECT_FALSE(catalog[1].target.folder);
    EXPECT_TRUE(catalog[1].folders.empty());
    EXPECT_TRUE(catalog[1].target.isInAll);
}

// No window is open for the file here, so nothing joins the two folders' entries and the
// application choice keeps them apart.
TEST_F(RemoteCatalogTest, ASavedFileUnderTwoApplicationChoicesIsTwoEntries) {
    const auto file = reference(1, catalogDocx);
    folderOf({file}, {{file.id, naming("com.apple.iWork.Pages", "Pages")}}, "A");
    folderOf({file}, {}, "B");
    const auto catalog = instance->remoteCatalog();
    ASSERT_EQ(catalog.size(), 2u);
    // After the file's id the key has two application parts. A named application fills both;
    // without a rule the first part is `default` and the second is the application Word.
    EXPECT_EQ(catalog[0].target.key(), "file:" + std::to_string(file.id) + ":com.apple.iWork.Pages:com.apple.iWork.Pages");
    EXPECT_EQ(catalog[1].target.key(), "file:" + std::to_string(file.id) + ":default:com.microsoft.Word");
    // The file has no open window, and its entry is not marked as part of «Все».
    EXPECT_FALSE(catalog[0].target.isInAll);
}

// The process number is part of the element as well as of the window record, so a test that moves
// a window to another process has to change both.
mac::AXUIElement catalogElement(std::int32_t pid, std::uint64_t object) { return mac::AXUIElement{pid, object}; }

TEST(RemoteCardTargetTest, MatchesOnlyTheSameWindowFileAndApplicationChoice) {
    RemoteCardTarget base;
    base.card = SavedCardWorld::window(1, OfficeKind::sublime, catalogDocx);
    AXWindowRecord record;
    record.pid = 10;
    record.element = catalogElement(10, 5);
    // Gives the record an editor view, so that a case can change the view's id alone while process
    // and element stay equal.
    record.sublimeView = SublimeViewReference{"s", 1, 7, 1, std::nullopt, "R", 0, true};
    base.nativeIdentity = RemoteNativeIdentity{record};

    // The cases that still match change where the card is listed or how its window looks. The
    // others change what a command would act on, including a window that has gone on one side
    // only.
    const struct {
        const char* change;
        std::function<void(RemoteCardTarget&)> apply;
        bool matches;
    } cases[] = {
        {"nothing", [](RemoteCardTarget&) {}, true},
        {"folder and «Все»", [](RemoteCardTarget& t) { t.folder = Uuid::random(); t.isInAll = !t.isInAll; }, true},
        {"window title and frame only in the record",
         [](RemoteCardTarget& t) { t.nativeIdentity->record.title = "x"; t.nativeIdentity->record.frame = {1, 2, 3, 4}; },
         true},
        {"process", [](RemoteCardTarget& t) { t.nativeIdentity->record.pid = 11; t.nativeIdentity->record.element.processID = 11; }, false},
        {"element", [](RemoteCardTarget& t) { t.nativeIdentity->record.element = catalogElement(10, 6); }, false},
        {"editor view", [](RemoteCardTarget& t) { t.nativeIdentity->record.sublimeView->viewID = 8; }, false},
        {"no window any more", [](RemoteCardTarget& t) { t.nativeIdentity.reset(); }, false},
        {"title", [](RemoteCardTarget& t) { t.card.title = "other"; }, false},
        {"file", [](RemoteCardTarget& t) { t.card.fileURL = FileUrl::fromPath("/Users/a/S.docx"); }, false},
        {"application choice",
         [](RemoteCardTarget& t) { t.configuration = SavedCardOpeningConfiguration{SavedOpeningRule{}, std::nullopt}; },
         false},
    };
    for (const auto& testCase : cases) {
        // A fresh copy for each case keeps the changes from adding up; otherwise every case after
        // the first mismatch would fail to match whatever it changed.
        RemoteCardTarget other = base;
        testCase.apply(other);
        EXPECT_EQ(base.matches(other), testCase.matches) << testCase.change;
    }
}

TEST_F(RemoteCatalogTest, NoActionsWhileThePanelCannotAct) {
    const auto file = reference(1, catalogDocx);
    folderOf({file}, {}, "A");
    instance->documents = {window(1, OfficeKind::word, catalogDocx)};
    const OfficeDocument card = instance->remoteCatalog().at(0).target.card;
    // The full list for an open Word window in a panel that can act. The states below are measured
    // against it.
    EXPECT_EQ(instance->remoteActions(card),
              (std::vector<RemoteAction>{RemoteAction::activate, RemoteAction::pin, RemoteAction::addToFolder,
                                         RemoteAction::saveAndClose, RemoteAction::closeWithoutSaving}));

    // Each state alone must empty the list. `undo` restores the one value that `apply` changed.
    const struct {
        const char* state;
        std::function<void(WorkspaceController&)> apply;
        std::function<void(WorkspaceController&)> undo;
    } cases[] = {
        {"thumbnails",
         [](WorkspaceController& c) { auto p = *c.preferences; p.cardDisplayMode = CardDisplayMode::thumbnails; c.preferences = p; },
         [](WorkspaceController& c) { auto p = *c.preferences; p.cardDisplayMode = CardDisplayMode::icons; c.preferences = p; }},
        {"resizing", [](WorkspaceController& c) { c.resizingPanel = true; }, [](WorkspaceController& c) { c.resizingPanel = false; }},
        {"stopped", [](WorkspaceController& c) { c.stopped = true; }, [](WorkspaceController& c) { c.stopped = false; }},
        {"desktop unavailable", [](WorkspaceController& c) { c.workspaceAvailable = false; },
         [](WorkspaceController& c) { c.workspaceAvailable = true; }},
        {"busy", [](WorkspaceController& c) { c.closingDocuments = true; }, [](WorkspaceController& c) { c.closingDocuments = false; }},
    };
    for (const auto& testCase : cases) {
        testCase.apply(*instance);
        EXPECT_TRUE(instance->remoteActions(card).empty()) << testCase.state;
        testCase.undo(*instance);
        // Confirms that the undo worked. A state left behind would keep the list empty and let the
        // following cases pass without testing anything.
        EXPECT_FALSE(instance->remoteActions(card).empty()) << testCase.state;
    }

    // A sheet concerns one card and not the whole panel: activating and both ways of closing go,
    // while pinning and adding to a folder stay.
    OfficeDocument withSheet = card;
    withSheet.hasSheet = true;
    EXPECT_EQ(instance->remoteActions(withSheet), (std::vector<RemoteAction>{RemoteAction::pin, RemoteAction::addToFolder}));
    instance->uncertainDocumentIDs = {card.id};
    // Uses the card without the sheet, so the shorter list comes from its id being among the
    // uncertain ones.
    EXPECT_EQ(instance->remoteActions(card), (std::vector<RemoteAction>{RemoteAction::pin, RemoteAction::addToFolder}));
}

TEST_F(RemoteCatalogTest, ASavedCardOffersOpenOnlyWhenItsFileIsAvailable) {
    const auto file = reference(1, catalogDocx);
    folderOf({file}, {}, "A");
    // The file's status must be known before the catalog is read, because the card takes it from
    // there.
    resolve(file, SavedFileStatus::available);
    const OfficeDocument card = instance->remoteCatalog().at(0).target.card;
    ASSERT_TRUE(card.savedOnly);
    EXPECT_EQ(instance->remoteActions(card),
              (std::vector<RemoteAction>{RemoteAction::open, RemoteAction::pin, RemoteAction::addToFolder}));
    OfficeDocument missing = card;
    // The change is made to a copy while the panel still holds the file as available. `open` goes
    // all the same, so the status is read from the card passed in.
    missing.savedStatus = SavedFileStatus::missing;
    EXPECT_EQ(instance->remoteActions(missing), (std::vector<RemoteAction>{RemoteAction::pin, RemoteAction::addToFolder}));
}

TEST(RemoteDisplayTextTest, ShowsNoPath) {
    const std::string long300(300, 'x');
    const std::string longFallback(300, 'f');
    // A path after a dash is cut off, and a text that is wholly a path is reduced to its last
    // name. Any other text with a slash or backslash gives way to the fallback, as do blank texts:
    // "Q3/Q4 plan" is no path but is still replaced. A shown text is cut from 300 to 256
    // characters, while the fallback comes back uncut.
    const struct {
        std::string text;
        std::string fallback;
        std::string shown;
    } cases[] = {
        {"R — /Users/a/R.docx", "Документ", "R"},
        {"R - /Users/a/R.docx", "Документ", "R"},
        {"  /Users/a/My Report.docx  ", "Документ", "My Report.docx"},
        {"file:///Users/a/R.docx", "Документ", "R.docx"},
        {"~/R.docx", "Документ", "R.docx"},
        {"Q3/Q4 plan", "Документ", "Документ"},
        {"C:\\R.docx", "Документ", "Документ"},
        {"  \n ", "Документ", "Документ"},
        {"", "Папка", "Папка"},
        {"Отчёт", "Документ", "Отчёт"},
        {long300, "Документ", std::string(256, 'x')},
        {"a/b", longFallback, longFallback},
    };
    for (const auto& testCase : cases)
        EXPECT_EQ(RemoteDisplayText::title(testCase.text, testCase.fallback), testCase.shown) << testCase.text;
}

// Icons: every application is drawn as its own PNG, so each key has its own id.
struct CountingIconRenderer {
    // Counts the drawings and is also written into each picture, so drawing the same application
    // twice would give a different picture.
    int drawn = 0;
    // The returned function keeps a pointer to this object, which must therefore outlive the cache
    // that uses it.
    RemoteIconRenderer renderer() {
        return [this](const mac::Image& image) -> std::optional<std::string> {
            ++drawn;
            return "png " + image.iconName + image.iconFile + " " + std::to_string(drawn);
        };
    }
};

// The number gives both the card's id and its application: 3 makes card 3 of com.example.app3.
OfficeDocument iconCard(int application) {
    return SavedCardWorld::applicationWindow(static_cast<std::uint64_t>(application),
                                             "com.example.app" + std::to_string(application));
}

TEST_F(RemoteCatalogTest, TheIconCacheDrawsEachApplicationOnceAndMakesRoomForNewOnes) {
    CountingIconRenderer counting;
    RemoteSafeIconCache icons(counting.renderer());
    const auto first = icons.icon(iconCard(0));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->size(), 64u);
    EXPECT_EQ(icons.icon(iconCard(0)), first);
    // The second request for application 0 came from the cache, so the renderer ran once.
    EXPECT_EQ(counting.drawn, 1);
    OfficeDocument folderCard = iconCard(1);
    folderCard.kind = OfficeKind::folders;
    // The kind decides the key here: the card still names com.example.app1, yet it shares the key
    // for folders.
    EXPECT_EQ(RemoteSafeIconCache::key(folderCard), "type:folder");

    // A rebuild that uses 256 applications fills the cache; a 257th in the same rebuild gets none.
    icons.beginUse();
    // Application 0 is already stored, so this loop draws 255 new icons and marks 256 as used.
    for (int application = 0; application < 256; ++application) ASSERT_TRUE(icons.icon(iconCard(application)));
    // Every stored icon is in use by this rebuild, so none can be dropped to make room.
    EXPECT_FALSE(icons.icon(iconCard(256)));
    // The refusal leaves the stored icons as they were.
    EXPECT_EQ(icons.icon(iconCard(0)), first);
    icons.commitUse();
    // The next rebuild shows application 0 and 44 others: unused keys make room, and committing forgets the rest.
    icons.beginUse();
    EXPECT_EQ(icons.icon(iconCard(0)), first);
    // Applications 256 to 299 are 44 new ones. The cache is full, so each pushes out an icon not
    // used in this rebuild: 44 of the 255 go here, and the remaining 211 go at the commit.
    for (int application = 256; application < 300; ++application) ASSERT_TRUE(icons.icon(iconCard(application)));
    const auto dropped = icons.commitUse();
    EXPECT_EQ(icons.hashes().size(), 45u);
    EXPECT_EQ(icons.pngs().size(), 45u);
    EXPECT_EQ(dropped.size(), 255u);  // applications 1 … 255, whether made room for or forgotten at the commit
    EXPECT_FALSE(dropped.contains(*first));
    // A dropped id must have lost its picture too, or the two maps would drift apart.
    for (const auto& id : dropped) EXPECT_FALSE(icons.pngs().contains(id));
}

TEST_F(RemoteCatalogTest, AnIconThatCannotBeMadeIsNotStored) {
    int calls = 0;
    // The three answers are no picture, one a single byte over the limit, and one exactly at the
    // limit, which is still accepted.
    RemoteSafeIconCache icons([&calls](const mac::Image&) -> std::optional<std::string> {
        ++calls;
        if (calls == 1) return std::nullopt;
        if (calls == 2) return std::string(RemoteSafeIconCache::maximumPngBytes + 1, 'p');
        return std::string(RemoteSafeIconCache::maximumPngBytes, 'p');
    });
    EXPECT_FALSE(icons.icon(iconCard(1)));
    // The same card is asked again. A failure is not remembered, so the renderer gets another try;
    // the count of 3 below confirms it.
    EXPECT_FALSE(icons.icon(iconCard(1)));
    EXPECT_TRUE(icons.icon(iconCard(1)));
    EXPECT_EQ(calls, 3);
}

}  // namespace
}  // namespace zorlan
