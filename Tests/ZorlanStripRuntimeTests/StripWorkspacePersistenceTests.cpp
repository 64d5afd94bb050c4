/*
 * Checks what the workspace writes to its layout file and when, and how windows are centred when
 * strips end. Strips hand over layouts through onSavedLayoutChanged; the workspace holds them in
 * memory and writes them after a short delay, or at once on flush, stop and release. Many tests
 * call that callback directly, which stores a layout without real windows behind it, and read the
 * file back with stored(). Later tests cover centring and its deadlines, overrides carried from
 * one strip to its successors, and stored columns that must outlast an empty strip.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ZorlanFoundation/Clock.hpp"
#include "ZorlanStripRuntime/StripWorkspaceRuntime.hpp"
#include "ZorlanStripRuntimeTests/SavedLayoutFixtures.hpp"
#include "ZorlanStripRuntimeTests/StripWorkspaceWorld.hpp"

namespace zorlan {
namespace {

using fixtures::savedLayoutOf;
using StripWorkspacePersistenceTest = StripWorkspaceWorld;
// The whole notice is compared. It tells the user that the layouts could not be saved, that the
// earlier file is kept and that the current strips go on working until exit.
const std::string saveFailedText =
    "Не удалось сохранить раскладки. Прежний файл сохранён; текущие ленты продолжают работать до выхода.";

// Returns a copy, because callers pass the temporary list from stored(), which is gone at the end
// of the statement.
std::optional<StripStoredWorkspace> find(const std::vector<StripStoredWorkspace>& list, const StripWorkspaceKey& key) {
    const auto found = std::find_if(list.begin(), list.end(), [&](const auto& each) { return each.key == key; });
    if (found == list.end()) return std::nullopt;
    return *found;
}

// ---- The debounced save ----

TEST_F(StripWorkspacePersistenceTest, ABurstOfChangesIsWrittenOnce0Point3SecondsAfterTheFirst) {
    ASSERT_TRUE(start(false));
    StripModeRuntime* runtime = strip(1, 101);
    runtime->onSavedLayoutChanged(savedLayoutOf(1, 1));
    executor.advance(0.1);
    runtime->onSavedLayoutChanged(savedLayoutOf(1, 2));
    executor.advance(0.1);
    runtime->onSavedLayoutChanged(savedLayoutOf(1, 3));
    executor.advance(0.09);
    EXPECT_FALSE(find(stored(), key(1, 101))) << "0.29 s after the first change";
    // 0.1 + 0.1 + 0.09 + 0.01 makes 0.3 s from the first change. Had a later change restarted the
    // delay, nothing would be written yet.
    executor.advance(0.01);
    const auto written = find(stored(), key(1, 101));
    ASSERT_TRUE(written);
    // The delay runs from the first change, but the content is the latest layout at the time of
    // writing.
    EXPECT_EQ(written->layout, savedLayoutOf(1, 3));
    EXPECT_TRUE(written->enabled);
    EXPECT_FALSE(Access::hasSaveTask(*workspace));
}

TEST_F(StripWorkspacePersistenceTest, AStopWritesAtOnceAndTheCancelledSaveWritesNothingLater) {
    ASSERT_TRUE(start(false));
    strip(1, 101)->onSavedLayoutChanged(savedLayoutOf(1, 2));
    executor.advance(0.1);
    workspace->stop();
    EXPECT_EQ(find(stored(), key(1, 101))->layout, savedLayoutOf(1, 2));
    EXPECT_FALSE(Access::hasSaveTask(*workspace));

    // Someone else writes the file: any later commit would be refused and reported.
    std::ofstream(layoutFile()) << "{}";
    executor.advance(1);
    EXPECT_TRUE(notices.empty());
    EXPECT_TRUE(workspace->persistenceAvailable());
}

TEST_F(StripWorkspacePersistenceTest, OutputsOfARetiredStripAreNotStored) {
    ASSERT_TRUE(start(false));
    StripModeRuntime* old = strip(1, 101);
    // The callback is copied before the release, so the test can call it afterwards without
    // touching the retired strip.
    auto publish = old->onSavedLayoutChanged;
    workspace->release(101);
    publish(savedLayoutOf(1, 2));
    EXPECT_EQ(workspace->savedWorkspaceCount(), 0);
    EXPECT_FALSE(Access::hasSaveTask(*workspace));
}

TEST_F(StripWorkspacePersistenceTest, TheFileListsDesktopsByDisplayThenSpaceUuidText) {
    // The texts are chosen to run against the numbers: display 2 (A0…) sorts before display 1
    // (B0…), and Space 202 (10…) before 201 (F0…). Sorting by number or by order of arrival would
    // therefore fail.
    sim.display(1).uuid = Uuid::parse("B0000000-0000-0000-0000-000000000001");
    sim.display(2).uuid = Uuid::parse("A0000000-0000-0000-0000-000000000002");
    sim.space(201).uuid = *Uuid::parse("F0000000-0000-0000-0000-000000000201");
    sim.space(202).uuid = *Uuid::parse("10000000-0000-0000-0000-000000000202");
    ASSERT_TRUE(start(false));
    strip(1, 101)->onSavedLayoutChanged(savedLayoutOf(1, 1));
    // Selecting the second screen comes first because its strip is used on the next line.
    ASSERT_TRUE(workspace->select(screen(1)));
    strip(2, 201)->onSavedLayoutChanged(savedLayoutOf(2, 1));
    sim.setCurrentSpace(2, 202);
    ASSERT_TRUE(workspace->select(screen(1)));
    strip(2, 202)->onSavedLayoutChanged(savedLayoutOf(3, 1));
    workspace->flush();

    std::vector<StripWorkspaceKey> keys;
    for (const auto& each : stored()) keys.push_back(each.key);
    EXPECT_EQ(keys, (std::vector<StripWorkspaceKey>{key(2, 202), key(2, 201), key(1, 101)}));
}

// ---- Switched-off desktops ----

TEST_F(StripWorkspacePersistenceTest, ASwitchedOffDesktopStaysOffThroughLaterLayoutsAndRelease) {
    ASSERT_TRUE(start(false));
    const auto off = spawn(workspace->setSelectedEnabled(false));
    settle();
    EXPECT_FALSE(workspace->selectedEnabled());
    strip(1, 101)->onSavedLayoutChanged(savedLayoutOf(1, 2));
    // The layout is held in memory at once, before the delayed write, even though the desktop is
    // off.
    EXPECT_EQ(Access::pending(*workspace).at(key(1, 101)).layout, savedLayoutOf(1, 2));
    executor.advance(0.3);
    auto written = find(stored(), key(1, 101));
    ASSERT_TRUE(written);
    EXPECT_FALSE(written->enabled);

    // Release writes the desktop's entry again, and this must not turn it back on.
    workspace->release(101);
    written = find(stored(), key(1, 101));
    ASSERT_TRUE(written);
    EXPECT_FALSE(written->enabled);
}

// ---- Failures ----

TEST_F(StripWorkspacePersistenceTest, AFailedWriteIsReportedOnceAndSavingStops) {
    ASSERT_TRUE(start(false));
    std::ofstream(layoutFile()) << "{}";  // not the file the store read
    strip(1, 101)->onSavedLayoutChanged(savedLayoutOf(1, 1));
    executor.advance(0.3);
    EXPECT_EQ(notices, std::vector<std::string>{saveFailedText});
    EXPECT_FALSE(workspace->persistenceAvailable());

    strip(1, 101)->onSavedLayoutChanged(savedLayoutOf(1, 2));
    // Once a write has failed no further save is scheduled, and the flush and stop below must
    // neither report again nor touch the file.
    EXPECT_FALSE(Access::hasSaveTask(*workspace));
    workspace->flush();
    workspace->stop();
    EXPECT_EQ(notices.size(), 1u);
    EXPECT_EQ(workspace->savedWorkspaceCount(), 1) << "layouts are still kept in memory";
    std::ifstream file(layoutFile());
    // The foreign content is still there, so the failed save did not overwrite it.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), "{}");
}

TEST_F(StripWorkspacePersistenceTest, StaleDesktopsGiveWayOldestFirstSoTheListFitsTheFile) {
    std::vector<StripStoredWorkspace> full;
    for (std::uint32_t n = 1; n <= StripLayoutStore::maximumWorkspaces; ++n)
        full.push_back({fixtures::workspaceKey(n), savedLayoutOf(n, 1), true});
    ASSERT_TRUE(StripLayoutStore(layoutFile()).commit(full));
    // Read back because the order within the file, not the order of the list above, decides which
    // entries count as oldest.
    const auto fromFile = stored();
    makeWorkspace();
    ASSERT_EQ(workspace->savedWorkspaceCount(), 128);

    ASSERT_TRUE(start(false));
    strip(1, 101)->onSavedLayoutChanged(savedLayoutOf(200, 1));  // the 129th desktop
    ASSERT_TRUE(workspace->select(screen(1)));
    strip(2, 201)->onSavedLayoutChanged(savedLayoutOf(201, 1));  // the 130th
    workspace->flush();

    EXPECT_TRUE(notices.empty());
    EXPECT_TRUE(workspace->persistenceAvailable());
    const auto file = stored();
    // 128 stored desktops and 2 new ones make 130, so exactly two have to go: the file's entries 0
    // and 1, while entry 2 stays.
    ASSERT_EQ(file.size(), 128u);
    EXPECT_TRUE(find(file, key(1, 101)));
    EXPECT_TRUE(find(file, key(2, 201)));
    EXPECT_FALSE(find(file, fromFile[0].key)) << "the file's entries are the oldest";
    EXPECT_FALSE(find(file, fromFile[1].key));
    EXPECT_TRUE(find(file, fromFile[2].key));
}

// ---- Releasing and centring ----

TEST_F(StripWorkspacePersistenceTest, ReleasingASpaceWithoutStripsStillSavesAndChoosesTheTarget) {
    addWindow(8, {1640, 100, 600, 500}, 201);
    ASSERT_TRUE(start(true));
    collect();
    executor.advance(0.2);
    ASSERT_EQ(workspace->inputTarget(), nullptr) << "the pointer is on display 1, whose strip holds no window";
    strip(1, 101)->onSavedLayoutChanged(savedLayoutOf(1, 1));
    // The pointer moves but no pass runs, so the new target seen below has to come from the
    // release itself.
    sim.setMouseLocation({2000, 400});
    const int changes = selectionChanges;

    // No strip belongs to Space 999, yet the release must still write the pending layout, notify
    // of the selection and choose the input target.
    workspace->release(999);
    EXPECT_EQ(selectionChanges, changes + 1);
    EXPECT_FALSE(Access::hasSaveTask(*workspace));
    EXPECT_TRUE(find(stored(), key(1, 101)));
    EXPECT_EQ(workspace->inputTarget(), strip(2, 201));
}

TEST_F(StripWorkspacePersistenceTest, ExitCentringGoesDisplayByDisplayAndAddsTheCounts) {
    addWindow(7, {100, 100, 600, 500}, 101);
    addWindow(8, {1640, 100, 600, 500}, 201);
    ASSERT_TRUE(start(true, 1));
    collect(1);
    ASSERT_EQ(workspace->sessionCount(), 2);

    auto task = spawn(workspace->centerForExit());
    // Runs the task only far enough for the first display's centring to begin, which makes the
    // order of the displays visible.
    executor.runUntilIdle(1);
    EXPECT_TRUE(StripModeRuntimeTestAccess::exiting(*strip(1, 101)));
    EXPECT_FALSE(StripModeRuntimeTestAccess::exiting(*strip(2, 201))) << "display 2 waits for display 1";
    // The timer has to be gone as soon as centring begins, not only when it ends.
    EXPECT_FALSE(Access::hasTimer(*workspace));
    settle();
    ASSERT_TRUE(task.isFinished());
    EXPECT_EQ(task.result()->centered, 2);
    EXPECT_EQ(task.result()->unavailable + task.result()->unconfirmed, 0);
    EXPECT_TRUE(workspace->isRunning()) << "the owner stops the runtime afterwards";
}

TEST_F(StripWorkspacePersistenceTest, AStopDuringReleaseCentringReturnsTheSumsSoFar) {
    // Display 2 shows desktop 101 too, so the Space has a strip on each display.
    sim.display(2).spaces.push_back(101);
    sim.display(2).currentSpace = 101;
    addWindow(7, {100, 100, 600, 500}, 101);
    addWindow(8, {1640, 100, 600, 500}, 101);
    ASSERT_TRUE(start(true));
    collect();
    ASSERT_NE(strip(1, 101), nullptr);
    ASSERT_NE(strip(2, 101), nullptr);
    ASSERT_EQ(strip(1, 101)->windowCount() + strip(2, 101)->windowCount(), 2);

    auto task = spawn(workspace->centerForRelease(101));
    executor.runUntilIdle(1);
    // The stop arrives while the first strip is being centred and the second has not started.
    workspace->stop();
    settle();
    ASSERT_TRUE(task.isFinished());
    const StripExitResult result = *task.result();
    // Each strip holds one window, so a sum of 1 means that just one was handled. Adding all three
    // counts keeps the test independent of how that window ended.
    EXPECT_EQ(result.centered + result.unavailable + result.unconfirmed, 1) << "the second strip is not centred";
}

TEST_F(StripWorkspacePersistenceTest, SwitchingTheSelectedDesktopOffCentresItAndOnCollectsAtOnce) {
    addWindow(7, {100, 100, 600, 500}, 101);
    addWindow(8, {800, 100, 600, 500}, 101);
    ASSERT_TRUE(start(false));
    collect();
    StripModeRuntime* before = strip(1, 101);
    ASSERT_EQ(before->windowCount(), 2);

    const auto off = spawn(workspace->setSelectedEnabled(false));
    settle();
    ASSERT_EQ(retired, std::vector<StripModeRuntime*>{before});
    // Both windows were put back in the middle of the usable area.
    for (const std::uint32_t number : {7u, 8u}) {
        const mac::Rect frame = sim.window(number).frame;
        EXPECT_NEAR(frame.x + frame.width / 2, 720, 1) << number;
        // The usable area starts at y 25 and is 875 high, so its middle is 25 + 437.5 = 462.5;
        // across it is 1440 / 2 = 720.
        EXPECT_NEAR(frame.y + frame.height / 2, 25 + 875 / 2.0, 1) << number;
    }
    const auto switchedOff = find(stored(), key(1, 101));
    ASSERT_TRUE(switchedOff);
    EXPECT_FALSE(switchedOff->enabled);
    // The retired strip is replaced at once by a new one, which stays selected so that the user
    // can switch the desktop on again.
    ASSERT_NE(strip(1, 101), nullptr);
    EXPECT_EQ(workspace->selected(), strip(1, 101));
    executor.advance(1);
    EXPECT_FALSE(strip(1, 101)->hasCollected()) << "a switched-off desktop does not collect";

    const auto on = spawn(workspace->setSelectedEnabled(true));
    // Only pending work is settled here, with no extra time for passes, so the collection must
    // come from switching on.
    settle();
    EXPECT_TRUE(find(stored(), key(1, 101))->enabled);
    EXPECT_TRUE(workspace->selectedEnabled());
    EXPECT_TRUE(strip(1, 101)->hasCollected());
    EXPECT_EQ(strip(1, 101)->windowCount(), 2);
    EXPECT_TRUE(Access::gate(*workspace).contains({1, 101}));
}

TEST_F(StripWorkspacePersistenceTest, SwitchingOffStoresNothingWhenTheStripWasStoppedDuringItsCentring) {
    addWindow(7, {100, 100, 600, 500}, 101);
    addWindow(8, {800, 100, 600, 500}, 101);
    ASSERT_TRUE(start(false));
    collect();

    const auto off = spawn(workspace->setSelectedEnabled(false));
    executor.runUntilIdle(1);
    // Makes sure that centring has really begun; a stop before it would test a different path.
    ASSERT_TRUE(StripModeRuntimeTestAccess::exiting(*strip(1, 101)));
    workspace->stop();
    settle();
    ASSERT_TRUE(off.isFinished());
    const auto written = find(stored(), key(1, 101));
    ASSERT_TRUE(written);
    // The entry comes from the stop, which saves the strip's layout. The flag stays on because the
    // switch-off did not get to its end.
    EXPECT_TRUE(written->enabled);
    EXPECT_EQ(workspace->sessionCount(), 0);
}

// ---- Centring deadlines ----

struct CentringRun {
    std::optional<StripExitResult> result;
    // Recorded when the result arrives, so the measured time does not depend on how often the test
    // looks.
    double finishedAt = 0;
};

// Both parameters are taken by value, so the coroutine keeps the centring task and the record
// alive even if the test returns early on a failed assertion.
Task<void> awaitCentring(Task<StripExitResult> centring, std::shared_ptr<CentringRun> run) {
    run->result = co_await centring;
    run->finishedAt = Clock::current().continuous();
}

struct CentringCase {
    const char* name;
    std::uint64_t secondSpace;  // the desktop display 2 shows
    bool forExit;               // centerForExit(), else centerForRelease(101)
    double deadline;
    // At 0.1 s a window, 5 s is enough for 50 windows and 8 s for 80, both fewer than the 100 of a
    // single strip.
    std::uint32_t roundsUntilDeadline;  // windows given up before it, at 0.1 s each
};

class StripWorkspaceCentringDeadlineTest : public StripWorkspaceWorld,
                                           public ::testing::WithParamInterface<CentringCase> {};

// Each strip holds 100 windows that never stand where they are put, so centring one strip alone would take 10 s.
TEST_P(StripWorkspaceCentringDeadlineTest, CentringEndsAtItsDeadlineAndLeavesTheRestUncentred) {
    const CentringCase& c = GetParam();
    // A release concerns one Space, so display 2 must show 101 as well for both strips to fall
    // under it. The exit case leaves it on 201.
    if (c.secondSpace == 101) {
        sim.display(2).spaces.push_back(101);
        sim.display(2).currentSpace = 101;
    }
    for (std::uint32_t n = 0; n < 100; ++n) {
        // The numbers run from 100 to 199 and from 300 to 399, so the two displays' windows never
        // share one.
        addWindow(100 + n, {100, 100, 100, 100}, 101);
        addWindow(300 + n, {1540, 100, 100, 100}, c.secondSpace);
    }
    ASSERT_TRUE(start(true));
    collect();
    ASSERT_EQ(strip(1, 101)->windowCount(), 100);
    ASSERT_EQ(strip(2, c.secondSpace)->windowCount(), 100);
    // Set only after both strips have collected, so that the fault affects the centring and not
    // the collection.
    for (std::uint32_t n = 0; n < 100; ++n) {
        sim.window(100 + n).writesLandPartly = true;
        sim.window(300 + n).writesLandPartly = true;
    }

    auto run = std::make_shared<CentringRun>();
    const double startedAt = Clock::current().continuous();
    const auto task =
        spawn(awaitCentring(c.forExit ? workspace->centerForExit() : workspace->centerForRelease(101), run));
    while (!run->result && Clock::current().continuous() - startedAt < 12) executor.advance(0.05);
    // The loop gives up after 12 s, beyond either deadline, so a centring that never ends fails
    // here instead of hanging the test.
    ASSERT_TRUE(run->result);
    EXPECT_GE(run->finishedAt - startedAt, c.deadline - 0.1);
    EXPECT_LT(run->finishedAt - startedAt, c.deadline + 0.2);
    // One strip's worth of windows until the shared deadline, none of the other strip's.
    EXPECT_EQ(run->result->centered, 0);
    EXPECT_EQ(run->result->unavailable, 0);
    // This allows 47 to 51 windows for the release and 77 to 81 for the exit. A deadline counted
    // anew for each strip would bring in windows of the second one and go past the upper bound.
    EXPECT_GE(run->result->unconfirmed, static_cast<int>(c.roundsUntilDeadline) - 3);
    EXPECT_LE(run->result->unconfirmed, static_cast<int>(c.roundsUntilDeadline) + 1);
    if (c.forExit) {
        EXPECT_FALSE(StripModeRuntimeTestAccess::exiting(*strip(2, c.secondSpace))) << "display 2 was never started";
    }
}

INSTANTIATE_TEST_SUITE_P(Deadlines, StripWorkspaceCentringDeadlineTest,
                         ::testing::Values(CentringCase{"release", 101, false, 5, 50},
                                           CentringCase{"exit", 201, true, 8, 80}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Carried window overrides ----

TEST_F(StripWorkspacePersistenceTest, CarriedWindowOverridesStopGrowingPastTheirLimitUntilAPolicyChange) {
    addWindow(7, {100, 100, 600, 500}, 101);
    ASSERT_TRUE(start(false));
    collect();
    using Strip = StripModeRuntimeTestAccess;
    // The user floated window 7: an override its strip's successors carry on.
    const auto floatWindow = [this] {
        StripModeRuntime& runtime = *strip(1, 101);
        return Strip::policySession(runtime).setOverride(Strip::windows(runtime).at(0).identity,
                                                         StripWindowOverride::floating);
    };
    ASSERT_TRUE(floatWindow());
    ASSERT_EQ(strip(1, 101)->lifetimeOverrides().size(), 1u);
    // A reference into the workspace's own table, so the test can fill it directly and see what
    // each flush adds.
    auto& carried = Access::recoveryOverrides(*workspace);

    // Window 7 brings one override per merge: from 8'190 and 8'191 the table grows by one, while
    // at 8'192 it is left as it is.
    const struct {
        std::size_t before;
        std::size_t after;
    } cases[] = {
        {8'190, 8'191},
        {8'191, 8'192},  // the last merge may end above the limit
        {8'192, 8'192},  // full: nothing more is carried
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before);
        carried.clear();
        // The fillers must all differ from window 7's lifetime, or the flush would find its key
        // present and add nothing.
        for (std::uint32_t n = 0; n < c.before; ++n)
            carried.emplace(StripNativeLifetime{1000, 0, n}, StripWindowOverride::floating);
        workspace->flush();  // remembers the live strip without retiring it
        EXPECT_EQ(carried.size(), c.after);
    }

    workspace->queuePolicy(StripWindowPolicy(), nullptr);
    // The policy change empties the table immediately, before any strip has applied the new
    // policy.
    EXPECT_TRUE(carried.empty());
    executor.advance(1);  // the strip applies the policy and settles again
    ASSERT_EQ(strip(1, 101)->lifetimeOverrides().size(), 1u) << "window 7 is still floated";
    workspace->flush();
    EXPECT_EQ(carried.size(), 1u) << "an emptied table carries overrides again";
}

// ---- A display unplugged under the selection ----

class StripWorkspaceUnpluggedSwitchTest : public StripWorkspaceWorld, public ::testing::WithParamInterface<bool> {};

TEST_P(StripWorkspaceUnpluggedSwitchTest, SwitchingStoresTheFlagRetiresTheStripAndSelectsNothing) {
    const bool enabled = GetParam();
    ASSERT_TRUE(start(false, 1));
    StripModeRuntime* before = strip(2, 201);
    ASSERT_NE(before, nullptr);
    const int changes = selectionChanges;
    // The key is taken while the display is still connected, as it is needed after the removal to
    // look in the file.
    const StripWorkspaceKey desktop = key(2, 201);

    sim.removeDisplay(2);  // no supervision pass has seen it yet
    // The selection still points at the missing display, so the switch has to find out by itself
    // that the desktop is gone.
    const auto task = spawn(workspace->setSelectedEnabled(enabled));
    settle();
    ASSERT_TRUE(task.isFinished());
    EXPECT_EQ(retired, std::vector<StripModeRuntime*>{before});
    EXPECT_EQ(strip(2, 201), nullptr);
    EXPECT_FALSE(workspace->selectedDisplayID());
    EXPECT_EQ(selectionChanges, changes + 1);
    const auto written = find(stored(), desktop);
    ASSERT_TRUE(written);
    // Both values must reach the file, so switching on is stored too, although there is no strip
    // left to collect.
    EXPECT_EQ(written->enabled, enabled);
}

INSTANTIATE_TEST_SUITE_P(Flags, StripWorkspaceUnpluggedSwitchTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "On" : "Off"; });

// ---- Stored layouts of strips that never collected ----

TEST_F(StripWorkspacePersistenceTest, AStripThatNeverCollectedKeepsItsDesktopsStoredLayout) {
    const struct {
        const char* name;
        std::function<void(StripWorkspacePersistenceTest&)> end;
    } cases[] = {
        {"stopped", [](StripWorkspacePersistenceTest& t) { t.workspace->stop(); }},
        {"released", [](StripWorkspacePersistenceTest& t) { t.workspace->release(101); }},
        {"switched off",
         [](StripWorkspacePersistenceTest& t) {
             const auto off = spawn(t.workspace->setSelectedEnabled(false));
             t.settle();
             // Switching off puts a new strip in place of the old one. The stop ends that strip as
             // well, and it too has collected nothing it could save.
             t.workspace->stop();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case writes the entry afresh, and the workspace is made afterwards so that it
        // starts out with this layout.
        ASSERT_TRUE(StripLayoutStore(layoutFile()).commit({{key(1, 101), savedLayoutOf(1, 2), true}}));
        makeWorkspace();
        ASSERT_TRUE(start(false));
        // Several passes go by and the strip still does not collect, which is the state in which
        // its end must not replace the stored layout.
        executor.advance(1);
        ASSERT_FALSE(strip(1, 101)->hasCollected());
        c.end(*this);
        const auto written = find(stored(), key(1, 101));
        ASSERT_TRUE(written);
        EXPECT_EQ(written->layout, savedLayoutOf(1, 2));
    }
}

// ---- Layouts without columns ----

std::vector<Uuid> columnIDs(const StripSavedLayout& layout) {
    // The order of the ids matters as much as the ids themselves: callers compare the lists to see
    // whether columns kept their places. The overload for live controls gives the same form, so
    // the strip and the file can be compared directly.
    std::vector<Uuid> ids;
    for (const auto& column : layout.columns) ids.push_back(column.id);
    return ids;
}

std::vector<Uuid> columnIDs(const StripRuntimeControls& controls) {
    std::vector<Uuid> ids;
    for (const auto& column : controls.columns) ids.push_back(column.id);
    return ids;
}

// At login the strip collects before the applications have brought their windows back: the desktop's stored
// arrangement waits for them, in the file as in the strip.
TEST_F(StripWorkspacePersistenceTest, AStripCollectedBeforeItsWindowsReturnKeepsTheStoredLayoutForThem) {
    // Windows `first` and `first` + 1 show documents a and b; `swapped` puts b on the left.
    const auto openDocuments = [this](std::uint32_t first, bool swapped) {
        addWindow(first, {swapped ? 800.0 : 100.0, 100, 600, 500}, 101);
        addWindow(first + 1, {swapped ? 100.0 : 800.0, 100, 600, 500}, 101);
        // The document is what ties a reopened window to its stored column, since the windows come
        // back with other numbers, 17 and 18 in place of 7 and 8.
        sim.window(first).document = mac::Value(std::string("file:///Users/me/a.txt"));
        sim.window(first + 1).document = mac::Value(std::string("file:///Users/me/b.txt"));
    };
    openDocuments(7, false);
    ASSERT_TRUE(start(false));
    collect();
    workspace->stop();
    const auto arranged = find(stored(), key(1, 101));
    ASSERT_TRUE(arranged);
    ASSERT_EQ(arranged->layout.columns.size(), 2u);

    // The program starts again on the desktop without its windows.
    sim.removeWindow(7);
    sim.removeWindow(8);
    makeWorkspace();
    ASSERT_TRUE(start(false));
    collect();
    StripModeRuntime* runtime = strip(1, 101);
    ASSERT_TRUE(runtime->hasCollected());
    ASSERT_EQ(runtime->windowCount(), 0);
    // Time for the delayed save passes first and a flush follows, so neither way of writing may
    // replace the two columns with the empty strip.
    executor.advance(0.3);
    workspace->flush();
    EXPECT_EQ(find(stored(), key(1, 101))->layout, arranged->layout);

    // The documents open again, now in the other order on screen, and take their stored columns.
    openDocuments(17, true);
    executor.runUntilIdle();
    // By position on screen b now comes first, so a plain collection from left to right would give
    // the opposite order.
    executor.advance(1);
    ASSERT_EQ(runtime->windowCount(), 2);
    EXPECT_EQ(columnIDs(runtime->controls()), columnIDs(arranged->layout))
        << "restored columns keep their stored ids and order";
    workspace->flush();
    EXPECT_EQ(columnIDs(find(stored(), key(1, 101))->layout), columnIDs(arranged->layout));

    // The user swaps the two columns: the new arrangement is what the file keeps.
    const auto ids = columnIDs(runtime->controls());
    // Moves the second column to the place of the first; the full list passed along is the order
    // as it stood before the move.
    runtime->moveIndicatorColumn(ids[1], ids[0], ids, false);
    executor.runUntilIdle();
    executor.advance(1);
    ASSERT_EQ(columnIDs(runtime->controls()), (std::vector<Uuid>{ids[1], ids[0]}));
    // No flush this time: a layout with columns must replace the stored one through the ordinary
    // delayed save.
    executor.advance(0.3);
    EXPECT_EQ(columnIDs(find(stored(), key(1, 101))->layout), (std::vector<Uuid>{ids[1], ids[0]}));
}

// A strip whose windows all went publishes a layout without columns; whichever way it is saved, the desktop's
// stored columns stay until a layout with columns replaces them.
TEST_F(StripWorkspacePersistenceTest, ALayoutWithoutColumnsNeverReplacesStoredColumns) {
    const struct {
        const char* name;
        std::function<void(StripWorkspacePersistenceTest&)> save;
        bool enabled;
    } cases[] = {
        {"debounced", [](StripWorkspacePersistenceTest& t) { t.executor.advance(0.3); }, true},
        {"stopped", [](StripWorkspacePersistenceTest& t) { t.workspace->stop(); }, true},
        {"released", [](StripWorkspacePersistenceTest& t) { t.workspace->release(101); }, true},
        {"switched off",
         [](StripWorkspacePersistenceTest& t) {
             const auto off = spawn(t.workspace->setSelectedEnabled(false));
             t.settle();
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The file has to go before makeWorkspace(), or the new workspace would start with the
        // columns saved by the previous case.
        for (const auto& file : std::filesystem::directory_iterator(folder.path())) std::filesystem::remove(file);
        makeWorkspace();
        addWindow(7, {100, 100, 600, 500}, 101);
        addWindow(8, {800, 100, 600, 500}, 101);
        ASSERT_TRUE(start(false));
        collect();
        // Puts the two columns into the file first, so that the empty layout published later has
        // something it could wrongly replace.
        workspace->flush();
        const auto arranged = find(stored(), key(1, 101));
        ASSERT_TRUE(arranged);
        ASSERT_EQ(arranged->layout.columns.size(), 2u);

        sim.removeWindow(7);
        sim.removeWindow(8);
        executor.advance(1);
        ASSERT_EQ(strip(1, 101)->windowCount(), 0);
        // Two checks keep apart a strip that has published nothing and one that has published an
        // empty layout; only the second puts the rule to the test.
        ASSERT_TRUE(strip(1, 101)->savedLayout());
        ASSERT_TRUE(strip(1, 101)->savedLayout()->columns.empty()) << "the strip published its empty layout";
        c.save(*this);
        const auto written = find(stored(), key(1, 101));
        ASSERT_TRUE(written);
        EXPECT_EQ(written->layout, arranged->layout);
        // Only the columns are protected. The flag still follows the switch, so in the last case
        // the old layout is stored together with off.
        EXPECT_EQ(written->enabled, c.enabled);
        // Some cases leave the workspace running, and it must not write again once the next round
        // has cleared the folder.
        workspace->stop();
    }
}

}  // namespace
}  // namespace zorlan
