#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Zorlan/Companion/RemoteCardTarget.hpp"
#include "Zorlan/Companion/RemoteSafeIconCache.hpp"
#include "ZorlanCore/RemoteCommandExecutor.hpp"
#include "ZorlanCore/RemoteConnectionStatus.hpp"
#include "ZorlanCore/RemoteWorkspaceRelay.hpp"
#include "ZorlanCore/RemoteWorkspaceState.hpp"
#include "ZorlanFoundation/Signal.hpp"
#include "ZorlanFoundation/Task.hpp"
#include "ZorlanFoundation/Uuid.hpp"

namespace zorlan {

class WorkspaceController;
class WorkspaceManager;

// Runs this Mac's companion link: keeps the hub connection up through the relay (retrying with a back-off), tells
// every panel the link's status, watches the panels and coalesces their changes into publish requests, rebuilds
// the catalog the companion is shown, and on stop sends the undelivered results once more. Made by the workspace
// manager when the link is set up, started once, stopped for good. Main executor only; its tasks hold it weakly.
class RemoteWorkspacePublisher final : public std::enable_shared_from_this<RemoteWorkspacePublisher> {
public:
    // Asks the account to revalidate itself; true while it may still use the link.
    using AccessHint = std::function<Task<bool>()>;
    using StatusChanged = std::function<void(RemoteConnectionStatus)>;

    static constexpr double firstRetryDelay = 1;
    static constexpr double longestRetryDelay = 30;
    static constexpr double reconnectDelay = 30;  // after the hub connection was lost
    static constexpr double heartbeatInterval = 30;
    static constexpr double coalescingDelay = 0.1;
    static constexpr double stopFlushLimit = 5;
    static constexpr std::size_t resultOutboxLimit = 4096;

    struct Configuration {
        std::weak_ptr<WorkspaceManager> manager;
        Uuid installationID;
        std::shared_ptr<RemoteWorkspaceRelay> relay;
        AccessHint accessHint;
        StatusChanged statusChanged;
        RemoteIconRenderer iconRenderer;
    };

    // Status `waiting`, a new epoch, empty ids, icons and tables; the relay's events and the executor's results
    // are wired to it.
    static std::shared_ptr<RemoteWorkspacePublisher> make(Configuration configuration);
    ~RemoteWorkspacePublisher();
    RemoteWorkspacePublisher(const RemoteWorkspacePublisher&) = delete;
    RemoteWorkspacePublisher& operator=(const RemoteWorkspacePublisher&) = delete;

    // Enables the publisher, watches the panels and starts connecting; once only.
    void start();
    // The manager's set of panels changed (opened, closed, management suspended or resumed).
    void controllersChanged();
    // Rebuilds what the companion is shown, all or nothing (Companion/RemoteWorkspaceRebuild.cpp).
    bool rebuild();
    // The settings' retry: drops the connection and connects again at once.
    void retryConnection();
    // Stops for good: every task ends, the results not yet delivered are sent once more (at most 5 seconds), and
    // the relay stops. The status stays as it was.
    void stop();

    // The one step every payload leaves through: refused with `invalidSnapshot` over 2 MiB, before the hub sees it.
    Task<RemoteRelayResult<void>> send(std::string method, std::string encoded);
    // A command's result for the companion, delivered by the next publish cycle. The outbox keeps each command's
    // latest result, at most 4,096: over that, the first entry in the map's own order goes.
    void report(const CommandResult& result);
    // A companion command is being carried out on some panel (the sign-out waits for it).
    bool commandInFlight() const { return executor_ && executor_->inFlight(); }
    // While a sign-out waits for the running command, every new one is refused ("workspace_unavailable") and
    // only the running one finishes; a sign-in before the link stops takes commands again.
    void refuseNewCommands(bool refusing) { refusingCommands_ = refusing; }
    bool refusingNewCommands() const { return refusingCommands_; }
    // How often the catalog was rebuilt (for tests: commands arriving together share one rebuild).
    int rebuildCount() const { return rebuilds_; }
    // An icon name the hub may answer: 64 lower-case hexadecimal digits.
    static bool isIconAlias(std::string_view text);

    RemoteConnectionStatus status() const { return status_; }
    bool enabled() const { return enabled_; }
    bool connected() const { return connected_; }
    bool dirty() const { return dirty_; }
    const std::string& deviceID() const { return deviceID_; }
    const RemoteWorkspaceState& state() const { return state_; }
    const std::vector<RemotePublication>& publications() const { return publications_; }
    const std::map<std::string, std::shared_ptr<WorkspaceController>>& panels() const { return panels_; }
    const std::map<std::string, std::map<std::string, RemoteCardTarget>>& targets() const { return targets_; }
    const std::map<std::string, std::map<std::string, Uuid>>& folders() const { return folders_; }
    const std::map<std::string, std::set<std::string>>& iconOwners() const { return iconOwners_; }
    const std::map<std::string, std::string>& iconAliases() const { return iconAliases_; }
    const std::map<Uuid, CommandResult>& resultOutbox() const { return resultOutbox_; }
    const RemoteSafeIconCache& icons() const { return icons_; }
    const std::shared_ptr<RemoteCommandExecutor>& executor() const { return executor_; }
    const std::shared_ptr<RemoteWorkspaceRelay>& relay() const { return relay_; }
    // The hub stored an uploaded icon under another name; cards show that name from the next rebuild.
    void setIconAlias(const std::string& iconID, std::string alias) { iconAliases_[iconID] = std::move(alias); }
    // How many coalesced publish requests reached a publish cycle.
    int publishCycles() const { return publishCycles_; }

private:
    explicit RemoteWorkspacePublisher(Configuration configuration);

    void connect();
    void receive(const RemoteRelayEvent& event);
    void schedule();
    void publish();
    // Takes in one companion command: resolves its cards and folder against the catalog and hands it to the
    // executor with the function that carries it out (Companion/RemoteCommandIntake.cpp).
    void intake(const RemoteCommand& command);
    void admit(const RemoteCommand& command, double now);
    // Whether the command may still act on `controller`: the link runs, the panel is that controller and shows icons.
    static bool commandPermitted(const std::weak_ptr<RemoteWorkspacePublisher>& weak,
                                 const std::weak_ptr<WorkspaceController>& controller, const std::string& panelID);
    void setStatus(RemoteConnectionStatus status);
    std::vector<std::shared_ptr<WorkspaceController>> watchedControllers() const;

    static Task<void> connectionLoop(std::weak_ptr<RemoteWorkspacePublisher> weak, Uuid generation);
    static Task<void> reconnectAfterLoss(std::weak_ptr<RemoteWorkspacePublisher> weak, Uuid generation);
    static Task<void> retryNow(std::weak_ptr<RemoteWorkspacePublisher> weak);
    static Task<void> heartbeatLoop(std::weak_ptr<RemoteWorkspacePublisher> weak, Uuid generation);
    static Task<void> coalesce(std::weak_ptr<RemoteWorkspacePublisher> weak);
    static Task<void> revalidate(std::weak_ptr<RemoteWorkspacePublisher> weak);
    using ResolvedTargets = std::vector<std::pair<std::string, RemoteCardTarget>>;
    static Task<CommandResult> execute(std::weak_ptr<RemoteWorkspacePublisher> weak,
                                       std::weak_ptr<WorkspaceController> controller, RemoteCommand command,
                                       ResolvedTargets targets, std::optional<Uuid> destination,
                                       RemoteCommandExecutor::Progress progress);
    // Delivers the outbox in its order; the first failure ends it, leaving that result and the later ones.
    static Task<RemoteRelayResult<void>> flushResults(std::weak_ptr<RemoteWorkspacePublisher> weak);
    static Task<RemoteRelayResult<void>> sendThrough(std::shared_ptr<RemoteWorkspaceRelay> relay, std::string method,
                                                     std::string encoded);
    // One publish cycle (Companion/RemotePublishCycle.cpp) and its way out after a failed delivery.
    static Task<void> publishCycle(std::weak_ptr<RemoteWorkspacePublisher> weak, Uuid generation);
    static Task<void> publishFailed(std::weak_ptr<RemoteWorkspacePublisher> weak, Uuid generation,
                                    RemoteRelayError error);
    void endPublish(const Uuid& generation);
    static Task<void> flushOnStop(std::shared_ptr<RemoteWorkspaceRelay> relay, std::vector<CommandResult> results);

    std::weak_ptr<WorkspaceManager> manager_;
    std::shared_ptr<RemoteWorkspaceRelay> relay_;
    std::string deviceID_;
    AccessHint accessHint_;
    StatusChanged statusChanged_;
    RemoteConnectionStatus status_ = RemoteConnectionStatus::waiting;
    RemoteSafeIconCache icons_;
    RemoteIdentityMap identities_;
    RemoteWorkspaceState state_;
    std::shared_ptr<RemoteCommandExecutor> executor_;
    std::map<const WorkspaceController*, std::vector<Subscription>> subscriptions_;
    std::map<std::string, std::shared_ptr<WorkspaceController>> panels_;
    std::map<std::string, std::map<std::string, RemoteCardTarget>> targets_;
    // The window behind each card key at the last committed rebuild: another window under a key gets a new item id.
    std::map<std::string, std::optional<RemoteNativeIdentity>> localIdentities_;
    std::map<std::string, std::map<std::string, Uuid>> folders_;
    std::map<std::string, std::string> iconAliases_;
    std::map<std::string, std::set<std::string>> iconOwners_;
    std::optional<RemoteDevice> sent_;
    std::vector<RemotePublication> publications_;
    std::map<Uuid, CommandResult> resultOutbox_;
    AnyTask publishTask_;
    AnyTask retryTask_;
    AnyTask heartbeat_;
    AnyTask coalescing_;
    AnyTask revalidating_;
    // A command's rebuild serves the commands that arrived with it, until the main executor's queue has gone round.
    bool rebuiltThisTurn_ = false;
    int rebuilds_ = 0;
    bool refusingCommands_ = false;
    bool connected_ = false;
    bool enabled_ = false;
    bool dirty_ = false;
    Uuid generation_ = Uuid::random();
    int publishCycles_ = 0;
};

}  // namespace zorlan
