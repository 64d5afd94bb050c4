// The companion link's start-up: the Info switch, the wait for an account that may use the link, the hub relay and
// the publisher, and the restart a new sign-in asks for.
#include <string>
#include <utility>

#include "Zorlan/Companion/RemoteWorkspacePublisher.hpp"
#include "Zorlan/Panel/WorkspaceManager.hpp"
#include "ZorlanCore/AccountAccess.hpp"

namespace zorlan {

namespace {

// Waits between attempts to set the link up while the account cannot supply an identity yet.
constexpr double remoteSetupRetryDelay = 2;

// The parameters live in the task itself, so neither outlives the other: the supplier's holder may go while a
// token is on its way.
Task<AccountResult<std::string>> remoteLinkToken(std::weak_ptr<AccountAccess> account) {
    const auto holder = account.lock();
    if (!holder) co_return std::unexpected(AccountError::signedOut());
    auto asking = holder->remoteAccessToken();
    AccountResult<std::string> answer = co_await std::move(asking);
    co_return answer;
}

Task<bool> remoteLinkRevalidation(std::weak_ptr<AccountAccess> account) {
    const auto holder = account.lock();
    if (!holder) co_return false;
    auto asking = holder->revalidateRemoteAccess();
    const bool allowed = co_await std::move(asking);
    co_return allowed;
}

}  // namespace

void WorkspaceManager::startRemoteWorkspaceIfEnabled(const std::shared_ptr<AccountAccess>& account) {
    if (!account || !remoteLinkSources.infoValue || !remoteLinkSources.makeRelay) return;
    // Only a Boolean true enables the link: a missing key, false, or any other kind of value leaves it off.
    const auto value = remoteLinkSources.infoValue(remoteWorkspaceSwitch);
    const bool* enabled = value ? std::get_if<bool>(&value->value()) : nullptr;
    if (!enabled || !*enabled) return;

    // Compared as a weak reference: a later account made at a freed one's address is still a new account.
    if (remoteAccount_.owner_before(account) || account.owner_before(remoteAccount_) || remoteAccount_.expired()) {
        remoteAccount_ = account;
        // A sign-in while the link runs may be another account's: the companion of the earlier one must lose what
        // it sees and can do, so the link is set up afresh (a new publisher, a new epoch).
        remoteSignIn_ = account->signedIn().connect(
            [weak = weak_from_this(), weakAccount = std::weak_ptr<AccountAccess>(account)](const std::string&) {
                const auto self = weak.lock();
                const auto signedIn = weakAccount.lock();
                if (!self || !signedIn) return;
                if (!self->remoteWorkspace && !self->remoteSetupTask.isValid()) return;
                self->logger.notice("Companion link restarted after a sign-in");
                self->stopRemoteWorkspace();
                if (self->hostActive) self->startRemoteWorkspaceIfEnabled(signedIn);
            });
    }

    if (remoteWorkspace || remoteSetupTask.isValid()) return;
    remoteSetupTask = spawn(remoteSetup(weak_from_this(), account), "companion link set-up");
}

Task<void> WorkspaceManager::remoteSetup(std::weak_ptr<WorkspaceManager> weak, std::weak_ptr<AccountAccess> account) {
    while (true) {
        std::shared_ptr<AccountAccess> attempt;
        {
            const auto self = weak.lock();
            attempt = account.lock();
            if (!self || !attempt || !self->hostActive || isCancelled()) co_return;
        }
        if (attempt->remoteAccessAllowed()) {
            auto asking = attempt->installationID();
            const AccountResult<Uuid> identity = co_await std::move(asking);
            const auto self = weak.lock();
            if (!self || isCancelled()) co_return;
            if (identity) {
                RemoteTokenSupplier token = [supplierAccount = std::weak_ptr<AccountAccess>(attempt)] {
                    return remoteLinkToken(supplierAccount);
                };
                auto relay = self->remoteLinkSources.makeRelay(attempt->baseURL(), std::move(token));
                self->remoteSetupTask = AnyTask();
                self->configureRemoteWorkspace(*identity, std::move(relay), account);
                co_return;
            }
        }
        attempt.reset();
        const bool slept = co_await sleepFor(remoteSetupRetryDelay);
        if (!slept) co_return;
    }
}

void WorkspaceManager::configureRemoteWorkspace(const Uuid& deviceID, std::shared_ptr<RemoteWorkspaceRelay> relay,
                                                const std::weak_ptr<AccountAccess>& account) {
    if (remoteWorkspace || !relay) return;
    remoteWorkspace = RemoteWorkspacePublisher::make({
        .manager = weak_from_this(),
        .installationID = deviceID,
        .relay = std::move(relay),
        .accessHint = [account] { return remoteLinkRevalidation(account); },
        .statusChanged = [weak = weak_from_this()](RemoteConnectionStatus status) {
            const auto self = weak.lock();
            if (!self) return;
            for (const auto& [number, instance] : self->controllers)
                if (*instance->remoteConnectionStatus != status) instance->remoteConnectionStatus = status;
        },
        .iconRenderer = remoteLinkSources.iconRenderer,
    });
    hostActive = true;
    logger.notice("Companion link set up");
    remoteWorkspace->start();
}

void WorkspaceManager::retryRemoteConnection() {
    if (remoteWorkspace) remoteWorkspace->retryConnection();
}

void WorkspaceManager::stopRemoteWorkspace() {
    remoteSetupTask.cancel();
    remoteSetupTask = AnyTask();
    if (auto publisher = std::exchange(remoteWorkspace, nullptr)) publisher->stop();
}

void WorkspaceManager::remoteControllersChanged() {
    if (remoteWorkspace) remoteWorkspace->controllersChanged();
}

}  // namespace zorlan
