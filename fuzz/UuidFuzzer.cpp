// UUID text: identities in every stored file and message.
#include <cctype>

#include "FuzzSupport.hpp"
#include "ZorlanFoundation/Uuid.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto text = zorlan::fuzz::asText(data, size);
    const auto uuid = zorlan::Uuid::parse(text);
    if (!uuid) return 0;

    // Only the canonical form in either case is accepted, and it writes back as the same text in upper case.
    const auto written = uuid->uuidString();
    FUZZ_CHECK(written.size() == text.size());
    for (std::size_t i = 0; i < text.size(); ++i)
        FUZZ_CHECK(written[i] == std::toupper(static_cast<unsigned char>(text[i])));
    FUZZ_CHECK(zorlan::Uuid::parse(written) == uuid);
    return 0;
}
