#include "ZorlanCore/RemoteCommandExecutor.hpp"

#include <utility>

namespace zorlan {

std::shared_ptr<RemoteCommandExecutor> RemoteCommandExecutor::make() {
    return std::shared_ptr<RemoteCommandExecutor>(new RemoteCommandExecutor());
}

void RemoteCommandExecutor::send(const CommandResult& result) const {
    if (output) output(result);
}

void RemoteCommandExecutor::reject(const RemoteCommand& command, std::string code) {
    const CommandResult rejected = CommandResult::rejected(command.commandID, std::move(code));
    journal_.record(rejected, command);
    send(rejected);
}

bool RemoteCommandExecutor::answerRepeat(const RemoteCommand& command) {
    auto previous = journal_.previous(command);
    if (!previous) return false;
    send(*previous);
    return true;
}

void RemoteCommandExecutor::receive(const RemoteCommand& command, const std::optional<RemoteDevice>& device, double now,
                                    Execute execute) {
    if (auto previous = journal_.previous(command)) {
        send(*previous);
        return;
    }
    // A command that is already out of date is answered without a journal entry: an entry lives until a day after
    // its command's expiry, so commands expiring in the far future would otherwise fill the journal for good.
    if (auto refused = RemoteCommandValidation::formRejection(command, now)) {
        send(CommandResult::rejected(command.commandID, std::move(*refused)));
        return;
    }
    if (!journal_.reserve(command, now)) {
        send(CommandResult::rejected(command.commandID, std::string(RemoteResultCode::journalFull)));
        return;
    }
    // A refusal keeps the id, whatever the reason (items over their limits included): the entry holds a digest of
    // the command and the code, never its items, so a repeat gets the same answer and another command under the id
    // is refused.
    if (auto refused = RemoteCommandValidation::rejection(command, device, now)) {
        reject(command, std::move(*refused));
        return;
    }
    if (tasks_.contains(command.panelID)) {
        reject(command, std::string(RemoteResultCode::panelBusy));
        return;
    }
    send(CommandResult::accepted(command.commandID));
    // The task starts on the executor's next turn; the panel is busy from now.
    tasks_[command.panelID] = spawn(run(weak_from_this(), command, std::move(execute)), "RemoteCommandExecutor");
}

Task<void> RemoteCommandExecutor::run(std::weak_ptr<RemoteCommandExecutor> weak, RemoteCommand command,
                                      Execute execute) {
    // Weak until the task starts; from here on the command's task keeps the executor until its result is handled.
    const std::shared_ptr<RemoteCommandExecutor> self = weak.lock();
    if (!self) co_return;
    // Shared with the progress callback, which an execution might keep past its end.
    const auto kept = std::make_shared<const RemoteCommand>(command);
    Progress progress = [weak, kept](const CommandResult& result) {
        if (result.commandID != kept->commandID || result.status != CommandStatus::needsMac) return;
        const auto executor = weak.lock();
        if (!executor) return;
        executor->journal_.record(result, *kept);
        executor->send(result);
    };
    std::optional<CommandResult> result;
    try {
        if (execute) {
            auto running = execute(command, std::move(progress));
            result = co_await std::move(running);
        }
    } catch (...) {
        // An execution that fails without a result leaves nothing to report but that its outcome is unknown; the
        // panel must not stay busy for the rest of the run.
    }
    const bool usable = result && result->commandID == command.commandID && isFinal(result->status) &&
                        namesOnlyItemsOf(*result, command);
    self->finish(command, usable ? std::move(*result)
                                 : CommandResult{command.commandID,
                                                 CommandStatus::unknown,
                                                 std::string(RemoteResultCode::invalidExecutorResult),
                                                 {}});
}

void RemoteCommandExecutor::finish(const RemoteCommand& command, CommandResult result) {
    journal_.record(result, command);
    tasks_.erase(command.panelID);
    send(result);
}

}  // namespace zorlan
