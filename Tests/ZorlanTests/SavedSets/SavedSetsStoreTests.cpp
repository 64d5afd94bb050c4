/*
 * Drives a saved-sets store over a scripted disk, a simulated Mac and executors that run when told
 * to, so each stage of a refresh can be stopped and inspected. An edit goes through the repository
 * and is taken over by publish, which starts a refresh when the file list changed. The refresh
 * resolves references in the background, then publishes resolutions, application icons and moved
 * references on the main executor. Thumbnails are requested separately and depend on those
 * resolutions, so a test must settle the store before preparing them. Window bindings are held
 * beside all this and are checked against the live window when asked for.
 */
#include "Zorlan/SavedSets/SavedSetsStore.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>

#include "MacPlatform/Simulated/SimulatedLaunchServices.hpp"
#include "MacPlatform/Simulated/SimulatedMac.hpp"
#include "MacPlatform/Simulated/SimulatedThumbnailGenerator.hpp"
#include "Support/FileTestSupport.hpp"
#include "ZorlanFoundation/AtomicFile.hpp"
#include "ZorlanFoundation/BackgroundExecutor.hpp"
#include "ZorlanFoundation/MainExecutor.hpp"
#include "ZorlanFoundation/ScriptedFileServices.hpp"

namespace zorlan {
namespace {

using testing::TemporaryDirectory;

// Member order matters here: each service is declared before the scoped object that installs it,
// and the store comes last. The store is therefore built with everything in place and is destroyed
// before the services it uses.
class SavedSetsStoreTest : public ::testing::Test {
public:
    ManualExecutor executor;
    ManualBackgroundExecutor background;
    ScopedBackgroundExecutor installedBackground{background};
    mac::SimulatedMac sim;
    mac::ScopedSystem installed{sim};
    mac::SimulatedThumbnailGenerator& generator = sim.simulatedThumbnailGenerator();
    ScriptedFileServices disk;
    ScopedFileServices installedDisk{disk};
    TemporaryDirectory dir;
    std::filesystem::path url = dir.path() / "SavedSets.json";
    std::shared_ptr<SavedSetsStore> store = SavedSetsStore::make(url);

    // Runs the main executor and the background work until both are idle.
    void settle() {
        // Work on one executor can queue work on the other, so a single pass is not enough. The
        // limit of twenty rounds keeps work that queues itself again from hanging the test.
        for (int round = 0; round < 20; ++round) {
            const std::size_t ran = executor.runUntilIdle() + background.runAll();
            if (ran == 0) return;
        }
    }

    static SavedFileReference remembered(const std::string& path, const char* kind = "word", bool directory = false) {
        // Callers put the path on the scripted disk first. A failure is recorded with its path and
        // an empty reference is returned, so the test goes on to its own checks.
        auto reference = SavedFileReference::make(*FileUrl::fromPath(path, directory), kind, std::nullopt, directory);
        EXPECT_TRUE(reference.has_value()) << path;
        return reference.value_or(SavedFileReference{});
    }

    // A folder of the given items, published; their ids in order.
    std::vector<std::uint64_t> save(const std::vector<SavedFileReference>& files, std::string name = "Отчёты") {
        // The ids are taken from the references passed in, so ids[n] belongs to files[n]. The
        // refresh that publishing starts is left unfinished, which lets a test act in the middle
        // of it; the others call settle themselves.
        const auto created = store->repository().create(name, files, {});
        EXPECT_TRUE(created.has_value());
        store->publish();
        std::vector<std::uint64_t> ids;
        for (const auto& file : files) ids.push_back(file.id);
        return ids;
    }

    void refreshNow() {
        // Forcing passes the throttle but not a run already under way, which would swallow the
        // request. Tests therefore settle earlier work before they call this.
        store->refreshIfNeeded(true);
        settle();
    }

    // Throws if the file has no resolution yet, so a refresh must have finished first.
    SavedFileStatus statusOf(std::uint64_t id) const { return store->resolutions->at(id).status; }

    std::optional<std::string> fileText() const {
        // Reads at most 1 MiB from the real temporary folder; the scripted disk holds the
        // remembered files, not the store's own.
        auto text = readFile(url, 1 << 20);
        if (!text) return std::nullopt;
        return *text;
    }
};

TEST_F(SavedSetsStoreTest, RefreshesAreThrottledOnUptimeAndNeverDoubled) {
    disk.addFile("/Users/me/a.docx");
    save({remembered("/Users/me/a.docx")});  // the forced refresh of the new file runs
    EXPECT_TRUE(store->isRefreshing());
    settle();
    EXPECT_FALSE(store->isRefreshing());
    EXPECT_EQ(statusOf(store->library->files[0].id), SavedFileStatus::available);

    // Unforced requests 1 s apart after it: none passes.
    executor.advance(1);
    store->refreshIfNeeded(false);
    EXPECT_FALSE(store->isRefreshing());

    executor.advance(2);  // exactly 3 s after the last start
    store->refreshIfNeeded(false);
    EXPECT_TRUE(store->isRefreshing());
    // This takes the run as far as its background job and no further, which keeps it under way for
    // the requests that follow.
    executor.runUntilIdle();
    executor.advance(1);
    store->refreshIfNeeded(false);
    store->refreshIfNeeded(true);  // dropped while the run goes on, and not remembered
    // One job means that neither the unforced nor the forced request started a second run beside
    // the first.
    EXPECT_EQ(background.pendingCount(), 1u);
    settle();
    EXPECT_FALSE(store->isRefreshing());

    // Once the run ended a forced request starts at once, however little time passed.
    store->refreshIfNeeded(true);
    EXPECT_TRUE(store->isRefreshing());
    settle();

    // A clock set back a day holds nothing off: the throttle counts uptime.
    executor.virtualClock().setWallClock(executor.virtualClock().wallClock() - 86400);
    // The last start was the forced one just before the clock change. At 2.5 s of uptime after it
    // the request is held off, and at 3.0 s it passes, although the wall clock shows almost a day
    // earlier.
    executor.advance(2.5);
    store->refreshIfNeeded(false);
    EXPECT_FALSE(store->isRefreshing());
    executor.advance(0.5);
    store->refreshIfNeeded(false);
    EXPECT_TRUE(store->isRefreshing());
    settle();
}

// Even a forced request must leave no run and no background job when there is no file to resolve.
TEST_F(SavedSetsStoreTest, AnEmptyLibraryStartsNothing) {
    store->refreshIfNeeded(true);
    store->refreshIfNeeded(false);
    settle();
    EXPECT_FALSE(store->isRefreshing());
    EXPECT_TRUE(store->resolutions->empty());
    EXPECT_EQ(background.pendingCount(), 0u);
}

TEST_F(SavedSetsStoreTest, PublishTakesOverEditsAndRefreshesOnlyForAChangedFileList) {
    disk.addFile("/Users/me/a.docx");
    disk.addFile("/Users/me/b.docx");
    const auto ids = save({remembered("/Users/me/a.docx"), remembered("/Users/me/b.docx")});
    settle();
    ASSERT_EQ(store->resolutions->size(), 2u);
    // A refresh gives documents no image, so one is put in by hand; otherwise the later check that
    // the removed file's image is gone would prove nothing.
    store->images.modify([&](auto& images) { images[ids[1]] = mac::Image{1, 1, {0, 0, 0, 255}}; });

    int libraries = 0;
    const auto subscription = store->library.onChange([&](const SavedSetsLibrary&) { ++libraries; });
    const Uuid folder = store->library->folders[0].id;
    ASSERT_TRUE(store->repository().rename(folder, "Счета").has_value());
    store->publish();
    EXPECT_EQ(libraries, 1);
    EXPECT_EQ(store->library->folders[0].name, "Счета");
    // The rename leaves the file list as it was, so no run starts. No time passes in this test, so
    // the run seen after the removal must have been a forced one.
    EXPECT_FALSE(store->isRefreshing());

    // A removed file's entries go at once, and a forced refresh starts within the throttle.
    ASSERT_TRUE(store->repository().removeFile(ids[1], folder).has_value());
    store->publish();
    EXPECT_EQ(store->resolutions->count(ids[1]), 0u);
    EXPECT_EQ(store->images->count(ids[1]), 0u);
    EXPECT_EQ(store->resolutions->count(ids[0]), 1u);
    EXPECT_TRUE(store->isRefreshing());
    settle();
}

TEST_F(SavedSetsStoreTest, ARunThatSawTheFileListChangeAppliesNothingAndStartsAgain) {
    disk.addFile("/Users/me/a.docx");
    disk.addFile("/Users/me/b.docx");
    const auto first = save({remembered("/Users/me/a.docx")});
    executor.runUntilIdle();  // the run now resolves in the background
    ASSERT_EQ(background.pendingCount(), 1u);

    const auto added = remembered("/Users/me/b.docx");
    ASSERT_TRUE(store->repository().add({added}, store->library->folders[0].id, {}).has_value());
    store->publish();  // its forced request is dropped: the run restarts by itself
    int published = 0;
    const auto subscription = store->resolutions.onChange([&](const auto&) { ++published; });
    // The background job still works on the list with one file. Back on the main executor its
    // result no longer fits the library, so it is discarded and a new run begins, which is why the
    // store is still refreshing with no resolutions.
    background.runAll();
    executor.runUntilIdle();
    EXPECT_TRUE(store->resolutions->empty());
    EXPECT_TRUE(store->isRefreshing());
    settle();
    // One publication for two runs: the stale run did not assign even an empty or partial map.
    EXPECT_EQ(published, 1);
    EXPECT_EQ(store->resolutions->size(), 2u);
    EXPECT_EQ(statusOf(added.id), SavedFileStatus::available);
    EXPECT_EQ(statusOf(first[0]), SavedFileStatus::available);
}

TEST_F(SavedSetsStoreTest, AMovedFilesReferenceIsWrittenBackOnce) {
    disk.addFile("/Users/me/a.docx");
    const auto ids = save({remembered("/Users/me/a.docx")});
    settle();
    const std::uint64_t revision = store->library->revision;
    // The reference still holds the old path, and the refresh has to follow the file to its new
    // one. The new path then goes into the library, the resolution and the store's file with a
    // single revision step.
    disk.move("/Users/me/a.docx", "/Users/me/Archive/a.docx");

    int libraries = 0;
    const auto subscription = store->library.onChange([&](const SavedSetsLibrary&) { ++libraries; });
    refreshNow();
    EXPECT_EQ(libraries, 1);
    EXPECT_EQ(store->library->revision, revision + 1);
    EXPECT_EQ(store->library->files[0].lastPath, "/Users/me/Archive/a.docx");
    EXPECT_EQ(store->resolutions->at(ids[0]).url->path(), "/Users/me/Archive/a.docx");
    const auto bytes = fileText();
    ASSERT_TRUE(bytes.has_value());
    EXPECT_NE(bytes->find("/Users/me/Archive/a.docx"), std::string::npos);

    // Nothing changed since: nothing is written and the library is not assigned again.
    refreshNow();
    EXPECT_EQ(libraries, 1);
    EXPECT_EQ(store->library->revision, revision + 1);
    // Equal text shows that the second refresh did not rewrite the reference, not even under a new
    // revision.
    EXPECT_EQ(fileText(), bytes);
}

TEST_F(SavedSetsStoreTest, AFailedWriteBackLeavesANoticeAndTheLibraryAsItWas) {
    disk.addFile("/Users/me/a.docx");
    save({remembered("/Users/me/a.docx")});
    settle();
    const SavedSetsLibrary before = store->library.get();
    const auto bytes = fileText();
    disk.move("/Users/me/a.docx", "/Users/me/Archive/a.docx");
    {
        // The fault lives as long as this block, so the write-back of this refresh fails and the
        // one at the end of the test goes through.
        const ScopedFileFaultInjection fault(1);
        refreshNow();
    }
    // The library must not run ahead of the disk: after a failed write both keep the old path, and
    // the difference is left for the next refresh to find.
    EXPECT_EQ(store->library.get(), before);
    EXPECT_EQ(fileText(), bytes);
    ASSERT_TRUE(store->notice->has_value());
    const std::string prefix = "Изменение ссылки не удалось сохранить. ";
    EXPECT_TRUE(store->notice->value().starts_with(prefix)) << store->notice->value();
    // Something must follow the fixed opening, so that the notice also carries a reason.
    EXPECT_GT(store->notice->value().size(), prefix.size());
    // The resolution is published all the same, and the next refresh writes the reference.
    EXPECT_EQ(store->resolutions->begin()->second.url->path(), "/Users/me/Archive/a.docx");
    refreshNow();
    EXPECT_EQ(store->library->files[0].lastPath, "/Users/me/Archive/a.docx");
}

TEST_F(SavedSetsStoreTest, AStoreOfANewerFileShowsItsNoticeAndWritesNothing) {
    // The fixture's store is released first, so the replaced file is read afresh by the next one
    // and no earlier store is left over it.
    store.reset();
    const std::string newer = R"({"schemaVersion": 99, "files": []})";
    { std::ofstream(url) << newer; }
    store = SavedSetsStore::make(url);
    EXPECT_FALSE(store->repository().writable());
    EXPECT_EQ(store->notice.get(), "Папки созданы более новой версией Zorlan. Обновите приложение.");
    // Such a repository holds no files, so a refresh has nothing to resolve or write.
    refreshNow();
    EXPECT_FALSE(store->isRefreshing());
    // The text is compared byte for byte, so rewriting the same content in the store's own layout
    // would fail as well.
    EXPECT_EQ(fileText(), newer);
}

TEST_F(SavedSetsStoreTest, ADataFolderThatCannotBeReadAtStartCostsNoFolder) {
    for (const char* name : {"A", "B", "C", "D", "E"}) save({}, name);
    const auto bytes = fileText();
    store.reset();
    {
        std::filesystem::permissions(dir.path(), std::filesystem::perms::none);
        // Permission bits do not bind the root user, so a test run as root needs this guard for
        // the opening to fail.
        const testing::ScopedFilePermissionsEnforced asAUser;
        store = SavedSetsStore::make(url);
        // Access is given back inside the block, since reading the file below and removing the
        // temporary folder both need it.
        std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_all);
    }
    // The folder is readable again, but the store that could not read it still refuses to write.
    EXPECT_EQ(store->notice.get(), "Не удалось прочитать сохранённые папки. Исходные данные сохранены.");
    EXPECT_TRUE(store->library->folders.empty());
    // An empty library here means "not read", not "no folders". Writing from it would replace the
    // five folders on disk with one, so the store refuses edits for as long as it lives.
    EXPECT_FALSE(store->repository().create("F", {}, {}).has_value());
    EXPECT_EQ(fileText(), bytes);

    // The refusal belongs to the instance: a new store over the same file reads all five folders
    // and can write.
    store = SavedSetsStore::make(url);
    EXPECT_EQ(store->library->folders.size(), 5u);
    EXPECT_TRUE(store->repository().writable());
}

TEST_F(SavedSetsStoreTest, ApplicationsGetTheirIconsAgainWhenMovedOrFoundAgain) {
    // The application's bundle has an icon of its own, which Launch Services answers wherever the bundle is.
    mac::SimulatedLaunchServices& services = sim.simulatedLaunchServices();
    const mac::Image toolIcon = mac::Image::named("utilities-terminal");
    services.installBundle({"/Applications/Tool.app", "com.example.tool", "Tool", {}, {}, toolIcon});
    // The disk and Launch Services keep separate records of the application. Both must move
    // together, or the resolved path would name a place where no bundle is installed.
    const auto moveTool = [&](const std::string& from, const std::string& to) {
        disk.move(from, to);
        services.moveBundle(from, to);
    };
    disk.addApplication("/Applications/Tool.app", "com.example.tool");
    disk.addFile("/Users/me/a.docx");
    const auto ids = save({remembered("/Applications/Tool.app", "applications"), remembered("/Users/me/a.docx")});
    settle();
    const std::uint64_t tool = ids[0];
    EXPECT_EQ(store->images->at(tool), toolIcon);
    // The key joins the path and the modification date. A move changes the path part and so leads
    // to a new request, while a refresh that finds the same key reuses the image it has.
    EXPECT_EQ(store->applicationIconKeys().at(tool), "/Applications/Tool.app:1700000000");
    EXPECT_EQ(store->images->count(ids[1]), 0u);  // documents get thumbnails, not icons
    EXPECT_EQ(services.iconRequestCount(), 1u);

    // An unchanged key loads nothing.
    int imagesPublished = 0;
    const auto subscription = store->images.onChange([&](const auto&) { ++imagesPublished; });
    refreshNow();
    EXPECT_EQ(imagesPublished, 0);
    EXPECT_EQ(services.iconRequestCount(), 1u);

    // Moved, the application is asked for its icon at its new place.
    moveTool("/Applications/Tool.app", "/Applications/Utilities/Tool.app");
    refreshNow();
    EXPECT_EQ(services.iconRequestCount(), 2u);
    EXPECT_EQ(store->images->at(tool), toolIcon);
    EXPECT_EQ(store->applicationIconKeys().at(tool), "/Applications/Utilities/Tool.app:1700000000");

    moveTool("/Applications/Utilities/Tool.app", "/Users/me/.Trash/Tool.app");
    refreshNow();
    EXPECT_EQ(statusOf(tool), SavedFileStatus::inTrash);
    // An application in the Trash loses its image at once, though its file still exists and can be
    // resolved.
    EXPECT_EQ(store->images->count(tool), 0u);

    moveTool("/Users/me/.Trash/Tool.app", "/Applications/Utilities/Tool.app");
    refreshNow();
    EXPECT_EQ(statusOf(tool), SavedFileStatus::available);
    // The application is back at the path and date it had before the Trash, so its key is the same
    // as then. A third request shows that the old key was forgotten together with the image.
    EXPECT_EQ(services.iconRequestCount(), 3u);
    EXPECT_EQ(store->images->at(tool), toolIcon);
}

TEST_F(SavedSetsStoreTest, IconKeysTellDatesAFractionOfASecondApart) {
    SavedFileResolution resolution;
    // With no URL and no date the key is still well formed: an empty path, the colon and a zero.
    EXPECT_EQ(SavedSetsStore::iconKey(resolution), ":0");
    resolution.url = FileUrl::fromPath("/Applications/Tool.app", true);
    // A quarter of a second has an exact binary form, so the expected text needs no rounding.
    // Whole-second keys would treat two saves within one second as the same version.
    resolution.modificationDate = 1'700'000'000.25;
    EXPECT_EQ(SavedSetsStore::iconKey(resolution), "/Applications/Tool.app:1700000000.25");
}

// ---- Imported windows ----

class ImportedWindowsTest : public SavedSetsStoreTest {
public:
    static constexpr std::int32_t numbersPID = 60;

    ImportedWindowsTest() {
        sim.addDisplay(1, {0, 0, 1440, 900}).addSpace(101);
        sim.addApplication(numbersPID, "com.apple.iWork.Numbers", "Numbers");
    }

    // Returns a fresh record on each call but creates the simulated window once per number.
    // Changes a test made to that window therefore survive a second call, and both records point
    // to the same element.
    AXWindowRecord window(std::uint32_t number, OfficeKind kind = OfficeKind::numbers) {
        if (!hasWindow(number)) {
            mac::SimWindow simWindow;
            simWindow.number = number;
            simWindow.ownerPID = numbersPID;
            // All windows share this title, so the bindings cannot be told apart by it.
            simWindow.title = "Без названия";
            simWindow.spaces = {101};
            sim.addWindow(std::move(simWindow));
            windows_.push_back(number);
        }
        AXWindowRecord record;
        record.element = sim.windowElement(number);
        record.pid = numbersPID;
        record.kind = kind;
        record.title = "Без названия";
        return record;
    }

private:
    bool hasWindow(std::uint32_t number) const {
        return std::find(windows_.begin(), windows_.end(), number) != windows_.end();
    }
    std::vector<std::uint32_t> windows_;
};

TEST_F(ImportedWindowsTest, TheOldestBindingGoesPastTwoHundredFiftySix) {
    // Ids run from 300 down to 44, which makes 257 bindings, one over the limit. Dropping the
    // map's smallest key would lose 44, the newest; dropping by age loses 300.
    constexpr std::uint64_t file = (std::uint64_t{1} << 63) + 5;
    // Window ids bound newest-first in key order, so the map's first key is the binding just made.
    for (std::uint32_t id = 300; id >= 44; --id) store->bindImportedWindow(window(id), id, file + id);
    EXPECT_EQ(store->importedWindowCount(), 256u);
    EXPECT_EQ(store->importedFileID(window(44)), file + 44);      // the 257th, newest
    EXPECT_EQ(store->importedFileID(window(300)), std::nullopt);  // the first, oldest
    EXPECT_EQ(store->importedFileID(window(299)), file + 299);
}

TEST_F(ImportedWindowsTest, ABindingHoldsOnlyWhileTheWindowIsUnchanged) {
    constexpr std::uint64_t file = (std::uint64_t{1} << 63) + 5;
    using Change = std::function<void(AXWindowRecord&, std::uint32_t)>;
    const Change none = [](AXWindowRecord&, std::uint32_t) {};
    // The two flags differ in one row. A window read as another kind gets no file but keeps its
    // binding, while a new title, process or document path removes it.
    const struct {
        const char* name;
        OfficeKind kind;
        Change change;
        bool holds;  // the changed window still maps to the file
        bool kept;   // the binding survives the question
    } cases[] = {
        {"Numbers, unchanged", OfficeKind::numbers, none, true, true},
        {"Keynote, unchanged", OfficeKind::keynote, none, true, true},
        {"read as a Word window", OfficeKind::numbers,
         [](AXWindowRecord& r, std::uint32_t) { r.kind = OfficeKind::word; }, false, true},
        {"retitled", OfficeKind::numbers, [](AXWindowRecord& r, std::uint32_t) { r.title = "Бюджет"; }, false, false},
        {"another process", OfficeKind::numbers, [](AXWindowRecord& r, std::uint32_t) { r.pid = 61; }, false, false},
        {"saved under a path", OfficeKind::numbers,
         [this](AXWindowRecord&, std::uint32_t n) {
             // The path is set on the simulated window and not on the record, so the store has to
             // ask the window itself to notice it.
             sim.window(n).document = mac::Value(mac::Url{"file:///Users/me/Budget.numbers"});
         },
         false, false},
    };
    std::uint32_t number = 10;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a window of its own, from 11 up, so a binding left by one row cannot
        // answer for the next.
        ++number;
        store->bindImportedWindow(window(number, c.kind), number, file);
        AXWindowRecord now = window(number, c.kind);
        c.change(now, number);
        EXPECT_EQ(store->importedFileID(now), c.holds ? std::optional(file) : std::nullopt);
        // A removed binding is gone for good, even for the window as it was bound.
        sim.window(number).document.reset();
        // The second question uses the window as it was bound, with its document cleared. An
        // answer here shows that the first question left the binding in place.
        EXPECT_EQ(store->importedFileID(window(number, c.kind)), c.kept ? std::optional(file) : std::nullopt);
    }
}

// ---- Thumbnails ----

class ThumbnailsTest : public SavedSetsStoreTest {
public:
    std::vector<std::uint64_t> documents(int count, const std::string& folder = "/Users/me/Docs") {
        std::vector<SavedFileReference> files;
        for (int n = 0; n < count; ++n) {
            const std::string path = folder + "/d" + std::to_string(n) + ".docx";
            disk.addFile(path);
            files.push_back(remembered(path));
        }
        // The last two characters of the folder are added to the name, so "/Users/me/Docs" gives
        // "Документыcs". A path shorter than two characters would make substr throw.
        auto ids = save(files, "Документы" + folder.substr(folder.size() - 2));
        settle();
        return ids;
    }

    // The order of the generator's queue is kept, so comparing with a list also checks the order
    // of the requests.
    std::vector<std::string> pendingPaths() const {
        std::vector<std::string> paths;
        for (const auto& request : generator.pendingRequests()) paths.push_back(request.path);
        return paths;
    }

    void complete(const std::string& path, bool withImage = true) {
        // A failed assertion here leaves this helper but not the calling test. The main executor
        // runs afterwards because the store takes the answer there and may then start the next
        // request.
        ASSERT_TRUE(generator.complete(
            path, withImage ? std::optional(mac::SimulatedThumbnailGenerator::thumbnailOf(path)) : std::nullopt));
        executor.runUntilIdle();
    }
};

TEST_F(ThumbnailsTest, TenDocumentsAreRenderedThreeAtATimeInCardOrder) {
    const auto ids = documents(10);
    store->prepareThumbnails({});
    EXPECT_TRUE(generator.requests().empty());

    store->prepareThumbnails(ids);
    EXPECT_EQ(pendingPaths(),
              (std::vector<std::string>{"/Users/me/Docs/d0.docx", "/Users/me/Docs/d1.docx", "/Users/me/Docs/d2.docx"}));
    const mac::ThumbnailRequest first = generator.requests()[0];
    // The size is in points, so at scale 2 the picture is 360 by 220 pixels.
    EXPECT_EQ(first.width, 180);
    EXPECT_EQ(first.height, 110);
    EXPECT_EQ(first.scale, 2);
    EXPECT_EQ(first.representationTypes, mac::ThumbnailRepresentationIcon | mac::ThumbnailRepresentationThumbnail);
    store->prepareThumbnails(ids);  // three in flight: nothing more
    EXPECT_EQ(generator.requests().size(), 3u);

    for (int n = 0; n < 10; ++n) {
        const std::string path = "/Users/me/Docs/d" + std::to_string(n) + ".docx";
        complete(path);
        EXPECT_EQ(store->images->at(ids[n]), mac::SimulatedThumbnailGenerator::thumbnailOf(path));
        // Each answer frees a place that the store fills by itself. After the first, nine remain
        // and three are pending; after the eighth (n = 7) two remain, and after the last none.
        EXPECT_EQ(generator.pendingRequests().size(), std::min(3, 9 - n)) << n;
    }
    EXPECT_EQ(generator.requests().size(), 10u);
    EXPECT_TRUE(store->requestedKeys().empty());
    // Finished versions are remembered by key, so asking again for all ten costs nothing.
    store->prepareThumbnails(ids);  // every version is done
    EXPECT_EQ(generator.requests().size(), 10u);
}

TEST_F(ThumbnailsTest, AnEmptyRenderingIsNotRepeatedUntilTheFileChanges) {
    const auto ids = documents(1);
    store->prepareThumbnails(ids);
    complete("/Users/me/Docs/d0.docx", false);
    EXPECT_EQ(store->images->count(ids[0]), 0u);
    // The key is recorded even though no image came, which stops the same version from being
    // requested at every call.
    EXPECT_EQ(store->thumbnailKeys().at(ids[0]).path, "/Users/me/Docs/d0.docx");
    store->prepareThumbnails(ids);
    EXPECT_EQ(generator.requests().size(), 1u);

    // The path is part of the key, so a move is enough to make this a new version.
    disk.move("/Users/me/Docs/d0.docx", "/Users/me/Docs/renamed.docx");
    refreshNow();
    store->prepareThumbnails(ids);
    EXPECT_EQ(pendingPaths(), std::vector<std::string>{"/Users/me/Docs/renamed.docx"});
}

TEST_F(ThumbnailsTest, ARenderingOfAFileThatChangedMeanwhileIsDropped) {
    const auto ids = documents(1);
    store->prepareThumbnails(ids);
    disk.move("/Users/me/Docs/d0.docx", "/Users/me/Docs/renamed.docx");
    // The refresh does not withdraw the pending request. The answer arrives under the old path
    // after the resolution has the new one, and the two no longer match.
    refreshNow();
    complete("/Users/me/Docs/d0.docx");
    EXPECT_EQ(store->images->count(ids[0]), 0u);
    // No key may be recorded for the dropped answer, and its place among the running requests must
    // be freed, or the later request for the new path could be held back.
    EXPECT_EQ(store->thumbnailKeys().count(ids[0]), 0u);
    EXPECT_TRUE(store->requestedKeys().empty());
    EXPECT_TRUE(generator.pendingRequests().empty());  // the dropped completion starts nothing

    store->prepareThumbnails(ids);
    EXPECT_EQ(pendingPaths(), std::vector<std::string>{"/Users/me/Docs/renamed.docx"});
}

TEST_F(ThumbnailsTest, FoldersApplicationsAndMissingFilesAreNeverRendered) {
    disk.addDirectory("/Users/me/Project");
    disk.addApplication("/Applications/Tool.app", "com.example.tool");
    disk.addFile("/Users/me/gone.docx");
    const auto ids = save({remembered("/Users/me/Project", "folders", true),
                           remembered("/Applications/Tool.app", "applications"), remembered("/Users/me/gone.docx")});
    // The file has to exist while its reference is made, so it is removed afterwards. The refresh
    // started by save has not been run yet and finds the file gone.
    disk.remove("/Users/me/gone.docx");
    settle();
    ASSERT_EQ(statusOf(ids[2]), SavedFileStatus::missing);
    store->prepareThumbnails(ids);
    store->prepareThumbnails({(std::uint64_t{1} << 63) + 1});  // not remembered at all
    EXPECT_TRUE(generator.requests().empty());
}

TEST_F(ThumbnailsTest, AFileBrieflyUnavailableGetsItsThumbnailBack) {
    disk.addVolume({"/Volumes/Stick", "STICK-UUID", 7, true});
    const auto ids = documents(1, "/Volumes/Stick");
    store->prepareThumbnails(ids);
    complete("/Volumes/Stick/d0.docx");
    ASSERT_EQ(store->images->count(ids[0]), 1u);

    disk.setMounted("/Volumes/Stick", false);
    refreshNow();
    EXPECT_EQ(statusOf(ids[0]), SavedFileStatus::unavailable);
    // Losing the volume must clear the finished key as well as the image. The path is the same
    // after remounting, and a key left behind would count the file as done and keep the card
    // without a picture.
    EXPECT_EQ(store->images->count(ids[0]), 0u);
    store->prepareThumbnails(ids);
    EXPECT_EQ(generator.requests().size(), 1u);

    disk.setMounted("/Volumes/Stick", true);
    refreshNow();
    store->prepareThumbnails(ids);
    complete("/Volumes/Stick/d0.docx");
    EXPECT_EQ(store->images->at(ids[0]), mac::SimulatedThumbnailGenerator::thumbnailOf("/Volumes/Stick/d0.docx"));
}

TEST_F(ThumbnailsTest, ACompletionAfterTheStoreWentDoesNothing) {
    const auto ids = documents(1);
    store->prepareThumbnails(ids);
    // The request stays with the generator after the store is released. Its completion must then
    // find the store gone and return, so reaching the end of the test is the whole check.
    store.reset();
    complete("/Users/me/Docs/d0.docx");
    SUCCEED();
}

}  // namespace
}  // namespace zorlan
