#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ZorlanStripCore/StripSavedLayout.hpp"
#include "ZorlanStripCoreTests/StripFixtures.hpp"

// Saved windows and layouts with recognisable ids: savedID(3) and savedColumnID(3) print as UUIDs ending in 3.
namespace zorlan::fixtures {

inline Uuid savedID(std::uint32_t n) {
    return numberedUuid(0x5A, n);
}
inline Uuid savedColumnID(std::uint32_t n) {
    return numberedUuid(0x5C, n);
}

// Window `n` of one TextEdit process in one boot session, showing `document` when given.
inline StripWindowHint windowHint(std::uint32_t n, std::optional<std::string> document = std::nullopt) {
    return StripWindowHint{"file:///Applications/TextEdit.app/",
                           "com.apple.TextEdit",
                           std::move(document),
                           std::nullopt,
                           numberedUuid(0xB0, 1),
                           812,
                           7.5e8,
                           4000 + n};
}

inline StripSavedWindow savedWindow(std::uint32_t n, std::optional<std::string> document = std::nullopt) {
    return StripSavedWindow{savedID(n), windowHint(n, std::move(document)), 600, 400, 600, 400, 1, 0, 0};
}

// A stack column of these windows, the first selected.
inline StripSavedColumn savedColumn(std::uint32_t id, std::vector<StripSavedWindow> windows) {
    const Uuid selected = windows.front().id;
    return StripSavedColumn{savedColumnID(id), std::move(windows), selected, ColumnPresentation::stack};
}

// One column holding windows first … first + count − 1, none selected in the layout.
inline StripSavedLayout savedLayoutOf(std::uint32_t first, std::uint32_t count) {
    std::vector<StripSavedWindow> windows;
    for (std::uint32_t n = first; n < first + count; ++n) windows.push_back(savedWindow(n));
    StripSavedLayout layout;
    if (count > 0) layout.columns.push_back(savedColumn(first, std::move(windows)));
    return layout;
}

inline StripWorkspaceKey workspaceKey(std::uint32_t n) {
    return StripWorkspaceKey{numberedUuid(0xD1, n), numberedUuid(0x5B, n)};
}

}  // namespace zorlan::fixtures
