// Finder's answer to the selection script: whatever list (or anything else) comes back, read by a small decoder
// below into items of text, numbers, nested lists and nothing.
#include <algorithm>
#include <string>
#include <vector>

#include "FuzzSupport.hpp"
#include "Zorlan/Finder/FinderDocumentRouter.hpp"

namespace {

using mac::AEDescriptor;

mac::AEDescriptor item(std::string_view& in, std::vector<std::string>& texts) {
    const auto take = [&]() -> std::uint8_t {
        if (in.empty()) return 0;
        const auto value = static_cast<std::uint8_t>(in.front());
        in.remove_prefix(1);
        return value;
    };
    const std::uint8_t kind = take() % 4;
    if (kind == 0) {
        const std::size_t wanted = take() % 32;  // taken before the size is looked at
        const std::size_t length = std::min(wanted, in.size());
        std::string text(in.substr(0, length));
        in.remove_prefix(length);
        texts.push_back(text);
        return AEDescriptor::text(std::move(text));
    }
    if (kind == 1) return AEDescriptor::null();
    if (kind == 2) return AEDescriptor::list({AEDescriptor::text("/nested")});
    return AEDescriptor::typeCode(mac::fourCC("alis"));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view in = zorlan::fuzz::asText(data, size);
    const bool asList = !in.empty() && (static_cast<std::uint8_t>(in.front()) % 8) != 0;
    if (!in.empty()) in.remove_prefix(1);
    AEDescriptor result = AEDescriptor::list();
    std::vector<std::string> texts;
    while (!in.empty() && result.numberOfItems() < 64) result.append(item(in, texts));

    const auto paths = zorlan::FinderSelectionReader::pathsFrom(asList ? result : AEDescriptor::text(std::string(in)));
    if (!asList) {
        FUZZ_CHECK(paths.empty());  // only a list names items
        return 0;
    }
    // Exactly the texts, in order: nested lists and items without text are left out, never flattened in.
    FUZZ_CHECK(paths == texts);
    return 0;
}
