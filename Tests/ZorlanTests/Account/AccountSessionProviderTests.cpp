// The account session against a real OpenID provider (Tests/ZorlanTests/Account/provider), through the Qt
// transport and the loopback listener: the browser sign-in, the code exchange, the rotation and refusal of refresh
// tokens, and the service's own endpoints. Everything stays on 127.0.0.1.
#include "Zorlan/Account/AccountController.hpp"

#include <gtest/gtest.h>

#include <QDir>
#include <QNetworkAccessManager>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <memory>
#include <string>
#include <vector>

#include "Zorlan/Account/LoopbackCallbackServer.hpp"
#include "Zorlan/Account/QtAccountTransport.hpp"
#include "ZorlanCoreTests/AccountSessionFixtures.hpp"
#include "Support/NodeTestProvider.hpp"
#include "Support/QtPump.hpp"

namespace zorlan {
namespace {

using testing::pumpUntil;

const Uuid providerAccount = *Uuid::parse("6F1E2A80-3C4D-4B5E-8F60-718293A4B5C6");

// A browser as far as the sign-in needs one: it follows redirects by hand and keeps the provider's cookies, which
// carry a sign-in from one step to the next.
class TestBrowser {
public:
    TestBrowser() { manager_.setCookieJar(new QNetworkCookieJar(&manager_)); }

    void open(const std::string& url) {
        visited.push_back(url);
        QNetworkRequest request(QUrl(QString::fromStdString(url)));
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        QNetworkReply* reply = manager_.get(request);
        QObject::connect(reply, &QNetworkReply::finished, reply, [this, reply] {
            reply->deleteLater();
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            const QByteArray location = reply->rawHeader("Location");
            if (status >= 300 && status < 400 && !location.isEmpty()) {
                open(reply->url().resolved(QUrl::fromEncoded(location)).toString(QUrl::FullyEncoded).toStdString());
                return;
            }
            finalStatus = status;
        });
    }

    std::vector<std::string> visited;
    int finalStatus = 0;  // of the page the redirects ended on; 0 while they go on

private:
    QNetworkAccessManager manager_;
};

// Starts the provider once for the suite and ends it after; without Node or its packages every test skips.
class AccountSessionProviderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { provider = std::make_unique<testing::NodeTestProvider>(); }
    static void TearDownTestSuite() { provider.reset(); }

    void SetUp() override {
        if (!provider->skipReason.empty()) GTEST_SKIP() << provider->skipReason;
        ASSERT_TRUE(provider->startFailure.empty()) << provider->startFailure;
    }

    static std::string baseURL() { return provider->baseURL(); }

    template <typename T>
    T run(Task<T> task) {
        auto started = spawn(std::move(task));
        EXPECT_TRUE(pumpUntil(
            executor, [&] { return started.isFinished(); }, 20));
        return *started.result();
    }
    void run(Task<void> task) {
        auto started = spawn(std::move(task));
        EXPECT_TRUE(pumpUntil(
            executor, [&] { return started.isFinished(); }, 20));
    }

    std::unique_ptr<AccountSession> makeSession() {
        return std::make_unique<AccountSession>(AccountConfiguration::resolve(baseURL()), transport, store);
    }

    // A plain exchange with the provider's test endpoints.
    AccountHttpReply call(const std::string& method, const std::string& path) {
        const auto reply = run(transport->send({method, baseURL() + path, {}, {}, 60}));
        EXPECT_TRUE(reply);
        return reply ? *reply : AccountHttpReply{};
    }
    Json record() { return *parseJson(call("GET", "/test/record").body, {}); }

    struct SignIn {
        AuthorizationRequest request;
        std::string callbackURL;
        AuthorizationCallback callback;
    };

    // The browser sign-in as the program runs it: the loopback listener waits, the browser goes through the
    // provider's pages to it, and the listener sends the browser on to the service's return page with `result`.
    SignIn signInInBrowser(AccountSession& session, const std::string& result = "connected") {
        auto listener = LoopbackCallbackServer::create();
        const auto listening = listener->start();
        EXPECT_TRUE(listening);
        if (!listening) return {};
        const std::string redirect = AccountConfiguration::loopbackRedirect(*listening);
        auto request = run(session.makeAuthorizationRequest("ru", false, redirect));
        EXPECT_TRUE(request);
        if (!request) return {};
        TestBrowser browser;
        browser.open(request->url);
        auto callback = run(listener->waitForCallback(20));
        EXPECT_TRUE(callback);
        if (!callback) return {};
        SignIn signIn{*request, callback->url, AuthorizationCallback::parse(callback->url, request->state, redirect)};
        callback->finish(baseURL() + "/ru/app-connected?result=" + result);
        EXPECT_TRUE(pumpUntil(
            executor, [&] { return browser.finalStatus != 0; }, 20));
        EXPECT_EQ(browser.finalStatus, 200);
        return signIn;
    }

    // A sign-in whose code has been exchanged.
    void signIn(AccountSession& session) {
        const auto signIn = signInInBrowser(session);
        ASSERT_EQ(signIn.callback.kind, AuthorizationCallback::Case::code);
        ASSERT_EQ(
            run(session.completeSignIn(signIn.callback.code, signIn.request.verifier, signIn.request.redirectURI)),
            AccountResult<void>());
    }

    std::optional<std::string> storedRefreshToken() const {
        const auto found = store->items.find(std::string(AccountSession::refreshKey));
        if (found == store->items.end()) return std::nullopt;
        return found->second;
    }

    static inline std::unique_ptr<testing::NodeTestProvider> provider;

    ManualExecutor executor;
    std::shared_ptr<QtAccountTransport> transport = std::make_shared<QtAccountTransport>();
    std::shared_ptr<testing::MemorySecretStore> store = std::make_shared<testing::MemorySecretStore>();
};

TEST_F(AccountSessionProviderTest, SignsInInTheBrowserThenBootstrapsAndReadsTheProfile) {
    auto session = makeSession();
    const auto signIn = signInInBrowser(*session);
    ASSERT_EQ(signIn.callback.kind, AuthorizationCallback::Case::code);
    EXPECT_NE(signIn.callbackURL.find("&iss="), std::string::npos);  // the provider names itself; the parse ignores it
    ASSERT_EQ(run(session->completeSignIn(signIn.callback.code, signIn.request.verifier, signIn.request.redirectURI)),
              AccountResult<void>());
    EXPECT_TRUE(storedRefreshToken());
    EXPECT_TRUE(run(session->hasSavedSession()));

    const auto installation = run(session->installationID());
    ASSERT_TRUE(installation);
    const auto bootstrap = run(session->bootstrap("1.4 (27)"));
    ASSERT_TRUE(bootstrap) << toString(bootstrap.error());
    // The service registered the installation the authorization request named (in lower case).
    EXPECT_EQ(*bootstrap, (BootstrapResult{providerAccount, "test@zorlan.invalid", *installation}));
    const auto profile = run(session->profile());
    ASSERT_TRUE(profile) << toString(profile.error());
    EXPECT_EQ(*profile, (AccountProfile{providerAccount, "test@zorlan.invalid"}));

    const Json seen = record();
    EXPECT_EQ(seen["bootstraps"].back(), Json({{"appVersion", "1.4 (27)"}}));
    EXPECT_EQ(seen["returns"].back(), Json({{"culture", "ru"}, {"result", "connected"}}));
}

TEST_F(AccountSessionProviderTest, ADeclinedConsentComesBackCancelled) {
    ASSERT_EQ(call("POST", "/test/deny").status, 204);
    auto session = makeSession();
    const auto signIn = signInInBrowser(*session, "cancelled");
    EXPECT_EQ(signIn.callback.kind, AuthorizationCallback::Case::cancelled);
    EXPECT_FALSE(storedRefreshToken());
    EXPECT_EQ(record()["returns"].back(), Json({{"culture", "ru"}, {"result", "cancelled"}}));
}

TEST_F(AccountSessionProviderTest, ARefreshRotatesTheTokenAndTheOldOneIsThenRefused) {
    signIn(*makeSession());
    const auto first = storedRefreshToken();
    ASSERT_TRUE(first);

    // A new session starts without an access token, as every launch does, so its first call refreshes.
    auto relaunched = makeSession();
    const auto token = run(relaunched->validAccessToken());
    ASSERT_TRUE(token) << toString(token.error());
    const auto second = storedRefreshToken();
    ASSERT_TRUE(second);
    EXPECT_NE(*second, *first);
    EXPECT_TRUE(run(relaunched->profile()));

    store->items[std::string(AccountSession::refreshKey)] = *first;
    auto stale = makeSession();
    EXPECT_EQ(run(stale->validAccessToken()), std::unexpected(AccountError::signedOut()));
    EXPECT_FALSE(storedRefreshToken());
}

TEST_F(AccountSessionProviderTest, AWrongVerifierOrAReplayedCodeIsSignedOut) {
    auto session = makeSession();
    {
        SCOPED_TRACE("wrong verifier");
        const auto signIn = signInInBrowser(*session);
        ASSERT_EQ(signIn.callback.kind, AuthorizationCallback::Case::code);
        const auto other = AuthorizationRequest::make(session->configuration(), Uuid::random(), "ru", false,
                                                      signIn.request.redirectURI);
        EXPECT_EQ(run(session->completeSignIn(signIn.callback.code, other.verifier, signIn.request.redirectURI)),
                  std::unexpected(AccountError::signedOut()));
        EXPECT_FALSE(storedRefreshToken());
    }
    {
        SCOPED_TRACE("replayed code");
        const auto signIn = signInInBrowser(*session);
        ASSERT_EQ(signIn.callback.kind, AuthorizationCallback::Case::code);
        ASSERT_EQ(
            run(session->completeSignIn(signIn.callback.code, signIn.request.verifier, signIn.request.redirectURI)),
            AccountResult<void>());
        EXPECT_EQ(
            run(session->completeSignIn(signIn.callback.code, signIn.request.verifier, signIn.request.redirectURI)),
            std::unexpected(AccountError::signedOut()));
    }
}

TEST_F(AccountSessionProviderTest, AfterSignOutTheRefreshTokenIsRefused) {
    auto session = makeSession();
    signIn(*session);
    const auto refreshToken = storedRefreshToken();
    ASSERT_TRUE(refreshToken);
    const int logouts = record()["logouts"].get<int>();

    run(session->signOut());
    EXPECT_FALSE(storedRefreshToken());
    EXPECT_EQ(record()["logouts"].get<int>(), logouts + 1);

    store->items[std::string(AccountSession::refreshKey)] = *refreshToken;
    auto relaunched = makeSession();
    EXPECT_EQ(run(relaunched->validAccessToken()), std::unexpected(AccountError::signedOut()));
    EXPECT_FALSE(storedRefreshToken());
}

// The controller's browser sign-in end to end: the URL opener hands the address to the test's browser, which goes
// through the provider's pages to the real listener and follows its redirect to the return page.
TEST_F(AccountSessionProviderTest, TheControllerSignsInThroughTheBrowserAndReportsEachOutcome) {
    TestBrowser browser;
    std::vector<std::string> languages{"de-CH"};
    bool alterState = false;
    AccountController::Dependencies dependencies;
    dependencies.configuration = AccountConfiguration::resolve(baseURL());
    dependencies.store = store;
    dependencies.transport = transport;
    dependencies.connectionMonitor = std::make_shared<AccountConnectionMonitor>();
    dependencies.preferredLanguages = [&] { return languages; };
    dependencies.openURL = [&](const std::string& url) {
        std::string address = url;
        if (alterState) address.replace(address.find("state=") + 6, 4, "XXXX");
        browser.finalStatus = 0;
        browser.open(address);
        return true;
    };
    int activations = 0;
    dependencies.activateApplication = [&] { ++activations; };
    auto controller = AccountController::create(std::move(dependencies));
    std::vector<std::string> signedInAs;
    const Subscription following =
        controller->signedIn().connect([&](const std::string& email) { signedInAs.push_back(email); });
    controller->start();
    ASSERT_TRUE(pumpUntil(executor, [&] { return controller->phase.get() == AccountController::Phase::signedOut; }));

    const auto lastReturn = [&] { return record()["returns"].back(); };
    const auto signIn = [&](bool selectAccount) {
        controller->signIn(nullptr, selectAccount);
        EXPECT_TRUE(pumpUntil(
            executor, [&] { return browser.finalStatus != 0 && !controller->busy.get(); }, 20));
        pumpUntil(executor, [&] { return controller->phase.get() != AccountController::Phase::signingIn; }, 5);
    };

    // Consent given: Swiss German finds the German return page.
    signIn(false);
    EXPECT_EQ(lastReturn(), Json({{"culture", "de"}, {"result", "ok"}}));
    EXPECT_EQ(controller->phase.get(), AccountController::Phase::signedIn);
    EXPECT_EQ(controller->email.get(), "test@zorlan.invalid");
    EXPECT_EQ(signedInAs, std::vector<std::string>{"test@zorlan.invalid"});
    EXPECT_EQ(controller->message.get(), std::nullopt);
    EXPECT_EQ(activations, 1);
    EXPECT_EQ(controller->accountID(), providerAccount);
    EXPECT_EQ(controller->loopback(), nullptr);

    // Declined while signed in, choosing another account: back to signed in, no message.
    languages = {"xx"};
    call("POST", "/test/deny");
    signIn(true);
    EXPECT_EQ(lastReturn(), Json({{"culture", "ru"}, {"result", "access_denied"}}));
    EXPECT_EQ(controller->phase.get(), AccountController::Phase::signedIn);
    EXPECT_EQ(controller->message.get(), std::nullopt);
    EXPECT_EQ(record()["selectAccount"], 1);

    // The state altered on the way: the redirect is refused.
    alterState = true;
    signIn(false);
    EXPECT_EQ(lastReturn(), Json({{"culture", "ru"}, {"result", "invalid"}}));
    EXPECT_EQ(controller->phase.get(), AccountController::Phase::signedIn);
    EXPECT_EQ(controller->message.get(), "Сайт вернул некорректный ответ. Вход не выполнен.");
    EXPECT_EQ(signedInAs.size(), 1u);
    controller->stop();
}

}  // namespace
}  // namespace zorlan
