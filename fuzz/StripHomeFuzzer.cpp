// The strip home desktops file (StripHome.json).
#include "FuzzSupport.hpp"
#include "Zorlan/Modes/StripHomePreferences.hpp"

// Runs the input through the decoder and, if accepted, through an encode and decode round trip,
// then checks that a store reading the same text from disk reaches the same verdict and key set.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using zorlan::StripHomePreferences;
    const std::string_view text = zorlan::fuzz::asText(data, size);

    const auto decoded = StripHomePreferences::decode(text);
    if (decoded) {
        FUZZ_CHECK(decoded->size() <= StripHomePreferences::maximumWorkspaces);
        const std::string encoded = StripHomePreferences::encode(*decoded);
        const auto again = StripHomePreferences::decode(encoded);
        FUZZ_CHECK(again.has_value() && *again == *decoded);
        FUZZ_CHECK(StripHomePreferences::encode(*again) == encoded);
    }

    const auto& scratch = zorlan::fuzz::scratch();
    scratch.clear();
    const auto url = scratch.write("StripHome.json", text);
    StripHomePreferences store(url);
    FUZZ_CHECK(store.writable() == decoded.has_value());
    FUZZ_CHECK(store.workspaces() == decoded.value_or(zorlan::StripWorkspaceKeySet{}));
    // After a rejected file even a commit of an empty argument has to be refused, matching the
    // writable() result above.
    if (!decoded) FUZZ_CHECK(!store.commit({}));
    return 0;
}
