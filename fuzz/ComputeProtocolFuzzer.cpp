// The compute protocol: requests and replies exchanged with the out-of-process layout planner. The same bytes are
// read as a request and as a reply.
#include "FuzzSupport.hpp"
#include "ZorlanStripCore/StripComputeProtocol.hpp"

namespace {

using namespace zorlan;

void checkRequest(std::string_view bytes) {
    const auto request = StripComputeCodec::decodeRequest(bytes);
    if (!request) return;
    const auto encoded = StripComputeCodec::encode(*request);
    FUZZ_CHECK(encoded.has_value());  // whatever is read can be written
    const auto again = StripComputeCodec::decodeRequest(*encoded);
    FUZZ_CHECK(again.has_value());
    FUZZ_CHECK(*again == *request);

    // A request that passes its checks is planned, and the plan's reply crosses the wire unchanged.
    if (!request->validateInput()) return;
    const auto reply = request->compute();
    if (!reply) return;
    const auto replyBytes = StripComputeCodec::encode(*reply);
    if (!replyBytes) return;  // a plan too large for one message
    const auto replyAgain = StripComputeCodec::decodeReply(*replyBytes);
    FUZZ_CHECK(replyAgain.has_value());
    FUZZ_CHECK(*replyAgain == *reply);
}

void checkReply(std::string_view bytes) {
    const auto reply = StripComputeCodec::decodeReply(bytes);
    if (!reply) return;
    const auto encoded = StripComputeCodec::encode(*reply);
    FUZZ_CHECK(encoded.has_value());
    const auto again = StripComputeCodec::decodeReply(*encoded);
    FUZZ_CHECK(again.has_value());
    FUZZ_CHECK(*again == *reply);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto bytes = zorlan::fuzz::asText(data, size);
    checkRequest(bytes);
    checkReply(bytes);
    return 0;
}
