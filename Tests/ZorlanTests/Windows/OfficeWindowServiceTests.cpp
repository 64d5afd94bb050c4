/*
 * Checks how a read turns simulated windows into records: which windows count as documents, which
 * kind they get, and how sheets, full screen and failures show in the result. Tests add windows to
 * the simulator, call records() for a whole set of kinds or record() for one window, and compare
 * the outcome. After records(), snapshotComplete() and nonDocumentWindowIDs() describe that latest
 * read. The cache of known windows outlives a read and is shared between services, so the order of
 * reads matters in the cache tests.
 */
#include "Zorlan/Windows/OfficeWindowService.hpp"

#include "DocumentWindowsFixture.hpp"

namespace zorlan {
namespace {

using Case = WindowLookup::Case;

class OfficeWindowServiceTest : public DocumentWindowsTest {
public:
    // Built after the fixture base that provides its sources and destroyed before it, so the
    // sources outlive the service.
    OfficeWindowService service{sources};

    // Matches by accessibility element, since titles may repeat or be replaced. The result points
    // into the given vector, so that vector must outlive it; null means that no record belongs to
    // the window.
    const AXWindowRecord* find(const std::vector<AXWindowRecord>& records, std::uint32_t number) {
        const mac::AXUIElement element = sim.windowElement(number);
        for (const AXWindowRecord& record : records)
            if (record.element == element) return &record;
        return nullptr;
    }
};

TEST_F(OfficeWindowServiceTest, ClassifiesWordWindowsBySizeRoleAndTitle) {
    addDocument(1, 10, "Report.docx", "/Users/anna/Report.docx");
    // Both sides must reach 100: 99 by 500 and 100 by 99 are left out, while 100 by 100 is kept.
    addDocument(2, 10, "Narrow.docx", "/Users/anna/Narrow.docx").frame = {0, 0, 99, 500};
    addDocument(3, 10, "Flat.docx", "/Users/anna/Flat.docx").frame = {0, 0, 100, 99};
    addDocument(4, 10, "Square.docx", "/Users/anna/Square.docx").frame = {0, 0, 100, 100};
    addDocument(5, 10, "Word", std::nullopt);             // the start window
    addDocument(6, 10, "", std::nullopt);                 // no title, no document
    addDocument(7, 10, "", "/Users/anna/Untitled.docx");  // no title, but a document
    addDocument(8, 10, "Open", std::nullopt).attributeValues["AXIdentifier"] = mac::Value("open-panel");
    addDocument(9, 10, "Font", std::nullopt).subrole = "AXDialog";
    addDocument(11, 10, "Microsoft Word", std::nullopt);  // titled with the application's name

    const auto records = service.records({OfficeKind::word});

    EXPECT_EQ(titles(records), (std::vector<std::string>{"Report.docx", "Square.docx", "Документ Word"}));
    // Windows 2 and 3 are missing here as well: a window that is too small is neither returned nor
    // reported as a non-document window.
    EXPECT_EQ(service.nonDocumentWindowIDs(), (std::set<std::uint32_t>{5, 6, 8, 9, 11}));
    EXPECT_TRUE(service.snapshotComplete());
    const AXWindowRecord* report = find(records, 1);
    ASSERT_NE(report, nullptr);
    EXPECT_EQ(report->kind, OfficeKind::word);
    EXPECT_EQ(report->pid, 10);
    EXPECT_EQ(report->filePath, "/Users/anna/Report.docx");
    EXPECT_EQ(report->frame, (mac::Rect{100, 100, 800, 600}));
    // The bundle identifier is filled in for records of OfficeKind::applications; a Word record
    // leaves it empty.
    EXPECT_FALSE(report->applicationBundleID.has_value());
}

TEST_F(OfficeWindowServiceTest, AnUnreadableWindowMakesTheSnapshotIncomplete) {
    addDocument(1, 10, "Report.docx", "/Users/anna/Report.docx");
    // Only the title fails to read. The window is skipped, the readable one is still returned, and
    // the incomplete snapshot tells the caller that a window absent from the result may still be
    // open.
    addDocument(2, 10, "Broken.docx", "/Users/anna/Broken.docx").attributeErrors["AXTitle"] =
        mac::AXError::cannotComplete;

    EXPECT_EQ(titles(service.records({OfficeKind::word})), (std::vector<std::string>{"Report.docx"}));
    EXPECT_FALSE(service.snapshotComplete());
}

TEST_F(OfficeWindowServiceTest, ReadsPreviewOnceAndSortsItsWindowsByExtension) {
    // The upper-case extensions check that case is ignored: PDF gives the pdf kind and HEIC gives
    // images.
    addDocument(1, 30, "scan.PDF", "/Users/anna/scan.PDF");
    addDocument(2, 30, "photo.HEIC", "/Users/anna/photo.HEIC");
    addDocument(3, 30, "notes.txt", "/Users/anna/notes.txt");
    addDocument(4, 30, "Untitled", std::nullopt);
    LogCapture log;

    const auto records = service.records({OfficeKind::images, OfficeKind::pdf});

    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(find(records, 1)->kind, OfficeKind::pdf);
    EXPECT_EQ(find(records, 2)->kind, OfficeKind::images);
    EXPECT_EQ(service.nonDocumentWindowIDs(), (std::set<std::uint32_t>{3}));  // 4 cannot be decided: ignored
    // Two kinds were requested but pid 30 logs a single line, so its window list was read once.
    // Four windows were listed and two became records.
    EXPECT_EQ(log.messages("OfficeWindows"), (std::vector<std::string>{"pid=30 AXWindows=4 documents=2 error=0"}));

    // With only pdf requested, the image window of the same application is filtered out.
    EXPECT_EQ(titles(service.records({OfficeKind::pdf})), (std::vector<std::string>{"scan.PDF"}));
}

TEST_F(OfficeWindowServiceTest, AModalFocusedWindowGivesEveryWindowOfItsApplicationASheet) {
    addDocument(1, 20, "Budget.xlsx", "/Users/anna/Budget.xlsx").modal = true;  // Excel's front window
    // This window is not modal and has no sheet of its own; it is marked because window 1 of the
    // same application is.
    addDocument(2, 20, "Plan.xlsx", "/Users/anna/Plan.xlsx");
    addDocument(3, 10, "Report.docx", "/Users/anna/Report.docx");
    sim.addChild(3, "AXSheet");

    auto records = service.records({OfficeKind::word, OfficeKind::excel});
    ASSERT_EQ(records.size(), 3u);
    for (const auto& record : records) EXPECT_TRUE(record.hasSheet) << record.title;  // 3 by its sheet child

    // Clearing the flag on window 1 clears the mark on both windows, so the state is worked out on
    // each read and not remembered.
    sim.window(1).modal = false;
    records = service.records({OfficeKind::excel});
    ASSERT_EQ(records.size(), 2u);
    for (const auto& record : records) EXPECT_FALSE(record.hasSheet) << record.title;
}

TEST_F(OfficeWindowServiceTest, AFullScreenWindowMissingFromItsApplicationsListComesFromTheCache) {
    addDocument(1, 10, "Report.docx", "/Users/anna/Report.docx");
    // This read puts the window and its file path into the cache. The later full-screen read
    // depends on it, because by then the window no longer names its document.
    ASSERT_EQ(service.records({OfficeKind::word}).size(), 1u);

    // The window goes into full screen: its own desktop, out of "AXWindows", no longer naming its document.
    mac::SimWindow& window = sim.window(1);
    window.spaces = {104};
    window.fullScreen = true;
    window.listedByApplication = false;
    window.document.reset();

    OfficeWindowService other{sources};  // the cache is shared by every service
    auto records = other.records({OfficeKind::word});
    ASSERT_EQ(records.size(), 1u);
    EXPECT_TRUE(records[0].fullScreen);
    EXPECT_EQ(records[0].filePath, "/Users/anna/Report.docx");
    // A window supplied by the cache does not make the snapshot incomplete.
    EXPECT_TRUE(other.snapshotComplete());

    // Not requested: left alone, neither returned nor removed.
    EXPECT_TRUE(other.records({OfficeKind::excel}).empty());
    EXPECT_TRUE(knownWindows.windows().contains(1));

    // Gone from the window list while its element still answers: kept in the cache, not returned.
    sim.editWindowList([](mac::Value& list) {
        // Drops only the row of window 1 from the reported list. The simulated window itself
        // stays, so its element remains valid.
        std::erase_if(*list.asArray(), [](const mac::Value& row) {
            return row.asDictionary()->number(mac::kCGWindowNumber)->exactUInt32() == 1u;
        });
    });
    EXPECT_TRUE(other.records({OfficeKind::word}).empty());
    EXPECT_TRUE(knownWindows.windows().contains(1));

    // Closed: its element is invalid and it has left the list, so the cache forgets it.
    sim.editWindowList(nullptr);
    // The list edit is lifted first, so the window is now missing because it was really removed.
    // Leaving the list was not enough to be forgotten above; here the element is invalid too.
    sim.removeWindow(1);
    EXPECT_TRUE(other.records({OfficeKind::word}).empty());
    EXPECT_FALSE(knownWindows.windows().contains(1));
}

TEST_F(OfficeWindowServiceTest, TheCacheForgetsWindowsOfQuitApplications) {
    addDocument(1, 10, "Report.docx", "/Users/anna/Report.docx");
    // An empty callback is enough: observers are installed only while onChange is set, and the
    // check for pid 10 below needs one.
    service.onChange = [] {};
    ASSERT_EQ(service.records({OfficeKind::word}).size(), 1u);
    ASSERT_EQ(service.observedPIDs(), (std::set<std::int32_t>{10}));
    sim.terminateApplication(10);

    // An empty request still resets the read, prunes the cache and drops every observer.
    EXPECT_TRUE(service.records({}).empty());
    EXPECT_FALSE(knownWindows.windows().contains(1));
    EXPECT_TRUE(service.observedPIDs().empty());
}

TEST_F(OfficeWindowServiceTest, ReadLinesAreLoggedOncePerChange) {
    addDocument(1, 10, "Report.docx", "/Users/anna/Report.docx");
    LogCapture log;
    service.records({OfficeKind::word, OfficeKind::excel});
    service.records({OfficeKind::word, OfficeKind::excel});
    // Only Excel's result changes here, its error going from 0 to -25204, so the third read adds
    // one line for pid 20 and repeats nothing for pid 10.
    sim.application(20).unresponsive = true;
    service.records({OfficeKind::word, OfficeKind::excel});
    // One application that does not answer is enough to make the whole snapshot incomplete,
    // although Word was read normally.
    EXPECT_FALSE(service.snapshotComplete());

    EXPECT_EQ(log.messages("OfficeWindows"), (std::vector<std::string>{
                                                 "pid=20 AXWindows=0 documents=0 error=0",  // Excel sorts first
                                                 "pid=10 AXWindows=1 documents=1 error=0",
                                                 "pid=20 AXWindows=0 documents=0 error=-25204",
                                             }));
}

TEST_F(OfficeWindowServiceTest, WithoutAccessibilityNothingIsRead) {
    addDocument(1, 10, "Report.docx", "/Users/anna/Report.docx");
    sim.setAccessibilityTrusted(false);
    EXPECT_FALSE(service.isTrusted());
    EXPECT_TRUE(service.records({OfficeKind::word}).empty());
    // The incomplete snapshot tells an empty result caused by missing access from one where no
    // windows are open.
    EXPECT_FALSE(service.snapshotComplete());
}

TEST_F(OfficeWindowServiceTest, OtherApplicationsWindowsComeFromAFreshDiscoveryOnly) {
    sim.addApplication(60, "com.example.Notes", "Notes");
    sim.addWindow(61, 60, {101});
    sim.window(61).title = "Shopping";
    // The scan is a task that advances only when the executor runs. It has to finish before the
    // read, which uses the windows it found.
    Task<std::vector<AXWindowRecord>> scan = spawn(discovery.refreshed());
    executor.runUntilIdle();
    ASSERT_TRUE(scan.isFinished());

    auto records = service.records({OfficeKind::applications});
    ASSERT_EQ(titles(records), (std::vector<std::string>{"Shopping"}));
    EXPECT_EQ(records[0].kind, OfficeKind::applications);
    EXPECT_EQ(records[0].applicationBundleID, "com.example.Notes");

    // After 2.5 on the clock the same scan counts as too old. The window still exists, but the
    // read returns nothing instead of using old results.
    executor.advance(2.5);
    EXPECT_TRUE(service.records({OfficeKind::applications}).empty());
}

TEST_F(OfficeWindowServiceTest, ReadsOneWindowByNumber) {
    addDocument(1, 10, "Report.docx", "/Users/anna/Report.docx");
    addDocument(2, 10, "Word", std::nullopt);
    addDocument(3, 10, "Away.docx", "/Users/anna/Away.docx", {104});

    const WindowLookup found = service.record(1, 10, {OfficeKind::word});
    ASSERT_EQ(found.outcome, Case::found);
    EXPECT_EQ(found.record->title, "Report.docx");
    EXPECT_FALSE(found.record->fullScreen);
    sim.setCurrentSpace(1, 104);  // Word lists its full-screen window while that desktop is shown
    EXPECT_TRUE(service.record(3, 10, {OfficeKind::word}).record->fullScreen);    // only on a full-screen desktop
    sim.setCurrentSpace(1, 101);
    EXPECT_EQ(service.record(2, 10, {OfficeKind::word}).outcome, Case::absent);   // a service window
    EXPECT_EQ(service.record(1, 10, {OfficeKind::excel}).outcome, Case::absent);  // not a requested kind
    EXPECT_EQ(service.record(77, 10, {OfficeKind::word}).outcome, Case::absent);
    EXPECT_EQ(service.record(1, 99, {OfficeKind::word}).outcome, Case::absent);  // no such process
    // A silent application gives unreadable and not absent, so a caller does not take the window
    // for closed.
    sim.application(10).unresponsive = true;
    EXPECT_EQ(service.record(1, 10, {OfficeKind::word}).outcome, Case::unreadable);
    // Made responsive again before it quits, so that the absent result below comes from the
    // missing process and not from a time-out.
    sim.application(10).unresponsive = false;
    sim.terminateApplication(10);
    EXPECT_EQ(service.record(1, 10, {OfficeKind::word}).outcome, Case::absent);
}

// No discovery scan runs in this test: unlike records(), a lookup by number finds another
// application's window without one.
TEST_F(OfficeWindowServiceTest, ReadsAnotherApplicationsWindowByNumber) {
    mac::SimApplication notes;
    notes.pid = 60;
    notes.bundleIdentifier = "com.example.Notes";
    // The URL ends in a slash, while the path expected below does not.
    notes.bundleURL = "file:///Applications/Notes.app/";
    notes.name = "Notes";
    sim.addApplication(notes);
    sim.addWindow(61, 60, {101});
    sim.window(61).title = "Shopping";

    const WindowLookup lookup = service.record(61, 60, {OfficeKind::applications});
    ASSERT_EQ(lookup.outcome, Case::found);
    EXPECT_EQ(lookup.record->kind, OfficeKind::applications);
    EXPECT_EQ(lookup.record->applicationBundleID, "com.example.Notes");
    ASSERT_TRUE(lookup.record->applicationURL.has_value());
    EXPECT_EQ(lookup.record->applicationURL->path(), "/Applications/Notes.app");
    EXPECT_EQ(service.applicationURL(*lookup.record), lookup.record->applicationURL);
    // The window exists but belongs to no Word process, so asking for it as Word gives absent.
    EXPECT_EQ(service.record(61, 60, {OfficeKind::word}).outcome, Case::absent);
}

}  // namespace
}  // namespace zorlan
