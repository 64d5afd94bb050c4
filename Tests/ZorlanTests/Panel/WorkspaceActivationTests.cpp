/*
 * Exercises what happens when a card is activated: its window is raised, and a delayed
 * confirmation raises it again as long as the user and the panel have left things alone. The tests
 * build the simulated world, let the first passes turn windows into cards, take a baseline of
 * raises and passes, then call activate and compare. Baselines must be taken after settle, or
 * passes still pending would be counted as effects of the activation. Refusals, failures, two
 * columns, a hung application and full-screen cards are covered as well.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "DocumentWindowsFixture.hpp"
#include "MacPlatform/InputEvents.hpp"
#include "MacPlatform/KeyCodes.hpp"
#include "Zorlan/Windows/OfficeWindowService.hpp"

namespace zorlan {
namespace {

constexpr const char* windowUnavailable = "Окно сейчас недоступно. Проверьте приложение и разрешение доступа.";
constexpr const char* tabUnavailable = "Вкладка Sublime сейчас недоступна. Попробуйте ещё раз.";

class ActivationTest : public DocumentWindowsWorld {
public:
    // Word's list covers its windows on other desktops too. Without this, a window whose desktops
    // a case empties could drop out of the list, and the case would test a missing window instead
    // of one that is elsewhere.
    void SetUp() override { sim.application(word).listsWindowsOnAllDesktops = true; }

    // The argument since is a position in the history of raises, taken from raisedCount() before
    // the step under test, so earlier raises of the same window are left out.
    std::size_t raisesOf(std::uint32_t number, std::size_t since) const {
        const auto raised = raisedSince(since);
        return static_cast<std::size_t>(std::count(raised.begin(), raised.end(), number));
    }
    std::size_t raisedCount() const { return const_cast<mac::SimulatedMac&>(sim).raisedWindows().size(); }
};

// A minimised window or one of a hidden application may be activated although no desktop is listed
// for it, while a visible window without a listed desktop is refused. The refusal is quiet: no
// message, just one fresh pass.
TEST_F(ActivationTest, OnlyWindowsThatComeToThisDesktopAreActivated) {
    struct Case {
        const char* name;
        std::function<void(ActivationTest&)> arrange;
        bool activated;
    };
    // Off this desktop the window server lists no desktop for the window: its desktop cannot tell the panel apart.
    const std::vector<Case> cases{
        {"a minimised window off this desktop",
         [](ActivationTest& test) {
             test.sim.window(1).minimized = true;
             test.sim.window(1).spaces = {};
         },
         true},
        {"a window of a hidden application",
         [](ActivationTest& test) {
             test.sim.window(1).spaces = {};
             test.sim.setApplicationHidden(word, true);
         },
         true},
        {"a visible window elsewhere", [](ActivationTest& test) { test.sim.window(1).spaces = {}; }, false},
        {"a window here", [](ActivationTest&) {}, true},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        window(1, "Отчёт");
        start();
        settle();
        // The card id is looked up before the arrangement, while the window is still an ordinary
        // one on this desktop.
        const std::uint64_t id = idOf(1);
        each.arrange(*this);
        const auto raised = raisedCount();
        const auto passesBefore = passes(*instance);
        instance->activate(id);
        EXPECT_EQ(raisesOf(1, raised) > 0, each.activated);
        // A successful activation leaves its confirmation task waiting, and a refused one must
        // leave none, or a later check could raise the window after all.
        EXPECT_EQ(instance->windowActivationTask.isEmpty(), !each.activated);
        EXPECT_FALSE(instance->message->has_value());
        if (!each.activated) {
            // The clock is not advanced after activate, so this extra pass has to run within the
            // call itself.
            EXPECT_EQ(passes(*instance), passesBefore + 1);
        }
        // The cases share one simulated Mac: the instance is stopped, the application shown again
        // and window 1 removed, so that the next round can add the same number afresh.
        instance->stop();
        sim.setApplicationHidden(word, false);
        sim.removeWindow(1);
    }
}

// A shift of 1 point is tolerated and the activation goes through with no extra pass. A shift of 3
// points refuses it: window 1 is not raised and one pass runs instead.
TEST_F(ActivationTest, APanelMovedBetweenTheStartAndTheCommitRefusesTheActivation) {
    for (const double shift : {1.0, 3.0}) {
        SCOPED_TRACE(shift);
        window(1, "Отчёт");
        start();
        settle();
        const std::uint64_t id = idOf(1);
        // The panel moves while the windows are read afresh.
        bool moved = false;
        // The hook runs once, at the next read of the document windows. It is set after settle so
        // that the read made by activate uses it up, not an earlier pass.
        duringReading = [&] {
            moved = true;
            auto frame = sim.ownWindows().frame(instance->panel->windowNumber());
            frame.x -= shift;
            sim.ownWindows().setFrame(instance->panel->windowNumber(), frame);
        };
        const auto raised = raisedCount();
        const auto passesBefore = passes(*instance);
        instance->activate(id);
        // Without this check the 1-point round would also succeed if the hook had never run.
        ASSERT_TRUE(moved);
        EXPECT_EQ(raisesOf(1, raised) > 0, shift < 2.0);
        EXPECT_EQ(passes(*instance), passesBefore + (shift < 2.0 ? 0 : 1));
        instance->stop();
        sim.removeWindow(1);
    }
}

// With two columns the front window of the other column belongs to the visible layout, so it is
// put back in place and raised as well. The order matters: B first, then C, and the panel above
// both.
TEST_F(ActivationTest, InTwoColumnsTheOtherFrontIsPlacedAndRaisedBehindTheActivatedWindow) {
    window(1, "A");
    window(2, "B");
    window(3, "C");
    sim.setFrontmostApplication(word);
    start(2);
    settle();
    // B stands alone in the second column; C is behind A in the first. The user moved B aside.
    sim.window(2).frame = {700, 40, 400, 400};
    const auto raised = raisedCount();
    instance->activate(idOf(3));
    const auto added = raisedSince(raised);
    ASSERT_FALSE(added.empty());
    EXPECT_EQ(added.back(), instance->panel->windowNumber());
    // A shares the first column with C and is about to be covered by it, so raising it would be
    // wasted.
    EXPECT_EQ(std::count(added.begin(), added.end(), 1u), 0);
    EXPECT_GE(std::count(added.begin(), added.end(), 2u), 1);
    // The last document window raised is the activated one.
    const auto last = std::find_if(added.rbegin() + 1, added.rend(), [](std::uint32_t number) { return number < 100; });
    // The search starts one step before the end, past the panel's own raise. The documents here
    // are numbered 1 to 3, so the limit of 100 keeps other windows out.
    ASSERT_NE(last, added.rend());
    EXPECT_EQ(*last, 3u);
    // The target frame is worked out from the order of the cards. B was moved to {700, 40, 400,
    // 400}, so a fit here shows that the activation moved it back to its column.
    const std::vector<std::uint64_t> order{idOf(1), idOf(2), idOf(3)};
    EXPECT_TRUE(WorkspaceLayout::documentFrameFits(sim.window(2).frame,
                                                   instance->targetFrame(idOf(2), order, *instance->layout)));
    const auto fronts = instance->windowStacks.visibleIDs();
    EXPECT_NE(std::find(fronts.begin(), fronts.end(), idOf(3)), fronts.end());
    EXPECT_TRUE(instance->refreshPending);
}

// In a single column there is no second front to bring along, so B must not be raised. The panel
// may be, since it is kept above the documents.
TEST_F(ActivationTest, InOneColumnOnlyTheActivatedWindowIsRaised) {
    window(1, "A");
    window(2, "B");
    start();
    settle();
    const auto raised = raisedCount();
    instance->activate(idOf(1));
    for (const std::uint32_t number : raisedSince(raised))
        EXPECT_TRUE(number == 1 || number == instance->panel->windowNumber()) << number;
}

// After the activation two checks follow, at 0.2 and 0.5 seconds, and each raises the window once
// if nothing has changed. A change made at 0.1 seconds comes before both, so the expected count is
// then 0 instead of 2.
TEST_F(ActivationTest, TheConfirmationRaisesTwiceUnlessSomethingChanged) {
    struct Case {
        const char* name;
        std::function<void(ActivationTest&, std::uint64_t)> change;
        std::size_t raises;  // of the activated window by the confirmation
    };
    // Being static, the point can be used inside the lambdas below without a capture.
    static constexpr mac::Point somewhere{20, 20};
    const std::vector<Case> cases{
        {"nothing changed", [](ActivationTest&, std::uint64_t) {}, 2},
        {"a click", [](ActivationTest& test, std::uint64_t) { test.sim.click(somewhere, 0); }, 0},
        {"a right click", [](ActivationTest& test, std::uint64_t) { test.sim.click(somewhere, 1); }, 0},
        {"a key press", [](ActivationTest& test, std::uint64_t) { test.sim.pressKey(mac::kVK_ANSI_A); }, 0},
        {"another application in front",
         [](ActivationTest& test, std::uint64_t) { test.sim.setFrontmostApplication(excel); }, 0},
        {"the window minimised",
         [](ActivationTest& test, std::uint64_t id) { test.instance->managed.at(id).minimized = true; }, 0},
        {"a sheet", [](ActivationTest& test, std::uint64_t id) { test.instance->managed.at(id).hasSheet = true; }, 0},
        {"the panel moved by half a point",
         [](ActivationTest& test, std::uint64_t) {
             // Half a point is enough to drop the confirmation, which is stricter than the
             // activation itself: that one still goes ahead after a move of one point.
             auto frame = test.sim.ownWindows().frame(test.instance->panel->windowNumber());
             frame.y += 0.5;
             test.sim.ownWindows().setFrame(test.instance->panel->windowNumber(), frame);
         },
         0},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        window(1, "Отчёт");
        start();
        settle();
        const std::uint64_t id = idOf(1);
        instance->activate(id);
        // Taken after activate, so the raise made by the activation itself is not counted and the
        // numbers below belong to the confirmation.
        const auto raised = raisedCount();
        executor.advance(0.1);
        each.change(*this, id);
        executor.advance(0.15);  // the first check at +0.2
        // At 0.25 seconds just the first check has run, so an expected total of 2 is capped at 1
        // here, while an expected 0 stays 0.
        EXPECT_EQ(raisesOf(1, raised), std::min<std::size_t>(each.raises, 1));
        executor.advance(0.3);  // the second at +0.5
        EXPECT_EQ(raisesOf(1, raised), each.raises);
        instance->stop();
        // Puts the front application back, or the case that switches to Excel would leave it in
        // front for the cases after it.
        sim.setFrontmostApplication(ownPID);
        sim.removeWindow(1);
    }
}

TEST_F(ActivationTest, FailuresAreSaidAndNothingIsConfirmed) {
    window(1, "Отчёт");
    start();
    settle();
    const std::uint64_t id = idOf(1);

    // The editor cannot show the tab: nothing else happens.
    SublimeViewReference tab;
    tab.session = "s";
    tab.windowID = 1;
    tab.viewID = 2;
    // The tab is set straight on the managed record, so the activation goes by way of the editor
    // rather than the window.
    instance->managed.at(id).sublimeView = tab;
    const auto raised = raisedCount();
    instance->activate(id);
    // The failure of the tab arrives through the executor, so the message is there only after it
    // has run. The refusal of the window service further down is known as soon as activate
    // returns.
    executor.runUntilIdle();
    EXPECT_EQ(*instance->message, std::optional<std::string>(tabUnavailable));
    EXPECT_EQ(raisesOf(1, raised), 0u);
    instance->managed.at(id).sublimeView.reset();

    // The window service refuses: the window cannot be brought back from the Dock.
    sim.window(1).minimized = true;
    // Bringing a window back from the Dock means writing to its element, so a failing write stops
    // the activation before any confirmation is planned.
    sim.window(1).writeError = mac::AXError::cannotComplete;
    instance->activate(id);
    EXPECT_EQ(*instance->message, std::optional<std::string>(windowUnavailable));
    EXPECT_TRUE(instance->windowActivationTask.isEmpty());
}

TEST_F(ActivationTest, AHungApplicationsCardHoldsThePanelOnlyForItsShortTimeOuts) {
    window(1, "Отчёт");
    start();
    settle();
    const std::uint64_t id = idOf(1);
    // Word stops answering right after the activation's fresh read has found its window (at the window list
    // read that follows it), so every request of the activation itself meets it hung.
    duringReading = [this] { sim.editWindowList([this](mac::Value&) { sim.application(word).unresponsive = true; }); };

    // Each request waits out no more than its element's short time-out: seven of them on the window and the
    // application, where the system's default would hold the panel six seconds for a single one.
    const double clicked = uptime();
    instance->activate(id);
    // The edit would mark Word as hung again at every later read of the window list, so it is
    // taken off once the activation is over.
    sim.editWindowList(nullptr);
    ASSERT_TRUE(sim.application(word).unresponsive);
    const double bound = 7 * OfficeWindowService::windowTimeout;
    EXPECT_LE(uptime() - clicked, bound + 1e-6);
    EXPECT_EQ(*instance->message, std::optional<std::string>(windowUnavailable));  // the raise went unanswered

    // The pass the activation asks for, and the one after it, start on time, each reading the windows again.
    std::vector<double> reads;
    // The hook is cleared before it runs, so it has to set itself again to record the following
    // reads too.
    std::function<void()> recordRead = [&] {
        reads.push_back(uptime());
        duringReading = recordRead;
    };
    duringReading = recordRead;
    // Forty steps of 0.05 seconds cover two seconds. A read may be noticed up to one step late,
    // which is why 0.05 is added to both limits below.
    for (int step = 0; step < 40; ++step) executor.advance(0.05);
    ASSERT_GE(reads.size(), 2u);
    EXPECT_LE(reads[0] - clicked, bound + WorkspaceController::changeRefreshDelay + 0.05 + 1e-6);
    EXPECT_LE(reads[1] - reads[0], WorkspaceController::refreshInterval + 0.05 + 1e-6);
    // The hook refers to variables of this test, which end before the fixture does, so it must not
    // stay set.
    duringReading = nullptr;
}

TEST_F(ActivationTest, AFullScreenCardIsSwitchedToOnlyWhileItsElementIsStillItsWindow) {
    for (const bool renumbered : {false, true}) {
        SCOPED_TRACE(renumbered ? "the element reports another window" : "the same window");
        window(1, "Отчёт");
        start();
        sim.setWindowFullScreen(1, true);
        // Full screen takes the window to a desktop of its own. Display 1 is switched back to the
        // panel's desktop 101 so that the passes run there and list the window as a full-screen
        // card.
        sim.setCurrentSpace(1, 101);
        executor.advance(3.0);
        ASSERT_EQ(instance->fullScreenDocuments->size(), 1u);
        const OfficeDocument card = instance->fullScreenDocuments->front();
        // The element now fails when asked for its window number, so the card can no longer be
        // matched to window 1 and nothing may be raised.
        if (renumbered) sim.window(1).windowNumberError = mac::AXError::cannotComplete;
        const auto frame = sim.window(1).frame;
        const auto raised = raisedCount();
        instance->activateFullScreenCard(card);
        executor.runUntilIdle();
        EXPECT_EQ(raisesOf(1, raised) > 0, !renumbered);
        // A full-screen window is switched to but never laid out, so its frame has to stay as it
        // was in both rounds.
        EXPECT_EQ(sim.window(1).frame, frame);
        instance->stop();
        sim.removeWindow(1);
    }
}

}  // namespace
}  // namespace zorlan
