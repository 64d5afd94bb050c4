/*
 * Runs the open-and-read-back conversation with Numbers on a simulated Mac. The file goes out in
 * an open event, the reply names a document, and the window listing is polled until one window
 * shows a document with the same id; that window and the pid form the receipt. The base fixture
 * calls the conversation directly with a known pid, while the derived one puts the application
 * launch in front of it. Pauses and deadlines run on one virtual clock, and the imported documents
 * stay in the simulator between reads of a test, so looped cases count on window numbers that keep
 * rising.
 */
#include "Zorlan/Opening/IWorkOpenReceipt.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "MacPlatform/Simulated/SimulatedAppleEvents.hpp"
#include "MacPlatform/Simulated/SimulatedLaunchServices.hpp"
#include "MacPlatform/Simulated/SimulatedMac.hpp"
#include "ZorlanFoundation/BackgroundExecutor.hpp"
#include "ZorlanFoundation/Logger.hpp"
#include "ZorlanFoundation/MainExecutor.hpp"

namespace zorlan {
namespace {

using mac::AEDescriptor;
using mac::fourCC;
using mac::SimEventFault;

// The codes as the cases below pin them: 1 for a launch that gave neither application nor error, 2
// for an open reply without exactly one usable document, 3 for two matching windows, 4 for no
// match in time.
OpeningError opening(std::int64_t code) {
    return OpeningError{"ZorlanOpening", code};
}

// Event failures reach the caller with their own code in this domain, so a refused automation
// arrives as -1743 and not as one of the opening codes.
OpeningError osStatus(std::int64_t code) {
    return OpeningError{"NSOSStatusErrorDomain", code};
}

// Numbers (pid 70) on one display with desktop 101, already holding one document of its own in window 5. A file
// it is asked to open becomes document 2 ("import-2"), shown in window 60001.
class IWorkOpenReceiptTest : public ::testing::Test {
public:
    static constexpr std::int32_t pid = 70;
    static constexpr std::uint32_t importWindow = 60001;
    // Members are built in declaration order: each scoped installer has to follow the object it is
    // given, `events` refers into `sim`, and `start` reads the clock of this executor.
    ManualExecutor executor;
    InlineBackgroundExecutor background;
    ScopedBackgroundExecutor installedBackground{background};
    mac::SimulatedMac sim;
    mac::ScopedSystem installed{sim};
    mac::SimulatedAppleEvents& events = sim.simulatedAppleEvents();
    LogCapture log;
    const FileUrl file = *FileUrl::fromPath("/Users/me/Budget.xlsx");
    const double start = executor.virtualClock().uptime();

    IWorkOpenReceiptTest() {
        sim.addDisplay(1, {0, 0, 1440, 900}).addSpace(101);
        events.addApplication(pid, mac::SimScriptingTerms{});
        events.application(pid).import.spaces = {101};
        sim.addWindow(5, pid, {101});
        mac::SimScriptDocument own;
        own.name = "Accounts.numbers";
        // This id differs from the "import-2" of the opened file, so window 5 is examined in each
        // attempt, costs two events (its document, then that document's id) and does not match.
        own.properties["ID  "] = AEDescriptor::text("own-1");
        own.windows = {5};
        // Being added first makes this document number 1, which is why the first import becomes
        // number 2.
        events.addDocument(pid, own);
    }

    // Pauses move the virtual clock, as the thread's sleep moves real time.
    IWorkOpenReceipt::Sleeper sleeper() {
        return [this](double seconds) { executor.virtualClock().advance(seconds); };
    }

    // Runs the whole conversation before returning. The sleeper and the clock passed here share
    // one virtual clock; if they did not, pauses would not bring the deadline nearer and the retry
    // loop could not time out.
    IWorkOpenReceipt::Result read(const IWorkOpenReceipt::Dispatch& dispatch = IWorkOpenReceipt::defaultDispatch()) {
        return IWorkOpenReceipt::readReceipt(file, pid, dispatch, {}, sleeper(), executor.clock());
    }

    // A dispatch through the simulated Mac that first lets `before` act on the event (move the clock, say).
    IWorkOpenReceipt::Dispatch dispatchAfter(std::function<void(const AEDescriptor&)> before) {
        // `before` runs ahead of the real dispatch, so time it adds counts as time the event took
        // to answer.
        return [before = std::move(before)](const AEDescriptor& event) {
            before(event);
            return IWorkOpenReceipt::defaultDispatch()(event);
        };
    }

    // Counts attempts, since each one that gets that far lists the windows once. A listing is told
    // from the other "getd" events by its selection data: an absolute ordinal ("abso") instead of
    // an id or a property code.
    std::size_t windowListings() const {
        std::size_t count = 0;
        for (const auto& sent : events.sent()) {
            const auto direct = sent.event.param(fourCC("----"));
            const auto seld = direct ? direct->param(fourCC("seld")) : std::nullopt;
            if (seld && seld->descriptorType() == fourCC("abso")) ++count;
        }
        return count;
    }

    // Measured from the construction of the fixture, so it spans all reads of a test; a test that
    // loops over timed cases has to take its own starting point.
    double elapsed() { return executor.virtualClock().uptime() - start; }

    std::vector<std::string> failureLines() const {
        std::vector<std::string> lines;
        for (const auto& record : log.records())
            if (record.category == "FileOpening") lines.push_back(record.message);
        return lines;
    }
};

// The eight events add up as 1 for the open, 1 for the document's id, 1 for the window listing, 2
// for window 5, which does not match, and 3 for the import's window, whose own id is fetched as
// well.
TEST_F(IWorkOpenReceiptTest, OpensTheFileAndNamesTheWindowShowingItsDocument) {
    const auto result = read();

    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(*result, (IWorkOpenReceipt{importWindow, pid}));
    EXPECT_EQ(events.application(pid).importedURLs, std::vector<std::string>{"file:///Users/me/Budget.xlsx"});
    // The open event, the document's id, the windows, then per window its document's id and, for the match, its id.
    EXPECT_EQ(events.sentIDs(pid),
              (std::vector<std::string>{"odoc", "getd", "getd", "getd", "getd", "getd", "getd", "getd"}));
    const auto sent = events.sent();
    EXPECT_EQ(sent.front().eventClass, "aevt");
    EXPECT_EQ(sent.front().event.param(fourCC("----"))->descriptorType(), fourCC("furl"));
    for (const auto& event : sent) {
        EXPECT_EQ(event.sendOptions, 0x13u);
        EXPECT_EQ(event.timeout, 20);
    }
    EXPECT_TRUE(failureLines().empty());
}

TEST_F(IWorkOpenReceiptTest, WaitsForAWindowListedOnlyFromALaterAttempt) {
    // The first two listings hold window 5 alone. Each is followed by a pause of 0.05 s, which
    // gives the 0.1 s below.
    events.application(pid).import.windowListedFrom = 3;

    const auto result = read();

    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->windowID, importWindow);
    EXPECT_EQ(windowListings(), 3u);
    EXPECT_NEAR(elapsed(), 0.1, 1e-9);  // two pauses
}

TEST_F(IWorkOpenReceiptTest, GivesUpEightSecondsAfterTheOpenWhenNoWindowShowsTheDocument) {
    // Out of reach: with pauses of 0.05 s about 160 attempts fit into eight seconds.
    events.application(pid).import.windowListedFrom = 1'000'000;

    const auto result = read();

    EXPECT_EQ(result, std::unexpected(opening(4)));
    // The deadline is noticed between attempts, so the end may come up to one pause late, hence
    // the range from 8 to 8.05 s.
    EXPECT_GE(elapsed(), 8);
    EXPECT_LT(elapsed(), 8 + 0.05 + 1e-9);
}

TEST_F(IWorkOpenReceiptTest, AnOpenReplyThatNamesNoSingleDocumentEndsAtOnce) {
    // The same specifier is used twice in the first case: two entries are refused even when they
    // name the same document.
    const AEDescriptor document =
        IWorkOpenReceipt::specifier("docu", "ID  ", AEDescriptor::int32(2), AEDescriptor::null());
    const struct {
        const char* name;
        // The values stand in this order: event, property asked for, kind of failure, code, how
        // many times it strikes, class of the object asked, and a reply to give in place of the
        // application's own.
        SimEventFault fault;
    } cases[] = {
        {"two documents",
         {"odoc", "", SimEventFault::Kind::reply, 0, -1, "", AEDescriptor::list({document, document})}},
        {"no document", {"odoc", "", SimEventFault::Kind::reply, 0, -1, "", AEDescriptor::list()}},
        {"first item missing",
         {"odoc", "", SimEventFault::Kind::reply, 0, -1, "", AEDescriptor::list({AEDescriptor()})}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        events.application(pid).faults = {c.fault};
        // The record of sent events runs through the whole test; without clearing it, the second
        // case would find two opens.
        events.clearSent();

        EXPECT_EQ(read(), std::unexpected(opening(2)));
        EXPECT_EQ(events.sentIDs(pid), std::vector<std::string>{"odoc"});
    }
}

TEST_F(IWorkOpenReceiptTest, AnOpenReplyOfOneDocumentReadsTheSameAloneOrInAList) {
    // The simulated application answers a single file with the document alone.
    ASSERT_TRUE(read().has_value());
    // The second read imports document 3, so the substituted reply has to carry id 3. The import
    // itself still takes place, and its window is 60002.
    events.application(pid).faults = {{"odoc", "", SimEventFault::Kind::reply, 0, -1, "",
                                       AEDescriptor::list({IWorkOpenReceipt::specifier(
                                           "docu", "ID  ", AEDescriptor::int32(3), AEDescriptor::null())})}};

    const auto result = read();

    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->windowID, importWindow + 1);
}

TEST_F(IWorkOpenReceiptTest, TwoWindowsShowingTheDocumentFailAtOnce) {
    // The application's own document reports the id the import will get.
    events.document(pid, 1).properties["ID  "] = AEDescriptor::text("import-2");

    // Windows 5 and 60001 now both lead to "import-2". The conversation ends with code 3 instead
    // of choosing one or trying again.
    EXPECT_EQ(read(), std::unexpected(opening(3)));
    EXPECT_EQ(windowListings(), 1u);
}

// An unreadable window does not spoil the attempt, because the import's window is still found in
// the same listing. Limiting the second fault to "prop" lets the earlier request for the opened
// document's own id through; that one is made of the document.
TEST_F(IWorkOpenReceiptTest, AWindowWhoseDocumentCannotBeReadIsSkipped) {
    // Window 5 is listed first, so a single failure hits it, not the window of the import.
    const struct {
        const char* name;
        SimEventFault fault;
    } cases[] = {
        {"its document fails", {"getd", "docu", SimEventFault::Kind::errn, -1728, 1, ""}},
        // The window's document is the window's "docu" property, so its id is asked of a property.
        {"its document's id fails", {"getd", "ID  ", SimEventFault::Kind::osError, -1708, 1, "prop"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        events.clearSent();
        events.application(pid).faults = {c.fault};

        const auto result = read();

        ASSERT_TRUE(result.has_value());
        // The pointer difference is the index of the case: 60001 for the first, 60002 for the
        // second.
        EXPECT_EQ(result->windowID, importWindow + static_cast<std::uint32_t>(&c - cases));  // one import per read
        EXPECT_EQ(windowListings(), 1u);
        // The count has dropped from 1 to 0, which proves that the fault struck and the case did
        // not pass untouched.
        EXPECT_EQ(events.application(pid).faults.front().times, 0);
    }
}

// The "cwin" filter aims the fault at the last step, the id of the window already matched. Codes
// -1728 and -1700 lead to a second listing, which succeeds as the fault is used up; -1743 and -609
// end the conversation with that code.
TEST_F(IWorkOpenReceiptTest, AFailingIdOfTheMatchingWindowIsRetriedOnlyForObjectsNotThereYet) {
    const struct {
        const char* name;
        SimEventFault::Kind kind;
        std::int32_t code;
        bool found;
    } cases[] = {
        {"no such object", SimEventFault::Kind::errn, -1728, true},
        {"coercion failed", SimEventFault::Kind::errn, -1700, true},
        {"not permitted", SimEventFault::Kind::errn, -1743, false},
        {"send failed", SimEventFault::Kind::osError, -609, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        events.clearSent();
        events.application(pid).faults = {{"getd", "ID  ", c.kind, c.code, 1, "cwin"}};

        const auto result = read();

        if (c.found) {
            ASSERT_TRUE(result.has_value());
            EXPECT_EQ(windowListings(), 2u);
        } else {
            EXPECT_EQ(result, std::unexpected(osStatus(c.code)));
            EXPECT_EQ(windowListings(), 1u);
        }
    }
}

// An unusable id counts as a window that is not ready, so the conversation keeps trying for the
// full period and ends with code 4, not with an event error.
TEST_F(IWorkOpenReceiptTest, AWindowIdThatIsNoPositiveNumberIsNoMatch) {
    const struct {
        const char* name;
        AEDescriptor id;
    } cases[] = {
        {"zero", AEDescriptor::int32(0)},
        {"negative", AEDescriptor::int32(-5)},
        {"text", AEDescriptor::text("window")},
        {"missing value", AEDescriptor::typeCode(fourCC("msng"))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each read adds one import, so the window of the coming one can be worked out in advance:
        // 60001 to 60004 over the four cases. Its reported id must be replaced before the read
        // creates it.
        const std::uint32_t next = importWindow + static_cast<std::uint32_t>(&c - cases);
        events.application(pid).windowIDs = {{next, c.id}};

        EXPECT_EQ(read(), std::unexpected(opening(4)));
    }
}

TEST_F(IWorkOpenReceiptTest, AutomationRefusedFailsOnTheFirstEvent) {
    events.setPermission(pid, mac::SimAutomationPermission::denied);

    EXPECT_EQ(read(), std::unexpected(osStatus(-1743)));
    EXPECT_EQ(events.sentIDs(pid), std::vector<std::string>{"odoc"});
}

// Each attempt asks for the document's id anew. After the pause that request starts at 24.05 s,
// still inside the limit, and ends at 25.05 s, so the listing is not sent and -1712 comes back.
// The eight-second retry period would have run until 28 s, so it is the limit of 25 s that decides
// here.
TEST_F(IWorkOpenReceiptTest, NoEventStartsTwentyFiveSecondsAfterTheConversationBegan) {
    events.application(pid).import.windowListedFrom = 1'000'000;
    // The open takes 20 s to answer and every further event 1 s.
    auto slow = dispatchAfter([this](const AEDescriptor& event) {
        executor.virtualClock().advance(event.eventID() == fourCC("odoc") ? 20 : 1);
    });

    const auto result = read(slow);

    EXPECT_EQ(result, std::unexpected(osStatus(-1712)));
    // One attempt from 20 to 24 s (window 5 costs two events); the next one's window listing would start at
    // 25.05 s.
    EXPECT_EQ(events.sentIDs(pid), (std::vector<std::string>{"odoc", "getd", "getd", "getd", "getd", "getd"}));
}

TEST_F(IWorkOpenReceiptTest, TheRetryPeriodFollowsUptimeWhateverTheWallClockDoes) {
    const struct {
        const char* name;
        double jump;
    } cases[] = {
        {"set back an hour", -3600},
        {"set forward an hour", 3600},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        events.application(pid).import.windowListedFrom = 1'000'000;
        // The virtual clock runs on from case to case, so the second one starts about eight
        // seconds after the first.
        const double began = executor.virtualClock().uptime();
        // The dispatch runs for each event; without this flag the jumps would add up over the
        // whole conversation.
        bool jumped = false;
        auto jumping = dispatchAfter([&](const AEDescriptor&) {
            if (jumped) return;
            jumped = true;
            executor.virtualClock().setWallClock(executor.virtualClock().wallClock() + c.jump);
        });

        EXPECT_EQ(read(jumping), std::unexpected(opening(4)));
        EXPECT_NEAR(executor.virtualClock().uptime() - began, 8, 0.05 + 1e-9);
    }
}

TEST_F(IWorkOpenReceiptTest, LogsEachDifferentFailureOnce) {
    // The log prints the codes as decimal numbers, "ID  " as 1229201440, so the expected text is
    // built the same way.
    const std::string windowID =
        std::to_string(IWorkOpenReceipt::code("prop")) + ":" + std::to_string(IWorkOpenReceipt::code("ID  "));
    // Repeats of a failure are logged once: three failing attempts with -1728, -1728 and -1700
    // give two lines. The last case shows that a send failure with -1728 is retried too, yet
    // leaves no line.
    const struct {
        const char* name;
        std::vector<SimEventFault> faults;
        std::vector<std::string> lines;
    } cases[] = {
        {"the same three times",
         {{"getd", "ID  ", SimEventFault::Kind::errn, -1728, 3, "cwin"}},
         {"Receipt event failed state=getd:-1728:" + windowID}},
        {"one, then another",
         {{"getd", "ID  ", SimEventFault::Kind::errn, -1728, 2, "cwin"},
          {"getd", "ID  ", SimEventFault::Kind::errn, -1700, 1, "cwin"}},
         {"Receipt event failed state=getd:-1728:" + windowID, "Receipt event failed state=getd:-1700:" + windowID}},
        {"a send failure", {{"getd", "ID  ", SimEventFault::Kind::osError, -1728, 1, "cwin"}}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A capture per case keeps the lines of earlier cases out of the comparison.
        LogCapture lines;
        events.application(pid).faults = c.faults;

        EXPECT_TRUE(read().has_value());
        std::vector<std::string> logged;
        for (const auto& record : lines.records())
            if (record.category == "FileOpening") logged.push_back(record.message);
        EXPECT_EQ(logged, c.lines);
    }
}

// Shorter text is not padded: "ab" gives 0x61 * 256 + 0x62 = 0x6162, and no text gives 0. A code
// such as "ID  " therefore needs its two trailing spaces.
TEST(IWorkOpenReceiptCodeTest, FoldsTheBytesFirstHighest) {
    EXPECT_EQ(IWorkOpenReceipt::code("aevt"), fourCC("aevt"));
    EXPECT_EQ(IWorkOpenReceipt::code("ID  "), 0x49442020u);
    EXPECT_EQ(IWorkOpenReceipt::code(""), 0u);
    EXPECT_EQ(IWorkOpenReceipt::code("ab"), 0x6162u);
}

// ---- Opening: the launch, then the conversation ----

class IWorkOpenTest : public IWorkOpenReceiptTest {
public:
    const std::string numbers = "/Applications/Numbers.app";
    mac::SimulatedLaunchServices& services = sim.simulatedLaunchServices();

    IWorkOpenTest() {
        services.installBundle({numbers, "com.apple.iWork.Numbers", "Numbers", {}, {}});
        sim.addApplication(40, "com.apple.finder", "Finder");
        // With Finder in front, an activation of Numbers would show as a change of the frontmost
        // application.
        sim.setFrontmostApplication(40);
    }

    // Unlike `read`, this is given no pid; the conversation has to use the one the launch yields.
    Task<IWorkOpenReceipt::Result> open() {
        return IWorkOpenReceipt::open(file, *FileUrl::fromPath(numbers, true),
                                      {IWorkOpenReceipt::defaultDispatch(), sleeper()});
    }
};

TEST_F(IWorkOpenTest, StartsTheApplicationWithoutActivatingItAndWaitsForTheLaunch) {
    // The launch takes 2 s and yields pid 70, the one the fixture registered as scriptable, so the
    // events that follow reach that application.
    services.scriptLaunch(numbers, {2, std::nullopt, false, pid});
    auto task = spawn(open());

    executor.advance(1.9);
    EXPECT_FALSE(task.isFinished());
    EXPECT_TRUE(events.sent().empty());
    executor.advance(0.1);

    ASSERT_TRUE(task.isFinished());
    EXPECT_EQ(*task.result(), (IWorkOpenReceipt{importWindow, pid}));
    EXPECT_EQ(services.launchRequests(), (std::vector<mac::SimLaunchRequest>{{numbers, false}}));
    EXPECT_EQ(sim.workspace().frontmostApplication()->processIdentifier(), 40);
}

TEST_F(IWorkOpenTest, AFailedLaunchSendsNoEvent) {
    // An error from the system is passed on with its domain and code unchanged; a launch that
    // yields nothing at all gets code 1.
    const struct {
        const char* name;
        mac::SimLaunch launch;
        OpeningError error;
    } cases[] = {
        {"the system's error",
         {0, mac::LaunchError{"NSCocoaErrorDomain", 3587}, false, 0},
         {"NSCocoaErrorDomain", 3587}},
        {"neither application nor error", {0, std::nullopt, true, 0}, opening(1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        services.scriptLaunch(numbers, c.launch);
        auto task = spawn(open());
        executor.runUntilIdle();

        ASSERT_TRUE(task.isFinished());
        EXPECT_EQ(*task.result(), std::unexpected(c.error));
        EXPECT_TRUE(events.sent().empty());
    }
}

TEST_F(IWorkOpenTest, CancellingTheCallerStopsTheConversationBeforeItsNextEvent) {
    // Holds the conversation back so that the cancellation can fall between the finished launch
    // and the first event. It replaces the fixture's background executor for this test, and the
    // installer declared after it is destroyed before it.
    ManualBackgroundExecutor held;
    ScopedBackgroundExecutor installedHeld(held);
    services.scriptLaunch(numbers, {0, std::nullopt, false, pid});
    auto task = spawn(open());
    executor.runUntilIdle();
    // One pending job means that the launch is over and the conversation is queued but not begun,
    // which is the moment to cancel.
    ASSERT_EQ(held.pendingCount(), 1u);

    task.cancel();
    executor.runUntilIdle();
    // The queued job still has to run: it meets the cancellation before its first event, and the
    // main executor then finishes the task.
    held.runAll();
    executor.runUntilIdle();

    ASSERT_TRUE(task.isFinished());
    EXPECT_THROW((void)task.result(), CancelledError);
    EXPECT_TRUE(events.sent().empty());
    // The application it started keeps running.
    EXPECT_NE(sim.workspace().runningApplication(pid), nullptr);
}

}  // namespace
}  // namespace zorlan
