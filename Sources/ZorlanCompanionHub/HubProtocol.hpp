#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ZorlanFoundation/Json.hpp"

// The hub protocol's JSON encoding as the companion hub speaks it: a handshake, then records of JSON text each
// ended by the record separator 0x1E, any number per WebSocket frame and split across frames at will. Everything
// here reads text from the network and is plain code without Qt, so the fuzz target runs it alone.
namespace zorlan::hub {

inline constexpr char recordSeparator = '\x1e';
// A record longer than this ends the connection: the hub's largest message, a command, is far smaller.
inline constexpr std::size_t maximumRecordBytes = 1 << 20;

// Cuts the text of successive frames into records. Text after the last separator waits for the next frame.
class RecordSplitter {
public:
    // The records completed by `text`, or why the input can no longer be read (a record over the limit). After an
    // error the splitter stays failed.
    std::expected<std::vector<std::string>, std::string> feed(std::string_view text);
    bool failed() const { return failed_; }
    std::size_t pendingBytes() const { return pending_.size(); }

private:
    std::string pending_;
    bool failed_ = false;
};

enum class MessageType {
    invocation = 1,
    streamItem = 2,
    completion = 3,
    streamInvocation = 4,
    cancelInvocation = 5,
    ping = 6,
    close = 7,
};

// One decoded record. Types other than invocation, completion, ping and close are kept as `other` and ignored.
struct Message {
    enum class Kind { invocation, completion, ping, close, other };
    Kind kind = Kind::other;
    int type = 0;
    std::optional<std::string> invocationID;  // invocation (when it wants an answer), completion
    std::string target;                       // invocation
    std::vector<Json> arguments;              // invocation
    std::optional<Json> result;               // completion
    std::optional<std::string> error;         // completion, close
    bool allowReconnect = false;              // close
};

// Decodes one record. A record that is not a JSON object with an integer "type", or a known type lacking a field
// it needs or carrying one of the wrong kind, is an error that names the fault.
std::expected<Message, std::string> decodeMessage(std::string_view record);

// The handshake's answer: an empty object, or one whose "error" says why the hub refused.
std::expected<void, std::string> decodeHandshakeResponse(std::string_view record);

// Records to send, each ended by the separator.
std::string handshakeRequest();
std::string invocationRecord(std::string_view invocationID, std::string_view target, const std::vector<Json>& arguments);
std::string completionRecord(std::string_view invocationID, const std::optional<Json>& result);
std::string completionErrorRecord(std::string_view invocationID, std::string_view error);
std::string pingRecord();
std::string closeRecord();

}  // namespace zorlan::hub
