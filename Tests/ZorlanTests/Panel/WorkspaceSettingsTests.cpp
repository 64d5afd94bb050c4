/*
 * Exercises the panel's settings: width, edge, columns, card pictures, collapsed sections and
 * search, and with them the pins and application cards the controller remembers. Each test calls a
 * setter, then compares the controller's state with a fresh read of the stored defaults and counts
 * refresh passes as the clock advances. Width and edge changes first set settleUntil and get their
 * pass a little after it, so tests look just before and just after the due moment. A setting that
 * affects the windows also clears the learnt layout memory, which learnLayout() fills beforehand.
 */
#include <fstream>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "MacPlatform/Simulated/SimulatedPermissions.hpp"
#include "MacPlatform/Simulated/SimulatedScreenCapture.hpp"
#include "WorkspaceControllerFixture.hpp"

namespace zorlan {
namespace {

// A started instance on display 1 (visible width 1440); passes are counted from the moment the test begins. The
// one-second timer is stopped and the window discovery, whose every scan asks for a pass of its own, is left
// without clients, so every pass counted is one a setting asked for.
class SettingsTest : public PanelWorld {
public:
    std::shared_ptr<WorkspaceController> instance;
    std::size_t start = 0;

    void SetUp() override {
        instance = started();
        MainExecutor::current().cancel(*instance->timer);
        discovery.detach(instance.get());
        // Read last, so the passes made while starting up are not counted.
        start = passes(*instance);
    }
    std::size_t passesSinceStart() const { return passes(*instance) - start; }
    // Builds new preferences from the defaults, so the result is what was written and not what the
    // controller holds in memory.
    WorkspacePreferences stored() {
        defaults->synchronize();
        return WorkspacePreferences(*defaults);
    }
    // Fills the layout memory the settings clear.
    void learnLayout() {
        // Lowered here, so a setting that asks for a new layout is seen to raise it.
        instance->needsWindowLayout = false;
        instance->pendingWindowLayout = {1};
        instance->windowLayoutAttempts = {{1, 2}};
        instance->lastLayoutAttempt = {{1, uptime()}};
        instance->lastRequestedFrame = {{1, mac::Rect{0, 0, 500, 500}}};
        // Two entries against one in the other maps: a size of 2 means the limits were kept, an
        // empty map that they were forgotten.
        instance->sizeConstraints = {{1, WindowSizeConstraint{}}, {2, WindowSizeConstraint{}}};
    }
};

// The limits are 0.15 and 0.5. Values that are not finite go to the lower one, plus infinity
// included, so infinity is not treated as merely too wide.
TEST_F(SettingsTest, PanelFractionIsBroughtIntoItsLimits) {
    const double infinity = std::numeric_limits<double>::infinity();
    const struct {
        const char* name;
        double given;
        double fraction;
    } cases[] = {
        {"too wide", 0.6, 0.5},
        {"too narrow", 0.1, 0.15},
        {"not a number", std::nan(""), 0.15},
        {"infinite", infinity, 0.15},
        {"negative infinity", -infinity, 0.15},
        {"inside", 0.3, 0.3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Moving to 0.4 first makes each case a real change, so a value left by the case before
        // cannot pass for the result.
        instance->setPanelFraction(0.4);
        instance->setPanelFraction(c.given);
        EXPECT_DOUBLE_EQ(instance->preferences->panelFraction(), c.fraction);
        EXPECT_DOUBLE_EQ(stored().panelFraction(), c.fraction);
        // The width is rounded to whole points: 0.15 of 1440 is 216, 0.3 is 432 and 0.5 is 720.
        EXPECT_DOUBLE_EQ(panelOf(*instance).frame().width, std::round(1440 * c.fraction));
    }
}

TEST_F(SettingsTest, AWidthChangeSettlesAndRelaysTheWindows) {
    learnLayout();
    instance->setPanelFraction(0.3);
    EXPECT_TRUE(instance->needsWindowLayout);
    EXPECT_TRUE(instance->pendingWindowLayout.empty());
    EXPECT_TRUE(instance->windowLayoutAttempts.empty());
    EXPECT_TRUE(instance->lastLayoutAttempt.empty());
    EXPECT_TRUE(instance->lastRequestedFrame.empty());
    EXPECT_EQ(instance->sizeConstraints.size(), 2u);  // probes forgotten, limits kept
    EXPECT_DOUBLE_EQ(instance->settleUntil, uptime() + 0.1);
    // The settle lasts 0.1 s and the pass comes 0.05 s after it, so at 0.14 s there is none and at
    // 0.15 s there is one.
    executor.advance(0.14);
    EXPECT_EQ(passesSinceStart(), 0u);
    executor.advance(0.01);
    EXPECT_EQ(passesSinceStart(), 1u);
}

TEST_F(SettingsTest, AChangeOfAMillionthOrLessDoesNothing) {
    instance->setPanelFraction(0.3);
    executor.advance(0.5);
    learnLayout();
    const double settle = instance->settleUntil;
    const std::size_t before = passes(*instance);
    // Both steps are measured from 0.3, because the first is ignored. Had it been stored, the
    // second would lie 1.9 millionths away and count as a change.
    instance->setPanelFraction(0.3 + 1e-6);
    instance->setPanelFraction(0.3 - 0.9e-6);
    executor.advance(0.5);
    EXPECT_DOUBLE_EQ(instance->preferences->panelFraction(), 0.3);
    EXPECT_FALSE(instance->needsWindowLayout);
    EXPECT_EQ(instance->pendingWindowLayout.size(), 1u);
    // An ignored change must not prolong the settle, which would hold up layout for nothing.
    EXPECT_EQ(instance->settleUntil, settle);
    EXPECT_EQ(passes(*instance), before);
}

// Refused changes are dropped and not queued: width and edge keep their defaults, and no pass
// follows.
TEST_F(SettingsTest, ABusyInstanceKeepsItsWidthAndEdge) {
    instance->collectingWindows = true;
    instance->setPanelFraction(0.4);
    instance->setPanelEdge(PanelEdge::left);
    EXPECT_DOUBLE_EQ(instance->preferences->panelFraction(), 0.15);
    EXPECT_EQ(instance->preferences->panelEdge, PanelEdge::right);
    executor.advance(0.5);
    EXPECT_EQ(passesSinceStart(), 0u);
}

TEST_F(SettingsTest, AWidthDragStoresOnceOnRelease) {
    // Set directly, so the test begins in the middle of a drag without passing through
    // beginPanelResize().
    instance->resizingPanel = true;
    learnLayout();
    const double settle = instance->settleUntil;
    instance->setPanelFraction(0.25);
    instance->setPanelFraction(0.3);
    // The panel follows the grip and the layout memory goes, but nothing is stored or re-laid yet.
    EXPECT_DOUBLE_EQ(panelOf(*instance).frame().width, 432);
    EXPECT_TRUE(instance->lastRequestedFrame.empty());
    // The default is still in the store, although the panel is already drawn 432 points wide.
    EXPECT_DOUBLE_EQ(stored().panelFraction(), 0.15);
    EXPECT_EQ(instance->settleUntil, settle);
    executor.advance(0.5);
    EXPECT_EQ(passesSinceStart(), 0u);

    instance->endPanelResize();
    EXPECT_FALSE(*instance->resizingPanel);
    EXPECT_DOUBLE_EQ(stored().panelFraction(), 0.3);
    // The settle counts from the release, not from the last movement of the grip.
    EXPECT_DOUBLE_EQ(instance->settleUntil, uptime() + 0.1);
    executor.advance(0.14);
    EXPECT_EQ(passesSinceStart(), 0u);
    executor.advance(0.01);
    EXPECT_EQ(passesSinceStart(), 1u);

    instance->endPanelResize();  // no drag runs: nothing
    executor.advance(0.5);
    EXPECT_EQ(passesSinceStart(), 1u);
}

TEST_F(SettingsTest, AWidthDragBeginsOnlyOnAFreePanelAndEndsItsPendingActivations) {
    // A sleep without end: such a task finishes only when it is cancelled, so isRunning() tells
    // whether the drag ended it.
    const auto waitForever = []() -> Task<void> {
        const bool slept = co_await sleepFor(std::numeric_limits<double>::infinity());
        (void)slept;
    };
    instance->activationTask = spawn(waitForever());
    instance->windowActivationTask = spawn(waitForever());
    // Brings both tasks to their sleep before anything is refused or cancelled.
    executor.runUntilIdle();

    struct Refusal {
        const char* name;
        std::function<void(WorkspaceController&)> make;
        std::function<void(WorkspaceController&)> undo;
    };
    const Refusal refusals[] = {
        {"busy", [](WorkspaceController& c) { c.closingDocuments = true; },
         [](WorkspaceController& c) { c.closingDocuments = false; }},
        {"already resizing", [](WorkspaceController& c) { c.resizingPanel = true; },
         [](WorkspaceController& c) { c.resizingPanel = false; }},
        {"stopped", [](WorkspaceController& c) { c.stopped = true; }, [](WorkspaceController& c) { c.stopped = false; }},
    };
    for (const auto& refusal : refusals) {
        SCOPED_TRACE(refusal.name);
        refusal.make(*instance);
        // Remembered because it differs between the cases: the drag already running has the flag
        // up, and a refusal must leave it as it was.
        const bool resizing = *instance->resizingPanel;
        EXPECT_FALSE(instance->beginPanelResize());
        EXPECT_EQ(*instance->resizingPanel, resizing);
        EXPECT_TRUE(instance->activationTask.isRunning());
        EXPECT_TRUE(instance->windowActivationTask.isRunning());
        refusal.undo(*instance);
    }

    EXPECT_TRUE(instance->beginPanelResize());
    EXPECT_TRUE(*instance->resizingPanel);
    // The cancelled tasks need a turn of the executor before they count as finished.
    executor.runUntilIdle();
    EXPECT_FALSE(instance->activationTask.isRunning());
    EXPECT_FALSE(instance->windowActivationTask.isRunning());
    // A second start while the first drag runs is refused; the end lets the next one begin.
    EXPECT_FALSE(instance->beginPanelResize());
    instance->endPanelResize();
    EXPECT_TRUE(instance->beginPanelResize());
}

// A number out of range is not brought to the nearest limit: 4 gives 1 and not 3.
TEST_F(SettingsTest, CardColumnsOutsideOneToThreeStoreOneWithoutAPass) {
    const struct {
        std::int64_t given;
        int stored;
    } cases[] = {{0, 1}, {4, 1}, {3, 3}, {-2, 1}, {2, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        instance->setColumnCount(c.given);
        EXPECT_EQ(*instance->columnCount, c.stored);
        EXPECT_EQ(defaults->integer("documentColumns"), c.stored);
    }
    // Card columns alter the panel's own cards and not the windows, so no refresh may be asked
    // for.
    executor.advance(0.5);
    EXPECT_EQ(passesSinceStart(), 0u);
}

TEST_F(SettingsTest, ChoosingTheWindowColumnsAgainForgetsTheLearntSizes) {
    learnLayout();
    instance->setWindowColumnCount(1);  // the count already set
    EXPECT_TRUE(instance->sizeConstraints.empty());
    EXPECT_EQ(instance->pendingWindowLayout.size(), 1u);  // not this setting's to clear

    learnLayout();
    instance->setWindowColumnCount(7);  // read as 1: the same again
    EXPECT_TRUE(instance->sizeConstraints.empty());

    learnLayout();
    // A real change keeps the learnt size limits and clears the attempts and requested frames,
    // while choosing the same count again does the reverse with the limits.
    instance->setWindowColumnCount(2);
    EXPECT_EQ(instance->sizeConstraints.size(), 2u);
    EXPECT_EQ(*instance->windowColumnCount, 2);
    EXPECT_EQ(defaults->integer("windowColumns"), 2);
    EXPECT_TRUE(instance->needsWindowLayout);
    EXPECT_TRUE(instance->lastRequestedFrame.empty());
    EXPECT_TRUE(instance->lastLayoutAttempt.empty());
    EXPECT_TRUE(instance->windowLayoutAttempts.empty());
}

// The message line is shared with other operations, so it is emptied only when its text equals the
// remembered layout failure. The failure itself is forgotten in each case.
TEST_F(SettingsTest, WindowColumnsClearOnlyALayoutFailureText) {
    const struct {
        const char* name;
        std::optional<std::string> message;
        std::optional<std::string> failure;
        std::optional<std::string> after;
    } cases[] = {
        {"the layout failure shown", "Окно не помещается", "Окно не помещается", std::nullopt},
        {"another text shown", "Окна собраны", "Окно не помещается", "Окна собраны"},
        {"nothing shown, no failure", std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        instance->message = c.message;
        instance->layoutFailureMessage = c.failure;
        instance->lastWideWindowIDs = {4};
        // From the second case on the count is already 2, so this clearing happens on a repeated
        // choice as well.
        instance->setWindowColumnCount(2);
        EXPECT_EQ(*instance->message, c.after);
        EXPECT_EQ(instance->layoutFailureMessage, std::nullopt);
        EXPECT_TRUE(instance->lastWideWindowIDs.empty());
    }
}

TEST_F(SettingsTest, WindowColumnsRefreshAtOnceAndAgainLater) {
    instance->setWindowColumnCount(3);
    // The first pass is made within the call, before the clock moves; the second is due 0.25 s
    // later.
    EXPECT_EQ(passesSinceStart(), 1u);
    executor.advance(0.24);
    EXPECT_EQ(passesSinceStart(), 1u);
    executor.advance(0.01);
    EXPECT_EQ(passesSinceStart(), 2u);
}

TEST_F(SettingsTest, AnEdgeChangeRedocksThePanelAfterASettle) {
    learnLayout();
    // Lowered first, so the edge change is seen to raise it: the windows have to be confirmed
    // again for the moved panel.
    instance->membershipStale = false;
    instance->setPanelEdge(PanelEdge::left);
    EXPECT_EQ(stored().panelEdge, PanelEdge::left);
    EXPECT_EQ(panelOf(*instance).frame().x, 0);
    EXPECT_TRUE(*instance->membershipStale);
    EXPECT_DOUBLE_EQ(instance->settleUntil, uptime() + 0.3);
    // The settle lasts 0.3 s and the pass follows 0.1 s after it, at 0.4 s.
    executor.advance(0.39);
    EXPECT_EQ(passesSinceStart(), 0u);
    executor.advance(0.01);
    EXPECT_EQ(passesSinceStart(), 1u);

    const double settle = instance->settleUntil;
    instance->setPanelEdge(PanelEdge::left);  // unchanged
    // The flag alone turns the next change away, so both calls leave the settle as it was.
    instance->resizingPanel = true;
    instance->setPanelEdge(PanelEdge::right);  // during a drag
    EXPECT_EQ(instance->preferences->panelEdge, PanelEdge::left);
    EXPECT_EQ(instance->settleUntil, settle);
}

TEST_F(SettingsTest, ThumbnailsDropThePicturesAndAskForCapture) {
    owner->lowest = instance;
    sim.setAccessibilityTrusted(true);
    // Without access to the screen the switch to thumbnails has to ask for it, which the request
    // count shows.
    sim.simulatedScreenCapture().setAccessGranted(false);
    instance->lastThumbnailRefresh = uptime();
    instance->setCardDisplayMode(CardDisplayMode::thumbnails);
    EXPECT_EQ(stored().cardDisplayMode, CardDisplayMode::thumbnails);
    EXPECT_EQ(instance->lastThumbnailRefresh, WorkspaceController::distantPast);
    // The question comes before the pass due at 0.25 s, and its answer may cause passes of its
    // own, so the count is taken anew here.
    executor.advance(0.24);
    EXPECT_EQ(sim.simulatedPermissions().captureRequestCount(), 1u);
    const std::size_t asked = passes(*instance);  // the permission step refreshes on its own answer
    executor.advance(0.01);
    EXPECT_EQ(passes(*instance), asked + 1);

    // The same mode again: no reset, no question, no pass.
    executor.advance(1);
    const std::size_t before = passes(*instance);
    instance->lastThumbnailRefresh = uptime();
    instance->setCardDisplayMode(CardDisplayMode::thumbnails);
    executor.advance(0.5);
    // The time set half a second ago is untouched; a reset would have put distantPast there.
    EXPECT_EQ(instance->lastThumbnailRefresh, uptime() - 0.5);
    EXPECT_EQ(sim.simulatedPermissions().captureRequestCount(), 1u);
    EXPECT_EQ(passes(*instance), before);
}

// Word is collapsed first but stored last, since the list is sorted by name. PDF is collapsed and
// expanded again and leaves no trace.
TEST_F(SettingsTest, CollapsedSectionsAreStoredSortedOutsideASearch) {
    instance->setGroupCollapsed(DocumentGroup::word(), true);
    instance->setGroupCollapsed(DocumentGroup::applications(), true);
    instance->setGroupCollapsed(DocumentGroup::pdf(), true);
    instance->setGroupCollapsed(DocumentGroup::pdf(), false);
    EXPECT_EQ(defaults->stringArray("collapsedDocumentGroups"), (std::vector<std::string>{"applications", "word"}));
    EXPECT_TRUE(instance->searchCollapsedGroups->empty());
}

TEST_F(SettingsTest, CollapsingDuringASearchLastsUntilTheTextIsSetAgain) {
    instance->setGroupCollapsed(DocumentGroup::word(), true);
    instance->setSearchQuery("отчёт");
    instance->setGroupCollapsed(DocumentGroup::tables(), true);
    // Word is not in the search's set, so expanding it removes nothing there, and the lasting set
    // keeps it collapsed.
    instance->setGroupCollapsed(DocumentGroup::word(), false);  // expanding during the search: the search's own set
    EXPECT_EQ(*instance->searchCollapsedGroups, std::set<DocumentGroup>{DocumentGroup::tables()});
    EXPECT_EQ(*instance->collapsedGroups, std::set<DocumentGroup>{DocumentGroup::word()});
    EXPECT_EQ(defaults->stringArray("collapsedDocumentGroups"), std::vector<std::string>{"word"});

    instance->setSearchQuery("отчёт");  // the same text still forgets them
    EXPECT_TRUE(instance->searchCollapsedGroups->empty());
    EXPECT_TRUE(instance->cardSearch.isActive());
}

TEST_F(SettingsTest, TheSearchFieldIsShownByTextAndHiddenOnlyWhenUnused) {
    instance->setSearchQuery("о");
    EXPECT_TRUE(*instance->searchVisible);
    instance->setSearchQuery("");
    EXPECT_TRUE(*instance->searchVisible);  // deleting the last letter keeps the field
    EXPECT_TRUE(instance->searchPresented());
    EXPECT_FALSE(instance->cardSearch.isActive());

    // Hiding is refused in two situations, tried one after the other: while the field is being
    // edited, and while it holds text.
    instance->searchEditing = true;
    instance->hideUnusedSearch();
    EXPECT_TRUE(*instance->searchVisible);
    instance->searchEditing = false;
    instance->setSearchQuery("x");
    instance->hideUnusedSearch();
    EXPECT_TRUE(*instance->searchVisible);
    instance->setSearchQuery("");
    instance->hideUnusedSearch();
    EXPECT_FALSE(*instance->searchVisible);
    EXPECT_FALSE(instance->searchPresented());
}

TEST_F(SettingsTest, FocusingTheSearchTwiceAsksForFocusTwiceAndShowsOnce) {
    int shown = 0;
    // The subscription is kept in a variable for the length of the test, and the counter adds only
    // changes to visible.
    const auto subscription = instance->searchVisible.onChange([&](bool visible) { shown += visible ? 1 : 0; });
    instance->focusSearch();
    instance->focusSearch();
    // The request is a counter and not a flag, so a second call is still a change although the
    // field is already shown.
    EXPECT_EQ(*instance->searchFocusRequest, 2);
    EXPECT_EQ(shown, 1);
}

TEST_F(SettingsTest, OnlyTheAllTabReportsPins) {
    const auto path = folder.path() / "Report.docx";
    // A real file in the test's temporary folder, from which the reference is made.
    std::ofstream(path) << "report";
    const auto reference = SavedFileReference::make(*FileUrl::fromPath(path.string()), "word", std::nullopt, false);
    ASSERT_TRUE(reference.has_value());
    const auto pinned = store->repository().pin(*reference, std::nullopt);
    ASSERT_TRUE(pinned.has_value());
    const auto tab = store->repository().create("A", {}, {});
    ASSERT_TRUE(tab.has_value());
    store->publish();
    EXPECT_TRUE(instance->isPinnedOnAll(*pinned));
    // The next id was never pinned, so the answer depends on the id and not just on the tab.
    EXPECT_FALSE(instance->isPinnedOnAll(*pinned + 1));

    // This choice is not reset by the test when the folder is removed below; activeSavedSetID()
    // has to notice by itself that the folder no longer exists.
    instance->selectedSavedSetID = *tab;
    EXPECT_EQ(instance->activeSavedSetID(), *tab);
    EXPECT_FALSE(instance->isPinnedOnAll(*pinned));

    ASSERT_TRUE(store->repository().removeFolder(*tab).has_value());  // the chosen folder went: "Все" again
    store->publish();
    EXPECT_EQ(instance->activeSavedSetID(), std::nullopt);
    EXPECT_TRUE(instance->isPinnedOnAll(*pinned));
}

TEST_F(SettingsTest, AnApplicationCardRemembersOnlyANumberedWindow) {
    sim.addApplication(30, "com.example.Notes", "Notes");
    mac::SimWindow shown;
    shown.number = 301;
    shown.ownerPID = 30;
    shown.spaces = {101};
    sim.addWindow(shown);
    shown.number = 302;
    sim.addWindow(shown);
    SavedFileReference file;
    // An id with the top bit set, beyond the range of a signed 64-bit number; it has to come back
    // unchanged as the key of the map.
    file.id = (std::uint64_t{1} << 63) | 5;
    const auto url = *FileUrl::fromPath("/Applications/Notes.app", true);

    AXWindowRecord record;
    record.pid = 30;
    record.element = sim.windowElement(301);
    instance->registerApplicationCard(record, file, url);
    // The same application with another window: the later registration replaces the earlier, so
    // one entry remains, with 302.
    record.element = sim.windowElement(302);
    instance->registerApplicationCard(record, file, url);
    EXPECT_EQ(instance->applicationCardWindows, (std::map<std::uint64_t, std::uint32_t>{{file.id, 302}}));

    record.element = {};  // an element without a window number
    instance->registerApplicationCard(record, file, url);
    EXPECT_EQ(instance->applicationCardWindows, (std::map<std::uint64_t, std::uint32_t>{{file.id, 302}}));
}

}  // namespace
}  // namespace zorlan
