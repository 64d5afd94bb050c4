// What the companion hub sends over its WebSocket: frames cut into records, each decoded as a hub message, and the
// first as the handshake's answer.
#include "FuzzSupport.hpp"
#include "ZorlanCompanionHub/HubProtocol.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zorlan::hub;
    const auto text = zorlan::fuzz::asText(data, size);
    // The input's first byte chooses where frames end, so records are also split across frames.
    const std::size_t frame = size == 0 ? 1 : 1 + static_cast<std::size_t>(data[0]) * 7;
    RecordSplitter splitter;
    std::size_t recordBytes = 0;
    for (std::size_t offset = 0; offset < text.size(); offset += frame) {
        const auto records = splitter.feed(text.substr(offset, frame));
        if (!records) {
            FUZZ_CHECK(!records.error().empty());
            FUZZ_CHECK(splitter.failed());
            break;
        }
        FUZZ_CHECK(splitter.pendingBytes() <= maximumRecordBytes);
        for (const auto& record : *records) {
            FUZZ_CHECK(record.size() <= maximumRecordBytes);
            FUZZ_CHECK(record.find(recordSeparator) == std::string::npos);
            recordBytes += record.size() + 1;
            const auto handshake = decodeHandshakeResponse(record);
            if (!handshake) FUZZ_CHECK(!handshake.error().empty());
            const auto message = decodeMessage(record);
            if (!message) {
                FUZZ_CHECK(!message.error().empty());
                continue;
            }
            if (message->kind == Message::Kind::completion) FUZZ_CHECK(message->invocationID.has_value());
            // What the client would answer an invocation is itself one readable record.
            if (message->kind == Message::Kind::invocation && message->invocationID) {
                std::string answer = completionRecord(*message->invocationID, message->arguments.empty()
                                                                                  ? std::nullopt
                                                                                  : std::optional(message->arguments[0]));
                FUZZ_CHECK(answer.back() == recordSeparator);
                answer.pop_back();
                const auto again = decodeMessage(answer);
                FUZZ_CHECK(again.has_value());
                FUZZ_CHECK(again->invocationID == message->invocationID);
            }
        }
    }
    if (!splitter.failed()) FUZZ_CHECK(recordBytes + splitter.pendingBytes() == text.size());
    return 0;
}
