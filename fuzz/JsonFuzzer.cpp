// The JSON reader every file and message goes through: the size and nesting limits are checked before and while
// parsing. Small limits here, so the fuzzer reaches them.
#include "FuzzSupport.hpp"
#include "ZorlanFoundation/Json.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto text = zorlan::fuzz::asText(data, size);
    const zorlan::JsonLimits limits{4096, 8};
    const auto parsed = zorlan::parseJson(text, limits);
    if (!parsed) {
        FUZZ_CHECK(!parsed.error().message.empty());
        return 0;
    }
    FUZZ_CHECK(text.size() <= limits.maxBytes);

    // What was read writes back to text that reads as the same value, compact or indented.
    const auto compact = zorlan::parseJson(zorlan::encodeJson(*parsed));
    FUZZ_CHECK(compact.has_value());
    FUZZ_CHECK(*compact == *parsed);
    const auto indented = zorlan::parseJson(zorlan::encodeJson(*parsed, 2));
    FUZZ_CHECK(indented.has_value());
    FUZZ_CHECK(*indented == *parsed);
    return 0;
}
