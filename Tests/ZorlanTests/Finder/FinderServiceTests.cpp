/*
 * Checks how FinderService brings up a Finder window for a panel, using a simulated Mac, scripted
 * file services and an executor whose time the tests move by hand. A test prepares windows and
 * faults, calls show or shown, and reads results, where nullopt means success and a string is the
 * message for the user. A usable visible window is raised and, if a folder is given, pointed at it
 * by script; otherwise a script creates a window. When a desktop is given, the new window must
 * also be confirmed there before a deadline.
 */
#include "Zorlan/Finder/FinderService.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "MacPlatform/Simulated/SimulatedFinder.hpp"
#include "MacPlatform/Simulated/SimulatedMac.hpp"
#include "ZorlanFoundation/BackgroundExecutor.hpp"
#include "ZorlanFoundation/Logger.hpp"
#include "ZorlanFoundation/MainExecutor.hpp"
#include "ZorlanFoundation/ScriptedFileServices.hpp"

namespace zorlan {
namespace {

using Result = std::optional<std::string>;

// Display 1 (1440 × 900: desktops 101 current, 102, full-screen 104) with Finder running, and folders on disk.
class FinderWorld : public ::testing::Test {
public:
    // Time passes here when a test advances it, so waits of several seconds cost nothing. Members
    // are destroyed in reverse order, so the scoped installers below go before the objects they
    // refer to.
    ManualExecutor executor;
    InlineBackgroundExecutor background;
    ScopedBackgroundExecutor installedBackground{background};
    mac::SimulatedMac sim;
    mac::ScopedSystem installed{sim};
    ScriptedFileServices files;
    ScopedFileServices installedFiles{files};
    LogCapture logs;
    static constexpr std::int32_t finderPID = 50;
    const mac::Rect screen{0, 0, 1440, 900};
    // The fractions are deliberate: a creating script carries rounded edges, so comparing a window
    // with this exact frame shows whether it was set again after the script.
    const mac::Rect frame{260.5, 140.25, 900, 650};
    // Collects the results of a test in order of arrival, so a request that answers twice is
    // noticed. Loops over cases must clear it before the next call of shown, which expects exactly
    // one entry.
    std::vector<Result> results;
    // Read through the fixture when the service asks whether its context still holds, so a change
    // made after show has returned still affects the running request.
    bool valid = true;

    FinderWorld() {
        sim.addDisplay(1, {0, 0, 1440, 900}).addSpace(101).addSpace(102).addFullScreenSpace(104);
        sim.addApplication(finderPID, "com.apple.finder", "Finder");
        // The program is in front, as when the user clicks its panel; only then may it hand the focus to Finder.
        sim.addApplication(999, "com.zorlan.app", "Zorlan");
        sim.setFrontmostApplication(999);
        files.addDirectory("/tmp/a\"b\\c");
        files.addDirectory("/Users/a/Docs");
        // Uses the single code point for é; a later case answers with the decomposed spelling of
        // the same folder.
        files.addDirectory("/Users/a/Caf\u00e9");
        files.addApplication("/Applications/Pages.app", "com.apple.iWork.Pages");
        files.addDirectory("/Applications/Pages.app/Contents/Resources");
        // Lets a script answer with a different path that leads to the same folder as
        // /Users/a/Docs.
        files.addSymlink("/Users/a/Link", "/Users/a/Docs");
    }

    mac::SimulatedFinder& finder() { return sim.simulatedFinder(); }

    // Starts a request without running the executor, for tests that step in halfway. No space
    // means no desktop to confirm the window on, and no folder means that no particular folder was
    // asked for.
    void show(std::optional<std::uint64_t> space, std::optional<std::string> folder = std::nullopt,
              std::optional<mac::Rect> at = std::nullopt) {
        FinderService::show(at.value_or(frame), screen, space,
                            folder ? FileUrl::fromPath(*folder, true) : std::nullopt, [this] { return valid; },
                            [this](Result result) { results.push_back(std::move(result)); });
    }
    // Runs the request to its end and gives its one result.
    Result shown(std::optional<std::uint64_t> space, std::optional<std::string> folder = std::nullopt,
                 std::optional<mac::Rect> at = std::nullopt) {
        show(space, std::move(folder), at);
        // Ten seconds is longer than the wait of about eight seconds for a new window, so a
        // request that gives up has also answered by then.
        executor.advance(10);
        EXPECT_EQ(results.size(), 1u);
        EXPECT_FALSE(FinderService::actionInProgress());
        return results.empty() ? Result("no result") : results.front();
    }

    // Puts a window straight into the simulation without a script, so finder().sources() still
    // counts only what the service sent.
    void addFinderWindow(std::uint32_t number, mac::Rect at, std::string title = "Docs",
                         std::vector<std::uint64_t> spaces = {101}, std::int32_t pid = finderPID) {
        mac::SimWindow window;
        window.number = number;
        window.ownerPID = pid;
        window.spaces = std::move(spaces);
        window.title = std::move(title);
        window.frame = at;
        sim.addWindow(window);
    }
    // The number under which the tests find a window made by the creating script. They remove that
    // window or use a fresh simulated Mac before expecting the number again.
    std::uint32_t newWindow() const { return 9001; }
};

// The exact text expected for a new window, compared character by character. The target arrives
// already quoted and escaped, and bounds lists left, top, right and bottom rather than a size.
std::string createScript(const std::string& target, const std::string& bounds) {
    return "tell application \"Finder\"\n"
           "    set zorlanWindow to make new Finder window to " + target + "\n"
           "    set bounds of zorlanWindow to {" + bounds + "}\n"
           "    set index of zorlanWindow to 1\n"
           "    activate\n"
           "    return id of zorlanWindow\n"
           "end tell";
}

TEST_F(FinderWorld, CreatesAWindowWithTheEscapedFolderAndRoundedBounds) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Edges are rounded, not sizes. In the first case the right edge is 260.5 + 900 = 1160.5,
    // which becomes 1161, and the bottom is 790.25, which becomes 790. In the second, -0.5 and 0.5
    // become -1 and 1, while the right edge 99.5 becomes 100, so a width of 100 turns into 101 and
    // a height of 99.5 into 99.
    const struct {
        const char* name;
        std::optional<std::string> folder;
        mac::Rect at;
        std::optional<std::string> script;  // none: refused before Finder is asked
        Result result;
        mac::Rect windowFrame;  // where the script put the new window
    } cases[] = {
        {"folder with a quote and a backslash", "/tmp/a\"b\\c", {260.5, 140.25, 900, 650},
         createScript("(POSIX file \"/tmp/a\\\"b\\\\c\" as alias)", "261, 140, 1161, 790"), std::nullopt,
         {261, 140, 900, 650}},
        {"home, halves away from zero", std::nullopt, {-0.5, 0.5, 100, 99.5},
         createScript("home", "-1, 1, 100, 100"), std::nullopt, {-1, 1, 101, 99}},
        {"NaN edge", std::nullopt, {nan, 0, 900, 650}, std::nullopt, "Finder не удалось открыть.", {}},
        {"edge beyond a million points", std::nullopt, {0, 0, 1'000'001, 650}, std::nullopt,
         "Finder не удалось открыть.", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        results.clear();
        // The list of scripts grows over the whole test, so a case is judged by what it added.
        const std::size_t before = finder().sources().size();
        EXPECT_EQ(shown(std::nullopt, c.folder, c.at), c.result);
        const auto sources = finder().sources();
        if (c.script) {
            ASSERT_EQ(sources.size(), before + 1);
            EXPECT_EQ(sources.back(), *c.script);
            // Without a desktop the window counts as shown once the script succeeds; nothing moved it.
            EXPECT_EQ(sim.window(newWindow()).frame, c.windowFrame);
            EXPECT_EQ(finder().target(newWindow()), c.folder.value_or("home"));
            // Leaves no Finder window behind, so the next case starts from the same state and can
            // expect the same number.
            sim.removeWindow(newWindow());
        } else {
            EXPECT_EQ(sources.size(), before);
        }
    }
}

TEST_F(FinderWorld, ASecondRequestIsRefusedWhileTheFirstRuns) {
    show(std::nullopt);
    EXPECT_TRUE(FinderService::actionInProgress());
    // This refusal arrives inside the call, before the executor has run, so it is the first entry
    // although the request came second.
    show(std::nullopt, "/Users/a/Docs");
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0], "Finder уже открывается. Попробуйте ещё раз.");
    EXPECT_TRUE(FinderService::actionInProgress());

    executor.runUntilIdle();
    ASSERT_EQ(results.size(), 2u);
    // The first request is unharmed by the refusal and still ends in success. The single script
    // shows that the second one never reached Finder.
    EXPECT_EQ(results[1], std::nullopt);
    EXPECT_FALSE(FinderService::actionInProgress());
    EXPECT_EQ(finder().sources().size(), 1u);
}

TEST_F(FinderWorld, RefusesFoldersItCannotShowAndAStaleContext) {
    // A package itself is refused as a folder, yet a directory inside one is accepted. The last
    // case names a good folder, so its refusal comes from the context alone.
    const struct {
        const char* name;
        std::string folder;
        bool contextValid;
        Result result;
    } cases[] = {
        {"an application bundle", "/Applications/Pages.app", true,
         "Папка недоступна. Найдите её заново через меню карточки."},
        {"a folder that is not there", "/Users/a/Gone", true,
         "Папка недоступна. Найдите её заново через меню карточки."},
        {"a folder inside a package", "/Applications/Pages.app/Contents/Resources", true, std::nullopt},
        {"the panel moved", "/Users/a/Docs", false, "Рабочий стол панели изменился. Откройте Finder ещё раз."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        results.clear();
        // Set before the request starts, so the early context check answers. Losing the context
        // later, while a script runs, gives a different message, tested separately below.
        valid = c.contextValid;
        EXPECT_EQ(shown(std::nullopt, c.folder), c.result);
    }
}

TEST_F(FinderWorld, TellsWhyTheCreatingScriptFailed) {
    // The error number picks the message, and the log carries it. An error without a number is
    // logged as code 1, while a missing script object gives a shorter message and no log line.
    const struct {
        const char* name;
        mac::SimFinderScriptFault fault;
        Result result;
        std::optional<std::string> log;
    } cases[] = {
        {"Automation refused", {.errorNumber = -1743}, "Разрешите управление Finder в настройках «Автоматизация».",
         "Finder creation failed. code=-1743"},
        {"another number", {.errorNumber = -10000}, "Finder не удалось открыть. Попробуйте ещё раз.",
         "Finder creation failed. code=-10000"},
        {"no number", {.errorNumber = std::nullopt}, "Finder не удалось открыть. Попробуйте ещё раз.",
         "Finder creation failed. code=1"},
        {"no script object", {.noScriptObject = true, .errorNumber = std::nullopt}, "Finder не удалось открыть.", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        results.clear();
        auto fault = c.fault;
        // The fault is used up by this case; otherwise it would also strike the next one. The copy
        // is needed because the table is const.
        fault.times = 1;
        finder().addFault(fault);
        const std::size_t lines = logs.messages("Finder").size();
        EXPECT_EQ(shown(101), c.result);
        const auto messages = logs.messages("Finder");
        if (c.log) {
            ASSERT_EQ(messages.size(), lines + 1);
            EXPECT_EQ(messages.back(), *c.log);
        } else {
            EXPECT_EQ(messages.size(), lines);
        }
    }
}

TEST_F(FinderWorld, ContextLostWhileTheScriptRanWinsOverItsOutcome) {
    finder().addFault({.errorNumber = -1743});
    show(101);
    // The request began in a valid context, and the script is set to fail with the Automation
    // error. The context message must still win, since advice about a script is of no use once the
    // panel has moved.
    valid = false;
    executor.runUntilIdle();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0], "Рабочий стол панели изменился. Повторите открытие Finder.");
}

TEST_F(FinderWorld, PlacesTheNewWindowOnThePanelDesktop) {
    // In each case the window must end on desktop 101, wherever and however late Finder makes it.
    // An answer of 4242 matches no window here, and the text "9001" is not accepted as a number
    // although its digits are right, so the window has to be recognised by being newly focused and
    // near the requested frame.
    const struct {
        const char* name;
        double delay;
        std::optional<std::vector<std::uint64_t>> spaces;
        std::optional<mac::AEDescriptor> answer;
    } cases[] = {
        {"on the active desktop", 0, std::nullopt, std::nullopt},
        {"after a while", 0.35, std::nullopt, std::nullopt},
        {"on another ordinary desktop", 0, std::vector<std::uint64_t>{102}, std::nullopt},
        {"number unknown, the focused window new and near", 0, std::nullopt, mac::AEDescriptor::int32(4242)},
        {"an answer that is no number", 0, std::nullopt, mac::AEDescriptor::text("9001")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        mac::SimulatedMac world;
        // Replaces the fixture's simulated Mac for this case. From here on, sim and finder() still
        // mean the fixture's own one, so the checks must go through world.
        mac::ScopedSystem local(world);
        world.addDisplay(1, {0, 0, 1440, 900}).addSpace(101).addSpace(102).addFullScreenSpace(104);
        world.addApplication(finderPID, "com.apple.finder", "Finder");
        world.addApplication(999, "com.zorlan.app", "Zorlan");
        world.setFrontmostApplication(999);
        world.simulatedFinder().createDelay = c.delay;
        world.simulatedFinder().createSpaces = c.spaces;
        world.simulatedFinder().createResult = c.answer;
        results.clear();
        EXPECT_EQ(shown(101), std::nullopt);
        EXPECT_EQ(world.spacesOf(newWindow()), (std::vector<std::uint64_t>{101}));
        // The exact fractional frame, not the script's rounded 261, 140, so the service has set
        // the frame again after finding the window.
        EXPECT_EQ(world.window(newWindow()).frame, frame);
    }
}

TEST_F(FinderWorld, NeverAcceptsAWindowOnAFullScreenSpaceOrOnTwoDesktops) {
    // The second list contains the wanted desktop 101, but a window that is on 102 as well does
    // not count as placed there.
    for (const auto& spaces : {std::vector<std::uint64_t>{104}, std::vector<std::uint64_t>{101, 102}}) {
        mac::SimulatedMac world;
        mac::ScopedSystem local(world);
        world.addDisplay(1, {0, 0, 1440, 900}).addSpace(101).addSpace(102).addFullScreenSpace(104);
        world.addApplication(finderPID, "com.apple.finder", "Finder");
        world.addApplication(999, "com.zorlan.app", "Zorlan");
        world.setFrontmostApplication(999);
        world.simulatedFinder().createSpaces = spaces;
        results.clear();
        const double start = executor.clock().uptime();
        show(101);
        // Brackets the deadline: there is no answer yet at 7.95 seconds, and the failure is there
        // at 8.05. A change to the wait in the service has to move both steps.
        executor.advance(7.95);
        EXPECT_TRUE(results.empty());
        executor.advance(0.1);
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results[0], "Не удалось подтвердить новое окно Finder. Повторите открытие.");
        EXPECT_NEAR(executor.clock().uptime() - start, 8.05, 1e-9);
        EXPECT_FALSE(FinderService::actionInProgress());
    }
}

TEST_F(FinderWorld, ReusesTheWindowItsElementNamesEvenWhenTheFramesAreAlike) {
    // Frames alone could not tell these two apart. Their elements still report window numbers,
    // which is what makes this a reuse and not the ambiguous case tested below.
    addFinderWindow(70, {200, 100, 900, 650});
    addFinderWindow(71, {200, 100, 900, 650});
    EXPECT_EQ(shown(101), std::nullopt);
    EXPECT_TRUE(finder().sources().empty());
    EXPECT_EQ(logs.messages("Finder"), (std::vector<std::string>{"Existing Finder window raised via Accessibility."}));
    EXPECT_EQ(FinderService::focusedWindow()->id, 70u);
}

TEST_F(FinderWorld, FinderWindowElementsAreReadWithTheShortTimeOutOfTheirApplication) {
    // The time-outs differ by purpose, and are checked on the window element itself: one set on
    // the application element would not show up here.
    const struct {
        const char* name;
        std::function<void(FinderWorld&)> read;
        double timeout;
    } cases[] = {
        {"choosing a window to show", [](FinderWorld& world) { (void)world.shown(101); }, 0.25},
        {"the focused window", [](FinderWorld&) { (void)FinderService::focusedWindow(); }, 0.2},
        {"a window by its number", [](FinderWorld&) { (void)FinderService::window(70); }, 0.35},
    };
    addFinderWindow(70, {200, 100, 900, 650});
    const mac::AXUIElement window{finderPID, sim.window(70).elementObject};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        results.clear();
        c.read(*this);
        const auto set = sim.messagingTimeoutsSetOn(window);  // the last few, newest last
        ASSERT_FALSE(set.empty());
        // The newest entry belongs to the read just made. The tolerance is there because values
        // such as 0.2 and 0.35 have no exact binary form and change slightly when narrowed to a
        // float.
        EXPECT_NEAR(set.back(), c.timeout, 1e-6);
    }
}

TEST_F(FinderWorld, MakesNoWindowWhenTheVisibleOnesCannotBeToldApart) {
    addFinderWindow(70, {200, 100, 900, 650});
    addFinderWindow(71, {200, 100, 900, 650});
    // Without numbers the service is left with the frames, and those are equal. It then reports
    // the doubt instead of adding a third window.
    sim.window(70).windowNumberError = mac::AXError::failure;
    sim.window(71).windowNumberError = mac::AXError::failure;
    EXPECT_EQ(shown(101), "Finder уже открыт здесь, но его окно не удалось однозначно определить. Новое окно не создано.");
    EXPECT_TRUE(finder().sources().empty());
    EXPECT_EQ(logs.messages("Finder"),
              (std::vector<std::string>{"Finder window match is ambiguous; no window created."}));
}

TEST_F(FinderWorld, CreatesWhenNoVisibleFinderWindowCounts) {
    // Visible windows that must not be reused. In the last case the centre lies at 1000 + 900 / 2
    // = 1450, just beyond the right edge of the screen at 1440, although much of the window is on
    // it.
    const struct {
        const char* name;
        mac::Rect at;
        std::vector<std::uint64_t> spaces;
    } cases[] = {
        {"smaller than 100 points", {200, 100, 99, 650}, {101}},
        {"on another desktop", {200, 100, 900, 650}, {102}},
        {"centre on another screen", {1000, 100, 900, 650}, {101}},
    };
    std::uint32_t number = 70;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        results.clear();
        addFinderWindow(number, c.at, "Docs", c.spaces);
        finder().createSpaces = std::vector<std::uint64_t>{101};
        EXPECT_EQ(shown(std::nullopt), std::nullopt);
        // One script per case: window numbers 70, 71 and 72 go with totals of 1, 2 and 3.
        EXPECT_EQ(finder().sources().size(), std::size_t(number - 69));
        sim.removeWindow(number++);
        sim.removeWindow(newWindow());
    }
}

TEST_F(FinderWorld, OneUnreadableFinderProcessAsksForAccessibility) {
    addFinderWindow(70, {200, 100, 900, 650});
    // A second Finder process that does not answer. Window 70 of the first is perfectly usable,
    // but with one process unread the service cannot know the full set of windows, so it asks for
    // access.
    sim.addApplication(51, "com.apple.finder", "Finder");
    sim.application(51).unresponsive = true;
    EXPECT_EQ(shown(101), "Разрешите «Универсальный доступ», чтобы показать открытое окно Finder.");
    EXPECT_EQ(logs.messages("Finder"), (std::vector<std::string>{"Finder AX read failed. code=-25204"}));
}

TEST_F(FinderWorld, PointsAVisibleWindowAtTheFolder) {
    // Success depends on the path Finder reports back, not merely on the script running. The path
    // is compared as a folder: the trailing slash, a symbolic link and decomposed Unicode make no
    // difference, while the parent folder or a number is a failure.
    const struct {
        const char* name;
        std::string folder;
        std::optional<mac::AEDescriptor> answer;
        std::optional<std::int64_t> error;
        Result result;
    } cases[] = {
        {"Finder's own answer", "/Users/a/Docs", std::nullopt, std::nullopt, std::nullopt},
        {"answered through a symbolic link", "/Users/a/Docs", mac::AEDescriptor::text("/Users/a/Link/"), std::nullopt,
         std::nullopt},
        {"answered in decomposed Unicode", "/Users/a/Caf\u00e9", mac::AEDescriptor::text("/Users/a/Cafe\u0301/"),
         std::nullopt, std::nullopt},
        {"another folder", "/Users/a/Docs", mac::AEDescriptor::text("/Users/a/"), std::nullopt,
         "Папку не удалось открыть в Finder. Попробуйте ещё раз."},
        {"an answer that is no text", "/Users/a/Docs", mac::AEDescriptor::int32(7), std::nullopt,
         "Папку не удалось открыть в Finder. Попробуйте ещё раз."},
        {"Automation refused", "/Users/a/Docs", std::nullopt, -1743,
         "Разрешите управление Finder в настройках «Автоматизация»."},
        {"another error", "/Users/a/Docs", std::nullopt, -1728,
         "Папку не удалось открыть в Finder. Попробуйте ещё раз."},
    };
    addFinderWindow(70, {200, 100, 900, 650});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        results.clear();
        // With no value the simulated Finder answers for itself; otherwise this replaces the path
        // it would return.
        finder().retargetResult = c.answer;
        if (c.error) finder().addFault({.script = mac::SimFinderScriptFault::Script::retarget, .errorNumber = c.error,
                                        .times = 1});
        EXPECT_EQ(shown(101, c.folder), c.result);
        // The script names the window by number and is recorded even when it is made to fail, so
        // its text can be checked in the error cases too.
        EXPECT_EQ(finder().sources().back(),
                  "tell application \"Finder\"\n"
                  "    set zorlanWindow to window id 70\n"
                  "    set target of zorlanWindow to (POSIX file \"" + c.folder + "\" as alias)\n"
                  "    return POSIX path of (target of zorlanWindow as alias)\n"
                  "end tell");
    }
}

TEST_F(FinderWorld, ASheetStopsRetargetingButNotRaising) {
    addFinderWindow(70, {200, 100, 900, 650});
    // An open sheet blocks a change of folder before any script is sent. Raising the same window
    // without a folder is still allowed.
    sim.addChild(70, "AXSheet");
    EXPECT_EQ(shown(101, "/Users/a/Docs"), "Сначала завершите диалог Finder.");
    EXPECT_TRUE(finder().sources().empty());
    results.clear();
    EXPECT_EQ(shown(101), std::nullopt);
}

TEST_F(FinderWorld, AWindowThatCannotBeRaisedIsReported) {
    addFinderWindow(70, {200, 100, 900, 650});
    sim.window(70).writeError = mac::AXError::cannotComplete;
    EXPECT_EQ(shown(101), "Окно Finder сейчас недоступно. Попробуйте ещё раз.");
    EXPECT_EQ(logs.messages("Finder"), (std::vector<std::string>{"Finder AX raise failed. code=-25204"}));

    // The first failure must be cleared, or the second request would stop at it again and never
    // get as far as the refused activation. Both end in the same message.
    sim.window(70).writeError.reset();
    sim.application(finderPID).refusesActivation = true;
    results.clear();
    EXPECT_EQ(shown(101), "Окно Finder сейчас недоступно. Попробуйте ещё раз.");
}

}  // namespace
}  // namespace zorlan
