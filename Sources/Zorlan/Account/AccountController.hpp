#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "MacPlatform/NotificationCenter.hpp"
#include "Zorlan/Account/AccountConnectionMonitor.hpp"
#include "Zorlan/Account/LoopbackCallbackServer.hpp"
#include "ZorlanCore/AccountAccess.hpp"
#include "ZorlanCore/AccountSession.hpp"
#include "ZorlanFoundation/MainExecutor.hpp"
#include "ZorlanFoundation/Published.hpp"
#include "ZorlanFoundation/Task.hpp"

namespace zorlan {

// The application's one account object: it owns the account session and turns it into observable state (signed in
// or not, the e-mail, whether the service can be reached, the last server failure, a busy flag, one user message),
// keeps that state current (at start, every 1800 s, after a wake, when the network returns, on timed recovery),
// runs the browser sign-in and the sign-out, and hands the companion link its access token. Main thread only;
// create it with `create()`: its tasks, timer and observers hold it weakly.
class AccountController final : public AccountAccess, public std::enable_shared_from_this<AccountController> {
public:
    enum class Phase { starting, signedOut, signingIn, signedIn };

    // Everything the controller reaches outside itself.
    struct Dependencies {
        AccountConfiguration configuration = AccountConfiguration::production();
        std::shared_ptr<AccountSecretStore> store;
        std::shared_ptr<AccountTransport> transport;
        // None: a new AccountConnectionMonitor.
        std::shared_ptr<AccountConnectionMonitoring> connectionMonitor;
        std::vector<double> recoveryDelays;
        // The system's preferred languages, read when the return page is chosen.
        std::function<std::vector<std::string>()> preferredLanguages;
        // Opens an address in the default browser; false when the system could not.
        std::function<bool(const std::string& url)> openURL;
        // Brings this application to the front, ignoring other applications.
        std::function<void()> activateApplication;
        // The workspace's notification centre (its wake notification); none observes no wake.
        mac::NotificationCenter* workspaceNotifications = nullptr;
        // A new listener for each browser sign-in; none returned counts as a listener that could not start.
        std::function<std::shared_ptr<LoopbackCallbackServer>()> makeListener = LoopbackCallbackServer::create;
        // The Info dictionary's "CFBundleShortVersionString" and "CFBundleVersion".
        std::optional<std::string> shortVersion;
        std::optional<std::string> bundleVersion;
    };

    static constexpr double statusInterval = 1800;
    static constexpr double browserTimeout = 900;
    static constexpr double revalidationBound = 35;

    // Reads one text of the program's Info dictionary: none for a key it lacks or that holds no text.
    using InfoText = std::function<std::optional<std::string>(std::string_view key)>;

    static std::shared_ptr<AccountController> create(Dependencies dependencies);
    // What the program's controller is made of: the production service (or a local one that
    // ZORLAN_ACCOUNT_BASE_URL names), the keychain "ru.zorlan.app.account", the Qt transport, the system's path
    // monitor, delays 15, 30 and 60 s, the platform's browser, activation and wake, and the version texts of `info`.
    static Dependencies programDependencies(const InfoText& info);
    // The program's Info dictionary, which `shared()` reads; the entry sets it before the controller is first used.
    static void setProgramInfo(InfoText info);
    // The program's controller, made from `programDependencies` on first use.
    static AccountController& shared();
    ~AccountController() override;
    AccountController(const AccountController&) = delete;
    AccountController& operator=(const AccountController&) = delete;

    // Observable state.
    Published<Phase> phase{Phase::starting, "AccountController.phase"};
    Published<std::optional<std::string>> email;
    Published<std::optional<double>> checkedAt;  // seconds since 1970
    Published<bool> offline{false};
    Published<std::optional<int>> serverError;
    Published<bool> busy{false, "AccountController.busy"};
    Published<std::optional<std::string>> message;

    const AccountConfiguration& configuration() const { return configuration_; }
    AccountSession& session() const { return *session_; }
    const std::vector<double>& recoveryDelays() const { return recoveryDelays_; }
    const std::optional<Uuid>& accountID() const { return accountID_; }
    // The host shown in texts that name the service's web site.
    std::string host() const;

    void start();
    void stop();
    // Reads the installation id as a launch would; changes nothing and sends nothing.
    void prepareLaunch();
    Task<void> refresh(bool bootstrap, bool showsProgress);
    void refreshIfSignedIn();
    void signOut();
    std::optional<std::string> connectionText() const;

    // The account as the rest of the program sees it.
    bool isSignedIn() const override { return phase.get() == Phase::signedIn; }
    const Signal<std::string>& signedIn() const override { return signedIn_; }
    const Signal<>& signedOut() const override { return signedOut_; }
    bool remoteAccessAllowed() const override;
    Task<AccountResult<std::string>> remoteAccessToken() override;
    Task<AccountResult<Uuid>> installationID() override { return session_->installationID(); }
    std::string baseURL() const override { return configuration_.baseURL; }
    Task<bool> revalidateRemoteAccess() override;

    // Browser sign-in. `from` is the window the request comes from; the flow does not use it.
    void signIn(const void* from, bool selectAccount);
    void cancelSignIn();
    const std::shared_ptr<LoopbackCallbackServer>& loopback() const { return loopback_; }

    // "short (build)", "short", or none, from the Info dictionary's two version texts.
    static std::optional<std::string> applicationVersion(const std::optional<std::string>& shortVersion,
                                                         const std::optional<std::string>& bundleVersion);

private:
    explicit AccountController(Dependencies dependencies);

    void setPhase(Phase value);
    void setBusy(bool value);
    void forgetAccount();
    void cancelRecovery();
    void connectionChanged(bool available);
    void drainConnectionRefresh();
    void scheduleRecovery();
    void recordSuccess();
    void endRefresh(std::uint64_t generation, bool showsProgress);
    std::string culture() const;
    // Started as tasks of their own: they check that the controller still exists before touching it.
    Task<void> decideFirstPhase(std::weak_ptr<AccountController> weak);
    Task<void> runSignIn(std::weak_ptr<AccountController> weak, bool selectAccount);
    static Task<void> refreshWeakly(std::weak_ptr<AccountController> weak);
    Task<void> finishSignIn(LoopbackCallbackServer::Callback callback, AuthorizationRequest request, Phase previous);

    AccountConfiguration configuration_;
    std::shared_ptr<AccountSecretStore> secrets_;
    std::shared_ptr<AccountSession> session_;
    std::shared_ptr<AccountConnectionMonitoring> connectionMonitor_;
    std::vector<double> recoveryDelays_;
    std::function<std::vector<std::string>()> preferredLanguages_;
    std::function<bool(const std::string&)> openURL_;
    std::function<void()> activateApplication_;
    mac::NotificationCenter* workspaceNotifications_ = nullptr;
    std::function<std::shared_ptr<LoopbackCallbackServer>()> makeListener_;
    std::optional<std::string> appVersion_;

    std::optional<Uuid> accountID_;
    std::optional<bool> networkAvailable_;
    AnyTask recoveryTask_;
    std::size_t recoveryAttempt_ = 0;
    bool pendingConnectionRefresh_ = false;
    bool refreshingStatus_ = false;
    bool needsBootstrap_ = true;
    std::uint64_t sessionGeneration_ = 0;
    bool started_ = false;
    TimerId timer_ = 0;
    std::vector<mac::NotificationObserverToken> observers_;
    std::shared_ptr<LoopbackCallbackServer> loopback_;
    Signal<std::string> signedIn_{"AccountController.signedIn"};
    Signal<> signedOut_{"AccountController.signedOut"};
};

std::string toString(AccountController::Phase phase);

}  // namespace zorlan
