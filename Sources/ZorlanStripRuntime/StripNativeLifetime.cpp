/*
 * Combines into one hash the same three fields that the defaulted equality compares; a field that
 * equality ignored would have to stay out.
 */
#include "ZorlanStripRuntime/StripNativeLifetime.hpp"

#include "ZorlanFoundation/Hashing.hpp"

std::size_t std::hash<zorlan::StripNativeLifetime>::operator()(
    const zorlan::StripNativeLifetime& lifetime) const noexcept {
    std::size_t seed = 0;
    zorlan::hashCombine(seed, std::hash<std::int32_t>{}(lifetime.process));
    zorlan::hashCombine(seed, zorlan::hashDouble(lifetime.birth));
    zorlan::hashCombine(seed, std::hash<std::uint32_t>{}(lifetime.window));
    return seed;
}
