#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <vector>

#include "ZorlanStripCore/StripState.hpp"

// Small builders for strip states with recognisable identities: token(3) and columnID(3) print as UUIDs ending in 3.
namespace zorlan::fixtures {

inline Uuid numberedUuid(std::uint8_t family, std::uint32_t n) {
    Uuid::Bytes bytes{};
    bytes[0] = family;
    bytes[12] = static_cast<std::uint8_t>(n >> 24);
    bytes[13] = static_cast<std::uint8_t>(n >> 16);
    bytes[14] = static_cast<std::uint8_t>(n >> 8);
    bytes[15] = static_cast<std::uint8_t>(n);
    return Uuid(bytes);
}

inline WindowToken token(std::uint32_t n) {
    return WindowToken{numberedUuid(0x70, n)};
}
inline Uuid columnID(std::uint32_t n) {
    return numberedUuid(0xC0, n);
}

inline WindowMetrics sizable(double minimumWidth = 100, double minimumHeight = 50,
                             std::optional<double> maximumWidth = std::nullopt,
                             std::optional<double> maximumHeight = std::nullopt) {
    return WindowMetrics{minimumWidth, minimumHeight, maximumWidth, maximumHeight, true};
}

inline WindowMetrics fixedSize(double width = 300, double height = 200) {
    return WindowMetrics{width, height, width, height, false};
}

// A stack column of the given windows, weights 1, the first selected.
inline StripColumn column(std::uint32_t id, std::initializer_list<std::uint32_t> windows,
                          WidthPreference width = WidthPreference::fraction(0.5),
                          ColumnPresentation presentation = ColumnPresentation::stack) {
    std::vector<WindowToken> tokens;
    for (const auto n : windows) tokens.push_back(token(n));
    return *StripColumn::make(columnID(id), tokens, width, presentation);
}

// A valid state of these columns; every window gets `metrics` unless set afterwards.
inline StripState stateOf(std::vector<StripColumn> columns, const WindowMetrics& metrics = sizable()) {
    StripState state;
    state.columns = std::move(columns);
    for (const auto& c : state.columns)
        for (const auto& window : c.windows) state.metrics[window] = metrics;
    return state;
}

// Adds a floating window with a slot pointing at the right end.
inline void addFloating(StripState& state, std::uint32_t n, const WindowMetrics& metrics = fixedSize()) {
    state.floating.push_back(token(n));
    state.metrics[token(n)] = metrics;
    state.floatingSlots[token(n)] = StripState::FloatingSlot{numberedUuid(0xF0, n),
                                                             static_cast<std::int64_t>(state.columns.size()),
                                                             0,
                                                             WidthPreference::fraction(0.5),
                                                             ColumnPresentation::stack,
                                                             1.0};
}

// The windows of every column, column by column.
inline std::vector<std::vector<WindowToken>> layoutOf(const StripState& state) {
    std::vector<std::vector<WindowToken>> windows;
    for (const auto& c : state.columns) windows.push_back(c.windows);
    return windows;
}

inline std::vector<WindowToken> tokens(std::initializer_list<std::uint32_t> numbers) {
    std::vector<WindowToken> result;
    for (const auto n : numbers) result.push_back(token(n));
    return result;
}

}  // namespace zorlan::fixtures
