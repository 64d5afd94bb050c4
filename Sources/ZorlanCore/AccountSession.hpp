#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "ZorlanCore/AccountProtocol.hpp"
#include "ZorlanFoundation/Task.hpp"
#include "ZorlanFoundation/Uuid.hpp"

namespace zorlan {

// The session's view of the keychain. Every operation is a task: the real keychain answers asynchronously, and
// the main thread never waits for it in a nested event loop. A store reports its failures as AccountError values
// (the keychain store only ever as `storage`).
class AccountSecretStore {
public:
    virtual ~AccountSecretStore() = default;
    // The text stored under `name`, or nothing when there is none.
    virtual Task<AccountResult<std::optional<std::string>>> read(std::string name) = 0;
    // Stores `value` under `name`, replacing an earlier value.
    virtual Task<AccountResult<void>> write(std::string value, std::string name) = 0;
    // Removes the item; a missing item is no failure.
    virtual Task<AccountResult<void>> deleteItem(std::string name) = 0;
};

// Why a transport got no HTTP reply. An AccountError the transport chose itself is passed on unchanged; anything
// else (no network, time-out, TLS) reaches the caller as `temporarilyUnavailable`.
struct AccountTransportFailure {
    std::optional<AccountError> accountError;
};

// One HTTP exchange with the account service.
class AccountTransport {
public:
    virtual ~AccountTransport() = default;
    virtual Task<std::expected<AccountHttpReply, AccountTransportFailure>> send(AccountHttpRequest request) = 0;
};

// The Mac's signed-in session with the account service, and the only code that talks HTTP to it. It lives on the
// main executor: its state is touched between suspensions only, and while one request is in flight other calls
// go on. Nothing it logs carries a token, a code or a verifier.
class AccountSession {
public:
    // Seconds on the clock every expiry is computed and compared with.
    using Now = std::function<double()>;

    static constexpr std::string_view refreshKey = "refresh-token";
    static constexpr std::string_view installationKey = "installation-id";

    // `now` defaults to the executor's continuous clock: a token's lifetime keeps running while the machine
    // sleeps, and a wall clock set back would keep a stale token alive.
    AccountSession(AccountConfiguration configuration, std::shared_ptr<AccountTransport> transport,
                   std::shared_ptr<AccountSecretStore> store, Now now = {});
    ~AccountSession();
    AccountSession(const AccountSession&) = delete;
    AccountSession& operator=(const AccountSession&) = delete;

    const AccountConfiguration& configuration() const;

    Task<bool> hasSavedSession();
    Task<AccountResult<Uuid>> installationID();
    Task<AccountResult<AuthorizationRequest>> makeAuthorizationRequest(std::string culture, bool selectAccount,
                                                                       std::string redirectURI);
    Task<AccountResult<void>> completeSignIn(std::string code, std::string verifier, std::string redirectURI);
    // Always ends the session here; tells the service when it can.
    Task<void> signOut();
    Task<AccountResult<BootstrapResult>> bootstrap(std::optional<std::string> appVersion);
    Task<AccountResult<AccountProfile>> profile();
    // A token valid for more than 30 seconds from now; concurrent callers share one refresh.
    Task<AccountResult<std::string>> validAccessToken();

    static std::string form(const std::map<std::string, std::string>& parameters) { return accountFormBody(parameters); }

    struct State;

private:
    Task<AccountResult<std::string>> refresh();
    Task<AccountResult<AccountHttpReply>> authorizedCall(std::string method, std::string path,
                                                         std::optional<Json> body);

    std::shared_ptr<State> state_;
};

}  // namespace zorlan
