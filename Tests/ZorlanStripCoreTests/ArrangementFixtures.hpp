#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "ZorlanStripCore/StripArrangement.hpp"
#include "ZorlanStripCoreTests/StripFixtures.hpp"

// Builders for live arrangements: windows numbered as in StripFixtures, frames given per window.
namespace zorlan::fixtures {

using Columns = std::vector<std::vector<WindowToken>>;

inline const StripRect screen{0, 25, 1440, 875};

inline StripArrangementItem item(std::uint32_t n, StripRect frame = {0, 25, 600, 400}, bool canResize = true) {
    return StripArrangementItem{token(n), frame, canResize};
}

// Lone columns of the given windows, in order, each 600 × 400 at the viewport's top.
inline StripArrangement arrangementOf(std::initializer_list<std::uint32_t> windows) {
    StripArrangement arrangement;
    std::vector<StripArrangementItem> items;
    for (const auto n : windows) items.push_back(item(n));
    (void)arrangement.synchronize(items, {}, std::nullopt);
    return arrangement;
}

// Groups the later windows into the first one's column, shown as given.
inline StripArrangement grouped(StripArrangement arrangement, std::initializer_list<std::uint32_t> windows,
                                ColumnPresentation presentation = ColumnPresentation::stack,
                                const StripRect& viewport = screen) {
    const auto first = token(*windows.begin());
    for (auto n = windows.begin() + 1; n != windows.end(); ++n)
        arrangement = *arrangement.proposing(StripArrangementAction::group(token(*n), first, presentation), viewport);
    return arrangement;
}

// The windows of every column, as stored (inactive tokens included).
inline std::vector<std::vector<WindowToken>> windowsOf(const std::vector<StripArrangementColumn>& columns) {
    std::vector<std::vector<WindowToken>> result;
    for (const auto& column : columns) result.push_back(column.windows);
    return result;
}

}  // namespace zorlan::fixtures
