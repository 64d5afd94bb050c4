// A card drag's payload, read from what a drop hands over, and the Dock's "AXURL" text made into an application's
// URL. Both readers get the whole input.
#include "FuzzSupport.hpp"
#include "Zorlan/Opening/DockApplicationDropRouter.hpp"
#include "Zorlan/SavedSets/SavedCardDrag.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto text = zorlan::fuzz::asText(data, size);

    if (const auto payload = zorlan::SavedCardDrag::decode(text)) {
        // An accepted payload writes back to compact text that reads as the same value, "fileID" to the last digit.
        const std::string encoded = payload->encoded();
        FUZZ_CHECK(encoded.find('\n') == std::string::npos);
        const auto again = zorlan::SavedCardDrag::decode(encoded);
        FUZZ_CHECK(again.has_value());
        FUZZ_CHECK(*again == *payload);
        FUZZ_CHECK(again->fileID == payload->fileID);
    }

    if (const auto url = zorlan::DockApplicationDropRouter::applicationURL(text)) {
        // Only an application bundle's file URL is taken.
        std::string extension = url->pathExtension();
        for (char& c : extension) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        FUZZ_CHECK(extension == "app");
        FUZZ_CHECK(zorlan::FileUrl::parse(url->absoluteString()).has_value());
    }
    return 0;
}
