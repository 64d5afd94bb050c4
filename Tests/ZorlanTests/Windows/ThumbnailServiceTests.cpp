/*
 * Drives ThumbnailService against a simulated Mac and a manual executor, so a capture pass moves
 * on just when a test runs the executor or advances its clock. Two static rules are checked as
 * tables first: which windows a pass takes, and how large a picture is. The fixture then spawns
 * refresh() passes over a few Word windows and compares the service's pictures, cursor and busy
 * state with the requests and streams the simulated capture counted. Passes are also overlapped,
 * reset, cancelled and outlived by nothing but their task.
 */
#include "Zorlan/Windows/ThumbnailService.hpp"

#include <gtest/gtest.h>

#include "MacPlatform/Simulated/SimulatedMac.hpp"
#include "MacPlatform/Simulated/SimulatedScreenCapture.hpp"
#include "ZorlanFoundation/MainExecutor.hpp"

namespace zorlan {
namespace {

using Candidate = ThumbnailService::Candidate;

// The list holds the active windows first, then two candidates from the cursor on, wrapping at the
// end and leaving out those already listed. The cursor moves on by two, modulo the count, even
// when one of the pair was a duplicate. With five candidates and cursor 4, window 2 comes first,
// positions 4 and 0 add windows 5 and 1, and the cursor becomes (4 + 2) mod 5 = 1. With no
// candidates it stays at 3.
TEST(ThumbnailCaptureListTest, TakesTheActiveWindowsThenTwoInTurn) {
    const struct {
        const char* name;
        std::vector<Candidate> candidates;
        std::int64_t cursor;
        std::vector<std::uint32_t> list;
        std::int64_t cursorAfter;
    } cases[] = {
        {"five candidates from cursor 4", {{1, false}, {2, true}, {3, false}, {4, false}, {5, false}}, 4, {2, 5, 1}, 1},
        {"one candidate", {{1, false}}, 0, {1}, 0},
        {"the active window in the rotating pair is listed once", {{1, false}, {2, true}, {3, false}}, 1, {2, 3}, 0},
        {"two active windows", {{1, true}, {2, false}, {3, true}, {4, false}}, 1, {1, 3, 2}, 3},
        {"no candidates", {}, 3, {}, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::int64_t cursor = c.cursor;
        EXPECT_EQ(ThumbnailService::captureList(c.candidates, cursor), c.list);
        EXPECT_EQ(cursor, c.cursorAfter);
    }
}

// The height is 480 × frame height / frame width, held between 100 and 1920. A 1000 by 600 frame
// gives 288; a 1000 by 100 one gives 48 and is raised to 100; a 0.5 by 300 one would give 288000
// and stops at 1920. An empty frame has no ratio to work from and gets the minimum.
TEST(ThumbnailConfigurationTest, IsFourHundredEightyWideAndProportionallyHighWithinBounds) {
    const struct {
        const char* name;
        mac::Rect frame;
        std::int32_t height;
    } cases[] = {
        {"landscape", {0, 0, 1000, 600}, 288},
        {"flat window raised to the minimum", {0, 0, 1000, 100}, 100},
        {"truncated, not rounded", {0, 0, 1000, 601}, 288},
        {"tall window", {0, 0, 500, 1000}, 960},
        {"very tall window held at the maximum", {0, 0, 0.5, 300}, 1920},
        {"empty frame", {0, 0, 0, 0}, 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const mac::StreamConfiguration configuration = ThumbnailService::configuration(c.frame);
        EXPECT_EQ(configuration.width, 480);
        EXPECT_EQ(configuration.height, c.height);
        EXPECT_FALSE(configuration.showsCursor);
        EXPECT_FALSE(configuration.capturesAudio);
        EXPECT_EQ(configuration.queueDepth, 1);
    }
}

// Word (pid 10) with five windows on the current desktop 101, window 6 on desktop 102.
class ThumbnailServiceTest : public ::testing::Test {
public:
    ManualExecutor executor;
    mac::SimulatedMac sim;
    mac::ScopedSystem installed{sim};
    mac::SimulatedScreenCapture& capture = sim.simulatedScreenCapture();
    ThumbnailService service;

    ThumbnailServiceTest() {
        sim.addDisplay(1, {0, 0, 1440, 900}).addSpace(101).addSpace(102);
        sim.addApplication(10, "com.microsoft.Word", "Microsoft Word");
        for (std::uint32_t number = 1; number <= 5; ++number) sim.addWindow(number, 10, {101});
        sim.addWindow(6, 10, {102});
        sim.window(1).frame = {0, 0, 1000, 600};
        sim.window(2).frame = {0, 0, 600, 1000};
    }

    // The card's id equals its window number, so the ids the service reports can be compared
    // directly with the window numbers in the capture requests.
    static OfficeDocument card(std::uint32_t window, bool active = false) {
        OfficeDocument document;
        document.id = window;
        document.windowID = window;
        document.kind = OfficeKind::word;
        document.active = active;
        document.captureEligible = true;
        return document;
    }

    // Runs a pass as far as it gets without moving the clock. A pass still waiting on a delayed
    // answer comes back as nullopt, which equals neither true nor false, so a comparison with
    // either fails instead of reading an absent result.
    std::optional<bool> run(std::vector<OfficeDocument> documents) {
        Task<bool> task = spawn(service.refresh(std::move(documents)));
        executor.runUntilIdle();
        if (!task.isFinished()) return std::nullopt;
        return *task.result();
    }

    std::vector<std::uint32_t> requestedWindows() const {
        std::vector<std::uint32_t> windows;
        for (const auto& request : capture.captureRequests()) windows.push_back(request.filter.windowID);
        return windows;
    }

    static std::set<std::uint32_t> keys(const std::map<std::uint32_t, mac::Image>& images) {
        std::set<std::uint32_t> ids;
        for (const auto& [id, image] : images) ids.insert(id);
        return ids;
    }
};

// The first pass takes active window 3, then positions 0 and 1, and leaves the cursor at 2. The
// second starts at position 2, which is window 3 again, so it takes just 3 and 4. Pictures pile up
// across passes, while lastCapturedIDs() covers the latest pass.
TEST_F(ThumbnailServiceTest, APassPicturesTheActiveWindowAndTwoMoreInTurn) {
    const std::vector<OfficeDocument> cards = {card(1), card(2), card(3, true), card(4), card(5)};

    EXPECT_EQ(run(cards), true);
    EXPECT_EQ(requestedWindows(), (std::vector<std::uint32_t>{3, 1, 2}));
    EXPECT_EQ(service.lastCapturedIDs(), (std::set<std::uint32_t>{1, 2, 3}));
    EXPECT_EQ(service.cursor(), 2);
    EXPECT_FALSE(service.busy());
    const mac::Image& first = service.images().at(1);
    EXPECT_EQ(first.width, 480);
    EXPECT_EQ(first.height, 288);
    EXPECT_EQ(first.rgba.size(), 480u * 288u * 4u);
    EXPECT_EQ(service.images().at(2).height, 800);

    EXPECT_EQ(run(cards), true);
    EXPECT_EQ(service.lastCapturedIDs(), (std::set<std::uint32_t>{3, 4}));  // 3 is active and also next in turn
    EXPECT_EQ(service.cursor(), 4);
    EXPECT_EQ(keys(service.images()), (std::set<std::uint32_t>{1, 2, 3, 4}));
}

// Unfit cards are dropped before the list is made, even when active. With none left the pass
// answers false without fetching the shareable content, and the cursor stays put.
TEST_F(ThumbnailServiceTest, CardsWithoutAWindowMinimisedOrWithASheetAreNeverPictured) {
    OfficeDocument saved = card(1, true);
    saved.windowID.reset();
    OfficeDocument minimised = card(2, true);
    minimised.minimized = true;
    OfficeDocument sheet = card(3, true);
    sheet.hasSheet = true;

    EXPECT_EQ(run({saved, minimised, sheet}), false);
    EXPECT_TRUE(requestedWindows().empty());
    EXPECT_EQ(capture.shareableContentRequestCount(), 0u);
    EXPECT_EQ(service.cursor(), 0);

    EXPECT_EQ(run({saved, minimised, sheet, card(4)}), true);
    EXPECT_EQ(requestedWindows(), (std::vector<std::uint32_t>{4}));
}

TEST_F(ThumbnailServiceTest, WithoutPermissionNothingIsAskedOrChanged) {
    capture.setAccessGranted(false);
    EXPECT_EQ(run({card(1, true), card(2)}), false);
    EXPECT_EQ(capture.shareableContentRequestCount(), 0u);
    EXPECT_EQ(service.cursor(), 0);
}

// Desktop 101 is the current one, so window 6 is listed but not found in the content. A pass with
// one picture still counts as true; with none it is false, and the earlier set of captured ids is
// replaced by an empty one.
TEST_F(ThumbnailServiceTest, WindowsMissingFromTheShareableContentAreSkipped) {
    EXPECT_EQ(run({card(6, true), card(1)}), true);  // 6 is on another desktop
    EXPECT_EQ(requestedWindows(), (std::vector<std::uint32_t>{1}));

    EXPECT_EQ(run({card(6, true)}), false);
    EXPECT_EQ(service.lastCapturedIDs(), std::set<std::uint32_t>{});
    EXPECT_FALSE(service.busy());
}

TEST_F(ThumbnailServiceTest, FailuresEndThePassKeepingEarlierPictures) {
    capture.setShareableContentError(mac::CaptureError{"test", 1});
    EXPECT_EQ(run({card(1), card(2)}), false);
    EXPECT_FALSE(service.busy());
    capture.setShareableContentError(std::nullopt);

    capture.setCaptureError(2, mac::CaptureError{"test", 2});
    EXPECT_EQ(run({card(1, true), card(2), card(3)}), false);
    EXPECT_EQ(requestedWindows(), (std::vector<std::uint32_t>{1, 2}));  // 3 is not tried after the failure
    EXPECT_EQ(keys(service.images()), (std::set<std::uint32_t>{1}));
    EXPECT_FALSE(service.busy());
}

TEST_F(ThumbnailServiceTest, ASecondPassWhileOneRunsAnswersFalseAtOnce) {
    capture.setAnswerDelay(0.5);
    Task<bool> first = spawn(service.refresh({card(1), card(2)}));
    executor.runUntilIdle();
    EXPECT_TRUE(service.busy());

    Task<bool> second = spawn(service.refresh({card(3)}));
    executor.runUntilIdle();
    ASSERT_TRUE(second.isFinished());
    EXPECT_FALSE(*second.result());

    // The answers come one after another, the content at 0.5 s and the two pictures at 1.0 and 1.5
    // s, so 2 s is enough. Card 3 was turned away, not queued, and no request for it follows.
    executor.advance(2);
    ASSERT_TRUE(first.isFinished());
    EXPECT_TRUE(*first.result());
    EXPECT_EQ(requestedWindows(), (std::vector<std::uint32_t>{1, 2}));
}

TEST_F(ThumbnailServiceTest, AResetDuringACaptureDropsThePictureAndEndsThePass) {
    capture.setAnswerDelay(0.5);
    Task<bool> pass = spawn(service.refresh({card(1), card(2)}));
    executor.advance(0.6);  // the content has arrived; window 1's capture is in flight
    ASSERT_EQ(requestedWindows(), (std::vector<std::uint32_t>{1}));
    // The answer due at 1.0 s belongs to a pass begun before this reset at 0.6 s, so its picture
    // is not stored, and the pass answers false without asking for window 2.
    service.reset();
    EXPECT_EQ(service.generation(), 1);

    executor.advance(1);
    ASSERT_TRUE(pass.isFinished());
    EXPECT_FALSE(*pass.result());
    EXPECT_TRUE(service.images().empty());
    EXPECT_FALSE(service.busy());
    EXPECT_EQ(service.cursor(), 0);
    EXPECT_EQ(requestedWindows(), (std::vector<std::uint32_t>{1}));

    capture.setAnswerDelay(0);
    EXPECT_EQ(run({card(1)}), true);
}

TEST_F(ThumbnailServiceTest, RetainKeepsOnlyTheGivenWindows) {
    EXPECT_EQ(run({card(1), card(2), card(3, true)}), true);
    service.retain({2, 9});
    EXPECT_EQ(keys(service.images()), (std::set<std::uint32_t>{2}));
    EXPECT_EQ(service.lastCapturedIDs(), (std::set<std::uint32_t>{1, 2, 3}));
}

TEST_F(ThumbnailServiceTest, AServiceReleasedDuringACaptureLeavesTheCaptureHarmless) {
    capture.setAnswerDelay(0.5);
    // Declared outside the block so that the task outlives the service it was started on. The
    // service goes at 0.6 s with window 1's capture unanswered, yet the pass still runs to its end
    // and answers true.
    Task<bool> pass;
    {
        ThumbnailService shortLived;
        pass = spawn(shortLived.refresh({card(1), card(2)}));
        executor.advance(0.6);
    }
    executor.advance(2);
    ASSERT_TRUE(pass.isFinished());
    EXPECT_TRUE(*pass.result());
}

}  // namespace
}  // namespace zorlan

namespace zorlan {
namespace {

// A cancelled wait unwinds the pass; the service must be ready for the next one and no stream may keep running.
TEST_F(ThumbnailServiceTest, ACancelledPassLeavesTheServiceReadyAndNoStreamRunning) {
    const struct {
        const char* name;
        int majorVersion;
        bool sendsCompleteFrame;
    } cases[] = {
        {"screenshot in flight", 14, true},
        {"one-frame stream waiting for its frame", 13, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim.setOperatingSystemVersion({c.majorVersion, 0, 0});
        capture.setAnswerDelay(0.5);
        capture.setStreamScript(
            {.addOutputError = {}, .startError = {}, .stopError = {}, .sendsCompleteFrame = c.sendsCompleteFrame});
        // Both cases share one simulated capture whose counters keep counting, so the check below
        // compares their growth from here: as many streams stopped as started.
        const std::size_t stoppedBefore = capture.streamsStopped();
        const std::size_t startedBefore = capture.streamsStarted();
        Task<bool> pass = spawn(service.refresh({card(1), card(2)}));
        executor.advance(0.6);  // the content has arrived; window 1's picture is awaited
        ASSERT_TRUE(service.busy());
        pass.cancel();
        // Five seconds is longer than both the 0.5 s answer and the three-second stream time-out,
        // so a late answer or a leftover timer has had its chance to act.
        executor.advance(5);
        EXPECT_TRUE(pass.isFinished());
        EXPECT_FALSE(service.busy());
        EXPECT_EQ(capture.streamsStopped() - stoppedBefore, capture.streamsStarted() - startedBefore);
        EXPECT_EQ(executor.pendingTimerCount(), 0u);

        capture.setAnswerDelay(0);
        capture.setStreamScript({.addOutputError = {}, .startError = {}, .stopError = {}, .sendsCompleteFrame = true});
        EXPECT_EQ(run({card(1)}), true);
    }
}

// Before macOS 14 each picture comes from a one-frame screen stream.
class StreamThumbnailTest : public ThumbnailServiceTest {
public:
    // The service already exists when the version is set. That is early enough, because it picks
    // between screenshot and stream during a pass, as the two cases of the cancelling test show.
    StreamThumbnailTest() { sim.setOperatingSystemVersion({13, 6, 0}); }
};

TEST_F(StreamThumbnailTest, TakesTheFirstCompleteFrameAndStopsEveryStream) {
    EXPECT_EQ(run({card(1, true), card(2)}), true);
    EXPECT_EQ(keys(service.images()), (std::set<std::uint32_t>{1, 2}));
    EXPECT_EQ(service.images().at(1).width, 480);  // not the incomplete frame's picture
    EXPECT_EQ(service.images().at(1).height, 288);
    EXPECT_EQ(capture.streamsStarted(), 2u);
    EXPECT_EQ(capture.streamsStopped(), 2u);
    EXPECT_EQ(executor.pendingTimerCount(), 0u);  // no time-out left behind
}

// The pass is still waiting at 2.9 s and finished by 3.1 s. The time-out ends the whole pass, so
// window 2 gets no stream and the stop count is 1.
TEST_F(StreamThumbnailTest, AStreamWithoutACompleteFrameEndsThePassAfterThreeSeconds) {
    capture.setStreamScript({.addOutputError = {},
                             .startError = {},
                             .stopError = mac::CaptureError{"test", 9},
                             .sendsCompleteFrame = false});
    const double before = executor.virtualClock().uptime();
    Task<bool> pass = spawn(service.refresh({card(1), card(2)}));
    executor.advance(2.9);
    EXPECT_FALSE(pass.isFinished());
    executor.advance(0.2);
    ASSERT_TRUE(pass.isFinished());
    EXPECT_FALSE(*pass.result());
    EXPECT_NEAR(executor.virtualClock().uptime() - before, 3.1, 1e-9);
    EXPECT_TRUE(service.images().empty());
    EXPECT_FALSE(service.busy());
    EXPECT_EQ(capture.streamsStopped(), 1u);  // stopped although stopping reports an error
}

// A stream can fail at three points here: while it runs, when its output is added and when it is
// started. Each makes the pass false, and busy is clear at the end.
TEST_F(StreamThumbnailTest, StreamFailuresEndThePass) {
    capture.setCaptureError(1, mac::CaptureError{"test", 3});  // the stream stops on its own with this error
    EXPECT_EQ(run({card(1, true), card(2)}), false);
    EXPECT_TRUE(service.images().empty());
    EXPECT_EQ(capture.streamsStopped(), 1u);

    capture.setCaptureError(std::nullopt);
    capture.setStreamScript({.addOutputError = mac::CaptureError{"test", 4},
                             .startError = {},
                             .stopError = {},
                             .sendsCompleteFrame = true});
    EXPECT_EQ(run({card(1)}), false);
    capture.setStreamScript({.addOutputError = {},
                             .startError = mac::CaptureError{"test", 5},
                             .stopError = {},
                             .sendsCompleteFrame = true});
    EXPECT_EQ(run({card(1)}), false);
    EXPECT_FALSE(service.busy());
}

}  // namespace
}  // namespace zorlan
