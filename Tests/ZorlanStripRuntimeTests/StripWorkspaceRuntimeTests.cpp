/*
 * Runs the strip workspace runtime against a simulated Mac with two displays on virtual time, and
 * checks which desktops get a strip, when strips are retired and what reaches the layout file. A
 * typical test starts the runtime, makes the first explicit collection, changes the simulated
 * displays or desktops, and then advances the executor so that a periodic pass can react. That
 * order matters, because other desktops are discovered only after a first collection. Outcomes are
 * read from the runtime's published values, from its private state through the fixture's access
 * struct, from the fixture's counters, and from a fresh read of the layout file.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ZorlanStripRuntime/StripWorkspaceRuntime.hpp"
#include "ZorlanStripRuntimeTests/SavedLayoutFixtures.hpp"
#include "ZorlanStripRuntimeTests/StripWorkspaceWorld.hpp"

namespace zorlan {
namespace {

using StripWorkspaceRuntimeTest = StripWorkspaceWorld;
// Compared for equality with the status texts to count collections. If the runtime's wording
// changed, the tests expecting one collection would fail, but a test expecting zero would still
// pass, so that one also checks hasCollected().
const std::string collectingText = "Читаем окна текущего экрана…";

// ---- Start and stop ----

TEST_F(StripWorkspaceRuntimeTest, AStartWhoseDesktopGetsNoStripLeavesEverythingIdle) {
    // Each case breaks one condition that a desktop needs in order to get a strip; the start must
    // then return false and leave no timer behind.
    const struct {
        const char* name;
        std::function<void(mac::SimulatedMac&)> spoil;
    } cases[] = {
        {"screen without a number", [](mac::SimulatedMac& sim) { sim.display(1).screenNumber.reset(); }},
        {"display showing no desktop", [](mac::SimulatedMac& sim) { sim.display(1).currentSpace = 0; }},
        {"locked session", [](mac::SimulatedMac& sim) { sim.setScreenLocked(true); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        mac::SimulatedMac fresh;
        // Declared after the fresh Mac, so it is destroyed first and never refers to a Mac that is
        // already gone.
        mac::ScopedSystem replaced(fresh);
        addStripTestDisplay(fresh);
        c.spoil(fresh);
        // The counter runs on across the cases, so each one compares with its own value from
        // before the start.
        const int changes = selectionChanges;
        EXPECT_FALSE(workspace->start(lease, fresh.screens().screens().front(), StripWindowPolicy(), std::nullopt,
                                      nullptr, true));
        EXPECT_FALSE(workspace->isRunning());
        EXPECT_FALSE(Access::hasTimer(*workspace));
        EXPECT_EQ(workspace->sessionCount(), 0);
        EXPECT_EQ(selectionChanges, changes);
    }
}

TEST_F(StripWorkspaceRuntimeTest, ARestartSavesAndRetiresEveryStripAndKeepsTheStoredLayouts) {
    addWindow(7, {100, 100, 600, 500}, 101);
    ASSERT_TRUE(start());
    collect();
    StripModeRuntime* first = strip(1, 101);
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(first->savedLayout());
    // Copied by value, because the second start retires the strip that owns it.
    const StripSavedLayout layout = *first->savedLayout();
    const int stripsBefore = workspace->sessionCount();

    ASSERT_TRUE(start());
    EXPECT_EQ(static_cast<int>(retired.size()), stripsBefore) << "every strip of the first run is retired";
    EXPECT_EQ(retired.front()->isRunning(), false);
    const auto file = stored();
    ASSERT_EQ(file.size(), 2u) << "display 2's empty strip is stored too";
    // Looked up by key, so the test does not depend on the order in which the file lists the
    // workspaces.
    const auto found =
        std::find_if(file.begin(), file.end(), [&](const auto& each) { return each.key == key(1, 101); });
    ASSERT_NE(found, file.end());
    EXPECT_EQ(found->layout, layout);
    EXPECT_EQ(workspace->savedWorkspaceCount(), 2);
    ASSERT_NE(strip(1, 101), nullptr);
    EXPECT_EQ(strip(1, 101)->savedLayout(), layout) << "the new strip starts from the stored layout";
    EXPECT_EQ(workspace->sessionCount(), 1) << "nothing is discovered before the first collection";

    workspace->stop();
    const int changes = selectionChanges;
    // Long enough for ten passes at the 0.2 s step the other tests use, had the timer survived the
    // stop.
    executor.advance(2);
    EXPECT_EQ(workspace->sessionCount(), 0) << "no pass runs after the stop";
    EXPECT_EQ(selectionChanges, changes);
    EXPECT_FALSE(workspace->selected());
    EXPECT_EQ(workspace->savedWorkspaceCount(), 2);
}

TEST_F(StripWorkspaceRuntimeTest, ADesktopWithoutOneListingRunsAStripThatIsNeverSaved) {
    // Display 1 listed twice: its desktops are ambiguous, so none of them has UUIDs.
    sim.editManagedDisplays([](mac::Value& list) {
        auto& entries = *list.asArray();
        entries.push_back(entries.front());
    });
    addWindow(7, {100, 100, 600, 500}, 101);
    // Shows that the policy is asked even about a desktop without UUIDs; selectedEnabled() alone
    // could be true without any question.
    bool asked = false;
    workspace->allows = [&](const NativeWorkspaceIdentity& identity) {
        asked = true;
        return identity.displayID == 1;
    };
    ASSERT_TRUE(start(false));
    EXPECT_FALSE(workspace->selectedPersistentIdentityAvailable());
    EXPECT_EQ(workspace->selectedIdentity(), (NativeWorkspaceIdentity{1, 101, std::nullopt, std::nullopt}));
    EXPECT_TRUE(workspace->selectedEnabled());
    EXPECT_TRUE(asked);

    collect();
    // Rules out the trivial reason for an empty file: there was a layout to save, but no
    // persistent identity to store it under.
    ASSERT_TRUE(strip(1, 101)->savedLayout()) << "the strip itself has a layout";
    workspace->stop();
    EXPECT_EQ(workspace->savedWorkspaceCount(), 0);
    EXPECT_TRUE(stored().empty());
}

TEST_F(StripWorkspaceRuntimeTest, With128StripsAFurtherDesktopGetsNone) {
    // 2001 to 2127 are 127 desktops; together with the strip that the start gives desktop 101 they
    // make exactly 128.
    for (std::uint64_t space = 2001; space <= 2127; ++space) sim.addSpace(space);
    ASSERT_TRUE(start(false));
    for (std::uint64_t space = 2001; space <= 2127; ++space) {
        // Showing a desktop and selecting its screen creates the strip at once. No virtual time
        // passes in this loop, so no pass takes part.
        sim.setCurrentSpace(2, space);
        ASSERT_TRUE(workspace->select(screen(1))) << space;
    }
    EXPECT_EQ(workspace->sessionCount(), 128);

    // Desktop 201 was never selected and discovery is off, so it has no strip yet and would need
    // the 129th.
    sim.setCurrentSpace(2, 201);
    EXPECT_FALSE(workspace->select(screen(1)));
    EXPECT_EQ(workspace->sessionCount(), 128);
    EXPECT_EQ(strip(2, 201), nullptr);
}

TEST_F(StripWorkspaceRuntimeTest, AStartTellsTheUserWhenTheLayoutFileCannotBeSavedTo) {
    // An absent value means the file does not exist. The expected notices also tell whether saving
    // works: it is available exactly in the case without a notice.
    const struct {
        const char* name;
        std::optional<std::string> main, backup;
        std::vector<std::string> notices;
    } cases[] = {
        {"no file yet", std::nullopt, std::nullopt, {}},
        {"read from the backup",
         std::nullopt,
         *StripLayoutStore::encode({}),
         {"Раскладка прочитана из резервной копии. Исходные файлы сохранены без изменений; автоматическое "
          "сохранение недоступно."}},
        {"written by a newer version",
         R"({"schemaVersion":2,"workspaces":[]})",
         std::nullopt,
         {"Файл раскладок повреждён или создан новой версией. Он сохранён без изменений; автоматическое "
          "восстановление и сохранение недоступны."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both files go, so a case cannot read what the previous one wrote.
        std::filesystem::remove(layoutFile());
        std::filesystem::remove(layoutFile().string() + ".backup");
        if (c.main) std::ofstream(layoutFile()) << *c.main;
        if (c.backup) std::ofstream(layoutFile().string() + ".backup") << *c.backup;
        // The fixture's first store was made before these files existed; a new one has to read
        // them.
        makeWorkspace();
        ASSERT_TRUE(start(false));
        EXPECT_EQ(notices, c.notices);
        // Calls the strip's callback directly to hand over a layout, so that the stop has
        // something to save even where saving is unavailable.
        strip(1, 101)->onSavedLayoutChanged(fixtures::savedLayoutOf(1, 1));
        workspace->stop();
        EXPECT_EQ(notices, c.notices) << "saving adds no notice of its own";
        EXPECT_EQ(workspace->persistenceAvailable(), c.notices.empty());
        notices.clear();
    }
}

// ---- Display changes ----

TEST_F(StripWorkspaceRuntimeTest, ADisplayChangeTearsDownAndAfterSettlingSelectsTheRememberedDisplay) {
    // Display 2 begins at x = 1440, so a window at x = 1600 lies on it.
    addWindow(7, {1600, 100, 600, 500}, 201);
    std::vector<std::optional<std::uint32_t>> selections;
    // Takes the place of the fixture's counter, so selectionChanges stands still in this test and
    // the order of selections is recorded instead.
    workspace->onSelectionChanged = [&] { selections.push_back(workspace->selectedDisplayID()); };
    ASSERT_TRUE(start(true, 1));
    collect(1);
    executor.advance(0.2);  // a pass sees display 2's strip collected
    ASSERT_EQ(workspace->sessionCount(), 2);
    ASSERT_EQ(workspace->selectedDisplayID(), 2u);
    // From here on only the selections caused by the display change are recorded.
    selections.clear();
    const int healed = workspace->healCount();

    sim.display(2).frame = {1440, 0, 1920, 1080};  // a new resolution on display 2
    sim.display(2).visibleFrame = {1440, 0, 1920, 1055};
    executor.advance(0.2);
    EXPECT_EQ(workspace->sessionCount(), 0);
    EXPECT_EQ(retired.size(), 2u);
    EXPECT_EQ(selections, (std::vector<std::optional<std::uint32_t>>{std::nullopt}));
    EXPECT_EQ(stored().size(), 2u) << "the torn-down strips are saved";

    // The pass above noticed the change and tore everything down. These three passes reach 0.6 s
    // after it, still within the settle period, when even an explicit select is refused; the
    // fourth, at 0.8 s, recovers.
    for (int pass = 1; pass <= 3; ++pass) {
        executor.advance(0.2);
        SCOPED_TRACE(pass);
        EXPECT_EQ(workspace->sessionCount(), 0);
        EXPECT_EQ(selections.size(), 1u);
        EXPECT_FALSE(workspace->select(screen(0)));
    }
    // The pointer rests on display 1: the remembered display wins.
    executor.advance(0.2);
    EXPECT_EQ(workspace->selectedDisplayID(), 2u);
    EXPECT_EQ(selections.back(), 2u);
    EXPECT_EQ(selections.size(), 3u) << "one for the new strip's selection, one for the recovery";
    EXPECT_EQ(workspace->healCount(), healed + 1) << "healing runs in the recovery pass";
    EXPECT_TRUE(strip(2, 201)->hasCollected());
}

TEST_F(StripWorkspaceRuntimeTest, WithNothingSelectedTheRecoveryTakesTheScreenUnderThePointer) {
    ASSERT_TRUE(start(false));
    workspace->release(101);  // nothing selected when the displays change
    // x = 2000 is on display 2 both before and after its resize. The fixture's pointer at x = 700
    // would lead to display 1 and prove nothing.
    sim.setMouseLocation({2000, 400});
    sim.display(2).frame = {1440, 0, 1920, 1080};
    executor.advance(0.2);
    ASSERT_EQ(workspace->sessionCount(), 0);
    // The four passes that the settle period takes after the teardown.
    executor.advance(0.8);
    EXPECT_EQ(workspace->selectedDisplayID(), 2u);
}

TEST_F(StripWorkspaceRuntimeTest, AChangeUndoneWithinTheSettlePeriodStillRebuildsEveryStrip) {
    ASSERT_TRUE(start(true));
    collect();
    ASSERT_EQ(workspace->sessionCount(), 2);

    sim.display(2).frame = {1440, 0, 1920, 1080};
    executor.advance(0.2);
    // Back to the original frame. The strips are already gone by now, so an equal arrangement must
    // not count as nothing having happened.
    sim.display(2).frame = {1440, 0, 1440, 900};
    executor.advance(0.4);
    EXPECT_EQ(workspace->sessionCount(), 0);
    EXPECT_EQ(retired.size(), 2u);
    // This ends 1.2 s after the first change and 0.8 s after the first pass that can see the undo,
    // so the recovery is due even if the undo starts the wait anew.
    executor.advance(0.6);
    EXPECT_EQ(workspace->selectedDisplayID(), 1u);
    executor.advance(0.4);
    EXPECT_EQ(workspace->sessionCount(), 2) << "discovery gives display 2 a new strip";
}

TEST_F(StripWorkspaceRuntimeTest, ARecoveryThatFindsNoDesktopSelectsOneOnceAScreenShowsIt) {
    ASSERT_TRUE(start(true));
    collect();
    // Display 2 goes while display 1 reports no current desktop (as while Mission Control rebuilds its Spaces).
    sim.display(1).currentSpace = 0;
    sim.removeDisplay(2);
    executor.advance(0.2);
    ASSERT_EQ(workspace->sessionCount(), 0);
    // Taken after the teardown, so its own report is not counted below.
    const int changes = selectionChanges;

    executor.advance(0.8);
    EXPECT_EQ(selectionChanges, changes + 1) << "the recovery reports its (empty) selection";
    EXPECT_FALSE(workspace->selectedDisplayID());
    EXPECT_EQ(workspace->sessionCount(), 0);
    executor.advance(1);
    EXPECT_FALSE(workspace->selectedDisplayID()) << "later passes find no desktop either";

    // A different desktop from the 101 that was selected before: the selection takes what the
    // screen shows now. This adds the second and last report.
    sim.setCurrentSpace(1, 102);
    executor.advance(0.2);
    EXPECT_EQ(workspace->selectedSpaceID(), 102u);
    EXPECT_EQ(selectionChanges, changes + 2);
    EXPECT_NE(strip(1, 102), nullptr);
}

// ---- Discovery ----

TEST_F(StripWorkspaceRuntimeTest, ADesktopInViewGetsItsStripAfterAQuarterSecondAndIsCollectedOnce) {
    // Counts per strip, so a desktop that got a second strip would show up as a separate entry.
    std::map<StripModeRuntime*, int> collections;
    workspace->onStatus = [&](StripModeRuntime& runtime, const std::string& text) {
        if (text == collectingText) ++collections[&runtime];
    };
    ASSERT_TRUE(start(true));
    EXPECT_EQ(workspace->sessionCount(), 1);
    executor.advance(1);
    EXPECT_EQ(workspace->sessionCount(), 1) << "nothing is discovered before the first collection";

    collect();
    ASSERT_NE(strip(2, 201), nullptr) << "the first collection discovers at once";
    sim.setCurrentSpace(2, 202);
    executor.advance(0.2);  // first seen
    executor.advance(0.2);
    EXPECT_EQ(strip(2, 202), nullptr) << "0.2 s in view";
    // The third pass finds the desktop 0.4 s in view. With passes 0.2 s apart, this is the first
    // one past a quarter second.
    executor.advance(0.2);
    StripModeRuntime* discovered = strip(2, 202);
    ASSERT_NE(discovered, nullptr);
    // The gate records the desktops whose collection was attempted, which is what keeps a later
    // visit from collecting again.
    EXPECT_TRUE(Access::gate(*workspace).contains({2, 202}));
    executor.advance(2);
    EXPECT_TRUE(discovered->hasCollected());
    EXPECT_EQ(collections[discovered], 1);

    // Left and revisited: the same strip, no new collection.
    StripModeRuntime* shownBefore = strip(2, 201);
    sim.setCurrentSpace(2, 201);
    executor.advance(1);
    sim.setCurrentSpace(2, 202);
    executor.advance(1);
    EXPECT_EQ(strip(2, 202), discovered);
    EXPECT_EQ(strip(2, 201), shownBefore);
    EXPECT_EQ(collections[discovered], 1);
    // Switching desktops back and forth retires nothing; the strips wait for their desktop to
    // return.
    EXPECT_TRUE(retired.empty());
}

TEST_F(StripWorkspaceRuntimeTest, ARefusedDesktopGetsAStripOnlyWhenItsScreenIsSelected) {
    std::map<StripModeRuntime*, int> collections;
    workspace->onStatus = [&](StripModeRuntime& runtime, const std::string& text) {
        if (text == collectingText) ++collections[&runtime];
    };
    // Refuses display 2 only, so display 1 can still make the first collection that opens
    // discovery.
    workspace->allows = [](const NativeWorkspaceIdentity& identity) { return identity.displayID != 2; };
    ASSERT_TRUE(start(true));
    collect();
    executor.advance(1);
    EXPECT_EQ(strip(2, 201), nullptr);

    // An explicit selection creates the strip in spite of the refusal, but leaves it disabled, and
    // later passes do not collect it.
    ASSERT_TRUE(workspace->select(screen(1)));
    StripModeRuntime* selected = strip(2, 201);
    ASSERT_NE(selected, nullptr);
    EXPECT_EQ(workspace->selected(), selected);
    EXPECT_FALSE(workspace->selectedEnabled());
    executor.advance(1);
    EXPECT_FALSE(selected->hasCollected());
    EXPECT_EQ(collections[selected], 0);
}

TEST_F(StripWorkspaceRuntimeTest, TheSelectionFollowsADesktopSwitchOnItsDisplay) {
    // Discovery is off, which shows that following the selected display's current desktop does not
    // depend on it.
    ASSERT_TRUE(start(false));
    ASSERT_EQ(workspace->selectedSpaceID(), 101u);
    EXPECT_EQ(workspace->selectedDesktopOrdinal(), 1);
    sim.setCurrentSpace(1, 102);
    executor.advance(0.2);
    EXPECT_EQ(workspace->selectedSpaceID(), 102u);
    EXPECT_EQ(workspace->selectedDesktopOrdinal(), 2);
    EXPECT_NE(strip(1, 101), nullptr) << "a desktop merely not shown keeps its strip";
}

}  // namespace
}  // namespace zorlan
