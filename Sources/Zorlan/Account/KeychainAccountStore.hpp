#pragma once

#include <string>

#include "ZorlanCore/AccountSession.hpp"

namespace zorlan {

// The account's secrets as items of the desktop's Secret Service keychain (through qtkeychain), one item per
// (service, name), holding the value's UTF-8 bytes and labelled "Zorlan" (set over D-Bus after each write: qtkeychain
// cannot label; failing to label only logs). qtkeychain's jobs answer asynchronously on the main thread's
// event loop, so every operation is a task that waits for its job; the main thread never spins a nested loop.
// The Secret Service has no "this device only" class: items are never synchronised anyway, and a locked
// collection fails like any other keychain error. Every failure is `AccountError::storage`.
class KeychainAccountStore final : public AccountSecretStore {
public:
    explicit KeychainAccountStore(std::string service) : service_(std::move(service)) {}

    static constexpr const char* defaultService = "ru.zorlan.app.account";

    const std::string& service() const { return service_; }

    Task<AccountResult<std::optional<std::string>>> read(std::string name) override;
    Task<AccountResult<void>> write(std::string value, std::string name) override;
    Task<AccountResult<void>> deleteItem(std::string name) override;

private:
    std::string service_;
};

}  // namespace zorlan
