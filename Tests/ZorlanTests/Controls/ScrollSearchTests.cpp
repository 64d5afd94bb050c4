/*
 * Turns hand-built scroll events into folder switches, search pulls or ordinary scrolling, and
 * checks which of these happens. The events go through one router, whose result says whether an
 * event is passed on to scroll the list; the effects are read from the shared controller and from
 * previews that record their calls. The router carries a gesture's state from one event to the
 * next, so most tests feed whole sequences from began to ended, and their order matters. The
 * remaining tests call the helpers directly: the phase mapping, the sideways wheel origin, the
 * preview's offsets and the snapshot that tells whether a prepared swipe still fits the panel.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Zorlan/Controls/FolderSwipeMotion.hpp"
#include "Zorlan/Controls/HorizontalWheelScroll.hpp"
#include "Zorlan/Controls/ScrollSearch.hpp"
#include "ZorlanTests/SavedSets/SavedCardWorld.hpp"

namespace zorlan {
namespace {

using Phase = SearchPullGesture::Phase;
using Direction = FolderSwipeGesture::Direction;

// The defaults describe a trackpad event without coasting. Gesture phase and momentum phase are
// separate fields: a coasting event has phase 0 and a momentum phase, a plain wheel event has 0 in
// both and imprecise deltas. The timestamp matters little here, since the fixture's feed
// overwrites it.
mac::InputEvent scrollSearchEvent(double dx, double dy, std::uint32_t phase, bool precise = true,
                                  std::uint32_t momentum = 0, double timestamp = 0) {
    mac::InputEvent event;
    event.type = mac::InputEventType::scrollWheel;
    event.scrollingDeltaX = dx;
    event.scrollingDeltaY = dy;
    event.phase = phase;
    event.momentumPhase = momentum;
    event.hasPreciseScrollingDeltas = precise;
    event.timestamp = timestamp;
    return event;
}

// A preview that records what the routing asks of it; its final slide runs until the test ends it.
class RecordedSwipePreview final : public FolderSwipePreviewing {
public:
    // Each entry is the whole distance since the swipe began, not the step of one event.
    std::vector<double> translations;
    std::vector<std::optional<Direction>> finishes;
    // Kept instead of called, so that a test decides when the slide is over. It is empty until
    // finish has run, and calling an empty std::function throws.
    std::function<void()> completion;
    int cancels = 0, immediateCompletions = 0;
    // Set by finish and not cleared again, so a finished preview goes on reporting that it settles
    // until the router lets go of it.
    bool isSettling = false;

    void update(double translation) override { translations.push_back(translation); }
    void finish(std::optional<Direction> direction, std::function<void()> done) override {
        finishes.push_back(direction);
        isSettling = true;
        completion = std::move(done);
    }
    void cancel() override { ++cancels; }
    // Only counts and does not call the stored completion, so the router has to drop the preview
    // by itself after asking for this.
    void completeImmediately() override { ++immediateCompletions; }
    bool settling() const override { return isSettling; }
};

// The panel over the folders A, B and C, with its scroll routing; previews are recorded unless none can be made.
class ScrollSearchTest : public SavedCardWorld {
public:
    Uuid a, b, c;
    // Shared with the router, so the counts can still be read after the router has dropped its
    // preview.
    std::vector<std::shared_ptr<RecordedSwipePreview>> previews;
    bool previewsPossible = true;
    // The factory runs when a swipe needs a preview, not when the router is built, so a test may
    // still change previewsPossible before its first swipe.
    ScrollSearchRouter router{[this]() -> std::shared_ptr<FolderSwipePreviewing> {
        if (!previewsPossible) return nullptr;
        previews.push_back(std::make_shared<RecordedSwipePreview>());
        return previews.back();
    }};
    // Handed over with each event, so a change made by a test counts from the next event on.
    ScrollSearchFacts facts{.atTop = true, .mouseButtonDown = false, .reduceMotion = false};
    // Advances by 0.01 s per event, which keeps consecutive events within one wheel gesture; a
    // test adds a larger gap to start another.
    double now = 100;

    // The tabs are then «Все», A, B and C in this order, with «Все» active, which is an empty
    // saved set ID.
    ScrollSearchTest() {
        a = folderOf({}, {}, "A");
        b = folderOf({}, {}, "B");
        c = folderOf({}, {}, "C");
        router.controller = instance;
    }

    // Takes the event by value to stamp it with the fixture's clock. True means that the event
    // scrolls normally, false that the routing has used it up.
    bool feed(mac::InputEvent event) {
        event.timestamp = now;
        now += 0.01;
        return router.receive(event, facts);
    }
    // A two-finger horizontal swipe of `distance` points in four steps; how many of its events passed on.
    int swipe(double distance, std::uint64_t flags = 0) {
        // Five events are sent, one began, three changed and one ended, so the result runs from 0
        // (all used up) to 5 (all passed on). The last one has no movement, which keeps the sum
        // equal to the distance: 60 is sent as 15, 15, 15, 15, 0.
        int passed = 0;
        const auto send = [&](double dx, std::uint32_t phase) {
            auto event = scrollSearchEvent(dx, 0, phase);
            event.modifierFlags = flags;
            passed += feed(event) ? 1 : 0;
        };
        send(distance / 4, mac::NSEventPhaseBegan);
        for (int step = 0; step < 3; ++step) send(distance / 4, mac::NSEventPhaseChanged);
        send(0, mac::NSEventPhaseEnded);
        return passed;
    }
};

// When several bits are set, began wins over ended, so an event carrying both still opens a
// gesture. Stationary and may-begin count as changed and neither open nor close one.
TEST(ScrollSearchPhaseTest, ThePhaseBitsBecomeOnePhase) {
    const struct {
        std::uint32_t bits;
        Phase phase;
    } cases[] = {
        {0, Phase::none},
        {mac::NSEventPhaseBegan, Phase::began},
        {mac::NSEventPhaseBegan | mac::NSEventPhaseEnded, Phase::began},
        {mac::NSEventPhaseEnded, Phase::ended},
        {mac::NSEventPhaseCancelled, Phase::cancelled},
        {mac::NSEventPhaseChanged, Phase::changed},
        {mac::NSEventPhaseStationary, Phase::changed},
        {mac::NSEventPhaseMayBegin, Phase::changed},
    };
    for (const auto& each : cases) EXPECT_EQ(ScrollSearchRouter::phaseOf(each.bits), each.phase) << each.bits;
}

// Leftward (negative) distances go to the next tab, rightward ones to the previous. Steps of -60
// lead from «Все» to A, B and C, and a further one stays on C. Since 60 switches and 50 does not,
// the threshold lies above 50 and at most at 60.
TEST_F(ScrollSearchTest, ASwipeOfSixtyPointsMovesOneTabEachWayWithoutWrappingAround) {
    facts.reduceMotion = true;  // no preview: the tab switches when the fingers lift
    EXPECT_EQ(swipe(60), 0);    // towards the previous tab from «Все»: nothing
    EXPECT_EQ(instance->activeSavedSetID(), std::nullopt);
    EXPECT_EQ(swipe(-60), 0);
    EXPECT_EQ(instance->activeSavedSetID(), a);
    // After a switch the router has to measure the next swipe from the new tab, or the following
    // swipes would be judged from the old one.
    EXPECT_EQ(router.startingFolder(), a);
    swipe(-60);
    swipe(-60);
    EXPECT_EQ(instance->activeSavedSetID(), c);
    swipe(-60);
    EXPECT_EQ(instance->activeSavedSetID(), c);
    swipe(60);
    EXPECT_EQ(instance->activeSavedSetID(), b);
    swipe(-50);  // too short
    EXPECT_EQ(instance->activeSavedSetID(), b);
    EXPECT_TRUE(previews.empty());
}

TEST_F(ScrollSearchTest, TheLivePreviewFollowsTheFingersAndSwitchesWhenItsSlideEnds) {
    EXPECT_EQ(swipe(-80), 0);
    ASSERT_EQ(previews.size(), 1u);
    const auto preview = previews[0];
    // -80 in four steps of -20, reported as running sums; the ended event adds no fifth entry.
    EXPECT_EQ(preview->translations, (std::vector<double>{-20, -40, -60, -80}));
    EXPECT_EQ(preview->finishes, (std::vector<std::optional<Direction>>{Direction::next}));
    EXPECT_EQ(instance->activeSavedSetID(), std::nullopt);  // the preview switches, not the routing
    // The preview stays presented after the fingers lift, because its slide is still running.
    EXPECT_EQ(router.presentation(), preview);

    // The rest of the finished swipe is swallowed while it settles.
    EXPECT_FALSE(feed(scrollSearchEvent(-3, 0, 0, true, mac::NSEventPhaseChanged)));
    // A changed event without a new began still belongs to the finished swipe, so it may neither
    // scroll the list nor start another preview.
    EXPECT_FALSE(feed(scrollSearchEvent(-3, 0, mac::NSEventPhaseChanged)));

    // The recorded preview does not select anything itself. The selection comes before the
    // completion, so that the router reads A as its starting folder once the slide is over.
    instance->selectSavedSet(a, true);  // what the slide's end does
    preview->completion();
    EXPECT_EQ(router.presentation(), nullptr);
    EXPECT_EQ(router.startingFolder(), a);
    EXPECT_EQ(preview->immediateCompletions, 0);
}

// Ending the old slide early is needed because the router presents one preview at a time. A began
// event without any movement is enough, and that event is itself passed on to the list.
TEST_F(ScrollSearchTest, ANewSwipeWhileOneSettlesCompletesItAtOnce) {
    swipe(-80);
    ASSERT_EQ(previews.size(), 1u);
    EXPECT_TRUE(feed(scrollSearchEvent(0, 0, mac::NSEventPhaseBegan)));
    EXPECT_EQ(previews[0]->immediateCompletions, 1);
    EXPECT_EQ(router.presentation(), nullptr);

    // A plain wheel event does the same; a late finish completion of the old preview changes nothing.
    swipe(-80);
    ASSERT_EQ(previews.size(), 2u);
    EXPECT_TRUE(feed(scrollSearchEvent(0, -1, 0, false)));
    EXPECT_EQ(previews[1]->immediateCompletions, 1);
    // This completion belongs to a preview the router dropped long ago; it must not disturb what
    // the router presents now.
    previews[0]->completion();
    EXPECT_EQ(router.presentation(), nullptr);
}

// Motion is allowed here, but the factory returns null. The router then has to select the tab
// itself when the fingers lift, as it does under reduced motion; otherwise the swipe would be
// lost.
TEST_F(ScrollSearchTest, WithoutAPreviewTheSwipeStillSwitchesAtTheEnd) {
    previewsPossible = false;
    swipe(-70);
    EXPECT_EQ(instance->activeSavedSetID(), a);
}

// The swipe of -80 is well past the threshold, so it is the listed condition that stops it. Both
// the mouse button and the busy flag are assigned in each round, so no case inherits them from the
// one before.
TEST_F(ScrollSearchTest, WhatKeepsASwipeFromSwitching) {
    const struct {
        const char* name;
        std::uint64_t flags;
        bool mouseDown;
        bool busy;
    } cases[] = {
        {"option held", mac::NSEventModifierFlagOption, false, false},
        {"command held", mac::NSEventModifierFlagCommand, false, false},
        {"a mouse button down", 0, true, false},
        {"a document operation", 0, false, true},
    };
    facts.reduceMotion = true;
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        facts.mouseButtonDown = each.mouseDown;
        instance->collectingWindows = each.busy;
        EXPECT_EQ(swipe(-80, each.flags), 5);  // every event scrolls normally
        EXPECT_EQ(instance->activeSavedSetID(), std::nullopt);
    }
}

// Eight steps of -10 add up to -80, enough for a swipe on a trackpad, but imprecise deltas are not
// counted towards one. For the pull, 2 lines give 2 × 16 = 32 and another 0.25 gives 4 more, so
// the search appears above 32 and at the latest at 36. Wheel events are passed on even when they
// reveal it.
TEST_F(ScrollSearchTest, AMouseWheelNeverSwipesAndCountsSixteenPointsALineForThePull) {
    for (int step = 0; step < 8; ++step) EXPECT_TRUE(feed(scrollSearchEvent(-10, 0, 0, false)));
    EXPECT_EQ(instance->activeSavedSetID(), std::nullopt);
    EXPECT_TRUE(previews.empty());

    now += 1;  // a new wheel gesture
    EXPECT_TRUE(feed(scrollSearchEvent(0, 2, 0, false)));
    EXPECT_FALSE(*instance->searchVisible);  // 32 points
    EXPECT_TRUE(feed(scrollSearchEvent(0, 0.25, 0, false)));
    EXPECT_TRUE(*instance->searchVisible);  // 36 points
}

// Coasting events carry no gesture phase, so the router has to remember which way the last gesture
// went. Without that, the rest of a folder swipe would push the list about after the tab has
// changed.
TEST_F(ScrollSearchTest, MomentumIsSwallowedAfterAHorizontalSwipeAndScrollsAfterAVerticalOne) {
    facts.reduceMotion = true;
    swipe(-80);
    EXPECT_FALSE(feed(scrollSearchEvent(-5, 0, 0, true, mac::NSEventPhaseBegan)));
    EXPECT_FALSE(feed(scrollSearchEvent(-2, 0, 0, true, mac::NSEventPhaseChanged)));

    facts.atTop = false;
    EXPECT_TRUE(feed(scrollSearchEvent(0, -10, mac::NSEventPhaseBegan)));
    EXPECT_TRUE(feed(scrollSearchEvent(0, -10, mac::NSEventPhaseChanged)));
    EXPECT_TRUE(feed(scrollSearchEvent(0, 0, mac::NSEventPhaseEnded)));
    EXPECT_TRUE(feed(scrollSearchEvent(0, -5, 0, true, mac::NSEventPhaseBegan)));
}

// The movement adds up to -20 - 30 - 30 = -80, enough to switch, but it was measured from «Все».
// Once B is chosen by a click, finishing the swipe would override that choice, so the whole
// gesture is dropped.
TEST_F(ScrollSearchTest, ClickingAnotherTabMidSwipeAbandonsTheSwipe) {
    facts.reduceMotion = true;
    feed(scrollSearchEvent(-20, 0, mac::NSEventPhaseBegan));
    feed(scrollSearchEvent(-30, 0, mac::NSEventPhaseChanged));
    instance->selectSavedSet(b, false);
    feed(scrollSearchEvent(-30, 0, mac::NSEventPhaseChanged));
    feed(scrollSearchEvent(0, 0, mac::NSEventPhaseEnded));
    EXPECT_EQ(instance->activeSavedSetID(), b);

    // A folder order changed during the swipe: nothing at its end either.
    feed(scrollSearchEvent(-20, 0, mac::NSEventPhaseBegan));
    feed(scrollSearchEvent(-60, 0, mac::NSEventPhaseChanged));
    // The swipe has already covered -80 from B, but the order that defined its next tab is gone.
    // The change is published before the fingers lift, so the ended event meets the new order.
    ASSERT_TRUE(store->repository().reorderFolder(a, c).has_value());
    store->publish();
    feed(scrollSearchEvent(0, 0, mac::NSEventPhaseEnded));
    EXPECT_EQ(instance->activeSavedSetID(), b);
}

// The pull adds up over the gesture: 20 is too little, 20 + 16 = 36 is enough. Hiding has no such
// distance: a first step of -5 hides the search at once unless it is being edited.
TEST_F(ScrollSearchTest, PullingAtTheTopRevealsTheSearchOncePerGestureAndScrollingUpHidesItWhenUnused) {
    feed(scrollSearchEvent(0, 20, mac::NSEventPhaseBegan));
    EXPECT_FALSE(*instance->searchVisible);
    feed(scrollSearchEvent(0, 16, mac::NSEventPhaseChanged));
    EXPECT_TRUE(*instance->searchVisible);
    // Hidden by hand in the middle of the gesture. The next 40 points would be enough on their
    // own, so this shows that one gesture does not reveal the search twice.
    instance->searchVisible = false;
    feed(scrollSearchEvent(0, 40, mac::NSEventPhaseChanged));
    EXPECT_FALSE(*instance->searchVisible);  // once per gesture
    feed(scrollSearchEvent(0, 0, mac::NSEventPhaseEnded));

    instance->searchVisible = true;
    instance->searchEditing = true;
    feed(scrollSearchEvent(0, -5, mac::NSEventPhaseBegan));
    EXPECT_TRUE(*instance->searchVisible);  // being edited
    feed(scrollSearchEvent(0, 0, mac::NSEventPhaseEnded));
    instance->searchEditing = false;
    feed(scrollSearchEvent(0, -5, mac::NSEventPhaseBegan));
    EXPECT_FALSE(*instance->searchVisible);
}

TEST_F(ScrollSearchTest, ResettingTheSwipeCancelsItsPreviewAndKeepsThePull) {
    feed(scrollSearchEvent(0, 20, mac::NSEventPhaseBegan));
    feed(scrollSearchEvent(-20, 0, mac::NSEventPhaseChanged));
    // Begins a second gesture although the first never ended, as happens when events are lost; -30
    // twice then makes a live preview.
    feed(scrollSearchEvent(-30, 0, mac::NSEventPhaseBegan));
    feed(scrollSearchEvent(-30, 0, mac::NSEventPhaseChanged));
    ASSERT_EQ(previews.size(), 1u);
    router.resetFolderGesture();
    EXPECT_EQ(previews[0]->cancels, 1);
    EXPECT_EQ(router.presentation(), nullptr);
    // The fingers are still down after the reset. Their remaining movement must neither make a new
    // preview nor switch the tab, although the gesture has covered -90 in all.
    feed(scrollSearchEvent(-30, 0, mac::NSEventPhaseChanged));
    feed(scrollSearchEvent(0, 0, mac::NSEventPhaseEnded));
    EXPECT_EQ(instance->activeSavedSetID(), std::nullopt);
    EXPECT_EQ(previews.size(), 1u);
}

// ---- The wheel over a sideways row ----

TEST(HorizontalWheelScrollTest, APlainWheelScrollsTheRowSidewaysWithinItsEnds) {
    // The visible part runs from 50 to 250 of a content from 0 to 400, so the origin can move
    // between 0 and 400 - 200 = 200.
    const HorizontalWheelRow row{.visibleMinX = 50, .visibleWidth = 200, .contentMinX = 0, .contentMaxX = 400,
                                 .lineScroll = 0.4};
    // Puts precise before the phases, unlike scrollSearchEvent, because most cases here are plain
    // wheel events.
    const auto wheel = [](double dx, double dy, bool precise = false, std::uint32_t phase = 0,
                          std::uint32_t momentum = 0) { return scrollSearchEvent(dx, dy, phase, precise, momentum); };
    // The new origin is the old one minus the vertical delta times the line step: 50 + 3 × 10 =
    // 80, and 50 - 2 × 10 = 30. A step of 0.4 is raised to 1, giving 53, and precise deltas ignore
    // it: 50 + 7 = 57. Results outside the range are clamped, so -10 becomes 0 and 350 becomes
    // 200. No value means that the row leaves the event alone.
    const struct {
        const char* name;
        mac::InputEvent event;
        HorizontalWheelRow row;
        std::optional<double> x;
    } cases[] = {
        {"a line step below one counts one point", wheel(0, -3), row, 53},
        {"the line step", wheel(0, -3), {50, 200, 0, 400, 10}, 80},
        {"up scrolls back", wheel(0, 2), {50, 200, 0, 400, 10}, 30},
        {"stops at the start", wheel(0, 60), row, 0},
        {"stops at the end", wheel(0, -300), row, 200},
        {"precise deltas without a phase move a point each", wheel(0, -7, true), {50, 200, 0, 400, 10}, 57},
        {"a trackpad gesture passes", wheel(0, -7, true, mac::NSEventPhaseChanged), row, std::nullopt},
        {"trackpad coasting passes", wheel(0, -7, true, 0, mac::NSEventPhaseChanged), row, std::nullopt},
        {"a mostly horizontal event passes", wheel(-4, 3), row, std::nullopt},
        {"a row whose tabs fit passes", wheel(0, -3), {0, 200, 0, 200, 10}, std::nullopt},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        EXPECT_EQ(horizontalWheelOrigin(each.event, each.row), each.x);
    }
}

// ---- The swipe preview's motion ----

TEST(FolderSwipeMotionTest, TheListFollowsTheFingersDampedWhereNoTabIsAndAtMostOneWidthElsewhere) {
    // Where there is no tab to go to, the offset is 0.18 of the movement and at most 28: 50 gives
    // 9, while 500 would give 90 and stops at 28. With a target the list follows the fingers
    // exactly, up to one width of 300. A translation of 0 counts as rightwards, so it has a target
    // on a middle tab but none on the first.
    const struct {
        const char* name;
        std::size_t index, count;
        double translation;
        std::optional<std::size_t> target;
        double offset;
    } cases[] = {
        {"first tab, rightwards", 0, 3, 50, std::nullopt, 9},
        {"first tab, far rightwards", 0, 3, 500, std::nullopt, 28},
        {"first tab, exactly 0 counts as rightwards", 0, 3, 0, std::nullopt, 0},
        {"last tab, leftwards", 2, 3, -100, std::nullopt, -18},
        {"leftwards to the next", 0, 3, -120, 1, -120},
        {"beyond the width", 1, 3, -900, 2, -300},
        {"0 on a middle tab heads for the previous", 1, 3, 0, 0, 0},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        const auto target = folderSwipeMotion::target(each.index, each.count, each.translation);
        EXPECT_EQ(target, each.target);
        // Whether a target exists selects between the damped and the direct movement, so offset
        // relies on the answer target has just given.
        EXPECT_DOUBLE_EQ(folderSwipeMotion::offset(each.translation, 300, target.has_value()), each.offset);
    }
    // A neighbour rests one full width to the side: to the right for a higher index, to the left
    // for a lower one.
    EXPECT_EQ(folderSwipeMotion::base(1, 2, 300), 300);
    EXPECT_EQ(folderSwipeMotion::base(1, 0, 300), -300);
}

TEST_F(ScrollSearchTest, ASwipeSnapshotHoldsOnlyWhileThePanelStaysAsItWas) {
    // Without a width or a height there is nothing to slide, so no snapshot is made.
    EXPECT_FALSE(FolderSwipeSnapshot::take(*instance, 0, 500).has_value());
    EXPECT_FALSE(FolderSwipeSnapshot::take(*instance, 300, 0).has_value());
    instance->selectSavedSet(b, false);
    const auto snapshot = FolderSwipeSnapshot::take(*instance, 300, 500);
    ASSERT_TRUE(snapshot.has_value());
    // «Все» comes first as an empty ID, which puts B at index 2 with C at 3 and A at 1.
    EXPECT_EQ(snapshot->tabs, (std::vector<std::optional<Uuid>>{std::nullopt, a, b, c}));
    EXPECT_EQ(snapshot->index, 2u);
    EXPECT_EQ(snapshot->neighbour(Direction::next), 3u);
    EXPECT_EQ(snapshot->neighbour(Direction::previous), 1u);
    EXPECT_EQ(snapshot->neighbour(std::nullopt), std::nullopt);
    EXPECT_TRUE(snapshot->stillHolds(*instance, 300, 500));

    // Each change has to invalidate the snapshot and each undo has to make it hold again. The
    // snapshot therefore compares the panel's present state and does not merely notice that
    // something has changed since.
    const struct {
        const char* name;
        std::function<void()> change, undo;
        // The resize case leaves the panel alone and asks with a width of 299 instead.
        double width = 300;
    } cases[] = {
        {"typing", [&] { instance->searchQuery = "q"; }, [&] { instance->searchQuery = ""; }},
        {"columns", [&] { instance->columnCount = 2; }, [&] { instance->columnCount = 1; }},
        {"display mode",
         [&] { instance->preferences.modify([](auto& p) { p.cardDisplayMode = CardDisplayMode::thumbnails; }); },
         [&] { instance->preferences.modify([](auto& p) { p.cardDisplayMode = CardDisplayMode::icons; }); }},
        {"a resize", [] {}, [] {}, 299},
        {"an operation", [&] { instance->closingDocuments = true; }, [&] { instance->closingDocuments = false; }},
        {"off its desktop", [&] { instance->workspaceActive = false; }, [&] { instance->workspaceActive = true; }},
        {"another tab", [&] { instance->selectSavedSet(a, false); }, [&] { instance->selectSavedSet(b, false); }},
        {"an opening", [&] { instance->openingSavedSet = true; }, [&] { instance->openingSavedSet = false; }},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        each.change();
        EXPECT_FALSE(snapshot->stillHolds(*instance, each.width, 500));
        each.undo();
        EXPECT_TRUE(snapshot->stillHolds(*instance, 300, 500));
    }
    // Comes last because it is not undone. The IDs and their order stay the same after a rename,
    // yet the snapshot no longer holds, as the picture it was taken for would show the old name.
    ASSERT_TRUE(store->repository().rename(c, "D").has_value());
    store->publish();
    EXPECT_FALSE(snapshot->stillHolds(*instance, 300, 500));
}

}  // namespace
}  // namespace zorlan
