/*
 * Derives window frames for a strip from rectangles that are checked before any arithmetic is done
 * on them. Placing a window at its strip position keeps fractions, while shrinking, stretching and
 * resizing work inside the viewport with its edges rounded inward to whole points. One size test
 * decides what counts as oversized for both collection functions and for fitting. Packing a row is
 * all or nothing: a single bad window voids the whole result.
 */
#include "ZorlanStripRuntime/StripWindowSizing.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <unordered_set>

#include "ZorlanFoundation/Text.hpp"

namespace zorlan::StripWindowSizing {

namespace {

bool larger(const StripRect& observed, const StripRect& viewport) {
    return observed.width > viewport.width || observed.height > viewport.height;
}

// The fitting rule, for rectangles already known to be valid.
std::optional<StripRect> fitted(const StripRect& o, const StripRect& v) {
    // Edges round inward, so the frame cannot stick out. A viewport from 0.5 to 1000.5 gives left
    // 1 and right 1000; a window 1200 wide at x 300 becomes 999 wide, and its x is pulled back to
    // 1.
    const double left = std::ceil(v.x);
    const double top = std::ceil(v.y);
    const double right = std::floor(v.maxX());
    const double bottom = std::floor(v.maxY());
    const double width = std::min(right - left, std::floor(o.width));
    const double height = std::min(bottom - top, std::floor(o.height));
    const double x = std::min(right - width, std::max(left, std::round(o.x)));
    const StripRect frame{x, top, width, height};
    // Rounding inward can use up a tiny viewport: from 0.2 to 0.9 gives left 1, right 0 and a
    // width of -1. The result is therefore checked even though both inputs were valid.
    if (!frame.isValid()) return std::nullopt;
    return frame;
}

// The process start time takes part because the system can reuse a process ID after the first
// process ends.
bool sizingSameIdentity(const NativeWindowIdentity& a, const NativeWindowIdentity& b) {
    return a.token == b.token && a.processID == b.processID && a.windowID == b.windowID &&
           a.processStartedAt == b.processStartedAt;
}

}  // namespace

std::optional<StripRect> collectionFrame(const StripRect& observed, double logicalX, const StripRect& viewport,
                                         bool contained) {
    if (!observed.isValid() || !viewport.isValid() || !std::isfinite(logicalX)) return std::nullopt;
    if (larger(observed, viewport)) return std::nullopt;
    double x = logicalX;
    // With a viewport from 0 to 1000 and a window 400 wide, a position of 900 becomes 600 and one
    // of -50 becomes 0. The size test above keeps the upper limit from falling below the lower
    // one.
    if (contained) x = std::min(std::max(logicalX, viewport.x), viewport.maxX() - observed.width);
    const double y = std::min(std::max(observed.y, viewport.y), viewport.maxY() - observed.height);
    const StripRect frame{x, y, observed.width, observed.height};
    if (!frame.isValid()) return std::nullopt;
    return frame;
}

std::optional<StripRect> collectionTarget(const StripRect& observed, const StripRect& viewport, bool fillHeight) {
    if (!observed.isValid() || !viewport.isValid()) return std::nullopt;
    StripRect frame = observed;
    // If no shrunk frame can be formed, the observed frame stays in use and the height step still
    // runs.
    if (larger(observed, viewport))
        if (const auto shrunk = fitted(observed, viewport)) frame = *shrunk;
    if (fillHeight) {
        const double top = std::ceil(viewport.y);
        const double height = std::floor(viewport.maxY()) - top;
        // Differences of up to one point are tolerated, so rounding alone does not cause a resize.
        // For a target top of 25 and height of 875, a window at 25.6 with height 874.5 is left as
        // it is.
        if (std::fabs(frame.height - height) > 1 || std::fabs(frame.y - top) > 1) {
            const StripRect stretched{frame.x, top, frame.width, height};
            if (!stretched.isValid()) return std::nullopt;
            return stretched;
        }
    }
    if (frame == observed) return std::nullopt;
    return frame;
}

std::optional<StripRect> fittedFrame(const StripRect& observed, const StripRect& viewport) {
    if (!observed.isValid() || !viewport.isValid() || !larger(observed, viewport)) return std::nullopt;
    return fitted(observed, viewport);
}

std::optional<StripRect> resizeFrame(const StripRect& observed, const WidthPreference& preference,
                                     const StripRect& viewport) {
    if (!observed.isValid() || !viewport.isValid()) return std::nullopt;
    if (!std::isfinite(preference.value) || preference.value <= 0 || observed.height > viewport.height)
        return std::nullopt;
    // The limits apply to the rounded width, so a preference that comes to 0.3 points rounds to 0
    // and is refused.
    const double width = std::round(preference.pointsIn(viewport.width));
    if (!std::isfinite(width) || width < 1 || width > viewport.width) return std::nullopt;

    const double minX = std::ceil(viewport.x);
    const double maxX = std::floor(viewport.maxX() - width);
    const double minY = std::ceil(viewport.y);
    const double maxY = std::floor(viewport.maxY() - observed.height);
    // A width that fits may still have no whole-point position: 100 points in a viewport from 0.5
    // to 100.5 gives minX 1 and maxX 0. This test must precede std::clamp, whose behaviour is
    // undefined when the lower limit exceeds the upper.
    if (minX > maxX || minY > maxY) return std::nullopt;

    const double x = std::clamp(std::round((viewport.width - width) * 0.5 + viewport.x), minX, maxX);
    const double y = std::clamp(std::round(observed.y), minY, maxY);
    return StripRect{x, y, width, observed.height};
}

std::optional<std::vector<StripScrollWindow>> reflow(const std::vector<StripScrollWindow>& windows,
                                                     const NativeWindowIdentity& replacing,
                                                     const StripRect& confirmedFrame, double gap) {
    if (windows.empty() || windows.size() > maximumReflowWindows) return std::nullopt;
    if (!confirmedFrame.isValid() || !std::isfinite(gap) || gap < 0) return std::nullopt;
    std::unordered_set<WindowToken> tokens;
    tokens.reserve(windows.size());
    std::size_t matches = 0;
    for (const auto& window : windows) {
        if (!tokens.insert(window.identity.token).second) return std::nullopt;
        if (!window.identity.isValid() || !window.frameAtZeroOffset.isValid()) return std::nullopt;
        if (sizingSameIdentity(window.identity, replacing)) ++matches;
    }
    // The replaced window must occur exactly once; otherwise the confirmed frame would go unused
    // or be applied twice.
    if (matches != 1) return std::nullopt;

    std::vector<StripScrollWindow> packed;
    packed.reserve(windows.size());
    double x = windows.front().frameAtZeroOffset.x;
    for (const auto& window : windows) {
        // The confirmed frame gives the size and height the application took; its x never moves the strip.
        const StripRect& source = sizingSameIdentity(window.identity, replacing) ? confirmedFrame : window.frameAtZeroOffset;
        const StripRect frame{x, source.y, source.width, source.height};
        if (!frame.isValid()) return std::nullopt;
        packed.push_back({window.identity, frame});
        // Each x follows from the widths before it. Starting at 10 with a gap of 8, a first window
        // confirmed at 350 points puts the second at 368.
        x = x + frame.width + gap;
        if (!std::isfinite(x)) return std::nullopt;
    }
    return packed;
}

std::optional<double> parsePoints(std::string_view text) {
    const std::string trimmedText = trimmed(text);
    if (trimmedText.size() > maximumTypedCharacters) return std::nullopt;

    // Digits, then optionally one separator followed by at least one more digit.
    std::size_t index = 0;
    // Advances the shared index past a run of digits and returns its length, so a result of 0
    // means a digit was missing.
    const auto digits = [&] {
        const std::size_t begin = index;
        while (index < trimmedText.size() && trimmedText[index] >= '0' && trimmedText[index] <= '9') ++index;
        return index - begin;
    };
    if (digits() == 0) return std::nullopt;
    std::string number = trimmedText;
    if (index < trimmedText.size()) {
        if (trimmedText[index] != '.' && trimmedText[index] != ',') return std::nullopt;
        // std::from_chars reads only a point as the decimal separator, whatever the locale, so
        // "12,5" is parsed as "12.5".
        number[index] = '.';
        ++index;
        if (digits() == 0 || index != trimmedText.size()) return std::nullopt;
    }

    double value = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (error != std::errc() || end != number.data() + number.size()) return std::nullopt;
    if (!std::isfinite(value) || value <= 0) return std::nullopt;
    return value;
}

}  // namespace zorlan::StripWindowSizing
