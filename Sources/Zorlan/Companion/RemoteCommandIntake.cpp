// The companion's commands as the publisher takes them in: the cards and folder a command names are resolved against
// the catalog, the executor decides, and the command runs on its panel once the catalog has been built afresh and
// the command still holds against it. Results wait in the outbox until a publish cycle delivers them. A rebuild
// costs the main thread tens of milliseconds with many cards, so a hub that sends a flood must not buy one per
// command: commands that arrive together share one, and a command refused by its form costs none.
#include <utility>

#include "Zorlan/Companion/RemoteWorkspacePublisher.hpp"
#include "Zorlan/Panel/WorkspaceController.hpp"
#include "ZorlanCore/RemoteCommandJournal.hpp"
#include "ZorlanFoundation/Clock.hpp"
#include "ZorlanFoundation/MainExecutor.hpp"

namespace zorlan {

void RemoteWorkspacePublisher::intake(const RemoteCommand& command) {
    const double now = Clock::current().wallClock();
    if (refusingCommands_) {
        // The user asked to sign out: nothing new is done on this Mac for the companion. A repeat of the command
        // still running is answered as before.
        if (!executor_->answerRepeat(command))
            report(CommandResult::rejected(command.commandID, std::string(RemoteResultCode::workspaceUnavailable)));
        schedule();
        return;
    }
    // Refused by its form whatever is published: answered without a rebuild.
    const bool refusedByForm =
        RemoteCommandValidation::formRejection(command, now) || RemoteCommandValidation::breaksItemLimits(command);
    if (!refusedByForm && !rebuiltThisTurn_) {
        // A failed rebuild does not stop the command: the validation or the panel answers it.
        (void)rebuild();
        // The commands the hub delivered together are queued behind this one: they are judged against this
        // rebuild, and the next turn's first command makes a new one.
        rebuiltThisTurn_ = true;
        MainExecutor::current().post([weak = weak_from_this()] {
            if (const auto self = weak.lock()) self->rebuiltThisTurn_ = false;
        });
    }
    admit(command, now);
    schedule();
}

void RemoteWorkspacePublisher::admit(const RemoteCommand& command, double now) {
    std::weak_ptr<WorkspaceController> controller;
    if (const auto panel = panels_.find(command.panelID); panel != panels_.end()) controller = panel->second;

    ResolvedTargets resolved;
    if (const auto panelTargets = targets_.find(command.panelID); panelTargets != targets_.end())
        for (const std::string& itemID : command.itemIDs)
            if (const auto target = panelTargets->second.find(itemID); target != panelTargets->second.end())
                resolved.emplace_back(itemID, target->second);

    std::optional<Uuid> destination;
    if (command.folderID)
        if (const auto panelFolders = folders_.find(command.panelID); panelFolders != folders_.end())
            if (const auto folder = panelFolders->second.find(*command.folderID); folder != panelFolders->second.end())
                destination = folder->second;

    RemoteCommandExecutor::Execute run = [weak = weak_from_this(), controller, resolved, destination](
                                             const RemoteCommand& accepted, RemoteCommandExecutor::Progress progress) {
        return execute(weak, controller, accepted, resolved, destination, std::move(progress));
    };
    executor_->receive(command, state_.device(), now, std::move(run));
}

bool RemoteWorkspacePublisher::commandPermitted(const std::weak_ptr<RemoteWorkspacePublisher>& weak,
                                                const std::weak_ptr<WorkspaceController>& controller,
                                                const std::string& panelID) {
    const auto self = weak.lock();
    const auto panel = controller.lock();
    if (!self || !self->enabled_ || !panel) return false;
    const auto published = self->panels_.find(panelID);
    if (published == self->panels_.end() || published->second != panel) return false;
    return panel->preferences->cardDisplayMode == CardDisplayMode::icons;
}

Task<CommandResult> RemoteWorkspacePublisher::execute(std::weak_ptr<RemoteWorkspacePublisher> weak,
                                                      std::weak_ptr<WorkspaceController> controller,
                                                      RemoteCommand command, ResolvedTargets targets,
                                                      std::optional<Uuid> destination,
                                                      RemoteCommandExecutor::Progress progress) {
    Task<CommandResult> running;
    {
        const auto self = weak.lock();
        const auto panel = controller.lock();
        if (!self || !panel)
            co_return CommandResult::rejected(command.commandID, std::string(RemoteResultCode::missingTarget));
        // The command was judged against what was published; it runs only if it still holds against the panels now.
        if (!self->rebuild() ||
            RemoteCommandValidation::rejection(command, self->state_.device(), Clock::current().wallClock()))
            co_return CommandResult::rejected(command.commandID,
                                              std::string(RemoteResultCode::stateChangedBeforeExecution));
        const std::string panelID = command.panelID;
        WorkspaceController::RemotePermission permitted = [weak, controller, panelID] {
            return commandPermitted(weak, controller, panelID);
        };
        running = panel->performRemote(std::move(command), std::move(targets), std::move(destination),
                                       std::move(permitted), std::move(progress));
    }
    CommandResult result = co_await std::move(running);
    co_return result;
}

Task<RemoteRelayResult<void>> RemoteWorkspacePublisher::flushResults(std::weak_ptr<RemoteWorkspacePublisher> weak) {
    std::vector<CommandResult> waiting;
    std::shared_ptr<RemoteWorkspaceRelay> relay;
    {
        const auto self = weak.lock();
        if (!self) co_return std::unexpected(RemoteRelayError{RemoteRelayError::Kind::cancelled, "publisher gone"});
        for (const auto& [id, result] : self->resultOutbox_) waiting.push_back(result);
        relay = self->relay_;
    }
    for (const CommandResult& result : waiting) {
        auto sending = sendThrough(relay, "ReportCommandResult", RemoteJSON::encode(result));
        const RemoteRelayResult<void> sent = co_await std::move(sending);
        if (!sent) co_return sent;
        const auto self = weak.lock();
        if (!self) co_return std::unexpected(RemoteRelayError{RemoteRelayError::Kind::cancelled, "publisher gone"});
        // A newer result of the same command that arrived meanwhile stays for the next flush.
        if (const auto kept = self->resultOutbox_.find(result.commandID);
            kept != self->resultOutbox_.end() && kept->second == result)
            self->resultOutbox_.erase(kept);
    }
    co_return RemoteRelayResult<void>{};
}

}  // namespace zorlan
