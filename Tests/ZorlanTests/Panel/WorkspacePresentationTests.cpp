/*
 * Checks how a panel's change between shown and minimised moves document windows, using a
 * simulated desktop and an executor that the tests drive by hand. A presentation change posts a
 * layout task that places the windows piece by piece, and a refresh pass follows later on the
 * executor's clock. Tests can therefore stop after one window, change some state and see how the
 * rest of the task ends. Results are read from the simulated window frames and from the
 * controller's own fields. A second fixture covers a panel restored while another desktop is
 * current.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <vector>

#include "DocumentWindowsFixture.hpp"

namespace zorlan {
namespace {

// Three Word windows A (1), B (2), C (3) in two columns: A and C share the first column, B has the second.
class PresentationTest : public DocumentWindowsWorld {
public:
    void SetUp() override {
        window(1, "A");
        window(2, "B");
        window(3, "C");
        start(2);
        ASSERT_EQ(*instance->effectiveWindowColumnCount, 2);
        // Front to back C, A, B.
        for (const std::uint32_t number : {2u, 1u, 3u})
            ASSERT_EQ(sim.accessibility().performAction(sim.windowElement(number), "AXRaise"), mac::AXError::success);
        settle();
        // Only the passes the placement asks for, not those its own writes set off.
        instance->office.onChange = nullptr;
    }

    // Reads the simulator's frames rather than the controller's requested ones, so a comparison
    // shows what really moved.
    std::map<std::uint32_t, mac::Rect> frames() {
        std::map<std::uint32_t, mac::Rect> result;
        for (const std::uint32_t number : {1u, 2u, 3u}) result[number] = sim.window(number).frame;
        return result;
    }
    // Runs posted work one piece at a time and notes the windows in the order their frames changed; stops when
    // `limit` windows moved or nothing is left to run.
    std::vector<std::uint32_t> placed(std::size_t limit = 3) {
        // Two windows changed by one piece of work are noted in number order, not in the order
        // written, since the map iterates by key. A window that moves twice appears twice.
        std::vector<std::uint32_t> order;
        auto before = frames();
        // Runs only work that is already due; the clock stands still, so a delayed refresh pass
        // cannot add moves here.
        while (order.size() < limit && executor.runUntilIdle(1) > 0) {
            const auto after = frames();
            for (const auto& [number, frame] : after)
                if (before[number] != frame) order.push_back(number);
            before = after;
        }
        return order;
    }
};

TEST_F(PresentationTest, MinimisingWidensTheWorkAreaAndPlacesTheSeenWindowsFirst) {
    instance->minimizePanel();
    ASSERT_TRUE(*instance->panelMinimized);
    EXPECT_EQ(instance->presentationSpaceID, std::optional<std::uint64_t>(101));
    // The work area is now 1440 wide, which two columns split into 720 each, the width checked
    // below.
    EXPECT_EQ(instance->layout->workArea, (mac::Rect{0, 0, 1440, 900}));
    EXPECT_FALSE(instance->presentationLayoutTask.isEmpty());
    // The column fronts C and B first, then A behind C.
    EXPECT_EQ(placed(), (std::vector<std::uint32_t>{3, 2, 1}));
    executor.runUntilIdle();
    for (const std::uint32_t number : {1u, 2u, 3u}) {
        SCOPED_TRACE(number);
        // A count of 1 shows that each window was written once, with no second try.
        EXPECT_EQ(instance->windowLayoutAttempts[idOf(number)], 1);
        EXPECT_EQ(sim.window(number).frame.width, 720);
    }
    EXPECT_FALSE(instance->needsWindowLayout);
    EXPECT_TRUE(instance->presentationLayoutTask.isEmpty());
    EXPECT_TRUE(instance->refreshPending);
    // The two steps bracket the delay: still pending 0.01 before it ends, done 0.01 after.
    executor.advance(WorkspaceController::presentationPassDelay - 0.01);
    EXPECT_TRUE(instance->refreshPending);
    executor.advance(0.02);
    EXPECT_FALSE(instance->refreshPending);
}

TEST_F(PresentationTest, RestoringTheShownPanelNarrowsTheColumnsAgain) {
    // Taken before minimising, as the frames that a full round trip must bring back.
    const auto shown = frames();
    instance->minimizePanel();
    executor.runUntilIdle();
    settle();
    panelOf(*instance).deminiaturize();
    EXPECT_FALSE(*instance->panelMinimized);
    EXPECT_FALSE(instance->presentationSpaceID);
    EXPECT_TRUE(*instance->workspaceAvailable);
    executor.runUntilIdle();
    EXPECT_EQ(frames(), shown);
}

TEST_F(PresentationTest, DuringASaveAndCloseBatchNothingIsPlaced) {
    // Stands in for a running batch. The change is still remembered in presentationChanged, and a
    // pass comes after changeRefreshDelay instead of an immediate layout.
    instance->closingDocuments = true;
    const auto before = frames();
    instance->changePanelPresentation();
    EXPECT_TRUE(instance->presentationLayoutTask.isEmpty());
    EXPECT_TRUE(instance->presentationChanged);
    executor.advance(WorkspaceController::changeRefreshDelay - 0.01);
    EXPECT_TRUE(instance->refreshPending);
    executor.advance(0.02);
    EXPECT_FALSE(instance->refreshPending);
    EXPECT_EQ(frames(), before);
}

TEST_F(PresentationTest, AChangeOtherThanANewGenerationEndsTheTaskAtTheNextWindowAndAsksForAPass) {
    struct Case {
        const char* name;
        std::function<void(PresentationTest&)> change;
    };
    const std::vector<Case> cases{
        {"the session locks", [](PresentationTest& test) { test.sim.setScreenLocked(true); }},
        {"a collection starts", [](PresentationTest& test) { test.instance->collectingWindows = true; }},
        {"the panel becomes unavailable", [](PresentationTest& test) { test.instance->workspaceAvailable = false; }},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        instance->minimizePanel();
        // Stops with window 3 placed and 2 and 1 still waiting, so the change below lands in the
        // middle of the task.
        ASSERT_EQ(placed(1), std::vector<std::uint32_t>{3});
        each.change(*this);
        EXPECT_TRUE(placed().empty());
        EXPECT_TRUE(instance->presentationLayoutTask.isEmpty());
        EXPECT_TRUE(instance->needsWindowLayout);
        EXPECT_TRUE(instance->refreshPending);
        executor.advance(WorkspaceController::presentationPassDelay - 0.01);
        // Counted just before the delay ends, so the difference of one is the pass the ended task
        // asked for.
        const auto passesBefore = passes(*instance);
        executor.advance(0.02);
        EXPECT_EQ(passes(*instance), passesBefore + 1);
        // Back to a shown panel for the next case.
        sim.setScreenLocked(false);
        instance->collectingWindows = false;
        instance->workspaceAvailable = true;
        panelOf(*instance).deminiaturize();
        executor.runUntilIdle();
        settle();
    }
}

TEST_F(PresentationTest, ARenewedGenerationEndsTheTaskWithoutTouchingItsHandle) {
    // A desktop or display change resets membership, which renews the generation.
    instance->minimizePanel();
    ASSERT_EQ(placed(1), std::vector<std::uint32_t>{3});
    instance->resetMembership();
    EXPECT_TRUE(placed().empty());
    // Unlike the changes in the test above, a renewed generation leaves no pass requested by the
    // ended task.
    EXPECT_FALSE(instance->refreshPending);
    EXPECT_TRUE(instance->needsWindowLayout);

    // Two quick changes: the first task must not clear the second's handle.
    instance->changePanelPresentation();
    instance->changePanelPresentation();
    // Window 3 was placed before the reset, so two windows remain. After one of them moves, the
    // second task still has work, and its handle must still be set.
    EXPECT_EQ(placed(1).size(), 1u);
    EXPECT_FALSE(instance->presentationLayoutTask.isEmpty());
    executor.runUntilIdle();
    EXPECT_TRUE(instance->presentationLayoutTask.isEmpty());
}

TEST_F(PresentationTest, AWindowThatAlreadyFitsIsNotWritten) {
    instance->minimizePanel();
    executor.runUntilIdle();
    settle();
    const auto id = idOf(2);
    // With the old count gone, an entry can only come back through a new write. The check uses
    // contains, because operator[] would create the entry itself.
    instance->windowLayoutAttempts.erase(id);
    instance->changePanelPresentation();
    executor.runUntilIdle();
    EXPECT_FALSE(instance->windowLayoutAttempts.contains(id));
}

TEST_F(PresentationTest, OfTwoCardsOnOneWindowOnlyTheFirstIsPlaced) {
    // A second card (another editor tab, say) showing window A after all three.
    const std::uint64_t first = idOf(1);
    const std::uint64_t second = 900;
    OfficeDocument tab = *std::find_if(instance->documents->begin(), instance->documents->end(),
                                       [&](const OfficeDocument& card) { return card.id == first; });
    tab.id = second;
    auto cards = *instance->documents;
    cards.push_back(tab);
    instance->documents = cards;
    // Both card ids now lead to window 1, while the card list keeps the first card ahead of the
    // copy.
    instance->windowIDs[second] = 1;
    instance->managed[second] = instance->managed.at(first);
    instance->minimizePanel();
    EXPECT_EQ(placed(), (std::vector<std::uint32_t>{3, 2, 1}));
    executor.runUntilIdle();
    EXPECT_TRUE(instance->lastRequestedFrame.contains(first));
    // Writing the same frame twice would not show in placed(), so the bookkeeping by card id has
    // to prove that the second card was skipped.
    EXPECT_FALSE(instance->lastRequestedFrame.contains(second));
    EXPECT_FALSE(instance->windowLayoutAttempts.contains(second));
}

// ---- Restoring onto another desktop ----

class RestoreTest : public DocumentWindowsWorld {};

TEST_F(RestoreTest, APanelRestoredOnAnotherDesktopGoesBackUnlessItsDesktopIsGone) {
    struct Case {
        const char* name;
        std::optional<std::uint64_t> remembered;  // none: the desktop it left
        bool returns;
    };
    const std::vector<Case> cases{
        {"its desktop is still there", std::nullopt, true},
        {"its desktop was removed", 103, false},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        start();
        instance->minimizePanel();
        ASSERT_TRUE(instance->presentationSpaceID);
        // Replaces the desktop noted when minimising, 101, with 103 for the removed case.
        if (each.remembered) instance->presentationSpaceID = each.remembered;
        // The panel left desktop 101; making 102 current means it is restored somewhere else.
        sim.setCurrentSpace(1, 102);
        const int validations = owner->validations;
        const auto requests = sim.moveRequests().size();
        panelOf(*instance).deminiaturize();
        EXPECT_EQ(*instance->workspaceAvailable, !each.returns);
        EXPECT_EQ(instance->panelReturnTask.isEmpty(), !each.returns);
        if (each.returns) {
            EXPECT_TRUE(instance->presentationLayoutTask.isEmpty());  // nothing moves until the panel is back
            executor.runUntilIdle();
            const auto made = sim.moveRequests();
            ASSERT_EQ(made.size(), requests + 1);
            // The single new request must concern the panel's own window and lead back to 101, not
            // move a document window.
            EXPECT_EQ(made.back().window, instance->panel->windowNumber());
            EXPECT_EQ(made.back().space, 101u);
        } else {
            EXPECT_GT(owner->validations, validations);
        }
        // Stops this panel and returns to 101, so the next case starts from the same desktop.
        instance->stop();
        sim.setCurrentSpace(1, 101);
    }
}

}  // namespace
}  // namespace zorlan
