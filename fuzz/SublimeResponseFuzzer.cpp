// A response file in the bridge folder: written by the editor plug-in, or by anything else that can write there.
#include "FuzzSupport.hpp"
#include "ZorlanCore/SublimeResponse.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto text = zorlan::fuzz::asText(data, size);
    const auto response = zorlan::readSublimeResponse(text, "6F1C3A52-1F0B-4C8E-9A4D-2B7E5C9D0A11");
    if (!response) {
        FUZZ_CHECK(!response.error().message.empty());
        return 0;
    }
    FUZZ_CHECK(text.size() <= zorlan::SublimeResponse::maxBytes);
    // Only a successful answer carries a ticket.
    FUZZ_CHECK(!response->ticket || response->kind == zorlan::SublimeResponse::Kind::succeeded);
    // The same text never answers a different request.
    const auto other = zorlan::readSublimeResponse(text, "00000000-0000-0000-0000-000000000000");
    FUZZ_CHECK(other.has_value());
    FUZZ_CHECK(response->kind == zorlan::SublimeResponse::Kind::unanswered ||
               other->kind == zorlan::SublimeResponse::Kind::unanswered);
    return 0;
}
