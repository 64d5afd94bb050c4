/*
 * Converts commands and their results to JSON and back. RemoteJSON::encode writes text through an
 * ObjectWriter, toJson builds a Json value with the same keys, and the FromJson functions read
 * those keys into a structure. Statuses and actions travel as names, so toString and the matching
 * lookup must agree for a value to survive the round trip.
 */
#include "ZorlanCore/RemoteCommand.hpp"

#include <array>
#include <utility>

namespace zorlan {

namespace {

// Decoding searches this list, so a new status has to be added here as well; otherwise it could be
// written but would be refused when read.
constexpr std::array allStatuses = {CommandStatus::accepted, CommandStatus::completed, CommandStatus::rejected,
                                    CommandStatus::needsMac, CommandStatus::partial,   CommandStatus::unknown};

// Reads a member that holds an enumerator's name. A failed member lookup, a value that is not a
// string and a name fromString does not know each return an error, so no default value is ever
// substituted.
template <typename T, typename FromString>
Decoded<T> enumerationMember(const Json& object, std::string_view key, FromString&& fromString) {
    auto member = requireMember(object, key);
    if (!member) return std::unexpected(member.error());
    if (!(*member)->is_string()) return decodeFailureAt(std::string(key), "expected a string");
    const auto value = fromString((*member)->template get_ref<const std::string&>());
    if (!value) return decodeFailureAt(std::string(key), "unknown value");
    return *value;
}

}  // namespace

std::string_view toString(CommandStatus status) {
    switch (status) {
        case CommandStatus::accepted:
            return "accepted";
        case CommandStatus::completed:
            return "completed";
        case CommandStatus::rejected:
            return "rejected";
        case CommandStatus::needsMac:
            return "needsMac";
        case CommandStatus::partial:
            return "partial";
        case CommandStatus::unknown:
            return "unknown";
    }
    // Reached only by a value that is none of the enumerators, such as one made by a cast.
    return "unknown";
}

std::optional<CommandStatus> commandStatusFromString(std::string_view rawValue) {
    // Comparing with toString keeps the spellings in one place. The match is exact: "needsMac" is
    // found, "needsmac" is not.
    for (const CommandStatus status : allStatuses)
        if (toString(status) == rawValue) return status;
    return std::nullopt;
}

bool isFinal(CommandStatus status) {
    // Written as an exclusion, so a status added later counts as final unless it is named here.
    return status != CommandStatus::accepted && status != CommandStatus::needsMac;
}

Json toJson(const RemoteCommand& command) {
    Json json = Json::object();
    json["protocolVersion"] = command.protocolVersion;
    json["commandID"] = uuidToJson(command.commandID);
    json["deviceID"] = command.deviceID;
    json["panelID"] = command.panelID;
    json["runtimeEpoch"] = uuidToJson(command.runtimeEpoch);
    json["expectedRevision"] = command.expectedRevision;
    json["itemIDs"] = command.itemIDs;
    json["action"] = toString(command.action);
    putOptional(json, "folderID", command.folderID);
    json["confirmedDiscard"] = command.confirmedDiscard;
    json["expiresAt"] = RemoteJSON::encodeDate(command.expiresAt);
    return json;
}

std::string RemoteJSON::encode(const RemoteCommand& command) {
    ObjectWriter writer;
    // The version is written as signed and the revision as unsigned, matching the field types and
    // the readers in remoteCommandFromJson; the pairs must change together.
    writer.signedInteger("protocolVersion", command.protocolVersion)
        .uuid("commandID", command.commandID)
        .text("deviceID", command.deviceID)
        .text("panelID", command.panelID)
        .uuid("runtimeEpoch", command.runtimeEpoch)
        .unsignedInteger("expectedRevision", command.expectedRevision)
        .texts("itemIDs", command.itemIDs)
        .text("action", toString(command.action));
    // The chain breaks here because this key is conditional: without a folder it is left out of
    // the text altogether. When present, it stands between the action and confirmedDiscard.
    if (command.folderID) writer.text("folderID", *command.folderID);
    return writer.flag("confirmedDiscard", command.confirmedDiscard)
        .text("expiresAt", encodeDate(command.expiresAt))
        .finish();
}

std::string RemoteJSON::encode(const CommandResult& result) {
    ObjectWriter writer;
    writer.uuid("commandID", result.commandID).text("status", toString(result.status));
    if (result.code) writer.text("code", *result.code);
    return writer.texts("completedItemIDs", result.completedItemIDs).finish();
}

Json toJson(const CommandResult& result) {
    Json json = Json::object();
    json["commandID"] = uuidToJson(result.commandID);
    json["status"] = toString(result.status);
    putOptional(json, "code", result.code);
    json["completedItemIDs"] = result.completedItemIDs;
    return json;
}

Decoded<RemoteCommand> remoteCommandFromJson(const Json& value) {
    if (!value.is_object()) return decodeFailure("expected an object");
    namespace F = RemoteJSONFields;
    // The values are dereferenced at the end without another test, so this function relies on
    // ZORLAN_READ returning early when a field fails.
    ZORLAN_READ(version, F::signedInteger(value, "protocolVersion"));
    ZORLAN_READ(commandID, F::uuid(value, "commandID"));
    ZORLAN_READ(deviceID, F::text(value, "deviceID"));
    ZORLAN_READ(panelID, F::text(value, "panelID"));
    ZORLAN_READ(epoch, F::uuid(value, "runtimeEpoch"));
    ZORLAN_READ(revision, F::unsignedInteger(value, "expectedRevision"));
    ZORLAN_READ(itemIDs, F::texts(value, "itemIDs"));
    ZORLAN_READ(action, enumerationMember<RemoteAction>(value, "action", remoteActionFromString));
    ZORLAN_READ(folderID, F::optionalText(value, "folderID"));
    ZORLAN_READ(confirmed, F::flag(value, "confirmedDiscard"));
    ZORLAN_READ(expiresAt, F::date(value, "expiresAt"));
    // Initialised by position, so the order must follow the field declarations in RemoteCommand.
    // Swapping deviceID and panelID would still compile, as both are strings.
    return RemoteCommand{*version,
                         *commandID,
                         std::move(*deviceID),
                         std::move(*panelID),
                         *epoch,
                         *revision,
                         std::move(*itemIDs),
                         *action,
                         std::move(*folderID),
                         *confirmed,
                         *expiresAt};
}

// Only the result itself is seen here, so this function cannot tell whether completedItemIDs is a
// subset of the command's items.
Decoded<CommandResult> commandResultFromJson(const Json& value) {
    if (!value.is_object()) return decodeFailure("expected an object");
    ZORLAN_READ(commandID, RemoteJSONFields::uuid(value, "commandID"));
    ZORLAN_READ(status, enumerationMember<CommandStatus>(value, "status", commandStatusFromString));
    ZORLAN_READ(code, RemoteJSONFields::optionalText(value, "code"));
    ZORLAN_READ(completed, RemoteJSONFields::texts(value, "completedItemIDs"));
    // Positional as well: the order is that of the fields in CommandResult, and an absent code
    // stays an empty optional.
    return CommandResult{*commandID, *status, std::move(*code), std::move(*completed)};
}


}  // namespace zorlan
