#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "ZorlanStripRuntime/StripWorkspaceRuntime.hpp"
#include "ZorlanStripRuntimeTests/SavedLayoutFixtures.hpp"
#include "ZorlanStripRuntimeTests/StripWorkspaceWorld.hpp"

namespace zorlan {
namespace {

using fixtures::savedLayoutOf;
using StripWorkspacePersistenceTest = StripWorkspaceWorld;
const std::string saveFailedText =
    "Не удалось сохранить раскладки. Прежний файл сохранён; текущие ленты продолжают работать до выхода.";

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
    executor.advance(0.01);
    const auto written = find(stored(), key(1, 101));
    ASSERT_TRUE(written);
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
    auto publish = old->onSavedLayoutChanged;
    workspace->release(101);
    publish(savedLayoutOf(1, 2));
    EXPECT_EQ(workspace->savedWorkspaceCount(), 0);
    EXPECT_FALSE(Access::hasSaveTask(*workspace));
}

TEST_F(StripWorkspacePersistenceTest, TheFileListsDesktopsByDisplayThenSpaceUuidText) {
    sim.display(1).uuid = Uuid::parse("B0000000-0000-0000-0000-000000000001");
    sim.display(2).uuid = Uuid::parse("A0000000-0000-0000-0000-000000000002");
    sim.space(201).uuid = *Uuid::parse("F0000000-0000-0000-0000-000000000201");
    sim.space(202).uuid = *Uuid::parse("10000000-0000-0000-0000-000000000202");
    ASSERT_TRUE(start(false));
    strip(1, 101)->onSavedLayoutChanged(savedLayoutOf(1, 1));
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
    EXPECT_EQ(Access::pending(*workspace).at(key(1, 101)).layout, savedLayoutOf(1, 2));
    executor.advance(0.3);
    auto written = find(stored(), key(1, 101));
    ASSERT_TRUE(written);
    EXPECT_FALSE(written->enabled);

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
    EXPECT_FALSE(Access::hasSaveTask(*workspace));
    workspace->flush();
    workspace->stop();
    EXPECT_EQ(notices.size(), 1u);
    EXPECT_EQ(workspace->savedWorkspaceCount(), 1) << "layouts are still kept in memory";
    std::ifstream file(layoutFile());
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), "{}");
}

TEST_F(StripWorkspacePersistenceTest, StaleDesktopsGiveWayOldestFirstSoTheListFitsTheFile) {
    std::vector<StripStoredWorkspace> full;
    for (std::uint32_t n = 1; n <= StripLayoutStore::maximumWorkspaces; ++n)
        full.push_back({fixtures::workspaceKey(n), savedLayoutOf(n, 1), true});
    ASSERT_TRUE(StripLayoutStore(layoutFile()).commit(full));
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
    sim.setMouseLocation({2000, 400});
    const int changes = selectionChanges;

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
    executor.runUntilIdle(1);
    EXPECT_TRUE(StripModeRuntimeTestAccess::exiting(*strip(1, 101)));
    EXPECT_FALSE(StripModeRuntimeTestAccess::exiting(*strip(2, 201))) << "display 2 waits for display 1";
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
    workspace->stop();
    settle();
    ASSERT_TRUE(task.isFinished());
    const StripExitResult result = *task.result();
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
        EXPECT_NEAR(frame.y + frame.height / 2, 25 + 875 / 2.0, 1) << number;
    }
    const auto switchedOff = find(stored(), key(1, 101));
    ASSERT_TRUE(switchedOff);
    EXPECT_FALSE(switchedOff->enabled);
    ASSERT_NE(strip(1, 101), nullptr);
    EXPECT_EQ(workspace->selected(), strip(1, 101));
    executor.advance(1);
    EXPECT_FALSE(strip(1, 101)->hasCollected()) << "a switched-off desktop does not collect";

    const auto on = spawn(workspace->setSelectedEnabled(true));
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
    ASSERT_TRUE(StripModeRuntimeTestAccess::exiting(*strip(1, 101)));
    workspace->stop();
    settle();
    ASSERT_TRUE(off.isFinished());
    const auto written = find(stored(), key(1, 101));
    ASSERT_TRUE(written);
    EXPECT_TRUE(written->enabled);
    EXPECT_EQ(workspace->sessionCount(), 0);
}

}  // namespace
}  // namespace zorlan
