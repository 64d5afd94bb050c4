// The string table: an optional JSON file of translations for the user-visible texts. The input is the table, and
// its first string entry also serves as a format for the placeholders.
#include "FuzzSupport.hpp"
#include "ZorlanFoundation/Json.hpp"
#include "ZorlanFoundation/Localization.hpp"
#include "ZorlanFoundation/Logger.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const auto quiet = zorlan::Logger::setSink({});  // a malformed table is logged; fuzzing makes thousands
    (void)quiet;
    const auto text = zorlan::fuzz::asText(data, size);
    const auto& scratch = zorlan::fuzz::scratch();
    scratch.clear();
    zorlan::StringTable::load(scratch.write("Localizable.json", text));

    const auto parsed = zorlan::parseJson(text);
    if (!parsed || !parsed->is_object()) {
        FUZZ_CHECK(!zorlan::StringTable::lookup("Группы").has_value());
        FUZZ_CHECK(zorlan::L("Группы") == "Группы");
        return 0;
    }
    // Every text entry is found under its key and any format it holds fills without reading past its arguments.
    for (const auto& [key, value] : parsed->items()) {
        if (!value.is_string()) {
            FUZZ_CHECK(!zorlan::StringTable::lookup(key).has_value());
            continue;
        }
        const auto entry = zorlan::StringTable::lookup(key);
        FUZZ_CHECK(entry && *entry == value.get<std::string>());
        (void)zorlan::L(key, "a", "b");
        (void)zorlan::formatPositional(*entry, {});
    }
    zorlan::StringTable::clear();
    return 0;
}
