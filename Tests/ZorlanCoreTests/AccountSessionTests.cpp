/*
 * Drives an account session through whole flows, from sign-in through token refresh and API calls
 * to sign-out, and checks what it returns, stores, sends and logs. Answers are used up in order,
 * so a script must list them as the session will ask for them. Two clocks are in play: the
 * executor's releases delayed answers, while the session judges a token's age by now. Moving one
 * does not move the other.
 */
#include "ZorlanCore/AccountSession.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <memory>

#include "AccountSessionFixtures.hpp"
#include "ZorlanFoundation/Logger.hpp"
#include "ZorlanFoundation/MainExecutor.hpp"

namespace zorlan {
namespace {

using testing::MemorySecretStore;
using testing::ScriptedTransport;

const std::string refreshKey(AccountSession::refreshKey);

class AccountSessionTest : public ::testing::Test {
protected:
    ManualExecutor executor;
    std::shared_ptr<ScriptedTransport> transport = std::make_shared<ScriptedTransport>();
    std::shared_ptr<MemorySecretStore> store = std::make_shared<MemorySecretStore>();
    double now = 1000;
    // Declared last because members are initialised in order of declaration and destroyed in
    // reverse: the constructor takes transport and store, and the lambda reads now for as long as
    // the session lives.
    AccountSession session{AccountConfiguration{"http://127.0.0.1:5000"}, transport, store, [this] { return now; }};

    // Runs a flow as a task of its own until nothing is left to do at this instant.
    template <typename T>
    T run(Task<T> task) {
        auto started = spawn(std::move(task));
        executor.runUntilIdle();
        // runUntilIdle moves no time forward, so a flow waiting for a delayed answer is unfinished
        // here. Tests with delays spawn the flow and advance the executor themselves.
        EXPECT_TRUE(started.isFinished());
        if constexpr (!std::is_void_v<T>) return *started.result();
    }
    // A session signed in with a cached token that expires `expiresIn` seconds from now.
    void signIn(std::int64_t expiresIn = 3600) {
        // The reply is queued behind whatever the script still holds, so the script must be empty
        // for this exchange to receive it.
        transport->token("access-1", "refresh-1", expiresIn);
        ASSERT_TRUE(run(session.completeSignIn("the-code", "the-verifier", "http://127.0.0.1:1/oauth/callback")));
    }
};

TEST_F(AccountSessionTest, CodeExchangeSendsTheFormStoresTheRefreshTokenAndCachesTheAccessToken) {
    signIn();
    ASSERT_EQ(transport->requests.size(), 1u);
    const auto& request = transport->requests[0];
    EXPECT_EQ(request, (AccountHttpRequest{"POST", "http://127.0.0.1:5000/connect/token",
                                           {{"Content-Type", "application/x-www-form-urlencoded"}},
                                           "client_id=zorlan-macos&code=the-code&code_verifier=the-verifier"
                                           "&grant_type=authorization_code"
                                           "&redirect_uri=http%3A%2F%2F127.0.0.1%3A1%2Foauth%2Fcallback",
                                           60}));
    EXPECT_EQ(store->items[refreshKey], "refresh-1");
    EXPECT_EQ(run(session.validAccessToken()), "access-1");
    EXPECT_EQ(transport->requests.size(), 1u);
    EXPECT_TRUE(run(session.hasSavedSession()));
}

// A refused code says nothing about a session saved earlier, so that refresh token stays. A
// refused refresh gives the same error but deletes the token.
TEST_F(AccountSessionTest, RefusedCodeFailsSignedOutAndDeletesNothing) {
    store->items[refreshKey] = "older";
    transport->reply(400, R"({"error":"invalid_grant"})");
    EXPECT_EQ(run(session.completeSignIn("c", "v", "r")), std::unexpected(AccountError::signedOut()));
    EXPECT_EQ(store->items[refreshKey], "older");
}

// The margin is strict: with 31 seconds left the cached token is used, with 30 it is not.
// Lifetimes of zero or less are accepted at sign-in and lead to a refresh at the next use. The
// largest 64-bit lifetime must count as far in the future, so the expiry may not wrap around.
TEST_F(AccountSessionTest, CachedTokenIsUsedOnlyWhileItHasMoreThanThirtySecondsLeft) {
    const struct { const char* name; std::int64_t expiresIn; bool refreshes; } cases[] = {
        {"31 s left",        31, false},
        {"exactly 30 s",     30, true},
        {"expires_in 0",     0,  true},
        {"negative",         -5, true},
        {"largest lifetime", std::numeric_limits<std::int64_t>::max(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        transport->requests.clear();
        signIn(c.expiresIn);
        transport->token("access-2", "refresh-2");
        EXPECT_EQ(run(session.validAccessToken()), c.refreshes ? "access-2" : "access-1");
        EXPECT_EQ(transport->count("/connect/token"), c.refreshes ? 2 : 1);
        // When the cache was used, the access-2 reply is still queued and would answer the next
        // case's sign-in.
        transport->script.clear();
    }
}

TEST_F(AccountSessionTest, ConcurrentCallersShareOneRefresh) {
    store->items[refreshKey] = "stored";
    // The delay holds the refresh open while the ten callers arrive; with an immediate answer the
    // first could finish before the others ask.
    transport->token("fresh", "rotated", 3600, 1.0);
    std::vector<Task<AccountResult<std::string>>> callers;
    for (int i = 0; i < 10; ++i) callers.push_back(spawn(session.validAccessToken()));
    executor.advance(1.0);
    ASSERT_EQ(transport->requests.size(), 1u);
    EXPECT_EQ(transport->requests[0].body, "client_id=zorlan-macos&grant_type=refresh_token&refresh_token=stored");
    for (auto& caller : callers) {
        ASSERT_TRUE(caller.isFinished());
        EXPECT_EQ(*caller.result(), "fresh");
    }
    EXPECT_EQ(store->items[refreshKey], "rotated");
    // The slot is empty again: a stale token starts a new refresh.
    now += 3600;
    // The token was obtained at 1000 with 3600 seconds to live, so at 4600 nothing is left of it.
    transport->token("fresher", "rotated-2");
    EXPECT_EQ(run(session.validAccessToken()), "fresher");
}

// The callers share the outcome of one refresh, so all ten get signedOut after a single request.
// Deleting the stored token makes hasSavedSession false and keeps the refused token from being
// sent again.
TEST_F(AccountSessionTest, RefusedRefreshEndsTheSessionForEveryWaitingCaller) {
    store->items[refreshKey] = "stored";
    transport->reply(400, R"({"error":"invalid_grant"})", 1.0);
    std::vector<Task<AccountResult<std::string>>> callers;
    for (int i = 0; i < 10; ++i) callers.push_back(spawn(session.validAccessToken()));
    executor.advance(1.0);
    EXPECT_EQ(transport->requests.size(), 1u);
    for (auto& caller : callers) EXPECT_EQ(*caller.result(), std::unexpected(AccountError::signedOut()));
    EXPECT_FALSE(store->items.contains(refreshKey));
    EXPECT_FALSE(run(session.hasSavedSession()));
}

// An outage, another error code or a failing store may pass, so the refresh token is kept and a
// later call can try again. In the last case kept is false because the setup itself emptied the
// store, not because the session deleted anything.
TEST_F(AccountSessionTest, RefreshFailuresOtherThanARefusalKeepTheStoredToken) {
    const struct { const char* name; std::function<void(ScriptedTransport&, MemorySecretStore&)> setUp;
                   AccountError error; bool kept; } cases[] = {
        {"no network", [](auto& t, auto&) { t.fail(); }, AccountError::temporarilyUnavailable(), true},
        {"server down", [](auto& t, auto&) { t.reply(503, "<html>"); }, AccountError::serverError(503), true},
        {"other refusal", [](auto& t, auto&) { t.reply(400, R"({"error":"invalid_client"})"); },
         AccountError::rejected("invalid_client"), true},
        {"cannot store the rotated token", [](auto& t, auto& s) { t.token("a", "r"); s.failWrites = true; },
         AccountError::storage(), true},
        {"store unreadable", [](auto&, auto& s) { s.failReads = true; }, AccountError::storage(), true},
        {"nothing stored", [](auto&, auto& s) { s.items.clear(); }, AccountError::signedOut(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        *store = MemorySecretStore{};
        store->items[refreshKey] = "stored";
        transport->script.clear();
        c.setUp(*transport, *store);
        // The cases share one session, so their order matters: had access token "a" been cached
        // although "r" could not be stored, the unreadable-store case would return "a" instead of
        // its error.
        EXPECT_EQ(run(session.validAccessToken()), std::unexpected(c.error));
        store->failReads = false;
        EXPECT_EQ(store->items.contains(refreshKey), c.kept);
    }
}

// A 401 may mean no more than a stale access token, so it leads to one refresh and one retry. A
// second 401 shows that a fresh token does not help, and a 403 ends the session without a refresh.
TEST_F(AccountSessionTest, ApiCallRetriesOnceAfterA401AndEndsTheSessionOnASecondOrA403) {
    const std::string profile = R"({"accountId":"0F8E3B2A-9C1D-4E5F-A6B7-C8D9E0F1A2B3","email":"a@b.c"})";
    const struct { const char* name; std::vector<int> apiStatuses; bool succeeds; int apiRequests; int tokenRequests; }
        cases[] = {
            {"401 then 200", {401, 200}, true,  2, 1},
            {"401, 401",     {401, 401}, false, 2, 1},
            {"403",          {403},      false, 1, 0},
        };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        transport->requests.clear();
        signIn();
        transport->requests.clear();
        for (std::size_t i = 0; i < c.apiStatuses.size(); ++i) {
            transport->reply(c.apiStatuses[i], c.apiStatuses[i] == 200 ? profile : "");
            // Queues the answer to the refresh that this 401 causes. For 401 then 200 the script
            // becomes 401, token, 200.
            if (c.apiStatuses[i] == 401) transport->token("access-2", "refresh-2");
        }
        if (c.apiStatuses == std::vector<int>{401, 401}) transport->script.pop_back();  // no refresh after the 2nd
        const auto result = run(session.profile());
        EXPECT_EQ(result.has_value(), c.succeeds);
        if (!c.succeeds) {
            EXPECT_EQ(result.error(), AccountError::signedOut());
            EXPECT_FALSE(store->items.contains(refreshKey));
        }
        EXPECT_EQ(transport->count("/api/v1/account"), c.apiRequests);
        EXPECT_EQ(transport->count("/connect/token"), c.tokenRequests);
        const auto& first = transport->requests.back();
        EXPECT_EQ(first.method, "GET");
        EXPECT_EQ(first.body, "");
    }
}

TEST_F(AccountSessionTest, BootstrapSendsTheVersionOrAnEmptyObject) {
    const std::string reply = R"({"accountId":"0F8E3B2A-9C1D-4E5F-A6B7-C8D9E0F1A2B3",)"
                              R"("installationId":"1F8E3B2A-9C1D-4E5F-A6B7-C8D9E0F1A2B3"})";
    signIn();
    for (const auto& version : {std::optional<std::string>(), std::optional<std::string>("1.2 (34)")}) {
        transport->reply(201, reply);
        ASSERT_TRUE(run(session.bootstrap(version)));
        const auto& request = transport->requests.back();
        EXPECT_EQ(request.url, "http://127.0.0.1:5000/api/v1/app/bootstrap");
        EXPECT_EQ(request.method, "POST");
        // The x delimiter is needed because the text has a closing parenthesis followed by a
        // quote, which would end a plain raw string.
        EXPECT_EQ(request.body, version ? R"x({"appVersion":"1.2 (34)"})x" : "{}");
        EXPECT_EQ(request.headers, (std::vector<std::pair<std::string, std::string>>{
                                       {"Authorization", "Bearer access-1"}, {"Content-Type", "application/json"}}));
    }
}

// Text that is not a UUID is treated like a missing id: a new one is made and saved. Sign-out
// removes the refresh token but leaves this id, so later sign-ins carry the same one.
TEST_F(AccountSessionTest, InstallationIdIsMadeOnceReplacesGarbageAndSurvivesSignOut) {
    store->items["installation-id"] = "not a uuid";
    const auto first = run(session.installationID());
    ASSERT_TRUE(first);
    EXPECT_EQ(store->items["installation-id"], first->uuidString());
    EXPECT_EQ(run(session.installationID()), first);
    signIn();
    transport->reply(204, "");
    run(session.signOut());
    EXPECT_EQ(run(session.installationID()), first);
    // The id comes from the store at each call, not from memory, and a failed read is reported.
    // Making a new id instead would replace a good one because of a passing error.
    store->failReads = true;
    EXPECT_EQ(run(session.installationID()), std::unexpected(AccountError::storage()));
}

TEST_F(AccountSessionTest, AuthorizationRequestCarriesTheInstallationId) {
    const auto request = run(session.makeAuthorizationRequest("en", true, "http://127.0.0.1:9/oauth/callback"));
    ASSERT_TRUE(request);
    EXPECT_EQ(request->installationID.uuidString(), store->items["installation-id"]);
    EXPECT_TRUE(request->url.ends_with("&ui_locales=en&state=" + request->state + "&prompt=select_account"));
}

TEST_F(AccountSessionTest, SignOutTellsTheServiceWhenItCanAndAlwaysEndsTheSessionHere) {
    // Nothing stored: nothing is sent.
    run(session.signOut());
    EXPECT_TRUE(transport->requests.empty());

    signIn();
    transport->fail();  // no network for the logout
    run(session.signOut());
    ASSERT_EQ(transport->requests.size(), 2u);
    EXPECT_EQ(transport->requests[1], (AccountHttpRequest{"POST", "http://127.0.0.1:5000/api/v1/auth/logout",
                                                          {{"Authorization", "Bearer access-1"}}, "", 60}));
    EXPECT_FALSE(store->items.contains(refreshKey));
    // A refresh attempt would meet this failure and give temporarilyUnavailable, so signedOut
    // shows that neither a cached nor a stored token is left.
    transport->fail();
    EXPECT_EQ(run(session.validAccessToken()), std::unexpected(AccountError::signedOut()));
}

TEST_F(AccountSessionTest, SignOutCancelsARunningRefreshWhichThenWritesNoToken) {
    store->items[refreshKey] = "stored";
    transport->token("late", "late-refresh", 3600, 5.0);
    auto caller = spawn(session.validAccessToken());
    executor.runUntilIdle();
    ASSERT_EQ(transport->requests.size(), 1u);
    auto signingOut = spawn(session.signOut());
    // Goes past the fifth second, when the late answer would have arrived, to show that it has no
    // effect.
    executor.advance(10);
    ASSERT_TRUE(signingOut.isFinished());
    ASSERT_TRUE(caller.isFinished());
    EXPECT_EQ(*caller.result(), std::unexpected(AccountError::temporarilyUnavailable()));
    EXPECT_FALSE(store->items.contains(refreshKey));
    // Counting writes catches a token that was stored and then deleted, which the check above
    // cannot see.
    EXPECT_EQ(store->writes, 0);
    transport->fail();
    EXPECT_EQ(run(session.validAccessToken()), std::unexpected(AccountError::signedOut()));
}

TEST_F(AccountSessionTest, LogsCarryNoSecrets) {
    LogCapture capture;
    transport->reply(400, R"({"error":"invalid_grant"})");
    (void)run(session.completeSignIn("secret-code", "secret-verifier", "http://127.0.0.1:1/oauth/callback"));
    signIn();
    transport->reply(401, "");
    transport->token("secret-access", "secret-refresh");
    transport->reply(403, "");
    (void)run(session.profile());
    // The 403 ended the session and deleted its token; this one gives the next call something to
    // refresh with, and the service refuses it.
    store->items[refreshKey] = "secret-stored";
    transport->reply(400, R"({"error":"invalid_grant"})");
    (void)run(session.validAccessToken());
    EXPECT_FALSE(capture.records().empty());
    for (const auto& message : capture.messages()) {
        SCOPED_TRACE(message);
        for (const char* secret : {"secret", "the-code", "access-1", "refresh-1", "oauth/callback"})
            EXPECT_EQ(message.find(secret), std::string::npos);
    }
}

// The log keeps 200 characters, counted before escaping: 9 for "rejected(" and 191 of the code,
// where "x", the newline and "forged" take 8 and leave 183 for the A's. The size is 8 + 65,000 for
// the code plus 10 for "rejected()", 65,018 in all. Escaping the newline keeps a service from
// starting a log line of its own.
TEST_F(AccountSessionTest, LogsTheServicesErrorCodeEscapedAndCut) {
    // A forged second line and 65,000 bytes more, as the token endpoint's "error".
    const std::string code = "x\nforged" + std::string(65'000, 'A');
    LogCapture capture;
    transport->reply(400, Json{{"error", code}}.dump());
    // The returned error carries the full code; the cut applies to the log alone.
    EXPECT_EQ(run(session.completeSignIn("c", "v", "r")), std::unexpected(AccountError::rejected(code)));
    // "rejected(" and the code's first 191 characters, then the size of "rejected(<code>)".
    EXPECT_EQ(capture.messages("Account"),
              std::vector<std::string>{"the sign-in code exchange failed: rejected(x\\nforged" +
                                       std::string(183, 'A') + "\u2026 (65018 bytes in all)"});
}

}  // namespace
}  // namespace zorlan
