// The application delegate over the real workspace manager, mode coordinator and account controller, on the
// simulated Mac with a virtual clock: launch and session restore, sign-in and sign-out, later launches, the Dock
// click, hiding, the last instance closed and quitting.
#include "ZorlanApp/AppDelegate.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "MacPlatform/WindowServer.hpp"
#include "Support/MenuModelLines.hpp"
#include "Zorlan/Account/AccountController.hpp"
#include "Zorlan/Account/AccountViews.hpp"
#include "Zorlan/Companion/RemoteWorkspacePublisher.hpp"
#include "ZorlanCore/RemoteWorkspaceRelay.hpp"
#include "ZorlanCoreTests/AccountSessionFixtures.hpp"
#include "ZorlanTests/Modes/ModeCoordinatorWorld.hpp"

namespace zorlan {
namespace {

using Phase = AccountController::Phase;

// Counts what the delegate asks of the program around it. exit() just raises a counter, so a test
// goes on after a quit and can check how many times the exit was asked for and what state was left
// behind.
class DelegateTestShell final : public ApplicationShell {
public:
    int menusInstalled = 0, abouts = 0, exits = 0;
    void installMenus(ProgramMenus&) override { ++menusInstalled; }
    void showAbout() override { ++abouts; }
    void exit() override { ++exits; }
};

// Adds each request to come to the front to a counter owned by the fixture. The count therefore
// survives the window, which the delegate drops once the user has signed in.
class DelegateTestGateWindow final : public GateWindow {
public:
    explicit DelegateTestGateWindow(int& shows) : shows_(shows) {}
    void center() override {}
    void makeKeyAndOrderFront() override { ++shows_; }

private:
    // A reference, not a copy: the fixture's signInShows has to outlive the window, and several
    // windows made in one world add to the same total.
    int& shows_;
};

// A test prepares the world first (stored homes, windows, secrets), then calls launch() or
// launchSignedIn(), and from there changes the account's phase or calls the delegate. The
// factories given to the delegate capture this fixture and record into its fields, so `delegate`
// and `coordinator` are unset until a launch has needed them.
class AppDelegateTest : public ModeCoordinatorWorld {
public:
    // One store serves both the account controller and the delegate's keychain, so an item or a
    // read failure set here before the launch is met by both.
    std::shared_ptr<testing::MemorySecretStore> secrets = std::make_shared<testing::MemorySecretStore>();
    std::shared_ptr<testing::ScriptedTransport> transport = std::make_shared<testing::ScriptedTransport>();
    std::shared_ptr<AccountController> account;
    std::shared_ptr<DelegateTestShell> shell = std::make_shared<DelegateTestShell>();
    std::shared_ptr<AppDelegate> delegate;
    int signInShows = 0;
    int modeStarts = 0;  // the coordinator's `running` turning true
    // Counts calls to the factory rather than starts, so a test can show that no coordinator was
    // made at all.
    int modesMade = 0;
    // The requests to show the settings, in order, as (accountSection, restoring).
    std::vector<std::pair<bool, bool>> settingsShown;
    // The quit callback handed to the sign-in window's factory. It is empty until that factory has
    // run, so check it before calling.
    std::function<void()> quitFromSignIn;
    // Kept as a member so the watch outlasts the factory that sets it up. Being declared last, it
    // is destroyed before the counters its callback writes to.
    Subscription runningWatch;

    // Builds the process entry and the account but no delegate, which leaves a test free to
    // arrange the stored state that a launch will find.
    AppDelegateTest() {
        sim.setOwnProcess(ownPID, "com.zorlan.app");
        AccountController::Dependencies dependencies;
        dependencies.configuration = AccountConfiguration{"https://account.example.test"};
        dependencies.store = secrets;
        dependencies.transport = transport;
        account = AccountController::create(std::move(dependencies));
    }
    // The delegate goes first, while the manager, account and executor it was given still exist.
    // The account is stopped next, and the final run drains work either of them left posted before
    // the base class takes the executor away.
    ~AppDelegateTest() override {
        delegate.reset();
        account->stop();
        executor.runUntilIdle();
    }

    // Makes the delegate, tells it that launching has finished and runs the work this posts, so
    // the caller sees a settled state. No virtual time is advanced here: whatever waits on a timer
    // is still pending on return.
    AppDelegate& launch() {
        delegate = AppDelegate::make({
            .workspaces = manager,
            .account = account,
            .keychain = secrets,
            .makeModes =
                [this](std::shared_ptr<WorkspaceManager>, std::shared_ptr<AccountController>) {
                    ++modesMade;
                    // make() has to come first: the lines below read the `coordinator` it leaves
                    // in the fixture.
                    make();
                    // The watch is attached before the delegate receives the coordinator, so the
                    // very first start is counted. Changes to false are ignored: a stop followed
                    // by a restart adds one, not two.
                    runningWatch = coordinator->running.onChange([this](bool running) {
                        if (running) ++modeStarts;
                    });
                    return coordinator;
                },
            .installModeViews =
                [this](ModeCoordinator& modes) {
                    // Records the request in place of opening a window; a plain request for the
                    // mode settings arrives as {false, false}.
                    modes.onShowSettings = [this](bool accountSection, bool restoring) {
                        settingsShown.emplace_back(accountSection, restoring);
                    };
                },
            .makeSignInWindow =
                [this](std::function<void()> quit) -> std::shared_ptr<GateWindow> {
                    // Kept so that a test can quit the way the sign-in window would, without a
                    // real button to press.
                    quitFromSignIn = std::move(quit);
                    return std::make_shared<DelegateTestGateWindow>(signInShows);
                },
            .shell = shell,
        });
        // Called after `delegate` has been assigned, because the factories above can run from here
        // on and tests reach the delegate through that field.
        delegate->applicationDidFinishLaunching();
        executor.runUntilIdle();
        return *delegate;
    }
    // Launched with a stored session: the workspace runs with instance 1 on desktop 101.
    AppDelegate& launchSignedIn() {
        // The token must be in the store before launch(), which is when the delegate looks for a
        // stored session; added later, it would leave the sign-in path to run instead.
        secrets->items[std::string(AccountSession::refreshKey)] = "refresh";
        launch();
        EXPECT_TRUE(delegate->workspaceRunning());
        return *delegate;
    }
    // Fills a fresh model through the same update the real menu uses, and so can also leave a
    // state key behind for the status item. Asking for the lines is therefore not a pure read.
    std::vector<std::string> statusMenu() {
        MenuModel menu;
        delegate->menus().update(ProgramMenuKind::statusItem, menu);
        return menuLines(menu.items);
    }
};

// A hub link that never connects: enough for the delegate to find a companion link on the manager.
class SilentDelegateRelay final : public RemoteWorkspaceRelay {
public:
    // Fails at once instead of waiting, so starting a publisher on this relay leaves no connection
    // attempt hanging on the virtual clock.
    Task<RemoteRelayResult<void>> start() override {
        co_return std::unexpected(RemoteRelayError::offline("no hub in this test"));
    }
    Task<void> stop() override { co_return; }
    Task<RemoteRelayResult<std::optional<std::string>>> invoke(std::string, std::optional<std::string>) override {
        co_return std::unexpected(RemoteRelayError::offline("no hub in this test"));
    }
};

// A world of its own, for cases that each need a fresh one.
class SeparateDelegateWorld final : public AppDelegateTest {
    // testing::Test leaves TestBody pure virtual, so an empty body is what lets a case create this
    // world as a local variable. GoogleTest does not run SetUp or TearDown on such an object; its
    // setup and cleanup rest on constructors and destructors.
    void TestBody() override {}
};

// Two events could each start the workspace here: the launch finding the stored token and the
// account then reaching signedIn. Together they must give one start, one instance and one set of
// menus.
TEST_F(AppDelegateTest, AStoredSessionStartsTheModesOnceAndTheSignInIsNeverShown) {
    launchSignedIn();
    EXPECT_EQ(account->phase.get(), Phase::signedIn);
    EXPECT_EQ(modeStarts, 1) << "the account's own sign-in finds the workspace running";
    EXPECT_EQ(signInShows, 0);
    EXPECT_EQ(manager->controllers.size(), 1u);
    EXPECT_EQ(shell->menusInstalled, 1);
    EXPECT_TRUE(manager->onLastInstanceClosed);
}

TEST_F(AppDelegateTest, WithoutAStoredSessionTheSignInStartsTheWorkspace) {
    struct Case {
        const char* name;
        bool failReads;
    };
    // Each row gets its own world because the first one ends signed in with a running workspace. A
    // keychain that cannot be read must lead to the same place as an empty one: the sign-in
    // window, with no instance made.
    for (const Case& row : {Case{"nothing stored", false}, Case{"the keychain fails", true}}) {
        SCOPED_TRACE(row.name);
        SeparateDelegateWorld world;
        world.secrets->failReads = row.failReads;
        world.launch();
        EXPECT_FALSE(world.delegate->workspaceRunning());
        EXPECT_GE(world.signInShows, 1);
        EXPECT_TRUE(world.manager->controllers.empty());
        EXPECT_EQ(world.statusMenu().front(), "Войти в Zorlan…");
        EXPECT_FALSE(world.delegate->applicationDockMenu()) << "no Dock menu while signed out";

        // Reads work again before the sign-in, so the second row differs from the first just in
        // what the launch met.
        world.secrets->failReads = false;
        // Setting the phase directly skips the account's own sign-in exchange and tests the
        // delegate's answer to the change alone.
        world.account->phase.set(Phase::signedIn);
        world.executor.runUntilIdle();
        EXPECT_TRUE(world.delegate->workspaceRunning());
        EXPECT_EQ(world.modeStarts, 1);
        EXPECT_EQ(world.delegate->signInWindow().window, nullptr) << "the sign-in window is closed and dropped";
        EXPECT_EQ(world.manager->controllers.size(), 1u);
    }
}

// The panel's first cards come as soon as its start's own waits allow, after a sign-in and after its desktop leaves
// the strip alike: the first pass only starts a 0.6 s settle period, the one-second timer's pass reads the desktop,
// and the snapshot gate, unsettled by the panel reaching its desktop, takes that reading on the retry 0.3 s later.
TEST_F(AppDelegateTest, ThePanelShowsItsCardsWithinItsStartsWaitsAfterSignInAndAfterLeavingTheStrip) {
    // With the times given above, this is 1.0 + 0.3 = 1.3 s. The 0.6 s settle period passes within
    // the first second, so it adds nothing to the sum.
    constexpr double startWaits = WorkspaceController::refreshInterval + WorkspaceController::staleMembershipRetry;
    addWindow(7, {100, 100, 600, 500}, 101);
    launch();
    // The empty check comes first because at(1) needs an instance to exist, and in strip mode
    // there is none.
    const auto cardsShown = [&] { return !manager->controllers.empty() && !at(1).documents->empty(); };

    account->phase.set(Phase::signedIn);
    executor.runUntilIdle();
    ASSERT_TRUE(delegate->workspaceRunning());
    executor.advance(startWaits);
    EXPECT_TRUE(cardsShown()) << "after the sign-in";

    coordinator->request(WorkspaceMode::strip, 101, false);
    executor.advance(5);
    ASSERT_TRUE(manager->controllers.empty());
    coordinator->request(WorkspaceMode::panel, 101, false);
    // Runs the posted work without moving time, so the panel is back before the clock starts and
    // the whole startWaits is measured from its return.
    executor.runUntilIdle();
    ASSERT_EQ(manager->controllers.size(), 1u);
    executor.advance(startWaits);
    EXPECT_TRUE(cardsShown()) << "after leaving the strip";
}

TEST_F(AppDelegateTest, ASignInAnnouncesItselfInTheCurrentInstance) {
    launchSignedIn();
    // Emitted by hand while the phase stays signedIn, so the notice is shown to come from this
    // signal and not from a phase change.
    account->signedIn().emit("user@example.test");
    const auto& notice = at(1).operationNotice.get();
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->title, "Вход выполнен");
    EXPECT_EQ(notice->detail, "Zorlan подключён к аккаунту user@example.test.");
    EXPECT_FALSE(notice->warning);
}

TEST_F(AppDelegateTest, ASignOutWaitsForABusyInstanceLookingAgainEveryThreeSeconds) {
    launchSignedIn();
    // Builds the menu once so that a state key exists; without it, the check near the end that the
    // key is gone would prove nothing.
    EXPECT_FALSE(statusMenu().empty());
    ASSERT_TRUE(delegate->menus().stateKey(ProgramMenuKind::statusItem));
    // Marks instance 1 as busy, which is what makes the sign-out wait.
    at(1).closingDocuments.set(true);
    const int shownBefore = signInShows;

    // The epoch changes whenever the coordinator's earlier permissions are revoked, so comparing
    // it before and after shows whether a check ran even though the workspace itself stays up.
    auto epoch = coordinator->lifecycleEpoch();
    account->phase.set(Phase::signedOut);
    executor.runUntilIdle();
    EXPECT_NE(coordinator->lifecycleEpoch(), epoch) << "revoked at once";
    EXPECT_TRUE(delegate->workspaceRunning());
    EXPECT_EQ(manager->controllers.size(), 1u);
    EXPECT_EQ(signInShows, shownBefore);

    epoch = coordinator->lifecycleEpoch();
    // Stops just short of the retry: with a period of 3.0 s this is +2.9 s, where the epoch must
    // be unchanged, and the further 0.1 s reaches the check itself.
    executor.advance(AppDelegate::signOutRetry - 0.1);
    EXPECT_EQ(coordinator->lifecycleEpoch(), epoch);
    executor.advance(0.1);
    EXPECT_NE(coordinator->lifecycleEpoch(), epoch) << "the check at +3.0 s revokes again";
    EXPECT_TRUE(delegate->workspaceRunning());

    at(1).closingDocuments.set(false);
    // The sign-out is looked at again one full period after the last check, at +6.0 s, and this
    // time finds the instance idle.
    executor.advance(AppDelegate::signOutRetry);
    executor.runUntilIdle();
    EXPECT_FALSE(delegate->workspaceRunning());
    EXPECT_FALSE(*coordinator->running) << "finished";
    EXPECT_TRUE(manager->controllers.empty());
    EXPECT_GT(signInShows, shownBefore);
    // Checked before statusMenu() is called again, since that call updates the menu and could
    // record a new key.
    EXPECT_FALSE(delegate->menus().stateKey(ProgramMenuKind::statusItem)) << "menu states emptied";
    EXPECT_EQ(statusMenu().front(), "Войти в Zorlan…");
}

TEST_F(AppDelegateTest, WhileASignOutWaitsTheCompanionStartsNothingNew) {
    launchSignedIn();
    // The callbacks are left empty and the relay stays offline: the case needs a publisher on the
    // manager just to read whether it refuses commands.
    manager->remoteWorkspace = RemoteWorkspacePublisher::make({
        .manager = manager,
        .installationID = Uuid::random(),
        .relay = std::make_shared<SilentDelegateRelay>(),
        .accessHint = {},
        .statusChanged = {},
        .iconRenderer = {},
    });
    EXPECT_FALSE(manager->remoteWorkspace->refusingNewCommands());
    at(1).closingDocuments.set(true);
    account->phase.set(Phase::signedOut);
    executor.runUntilIdle();
    ASSERT_TRUE(delegate->workspaceRunning()) << "the sign-out waits";
    ASSERT_TRUE(manager->remoteWorkspace);
    EXPECT_TRUE(manager->remoteWorkspace->refusingNewCommands());

    // Signing in again while the sign-out is still waiting withdraws it, and the companion has to
    // accept commands once more. The instance is kept busy until after that check, so the sign-out
    // cannot complete in between.
    account->phase.set(Phase::signedIn);
    executor.runUntilIdle();
    ASSERT_TRUE(manager->remoteWorkspace);
    EXPECT_FALSE(manager->remoteWorkspace->refusingNewCommands());
    at(1).closingDocuments.set(false);
    // The manager's pointer is cleared before stop() runs, while the returned pointer keeps the
    // publisher alive to the end of the statement. Advancing the clock afterwards lets work begun
    // by stop() finish before teardown.
    std::exchange(manager->remoteWorkspace, nullptr)->stop();
    executor.advance(10);
}

TEST_F(AppDelegateTest, SigningInAgainBeforeTheNextCheckKeepsTheWorkspace) {
    launchSignedIn();
    at(1).collectingWindows.set(true);
    account->phase.set(Phase::signedOut);
    executor.runUntilIdle();
    // The order matters: the phase returns to signedIn before the instance becomes idle. The check
    // at the end of the period then meets an idle instance but no sign-out to carry out. A
    // modeStarts of 1 also rules out a stop followed by a restart.
    account->phase.set(Phase::signedIn);
    at(1).collectingWindows.set(false);
    executor.advance(AppDelegate::signOutRetry);
    executor.runUntilIdle();
    EXPECT_TRUE(delegate->workspaceRunning());
    EXPECT_EQ(manager->controllers.size(), 1u);
    EXPECT_EQ(modeStarts, 1);
}

// The clock is not advanced, so the stop has to come from the first check and not from a retry
// three seconds later.
TEST_F(AppDelegateTest, AnIdleSignOutStopsTheWorkspaceAtOnce) {
    launchSignedIn();
    account->phase.set(Phase::signedOut);
    executor.runUntilIdle();
    EXPECT_FALSE(delegate->workspaceRunning());
    EXPECT_TRUE(manager->controllers.empty());
    EXPECT_GE(signInShows, 1);
}

TEST_F(AppDelegateTest, ALaterLaunchOpensWhatFitsTheState) {
    launch();
    // Taken after the launch, which has already shown the sign-in window itself; the later check
    // is for exactly one more showing.
    const int shown = signInShows;
    delegate->externalInstanceRequest();
    EXPECT_EQ(signInShows, shown + 1) << "signed out: the sign-in window";

    account->phase.set(Phase::signedIn);
    executor.runUntilIdle();
    delegate->externalInstanceRequest();
    executor.runUntilIdle();
    EXPECT_EQ(numbers(), (std::vector<int>{1, 2})) << "panel mode: a further instance";
    EXPECT_TRUE(settingsShown.empty());
}

TEST_F(AppDelegateTest, ALaterLaunchOnAStripDesktopOpensTheModeSettings) {
    // Records desktop 101 on display 1 as a strip desktop. This has to precede the launch, so that
    // the coordinator starts in strip mode, with no panel instance.
    storeHomes({key(1, 101)});
    launchSignedIn();
    ASSERT_EQ(*coordinator->mode, WorkspaceMode::strip);
    delegate->externalInstanceRequest();
    EXPECT_EQ(settingsShown, (std::vector<std::pair<bool, bool>>{{false, false}}));
    EXPECT_TRUE(manager->controllers.empty());
}

TEST_F(AppDelegateTest, TheDockClickFollowsTheState) {
    // A strip desktop on display 2 keeps the program running once the panel on display 1 has closed.
    storeHomes({key(2, 201)});
    launch();
    const int shown = signInShows;
    // On macOS, false tells the system that the application has dealt with the reopen itself and
    // that no default handling is wanted.
    EXPECT_FALSE(delegate->applicationShouldHandleReopen());
    EXPECT_EQ(signInShows, shown + 1) << "signed out: the sign-in window";

    account->phase.set(Phase::signedIn);
    executor.runUntilIdle();
    ASSERT_EQ(manager->controllers.size(), 1u);
    ASSERT_EQ(*coordinator->mode, WorkspaceMode::panel) << "the pointer is on display 1";
    // Closes the one panel so that the Dock click below meets a running workspace with no
    // instance. Without the strip desktop stored above, this close would quit the program.
    manager->requestClose(at(1));
    ASSERT_TRUE(manager->controllers.empty());
    ASSERT_FALSE(delegate->terminated());

    // Hidden with no instance: unhidden, nothing else.
    sim.setApplicationHidden(ownPID, true);
    executor.runUntilIdle();
    EXPECT_FALSE(delegate->applicationShouldHandleReopen());
    executor.runUntilIdle();
    EXPECT_FALSE(sim.workspace().runningApplication(ownPID)->isHidden());
    EXPECT_TRUE(manager->controllers.empty());
    EXPECT_TRUE(settingsShown.empty());
}

TEST_F(AppDelegateTest, TheDockClickInStripModeOpensTheSettings) {
    storeHomes({key(1, 101)});
    launchSignedIn();
    EXPECT_FALSE(delegate->applicationShouldHandleReopen());
    EXPECT_EQ(settingsShown, (std::vector<std::pair<bool, bool>>{{false, false}}));
}

// Chosen while its display shows another desktop, what shows the panel brings the panel's desktop back into view
// with the panel key and in front, as a Mac shows the desktop of a window its active application brings forward.
TEST_F(AppDelegateTest, ShowingThePanelFromAnotherDesktopBringsItsDesktopIntoView) {
    launchSignedIn();
    addWindow(61, {100, 100, 600, 400}, 102);  // TextEdit comes forward on desktop 102
    // The window number is read once and used for all the cases, so they also show that the
    // existing panel is brought back rather than replaced by a new one.
    const std::uint32_t panel = panelNumber(1);
    const struct {
        const char* name;
        std::function<void()> choose;
    } cases[] = {
        {"«Показать панель» in the status item's menu", [&] { delegate->perform(ProgramMenuCommand::showPanel); }},
        {"«Поиск документов…»", [&] { delegate->perform(ProgramMenuCommand::searchDocuments); }},
        {"the Dock tile",
         [&] {
             sim.setFrontmostApplication(ownPID);  // a Mac activates the program before it asks it to reopen
             delegate->applicationShouldHandleReopen();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous case ended on desktop 101, so each one moves display 1 away again. The
        // assertions below confirm that TextEdit is in front and the panel out of view before
        // anything is chosen.
        sim.switchDesktopByUser(1, 102);
        executor.runUntilIdle();
        ASSERT_EQ(sim.workspace().frontmostApplication()->processIdentifier(), textEdit);
        ASSERT_FALSE(sim.ownWindows().isOnActiveSpace(panel));

        sim.interactWithApplication(ownPID);
        c.choose();
        executor.runUntilIdle();
        EXPECT_EQ(sim.display(1).currentSpace, 101u);
        // Only the panel's own display may switch: display 2 must still be on its desktop 201.
        EXPECT_EQ(sim.display(2).currentSpace, 201u);
        EXPECT_EQ(sim.workspace().frontmostApplication()->processIdentifier(), ownPID);
        EXPECT_TRUE(sim.ownWindows().isKey(panel));
        EXPECT_TRUE(sim.isOnScreen(panel));
        // The window list runs from front to back, so its first entry is the frontmost window. It
        // is checked for being non-empty first, because front() on an empty array is undefined.
        const auto onScreen = sim.windowServer().copyWindowInfo(mac::kCGWindowListOptionOnScreenOnly, 0);
        ASSERT_TRUE(onScreen && !onScreen->asArray()->empty());
        EXPECT_EQ(onScreen->asArray()->front().asDictionary()->find(mac::kCGWindowNumber)->uint32Value(), panel)
            << "the panel in front";
    }
}

TEST_F(AppDelegateTest, HidingTheApplicationHidesEveryPanel) {
    launchSignedIn();
    sim.setApplicationHidden(ownPID, true);
    executor.runUntilIdle();
    EXPECT_TRUE(at(1).applicationHidden);
    sim.setApplicationHidden(ownPID, false);
    executor.runUntilIdle();
    EXPECT_FALSE(at(1).applicationHidden);
}

TEST_F(AppDelegateTest, HidingFromTheMenuWaitsForEveryInstanceToBeIdle) {
    launchSignedIn();
    at(1).openingSavedSet.set(true);
    delegate->perform(ProgramMenuCommand::hideApplication);
    executor.runUntilIdle();
    EXPECT_FALSE(sim.workspace().runningApplication(ownPID)->isHidden());
    at(1).openingSavedSet.set(false);
    // The command is given a second time after the instance becomes idle; the test does not count
    // on the refused request being remembered.
    delegate->perform(ProgramMenuCommand::hideApplication);
    executor.runUntilIdle();
    EXPECT_TRUE(sim.workspace().runningApplication(ownPID)->isHidden());
}

TEST_F(AppDelegateTest, TheLastInstanceClosedQuitsUnlessAStripDesktopIsRecorded) {
    {
        SeparateDelegateWorld world;
        world.launchSignedIn();
        world.manager->requestClose(world.at(1));
        // No executor run comes between the close and this check, so the exit must be reached
        // within requestClose() itself.
        EXPECT_EQ(world.shell->exits, 1) << "no strip desktop: quits";
        EXPECT_TRUE(world.delegate->terminated());
    }
    {
        // A strip desktop on display 2 keeps the program running when the panel on display 1 closes.
        SeparateDelegateWorld world;
        world.storeHomes({world.key(2, 201)});
        world.launchSignedIn();
        ASSERT_EQ(world.manager->controllers.size(), 1u);
        world.manager->requestClose(world.at(1));
        EXPECT_EQ(world.shell->exits, 0);
    }
}

TEST_F(AppDelegateTest, QuittingInPanelModeOrBeforeAnyStartEndsAtOnce) {
    {
        SeparateDelegateWorld world;
        world.launch();
        // Calling an empty std::function throws, so the callback is asserted before it is used.
        ASSERT_TRUE(world.quitFromSignIn) << "the sign-in window was made with the application's quit";
        world.quitFromSignIn();
        EXPECT_EQ(world.shell->exits, 1);
        // Quitting with nothing to put back takes the direct path, and the deferred quit is left
        // untouched.
        EXPECT_FALSE(world.delegate->deferredQuit().started());
        EXPECT_EQ(world.modesMade, 0) << "no mode coordinator is made just to sign out or to answer a quit";
    }
    {
        SeparateDelegateWorld world;
        world.launchSignedIn();
        world.delegate->perform(ProgramMenuCommand::quit);
        EXPECT_EQ(world.shell->exits, 1);
        EXPECT_FALSE(*world.coordinator->running) << "finished on the way out";
    }
}

TEST_F(AppDelegateTest, QuittingFromTheStripWaitsUntilItsWindowsAreBack) {
    storeHomes({key(1, 101)});
    addWindow(7, {100, 100, 400, 300}, 101);
    launchSignedIn();
    // Confirms that the strip is really running; otherwise the quit would end at once and the wait
    // would go untested.
    ASSERT_TRUE(*coordinator->stripRunning);

    delegate->terminate();
    EXPECT_TRUE(delegate->deferredQuit().started());
    EXPECT_EQ(shell->exits, 0) << "terminate later";
    delegate->terminate();
    EXPECT_EQ(shell->exits, 0) << "a second request starts nothing";

    // Returning the strip's windows takes virtual time, so the clock has to move before the
    // deferred quit replies. The exit count must then be 1, although terminate() was called twice.
    settle(1.0);
    executor.advance(2.0);
    executor.runUntilIdle();
    EXPECT_TRUE(delegate->deferredQuit().replied());
    EXPECT_EQ(shell->exits, 1);
    EXPECT_FALSE(*coordinator->stripRunning);
}

TEST_F(AppDelegateTest, TheMenusShowThePanelShapeForTheRunningWorkspace) {
    launchSignedIn();
    const auto lines = statusMenu();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "Показать панель");
    EXPECT_EQ(std::ranges::count(lines, "Экземпляры Zorlan ▸"), 0);

    delegate->perform(ProgramMenuCommand::openAnotherInstance);
    executor.runUntilIdle();
    ASSERT_EQ(manager->controllers.size(), 2u);
    MenuModel status;
    // The update answers true when it has rebuilt the menu, so the added instance must count as a
    // change of state for the status item.
    ASSERT_TRUE(delegate->menus().update(ProgramMenuKind::statusItem, status)) << "a second instance rebuilds";
    const auto dock = delegate->applicationDockMenu();
    ASSERT_TRUE(dock);
    EXPECT_EQ(dock->items.size(), 4u) << "two panels, a separator and «Открыть ещё один экземпляр»";

    // Choosing the first panel in the Dock menu makes it current.
    manager->currentID = 2;
    ASSERT_TRUE(dock->items[0].action);
    dock->items[0].action();
    EXPECT_EQ(manager->currentID, 1);
}

TEST_F(AppDelegateTest, CloseThisInstanceDuringABatchDoesNothing) {
    launchSignedIn();
    delegate->perform(ProgramMenuCommand::openAnotherInstance);
    executor.runUntilIdle();
    ASSERT_EQ(manager->controllers.size(), 2u);
    // The busy flag goes on the current instance, the one «close this instance» applies to. The
    // request is dropped without a quit or a close, so both instances remain.
    manager->current()->closingDocuments.set(true);
    delegate->perform(ProgramMenuCommand::closeInstance);
    executor.runUntilIdle();
    EXPECT_EQ(manager->controllers.size(), 2u);
}

}  // namespace
}  // namespace zorlan
