// The per-desktop strip settings file (StripDesktops.json).
#include "FuzzSupport.hpp"
#include "Zorlan/Modes/StripDesktopPreferences.hpp"

// Decodes the input directly and checks its limits and round trip, then puts the same text on disk
// and requires a store opened on it to agree with that decode. Rejected input skips the first half
// but still goes through the store.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using zorlan::StripDesktopPreferences;
    const std::string_view text = zorlan::fuzz::asText(data, size);

    // What is accepted keeps the limits and writes back to the same entries, in bytes that read the same.
    const auto decoded = StripDesktopPreferences::decode(text);
    if (decoded) {
        FUZZ_CHECK(decoded->size() <= StripDesktopPreferences::maximumRows);
        for (const auto& [key, settings] : *decoded) {
            FUZZ_CHECK(settings.gap >= 0 && settings.gap <= StripDesktopPreferences::maximumGap);
            const auto glow = settings.glowStyle();
            FUZZ_CHECK(glow.opacity >= 0.1 && glow.opacity <= 1 && glow.thickness >= 2 && glow.thickness <= 24);
        }
        const std::string encoded = StripDesktopPreferences::encode(*decoded);
        const auto again = StripDesktopPreferences::decode(encoded);
        FUZZ_CHECK(again.has_value() && *again == *decoded);
        // Equal entries could still be written in a different order or format, so the two
        // encodings are compared byte for byte.
        FUZZ_CHECK(StripDesktopPreferences::encode(*again) == encoded);
    }

    const auto& scratch = zorlan::fuzz::scratch();
    scratch.clear();
    const auto url = scratch.write("StripDesktops.json", text);
    const StripDesktopPreferences store(url, [] { return zorlan::StripDesktopSettings{}; });
    FUZZ_CHECK(store.writable() == decoded.has_value());
    // Rejected text must leave exactly a default Stored, with no entries kept from a partial read.
    FUZZ_CHECK(store.stored() == decoded.value_or(StripDesktopPreferences::Stored{}));
    return 0;
}
