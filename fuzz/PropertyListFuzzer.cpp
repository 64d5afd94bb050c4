// Bundles' information files are outside input: any bytes must parse or be refused without a crash, and whatever
// parses must survive being written as XML and read again unchanged in its written form.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "ZorlanFoundation/PropertyList.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto list = zorlan::parsePropertyList(std::span<const std::uint8_t>(data, size));
    if (!list) return 0;
    const std::string written = zorlan::xmlPropertyList(*list);
    zorlan::PropertyListLimits generous;
    generous.maxBytes = written.size();
    const auto reread = zorlan::parsePropertyList(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(written.data()), written.size()), generous);
    if (!reread || zorlan::xmlPropertyList(*reread) != written) std::abort();
    return 0;
}
