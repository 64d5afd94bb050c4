/*
 * Exercises how the runtime changes its window rules, whether through updatePolicy, by floating or
 * rejoining one window, or from a queued rule set. A change first moves each leaving window back
 * to where it was admitted and reads it until the move is confirmed, then calls the caller's
 * commit, and only then installs the rules, answers the completion and reconciles the strip. A
 * failure before installation keeps the old rules. The fixture records commits, completions and
 * texts, and tests advance the executor in small steps to see which stage has been reached.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "Support/StripModeRuntimeTestAccess.hpp"
#include "ZorlanStripRuntime/StripModeRuntime.hpp"
#include "ZorlanStripRuntimeTests/StripRuntimeWorld.hpp"

namespace zorlan {
namespace {

using Access = StripModeRuntimeTestAccess;

constexpr std::int32_t policyPreview = 43;
// The three texts separate the outcomes: everything applied, rules applied although a window could
// not be moved, and nothing installed. Tests compare them as whole strings, so they have to match
// the runtime's wording exactly.
const std::string appliedText = "Настройки окон применены. Плавающие и исключённые окна не двигаются при прокрутке.";
const std::string skippedText =
    "Настройки применены. Недоступные окна не перемещались; выберите их через меню приложения.";
const std::string failedText =
    "Изменение не подтверждено. Часть окон могла вернуться на экран; прежние правила сохранены.";

// Builds a policy with one rule. The result of make is dereferenced unchecked, so the bundle
// identifier has to be one it accepts.
StripWindowPolicy rule(const std::string& bundle, StripAppDisposition disposition) {
    const StripApplicationRule rules[] = {{bundle, disposition}};
    return *StripWindowPolicy::make(rules);
}

// TextEdit's window 7 and Preview's window 8, 500 × 500, collected side by side: 7 selected and centred at x 470,
// 8 beside it at x 982, reaching past the viewport's right edge. Window 8 was admitted at (700, 100).
class StripRuntimePolicyTest : public StripRuntimeWorld {
public:
    // One entry for each answered change, so an empty list means that no answer came, which the
    // tests tell apart from an answer of false.
    std::vector<bool> completions;
    int commits = 0;

    StripRuntimePolicyTest() {
        sim.addApplication(policyPreview, "com.apple.Preview", "Preview");
        addWindow(7, {100, 100, 500, 500});
        addWindow(8, {700, 100, 500, 500}, policyPreview);
        EXPECT_TRUE(start());
        collect();
        EXPECT_EQ(order(), (std::vector<std::uint32_t>{7, 8}));
        // 470 + 500 is 970, so window 8 starts after a gap of 12. Later tests check for 982 to
        // show that the window was not moved, which is why the value is pinned down here.
        EXPECT_EQ(frame(8).x, 982);
        texts.clear();
    }

    // Counts the call before answering, so a commit that reports failure is counted as well.
    StripModeRuntime::PolicyCommit counted(bool succeeds = true) {
        return [this, succeeds] {
            ++commits;
            return succeeds;
        };
    }
    StripModeRuntime::PolicyCompletion recorded() {
        return [this](bool committed) { completions.push_back(committed); };
    }
    // Without an argument the change gets a counted commit that succeeds. A commit passed in
    // replaces it, so commits only grows if that one counts too.
    void floatPreview(StripModeRuntime::PolicyCommit commit = nullptr) {
        runtime.updatePolicy(rule("com.apple.Preview", StripAppDisposition::floating),
                             commit ? std::move(commit) : counted(), recorded());
    }
    bool busy() { return Access::isApplyingPolicy(runtime); }
    // Queued work runs before the clock moves, so a sleep it starts is already pending when the
    // time passes.
    void tick(int ticks = 1) {
        executor.runUntilIdle();
        executor.advance(StripModeRuntime::tickInterval * ticks);
    }
    // Works out the verdict the way the session's parts give it: the window's own override, if
    // there is one, goes in next to the rule for its application. Overrides are keyed by token, so
    // the window number is first looked up in the snapshots. Only 7 and 8 make sense here, as any
    // other number is treated as a TextEdit window.
    StripAppDisposition dispositionOf(std::uint32_t number) {
        const auto& session = Access::policySession(runtime);
        for (const auto& [token, snapshot] : Access::windowSnapshots(runtime)) {
            if (snapshot.identity.windowID != number) continue;
            const auto override = session.overrides().find(token);
            // The identifiers are in lower case although the tests write their rule as
            // com.apple.Preview, so the verdicts also depend on the policy matching a lower-cased
            // identifier.
            return session.policy().disposition(
                number == 8 ? std::optional<std::string_view>("com.apple.preview") : "com.apple.textedit",
                override == session.overrides().end() ? std::nullopt : std::optional(override->second), false);
        }
        // ADD_FAILURE does not leave the function, so a value still has to be returned.
        ADD_FAILURE() << "window " << number << " is unknown";
        return StripAppDisposition::excluded;
    }
};

TEST_F(StripRuntimePolicyTest, ALeavingWindowIsPutBackWhereItWasAdmittedThenTheRulesAreInstalled) {
    floatPreview();
    // The strip counts as busy as soon as the call returns, before the executor has had a turn, so
    // a second change cannot slip in between.
    EXPECT_TRUE(busy());
    EXPECT_TRUE(runtime.controls().isBusy);
    executor.runUntilIdle();
    // The window goes to the frame it had on admission, not to its place in the strip at x 982.
    EXPECT_EQ(frame(8), (mac::Rect{700, 100, 500, 500}));
    EXPECT_EQ(commits, 1);
    EXPECT_EQ(completions, std::vector<bool>{true});
    EXPECT_EQ(texts.back(), appliedText);
    EXPECT_EQ(Access::policySession(runtime).policy(), rule("com.apple.Preview", StripAppDisposition::floating));
    EXPECT_EQ(order(), std::vector<std::uint32_t>{7}) << "the closing reconciliation drops it";
    EXPECT_FALSE(busy());
    EXPECT_FALSE(runtime.controls().isBusy);
}

TEST_F(StripRuntimePolicyTest, AChangeIsRefusedAtOnceWhileTheStripIsBusy) {
    const struct {
        const char* name;
        // Each accessor returns a reference to the runtime's own flag, so assigning through it
        // puts the runtime into that state.
        bool& (*flag)(StripModeRuntime&);
    } cases[] = {
        {"collecting", Access::isCollecting},
        {"resizing", Access::isResizing},
        {"arranging", Access::isArranging},
        {"changing rules", Access::isApplyingPolicy},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        completions.clear();
        c.flag(runtime) = true;
        floatPreview();
        // A refusal answers false within the call itself and reports no text, so the completion is
        // the caller's only sign of it.
        EXPECT_EQ(completions, std::vector<bool>{false}) << "before any turn of the executor";
        executor.runUntilIdle();
        EXPECT_EQ(frame(8).x, 982);
        EXPECT_EQ(commits, 0);
        EXPECT_TRUE(texts.empty());
        // Has to be cleared, or the next case would be refused because of this flag and not its
        // own.
        c.flag(runtime) = false;
    }
}

TEST_F(StripRuntimePolicyTest, AChangeNoStripWindowLeavesCommitsAtOnceAndMovesNothing) {
    // No window in the strip belongs to this application, so there is nothing to move or confirm
    // and the change can finish without any sleep.
    runtime.updatePolicy(rule("com.example.notes", StripAppDisposition::floating), counted(), recorded());
    executor.runUntilIdle();  // no time passes
    EXPECT_EQ(commits, 1);
    EXPECT_EQ(completions, std::vector<bool>{true});
    EXPECT_EQ(texts, std::vector<std::string>{appliedText});
    EXPECT_EQ(frame(8).x, 982);
    EXPECT_EQ(order(), (std::vector<std::uint32_t>{7, 8}));
}

TEST_F(StripRuntimePolicyTest, ALeavingWindowWithoutASafePlaceIsSkippedAndStillLeavesTheStrip) {
    // A window whose position cannot be set is passed over, so the change still commits and the
    // window leaves the strip from where it stands. A write that is attempted and returns an error
    // fails the whole change instead.
    sim.window(8).positionSettable = false;
    floatPreview();
    executor.runUntilIdle();
    EXPECT_EQ(frame(8).x, 982);
    EXPECT_EQ(commits, 1);
    EXPECT_EQ(completions, std::vector<bool>{true});
    EXPECT_EQ(texts.back(), skippedText);
    EXPECT_EQ(order(), std::vector<std::uint32_t>{7});
}

TEST_F(StripRuntimePolicyTest, AReleaseNeverConfirmedFailsAfterTheEighthReadsSleep) {
    // Only x lands, so the window never reaches its admission place at y 100.
    sim.setWindowFrame(8, {982, 300, 500, 500});
    // The admission place is (700, 100) and the window starts at y 300. A write lands as (700,
    // 300), so the reads keep finding a mismatch.
    sim.window(8).writesLandPartly = true;
    floatPreview();
    executor.runUntilIdle();
    // There is a sleep after each of the eight reads. No failure after 0.15 and a failure by 0.161
    // fit sleeps of 0.02, which add up to 0.16.
    executor.advance(0.15);
    EXPECT_TRUE(texts.empty());
    EXPECT_TRUE(completions.empty());
    executor.advance(0.011);
    EXPECT_EQ(texts, std::vector<std::string>{failedText});
    EXPECT_EQ(completions, std::vector<bool>{false});
    // The commit comes after the releases, so a release that is never confirmed keeps it from
    // being called at all.
    EXPECT_EQ(commits, 0);
    EXPECT_EQ(Access::policySession(runtime).policy(), StripWindowPolicy());
    EXPECT_FALSE(busy());
}

TEST_F(StripRuntimePolicyTest, AReleaseTheWindowRefusesFailsTheChangeAtOnce) {
    // The write itself returns an error, so there is nothing to wait for and the failure arrives
    // without any time passing.
    sim.window(8).writeError = mac::AXError::cannotComplete;
    floatPreview();
    executor.runUntilIdle();
    EXPECT_EQ(texts, std::vector<std::string>{failedText});
    EXPECT_EQ(completions, std::vector<bool>{false});
    EXPECT_EQ(commits, 0);
}

TEST_F(StripRuntimePolicyTest, AFailedCommitKeepsTheOldRulesAndTheReleasedWindowWhereItWasPut) {
    const struct {
        const char* name;
        std::function<bool()> commit;
    } cases[] = {
        {"answers false", [] { return false; }},
        {"throws", []() -> bool { throw std::runtime_error("rules file not writable"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        texts.clear();
        completions.clear();
        // The previous case left the window at (700, 100). Moving it back to its strip place makes
        // the frame check below prove a new release.
        sim.setWindowFrame(8, {982, 100, 500, 500});
        floatPreview(c.commit);
        executor.runUntilIdle();
        EXPECT_EQ(texts, std::vector<std::string>{failedText});
        EXPECT_EQ(completions, std::vector<bool>{false});
        // The move is not undone when the commit fails: the old rules stay, and so does the place
        // the window was released to.
        EXPECT_EQ(frame(8), (mac::Rect{700, 100, 500, 500}));
        EXPECT_EQ(Access::policySession(runtime).policy(), StripWindowPolicy());
        EXPECT_FALSE(busy());
    }
}

TEST_F(StripRuntimePolicyTest, AnInterruptedChangeSaysNothingAndFreesTheStrip) {
    const struct {
        const char* name;
        std::function<void(StripRuntimePolicyTest&)> interrupt;
    } cases[] = {
        // Before the first release: the desktop is no longer the one shown.
        {"desktop switched", [](StripRuntimePolicyTest& t) { t.sim.setCurrentSpace(1, 102); }},
        {"strip stopped", [](StripRuntimePolicyTest& t) { t.runtime.stop(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        floatPreview();
        // The change has been accepted but has had no executor turn yet, so the interruption comes
        // before any window is moved.
        c.interrupt(*this);
        executor.runUntilIdle();
        EXPECT_EQ(frame(8).x, 982);
        EXPECT_TRUE(texts.empty());
        // An interruption is not a failure: the caller gets neither true nor false, and no commit
        // is made.
        EXPECT_TRUE(completions.empty());
        EXPECT_EQ(commits, 0);
        EXPECT_FALSE(busy());
        // Returns to the desktop the strip was started on, so the next case is interrupted by its
        // own cause only.
        sim.setCurrentSpace(1, 101);
    }
}

TEST_F(StripRuntimePolicyTest, AStopDuringConfirmationSleepsEndsTheChangeSilently) {
    sim.setWindowFrame(8, {982, 300, 500, 500});
    sim.window(8).writesLandPartly = true;
    floatPreview();
    executor.runUntilIdle();
    // Lands inside the confirmation sleeps, which would run for a little under 0.161 in total.
    executor.advance(0.05);
    runtime.stop();
    // Long enough for all eight reads to have failed, so the silence comes from the stop and not
    // from stopping the clock too early.
    executor.advance(1);
    EXPECT_TRUE(texts.empty());
    EXPECT_TRUE(completions.empty());
    EXPECT_EQ(commits, 0);
}

TEST_F(StripRuntimePolicyTest, ACompletionThatStartsTheNextChangeLeavesItsBusyFlagAlone) {
    // The second change makes window 8 leave, which takes eight reads: it is still running when the first ends.
    sim.setWindowFrame(8, {982, 300, 500, 500});
    sim.window(8).writesLandPartly = true;
    std::vector<bool> third;
    // The first change moves nothing and ends in the first run of the executor. Its completion
    // starts the second change while the first is still finishing, so clearing the busy flag after
    // that point would wrongly free the strip.
    runtime.updatePolicy(rule("com.example.notes", StripAppDisposition::floating), counted(), [&](bool committed) {
        completions.push_back(committed);
        floatPreview();
    });
    executor.runUntilIdle();
    ASSERT_EQ(completions, std::vector<bool>{true});
    EXPECT_TRUE(busy());
    EXPECT_TRUE(runtime.controls().isBusy);
    // Answers go to a separate list, so that the refusal is not mixed up with those of the two
    // overlapping changes.
    runtime.updatePolicy(StripWindowPolicy(), nullptr, [&](bool committed) { third.push_back(committed); });
    EXPECT_EQ(third, std::vector<bool>{false}) << "no change may overlap the running one";
    // Past the 0.161 that eight unconfirmed reads need, so the second change fails and only then
    // releases the strip.
    executor.advance(0.2);
    EXPECT_EQ(completions, (std::vector<bool>{true, false}));
    EXPECT_FALSE(busy());
}

// Each way a change can fail before its rules are installed ends on the one failure path: the failure text once, a
// false completion, the previous rules kept and the strip free again.
struct PolicyFailureCase {
    // Also used as the suffix of the generated test name, where GoogleTest accepts only letters,
    // digits and underscores.
    const char* name;
    // Runs in the test body on a fresh fixture; it prepares the cause and also starts the change.
    std::function<void(StripRuntimePolicyTest&)> act;
    int commits;        // calls of the caller's commit
    bool completes;     // the change has a completion of the caller's to answer
};

class StripRuntimePolicyFailureTest : public StripRuntimePolicyTest,
                                      public ::testing::WithParamInterface<PolicyFailureCase> {};

TEST_P(StripRuntimePolicyFailureTest, EveryCauseTakesTheOneFailurePath) {
    GetParam().act(*this);
    executor.runUntilIdle();
    // Covers the causes that fail at once as well as the one that first goes through eight reads
    // with their sleeps.
    executor.advance(1);
    // Said once, before anything else the strip reports afterwards.
    ASSERT_FALSE(texts.empty());
    // The strip may report other things during the extra second, so the failure text is checked as
    // the first entry and by its count, not as the only text.
    EXPECT_EQ(texts.front(), failedText);
    EXPECT_EQ(std::ranges::count(texts, failedText), 1);
    EXPECT_EQ(completions, GetParam().completes ? std::vector<bool>{false} : std::vector<bool>{});
    EXPECT_EQ(commits, GetParam().commits);
    EXPECT_EQ(Access::policySession(runtime).policy(), StripWindowPolicy());
    // Floating a single window works through an override, so a failed attempt must not leave one
    // behind.
    EXPECT_TRUE(Access::policySession(runtime).overrides().empty());
    EXPECT_FALSE(busy());
    EXPECT_EQ(order(), (std::vector<std::uint32_t>{7, 8}));
}

INSTANTIATE_TEST_SUITE_P(
    Causes, StripRuntimePolicyFailureTest,
    ::testing::Values(
        PolicyFailureCase{"refusedMove",
                          [](StripRuntimePolicyTest& t) {
                              t.sim.window(8).writeError = mac::AXError::cannotComplete;
                              t.floatPreview();
                          },
                          0, true},
        PolicyFailureCase{"eightUnconfirmedReads",
                          [](StripRuntimePolicyTest& t) {
                              // Only x lands, so the window never reaches its admission place at y 100.
                              t.sim.setWindowFrame(8, {982, 300, 500, 500});
                              t.sim.window(8).writesLandPartly = true;
                              t.floatPreview();
                          },
                          0, true},
        PolicyFailureCase{"strictReleaseWithoutAFrame",
                          [](StripRuntimePolicyTest& t) {
                              // The selected window 7 is wider than the viewport: there is no place to put it back.
                              t.sim.setWindowFrame(7, {0, 25, 1500, 500});
                              // Floating the selected window is stricter than a change of rules:
                              // when there is no place to put the window back, the change fails
                              // where updatePolicy would skip the window. The call takes no
                              // completion, so none is expected.
                              t.runtime.floatSelectedWindow();
                          },
                          0, false},
        PolicyFailureCase{"commitFalse", [](StripRuntimePolicyTest& t) { t.floatPreview(t.counted(false)); }, 1,
                          true}),
    [](const ::testing::TestParamInfo<PolicyFailureCase>& info) { return std::string(info.param.name); });

// ---- Floating and rejoining one window ----

TEST_F(StripRuntimePolicyTest, FloatingTheSelectedWindowPutsItBackAndTakesItOutOfTheStrip) {
    runtime.selectWindow(Access::windows(runtime)[1].identity.token);
    // Gives the scroll towards window 8 time to finish before the window is floated.
    tick(5);
    texts.clear();
    runtime.floatSelectedWindow();
    executor.runUntilIdle();
    EXPECT_EQ(texts.back(), appliedText);
    EXPECT_EQ(dispositionOf(8), StripAppDisposition::floating);
    EXPECT_EQ(order(), std::vector<std::uint32_t>{7});
    EXPECT_EQ(frame(8).y, 100);
}

TEST_F(StripRuntimePolicyTest, FloatingAWindowThatCannotBePutBackFailsAndKeepsItsVerdict) {
    const struct {
        const char* name;
        std::function<void(mac::SimulatedMac&)> make;
    } cases[] = {
        {"larger than the viewport",
         [](mac::SimulatedMac& sim) {
             sim.setWindowFrame(7, {0, 25, 1500, 500});
         }},
        {"not movable", [](mac::SimulatedMac& sim) { sim.window(7).positionSettable = false; }},
        {"on another desktop", [](mac::SimulatedMac& sim) { sim.window(7).spaces = {102}; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        texts.clear();
        // Saves the entire simulated window, so that restoring it below undoes whatever the case
        // changed and each one fails for its own reason.
        const mac::SimWindow saved = sim.window(7);
        c.make(sim);
        runtime.floatSelectedWindow();
        executor.runUntilIdle();
        EXPECT_EQ(texts, std::vector<std::string>{failedText});
        // The verdict has to stay managed, which shows that no override was installed for a window
        // that could not be put back.
        EXPECT_EQ(dispositionOf(7), StripAppDisposition::managed);
        EXPECT_FALSE(busy());
        sim.window(7) = saved;
    }
}

TEST_F(StripRuntimePolicyTest, RejoiningIsOnlyForFloatingWindowsTheCatalogKnows) {
    const WindowToken managed = Access::windows(runtime)[0].identity.token;
    const WindowToken excluded = Access::windows(runtime)[1].identity.token;
    // Both callbacks are optional: with a null commit the change is still installed, as the order
    // below shows.
    runtime.updatePolicy(rule("com.apple.Preview", StripAppDisposition::excluded), nullptr, nullptr);
    executor.runUntilIdle();
    ASSERT_EQ(order(), std::vector<std::uint32_t>{7});
    // The excluded window is still known to the catalog. Its refusal below therefore rests on its
    // verdict, which sets it apart from the case of the unknown token.
    ASSERT_TRUE(Access::windowSnapshots(runtime).contains(excluded));
    texts.clear();
    const struct {
        const char* name;
        WindowToken token;
    } cases[] = {
        {"managed", managed},
        {"excluded", excluded},
        {"unknown", WindowToken{Uuid::random()}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        runtime.rejoinFloatingWindow(c.token);
        // Checked before the executor runs: a refused token must not start a change at all, not
        // even one that ends without a text.
        EXPECT_FALSE(busy());
        executor.runUntilIdle();
        EXPECT_TRUE(texts.empty());
    }
}

TEST_F(StripRuntimePolicyTest, ToggleRejoinsTheFocusedFloatingWindowWhenItCan) {
    runtime.updatePolicy(rule("com.apple.Preview", StripAppDisposition::floating), nullptr, nullptr);
    executor.runUntilIdle();
    ASSERT_EQ(order(), std::vector<std::uint32_t>{7});
    sim.setFrontmostApplication(policyPreview);
    // The published controls have to pick up the new focus before the toggle can find a floating
    // window that may rejoin.
    tick(2);
    ASSERT_EQ(runtime.controls().floatingWindows.size(), 1U);
    ASSERT_TRUE(runtime.controls().floatingWindows[0].canRejoin);
    texts.clear();
    runtime.perform(StripKeyCommand::toggleFloat());  // the key command reaches the toggle
    executor.runUntilIdle();
    EXPECT_EQ(texts.back(), appliedText);
    EXPECT_EQ(dispositionOf(8), StripAppDisposition::managed);
    // Window 7 is still the strip's selected window, so this shows that the toggle preferred
    // rejoining 8 to floating 7.
    EXPECT_EQ(dispositionOf(7), StripAppDisposition::managed);
    // The new verdict alone does not bring the window back; later ticks have to collect it into
    // the strip again.
    tick(5);
    EXPECT_EQ(order(), (std::vector<std::uint32_t>{7, 8}));
}

TEST_F(StripRuntimePolicyTest, ToggleFloatsTheSelectedWindowWhenNoFloatingWindowCanRejoin) {
    const struct {
        const char* name;
        bool previewFocused;
        std::function<void(mac::SimulatedMac&)> make;
    } cases[] = {
        {"focused floating window too large", true,
         [](mac::SimulatedMac& sim) {
             // At 1500 the window is wider than the viewport and cannot rejoin, so the toggle
             // falls through to the selected window although a floating one has the focus.
             sim.setWindowFrame(8, {0, 25, 1500, 400});
         }},
        {"no floating window focused", false, [](mac::SimulatedMac&) {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous pass left window 7 floating, so the strip is started and collected anew.
        // The order assertion below confirms that 7 is a member again.
        ASSERT_TRUE(start());
        collect();
        runtime.updatePolicy(rule("com.apple.Preview", StripAppDisposition::floating), nullptr, nullptr);
        executor.runUntilIdle();
        ASSERT_EQ(order(), std::vector<std::uint32_t>{7});
        c.make(sim);
        sim.setFrontmostApplication(c.previewFocused ? policyPreview : textEdit);
        tick(2);
        texts.clear();
        Access::toggleFloating(runtime);
        executor.runUntilIdle();
        EXPECT_EQ(texts.back(), appliedText);
        EXPECT_EQ(dispositionOf(7), StripAppDisposition::floating);
        EXPECT_EQ(dispositionOf(8), StripAppDisposition::floating);
        // Gives window 8 back its size, or the next pass would start with a window that is too
        // large.
        sim.setWindowFrame(8, {700, 100, 500, 500});
    }
}

TEST_F(StripRuntimePolicyTest, ToggleWithoutASelectionDoesNothing) {
    // The strip holds two windows, so index 5 points past the end and nothing is selected.
    Access::setSelectedIndex(runtime, 5);
    Access::toggleFloating(runtime);
    EXPECT_FALSE(busy());
    executor.runUntilIdle();
    EXPECT_TRUE(texts.empty());
}

// ---- Rule sets queued for this strip ----

TEST_F(StripRuntimePolicyTest, AQueuedRuleSetIsAppliedByTheTickAndThenCleared) {
    // Written straight into the runtime's queue, without a call to updatePolicy, so the tick is
    // what has to notice it and start the change.
    Access::pendingPolicy(runtime) = rule("com.apple.Preview", StripAppDisposition::floating);
    tick();
    executor.runUntilIdle();
    EXPECT_FALSE(Access::pendingPolicy(runtime));
    EXPECT_EQ(texts.back(), appliedText);
    EXPECT_EQ(frame(8), (mac::Rect{700, 100, 500, 500}));
    tick();
    EXPECT_EQ(order(), std::vector<std::uint32_t>{7}) << "membership resumes once nothing is queued";
}

TEST_F(StripRuntimePolicyTest, AQueuedRuleSetThatFailsIsRetriedNoSoonerThanASecondLater) {
    // An error on the write makes each attempt fail without sleeping, so the ticks below measure
    // only the wait between attempts.
    sim.window(8).writeError = mac::AXError::cannotComplete;
    Access::pendingPolicy(runtime) = rule("com.apple.Preview", StripAppDisposition::floating);
    tick();
    EXPECT_EQ(texts, std::vector<std::string>{failedText});
    EXPECT_TRUE(Access::pendingPolicy(runtime)) << "still queued";
    // After the first failure four ticks bring no new attempt and two more bring the second, so
    // the wait ends between the fourth and the sixth tick. Without it every tick would fail again
    // and repeat the text.
    tick(4);
    EXPECT_EQ(texts.size(), 1U);
    tick(2);
    EXPECT_EQ(texts.size(), 2U);
    EXPECT_EQ(order(), (std::vector<std::uint32_t>{7, 8})) << "nothing else happens while a rule set waits";
}

TEST_F(StripRuntimePolicyTest, AQueuedRuleSetWaitsWhileTheStripIsBusy) {
    Access::isResizing(runtime) = true;
    // The flag was set from outside, so the controls have to be published by hand for the busy
    // state to show in them.
    Access::publishControls(runtime);
    Access::pendingPolicy(runtime) = rule("com.apple.Preview", StripAppDisposition::floating);
    tick(10);
    EXPECT_TRUE(texts.empty());
    // Waiting must not count as a failed try. With no retry time set, the first tick after the
    // strip is free can apply the rules without a further delay.
    EXPECT_EQ(Access::nextPolicyAttempt(runtime), 0) << "no attempt was made";
    Access::isResizing(runtime) = false;
    Access::publishControls(runtime);
    tick();
    EXPECT_FALSE(Access::pendingPolicy(runtime));
}

TEST_F(StripRuntimePolicyTest, ANewerRuleSetQueuedDuringAnAttemptStaysQueued) {
    const auto newer = rule("com.example.notes", StripAppDisposition::excluded);
    // The workspace queues new rules while the attempt is finishing.
    runtime.onStatus = [&](const std::string& text) {
        texts.push_back(text);
        // The success text is reported before the attempt clears its queue entry, so the newer
        // rules land exactly in between.
        if (text == appliedText) Access::pendingPolicy(runtime) = newer;
    };
    Access::pendingPolicy(runtime) = rule("com.example.notes", StripAppDisposition::floating);
    tick();
    executor.runUntilIdle();
    ASSERT_EQ(texts, std::vector<std::string>{appliedText});
    // The queue may be emptied only if it still holds the rule set that was just applied; clearing
    // it regardless would lose the newer one. The single text above shows that the newer set has
    // not been tried yet.
    EXPECT_EQ(Access::pendingPolicy(runtime), newer);
}

}  // namespace
}  // namespace zorlan
