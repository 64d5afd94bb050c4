/*
 * Ties the account's phase to the life of the workspace and routes menu, Dock and launch requests
 * to it. Launch installs the menus and observers, then reads the keychain, and only after that are
 * account phases followed; they start the mode coordinator or wind it down and show the sign-in
 * window. The coordinator is made on the first call of modes(), so code that may run earlier and
 * only wants to ask tests modes_ instead. Quitting enters through terminate(), which may have to
 * wait for the coordinator, and ends once in applicationWillTerminate().
 */
#include "ZorlanApp/AppDelegate.hpp"

#include <algorithm>
#include <utility>

#include "MacPlatform/Pointer.hpp"
#include "MacPlatform/Screens.hpp"
#include "MacPlatform/System.hpp"
#include "MacPlatform/Workspace.hpp"
#include "Zorlan/Account/AccountController.hpp"
#include "Zorlan/Account/AccountViews.hpp"
#include "Zorlan/Companion/RemoteWorkspacePublisher.hpp"
#include "Zorlan/Modes/ModeCoordinator.hpp"
#include "Zorlan/Panel/OwnApplication.hpp"
#include "Zorlan/Panel/WorkspaceManager.hpp"
#include "ZorlanFoundation/Localization.hpp"
#include "ZorlanFoundation/MainExecutor.hpp"

namespace zorlan {

namespace {

using Phase = AccountController::Phase;

// Stands in for the coordinator's preparation when the coordinator is gone by the time a quit asks
// for it.
Task<void> delegateNothingToPutBack() {
    co_return;
}

}  // namespace

// Done in two steps because the menus need a reference to their host, and no shared pointer to the
// delegate exists while its constructor runs. The constructor gives them an empty host, which is
// replaced here.
std::shared_ptr<AppDelegate> AppDelegate::make(Inputs inputs) {
    auto delegate = std::shared_ptr<AppDelegate>(new AppDelegate(std::move(inputs)));
    delegate->menus_ = ProgramMenus(delegate);
    return delegate;
}

AppDelegate::AppDelegate(Inputs inputs)
    : inputs_(std::move(inputs)),
      workspaces_(inputs_.workspaces),
      account_(inputs_.account),
      menus_(std::weak_ptr<ProgramMenuHost>()) {
    // The sign-in window is made when first shown; its quit is the application's.
    signInWindow_ = std::make_unique<GateWindowController>(
        [this]() -> std::shared_ptr<GateWindow> {
            if (!inputs_.makeSignInWindow) return nullptr;
            // The weak reference is taken when the window is made, not in the constructor, where
            // it would still be empty and the window's quit would do nothing.
            return inputs_.makeSignInWindow([weak = weak_from_this()] {
                if (const auto self = weak.lock()) self->terminate();
            });
        },
        [] { OwnApplication().activate(); });
}

AppDelegate::~AppDelegate() {
    // The executor may already be gone when the delegate is destroyed, so it is asked for only if
    // there is one.
    if (signOutCheck_ && MainExecutor::hasCurrent()) MainExecutor::current().cancel(*signOutCheck_);
    // The center is set at launch, so a delegate that never launched has no observers to remove.
    if (hideCenter_)
        for (const auto token : hideObservers_) hideCenter_->removeObserver(token);
}

// The first call makes the coordinator and installs its views; later calls return the same one.
// Making it has effects of its own, so a mere question about the mode should not come through
// here.
ModeCoordinator& AppDelegate::modes() {
    if (!modes_) {
        modes_ = inputs_.makeModes(workspaces_, account_);
        if (inputs_.installModeViews) inputs_.installModeViews(*modes_);
    }
    return *modes_;
}

// ---- Launch ----

void AppDelegate::applicationDidFinishLaunching() {
    // A second call would add the hide observers again and start another restore.
    if (launched_) return;
    launched_ = true;
    if (inputs_.shell) inputs_.shell->installMenus(menus_);

    // Hiding and unhiding the application, however it was asked for, reach the panels.
    auto& center = mac::System::current().workspace().notificationCenter();
    hideCenter_ = &center;
    const auto own = mac::System::current().workspace().ownProcessIdentifier();
    for (const bool hiding : {true, false}) {
        hideObservers_.push_back(center.addObserver(
            hiding ? mac::NSWorkspaceDidHideApplicationNotification : mac::NSWorkspaceDidUnhideApplicationNotification,
            [weak = weak_from_this(), own, hiding](const mac::Notification& notification) {
                const auto self = weak.lock();
                // The workspace reports the hiding of other applications too, so anything that
                // does not carry this process's identifier is ignored.
                if (!self || !notification.application || notification.application->processIdentifier() != own)
                    return;
                if (hiding)
                    self->applicationWillHide();
                else
                    self->applicationWillUnhide();
            }));
    }

    // Closing the last panel quits the application unless a strip desktop is recorded, in which
    // case it keeps running without panels.
    workspaces_->onLastInstanceClosed = [weak = weak_from_this()] {
        const auto self = weak.lock();
        if (self && !self->stripDesktopRecorded()) self->terminate();
    };
    signedInNotice_ = account_->signedIn().connect([weak = weak_from_this()](const std::string& email) {
        const auto self = weak.lock();
        if (!self) return;
        // The notice is shown in the current panel; without one it is dropped, not kept for later.
        if (const auto current = self->workspaces_->current())
            current->operationNotice.set(OperationNotice{
                .id = Uuid::random(),
                .title = L("Вход выполнен"),
                .detail = L("Zorlan подключён к аккаунту %1$@.", email),
                .warning = false,
                .needsAutomation = false,
            });
    });
    // The keychain answers on a later turn; the phase is followed and the account started only after it has.
    restoring_ = spawn(restoreSession(weak_from_this()), "AppDelegate.restoreSession");
}

// Works from a weak reference and copies the keychain store out first, so waiting for the read
// does not keep the delegate alive. Afterwards the delegate is looked up again and may be gone.
Task<void> AppDelegate::restoreSession(std::weak_ptr<AppDelegate> weak) {
    std::shared_ptr<AccountSecretStore> keychain;
    if (const auto self = weak.lock()) keychain = self->inputs_.keychain;
    bool stored = false;
    if (keychain) {
        const auto read = co_await keychain->read(std::string(AccountSession::refreshKey));
        // A failed read counts the same as an empty one: both lead to the sign-in window.
        stored = read && read->has_value();
    }
    const auto self = weak.lock();
    if (!self) co_return;
    // A stored key is enough to start the workspace without waiting for the account. If the
    // account then turns out to be signed out, the phase handler stops the workspace again.
    if (stored)
        self->startWorkspace();
    else
        self->signInWindow_->show();
    // Followed before the account starts, so that no phase set by the start is missed.
    self->followAccount();
    self->account_->start();
}

void AppDelegate::followAccount() {
    // Shared so that the value outlives this call and is kept between phases. It begins empty and
    // equals no phase, so the first one is let through.
    auto last = std::make_shared<std::optional<Phase>>();
    accountObservation_ = account_->phase.sink([weak = weak_from_this(), last](const Phase& phase) {
        // Consecutive equal phases count once.
        if (*last == phase) return;
        *last = phase;
        if (const auto self = weak.lock()) self->phaseChanged(phase);
    });
}

void AppDelegate::startWorkspace() {
    if (workspaceRunning_) return;
    menus_.forgetStates();
    modes().start();
    // Taken from the coordinator after the start instead of simply set to true: a start that did
    // not take hold leaves it false, and the next signed-in phase tries again.
    workspaceRunning_ = modes().running.get();
}

// Reached from the account's phase changes and from the delayed sign-out check, so each branch has
// to stand being run again for the same phase. The two phases in between change nothing, and a
// running workspace goes on through them.
void AppDelegate::phaseChanged(Phase phase) {
    switch (phase) {
        case Phase::signedIn:
            // Signed in again before the sign-out could stop the workspace: the companion may act again.
            if (workspaces_->remoteWorkspace) workspaces_->remoteWorkspace->refuseNewCommands(false);
            if (signInWindow_->window) {
                // Closing the sign-in window: the window goes with the last hold on it.
                signInWindow_->window.reset();
            }
            startWorkspace();
            return;
        case Phase::signedOut: handleSignedOut(); return;
        case Phase::starting:
        case Phase::signingIn: return;
    }
}

// True while a panel is changing documents or a companion command is under way. Sign-out waits for
// this to end, and hiding the application is refused meanwhile.
bool AppDelegate::anythingBusy() const {
    for (const auto& [number, instance] : workspaces_->controllers)
        if (instance && instance->mutatingDocuments()) return true;
    return workspaces_->remoteWorkspace && workspaces_->remoteWorkspace->commandInFlight();
}

// Runs in two stages. Revoking and refusing new commands happen at once, while finishing the
// workspace waits until nothing is busy. Each retry comes through here from the top, so the first
// stage is repeated every time.
void AppDelegate::handleSignedOut() {
    // An earlier check is replaced, so at most one is pending however often sign-out is reported.
    if (signOutCheck_) {
        MainExecutor::current().cancel(*signOutCheck_);
        signOutCheck_.reset();
    }
    // Signed out before the workspace ever started: there is no coordinator to revoke, and none is made for it.
    if (modes_) modes_->revoke();
    // Only the command already running may finish; the companion starts nothing more once sign-out is asked.
    if (workspaces_->remoteWorkspace) workspaces_->remoteWorkspace->refuseNewCommands(true);
    if (anythingBusy()) {
        // Looked at again later, in whatever phase the account is in by then.
        signOutCheck_ = MainExecutor::current().schedule(signOutRetry, [weak = weak_from_this()] {
            const auto self = weak.lock();
            if (!self) return;
            // Forgotten before the phase is handled, since this check has already fired and must
            // not be cancelled as if it were pending. If the user has signed in again meanwhile,
            // the phase read here is the new one and the workspace is kept.
            self->signOutCheck_.reset();
            self->phaseChanged(self->account_->phase.get());
        });
        return;
    }
    // A sign-out that arrives before the workspace ran skips this, so no coordinator is made just
    // to be finished.
    if (workspaceRunning_) {
        workspaceRunning_ = false;
        menus_.forgetStates();
        modes().finish();
    }
    // Reached only when nothing is busy; until then the sign-in window stays away.
    signInWindow_->show();
}

// ---- Later launches, the Dock, hiding ----

void AppDelegate::externalInstanceRequest() {
    // Without a running workspace there is nothing to open a panel in, so the request leads to the
    // sign-in window. In strip mode it shows the settings instead of another panel.
    if (!workspaceRunning_) {
        signInWindow_->show();
        return;
    }
    if (modes().mode.get() == WorkspaceMode::strip) {
        showSettings(false, false);
        return;
    }
    openAnotherInstance();
}

// Returns false on every path, which tells the system that the reopening has been dealt with here.
bool AppDelegate::applicationShouldHandleReopen() {
    if (!workspaceRunning_) {
        signInWindow_->show();
        return false;
    }
    if (modes().mode.get() == WorkspaceMode::strip) {
        showSettings(false, false);
        return false;
    }
    // The pointer's position decides which panel is meant. The application is unhidden before that
    // panel is shown, and it is unhidden even when there is no panel to show.
    const auto target = workspaces_->dockTarget(mac::System::current().pointer().mouseLocation());
    if (OwnApplication own; own.isHidden()) own.unhide();
    if (target) target->showPanel();
    return false;
}

void AppDelegate::applicationWillHide() {
    workspaces_->setApplicationHidden(true);
}

void AppDelegate::applicationWillUnhide() {
    workspaces_->setApplicationHidden(false);
}

bool AppDelegate::stripDesktopRecorded() {
    // Panels exist only once the coordinator started them: without one, none was recorded in this run.
    if (!modes_) return false;
    // Either source is enough: workspaces kept in the preferences, or desktops live in this run.
    return !modes_->homePreferences().workspaces().empty() || !modes_->liveHomeSpaceIDs().empty();
}

// ---- Quitting ----

void AppDelegate::terminate() {
    if (terminated_) return;
    // A quit before the workspace started (from the sign-in window) has nothing of the coordinator's to put back:
    // none is made just to answer it, as making one reads the preference files and installs the address receiver.
    const auto answer = termination_.request(
        modes_ && modes_->running.get(), modes_ && modes_->stripRunning.get(),
        [weak = std::weak_ptr<ModeCoordinator>(modes_)]() -> Task<void> {
            // The quit holds the coordinator weakly. If it is gone, an empty task lets the quit go
            // through instead of stalling.
            if (const auto owner = weak.lock()) return owner->prepareToTerminate();
            return delegateNothingToPutBack();
        },
        [weak = weak_from_this()](bool) {
            if (const auto self = weak.lock()) self->applicationWillTerminate();
        });
    // Any other answer leaves the ending to the callback above, which runs the same method.
    if (answer == DeferredQuit::Answer::terminateNow) applicationWillTerminate();
}

void AppDelegate::applicationWillTerminate() {
    if (terminated_) return;
    // Set before the steps below, so a call that comes back in through one of them returns at
    // once.
    terminated_ = true;
    account_->stop();
    // A check left pending could still fire and handle a phase after the coordinator has finished.
    if (signOutCheck_) {
        MainExecutor::current().cancel(*signOutCheck_);
        signOutCheck_.reset();
    }
    if (modes_) modes_->finish();
    // Comes last, since nothing placed after an exit can be counted on to run.
    if (inputs_.shell) inputs_.shell->exit();
}

// ---- Menus ----

std::optional<MenuModel> AppDelegate::applicationDockMenu() {
    return menus_.dockMenu();
}

bool AppDelegate::stripMode() const {
    // Read before the coordinator exists: no coordinator, no strip.
    return modes_ && modes_->mode.get() == WorkspaceMode::strip;
}

std::vector<ProgramMenuInstance> AppDelegate::instances() const {
    std::vector<ProgramMenuInstance> result;
    for (const auto& [number, instance] : workspaces_->controllers) {
        // An entry in the map can be empty, so each one is tested before use, as in
        // anythingBusy().
        if (!instance) continue;
        result.push_back({
            .instanceID = static_cast<std::uint64_t>(instance->instanceID),
            .screenName = instance->screenName.get(),
            .panelMinimized = instance->panelMinimized.get(),
            .canMinimizePanel = instance->canMinimizePanel(),
            .mutatingDocuments = instance->mutatingDocuments(),
        });
    }
    return result;
}

std::optional<std::uint64_t> AppDelegate::currentInstance() const {
    const auto current = workspaces_->current();
    if (!current) return std::nullopt;
    return static_cast<std::uint64_t>(current->instanceID);
}

std::vector<mac::ScreenRef> AppDelegate::screens() const {
    return mac::System::current().screens().screens();
}

mac::ScreenRef AppDelegate::panelScreen() const {
    const auto current = workspaces_->current();
    if (!current || !current->panel) return nullptr;
    return current->panel->screen();
}

std::string AppDelegate::accountEmail() const {
    // Without a known address the menus get an empty string.
    return account_->email.get().value_or(std::string());
}

void AppDelegate::openAnotherInstance() {
    workspaces_->openAnotherInstance();
    // Repeated after each opening, so that the new panel is covered as well.
    installSettingsHeaders();
}

void AppDelegate::installSettingsHeaders() {
    modes().installSettingsHeaders();
}

// The coordinator shows the settings as the active desktop's mode wants them.
void AppDelegate::showSettings(bool accountSection, bool restoringPanelSelection) {
    modes().showSettings(accountSection, restoringPanelSelection);
}

void AppDelegate::hideApplication() {
    // Tested here and not left to the caller, so a request that comes while documents are changing
    // is dropped, not postponed.
    if (anythingBusy()) return;
    OwnApplication().hide();
}

void AppDelegate::perform(ProgramMenuCommand command) {
    // Looked up once for the whole command. Commands meant for a panel do nothing when there is
    // none.
    const auto current = workspaces_->current();
    switch (command) {
        case ProgramMenuCommand::showPanel:
            if (current) current->showPanel();
            return;
        case ProgramMenuCommand::minimizePanel:
            if (current) current->minimizePanel();
            return;
        case ProgramMenuCommand::openAnotherInstance: openAnotherInstance(); return;
        case ProgramMenuCommand::closeInstance:
            // With a single panel this does nothing, so the last one cannot be closed by this
            // command. A panel that is changing documents is not closed either.
            if (current && workspaces_->controllers.size() >= 2 && !current->mutatingDocuments())
                workspaces_->requestClose(*current);
            return;
        case ProgramMenuCommand::openFinder:
            if (current) current->openFinder();
            return;
        case ProgramMenuCommand::collectAllWindows:
            if (current) current->collectAllWindows();
            return;
        case ProgramMenuCommand::refresh:
            if (current) current->refresh();
            return;
        case ProgramMenuCommand::searchDocuments:
            if (current) {
                // The panel comes first, so the focus goes to a search field that is on show.
                current->showPanel();
                current->focusSearch();
            }
            return;
        case ProgramMenuCommand::settings: showSettings(false, false); return;
        case ProgramMenuCommand::account: showSettings(true, false); return;
        case ProgramMenuCommand::permissions:
            if (current) current->requestPermissions();
            return;
        case ProgramMenuCommand::permissionSettings:
            if (current) current->openPrivacy(current->permissionSettingsSection());
            return;
        case ProgramMenuCommand::hideApplication: hideApplication(); return;
        case ProgramMenuCommand::stripCollect: modes().collect(); return;
        case ProgramMenuCommand::stripPrevious: modes().navigate(-1); return;
        case ProgramMenuCommand::stripNext: modes().navigate(1); return;
        case ProgramMenuCommand::panelMode: modes().request(WorkspaceMode::panel, std::nullopt, true); return;
        case ProgramMenuCommand::showSignIn: signInWindow_->show(); return;
        case ProgramMenuCommand::about:
            if (inputs_.shell) inputs_.shell->showAbout();
            return;
        case ProgramMenuCommand::quit: terminate(); return;
    }
}

void AppDelegate::selectInstance(std::uint64_t instanceID) {
    // The identifier comes from a menu that may be older than the panels, so one that no longer
    // matches a panel is ignored.
    const auto found = workspaces_->controllers.find(static_cast<int>(instanceID));
    if (found == workspaces_->controllers.end() || !found->second) return;
    // Made current before it is shown, so commands that follow go to this panel.
    workspaces_->currentID = found->second->instanceID;
    found->second->showPanel();
}

void AppDelegate::selectDisplay(const mac::ScreenRef& screen) {
    // Both are needed: a display that is null or a missing current panel leaves everything as it
    // is.
    if (const auto current = workspaces_->current(); current && screen) current->chooseScreen(screen);
}

}  // namespace zorlan
