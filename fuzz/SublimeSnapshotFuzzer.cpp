// The session snapshot the editor plug-in writes into the bridge folder, which any local process could write too.
#include "FuzzSupport.hpp"
#include "ZorlanCore/SublimeSnapshot.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto text = zorlan::fuzz::asText(data, size);
    const auto snapshot = zorlan::decodeSublimeSnapshot(text);
    if (!snapshot) return 0;
    FUZZ_CHECK(text.size() <= zorlan::SublimeSnapshot::maxBytes);

    // Every tab read is one the bridge can send back in a request and read again unchanged.
    for (const auto& window : snapshot->windows)
        for (const auto& view : window.views) {
            const auto again = zorlan::sublimeViewReferenceFromJson(zorlan::toJson(view));
            FUZZ_CHECK(again.has_value() && *again == view);
            FUZZ_CHECK(zorlan::toJson(view).contains("path") == view.path.has_value());
        }
    (void)snapshot->isUsable(snapshot->pid, snapshot->timestamp);
    return 0;
}
