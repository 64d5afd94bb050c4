// The account controller over a scripted transport and an in-memory store, on virtual time: its lifecycle, the
// status refreshes and their recovery, sign-out, companion access, and the browser sign-in.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Zorlan/Account/AccountController.hpp"
#include "ZorlanCoreTests/AccountSessionFixtures.hpp"
#include "Support/QtPump.hpp"

#include <QByteArray>
#include <QHostAddress>
#include <QTcpSocket>

#include <nlohmann/json.hpp>

namespace zorlan {
namespace {

using Phase = AccountController::Phase;

// Both response bodies carry this id, and the tests compare its parsed form with the controller's
// accountID().
const std::string accountID = "6F1E2A80-3C4D-4B5E-8F60-718293A4B5C6";
const std::string installationID = "0B2A4C6E-8A9B-4CDE-8F01-23456789ABCD";

// A connection monitor that speaks only when a test calls report(). The handler runs synchronously
// inside that call, so whatever it sets directly can be checked on the next line.
class ScriptedMonitor final : public AccountConnectionMonitoring {
public:
    void start(std::function<void(bool)> onChange) override {
        handler = std::move(onChange);
        ++starts;
    }
    // Dropping the handler turns later reports into no-ops, which lets tests report after a stop.
    void cancel() override { handler = nullptr; }
    void report(bool available) {
        // Calling an empty std::function would throw.
        if (handler) handler(available);
    }
    std::function<void(bool)> handler;
    int starts = 0;
};

// Without an e-mail the field is left out altogether rather than written as null; such a bootstrap
// makes the controller read the profile as well. The values are pasted in unescaped, so they must
// not contain quotes or backslashes.
std::string bootstrapBody(const std::optional<std::string>& email) {
    return R"({"accountId":")" + accountID + "\"" + (email ? R"(,"email":")" + *email + "\"" : std::string()) +
           R"(,"installationId":")" + installationID + "\"}";
}
std::string profileBody(const std::string& email) {
    return R"({"accountId":")" + accountID + R"(","email":")" + email + "\"}";
}

// Holds the scripted surroundings of a controller. Store, transport and monitor are shared with
// each controller that make() builds, so a test can script answers before the start and inspect
// requests afterwards. Transport answers are used up in the order they were scripted.
class AccountControllerTest : public ::testing::Test {
protected:
    // Builds a controller without starting it. The closures capture the fixture and read its
    // switches when called, so a test may change them after this returns, but the controller must
    // not outlive the fixture.
    std::shared_ptr<AccountController> make(std::vector<double> delays = {15, 30, 60}) {
        AccountController::Dependencies dependencies;
        dependencies.configuration = AccountConfiguration{"https://account.example.test"};
        dependencies.store = store;
        dependencies.transport = transport;
        dependencies.connectionMonitor = monitor;
        dependencies.recoveryDelays = std::move(delays);
        dependencies.preferredLanguages = [this] { return languages; };
        // The URL is recorded even when the browser is said not to open, so a failed opening still
        // counts one URL.
        dependencies.openURL = [this](const std::string& url) {
            opened.push_back(url);
            return browserOpens;
        };
        dependencies.activateApplication = [this] { ++activations; };
        dependencies.workspaceNotifications = &workspace;
        // A null listener stands for one that could not start. Otherwise the fixture keeps a
        // share, through which tests find the port and check that listening has ended.
        dependencies.makeListener = [this]() -> std::shared_ptr<LoopbackCallbackServer> {
            if (!listenerStarts) return nullptr;
            listener = LoopbackCallbackServer::create();
            return listener;
        };
        dependencies.shortVersion = "1.4";
        dependencies.bundleVersion = "210";
        return AccountController::create(std::move(dependencies));
    }

    // Has to run before start(), which decides from the stored refresh token whether there is a
    // session to restore.
    void saveSession() {
        store->items[std::string(AccountSession::refreshKey)] = "refresh-0";
        store->items[std::string(AccountSession::installationKey)] = installationID;
    }

    // Started with a saved session whose bootstrap answers with an e-mail.
    std::shared_ptr<AccountController> signedIn(std::vector<double> delays = {15, 30, 60}) {
        saveSession();
        // The refresh token is exchanged first and the bootstrap follows, so the answers are
        // scripted in that order.
        transport->token("access-1", "refresh-1");
        transport->reply(200, bootstrapBody("user@example.test"));
        auto controller = make(std::move(delays));
        controller->start();
        executor.runUntilIdle();
        EXPECT_EQ(controller->phase.get(), Phase::signedIn);
        EXPECT_EQ(controller->email.get(), "user@example.test");
        // Tests that begin signed in count their requests from zero.
        transport->requests.clear();
        return controller;
    }

    // Answers the sign-in opened in the browser as the service's redirect would, on a real connection to the
    // listener; the socket stays open until the listener's answer.
    void sendCallback(QTcpSocket& browser, const std::string& code, std::size_t openedIndex = 0) {
        // Cuts the state value out of the opened URL; 6 is the length of "state=". Were it the
        // last parameter, find would return npos and substr would take the rest.
        const std::string& url = opened.at(openedIndex);
        const auto stateAt = url.find("state=") + 6;
        const std::string state = url.substr(stateAt, url.find('&', stateAt) - stateAt);
        // A fatal assertion in a helper returns from the helper only, so callers wait for the
        // effect of the callback themselves.
        ASSERT_NE(loopbackPort(), 0);
        const auto port = loopbackPort();
        browser.connectToHost(QHostAddress::LocalHost, port);
        ASSERT_TRUE(testing::pumpUntil(executor, [&] { return browser.state() == QAbstractSocket::ConnectedState; }));
        const std::string request = "GET /oauth/callback?code=" + code + "&state=" + state +
                                    " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n\r\n";
        browser.write(QByteArray::fromStdString(request));
    }
    std::uint16_t loopbackPort() const { return listener ? listener->port() : 0; }

    // The first member, hence constructed before the others and destroyed after them.
    ManualExecutor executor;
    std::shared_ptr<testing::MemorySecretStore> store = std::make_shared<testing::MemorySecretStore>();
    std::shared_ptr<testing::ScriptedTransport> transport = std::make_shared<testing::ScriptedTransport>();
    std::shared_ptr<ScriptedMonitor> monitor = std::make_shared<ScriptedMonitor>();
    mac::NotificationCenter workspace;
    std::vector<std::string> languages{"ru-RU"};
    std::vector<std::string> opened;
    bool browserOpens = true;
    bool listenerStarts = true;
    int activations = 0;
    std::shared_ptr<LoopbackCallbackServer> listener;
};

TEST_F(AccountControllerTest, BuildsItsRecoveryDelaysFromTheGivenOnes) {
    // A delay of zero is raised to 0.01 so that retries cannot spin without time passing, and an
    // empty list becomes a single wait of 60.
    const struct {
        const char* name;
        std::vector<double> given, expected;
    } cases[] = {
        {"raised to 0.01", {0, 5}, {0.01, 5}},
        {"empty", {}, {60}},
        {"production", {15, 30, 60}, {15, 30, 60}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(make(c.given)->recoveryDelays(), c.expected);
    }
    EXPECT_TRUE(transport->requests.empty());  // construction sends nothing
    EXPECT_EQ(monitor->starts, 0);
}

TEST_F(AccountControllerTest, AppVersionJoinsTheShortVersionAndTheBuild) {
    EXPECT_EQ(AccountController::applicationVersion("1.4", "210"), "1.4 (210)");
    EXPECT_EQ(AccountController::applicationVersion("1.4", std::nullopt), "1.4");
    // The build alone makes no version: without a short version there is none at all.
    EXPECT_EQ(AccountController::applicationVersion(std::nullopt, "210"), std::nullopt);
}

// The program's own controller tells the service its version and build as its Info dictionary declares them.
TEST_F(AccountControllerTest, TheProgramsControllerBootstrapsWithTheVersionAndBuildOfItsInfoDictionary) {
    // The transparent comparator lets find() take the string_view key without building a string
    // from it.
    const std::map<std::string, std::string, std::less<>> info{{"CFBundleShortVersionString", "1.0.0"},
                                                               {"CFBundleVersion", "100"}};
    auto dependencies = AccountController::programDependencies([&](std::string_view key) -> std::optional<std::string> {
        const auto found = info.find(key);
        if (found == info.end()) return std::nullopt;
        return found->second;
    });
    // The service, the keychain, the network and the desktop are the test's.
    dependencies.configuration = AccountConfiguration{"https://account.example.test"};
    // Replaced before create(), so the controller never works with the program's own store,
    // transport or monitor.
    dependencies.store = store;
    dependencies.transport = transport;
    dependencies.connectionMonitor = monitor;
    dependencies.workspaceNotifications = &workspace;
    saveSession();
    transport->token("access-1", "refresh-1");
    transport->reply(200, bootstrapBody("user@example.test"));
    auto controller = AccountController::create(std::move(dependencies));
    controller->start();
    executor.runUntilIdle();
    // Searched by URL ending, because the token exchange is sent before the bootstrap.
    const auto bootstrap = std::ranges::find_if(
        transport->requests, [](const AccountHttpRequest& request) { return request.url.ends_with("/bootstrap"); });
    ASSERT_NE(bootstrap, transport->requests.end());
    // A missing field reads as an empty string and fails the comparison instead of throwing.
    EXPECT_EQ(nlohmann::json::parse(bootstrap->body).value("appVersion", ""), "1.0.0 (100)");
    controller->stop();
}

TEST_F(AccountControllerTest, StartsOnceAndRestoresASavedSession) {
    auto controller = signedIn();
    // The second start must do nothing: the monitor is still started once and no request goes out.
    controller->start();
    executor.runUntilIdle();
    EXPECT_EQ(monitor->starts, 1);
    EXPECT_TRUE(transport->requests.empty());
    EXPECT_EQ(controller->accountID(), Uuid::parse(accountID));
    EXPECT_TRUE(controller->checkedAt.get());
    EXPECT_FALSE(controller->busy.get());
}

TEST_F(AccountControllerTest, WithoutASavedSessionStartsSignedOut) {
    auto controller = make();
    controller->start();
    executor.runUntilIdle();
    EXPECT_EQ(controller->phase.get(), Phase::signedOut);
    EXPECT_TRUE(transport->requests.empty());
}

TEST_F(AccountControllerTest, AStopBeforeTheFirstPhaseIsDecidedLeavesEverythingAsItWas) {
    saveSession();
    auto controller = make();
    controller->start();
    // The executor has not run between the two calls, so the work that decides the phase is still
    // queued when the stop arrives.
    controller->stop();
    executor.runUntilIdle();
    EXPECT_EQ(controller->phase.get(), Phase::starting);
    // A wake, a usable network and two half-hour periods would each be a reason to refresh a
    // running controller.
    workspace.post({mac::NSWorkspaceDidWakeNotification, nullptr, {}});
    monitor->report(true);
    executor.advance(3600);
    EXPECT_TRUE(transport->requests.empty());
    EXPECT_EQ(workspace.observerCount(), 0u);
}

TEST_F(AccountControllerTest, AfterStopNothingIsRequestedAnyMore) {
    auto controller = signedIn();
    // Here the session is fully restored before the stop, so the wake observer and the periodic
    // tick were really in place.
    controller->stop();
    workspace.post({mac::NSWorkspaceDidWakeNotification, nullptr, {}});
    executor.advance(3600);
    EXPECT_TRUE(transport->requests.empty());
    EXPECT_EQ(workspace.observerCount(), 0u);
}

TEST_F(AccountControllerTest, AWakeOrTheHalfHourlyTickRefreshesOnce) {
    auto controller = signedIn();
    transport->reply(200, profileBody("user@example.test"));
    workspace.post({mac::NSWorkspaceDidWakeNotification, nullptr, {}});
    executor.runUntilIdle();
    EXPECT_EQ(transport->count("/api/v1/account"), 1);

    transport->reply(200, profileBody("user@example.test"));
    // The tick comes at 1800 s. No virtual time has passed before this line, so 1799 s fall just
    // short of it and one more second reaches it.
    executor.advance(1799);
    EXPECT_EQ(transport->count("/api/v1/account"), 1);
    executor.advance(1);
    EXPECT_EQ(transport->count("/api/v1/account"), 2);
    EXPECT_FALSE(controller->offline.get());
}

TEST_F(AccountControllerTest, ANoNetworkReportBeforeThePhaseIsDecidedIsOnlyRecorded) {
    saveSession();
    transport->reply(503, "");  // the token endpoint
    auto controller = make();
    controller->start();
    // Reported before the executor runs, while the phase is still starting; the report alone must
    // not show the account as offline.
    monitor->report(false);
    EXPECT_FALSE(controller->offline.get());
    executor.runUntilIdle();
    // The first refresh is not held back by it; its failure sets offline, without a server status.
    EXPECT_EQ(controller->phase.get(), Phase::signedIn);
    EXPECT_EQ(transport->requests.size(), 1u);
    EXPECT_TRUE(controller->offline.get());
    // With the path known to be gone, the 503 is not blamed on the server, so the text speaks of a
    // missing connection and names no error.
    EXPECT_EQ(controller->serverError.get(), std::nullopt);
    EXPECT_EQ(controller->connectionText(), "Нет связи с account.example.test.");
    // Ten minutes would hold many retries at waits of 15, 30 and 60 s.
    executor.advance(600);  // no recovery while the path is gone
    EXPECT_EQ(transport->requests.size(), 1u);
}

TEST_F(AccountControllerTest, TheNetworkComingBackRefreshesExactlyOnce) {
    auto controller = signedIn();
    monitor->report(true);
    monitor->report(true);  // usable after usable while online changes nothing
    executor.runUntilIdle();
    EXPECT_TRUE(transport->requests.empty());

    monitor->report(false);
    EXPECT_TRUE(controller->offline.get());
    EXPECT_TRUE(transport->requests.empty());

    // The answer takes 2 s, which leaves the refresh in flight while more reports arrive.
    transport->reply(200, profileBody("user@example.test"), 2);
    monitor->report(true);
    executor.advance(0.5);
    // Half a second into that refresh. These reports must neither start a second one now nor queue
    // one for when it ends.
    for (int i = 0; i < 3; ++i) monitor->report(true);
    executor.advance(10);
    EXPECT_EQ(transport->count("/api/v1/account"), 1);
}

TEST_F(AccountControllerTest, AServerFailureIsRetriedAfterTheRecoveryDelays) {
    auto controller = signedIn();
    // With a usable path the failure is put down to the server, so serverError keeps the 503.
    monitor->report(true);
    // One answer for the first request and one for each of the four retries that are timed.
    for (int i = 0; i < 5; ++i) transport->reply(503, "");
    const double start = executor.virtualClock().continuous();
    std::vector<double> times;
    controller->refreshIfSignedIn();
    executor.runUntilIdle();
    auto sent = transport->requests.size();
    times.push_back(0);  // the first request, at once
    // Steps of 0.5 s hit the expected times exactly, since all are multiples of it. The bound of
    // 2000 steps ends the loop after 1000 s if retries stop coming.
    for (int i = 0; i < 2000 && times.size() < 5; ++i) {
        executor.advance(0.5);
        if (transport->requests.size() != sent) {
            sent = transport->requests.size();
            times.push_back(executor.virtualClock().continuous() - start);
        }
    }
    EXPECT_TRUE(controller->offline.get());
    EXPECT_EQ(controller->serverError.get(), 503);
    EXPECT_EQ(controller->connectionText(),
              "Сервер account.example.test временно не отвечает (ошибка 503). Zorlan повторит проверку "
              "автоматически.");
    // The waits add up: 15, then 15 + 30 = 45, then 45 + 60 = 105. After the list is used up its
    // last delay repeats, giving 165.
    EXPECT_EQ(times, (std::vector<double>{0, 15, 45, 105, 165}));
}

TEST_F(AccountControllerTest, RecoveryWaitsFollowTheGivenDelays) {
    // The waits show what the adjusted delays do in practice: {0, 5} waits 0.01 s, then 5 s, then
    // 5 s again, and an empty list waits 60 s each time.
    const struct {
        const char* name;
        std::vector<double> delays, waits;
    } cases[] = {{"[0, 5]", {0, 5}, {0.01, 5, 5}}, {"[]", {}, {60, 60}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        transport->requests.clear();
        auto controller = signedIn(c.delays);
        for (int i = 0; i < 10; ++i) transport->reply(503, "");
        auto refresh = spawn(controller->refresh(false, false));
        executor.runUntilIdle();
        std::vector<double> waits;
        double last = executor.virtualClock().continuous();
        auto sent = transport->requests.size();
        // Jumps from timer to timer, so even the 0.01 s wait is measured exactly. Not every timer
        // need send a request, hence the check of the request count; the loop also ends if no
        // timer is left.
        while (waits.size() < c.waits.size() && executor.runNextTimer()) {
            if (transport->requests.size() != sent) {
                sent = transport->requests.size();
                const double now = executor.virtualClock().continuous();
                waits.push_back(now - last);
                last = now;
            }
        }
        ASSERT_EQ(waits.size(), c.waits.size());
        for (std::size_t i = 0; i < waits.size(); ++i) EXPECT_NEAR(waits[i], c.waits[i], 1e-6);
        // The old controller is stopped and its unused 503 answers are dropped, or they would be
        // served to the next case's sign-in.
        controller->stop();
        transport->script.clear();
    }
}

TEST_F(AccountControllerTest, ABootstrapWithoutEmailReadsTheProfileInTheSameRefresh) {
    saveSession();
    transport->token("access-1", "refresh-1");
    // No e-mail in this answer, so a third one, the profile, is needed before the refresh is
    // complete.
    transport->reply(200, bootstrapBody(std::nullopt));
    transport->reply(200, profileBody("user@example.test"));
    auto controller = make();
    controller->start();
    executor.runUntilIdle();
    EXPECT_EQ(controller->email.get(), "user@example.test");
    EXPECT_FALSE(controller->offline.get());
    EXPECT_EQ(transport->requests.back().url, "https://account.example.test/api/v1/account");
    // Request 0 is the token exchange and request 1 the bootstrap, which carries the application
    // version.
    EXPECT_NE(transport->requests[1].body.find("1.4 (210)"), std::string::npos);
}

TEST_F(AccountControllerTest, AFailingProfileAfterTheBootstrapLeavesTheAccountIdAndSetsOffline) {
    saveSession();
    transport->token("access-1", "refresh-1");
    transport->reply(200, bootstrapBody(std::nullopt));
    // Token and bootstrap succeed and only the profile fails, so the account id is known while the
    // e-mail is not.
    transport->reply(502, "");
    auto controller = make();
    controller->start();
    executor.runUntilIdle();
    EXPECT_TRUE(controller->offline.get());
    EXPECT_EQ(controller->accountID(), Uuid::parse(accountID));
    EXPECT_EQ(controller->email.get(), std::nullopt);
    EXPECT_FALSE(controller->remoteAccessAllowed());
    // The bootstrap is not repeated: the next refresh asks for the profile only.
    transport->reply(200, profileBody("user@example.test"));
    // The first recovery delay.
    executor.advance(15);
    EXPECT_EQ(transport->count("/bootstrap"), 1);
    EXPECT_EQ(controller->email.get(), "user@example.test");
}

TEST_F(AccountControllerTest, SignOutDuringARefreshIgnoresItsResult) {
    auto controller = signedIn();
    // A different e-mail from the signed-in one, delayed by 5 s, so the late answer would be
    // visible if it were applied.
    transport->reply(200, profileBody("other@example.test"), 5);
    controller->refreshIfSignedIn();
    executor.advance(1);
    controller->signOut();
    // The sign-out has begun but its work has not finished, and the controller shows itself busy
    // until then.
    EXPECT_TRUE(controller->busy.get());
    // Runs past the moment when the profile would have arrived.
    executor.advance(10);
    EXPECT_EQ(controller->phase.get(), Phase::signedOut);
    EXPECT_EQ(controller->email.get(), std::nullopt);
    EXPECT_FALSE(controller->busy.get());
    EXPECT_EQ(controller->message.get(),
              "Вы вышли из аккаунта на этом Mac. Документы и настройки Zorlan не изменились.");
    // The refresh token is gone from the store, so a later start would find no session to restore.
    EXPECT_FALSE(store->items.contains(std::string(AccountSession::refreshKey)));
}

TEST_F(AccountControllerTest, ARefreshThatFindsTheSessionEndedSignsOut) {
    auto controller = signedIn();
    // A 403 ends the session, whereas a 5xx answer only sets offline and is retried.
    transport->reply(403, "");
    controller->refreshIfSignedIn();
    executor.runUntilIdle();
    EXPECT_EQ(controller->phase.get(), Phase::signedOut);
    EXPECT_EQ(controller->email.get(), std::nullopt);
    EXPECT_EQ(controller->checkedAt.get(), std::nullopt);
    EXPECT_EQ(controller->message.get(),
              "Сеанс Zorlan завершён на сервере (выход, смена пароля или отзыв). Войдите снова.");
}

TEST_F(AccountControllerTest, ListenersSeeTheAccountSignOutThroughItsQtFreeFace) {
    auto controller = signedIn();
    // Used through the interface from here on, as a listener that knows nothing of the controller
    // would.
    AccountAccess& access = *controller;
    int signOuts = 0;
    const Subscription first = access.signedOut().connect([&] { ++signOuts; });
    // With two listeners one sign-out counts 2; a repeated signal would bring it to 4.
    const Subscription second = access.signedOut().connect([&] { ++signOuts; });
    EXPECT_TRUE(access.isSignedIn());
    EXPECT_EQ(access.baseURL(), controller->configuration().baseURL);

    transport->reply(403, "");
    controller->refreshIfSignedIn();
    executor.runUntilIdle();
    EXPECT_FALSE(access.isSignedIn());
    EXPECT_EQ(signOuts, 2);
    // Signing out again from the signed-out phase is no new sign-out.
    controller->signOut();
    executor.runUntilIdle();
    EXPECT_EQ(signOuts, 2);
}

TEST_F(AccountControllerTest, RemoteAccessIsRefusedWhileOfflineWithoutAskingTheSession) {
    auto controller = signedIn();
    // Shows that the report below is what takes the access away.
    EXPECT_TRUE(controller->remoteAccessAllowed());
    monitor->report(false);
    auto token = spawn(controller->remoteAccessToken());
    executor.runUntilIdle();
    ASSERT_TRUE(token.isFinished());
    // The error is the one for a signed-out account although the phase is still signed in; the
    // caller learns only that there is no access.
    EXPECT_EQ(*token.result(), AccountResult<std::string>(std::unexpected(AccountError::signedOut())));
    EXPECT_TRUE(transport->requests.empty());
}

TEST_F(AccountControllerTest, RemoteAccessTokenIsDroppedWhenSignedOutMeanwhile) {
    auto controller = signedIn();
    monitor->report(true);
    transport->reply(200, profileBody("user@example.test"));
    executor.advance(3600);  // the access token has expired; the half-hourly refreshes renewed the status
    // Leftover profile answers would otherwise be handed to the token request that follows.
    transport->script.clear();
    // Arrives one second late, which leaves time to sign out while the renewal is in flight.
    transport->token("access-2", "refresh-2", 3600, 1);
    auto token = spawn(controller->remoteAccessToken());
    executor.runUntilIdle();
    controller->signOut();
    // The renewal has been answered by now, yet the new access token must not reach the caller,
    // since the account it belongs to was signed out.
    executor.advance(2);
    ASSERT_TRUE(token.isFinished());
    EXPECT_EQ(*token.result(), AccountResult<std::string>(std::unexpected(AccountError::signedOut())));
}

TEST_F(AccountControllerTest, RevalidationDuringALongRefreshAnswersFalseAfterAbout35Seconds) {
    auto controller = signedIn();
    // Takes 40 s, longer than a revalidation is prepared to wait for a running refresh.
    transport->reply(200, profileBody("user@example.test"), 40);
    controller->refreshIfSignedIn();
    executor.runUntilIdle();
    const double start = executor.virtualClock().wallClock();
    auto answer = spawn(controller->revalidateRemoteAccess());
    // One timer at a time, so the clock stands at the moment of the answer when the loop ends.
    while (!answer.isFinished() && executor.runNextTimer()) {
    }
    ASSERT_TRUE(answer.isFinished());
    EXPECT_FALSE(*answer.result());
    // Passes between 34.89 and 35.11 s, well before the slow refresh ends at 40 s.
    EXPECT_NEAR(executor.virtualClock().wallClock() - start, 35, 0.11);

    // After a refresh that succeeded, the answer is whether access is allowed.
    executor.advance(10);
    transport->reply(200, profileBody("user@example.test"));
    auto again = spawn(controller->revalidateRemoteAccess());
    executor.runUntilIdle();
    ASSERT_TRUE(again.isFinished());
    EXPECT_TRUE(*again.result());
}

// ---- Browser sign-in failures that need no service ----

TEST_F(AccountControllerTest, ASignInThatCannotStartSaysSo) {
    // The three points at which a sign-in can fail before the browser takes over. Only the last
    // gets as far as opening a URL, and all of them must return to signed out with the listener
    // closed.
    const struct {
        const char* name;
        bool listenerStarts, browserOpens, storeFails;
        std::string message;
        int opened;
    } cases[] = {
        {"listener not started", false, true, false, "Не удалось подготовить вход. Попробуйте ещё раз.", 0},
        {"request not built", true, true, true, "Не удалось подготовить вход. Попробуйте ещё раз.", 0},
        {"browser not opened", true, false, false, "Не удалось открыть браузер для входа.", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        store->items.clear();
        // Preparing the request needs to write to the store, so failing writes stop the sign-in
        // before a URL is opened.
        store->failWrites = c.storeFails;
        opened.clear();
        listenerStarts = c.listenerStarts;
        browserOpens = c.browserOpens;
        auto controller = make();
        controller->start();
        executor.runUntilIdle();
        std::vector<Phase> phases;
        auto watch = controller->phase.onChange([&](Phase phase) { phases.push_back(phase); });
        controller->signIn(nullptr, false);
        executor.runUntilIdle();
        EXPECT_EQ(controller->phase.get(), Phase::signedOut);
        EXPECT_EQ(controller->message.get(), c.message);
        EXPECT_EQ(static_cast<int>(opened.size()), c.opened);
        EXPECT_EQ(controller->loopback(), nullptr);
        // In the first case no listener was made, so there is none to check.
        if (listener) {
            EXPECT_FALSE(listener->isListening());
        }
        // Keeps a listener of this case from being checked again in the next.
        listener.reset();
        controller->stop();
    }
}

// A status refresh of the previous session still running when a sign-in's exchange succeeds must not write that
// session's account over the new one.
TEST_F(AccountControllerTest, ARefreshOfThePreviousSessionDoesNotOverwriteANewSignIn) {
    auto controller = signedIn();
    transport->reply(200, profileBody("old@example.test"), 10);  // the previous session's slow profile
    controller->refreshIfSignedIn();
    executor.runUntilIdle();
    // The old refresh must already be waiting for its answer, otherwise the sign-in would have
    // nothing to compete with.
    ASSERT_EQ(transport->count("/api/v1/account"), 1);

    // Scripted after the slow profile was taken, so these two go to the new sign-in's exchange and
    // bootstrap.
    transport->token("access-2", "refresh-2");
    transport->reply(200, bootstrapBody("new@example.test"));
    controller->signIn(nullptr, false);
    executor.runUntilIdle();
    ASSERT_EQ(opened.size(), 1u);
    QTcpSocket browser;
    sendCallback(browser, "abc");
    // signedIn() cleared the recorded requests, so the one token request counted here is the new
    // sign-in's exchange.
    ASSERT_TRUE(testing::pumpUntil(executor, [&] { return transport->count("/connect/token") == 1; }));

    // The old refresh answers after the exchange; the new session's bootstrap comes after it. Nothing of the old
    // account may show meanwhile.
    std::vector<std::optional<std::string>> shown;
    // Records each change, because the old address might show briefly and be replaced before the
    // final check.
    auto watch = controller->email.onChange([&](const std::optional<std::string>& value) { shown.push_back(value); });
    // Brings the old session's answer in, 10 s after its request.
    executor.advance(10);
    testing::pumpUntil(executor, [&] { return controller->email.get() == "new@example.test"; }, 2);
    executor.advance(1);
    testing::pumpFor(executor, 0.1);
    EXPECT_EQ(controller->phase.get(), Phase::signedIn);
    EXPECT_EQ(controller->email.get(), "new@example.test");
    EXPECT_EQ(std::count(shown.begin(), shown.end(), std::optional<std::string>("old@example.test")), 0);
}

// Lowers the process's limit of open descriptors while it lives.
class DescriptorLimit {
public:
    // Lowers the soft limit only. The hard limit stays, so the destructor may raise the soft one
    // again without privileges.
    explicit DescriptorLimit(rlim_t limit) {
        ::getrlimit(RLIMIT_NOFILE, &saved_);
        rlimit lowered = saved_;
        // Never above the current limit, so a generous argument cannot raise it.
        lowered.rlim_cur = std::min(limit, saved_.rlim_cur);
        ::setrlimit(RLIMIT_NOFILE, &lowered);
    }
    ~DescriptorLimit() { ::setrlimit(RLIMIT_NOFILE, &saved_); }
    // A copy would lift the limit at its own end while the original still relies on it.
    DescriptorLimit(const DescriptorLimit&) = delete;
    DescriptorLimit& operator=(const DescriptorLimit&) = delete;

    // Counts the entries of the process's descriptor directory, which Linux provides. The
    // descriptor used for reading the directory is listed too, so the count is one higher than
    // before the call.
    static rlim_t open() {
        return static_cast<rlim_t>(
            std::distance(std::filesystem::directory_iterator("/proc/self/fd"), std::filesystem::directory_iterator()));
    }

private:
    rlimit saved_{};
};

// Another local program holding connections open to the listener, more than a tight descriptor limit leaves room
// for, cannot keep the browser's redirect out.
TEST_F(AccountControllerTest, IdleConnectionsToTheListenerDoNotKeepTheBrowserOut) {
    auto controller = make();
    controller->start();
    executor.runUntilIdle();
    transport->token("access-1", "refresh-1");
    transport->reply(200, bootstrapBody("user@example.test"));
    controller->signIn(nullptr, false);
    executor.runUntilIdle();
    ASSERT_EQ(opened.size(), 1u);

    // Failures are reported once the limit is lifted again: reporting needs descriptors of its own.
    constexpr rlim_t idle = 120;
    // Owns the sockets, so the connections stay open and idle until the test ends.
    std::vector<std::unique_ptr<QTcpSocket>> idleConnections;
    QTcpSocket browser;
    rlim_t held = 0;
    bool signedIn = false;
    {
        // With 30 descriptors open, for example, the limit is 190. The 120 client ends leave about
        // 40, far fewer than the 120 more that the listener would need to keep its end of each
        // connection.
        const DescriptorLimit limit(DescriptorLimit::open() + idle + 40);  // the idle ends themselves and a few more
        for (; held < idle; ++held) {
            auto& socket = *idleConnections.emplace_back(std::make_unique<QTcpSocket>());
            socket.connectToHost(QHostAddress::LocalHost, loopbackPort());
            // Leaves the loop instead of asserting, so that held tells after the block how far it
            // came.
            if (!testing::pumpUntil(executor, [&] { return socket.state() == QAbstractSocket::ConnectedState; })) break;
        }
        if (held == idle) {
            sendCallback(browser, "abc");
            // Only stored here and asserted below, once the limit is back.
            signedIn = testing::pumpUntil(executor, [&] { return controller->phase.get() == Phase::signedIn; });
        }
    }
    // If not all idle connections came about, the redirect was never sent and the result would say
    // nothing.
    ASSERT_EQ(held, idle);
    ASSERT_TRUE(signedIn);
    EXPECT_EQ(controller->email.get(), "user@example.test");
    ASSERT_TRUE(testing::pumpUntil(executor, [&] { return browser.bytesAvailable() > 0; }));
    const std::string answer = browser.readAll().toStdString();
    EXPECT_NE(answer.find("result=ok"), std::string::npos) << answer;
    controller->stop();
}

// A refused or unreachable exchange leaves the phase as it was and says why; the browser's return page names it.
TEST_F(AccountControllerTest, AFailedCodeExchangeLeavesThePreviousPhase) {
    // An OAuth error in a 503 answer counts as a refusal by the service, while a failed transport
    // and a 429 count as the service being unavailable; message and return page differ
    // accordingly.
    const struct {
        const char* name;
        std::function<void(testing::ScriptedTransport&)> exchange;
        std::string result;
        std::string message;
    } cases[] = {
        {"exchange answered 503", [](auto& t) { t.reply(503, R"({"error":"temporarily_unavailable"})"); },
         "rejected", "Сайт не подтвердил вход. Попробуйте ещё раз."},
        {"transport failure", [](auto& t) { t.fail(); }, "unavailable",
         "Нет связи с account.example.test. Вход не выполнен — повторите позже."},
        {"429", [](auto& t) { t.reply(429, ""); }, "unavailable",
         "Нет связи с account.example.test. Вход не выполнен — повторите позже."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        store->items.clear();
        opened.clear();
        // Without this, loopbackPort() could give the port of the previous case's listener.
        listener.reset();
        transport->script.clear();
        auto controller = make();
        controller->start();
        executor.runUntilIdle();
        ASSERT_EQ(controller->phase.get(), Phase::signedOut);
        controller->signIn(nullptr, false);
        executor.runUntilIdle();
        ASSERT_EQ(opened.size(), 1u);
        // Scripted only once the browser has been opened, so nothing before the code exchange can
        // use the answer up.
        c.exchange(*transport);
        QTcpSocket browser;
        sendCallback(browser, "abc");
        // The callback travels over a real socket, so the test waits for the phase to change
        // rather than only running the executor.
        ASSERT_TRUE(testing::pumpUntil(executor, [&] { return controller->phase.get() != Phase::signingIn; }));
        EXPECT_EQ(controller->phase.get(), Phase::signedOut);
        EXPECT_EQ(controller->message.get(), c.message);
        // The listener answers the browser with the return page naming the outcome.
        ASSERT_TRUE(testing::pumpUntil(executor, [&] { return browser.bytesAvailable() > 0; }));
        const std::string answer = browser.readAll().toStdString();
        EXPECT_NE(answer.find("result=" + c.result), std::string::npos) << answer;
        controller->stop();
    }
}

TEST_F(AccountControllerTest, AWaitForTheBrowserEndsOnCancelOrAfter900Seconds) {
    auto controller = make();
    controller->start();
    executor.runUntilIdle();
    controller->signIn(nullptr, true);
    executor.runUntilIdle();
    EXPECT_EQ(controller->phase.get(), Phase::signingIn);
    ASSERT_EQ(opened.size(), 1u);
    // The second argument of signIn() asks the service to offer a choice of account, which is
    // visible in the URL.
    EXPECT_NE(opened[0].find("prompt=select_account"), std::string::npos);
    controller->signIn(nullptr, false);  // ignored while signing in
    executor.runUntilIdle();
    EXPECT_EQ(opened.size(), 1u);
    controller->cancelSignIn();
    executor.runUntilIdle();
    EXPECT_EQ(controller->phase.get(), Phase::signedOut);
    // A cancelled sign-in needs no explanation, unlike the one below that runs out of time.
    EXPECT_EQ(controller->message.get(), std::nullopt);
    EXPECT_EQ(controller->loopback(), nullptr);

    // A cancelled attempt must not block the next one, which gets its own full wait.
    controller->signIn(nullptr, false);
    executor.runUntilIdle();
    EXPECT_EQ(controller->phase.get(), Phase::signingIn);
    // One second short of the 900 s limit, the wait is still on; the next second ends it.
    executor.advance(899);
    EXPECT_EQ(controller->phase.get(), Phase::signingIn);
    executor.advance(1);
    EXPECT_EQ(controller->phase.get(), Phase::signedOut);
    EXPECT_EQ(controller->message.get(), "Вход не завершён в браузере. Нажмите «Войти» ещё раз.");
}

}  // namespace
}  // namespace zorlan
