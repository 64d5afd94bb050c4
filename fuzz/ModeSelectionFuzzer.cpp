// The mode selection file (ModeSelection.json).
#include "FuzzSupport.hpp"
#include "Zorlan/Modes/ModeSelectionStore.hpp"

// Decodes the input directly, then loads the same bytes through a store on disk and checks that
// the two agree: a decodable file gives its mode and a writable store, anything else gives panel
// and a read-only one.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using zorlan::ModeSelectionStore;
    const std::string_view text = zorlan::fuzz::asText(data, size);

    const auto decoded = ModeSelectionStore::decode(text);
    if (decoded) {
        FUZZ_CHECK(text.size() <= ModeSelectionStore::maximumBytes);
        const std::string encoded = ModeSelectionStore::encode(*decoded);
        const auto again = ModeSelectionStore::decode(encoded);
        FUZZ_CHECK(again.has_value() && *again == *decoded);
    }

    const auto& scratch = zorlan::fuzz::scratch();
    scratch.clear();
    const auto url = scratch.write("ModeSelection.json", text);
    ModeSelectionStore store(url);
    FUZZ_CHECK(store.writable() == decoded.has_value());
    FUZZ_CHECK(store.mode() == decoded.value_or(zorlan::WorkspaceMode::panel));
    // Strip differs from the panel fallback in force here, so this commit asks for a real change.
    if (!decoded) FUZZ_CHECK(!store.commit(zorlan::WorkspaceMode::strip));
    return 0;
}
