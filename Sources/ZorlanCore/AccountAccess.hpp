#pragma once

#include <string>

#include "ZorlanCore/AccountProtocol.hpp"
#include "ZorlanFoundation/Signal.hpp"
#include "ZorlanFoundation/Task.hpp"
#include "ZorlanFoundation/Uuid.hpp"

namespace zorlan {

// The account as the rest of the program sees it (the mode coordinator, the companion link's start-up): whether
// someone is signed in, when that changes, and what the companion link needs to reach the service. The account
// controller implements it over its session; code that only needs this never sees the network or Qt.
class AccountAccess {
public:
    virtual ~AccountAccess() = default;

    virtual bool isSignedIn() const = 0;
    // A browser sign-in ended with the account known (its e-mail); any number of listeners may follow it.
    virtual const Signal<std::string>& signedIn() const = 0;
    // The account was signed out, by the user or because the service no longer knows the session.
    virtual const Signal<>& signedOut() const = 0;
    // Whether the account's plan lets the companion reach this Mac, as last heard from the service.
    virtual bool remoteAccessAllowed() const = 0;
    // A current access token for the companion link, refreshed when it is about to expire.
    virtual Task<AccountResult<std::string>> remoteAccessToken() = 0;
    // Asks the service again whether the companion may still reach this Mac; false once it may not.
    virtual Task<bool> revalidateRemoteAccess() = 0;
    // This installation's identity with the service, made once and kept.
    virtual Task<AccountResult<Uuid>> installationID() = 0;
    // The service's origin, without a path.
    virtual std::string baseURL() const = 0;
};

}  // namespace zorlan
