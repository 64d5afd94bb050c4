#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "MacPlatform/NotificationCenter.hpp"
#include "Zorlan/Account/AccountController.hpp"
#include "Zorlan/Program/DeferredQuit.hpp"
#include "Zorlan/Program/ProgramMenus.hpp"
#include "ZorlanFoundation/Signal.hpp"
#include "ZorlanFoundation/Task.hpp"

namespace zorlan {

class AccountSecretStore;
class GateWindow;
class GateWindowController;
class ModeCoordinator;
class WorkspaceManager;

// What the delegate needs of the application object around it: showing its menus, the About panel, and ending the
// event loop once a quit has been accepted.
class ApplicationShell {
public:
    virtual ~ApplicationShell() = default;
    // Shows the main menu and the status item; both fill themselves through `menus` just before they open.
    virtual void installMenus(ProgramMenus& menus) = 0;
    virtual void showAbout() = 0;
    // The quit is accepted: the event loop ends.
    virtual void exit() = 0;
};

// The application's composition root and its answers to the system: it owns the workspace manager and the sign-in
// window controller, makes the mode coordinator on first use, builds the menus and the status item at launch,
// starts the workspace when a session is stored or the account signs in, stops it on sign-out once nothing is busy,
// serves later launches, the Dock click and hiding, and defers a quit while a strip session puts its windows back.
// Always owned by a shared_ptr (`make`): everything it hands out holds it weakly. Main thread only.
class AppDelegate final : public ProgramMenuHost, public std::enable_shared_from_this<AppDelegate> {
public:
    // How often a sign-out looks again whether a panel instance or a companion command is still busy.
    static constexpr double signOutRetry = 3.0;

    struct Inputs {
        std::shared_ptr<WorkspaceManager> workspaces;  // required
        std::shared_ptr<AccountController> account;     // required
        // Where the account keeps its refresh token; none or a failed read: no stored session.
        std::shared_ptr<AccountSecretStore> keychain;
        // Makes the mode coordinator over the manager and the account (on first use).
        std::function<std::shared_ptr<ModeCoordinator>(std::shared_ptr<WorkspaceManager>,
                                                       std::shared_ptr<AccountController>)>
            makeModes;
        // Called on a coordinator once it is made (the mode views themselves come in its own inputs).
        std::function<void(ModeCoordinator&)> installModeViews;
        // Makes the sign-in window; its "Выйти из Zorlan" quits through `quit`.
        std::function<std::shared_ptr<GateWindow>(std::function<void()> quit)> makeSignInWindow;
        std::shared_ptr<ApplicationShell> shell;  // required
    };

    static std::shared_ptr<AppDelegate> make(Inputs inputs);
    ~AppDelegate() override;
    AppDelegate(const AppDelegate&) = delete;
    AppDelegate& operator=(const AppDelegate&) = delete;

    // ---- The system's calls ----

    // The launch, once this copy is known to be the first: menus, status item, the last-instance and sign-in
    // handlers, the session restore from the keychain, the account's phase followed, the account started.
    void applicationDidFinishLaunching();
    // A later launch asked this copy to open another panel.
    void externalInstanceRequest();
    // A click on the Dock tile; never opens anything of its own (always false).
    bool applicationShouldHandleReopen();
    void applicationWillHide();
    void applicationWillUnhide();
    // The ordinary quit request (the "Выйти из Zorlan" items, the sign-in window's link, the last instance closed):
    // quits at once, or once the strip's windows are back.
    void terminate();
    void applicationWillTerminate();
    // The Dock tile's menu; none while the workspace is stopped.
    std::optional<MenuModel> applicationDockMenu();

    void startWorkspace();

    // ---- What the rest of the application and tests read ----

    WorkspaceManager& workspaces() const { return *workspaces_; }
    // Made on first read.
    ModeCoordinator& modes();
    GateWindowController& signInWindow() const { return *signInWindow_; }
    ProgramMenus& menus() { return menus_; }
    const DeferredQuit& deferredQuit() const { return termination_; }
    bool terminated() const { return terminated_; }

    // ---- ProgramMenuHost ----

    bool workspaceRunning() const override { return workspaceRunning_; }
    bool stripMode() const override;
    std::vector<ProgramMenuInstance> instances() const override;
    std::optional<std::uint64_t> currentInstance() const override;
    std::vector<mac::ScreenRef> screens() const override;
    mac::ScreenRef panelScreen() const override;
    std::string accountEmail() const override;
    void perform(ProgramMenuCommand command) override;
    void selectInstance(std::uint64_t instanceID) override;
    void selectDisplay(const mac::ScreenRef& screen) override;

private:
    explicit AppDelegate(Inputs inputs);

    void phaseChanged(AccountController::Phase phase);
    void handleSignedOut();
    bool anythingBusy() const;
    void showSettings(bool accountSection, bool restoringPanelSelection);
    // The instances' settings headers (the mode picker), once a further instance has opened.
    void installSettingsHeaders();
    void openAnotherInstance();
    void hideApplication();
    bool stripDesktopRecorded();
    static Task<void> restoreSession(std::weak_ptr<AppDelegate> weak);
    void followAccount();

    Inputs inputs_;
    std::shared_ptr<WorkspaceManager> workspaces_;
    std::shared_ptr<AccountController> account_;
    std::shared_ptr<ModeCoordinator> modes_;
    std::unique_ptr<GateWindowController> signInWindow_;
    ProgramMenus menus_;
    bool workspaceRunning_ = false;
    bool launched_ = false;
    bool terminated_ = false;
    DeferredQuit termination_;
    Subscription accountObservation_;
    Subscription signedInNotice_;
    ScopedTask restoring_;
    std::optional<TimerId> signOutCheck_;
    mac::NotificationCenter* hideCenter_ = nullptr;
    std::vector<mac::NotificationObserverToken> hideObservers_;
};

}  // namespace zorlan
