// Application groups: the user's group rules file, read once when the store is made.
#include "FuzzSupport.hpp"
#include "Zorlan/Groups/ApplicationGroupStore.hpp"
#include "ZorlanFoundation/AtomicFile.hpp"
#include "ZorlanFoundation/Json.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto text = zorlan::fuzz::asText(data, size);
    const auto& scratch = zorlan::fuzz::scratch();
    scratch.clear();
    const auto file = scratch.write("ApplicationGroups.json", text);
    const zorlan::ApplicationGroupStore store(file);

    // The store never touches the file it read, accepted or not.
    const auto after = zorlan::readFile(file);
    FUZZ_CHECK(after && *after == text);
    if (!store.writable()) {
        FUZZ_CHECK(store.error.get().has_value());
        FUZZ_CHECK(store.rules.get() == zorlan::ApplicationGroupRules{});
        return 0;
    }

    // Accepted rules pass every check and write back to the same rules.
    const auto& rules = store.rules.get();
    FUZZ_CHECK(zorlan::ApplicationGroupStore::isValid(rules));
    const auto reparsed = zorlan::parseJson(zorlan::encodeJson(zorlan::toJson(rules)));
    FUZZ_CHECK(reparsed.has_value());
    const auto again = zorlan::applicationGroupRulesFromJson(*reparsed);
    FUZZ_CHECK(again.has_value());
    FUZZ_CHECK(*again == rules);
    for (const auto& group : rules.allGroups()) (void)rules.title(group);
    return 0;
}
