#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>

#include "ZorlanCore/OfficeDocument.hpp"
#include "ZorlanFoundation/Hashing.hpp"

namespace zorlan {

// What the multi-selection remembers of a card: the card itself, or the saved file it stands for. A `window(5)` and
// a `reference(5)` are different keys.
struct CardSelectionKey {
    enum class Case { window, reference };

    Case kind = Case::window;
    std::uint64_t value = 0;

    static CardSelectionKey window(std::uint64_t id) { return {Case::window, id}; }
    static CardSelectionKey reference(std::uint64_t fileID) { return {Case::reference, fileID}; }

    friend bool operator==(const CardSelectionKey&, const CardSelectionKey&) = default;
    friend auto operator<=>(const CardSelectionKey&, const CardSelectionKey&) = default;  // case first, then value
};

// The one rule that turns a card into its selection key: a pinned card is its pin's file everywhere; in a folder tab
// a saved-file card is its file whether or not a window shows it; any other card is itself.
CardSelectionKey cardSelectionKey(const OfficeDocument& card, bool folderTabOpen);

}  // namespace zorlan

template <>
struct std::hash<zorlan::CardSelectionKey> {
    std::size_t operator()(const zorlan::CardSelectionKey& key) const noexcept {
        std::size_t seed = std::hash<int>{}(static_cast<int>(key.kind));
        zorlan::hashCombine(seed, std::hash<std::uint64_t>{}(key.value));
        return seed;
    }
};
