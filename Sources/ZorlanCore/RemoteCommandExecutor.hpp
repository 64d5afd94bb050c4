#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "ZorlanCore/RemoteCommand.hpp"
#include "ZorlanCore/RemoteCommandJournal.hpp"
#include "ZorlanCore/RemoteWorkspaceModels.hpp"
#include "ZorlanFoundation/Task.hpp"

namespace zorlan {

// The gate every companion command passes on the Mac: answers repeats from the journal, refuses what the journal or
// the validation refuses, runs one command per panel, answers `accepted` at once and journals and hands on the
// final result. Everything it decides goes to `output`. Main executor only.
class RemoteCommandExecutor final : public std::enable_shared_from_this<RemoteCommandExecutor> {
public:
    static constexpr std::size_t journalCapacity = 4096;

    using Progress = std::function<void(const CommandResult&)>;
    // Runs the command on the Mac: interim `needsMac` results through the progress callback, the final one as the
    // task's value.
    using Execute = std::function<Task<CommandResult>(const RemoteCommand&, Progress)>;

    // Shared, so that a command's task can hold it weakly until it starts.
    static std::shared_ptr<RemoteCommandExecutor> make();

    std::function<void(const CommandResult&)> output;

    // A command is running on some panel.
    bool inFlight() const { return !tasks_.empty(); }

    // Answers a repeat of a journalled command with its stored result; false for a command the journal does not know.
    bool answerRepeat(const RemoteCommand& command);

    // Takes one command that arrived at `now` (wall clock), judged against `device` as last published.
    void receive(const RemoteCommand& command, const std::optional<RemoteDevice>& device, double now, Execute execute);

    RemoteCommandExecutor(const RemoteCommandExecutor&) = delete;
    RemoteCommandExecutor& operator=(const RemoteCommandExecutor&) = delete;

private:
    RemoteCommandExecutor() = default;

    void send(const CommandResult& result) const;
    void reject(const RemoteCommand& command, std::string code);
    static Task<void> run(std::weak_ptr<RemoteCommandExecutor> weak, RemoteCommand command, Execute execute);
    void finish(const RemoteCommand& command, CommandResult result);

    RemoteCommandJournal journal_{journalCapacity};
    std::map<std::string, AnyTask> tasks_;  // by panel id
};

}  // namespace zorlan
