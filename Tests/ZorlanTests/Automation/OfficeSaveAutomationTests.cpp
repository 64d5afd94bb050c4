/*
 * Drives the save-and-close automation with the profiles of several applications against simulated
 * Apple events. A test adds documents to a process, describes the window to be closed as a target,
 * and calls matchingDocuments(), resolve(), prepare() or close(). It then checks the returned
 * failure together with the events sent, the log lines and the state of the document. The rule
 * behind most cases is that exactly one document must match the target, and that anything doubtful
 * ends before a save or close event goes out.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "SaveCloseWorldFixture.hpp"

namespace zorlan {
namespace {

using mac::AEDescriptor;
using Failure = SaveCloseFailure;
using IDs = std::vector<std::string>;

// One automation for each profile. The profiles differ in the property that holds a document's
// path: the tests use "1500" for Word, "fNam" for PowerPoint, "file" for Numbers, and "2558" or
// "1773" for Excel.
class OfficeSaveAutomationTest : public SaveCloseWorldTest {
public:
    OfficeSaveAutomation word{profileOf(OfficeKind::word)};
    OfficeSaveAutomation excel{profileOf(OfficeKind::excel)};
    OfficeSaveAutomation powerPoint{profileOf(OfficeKind::powerPoint)};
    OfficeSaveAutomation numbers{profileOf(OfficeKind::numbers)};
    OfficeSaveAutomation textEdit{profileOf(OfficeKind::text)};
};

TEST_F(OfficeSaveAutomationTest, SendsCoreEventsToTheProcessWaitingTwentySecondsWithoutInteraction) {
    addDocument(10, "Report", {{"1500", AEDescriptor::text("/Users/x/Report.docx")}}, {1});
    ASSERT_TRUE(word.matchingDocuments(target(1, 1, 10, "/Users/x/Report.docx")));
    const auto sent = events.sent();
    // Must stop the test when nothing was sent, because front() on an empty list is undefined.
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.front().event.eventClass(), mac::fourCC("core"));
    EXPECT_EQ(sent.front().event.targetPID(), 10);
    EXPECT_EQ(sent.front().event.returnID(), -1);
    // The sum of the two standard Apple event options for waiting for a reply (3) and never
    // interacting with the user (16).
    EXPECT_EQ(sent.front().sendOptions, 19u);
    EXPECT_EQ(sent.front().timeout, 20);
}

TEST_F(OfficeSaveAutomationTest, ComparesPathsOnTheFileSystemAndDecodesOnlyTheEncodedExcelProperty) {
    const std::string real = file("Café Plan.xlsx");
    const std::string link = (folder.path() / "link.xlsx").string();
    // The document will report the link while the target names the real file, so comparing the two
    // strings would not be enough.
    std::filesystem::create_symlink(real, link);
    // "Café" with a combining accent (decomposed).
    const std::string decomposed = (folder.path() / "Cafe\xCC\x81 Plan.xlsx").string();

    // Text from "2558" is decoded, so My%20File.xlsx equals My File.xlsx there. The same text from
    // "1773" is taken literally and does not match. A path without its leading slash is not
    // completed and matches nothing.
    const struct {
        const char* name;
        std::string property;
        AEDescriptor value;
        std::string targetPath;
        bool matches;
    } cases[] = {
        {"2558 percent-encoded", "2558", AEDescriptor::text("/Users/x/My%20File.xlsx"), "/Users/x/My File.xlsx", true},
        {"1773 percent-encoded", "1773", AEDescriptor::text("/Users/x/My%20File.xlsx"), "/Users/x/My File.xlsx", false},
        {"1773 plain", "1773", AEDescriptor::text("/Users/x/My File.xlsx"), "/Users/x/My File.xlsx", true},
        {"file URL", "1773", AEDescriptor::fileURL("file:///Users/x/My%20File.xlsx"), "/Users/x/My File.xlsx", true},
        {"through a symbolic link", "1773", AEDescriptor::text(link), real, true},
        {"decomposed accents", "1773", AEDescriptor::text(decomposed), real, true},
        {"relative text", "1773", AEDescriptor::text("Users/x/My File.xlsx"), "/Users/x/My File.xlsx", false},
    };
    std::uint32_t window = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::uint64_t id = addDocument(20, "Plan", {{c.property, c.value}}, {window});
        const auto matches = excel.matchingDocuments(target(1, window, 20, c.targetPath));
        ASSERT_TRUE(matches);
        EXPECT_EQ(matches->size(), c.matches ? 1u : 0u);
        // Several cases use the same path, so a document left open would be counted as an extra
        // match in a later round.
        events.closeDocument(20, id);
        ++window;
    }
}

// Walks through the ways a match can be unclear: two documents with one path, one document with
// two windows, and no document at all. Each one has its own log line with the count found.
TEST_F(OfficeSaveAutomationTest, RefusesUnlessExactlyOneDocumentWithOneWindowMatches) {
    const std::string path = file("Report.docx");
    addDocument(10, "Report", {{"1500", AEDescriptor::text(path)}}, {1});
    // A second document with the same path: the target's window number alone is not used to choose
    // between them.
    addDocument(10, "Report copy", {{"1500", AEDescriptor::text(path)}}, {2});
    EXPECT_EQ(word.resolve(target(1, 1, 10, path), true).error(), SaveCloseError::of(Failure::saveFailed));
    EXPECT_TRUE(logged("Close refused: document matches=2 hasPath=true"));

    const std::string other = file("Notes.docx");
    // Only one document matches here, but it is shown in windows 3 and 4, so closing it would take
    // both away.
    addDocument(10, "Notes", {{"1500", AEDescriptor::text(other)}}, {3, 4});
    EXPECT_EQ(word.resolve(target(2, 3, 10, other), true).error(), SaveCloseError::of(Failure::saveFailed));
    EXPECT_TRUE(logged("Close refused: document views=2"));

    EXPECT_EQ(word.resolve(target(3, 5, 10, std::nullopt, "Nothing"), false).error(),
              SaveCloseError::of(Failure::saveFailed));
    EXPECT_TRUE(logged("Close refused: document matches=0 hasPath=false"));
    // With neither a path nor a title there is nothing to search by, and the failure is
    // closeFailed, not saveFailed.
    EXPECT_EQ(word.matchingDocuments(target(4, 5, 10, std::nullopt, "")).error(),
              SaveCloseError::of(Failure::closeFailed));
}

TEST_F(OfficeSaveAutomationTest, AWindowWithoutADocumentFailsInPowerPointAndIsSkippedInNumbers) {
    const std::string deck = file("Deck.pptx");
    addDocument(60, "Deck", {{"fNam", AEDescriptor::text(deck)}}, {1});
    // A window that belongs to no document. In PowerPoint it makes the whole lookup fail, although
    // the target is window 1, which has its document.
    events.application(60).looseWindows.push_back(2);
    EXPECT_EQ(powerPoint.resolve(target(1, 1, 60, deck), false).error(), SaveCloseError::of(Failure::closeFailed));

    const std::string sheet = file("Sheet.numbers");
    addDocument(70, "Sheet", {{"file", AEDescriptor::fileURL("file://" + sheet)}, {"ID  ", AEDescriptor::text("A1")}},
                {3});
    events.application(70).looseWindows.push_back(4);
    // Window 4 has no document either, but Numbers passes over it and still finds the sheet in
    // window 3.
    EXPECT_TRUE(numbers.resolve(target(2, 3, 70, sheet), false));
}

TEST_F(OfficeSaveAutomationTest, RefusedEventsAskForThePermissionAndOtherErrorsFailTheSave) {
    const std::string path = file("Report.docx");
    addDocument(10, "Report", {{"1500", AEDescriptor::text(path)}}, {1});
    // The log prints four-character codes as whole numbers: "docu" has the bytes 64 6F 63 75,
    // which make 1685021557. Only the beginning of each line is compared, so a case may leave out
    // the later fields.
    const struct {
        const char* name;
        mac::SimAutomationPermission permission;
        std::int32_t error;  // 0: a send error of none
        SaveCloseFailure failure;
        std::string line;
    } cases[] = {
        {"denied", mac::SimAutomationPermission::denied, 0, Failure::permissionRequired,
         "Office Apple Event failed: event=getd code=-1743 want=1685021557 selector=1634495520 "
         "containerType=1853189228"},
        {"needs consent", mac::SimAutomationPermission::needsConsent, 0, Failure::permissionRequired,
         "Office Apple Event failed: event=getd code=-1744"},
        {"time-out", mac::SimAutomationPermission::granted, -1712, Failure::saveFailed,
         "Office Apple Event failed: event=getd code=-1712"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        events.setPermission(10, c.permission);
        // Removes the fault of an earlier case, so each round fails only for its own permission or
        // error.
        events.application(10).faults.clear();
        if (c.error != 0) events.addFault(10, {"getd", "", mac::SimEventFault::Kind::osError, c.error, 1});
        // Both permission codes, -1743 and -1744, lead to permissionRequired, while the time-out
        // -1712 counts as a failed save.
        EXPECT_EQ(word.prepare(target(1, 1, 10, path)).error(), SaveCloseError::of(c.failure));
        EXPECT_TRUE(loggedPrefix(c.line)) << ::testing::PrintToString(log.messages("SaveClose"));
    }
}

TEST_F(OfficeSaveAutomationTest, BrokenRepliesFailWithoutTouchingAnything) {
    const std::string path = file("Report.docx");
    const auto report = target(1, 1, 10, path);
    // The last argument marks the document as modified. prepare() would therefore have something
    // to save, and the missing save event really shows that it stopped early.
    addDocument(10, "Report", {{"1500", AEDescriptor::text(path)}}, {1}, path, true);
    using Kind = mac::SimEventFault::Kind;
    const struct {
        const char* name;
        mac::SimEventFault fault;
    } cases[] = {
        {"document list not a list", {"getd", "docu", Kind::nonListReply, 0, 1}},
        {"missing document", {"getd", "docu", Kind::missingItem, 0, 1}},
        {"window list not a list", {"getd", "cwin", Kind::nonListReply, 0, 1}},
        {"errn on the saved state", {"getd", "1303", Kind::errn, -10000, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the record, so the counts below cover this case alone.
        events.clearSent();
        // The assignment replaces the whole list, which also removes the fault of the case before.
        events.application(10).faults = {c.fault};
        EXPECT_FALSE(word.prepare(report));
        const auto sent = events.sentIDs(10);
        EXPECT_EQ(std::count(sent.begin(), sent.end(), "save"), 0);
        EXPECT_EQ(std::count(sent.begin(), sent.end(), "clos"), 0);
    }
    // The unsaved changes are still there after all four failures.
    EXPECT_TRUE(events.document(10, 1).modified);
}

TEST_F(OfficeSaveAutomationTest, AnUnreadableCatalogIsEmptyOnlyWhenTheCountIsZero) {
    using Kind = mac::SimEventFault::Kind;
    // Stays in force for every catalog read in this test. The automation then has to ask for the
    // number of documents to learn whether the list is really empty.
    events.addFault(10, {"getd", "docu", Kind::nonListReply, 0, -1});
    // No document has been added yet, so the count is 0 and the unreadable list is accepted as
    // empty without a log line.
    EXPECT_EQ(word.matchingDocuments(target(1, 1, 10, "/x.docx"))->size(), 0u);
    EXPECT_TRUE(log.messages("SaveClose").empty());

    // Now the count is 1 while the list still cannot be read, so a document may be overlooked and
    // the call has to fail.
    addDocument(10, "Report", {}, {1});
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(word.matchingDocuments(target(1, 1, 10, "/x.docx")).error(), SaveCloseError::of(Failure::saveFailed));
    const auto lines = log.messages("SaveClose");
    // Two failing calls leave a single line: the same message is not written again.
    EXPECT_EQ(std::count(lines.begin(), lines.end(),
                         "Document catalog not confirmed: type=1954115685 countType=1819242087 count=1"),
              1);
}

TEST_F(OfficeSaveAutomationTest, PrepareSavesOnlyAnUnsavedDocumentAndResolvesItTwice) {
    const std::string path = file("Report.docx");
    // Added without the modified flag, so prepare() succeeds with nothing to save.
    const std::uint64_t id = addDocument(10, "Report", {{"1500", AEDescriptor::text(path)}}, {1}, path);
    ASSERT_TRUE(word.prepare(target(1, 1, 10, path)));
    auto sent = events.sentIDs(10);
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "save"), 0);
    // Each resolve lists the documents once.
    const auto all = events.sent();
    EXPECT_EQ(std::count_if(
                  all.begin(), all.end(),
                  [](const mac::SimSentEvent& e) {
                      // Many "getd" events read windows or properties. Those that list documents
                      // are found by the class they ask for, the "want" entry inside the direct
                      // object "----".
                      return e.eventID == "getd" &&
                             mac::fourCCText(
                                 *e.event.param(mac::fourCC("----"))->param(mac::fourCC("want"))->typeCodeValue()) ==
                                 "docu";
                  }),
              2);

    events.document(10, id).modified = true;
    // Drops the events of the first prepare(), so the single save counted below belongs to the
    // second.
    events.clearSent();
    ASSERT_TRUE(word.prepare(target(1, 1, 10, path)));
    sent = events.sentIDs(10);
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "save"), 1);
    // The simulated save clears the flag, which shows that the event reached this document.
    EXPECT_FALSE(events.document(10, id).modified);
}

TEST_F(OfficeSaveAutomationTest, SavingNeedsAnExistingWritableFileThatIsNotReadOnly) {
    const std::string path = file("Report.docx");
    const std::uint64_t id = addDocument(10, "Report", {{"1500", AEDescriptor::text(path)}}, {1}, path);
    // Nothing exists on disk at this path, and no open document reports it either.
    EXPECT_EQ(word.prepare(target(1, 1, 10, path + ".gone")).error(), SaveCloseError::of(Failure::saveFailed));
    // Set on the document and not on the file, so a file that exists is not enough for saving to
    // be allowed.
    events.document(10, id).readOnly = true;
    EXPECT_EQ(word.prepare(target(1, 1, 10, path)).error(), SaveCloseError::of(Failure::saveFailed));
}

TEST_F(OfficeSaveAutomationTest, CloseRefusesADocumentModifiedAfterItsPrepare) {
    const std::string path = file("Report.docx");
    const std::uint64_t id = addDocument(10, "Report", {{"1500", AEDescriptor::text(path)}}, {1}, path);
    ASSERT_TRUE(word.prepare(target(1, 1, 10, path)));
    // Stands for an edit made between the two steps. close() reads the saved state again and does
    // not rely on the earlier prepare().
    events.document(10, id).modified = true;
    EXPECT_EQ(word.close(target(1, 1, 10, path)).error(), SaveCloseError::of(Failure::saveFailed));
    const auto sent = events.sentIDs(10);
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "clos"), 0);

    events.document(10, id).modified = false;
    // The same target closes without another prepare() once the document is clean, so the refusal
    // leaves no lasting mark.
    ASSERT_TRUE(word.close(target(1, 1, 10, path)));
    // Being the last event, it shows that nothing more is asked of the document after the close.
    EXPECT_EQ(events.sent().back().eventID, "clos");
    // The close still asks the application to save, which covers a change made after the last
    // check. The code is padded with a space to four characters.
    EXPECT_EQ(events.sent().back().saveOption, "yes ");
    EXPECT_FALSE(events.hasDocument(10, id));
}

}  // namespace
}  // namespace zorlan
