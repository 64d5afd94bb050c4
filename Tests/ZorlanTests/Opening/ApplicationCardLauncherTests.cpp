/*
 * Follows the opening of an application card from the click to the placed window, on a simulated
 * Mac with a clock that the tests move by hand. The launcher checks the panel's desktop and the
 * card, has the context launch the program, polls for a usable window, then claims, places and
 * registers it. It ends with an outcome, a note for the user and the number of the registered
 * window if there is one. The bundle and the panel have to be set up before an opening starts, and
 * the fake context records the requests it receives.
 */
#include "Zorlan/Opening/ApplicationCardLauncher.hpp"

#include <gtest/gtest.h>

#include "MacPlatform/PrivateSpaces.hpp"
#include "MacPlatform/Simulated/SimulatedLaunchServices.hpp"
#include "MacPlatform/Simulated/SimulatedMac.hpp"
#include "ZorlanFoundation/BackgroundExecutor.hpp"
#include "ZorlanFoundation/MainExecutor.hpp"
#include "ZorlanFoundation/ScriptedFileServices.hpp"

namespace zorlan {

// gtest finds this by argument-dependent lookup, so it has to stand in zorlan itself and not in
// the unnamed namespace below. Failed comparisons then show the outcome, note and window in
// readable form.
void PrintTo(const ApplicationCardResult& result, std::ostream* out) {
    *out << "{" << static_cast<int>(result.outcome) << ", \"" << result.note << "\", "
         << (result.registeredWindow ? std::to_string(*result.registeredWindow) : "none") << "}";
}

namespace {

using Outcome = ApplicationCardResult::Outcome;

constexpr const char* notesPath = "/Applications/Notes.app";
// The top bit is set, so passing the id through a narrower type would change it and fail the check
// in registerApplicationCard.
constexpr std::uint64_t cardID = 0x8000'0000'0000'0007;

// The panel as the launcher sees it, recording what it was asked to do.
class FakeContext final : public ApplicationCardContext {
public:
    // Keeps a reference, so the simulated Mac must outlive the context.
    explicit FakeContext(mac::SimulatedMac& sim) : sim_(sim) {}

    // Stays zero until a window has been made for the panel. The frame and the screen are looked
    // up by this number, so it must be set before an opening starts.
    std::uint32_t panelNumber = 0;
    bool pinned = false;
    bool managerGone = false;
    std::set<std::uint32_t> otherPanelWindows;  // claimed by another panel
    std::optional<mac::Rect> targetFrame = mac::Rect{320, 40, 1000, 800};
    WorkspacePreferences shownPreferences;
    // Holds the claims of the moment, while claimCount goes on counting. Together they tell a
    // claim that was taken and released from one that was never made.
    std::set<std::uint32_t> claims;
    int claimCount = 0;
    int launches = 0;
    int refreshes = 0;
    int frontOrders = 0;
    std::vector<std::uint32_t> registered;

    std::uint32_t panelWindowNumber() override { return panelNumber; }
    mac::Rect panelFrame() override { return sim_.ownWindows().frame(panelNumber); }
    mac::ScreenRef panelScreen() override { return sim_.ownWindows().screen(panelNumber); }
    void orderPanelFront() override { ++frontOrders; }
    ApplicationGroupRules applicationGroupRules() override { return {}; }
    WorkspacePreferences preferences() override { return shownPreferences; }
    bool isPinnedOnAll(std::uint64_t) override { return pinned; }
    std::optional<mac::Rect> savedSetTargetFrame() override { return targetFrame; }
    void registerApplicationCard(const AXWindowRecord& record, const SavedFileReference& file,
                                 const FileUrl&) override {
        EXPECT_EQ(file.id, cardID);
        registered.push_back(VRNAXWindowIDForTest(record));
    }
    void refresh() override { ++refreshes; }
    bool hasManager() override { return !managerGone; }
    bool belongsToAnotherInstance(std::uint32_t windowID) override { return otherPanelWindows.contains(windowID); }
    // Attempts are counted before the refusal, so claimCount includes those for windows that
    // belong to another panel.
    bool claimSavedSetWindow(std::uint32_t windowID, const std::set<std::uint32_t>&) override {
        ++claimCount;
        if (otherPanelWindows.contains(windowID)) return false;
        claims.insert(windowID);
        return true;
    }
    void releaseWindow(std::uint32_t windowID) override { claims.erase(windowID); }
    Task<mac::RunningApplicationRef> launchApplication(const FileUrl& url) override {
        ++launches;
        co_return sim_.launchBundle(url.path(), false);
    }

    // The record carries an Accessibility element and no number, so the number is found by
    // comparing elements. The search covers 50,000 to 50,009, where windows opened by a launch are
    // numbered from 50,000 on. Zero means no match and fails a test that expects a window number.
    std::uint32_t VRNAXWindowIDForTest(const AXWindowRecord& record) {
        for (std::uint32_t number = 50'000; number < 50'010; ++number)
            if (sim_.windowElement(number) == record.element) return number;
        return 0;
    }

private:
    mac::SimulatedMac& sim_;
};

// One display with desktops 101 (current) and 102; the panel on 101 at the left edge. Notes is installed (not
// running) and opens one standard window 0.3 s after its launch (window 50000).
class ApplicationCardLauncherTest : public ::testing::Test {
public:
    // Members are destroyed in reverse order, and the order here relies on that: each guard
    // follows the object it installs and is undone before that object goes, and the context is
    // released before the Mac it refers to.
    ManualExecutor executor;
    InlineBackgroundExecutor background;
    ScopedBackgroundExecutor installedBackground{background};
    mac::SimulatedMac sim;
    mac::ScopedSystem installed{sim};
    mac::SimulatedLaunchServices& services = sim.simulatedLaunchServices();
    ScriptedFileServices disk;
    ScopedFileServices installedDisk{disk};
    std::shared_ptr<FakeContext> context = std::make_shared<FakeContext>(sim);
    // Read again by the launcher through the callback made in start(), so a test can make a
    // running opening stale by clearing it.
    bool valid = true;
    SavedFileReference card;

    ApplicationCardLauncherTest() {
        sim.addDisplay(1, {0, 0, 1440, 900}).addSpace(101).addSpace(102).addFullScreenSpace(104);
        // The program is in front, as it is when its card is clicked: it may hand activation on.
        sim.addApplication(999, "com.zorlan.app", "Zorlan").setFrontmostApplication(999);
        card.id = cardID;
        card.name = "Notes.app";
        card.kind = "applications";
        // Must equal the identifier of the bundle that installNotes lays down, otherwise the card
        // is refused before any launch.
        card.applicationBundleID = "com.apple.Notes";
    }

    // The bundle is entered twice: with launch services, which start it with the given behaviour,
    // and on the scripted disk, where the launcher finds its identifier. The path is a parameter
    // so that a second copy can exist.
    void installNotes(mac::SimLaunchBehaviour behaviour = standardWindowAfter(0.3), const char* path = notesPath) {
        services.installBundle({path, "com.apple.Notes", "Notes", {}, {}}).setLaunchBehaviour(path, behaviour);
        disk.addApplication(path, "com.apple.Notes");
    }
    // The panel's window opens on the desktop that is current at this moment, so a test that wants
    // it elsewhere switches desktops first.
    void addPanel() {
        mac::OwnWindowStyle style;
        style.frame = {0, 0, 300, 900};
        context->panelNumber = sim.ownWindows().create(style);
        sim.ownWindows().orderFront(context->panelNumber);
    }

    static mac::SimWindow window(mac::Rect frame = {500, 100, 700, 500}, std::string subrole = "AXStandardWindow") {
        mac::SimWindow made;
        made.frame = frame;
        made.subrole = std::move(subrole);
        return made;
    }
    static mac::SimLaunchBehaviour standardWindowAfter(double delay) {
        mac::SimLaunchBehaviour behaviour;
        behaviour.windows = {{delay, window()}};
        return behaviour;
    }

    Task<ApplicationCardResult> start(const char* path = notesPath) {
        return spawn(
            ApplicationCardLauncher::show(card, *FileUrl::fromPath(path, true), context, [this] { return valid; }));
    }
    // Moves the clock in steps of 0.01 s and stops at the first step where the task is done, so
    // the clock then shows the finishing time to within one step. At the default 20 s it gives up
    // after 2,000 steps, and the test fails with a default result instead of reading one that is
    // not there.
    ApplicationCardResult finish(Task<ApplicationCardResult> task, double seconds = 20) {
        for (int step = 0; step < seconds * 100 && !task.isFinished(); ++step) executor.advance(0.01);
        EXPECT_TRUE(task.isFinished());
        return task.isFinished() ? *task.result() : ApplicationCardResult{};
    }
    static ApplicationCardResult failure(const char* text) { return {Outcome::failed, text, std::nullopt}; }
    // Null while no copy is running; the tests use it after a launch.
    mac::RunningApplicationRef notes() {
        const auto running = sim.workspace().runningApplications("com.apple.Notes");
        return running.empty() ? nullptr : running.front();
    }
};

TEST_F(ApplicationCardLauncherTest, ShowsTheLaunchedApplicationsWindowOnThePanelsDesktop) {
    installNotes();
    addPanel();
    const double started = executor.virtualClock().uptime();
    const auto result = finish(start());
    EXPECT_EQ(result, (ApplicationCardResult{Outcome::shown, "", 50'000}));
    EXPECT_EQ(context->launches, 1);
    EXPECT_EQ(context->registered, (std::vector<std::uint32_t>{50'000}));
    EXPECT_EQ(sim.window(50'000).frame, (mac::Rect{320, 40, 1000, 800}));
    // Space 101 is the current desktop and the one the panel is on; the window must be there and
    // on no other.
    EXPECT_EQ(sim.spacesOf(50'000), (std::vector<std::uint64_t>{101}));
    EXPECT_TRUE(notes()->isActive());
    EXPECT_EQ(context->frontOrders, 1);
    EXPECT_EQ(context->refreshes, 1);
    EXPECT_EQ(context->claimCount, 1);
    EXPECT_TRUE(context->claims.empty());  // the claim only lasts the call
    // Every Accessibility call to the application waits at most 0.15 s.
    const auto timeouts =
        sim.messagingTimeoutsSetOn(mac::Accessibility::createApplication(notes()->processIdentifier()));
    ASSERT_FALSE(timeouts.empty());
    EXPECT_FLOAT_EQ(timeouts.back(), 0.15f);
    EXPECT_GE(executor.virtualClock().uptime() - started, 0.4);  // the window came at 0.3 s, seen on the 0.4 s poll
}

TEST_F(ApplicationCardLauncherTest, AFullScreenPanelDesktopIsRefusedBeforeAnyOtherCheck) {
    installNotes();
    // Has to come before addPanel, so that the panel's window opens in the full-screen space 104.
    sim.setCurrentSpace(1, 104);
    addPanel();
    card.applicationBundleID = "com.zorlan.app";  // would fail the card checks too
    // The note tells the order of the checks: had the card been examined first, the text would be
    // the one for a program that cannot be launched.
    EXPECT_EQ(finish(start()), failure("Перейдите на обычный рабочий стол панели"));
    EXPECT_EQ(context->launches, 0);
}

TEST_F(ApplicationCardLauncherTest, CardsThatCannotBeLaunchedLaunchNothing) {
    installNotes();
    disk.addFile("/Applications/notes.txt", "text");
    disk.addApplication("/Applications/Renamed.app", "com.example.other");
    addPanel();
    // Two cases spoil the card's identifier and two the path. Renamed.app is a proper bundle, but
    // its identifier on disk is not the one the card remembers.
    const struct {
        const char* name;
        std::optional<std::string> bundleID;
        const char* path;
    } cases[] = {
        {"this program itself", "com.zorlan.app", notesPath},
        {"no bundle identifier", std::nullopt, notesPath},
        {"not an application bundle", "com.apple.Notes", "/Applications/notes.txt"},
        {"the identifier changed", "com.apple.Notes", "/Applications/Renamed.app"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        card.applicationBundleID = c.bundleID;
        EXPECT_EQ(finish(start(c.path)), failure("Не удалось запустить эту программу"));
    }
    EXPECT_EQ(context->launches, 0);
}

TEST_F(ApplicationCardLauncherTest, AnotherCopyRunningFromAnotherPathIsNamed) {
    installNotes();
    // Same identifier, second path. Launch services now know both copies, and the next step runs
    // only the one that the card does not point to.
    installNotes(standardWindowAfter(0), "/Volumes/Backup/Notes.app");
    addPanel();
    ASSERT_TRUE(sim.launchBundle("/Volumes/Backup/Notes.app", false));
    EXPECT_EQ(finish(start()), failure("Работает другая копия программы"));
}

TEST_F(ApplicationCardLauncherTest, AnAccessoryApplicationWithoutAStandardWindowIsActivatedAfterHalfASecond) {
    mac::SimLaunchBehaviour accessory;
    accessory.activationPolicy = mac::ActivationPolicy::accessory;
    // A palette and a dialog are never the card's window; the standard window comes too late.
    accessory.windows = {
        {0, window({500, 100, 99, 400})}, {0, window({500, 100, 400, 400}, "AXDialog")}, {0.7, window()}};
    installNotes(accessory);
    addPanel();
    auto task = start();
    // At 0.5 s the launcher is still waiting. With a look every 0.2 s the next one comes at 0.6 s,
    // past the half second and before the window due at 0.7 s, so the opening ends without it.
    executor.advance(0.5);
    EXPECT_FALSE(task.isFinished());
    EXPECT_EQ(finish(task), failure("Программа запущена · нет обычного окна"));
    // The program is brought to the front even though the card reports failure, since it did
    // start.
    EXPECT_TRUE(notes()->isActive());
    // Neither the window 99 points wide nor the dialog may even be claimed.
    EXPECT_EQ(context->claimCount, 0);
}

TEST_F(ApplicationCardLauncherTest, AModalWindowAsksToFinishTheDialogEvenBesideAUsableOne) {
    mac::SimLaunchBehaviour behaviour = standardWindowAfter(0);
    mac::SimWindow modal = window({600, 200, 300, 200}, "AXDialog");
    modal.modal = true;
    behaviour.windows.push_back({0, modal});  // opened after the usable window, so it is not the front one
    installNotes(behaviour);
    addPanel();
    EXPECT_EQ(finish(start()), failure("Завершите диалог программы"));
    // Activation matters here because the user has to reach the dialog that the note speaks of.
    EXPECT_TRUE(notes()->isActive());
}

TEST_F(ApplicationCardLauncherTest, AnUnusableFocusedWindowGivesWayToTheMainWindow) {
    mac::SimLaunchBehaviour behaviour;
    // The windows are numbered in opening order: 50,000, 50,001 and 50,002. The last is 80 points
    // wide, too small to be the card's window.
    behaviour.windows = {{0, window()}, {0, window({520, 120, 700, 500})}, {0, window({10, 10, 80, 300})}};
    installNotes(behaviour);
    addPanel();
    const auto app = sim.launchBundle(notesPath, false);
    // Lets the launch behaviour open its windows, which must exist before the next lines can name
    // them as focused and main.
    executor.runUntilIdle();
    // The small palette has the focus; the main window is the first one, behind the second in "AXWindows".
    sim.application(app->processIdentifier()).focusedWindow = 50'002;
    sim.application(app->processIdentifier()).mainWindow = 50'000;
    // Going by window order would give 50,001, which lies in front. Getting 50,000 shows that the
    // main window is asked for before the rest of the list.
    EXPECT_EQ(finish(start()).registeredWindow, 50'000u);
    EXPECT_EQ(context->launches, 1);  // not pinned: launched again, which answers the running copy
}

TEST_F(ApplicationCardLauncherTest, FullScreenAndOtherPanelsWindowsAreBroughtForwardOnlyForPinnedCards) {
    // Each situation appears once pinned and once not. The pinned ones count as shown but carry no
    // window number, because the window is only brought forward and never becomes the card's own.
    const struct {
        const char* name;
        bool fullScreen;
        bool otherPanel;
        bool pinned;
        ApplicationCardResult expected;
    } cases[] = {
        {"full screen, pinned", true, false, true, {Outcome::shown, "", std::nullopt}},
        {"full screen, not pinned", true, false, false, failure("Окно программы в полном экране")},
        {"another panel's, pinned", false, true, true, {Outcome::shown, "", std::nullopt}},
        {"another panel's, not pinned", false, true, false, failure("Открыто в другой панели")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new Mac for each case, since a removed framework, a running program and window 700
        // would otherwise carry over into the next. The inner guard replaces the fixture's system
        // until the pass ends.
        mac::SimulatedMac world;
        mac::ScopedSystem inWorld(world);
        world.addDisplay(1, {0, 0, 1440, 900}).addSpace(101).addSpace(102);
        // With the desktop functions, a window in full screen is on no user desktop and is never chosen; without
        // them it is.
        if (c.fullScreen) world.removeFramework(mac::kSkyLightPath);
        world.addApplication(999, "com.zorlan.app", "Zorlan").setFrontmostApplication(999);
        world.simulatedLaunchServices().installBundle({notesPath, "com.apple.Notes", "Notes", {}, {}});
        disk.addApplication(notesPath, "com.apple.Notes");
        // The fixture's context refers to the fixture's Mac, so each world needs one of its own,
        // with its own panel window.
        auto sub = std::make_shared<FakeContext>(world);
        mac::OwnWindowStyle style;
        style.frame = {0, 0, 300, 900};
        sub->panelNumber = world.ownWindows().create(style);
        world.ownWindows().orderFront(sub->panelNumber);
        sub->pinned = c.pinned;
        const auto app = world.launchBundle(notesPath, false);
        mac::SimWindow shown = window();
        // A fixed number outside the range used for launched windows, owned by the running program
        // and placed on the panel's desktop, so that only the varied condition stands in the way.
        shown.number = 700;
        shown.ownerPID = app->processIdentifier();
        shown.spaces = {101};
        world.addWindow(shown);
        if (c.fullScreen) world.setWindowFullScreen(700, true);
        if (c.otherPanel) sub->otherPanelWindows = {700};
        auto task =
            spawn(ApplicationCardLauncher::show(card, *FileUrl::fromPath(notesPath, true), sub, [] { return true; }));
        const auto result = finish(task);
        EXPECT_EQ(result, c.expected);
        // Holds in all four cases: a window in full screen or with another panel is not
        // registered, and no claim outlasts the call.
        EXPECT_TRUE(sub->registered.empty());
        EXPECT_TRUE(sub->claims.empty());
        EXPECT_EQ(sub->launches, c.pinned ? 0 : 1);  // a pinned card reuses the running copy with its window
        if (c.otherPanel && c.pinned) {
            EXPECT_EQ(world.window(700).frame, (mac::Rect{500, 100, 700, 500}));  // left where it was
        }
    }
}

TEST_F(ApplicationCardLauncherTest, AMouseButtonHeldDuringPlacementLeavesTheWindowUnregistered) {
    installNotes(standardWindowAfter(0));
    addPanel();
    // Pressed before the opening starts and never released, so placement finds the button down.
    // The value is a bit mask in which 1 is the first button.
    sim.setPressedMouseButtons(1);
    EXPECT_EQ(finish(start()), failure("Окно нельзя разместить · перенесите его через Mission Control"));
    EXPECT_TRUE(context->registered.empty());
    // The window was found and claimed, so the failure belongs to placement. The claim has to be
    // given back on this path too, or the window would stay reserved.
    EXPECT_EQ(context->claimCount, 1);
    EXPECT_TRUE(context->claims.empty());
    EXPECT_EQ(context->refreshes, 0);
}

TEST_F(ApplicationCardLauncherTest, AnApplicationThatQuitsWhileAwaitedDidNotLaunch) {
    mac::SimLaunchBehaviour quits;
    // The window is due at 1.0 s but the program quits at 0.5 s, so it never opens.
    quits.windows = {{1.0, window()}};
    quits.quitsAfter = 0.5;
    installNotes(quits);
    addPanel();
    // This text differs by one word from the one for a card that is refused before launch, so the
    // check also tells the two paths apart.
    EXPECT_EQ(finish(start()), failure("Не удалось запустить программу"));
}

TEST_F(ApplicationCardLauncherTest, AStaleOrCancelledOpeningStopsWithoutANote) {
    installNotes();
    addPanel();
    // The first opening turns stale after 0.1 s, between the launch and the window at 0.3 s. The
    // launcher has to notice that in the middle of its wait.
    auto stale = start();
    executor.advance(0.1);
    valid = false;
    EXPECT_EQ(finish(stale), (ApplicationCardResult{Outcome::stopped, "", std::nullopt}));

    // Set back so that the cancellation is the one reason for the second opening to stop. Both
    // reasons give the same result, and the empty note means that the user is told nothing.
    valid = true;
    auto cancelled = start();
    executor.advance(0.3);
    cancelled.cancel();
    EXPECT_EQ(finish(cancelled), (ApplicationCardResult{Outcome::stopped, "", std::nullopt}));
    EXPECT_TRUE(context->registered.empty());
    EXPECT_TRUE(context->claims.empty());
}

TEST_F(ApplicationCardLauncherTest, WithoutDesktopFunctionsAFrameNeverAcceptedFailsAfterTenAttempts) {
    // Without this framework the desktop functions are missing, so the launcher can do no more
    // than write the frame and try again.
    sim.removeFramework(mac::kSkyLightPath);
    mac::SimLaunchBehaviour behaviour;
    mac::SimWindow stubborn = window();
    // Writes to the window fail with this error while reads still work, so it is found and claimed
    // but cannot be placed.
    stubborn.writeError = mac::AXError::cannotComplete;
    behaviour.windows = {{0, stubborn}};
    installNotes(behaviour);
    addPanel();
    auto task = start();
    executor.runUntilIdle();  // the window opens just after the first look, so the 0.2 s poll finds it
    // The clock has not moved past the first look yet, so adding one poll interval gives the
    // moment at which the window is found and the attempts begin.
    const double found = executor.virtualClock().uptime() + ApplicationCardLauncher::pollInterval;
    const auto result = finish(task);
    EXPECT_EQ(result, failure("Окно нельзя разместить · перенесите его через Mission Control"));
    // The tolerance is one clock step of finish() with a little room for rounding. Nine or eleven
    // pauses would be off by 0.1 s and fail.
    EXPECT_NEAR(executor.virtualClock().uptime() - found, 1.0, 0.011);  // ten pauses of 0.1 s
    EXPECT_TRUE(context->claims.empty());

    // The same window accepting its frame is shown at once.
    sim.window(50'000).writeError.reset();
    context->registered.clear();
    // The program is still running with the same window, so the second opening finds 50,000 again,
    // and its success shows that the failed attempt left nothing that blocks a retry.
    EXPECT_EQ(finish(start()).outcome, Outcome::shown);
    EXPECT_EQ(sim.window(50'000).frame, (mac::Rect{320, 40, 1000, 800}));
}

}  // namespace
}  // namespace zorlan
