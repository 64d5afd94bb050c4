/*
 * Keeps the account state a user sees (phase, email, busy, offline, message) in step with the
 * session and the server. start() picks the first phase from the saved session; after that,
 * connection reports, wake notifications, a repeating timer and a recovery wait lead to refresh(),
 * which stores the answer or the failure. Browser sign-in goes through a loopback listener and
 * ends in the same refresh. Coroutines hold the controller weakly and lock it again after a wait
 * before touching members. sessionGeneration_ rises on sign-in, sign-out and stop, so answers that
 * belong to an earlier session are dropped.
 */
#include "Zorlan/Account/AccountController.hpp"

#include <QLocale>

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "MacPlatform/System.hpp"
#include "Zorlan/Account/KeychainAccountStore.hpp"
#include "Zorlan/Account/QtAccountTransport.hpp"
#include "ZorlanFoundation/Localization.hpp"

namespace zorlan {

namespace {

// The texts below reach the user through `message`, passed through L() where they are set.
constexpr const char* endedSessionMessage =
    "Сеанс Zorlan завершён на сервере (выход, смена пароля или отзыв). Войдите снова.";
constexpr const char* signedOutMessage = "Вы вышли из аккаунта на этом Mac. Документы и настройки Zorlan не изменились.";
constexpr const char* notPreparedMessage = "Не удалось подготовить вход. Попробуйте ещё раз.";
constexpr const char* browserFailedMessage = "Не удалось открыть браузер для входа.";
constexpr const char* browserTimedOutMessage = "Вход не завершён в браузере. Нажмите «Войти» ещё раз.";
constexpr const char* invalidRedirectMessage = "Сайт вернул некорректный ответ. Вход не выполнен.";
constexpr const char* rejectedMessage = "Сайт не подтвердил вход. Попробуйте ещё раз.";

// checkedAt and the start time in revalidateRemoteAccess both come from here; they are compared
// with each other, so they must share one clock.
double wallNow() { return MainExecutor::current().clock().wallClock(); }

// Runs `action` when it goes, also when a flow unwinds through a cancelled wait.
template <typename Action>
class ScopeExit {
public:
    explicit ScopeExit(Action action) : action_(std::move(action)) {}
    ~ScopeExit() { action_(); }
    // A copy would run the action a second time.
    ScopeExit(const ScopeExit&) = delete;
    ScopeExit& operator=(const ScopeExit&) = delete;

private:
    Action action_;
};

}  // namespace

std::string toString(AccountController::Phase phase) {
    switch (phase) {
        case AccountController::Phase::starting: return "starting";
        case AccountController::Phase::signedOut: return "signedOut";
        case AccountController::Phase::signingIn: return "signingIn";
        case AccountController::Phase::signedIn: return "signedIn";
    }
    // Reached only by a value outside the enumeration.
    return "starting";
}

// "2.1" and "345" give "2.1 (345)"; "2.1" alone stays "2.1". Without a short version there is no
// text, even when a bundle version is known.
std::optional<std::string> AccountController::applicationVersion(const std::optional<std::string>& shortVersion,
                                                                 const std::optional<std::string>& bundleVersion) {
    if (!shortVersion) return std::nullopt;
    if (bundleVersion) return *shortVersion + " (" + *bundleVersion + ")";
    return shortVersion;
}

AccountController::AccountController(Dependencies dependencies)
    : configuration_(std::move(dependencies.configuration)),
      secrets_(std::move(dependencies.store)),
      connectionMonitor_(std::move(dependencies.connectionMonitor)),
      preferredLanguages_(std::move(dependencies.preferredLanguages)),
      openURL_(std::move(dependencies.openURL)),
      activateApplication_(std::move(dependencies.activateApplication)),
      workspaceNotifications_(dependencies.workspaceNotifications),
      makeListener_(std::move(dependencies.makeListener)),
      appVersion_(applicationVersion(dependencies.shortVersion, dependencies.bundleVersion)) {
    // Expiries run on the continuous clock (the session's default), which keeps counting while the Mac sleeps.
    session_ = std::make_shared<AccountSession>(configuration_, std::move(dependencies.transport), secrets_);
    // Past this point the monitor is not null, so start, stop and the destructor use it unchecked.
    if (!connectionMonitor_) connectionMonitor_ = std::make_shared<AccountConnectionMonitor>();
    // Zero and negative delays become 0.01 s, so a failing server is not asked again in a loop
    // without a pause.
    for (const double delay : dependencies.recoveryDelays) recoveryDelays_.push_back(std::max(delay, 0.01));
    // scheduleRecovery takes size() - 1 as its last index, which would wrap around on an empty
    // list.
    if (recoveryDelays_.empty()) recoveryDelays_.push_back(60);
}

// The controller must be owned by a shared_ptr: its callbacks and coroutines start from
// weak_from_this(), which is empty under other ownership, and they would then quietly do nothing.
std::shared_ptr<AccountController> AccountController::create(Dependencies dependencies) {
    return std::shared_ptr<AccountController>(new AccountController(std::move(dependencies)));
}

AccountController::~AccountController() {
    recoveryTask_.cancel();
    // The shared controller is a static and may be destroyed after the main executor has gone,
    // hence the test before cancelling.
    if (timer_ != 0 && MainExecutor::hasCurrent()) MainExecutor::current().cancel(timer_);
    // The notification centre is held as a plain pointer, so it has to outlive the controller.
    if (workspaceNotifications_)
        for (const auto token : observers_) workspaceNotifications_->removeObserver(token);
    if (started_) connectionMonitor_->cancel();
}

namespace {

// Holds what setProgramInfo stores until shared() reads it. Being a local static, it is ready on
// first use, whatever the order in which other statics are built.
AccountController::InfoText& programInfo() {
    static AccountController::InfoText info;
    return info;
}

}  // namespace

AccountController::Dependencies AccountController::programDependencies(const InfoText& info) {
    Dependencies dependencies;
    // A developer may point the program at a local test service; `resolve` takes only loopback http.
    const char* override = std::getenv("ZORLAN_ACCOUNT_BASE_URL");
    // An unset variable and an empty one both pass nullopt.
    dependencies.configuration =
        AccountConfiguration::resolve(override && *override ? std::optional<std::string>(override) : std::nullopt);
    dependencies.store = std::make_shared<KeychainAccountStore>(KeychainAccountStore::defaultService);
    dependencies.transport = std::make_shared<QtAccountTransport>();
    dependencies.recoveryDelays = {15, 30, 60};
    // The languages are read at each call, so a later sign-in can follow a changed system setting.
    dependencies.preferredLanguages = [] {
        std::vector<std::string> languages;
        for (const auto& language : QLocale::system().uiLanguages()) languages.push_back(language.toStdString());
        return languages;
    };
    // The platform's browser: the desktop's opener on the host, a recorded (and perhaps followed) address on the
    // simulated Mac.
    dependencies.openURL = [](const std::string& url) { return mac::System::current().workspace().openURL(url); };
    // Called after a successful sign-in, when the browser is likely to be in front of the program.
    dependencies.activateApplication = [] {
        auto& workspace = mac::System::current().workspace();
        if (auto own = workspace.runningApplication(workspace.ownProcessIdentifier()))
            own->activate(mac::NSApplicationActivateIgnoringOtherApps);
    };
    dependencies.workspaceNotifications = &mac::System::current().workspace().notificationCenter();
    // Without an info source both versions stay unset, and applicationVersion then gives nothing
    // to bootstrap with.
    if (info) {
        dependencies.shortVersion = info("CFBundleShortVersionString");
        dependencies.bundleVersion = info("CFBundleVersion");
    }
    return dependencies;
}

// Must be called before the first shared(): the controller is built once from the info stored at
// that moment, and a later call does not reach it.
void AccountController::setProgramInfo(InfoText info) {
    programInfo() = std::move(info);
}

AccountController& AccountController::shared() {
    static const std::shared_ptr<AccountController> controller = create(programDependencies(programInfo()));
    return *controller;
}

// A base address that does not parse or has no host is given back whole, so the messages built
// from it still name something.
std::string AccountController::host() const {
    const auto url = UrlComponents::parse(configuration_.baseURL);
    return url && url->host ? *url->host : configuration_.baseURL;
}

std::string AccountController::culture() const {
    return AccountConfiguration::culture(preferredLanguages_ ? preferredLanguages_() : std::vector<std::string>{});
}

// ---- State changes with their observers ----

void AccountController::setPhase(Phase value) {
    // Recovery and owed refreshes belong to a signed-in session only.
    if (value != Phase::signedIn) {
        pendingConnectionRefresh_ = false;
        cancelRecovery();
    }
    // The old phase is read before the assignment. signedOut_ therefore goes out only on a direct
    // step from signedIn to signedOut: neither a first launch without a session nor a failed
    // sign-in, which comes from signingIn, emits it.
    const bool wasSignedIn = phase.get() == Phase::signedIn;
    phase = value;
    if (wasSignedIn && value == Phase::signedOut) signedOut_.emit();
}

void AccountController::setBusy(bool value) {
    busy = value;
    // A connection refresh that came due while busy was put off by drainConnectionRefresh; the end
    // of the busy state is where it gets its next chance.
    if (!value) drainConnectionRefresh();
}

void AccountController::cancelRecovery() {
    recoveryTask_.cancel();
    // An empty handle tells scheduleRecovery, through isValid(), that no wait is pending and a new
    // one may be planned.
    recoveryTask_ = AnyTask();
}

// Clears what belongs to one account but leaves phase and message to the caller. Callers run it
// before setPhase(signedOut), so whoever reacts to the new phase no longer finds the old email.
// needsBootstrap_ goes back to true so that the next session starts with a bootstrap.
void AccountController::forgetAccount() {
    pendingConnectionRefresh_ = false;
    cancelRecovery();
    recoveryAttempt_ = 0;
    needsBootstrap_ = true;
    serverError = std::nullopt;
    email = std::nullopt;
    offline = false;
    checkedAt = std::nullopt;
    accountID_.reset();
}

// ---- Lifecycle ----

void AccountController::start() {
    // Once the first phase has been decided, start() does nothing, also after stop().
    if (phase.get() != Phase::starting || started_) return;
    started_ = true;
    // The monitor, the notification centre and the executor keep these callbacks; strong
    // references in them would keep the controller alive.
    const std::weak_ptr<AccountController> weak = weak_from_this();
    // A report that arrives before the first phase is decided just sets networkAvailable_, which
    // recordSuccess and scheduleRecovery consult later.
    connectionMonitor_->start([weak](bool available) {
        if (auto self = weak.lock()) self->connectionChanged(available);
    });
    (void)spawn(decideFirstPhase(weak), "AccountController.start");
    if (workspaceNotifications_)
        observers_.push_back(
            workspaceNotifications_->addObserver(mac::NSWorkspaceDidWakeNotification, [weak](const mac::Notification&) {
                if (auto self = weak.lock()) self->refreshIfSignedIn();
            }));
    timer_ = MainExecutor::current().scheduleRepeating(statusInterval, [weak] {
        if (auto self = weak.lock()) self->refreshIfSignedIn();
    });
}

Task<void> AccountController::decideFirstPhase(std::weak_ptr<AccountController> weak) {
    // Members may be touched only after the lock succeeds, since the task can begin when the
    // controller is already gone.
    const auto session = weak.lock() ? session_ : nullptr;
    if (!session) co_return;
    const bool saved = co_await session->hasSavedSession();
    // A stop() during the read leaves the phase as it was.
    if (!weak.lock() || !started_) co_return;
    if (saved) {
        // The phase comes first because refresh() returns at once unless signed in.
        setPhase(Phase::signedIn);
        co_await refresh(true, true);
    } else {
        forgetAccount();
        setPhase(Phase::signedOut);
    }
}

// Ends the watching but not the session: phase and email stay. A refresh already under way runs to
// its end, but the raised generation makes it drop its result and plan no recovery.
void AccountController::stop() {
    started_ = false;
    ++sessionGeneration_;
    pendingConnectionRefresh_ = false;
    cancelRecovery();
    connectionMonitor_->cancel();
    if (timer_ != 0) MainExecutor::current().cancel(timer_);
    timer_ = 0;
    if (workspaceNotifications_)
        for (const auto token : observers_) workspaceNotifications_->removeObserver(token);
    observers_.clear();
}

// The task owns the store and uses nothing of the controller, so it may outlive it.
void AccountController::prepareLaunch() {
    // Only reads: the installation id is accepted as UUID text, anything else is ignored.
    auto read = [](std::shared_ptr<AccountSecretStore> store) -> Task<void> {
        const auto item = co_await store->read(std::string(AccountSession::installationKey));
        if (item && *item) (void)Uuid::parse(**item);
    };
    (void)spawn(read(secrets_), "AccountController.prepareLaunch");
}

// ---- Connection reports and recovery ----

void AccountController::connectionChanged(bool available) {
    if (!started_) return;
    const auto previous = networkAvailable_;
    // The monitor forwards repeats, and this is where they are filtered out. The first report
    // passes, as there is no previous value to match.
    if (previous && *previous == available) return;
    networkAvailable_ = available;
    // A planned wait no longer fits the new state: with the network back a refresh runs at once,
    // and without it there is nothing to try.
    cancelRecovery();
    if (phase.get() != Phase::signedIn) return;
    if (available) {
        // A first report, or a usable one after a usable one, matters only while offline.
        if ((!previous || *previous) && !offline.get()) return;
        // The network came back, so if the coming refresh fails, the waits start again from the
        // shortest place in the list.
        recoveryAttempt_ = 0;
        pendingConnectionRefresh_ = true;
        drainConnectionRefresh();
    } else {
        // Shown as offline at once, without waiting for a request to fail. An earlier server error
        // is cleared because connectionText would show it first.
        offline = true;
        serverError = std::nullopt;
    }
}

// Runs the refresh owed since the network came back, or leaves it owed while something is in the
// way. It is tried from connectionChanged, setBusy(false) and endRefresh. networkAvailable_ is
// optional: before the first report it is empty, which does not equal false and so does not block.
void AccountController::drainConnectionRefresh() {
    if (!pendingConnectionRefresh_ || phase.get() != Phase::signedIn || busy.get() || refreshingStatus_ ||
        networkAvailable_ == false)
        return;
    pendingConnectionRefresh_ = false;
    (void)spawn(refreshWeakly(weak_from_this()), "AccountController.connectionRefresh");
}

// For the timer and the wake notification. A refresh skipped here is not remembered, unlike one
// owed to a connection report; the next tick brings another.
void AccountController::refreshIfSignedIn() {
    if (phase.get() != Phase::signedIn || busy.get() || refreshingStatus_ || networkAvailable_ == false) return;
    (void)spawn(refreshWeakly(weak_from_this()), "AccountController.refresh");
}

// Plans one more try while offline with a network that is not known to be down. A valid
// recoveryTask_ means a wait is already running, so repeated calls do not stack.
void AccountController::scheduleRecovery() {
    if (phase.get() != Phase::signedIn || !offline.get() || networkAvailable_ == false || recoveryTask_.isValid())
        return;
    const std::size_t last = recoveryDelays_.size() - 1;
    // With delays 15, 30, 60 the index goes 0, 1, 2 and then stays at 2, giving waits of 15, 30,
    // 60, 60 and so on until recordSuccess or a returning network sets it back to 0.
    const double delay = recoveryDelays_[std::min(recoveryAttempt_, last)];
    recoveryAttempt_ = std::min(recoveryAttempt_ + 1, last);
    auto wait = [](std::weak_ptr<AccountController> weak, double seconds) -> Task<void> {
        const bool slept = co_await sleepFor(seconds);
        if (!slept) co_return;
        const auto self = weak.lock();
        if (!self) co_return;
        // The wait is over, so its handle is cleared first; otherwise the isValid() test would
        // make scheduleRecovery below return without planning anything.
        self->recoveryTask_ = AnyTask();
        if (!self->busy.get() && !self->refreshingStatus_)
            (void)spawn(refreshWeakly(weak), "AccountController.recoveryRefresh");
        else
            self->scheduleRecovery();
    };
    recoveryTask_ = spawn(wait(weak_from_this(), delay), "AccountController.recovery");
}

// ---- Status refresh ----

// A background refresh, started on a coming turn: the controller may be gone by then.
Task<void> AccountController::refreshWeakly(std::weak_ptr<AccountController> weak) {
    auto self = weak.lock();
    if (!self) co_return;
    auto refreshing = self->refresh(false, false);
    // Kept, the strong reference would hold the controller for as long as the server takes to
    // answer.
    self.reset();  // the refresh holds the controller weakly itself
    co_await std::move(refreshing);
}

void AccountController::recordSuccess() {
    checkedAt = wallNow();
    // An answer can still arrive after the network was reported down; the state then stays
    // offline.
    offline = networkAvailable_ == false;
    serverError = std::nullopt;
    recoveryAttempt_ = 0;
}

// The flag is cleared before setBusy(false), because the drain that call triggers refuses to run
// while refreshingStatus_ is set. A recovery planned here beside a drained refresh does no harm:
// the refresh cancels it as it begins.
void AccountController::endRefresh(std::uint64_t generation, bool showsProgress) {
    refreshingStatus_ = false;
    if (showsProgress) setBusy(false);
    // The session this refresh served has been replaced or stopped, so it must not plan work for
    // the current one.
    if (generation != sessionGeneration_) return;
    drainConnectionRefresh();
    scheduleRecovery();
}

Task<void> AccountController::refresh(bool bootstrap, bool showsProgress) {
    if (phase.get() != Phase::signedIn) co_return;
    // Set before the test for a running refresh, so a bootstrap asked for meanwhile is not lost;
    // needsBootstrap_ stays set for a later one.
    if (bootstrap) needsBootstrap_ = true;
    if (refreshingStatus_) co_return;
    refreshingStatus_ = true;
    cancelRecovery();
    const std::uint64_t generation = sessionGeneration_;
    if (showsProgress) setBusy(true);

    const std::weak_ptr<AccountController> weak = weak_from_this();
    const auto session = session_;
    // Whatever happens below, the refresh ends here, also when its wait is cancelled.
    const ScopeExit end([weak, generation, showsProgress] {
        if (const auto self = weak.lock()) self->endRefresh(generation, showsProgress);
    });
    // Checked after each wait: the answer counts only if the session is still the one asked about
    // and nobody has left signedIn, for example by beginning a new sign-in.
    const auto applies = [&] { return generation == sessionGeneration_ && phase.get() == Phase::signedIn; };

    std::optional<AccountError> failure;
    // One request is normally enough, a bootstrap or a profile. A bootstrap that succeeds but
    // leaves no email known is followed by a profile request; one that fails is not.
    bool needsProfile = !needsBootstrap_;
    if (needsBootstrap_) {
        const auto result = co_await session->bootstrap(appVersion_);
        const auto self = weak.lock();
        if (!self) co_return;
        if (!result) {
            failure = result.error();
        } else if (applies()) {
            needsBootstrap_ = false;
            accountID_ = result->accountId;
            if (result->email) email = *result->email;
            if (email.get()) recordSuccess();
            else needsProfile = true;
        }
    }
    if (needsProfile) {
        const auto result = co_await session->profile();
        const auto self = weak.lock();
        if (!self) co_return;
        if (!result) {
            failure = result.error();
        } else if (applies()) {
            email = result->email;
            recordSuccess();
        }
    }
    // A failure from an earlier session must not sign out or mark offline the one that replaced
    // it.
    if (failure && generation == sessionGeneration_) {
        switch (failure->kind) {
            case AccountError::Case::signedOut:
                forgetAccount();
                setPhase(Phase::signedOut);
                // Set after forgetAccount and setPhase, so the reason is in place beside the
                // signed-out state.
                message = L(endedSessionMessage);
                break;
            case AccountError::Case::serverError:
                offline = true;
                // A status of 503 becomes serverError 503 while a network is there. With the
                // network reported down the status is dropped, and connectionText speaks of a
                // missing connection instead.
                serverError = networkAvailable_ == false ? std::nullopt : std::optional<int>(failure->status);
                break;
            default:
                offline = true;
                serverError = std::nullopt;
                break;
        }
    }
}

// ---- Sign-out and texts ----

void AccountController::signOut() {
    if (phase.get() != Phase::signedIn) return;
    // Raised before the request goes out, so a refresh still running can no longer change the
    // account state. The phase stays signedIn until the session has finished, and busy holds off
    // timer refreshes meanwhile.
    ++sessionGeneration_;
    pendingConnectionRefresh_ = false;
    cancelRecovery();
    setBusy(true);
    // The coroutine owns the session, so signing out goes on even if the controller is destroyed
    // during it.
    auto run = [](std::weak_ptr<AccountController> weak, std::shared_ptr<AccountSession> session) -> Task<void> {
        co_await session->signOut();
        const auto self = weak.lock();
        if (!self) co_return;
        self->setBusy(false);
        self->forgetAccount();
        self->setPhase(Phase::signedOut);
        self->message = L(signedOutMessage);
    };
    (void)spawn(run(weak_from_this(), session_), "AccountController.signOut");
}

std::optional<std::string> AccountController::connectionText() const {
    // Tested first because refresh() sets offline together with serverError, and the server's
    // status says more.
    if (serverError.get())
        return L("Сервер " + host() + " временно не отвечает (ошибка %1$@). Zorlan повторит проверку автоматически.",
                 std::to_string(*serverError.get()));
    if (offline.get()) return L("Нет связи с " + host() + ".");
    return std::nullopt;
}

// ---- Companion access ----

bool AccountController::remoteAccessAllowed() const {
    // The account id comes from a bootstrap, so a saved session alone does not open access at
    // launch.
    return phase.get() == Phase::signedIn && !offline.get() && !serverError.get() && accountID_.has_value();
}

Task<AccountResult<std::string>> AccountController::remoteAccessToken() {
    // The same error is returned when merely offline, so callers cannot tell the two apart by it.
    if (!remoteAccessAllowed()) co_return std::unexpected(AccountError::signedOut());
    const std::weak_ptr<AccountController> weak = weak_from_this();
    const std::uint64_t generation = sessionGeneration_;
    const auto session = session_;
    auto token = co_await session->validAccessToken();
    if (!token) co_return std::unexpected(token.error());
    const auto self = weak.lock();
    // Fetching the token may take a while; a sign-out, a new session or a lost connection in that
    // time withholds it.
    if (!self || generation != sessionGeneration_ || !remoteAccessAllowed())
        co_return std::unexpected(AccountError::signedOut());
    co_return std::move(*token);
}

// Answers true only on a check that succeeded after the call began. Called at 100.0 with the last
// success at 95.0 it gives false; a success at 100.4 goes on to remoteAccessAllowed(). A refresh
// that was already running counts too, if it succeeds within the bound.
Task<bool> AccountController::revalidateRemoteAccess() {
    const std::weak_ptr<AccountController> weak = weak_from_this();
    const double startedAt = wallNow();
    const std::uint64_t generation = sessionGeneration_;
    // Returns at once if another refresh is running.
    co_await refresh(false, false);
    auto self = weak.lock();
    if (!self) co_return false;
    // Another refresh was running: wait for it, within bounds.
    while (refreshingStatus_ && wallNow() - startedAt < revalidationBound && generation == sessionGeneration_) {
        const bool slept = co_await sleepFor(0.1);
        if (!slept) co_return false;
        self = weak.lock();
        if (!self) co_return false;
    }
    if (generation != sessionGeneration_ || refreshingStatus_) co_return false;
    if (!checkedAt.get() || *checkedAt.get() < startedAt) co_return false;
    co_return remoteAccessAllowed();
}

// ---- Browser sign-in ----

void AccountController::signIn(const void* /*from*/, bool selectAccount) {
    if (phase.get() == Phase::signingIn || phase.get() == Phase::starting) return;
    message = std::nullopt;
    (void)spawn(runSignIn(weak_from_this(), selectAccount), "AccountController.signIn");
}

void AccountController::cancelSignIn() {
    // loopback_ is set from just before the browser opens until the wait for its redirect ends;
    // outside that span there is nothing to cancel.
    if (loopback_) loopback_->cancel();
}

Task<void> AccountController::runSignIn(std::weak_ptr<AccountController> weak, bool selectAccount) {
    const auto session = weak.lock() ? session_ : nullptr;
    if (!session) co_return;
    const bool saved = co_await session->hasSavedSession();
    if (!weak.lock()) co_return;
    // The phase to return to if the sign-in comes to nothing, taken from the stored session.
    const Phase previous = saved ? Phase::signedIn : Phase::signedOut;

    const auto listener = makeListener_ ? makeListener_() : nullptr;
    // The listener starts first because its port goes into the redirect address, which in turn
    // goes into the request. A missing listener and one that fails to start end the same way
    // below.
    const auto port = listener ? listener->start() : std::unexpected(LoopbackCallbackServer::Failure::unavailable);
    if (!port) {
        if (listener) listener->stop();
        message = L(notPreparedMessage);
        co_return;
    }
    const std::string redirectURI = AccountConfiguration::loopbackRedirect(*port);
    const auto request = co_await session->makeAuthorizationRequest(culture(), selectAccount, redirectURI);
    if (!weak.lock()) co_return;
    if (!request) {
        listener->stop();
        message = L(notPreparedMessage);
        co_return;
    }

    // Set before the phase, so a cancel offered as soon as signingIn shows already has a listener
    // to reach.
    loopback_ = listener;
    setPhase(Phase::signingIn);
    if (!openURL_ || !openURL_(request->url)) {
        listener->stop();
        loopback_.reset();
        setPhase(previous);
        message = L(browserFailedMessage);
        co_return;
    }

    auto callback = co_await listener->waitForCallback(browserTimeout);
    if (!weak.lock()) co_return;
    // One redirect per sign-in: nothing more is accepted, and a view's cancel no longer reaches this flow.
    listener->stop();
    if (loopback_ == listener) loopback_.reset();
    if (!callback) {
        setPhase(previous);
        // Only a time-out leaves a message; another failure of the wait restores the phase
        // silently.
        if (callback.error() == LoopbackCallbackServer::Failure::timedOut) message = L(browserTimedOutMessage);
        co_return;
    }
    co_await finishSignIn(std::move(*callback), *request, previous);
}

Task<void> AccountController::finishSignIn(LoopbackCallbackServer::Callback callback, AuthorizationRequest request,
                                           Phase previous) {
    const std::weak_ptr<AccountController> weak = weak_from_this();
    const auto session = session_;
    const std::string returnPage = configuration_.url("/" + culture() + "/app-connected");
    // The browser learns the outcome before the controller's state changes.
    const auto answer = [&](const char* result) { callback.finish(returnPage + "?result=" + result); };
    // The state and redirect address of this very request go in, so the redirect is judged against
    // the sign-in that is waiting for it.
    const auto parsed = AuthorizationCallback::parse(callback.url, request.state, request.redirectURI);
    switch (parsed.kind) {
        case AuthorizationCallback::Case::cancelled:
            // The person declined, so the earlier phase returns without a message.
            answer("access_denied");
            setPhase(previous);
            co_return;
        case AuthorizationCallback::Case::invalid:
            answer("invalid");
            setPhase(previous);
            message = L(invalidRedirectMessage);
            co_return;
        case AuthorizationCallback::Case::code: break;
    }

    setBusy(true);
    // Busy lasts to the end of this coroutine, through the wait and the refresh below, which keeps
    // timer and connection refreshes out.
    const ScopeExit notBusy([weak] {
        if (const auto self = weak.lock()) self->setBusy(false);
    });
    // The code is exchanged with the verifier and redirect address of the request that obtained
    // it; other values would be refused.
    const auto exchanged = co_await session->completeSignIn(parsed.code, request.verifier, request.redirectURI);
    if (!weak.lock()) co_return;
    if (!exchanged) {
        // No connection gets its own text because trying later may help; other errors are shown as
        // a rejection.
        if (exchanged.error().kind == AccountError::Case::temporarilyUnavailable) {
            answer("unavailable");
            setPhase(previous);
            message = L("Нет связи с " + host() + ". Вход не выполнен — повторите позже.");
        } else {
            answer("rejected");
            setPhase(previous);
            message = L(rejectedMessage);
        }
        co_return;
    }
    answer("ok");
    // A new session: whatever a refresh started under the previous one brings back belongs to that one.
    ++sessionGeneration_;
    // Removes the previous account's address, and lets the test at the end tell whether the
    // refresh brought a new one.
    email = std::nullopt;
    setPhase(Phase::signedIn);
    if (activateApplication_) activateApplication_();
    // A refresh of the previous session still running would make this one return at once without bootstrapping;
    // its requests end within their time-out, so wait for it.
    while (refreshingStatus_) {
        const bool slept = co_await sleepFor(0.1);
        if (!slept || !weak.lock()) co_return;
    }
    // Progress is off because busy is already held here; with it on, endRefresh would clear busy
    // too early.
    co_await refresh(true, false);
    if (!weak.lock()) co_return;
    // If the refresh failed, the email is empty and no signal goes out, though the phase stays
    // signedIn.
    if (email.get()) signedIn_.emit(*email.get());
}

}  // namespace zorlan
