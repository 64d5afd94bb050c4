// Preference suites: the JSON file of a defaults suite, written by this program but open to anyone's editor, and
// the preferences read from it.
#include "FuzzSupport.hpp"
#include "ZorlanCore/WorkspacePreferences.hpp"
#include "ZorlanCore/ZorlanExtension.hpp"
#include "ZorlanFoundation/UserDefaults.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto& scratch = zorlan::fuzz::scratch();
    scratch.clear();
    const auto file = scratch.write("suite.json", zorlan::fuzz::asText(data, size));
    const auto store = zorlan::UserDefaults::persisted("com.varnel.app.workspace.2", file);
    if (!store) return 0;

    // Every typed read answers for whatever a key holds.
    const auto keys = store->keys();
    for (const auto& key : keys) {
        FUZZ_CHECK(store->contains(key));
        FUZZ_CHECK(store->object(key).has_value());
        (void)store->string(key);
        (void)store->boolean(key);
        (void)store->integer(key);
        (void)store->number(key);
        (void)store->stringArray(key);
        (void)store->data(key);
    }

    // The preferences read from any suite are ones that save and read back unchanged.
    const zorlan::WorkspacePreferences preferences(*store);
    const auto saved = zorlan::UserDefaults::inMemory();
    preferences.save(*saved);
    FUZZ_CHECK(zorlan::WorkspacePreferences(*saved) == preferences);
    (void)zorlan::ExtensionPreferences(*store);

    // A write saves the whole suite; reading the saved file gives back every value as it was.
    FUZZ_CHECK(store->set("fuzz.written", true));
    FUZZ_CHECK(store->synchronize());  // writes are coalesced; this one must reach the file before it is read
    const auto reread = zorlan::UserDefaults::persisted("com.varnel.app.workspace.2", file);
    FUZZ_CHECK(reread != nullptr);
    FUZZ_CHECK(reread->keys().size() == store->keys().size());
    for (const auto& key : store->keys()) FUZZ_CHECK(reread->object(key) == store->object(key));
    return 0;
}
