#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ZorlanCore/RemoteWorkspaceModels.hpp"
#include "ZorlanFoundation/Json.hpp"
#include "ZorlanFoundation/Uuid.hpp"

namespace zorlan {

// One request of the companion. Decoding checks only its form; whether it may run is the validation's to judge
// against what was published.
struct RemoteCommand {
    std::int64_t protocolVersion = 1;
    Uuid commandID;  // the key of idempotency
    std::string deviceID;
    std::string panelID;
    Uuid runtimeEpoch;
    std::uint64_t expectedRevision = 0;
    std::vector<std::string> itemIDs;
    RemoteAction action = RemoteAction::activate;
    std::optional<std::string> folderID;  // addToFolder only
    bool confirmedDiscard = false;
    std::int64_t expiresAt = 0;  // wall-clock seconds since 1970, whole

    friend bool operator==(const RemoteCommand&, const RemoteCommand&) = default;
};

// What a result reports. `accepted` and `needsMac` are interim; the other four close a command.
enum class CommandStatus { accepted, completed, rejected, needsMac, partial, unknown };

std::string_view toString(CommandStatus status);
std::optional<CommandStatus> commandStatusFromString(std::string_view rawValue);
bool isFinal(CommandStatus status);

// The Mac's answer to one command.
struct CommandResult {
    Uuid commandID;
    CommandStatus status = CommandStatus::accepted;
    std::optional<std::string> code;            // lower-case snake_case reason; absent for accepted and completed
    std::vector<std::string> completedItemIDs;  // a subset of the command's items

    friend bool operator==(const CommandResult&, const CommandResult&) = default;

    static CommandResult accepted(const Uuid& commandID) { return {commandID, CommandStatus::accepted, {}, {}}; }
    static CommandResult rejected(const Uuid& commandID, std::string code) {
        return {commandID, CommandStatus::rejected, std::move(code), {}};
    }
};

// The codes a result carries.
namespace RemoteResultCode {
inline constexpr std::string_view commandIDReused = "command_id_reused";
inline constexpr std::string_view journalFull = "journal_full";
inline constexpr std::string_view protocolVersion = "protocol_version";
inline constexpr std::string_view expired = "expired";
inline constexpr std::string_view missingTarget = "missing_target";
inline constexpr std::string_view staleEpoch = "stale_epoch";
inline constexpr std::string_view staleRevision = "stale_revision";
inline constexpr std::string_view unsupportedView = "unsupported_view";
inline constexpr std::string_view invalidItems = "invalid_items";
inline constexpr std::string_view confirmationRequired = "confirmation_required";
inline constexpr std::string_view unexpectedFolder = "unexpected_folder";
inline constexpr std::string_view invalidFolder = "invalid_folder";
inline constexpr std::string_view unavailableAction = "unavailable_action";
inline constexpr std::string_view panelBusy = "panel_busy";
inline constexpr std::string_view stateChangedBeforeExecution = "state_changed_before_execution";
inline constexpr std::string_view invalidExecutorResult = "invalid_executor_result";
inline constexpr std::string_view targetChanged = "target_changed";
inline constexpr std::string_view workspaceUnavailable = "workspace_unavailable";
inline constexpr std::string_view operationUnconfirmed = "operation_unconfirmed";
inline constexpr std::string_view editorDialog = "editor_dialog";
inline constexpr std::string_view closeUnavailable = "close_unavailable";
inline constexpr std::string_view dialogOutcomeUnknown = "dialog_outcome_unknown";
inline constexpr std::string_view automationPermission = "automation_permission";
inline constexpr std::string_view documentsRemainOpen = "documents_remain_open";
}  // namespace RemoteResultCode

// The link's errors inside the Mac; never sent to the companion. The cases the Mac never raises belong to the
// model the companion shares.
enum class RemoteError {
    incompatibleProtocol,
    invalidSnapshot,
    accountMismatch,
    requiresSnapshot,
    offline,
    unsupportedView,
    missingTarget,
    unavailableAction,
    confirmationRequired,
    invalidFolder,
    commandInFlight,
    invalidCommandResult,
};

namespace RemoteJSON {
std::string encode(const RemoteCommand& command);
std::string encode(const CommandResult& result);
}  // namespace RemoteJSON

Json toJson(const RemoteCommand& command);
Json toJson(const CommandResult& result);
Decoded<RemoteCommand> remoteCommandFromJson(const Json& value);
Decoded<CommandResult> commandResultFromJson(const Json& value);

}  // namespace zorlan
