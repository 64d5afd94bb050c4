#pragma once

#include <cstddef>
#include <functional>

namespace zorlan {

// Mixes one more value into a running hash (the boost recipe with a 64-bit constant); the one recipe of every
// hash the system defines over several fields.
inline void hashCombine(std::size_t& seed, std::size_t value) {
    seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

// Doubles that compare equal hash alike: 0 and -0 meet here, since they are equal but differ in their bits.
inline std::size_t hashDouble(double value) {
    return std::hash<double>{}(value == 0 ? 0.0 : value);
}

}  // namespace zorlan
