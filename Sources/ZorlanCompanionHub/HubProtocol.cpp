/*
 * Cuts the hub's incoming text into records, decodes them, and writes the records to send. `feed`
 * keeps an unfinished record between calls, and that is the only state here. A cut record goes to
 * `decodeHandshakeResponse` or `decodeMessage`, both of which parse it through `parseRecord` and
 * so under the same size and depth limits. Faults come back as text in the `std::expected`. The
 * writers each build one JSON object and end it through `record`.
 */
#include "ZorlanCompanionHub/HubProtocol.hpp"

namespace zorlan::hub {

namespace {

// Peers' text: deep nesting is refused while parsing.
constexpr JsonLimits hubRecordLimits{maximumRecordBytes, 64};

// JSON writes control characters inside strings as escapes, so a raw 0x1E can only be the end of a
// record.
std::string record(const Json& value) { return encodeJson(value) + recordSeparator; }

std::expected<Json, std::string> parseRecord(std::string_view text) {
    auto json = parseJson(text, hubRecordLimits);
    if (!json) return std::unexpected("malformed JSON in a hub record: " + json.error().description());
    if (!json->is_object()) return std::unexpected("a hub record is not a JSON object");
    // `*json` is an lvalue, so without the move the whole tree would be copied.
    return std::move(*json);
}

// Tells three cases apart: absent or null gives no text, a string gives its text even when empty,
// and anything else is an error led by `what`.
std::expected<std::optional<std::string>, std::string> optionalText(const Json& object, std::string_view key,
                                                                     std::string_view what) {
    const auto found = object.find(key);
    if (found == object.end() || found->is_null()) return std::nullopt;
    if (!found->is_string()) return std::unexpected(std::string(what) + ": \"" + std::string(key) + "\" is not a string");
    return found->get<std::string>();
}

}  // namespace

std::expected<std::vector<std::string>, std::string> RecordSplitter::feed(std::string_view text) {
    if (failed_) return std::unexpected("the hub's input could not be read");
    std::vector<std::string> records;
    while (!text.empty()) {
        const auto separator = text.find(recordSeparator);
        // Without a separator `substr(0, npos)` takes all that is left, the start of a record that
        // a later call completes.
        const std::string_view part = text.substr(0, separator);
        // Checked before appending, so `pending_` never grows past the limit. The separator is not
        // counted: a record of exactly 1048576 bytes passes, one more fails. A failure returns no
        // records, not even those already cut in this call.
        if (pending_.size() + part.size() > maximumRecordBytes) {
            failed_ = true;
            pending_.clear();
            return std::unexpected("a hub record is longer than " + std::to_string(maximumRecordBytes) + " bytes");
        }
        pending_.append(part);
        if (separator == std::string_view::npos) break;
        records.push_back(std::move(pending_));
        // A moved-from string has an unspecified value, so it is emptied before the next record
        // starts.
        pending_.clear();
        text.remove_prefix(separator + 1);
    }
    return records;
}

std::expected<Message, std::string> decodeMessage(std::string_view text) {
    auto parsed = parseRecord(text);
    if (!parsed) return std::unexpected(parsed.error());
    const Json& object = *parsed;
    const auto type = object.find("type");
    if (type == object.end() || !type->is_number_integer())
        return std::unexpected("a hub message lacks an integer \"type\"");
    Message message;
    const auto typeValue = type->get<std::int64_t>();
    // The range is checked before narrowing: 4294967297 would otherwise become 1 in a 32-bit `int`
    // and pass for an invocation. Anything outside 0 to 1000 becomes 0, which matches no case
    // below.
    message.type = typeValue < 0 || typeValue > 1000 ? 0 : static_cast<int>(typeValue);
    switch (static_cast<MessageType>(message.type)) {
    case MessageType::invocation: {
        message.kind = Message::Kind::invocation;
        // The id may be missing here: such an invocation wants no answer.
        auto id = optionalText(object, "invocationId", "an invocation");
        if (!id) return std::unexpected(id.error());
        message.invocationID = std::move(*id);
        const auto target = object.find("target");
        if (target == object.end() || !target->is_string())
            return std::unexpected("an invocation lacks a string \"target\"");
        message.target = target->get<std::string>();
        const auto arguments = object.find("arguments");
        if (arguments == object.end() || !arguments->is_array())
            return std::unexpected("an invocation lacks an \"arguments\" array");
        message.arguments.assign(arguments->begin(), arguments->end());
        return message;
    }
    case MessageType::completion: {
        message.kind = Message::Kind::completion;
        auto id = optionalText(object, "invocationId", "a completion");
        if (!id) return std::unexpected(id.error());
        // Without an id a completion could not be matched to the call it answers.
        if (!*id) return std::unexpected("a completion lacks its \"invocationId\"");
        message.invocationID = std::move(*id);
        auto error = optionalText(object, "error", "a completion");
        if (!error) return std::unexpected(error.error());
        message.error = std::move(*error);
        // A `"result":null` is kept as a JSON null, distinct from no result at all.
        if (const auto result = object.find("result"); result != object.end()) message.result = *result;
        return message;
    }
    case MessageType::ping: message.kind = Message::Kind::ping; return message;
    case MessageType::close: {
        message.kind = Message::Kind::close;
        auto error = optionalText(object, "error", "a close message");
        if (!error) return std::unexpected(error.error());
        message.error = std::move(*error);
        // Absent or null leaves the default, false.
        if (const auto allow = object.find("allowReconnect"); allow != object.end() && !allow->is_null()) {
            if (!allow->is_boolean()) return std::unexpected("a close message's \"allowReconnect\" is not a Boolean");
            message.allowReconnect = allow->get<bool>();
        }
        return message;
    }
    default: message.kind = Message::Kind::other; return message;
    }
}

std::expected<void, std::string> decodeHandshakeResponse(std::string_view text) {
    auto parsed = parseRecord(text);
    if (!parsed) return std::unexpected("the hub's handshake answer is not readable: " + parsed.error());
    auto error = optionalText(*parsed, "error", "the handshake answer");
    if (!error) return std::unexpected(error.error());
    // Tests for presence, not content, so an empty "error" is a refusal too.
    if (*error) return std::unexpected("the hub refused the handshake: " + **error);
    return {};
}

std::string handshakeRequest() { return record(Json{{"protocol", "json"}, {"version", 1}}); }

std::string invocationRecord(std::string_view invocationID, std::string_view target, const std::vector<Json>& arguments) {
    // Starting from `Json::array()` makes a call without arguments carry `[]` rather than null;
    // `decodeMessage` asks for an array as well.
    Json message{{"type", static_cast<int>(MessageType::invocation)},
                 {"invocationId", invocationID},
                 {"target", target},
                 {"arguments", Json::array()}};
    for (const auto& argument : arguments) message["arguments"].push_back(argument);
    return record(message);
}

std::string completionRecord(std::string_view invocationID, const std::optional<Json>& result) {
    Json message{{"type", static_cast<int>(MessageType::completion)}, {"invocationId", invocationID}};
    // No result leaves the key out, while a JSON null is written as `"result":null`.
    if (result) message["result"] = *result;
    return record(message);
}

std::string completionErrorRecord(std::string_view invocationID, std::string_view error) {
    return record(Json{{"type", static_cast<int>(MessageType::completion)},
                       {"invocationId", invocationID},
                       {"error", error}});
}

std::string pingRecord() { return record(Json{{"type", static_cast<int>(MessageType::ping)}}); }

// Carries no "allowReconnect", which `decodeMessage` reads as false.
std::string closeRecord() { return record(Json{{"type", static_cast<int>(MessageType::close)}}); }

}  // namespace zorlan::hub
