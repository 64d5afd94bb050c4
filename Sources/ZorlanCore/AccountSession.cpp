/*
 * Keeps one account session going with a refresh token in the secret store and an access token
 * held in memory. completeSignIn() trades the browser's code for both. Later API calls run through
 * authorizedCall(), which asks validAccessToken() for a token and so refreshes when the cached one
 * is missing or nearly expired. Callers that need a refresh at the same time wait for one shared
 * task. The state has no lock, so calls must not touch it from several threads at once. A refused
 * session and signOut() both end by dropping the cached token and deleting the stored one.
 */
#include "ZorlanCore/AccountSession.hpp"

#include <algorithm>

#include "ZorlanFoundation/Logger.hpp"
#include "ZorlanFoundation/MainExecutor.hpp"
#include "ZorlanFoundation/Text.hpp"

namespace zorlan {

struct AccountSession::State {
    struct CachedToken {
        std::string value;
        // Seconds on the `now` clock, to be compared only with that clock's values.
        double expires = 0;
    };

    AccountConfiguration configuration;
    std::shared_ptr<AccountTransport> transport;
    std::shared_ptr<AccountSecretStore> store;
    Now now;
    // Empty until a sign-in or refresh succeeds, and again after a refusal or a sign-out.
    std::optional<CachedToken> accessToken;
    // The refresh in flight, shared by every caller; `refreshGeneration` names the task the slot holds, so a task
    // empties the slot only while it still holds that task.
    Task<AccountResult<std::string>> refreshing;
    // Raised when a refresh starts and when sign-out empties the slot, so a task that ends late
    // finds a number other than its own.
    std::uint64_t refreshGeneration = 0;
};

namespace {

const Logger& log() {
    static const Logger logger("com.zorlan.app", "Account");
    return logger;
}

// Serves both the code exchange and the refresh. There is no Authorization header; the program
// names itself by client_id in the form.
AccountHttpRequest tokenEndpointRequest(const AccountConfiguration& configuration,
                                        const std::map<std::string, std::string>& parameters) {
    return {"POST", configuration.url("/connect/token"),
            {{"Content-Type", "application/x-www-form-urlencoded"}}, accountFormBody(parameters), 60};
}

// One exchange: a failure without an HTTP reply becomes `temporarilyUnavailable` unless the transport chose an
// account error itself; a wait the caller's cancellation ended counts as such a failure too.
Task<AccountResult<AccountHttpReply>> perform(std::shared_ptr<AccountTransport> transport, AccountHttpRequest request) {
    try {
        auto reply = co_await transport->send(std::move(request));
        if (!reply) co_return std::unexpected(reply.error().accountError.value_or(AccountError::temporarilyUnavailable()));
        // An HTTP error status still counts as a reply here; the caller sorts it.
        co_return std::move(*reply);
    } catch (const CancelledError&) {
        co_return std::unexpected(AccountError::temporarilyUnavailable());
    }
}

// Takes its arguments by value because the coroutine's frame must own them: a reference could
// dangle once the call is suspended.
Task<AccountResult<TokenResponse>> tokenRequest(AccountConfiguration configuration,
                                                std::shared_ptr<AccountTransport> transport,
                                                std::map<std::string, std::string> parameters) {
    auto reply = co_await perform(std::move(transport), tokenEndpointRequest(configuration, parameters));
    if (!reply) co_return std::unexpected(reply.error());
    co_return readTokenReply(*reply);
}

// Stores the rotated refresh token first, so nobody uses the new access token while the old refresh token is
// still the stored one; then caches the access token. A negative lifetime caches an already stale token.
Task<AccountResult<void>> save(std::shared_ptr<AccountSession::State> state, TokenResponse reply) {
    auto store = state->store;
    auto written = co_await store->write(reply.refreshToken, std::string(AccountSession::refreshKey));
    // The access token is not cached when the write fails, and the caller gets the storage error.
    if (!written) co_return std::unexpected(AccountError::storage());
    const double now = state->now();
    // With now at 100, a lifetime of 3600 caches until 3700. One of -5 is raised to 0 and caches
    // until 100, which validAccessToken() already treats as expired.
    state->accessToken = AccountSession::State::CachedToken{
        std::move(reply.accessToken), now + static_cast<double>(std::max<std::int64_t>(reply.expiresIn, 0))};
    co_return AccountResult<void>{};
}

// Deletes the stored refresh token; a failure changes nothing the caller could act on.
Task<void> forgetRefreshToken(std::shared_ptr<AccountSecretStore> store) {
    const auto deleted = co_await store->deleteItem(std::string(AccountSession::refreshKey));
    if (!deleted)
        log().error("could not delete the stored refresh token: " + escapedForLog(toString(deleted.error())));
}

// The shared refresh, a task of its own. It holds the session's state weakly and re-checks it, and its own
// cancellation (sign-out cancels it), after every suspension: a cancelled refresh writes no token.
Task<AccountResult<std::string>> runRefresh(std::weak_ptr<AccountSession::State> weak, std::uint64_t generation) {
    const auto emptySlot = [&] {
        if (auto state = weak.lock(); state && state->refreshGeneration == generation) state->refreshing = {};
    };
    const auto abandoned = [&] { return isCancelled() || weak.expired(); };
    // What the early returns below hand back. An abandoned refresh thus reports a passing failure
    // and never signedOut.
    AccountResult<std::string> result = std::unexpected(AccountError::temporarilyUnavailable());
    std::shared_ptr<AccountSecretStore> store;
    {
        // The block ends the strong reference before the first wait; only the store is kept, as it
        // is needed up to the end.
        auto state = weak.lock();
        if (!state) co_return result;
        store = state->store;
    }
    auto stored = co_await store->read(std::string(AccountSession::refreshKey));
    // These early returns leave the slot alone, since signOut() empties it itself after
    // cancelling.
    if (abandoned()) co_return result;
    if (!stored) {
        // A store that cannot be read is not the same as one without a token: only the latter
        // means signed out.
        result = std::unexpected(AccountError::storage());
    } else if (!*stored) {
        result = std::unexpected(AccountError::signedOut());
    } else {
        // The lock succeeds because abandoned() has just found the state alive, with no suspension
        // in between.
        auto state = weak.lock();
        auto configuration = state->configuration;
        auto transport = state->transport;
        // Lets go of the state before the network wait, so this task does not keep a discarded
        // session's state alive.
        state.reset();
        std::map<std::string, std::string> parameters{{"grant_type", "refresh_token"},
                                                      {"refresh_token", std::move(**stored)},
                                                      {"client_id", std::string(AccountConfiguration::clientID)}};
        auto reply = co_await tokenRequest(std::move(configuration), std::move(transport), std::move(parameters));
        if (abandoned()) co_return result;
        if (!reply) {
            result = std::unexpected(reply.error());
        } else {
            // Copied first because the reply is moved into save() on the next line.
            const std::string accessToken = reply->accessToken;
            auto saved = co_await save(weak.lock(), std::move(*reply));
            if (abandoned()) co_return result;
            if (saved) result = accessToken;
            else result = std::unexpected(saved.error());
        }
    }
    // Only signedOut gets here. After a server error or a lost connection the stored token stays,
    // and a later call can try again.
    if (!result && result.error() == AccountError::signedOut()) {
        // The service refused the refresh token (or none is stored): the session ends here.
        log().notice("the stored session was refused; signing out locally");
        // Cleared before the deletion suspends, so no caller is given the cached token in the
        // meantime.
        if (auto state = weak.lock()) state->accessToken.reset();
        co_await forgetRefreshToken(store);
    }
    // Comes last, so a caller arriving during the deletion joins this task instead of starting a
    // refresh with the token being deleted.
    emptySlot();
    co_return result;
}

}  // namespace

AccountSession::AccountSession(AccountConfiguration configuration, std::shared_ptr<AccountTransport> transport,
                               std::shared_ptr<AccountSecretStore> store, Now now)
    : state_(std::make_shared<State>()) {
    state_->configuration = std::move(configuration);
    state_->transport = std::move(transport);
    state_->store = std::move(store);
    // An empty `now` means the program's continuous clock; tests or callers may pass their own.
    state_->now = now ? std::move(now) : Now([] { return Clock::current().continuous(); });
}

// The refresh runs as a task of its own, so the session's end does not stop it by itself. Once
// cancelled, it gives up at its next check.
AccountSession::~AccountSession() { state_->refreshing.cancel(); }

const AccountConfiguration& AccountSession::configuration() const { return state_->configuration; }

// Looks only at the local store: true does not mean that the service still accepts the token, and
// a store that cannot be read gives false.
Task<bool> AccountSession::hasSavedSession() {
    auto store = state_->store;
    const auto stored = co_await store->read(std::string(refreshKey));
    co_return stored && stored->has_value();
}

// A failed read is returned as an error and not answered with a new id, which would overwrite an
// identity that may still be there.
Task<AccountResult<Uuid>> AccountSession::installationID() {
    auto store = state_->store;
    const auto stored = co_await store->read(std::string(installationKey));
    if (!stored) co_return std::unexpected(stored.error());
    if (*stored) {
        if (const auto id = Uuid::parse(**stored)) co_return *id;
    }
    // Reached when nothing is stored or the stored text is no UUID; the new id then replaces it.
    const Uuid id = Uuid::random();
    const auto written = co_await store->write(id.uuidString(), std::string(installationKey));
    // An id that could not be stored is not handed out, since the next call would make a different
    // one.
    if (!written) co_return std::unexpected(written.error());
    co_return id;
}

// Gives no request when the installation id can be neither read nor stored. The caller keeps the
// returned state, verifier and redirect URI for the callback check and completeSignIn().
Task<AccountResult<AuthorizationRequest>> AccountSession::makeAuthorizationRequest(std::string culture,
                                                                                   bool selectAccount,
                                                                                   std::string redirectURI) {
    const auto id = co_await installationID();
    if (!id) co_return std::unexpected(id.error());
    co_return AuthorizationRequest::make(state_->configuration, *id, culture, selectAccount, std::move(redirectURI));
}

// The verifier and redirect URI must be those of the request that produced the code: the service
// checks the verifier against the challenge it was sent, and the redirect URI against the earlier
// one.
Task<AccountResult<void>> AccountSession::completeSignIn(std::string code, std::string verifier,
                                                         std::string redirectURI) {
    auto state = state_;
    std::map<std::string, std::string> parameters{{"grant_type", "authorization_code"},
                                                  {"client_id", std::string(AccountConfiguration::clientID)},
                                                  {"code", std::move(code)},
                                                  {"code_verifier", std::move(verifier)},
                                                  {"redirect_uri", std::move(redirectURI)}};
    const auto reply = co_await tokenRequest(state->configuration, state->transport, std::move(parameters));
    if (!reply) {
        // The service's error code is its own text, as long as its reply: escaped and cut.
        log().error("the sign-in code exchange failed: " + escapedForLog(toString(reply.error())));
        co_return std::unexpected(reply.error());
    }
    co_return co_await save(state, *reply);
}

Task<AccountResult<std::string>> AccountSession::validAccessToken() {
    // Keeps 30 seconds in hand so that a token does not run out on its way. One that expires at
    // 130 is still used at 99, but at 100 the test 130 > 130 fails and a refresh starts.
    if (state_->accessToken && state_->accessToken->expires > state_->now() + 30) co_return state_->accessToken->value;
    co_return co_await refresh();
}

Task<AccountResult<std::string>> AccountSession::refresh() {
    auto state = state_;
    if (!state->refreshing.isValid()) {
        // Raised before the spawn, so the task is given the number under which the slot will hold
        // it.
        state->refreshGeneration += 1;
        state->refreshing = spawn(runRefresh(state, state->refreshGeneration), "AccountSession.refresh");
    }
    // A copy of its own, because the slot may be emptied while this caller waits.
    auto task = state->refreshing;
    try {
        co_return co_await task;
    } catch (const CancelledError&) {
        // Tells two cancellations apart: the caller's own is passed on, while that of the shared
        // task becomes an ordinary error below.
        if (isCancelled()) throw;
    }
    // Sign-out cancelled the refresh before it ran: this caller simply has no token.
    co_return std::unexpected(AccountError::temporarilyUnavailable());
}

// Sends one API request and deals with refusals, so bootstrap() and profile() only have to read
// the reply.
Task<AccountResult<AccountHttpReply>> AccountSession::authorizedCall(std::string method, std::string path,
                                                                     std::optional<Json> body) {
    auto state = state_;
    // Runs at most twice. A first 401 may only mean that the cached token is stale, so it is
    // dropped and the call repeated with a refreshed one; a second 401 ends the session.
    for (bool retried = false;; retried = true) {
        const auto token = co_await validAccessToken();
        if (!token) co_return std::unexpected(token.error());
        // Built anew in each round, because the token differs and the previous request was moved
        // away.
        AccountHttpRequest request{method, state->configuration.url(path), {{"Authorization", "Bearer " + *token}},
                                   {}, 60};
        if (body) {
            request.headers.emplace_back("Content-Type", "application/json");
            request.body = encodeJson(*body);
        }
        auto reply = co_await perform(state->transport, std::move(request));
        if (!reply) co_return std::unexpected(reply.error());
        if (reply->status == 401 && !retried) {
            state->accessToken.reset();
            continue;
        }
        // A 403 ends the session at once, without a second try.
        if (reply->status == 401 || reply->status == 403) {
            log().notice("the service refused the session (HTTP " + std::to_string(reply->status) +
                         "); signing out locally");
            state->accessToken.reset();
            co_await forgetRefreshToken(state->store);
            co_return std::unexpected(AccountError::signedOut());
        }
        // Other statuses, 429 and 5xx among them, go back as replies for readApiReply() to sort.
        co_return std::move(*reply);
    }
}

// An unknown version is left out, and the body is then an empty object.
Task<AccountResult<BootstrapResult>> AccountSession::bootstrap(std::optional<std::string> appVersion) {
    Json body = Json::object();
    if (appVersion) body["appVersion"] = *appVersion;
    const auto reply = co_await authorizedCall("POST", "/api/v1/app/bootstrap", std::move(body));
    if (!reply) co_return std::unexpected(reply.error());
    co_return readApiReply<BootstrapResult>(*reply, bootstrapResultFromJson);
}

Task<AccountResult<AccountProfile>> AccountSession::profile() {
    const auto reply = co_await authorizedCall("GET", "/api/v1/account", std::nullopt);
    if (!reply) co_return std::unexpected(reply.error());
    co_return readApiReply<AccountProfile>(*reply, accountProfileFromJson);
}

// Stops a running refresh, tells the service if a token can be had, then clears both tokens. The
// local part does not depend on the service's answer.
Task<void> AccountSession::signOut() {
    auto state = state_;
    // A refresh left running could store a new token after the deletion. The slot is emptied too,
    // so that validAccessToken() below starts a new refresh instead of waiting for the cancelled
    // one.
    if (state->refreshing.isValid()) {
        state->refreshing.cancel();
        state->refreshing = {};
        state->refreshGeneration += 1;
    }
    try {
        const auto stored = co_await state->store->read(std::string(refreshKey));
        // Without a stored refresh token the service is not called. Otherwise validAccessToken()
        // may refresh and store a rotated token, which the deletion at the end removes as well.
        if (stored && *stored) {
            const auto token = co_await validAccessToken();
            if (token) {
                auto transport = state->transport;
                // The service is told when it can be; its answer changes nothing here.
                AccountHttpRequest logout{"POST", state->configuration.url("/api/v1/auth/logout"),
                                          {{"Authorization", "Bearer " + *token}}, {}, 60};
                (void)co_await perform(transport, std::move(logout));
            }
        }
    } catch (const CancelledError&) {
        // The caller gave up waiting: the session still ends here, the deletion finishing on its own.
        state->accessToken.reset();
        (void)spawn(forgetRefreshToken(state->store), "AccountSession.signOut");
        throw;
    }
    // Only now, since the logout request needed the token.
    state->accessToken.reset();
    co_await forgetRefreshToken(state->store);
}

}  // namespace zorlan
