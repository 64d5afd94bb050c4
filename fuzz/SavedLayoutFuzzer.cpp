// Saved layouts: the strip arrangement kept across restarts of the program and of the computer.
#include "FuzzSupport.hpp"
#include "ZorlanFoundation/Json.hpp"
#include "ZorlanStripCore/StripSavedLayout.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto json = zorlan::parseJson(zorlan::fuzz::asText(data, size));
    if (!json) return 0;
    const auto layout = zorlan::stripSavedLayoutFromJson(*json);
    if (!layout) return 0;

    // Decoding does not judge validity; a layout that passes its check is one the program writes, and it must read
    // back as the same layout.
    (void)layout->windows();
    if (!layout->isValid()) return 0;
    FUZZ_CHECK(layout->windows().size() <= zorlan::StripSavedLayout::maximumWindowCount);
    const auto encoded = zorlan::toJson(*layout);
    FUZZ_CHECK(encoded.has_value());
    const auto reparsed = zorlan::parseJson(zorlan::encodeJson(*encoded));
    FUZZ_CHECK(reparsed.has_value());
    const auto again = zorlan::stripSavedLayoutFromJson(*reparsed);
    FUZZ_CHECK(again.has_value());
    FUZZ_CHECK(again->isValid());
    FUZZ_CHECK(*again == *layout);
    return 0;
}
