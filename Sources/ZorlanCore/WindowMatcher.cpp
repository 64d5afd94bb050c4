/*
 * Decides whether two readings of title and frame can belong to one window, and picks the single
 * candidate that matches. match gathers what fits accepts, then turns to the titles only when
 * several candidates are left.
 */
#include "ZorlanCore/WindowMatcher.hpp"

#include <cmath>
#include <vector>

#include "ZorlanFoundation/Text.hpp"

namespace zorlan::WindowMatcher {

namespace {

// False for NaN.
bool matcherWithin(double a, double b) {
    return std::fabs(a - b) <= frameTolerance;
}

bool sameTitle(std::string_view a, std::string_view b) {
    // The plain comparison spares equal titles the normalization; nfc makes a precomposed letter
    // equal to the same letter written with a combining mark.
    return a == b || nfc(a) == nfc(b);
}

}  // namespace

bool fits(std::string_view wantedTitle, const Rect& wantedFrame, std::string_view title, const Rect& frame) {
    const Rect a = wantedFrame.standardized();
    const Rect b = frame.standardized();
    if (!matcherWithin(a.x, b.x) || !matcherWithin(a.y, b.y) || !matcherWithin(a.width, b.width) || !matcherWithin(a.height, b.height))
        return false;
    return wantedTitle.empty() || title.empty() || sameTitle(wantedTitle, title);
}

std::optional<std::uint32_t> match(std::string_view title, const Rect& frame,
                                   std::span<const WindowCandidate> candidates,
                                   const std::set<std::uint32_t>& excluding) {
    std::vector<const WindowCandidate*> fitting;
    for (const auto& candidate : candidates)
        if (!excluding.contains(candidate.id) && fits(title, frame, candidate.title, candidate.frame))
            fitting.push_back(&candidate);

    if (fitting.size() == 1) return fitting.front()->id;
    if (fitting.empty() || title.empty()) return std::nullopt;

    const WindowCandidate* titled = nullptr;
    for (const auto* candidate : fitting) {
        // fits lets an untitled candidate through, so it can win as the only fitting one above,
        // but it cannot win a tie.
        if (candidate->title.empty() || !sameTitle(title, candidate->title)) continue;
        if (titled) return std::nullopt;
        titled = candidate;
    }
    if (titled) return titled->id;
    return std::nullopt;
}

}  // namespace zorlan::WindowMatcher
