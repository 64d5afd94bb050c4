#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>

#include "ZorlanFoundation/Geometry.hpp"

namespace zorlan {

// One live window of the window server's list.
struct WindowCandidate {
    std::uint32_t id = 0;
    std::string title;  // may be empty
    Rect frame;         // top-left-origin screen points

    friend bool operator==(const WindowCandidate&, const WindowCandidate&) = default;
};

// Finds a window known through Accessibility (title and frame) again among the window server's windows.
namespace WindowMatcher {

// How far a frame may drift between the two readings and still be the same window.
inline constexpr double frameTolerance = 32;

// Whether a live window fits the wanted title and frame: origin and size each within 32 points (a NaN never fits),
// and equal titles unless either is empty. Titles compare under canonical equivalence, case-sensitively.
bool fits(std::string_view wantedTitle, const Rect& wantedFrame, std::string_view title, const Rect& frame);

// The one candidate not in `excluding` that fits. Among several fitting ones only an exact title match breaks the
// tie; an untitled wanted window, or a tie the title cannot break, gives none rather than a guess.
std::optional<std::uint32_t> match(std::string_view title, const Rect& frame,
                                   std::span<const WindowCandidate> candidates,
                                   const std::set<std::uint32_t>& excluding = {});

}  // namespace WindowMatcher

}  // namespace zorlan
