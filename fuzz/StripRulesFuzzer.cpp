// The strip application rules file (StripRules.json).
#include "FuzzSupport.hpp"
#include "Zorlan/Modes/StripRulePreferences.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using zorlan::StripRulePreferences;
    const std::string_view text = zorlan::fuzz::asText(data, size);

    // What is accepted is a valid policy and writes back to the same one, in bytes that read the same.
    const auto decoded = StripRulePreferences::decode(text);
    if (decoded) {
        FUZZ_CHECK(decoded->rules().size() <= zorlan::StripWindowPolicy::maximumRuleCount);
        const std::string encoded = StripRulePreferences::encode(*decoded);
        const auto again = StripRulePreferences::decode(encoded);
        FUZZ_CHECK(again.has_value() && *again == *decoded);
        FUZZ_CHECK(StripRulePreferences::encode(*again) == encoded);
    }

    // On disk: an accepted file is the store's policy and its bytes are remembered exactly; anything else leaves
    // the store unusable, with the file as it was.
    const auto& scratch = zorlan::fuzz::scratch();
    scratch.clear();
    const auto url = scratch.write("StripRules.json", text);
    StripRulePreferences store(url);
    FUZZ_CHECK(store.isUsable() == decoded.has_value() && store.writable() == store.isUsable());
    if (decoded) {
        FUZZ_CHECK(store.policy() == *decoded && store.loadedData() == std::string(text));
    } else {
        FUZZ_CHECK(!store.loadedData() && !store.commit(zorlan::StripWindowPolicy()).has_value());
        std::ifstream in(url, std::ios::binary);
        const std::string onDisk{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        FUZZ_CHECK(onDisk == text);
    }
    return 0;
}
