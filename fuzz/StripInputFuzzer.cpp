// The strip input preferences file (StripInput.json).
#include "FuzzSupport.hpp"
#include "Zorlan/Modes/StripInputPreferences.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using zorlan::StripInputPreferences;
    const std::string_view text = zorlan::fuzz::asText(data, size);

    // What is accepted writes back to the same values, in bytes that read the same.
    const auto decoded = StripInputPreferences::decode(text);
    if (decoded) {
        FUZZ_CHECK(decoded->gap >= 0 && decoded->gap <= StripInputPreferences::maximumGap);
        const std::string encoded = StripInputPreferences::encode(*decoded);
        const auto again = StripInputPreferences::decode(encoded);
        FUZZ_CHECK(again.has_value() && *again == *decoded);
        FUZZ_CHECK(StripInputPreferences::encode(*again) == encoded);
    }

    // On disk: an accepted file gives its values and a writable store; anything else the defaults, read-only, and
    // the file as it was.
    const auto& scratch = zorlan::fuzz::scratch();
    scratch.clear();
    const auto url = scratch.write("StripInput.json", text);
    StripInputPreferences store(url);
    FUZZ_CHECK(store.writable() == decoded.has_value());
    FUZZ_CHECK(store.values() == decoded.value_or(zorlan::StripInputSettings{}));
    if (!decoded) {
        FUZZ_CHECK(!store.commitOnboarded().has_value());
        std::ifstream in(url, std::ios::binary);
        const std::string onDisk{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        FUZZ_CHECK(onDisk == text);
    }
    return 0;
}
