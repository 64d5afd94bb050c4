// Strip state: the stored model of one strip, read back when the program starts.
#include "FuzzSupport.hpp"
#include "ZorlanFoundation/Json.hpp"
#include "ZorlanStripCore/StripState.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto json = zorlan::parseJson(zorlan::fuzz::asText(data, size));
    if (!json) return 0;
    const auto state = zorlan::stripStateFromJson(*json);
    if (!state) return 0;

    // Reading validates: what is accepted keeps every invariant, and writes back to the same state.
    FUZZ_CHECK(state->validate().has_value());
    const auto encoded = zorlan::encodeJson(zorlan::toJson(*state));
    const auto reparsed = zorlan::parseJson(encoded);
    FUZZ_CHECK(reparsed.has_value());
    const auto again = zorlan::stripStateFromJson(*reparsed);
    FUZZ_CHECK(again.has_value());
    FUZZ_CHECK(*again == *state);
    return 0;
}
