#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ZorlanCore/DocumentGroup.hpp"

namespace zorlan {

// The order of the cards of open windows inside their groups, and the rules for dropping one card onto another.
// Within a group, standalone cards (shortcuts, and the only window of an application in that group) come first;
// then the clusters: each document card on its own, and all windows of an application that has several, kept
// together. Pure; nothing here keeps state or fails.
namespace WindowCardOrder {

struct Item {
    std::uint64_t id = 0;
    DocumentGroup group = DocumentGroup::applications();
    // Set only for cards of application windows that are not shortcuts.
    std::optional<std::string> applicationID;
    bool isShortcut = false;

    friend bool operator==(const Item&, const Item&) = default;
};

std::vector<Item> ordered(const std::vector<Item>& items);
bool canMove(std::uint64_t source, std::uint64_t target, const std::vector<Item>& items);
// The items in card order after dropping `source` onto `target`; a refused drop gives the items in card order.
std::vector<Item> moving(std::uint64_t source, std::uint64_t target, const std::vector<Item>& items);
// The stored order with the visible ids put into their new order; ids not visible keep their places, and visible
// ids the stored order lacks are added at its end.
std::vector<std::uint64_t> replacingVisible(const std::vector<std::uint64_t>& stored,
                                            const std::vector<std::uint64_t>& visible);

}  // namespace WindowCardOrder

}  // namespace zorlan
