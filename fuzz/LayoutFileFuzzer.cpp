// The layout file: the saved strip arrangements of all desktops, and its backup. The input is the main file's bytes,
// optionally followed by a NUL and the backup's bytes.
#include "FuzzSupport.hpp"
#include "ZorlanStripRuntime/StripLayoutStore.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using zorlan::StripLayoutStore;
    std::string_view text = zorlan::fuzz::asText(data, size);
    const std::string_view main = zorlan::fuzz::takePart(text);
    const std::string_view backup = text;

    // What is accepted keeps the content rules and is written back to the same list, in bytes that read the same.
    const auto decoded = StripLayoutStore::decode(main);
    if (decoded) {
        FUZZ_CHECK(StripLayoutStore::satisfiesContentRules(*decoded));
        const auto encoded = StripLayoutStore::encode(*decoded);
        FUZZ_CHECK(encoded.has_value());
        const auto again = StripLayoutStore::decode(*encoded);
        FUZZ_CHECK(again.has_value());
        FUZZ_CHECK(*again == *decoded);
        FUZZ_CHECK(StripLayoutStore::encode(*again) == encoded);
    }

    // The store on disk: a file it reads is its list and it stays writable; anything else makes it read-only, and
    // only a list read from the backup is ever shown then. Loading writes nothing.
    const auto& scratch = zorlan::fuzz::scratch();
    scratch.clear();
    const auto url = scratch.write("StripLayouts.json", main);
    if (!backup.empty()) scratch.write("StripLayouts.json.backup", backup);
    const StripLayoutStore store(url);
    FUZZ_CHECK(store.writable() == store.isUsable());
    if (decoded) {
        FUZZ_CHECK(store.writable() && !store.recoveredFromBackup() && store.workspaces() == *decoded);
    } else {
        FUZZ_CHECK(!store.writable());
        if (store.recoveredFromBackup()) {
            const auto fromBackup = StripLayoutStore::decode(backup);
            FUZZ_CHECK(fromBackup.has_value() && store.workspaces() == *fromBackup);
        } else {
            FUZZ_CHECK(store.workspaces().empty());
        }
    }
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(scratch.path())) ++files;
    FUZZ_CHECK(files == (backup.empty() ? 1u : 2u));
    return 0;
}
