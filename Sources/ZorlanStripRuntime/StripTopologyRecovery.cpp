/*
 * Compares each reported display list with the accepted one and steps through suspend, settling
 * and recover. The list is first reduced to a sorted signature, so the order in which displays are
 * reported does not count as a change. While suspended, one candidate signature and the time it
 * was first seen are held, and any different or unreadable list restarts the wait. The owner must
 * keep calling observe during that wait, because time passes only through the calls.
 */
#include "ZorlanStripRuntime/StripTopologyRecovery.hpp"

#include <algorithm>
#include <cmath>

namespace zorlan {

namespace {

bool isUsable(const StripRect& rect) {
    return std::isfinite(rect.x) && std::isfinite(rect.y) && std::isfinite(rect.width) && std::isfinite(rect.height) &&
           rect.width > 0 && rect.height > 0;
}

}  // namespace

std::optional<std::vector<StripTopologyRecovery::Display>> StripTopologyRecovery::signature(
    std::span<const NativeDisplay> displays) {
    if (displays.empty() || displays.size() > maximumDisplays) return std::nullopt;
    std::vector<Display> result;
    result.reserve(displays.size());
    for (const auto& display : displays) {
        if (display.id == 0 || !isUsable(display.frame) || !isUsable(display.usable)) return std::nullopt;
        result.push_back(Display{display.id, display.frame, display.usable});
    }
    // Sorting makes vector equality independent of the reported order and puts repeated ids side
    // by side for the check below.
    std::sort(result.begin(), result.end(), [](const Display& a, const Display& b) { return a.id < b.id; });
    const auto repeated = std::adjacent_find(result.begin(), result.end(),
                                             [](const Display& a, const Display& b) { return a.id == b.id; });
    if (repeated != result.end()) return std::nullopt;
    return result;
}

StripTopologyRecovery::Action StripTopologyRecovery::observe(std::span<const NativeDisplay> displays, double now) {
    auto current = signature(displays);
    if (!isSuspended) {
        // A signature is never empty, so as long as the owner has not filled the accepted set, the
        // first observation suspends.
        if (current && *current == accepted) return Action::steady;
        isSuspended = true;
        // This may be none when the list cannot be read; the wait then starts with the first
        // readable list.
        candidate = std::move(current);
        since = now;
        return Action::suspend;
    }
    // A time that cannot be trusted, or a display list that cannot, starts the wait again.
    if (!std::isfinite(now) || !current) {
        candidate.reset();
        since = now;
        return Action::settling;
    }
    // Going back to the accepted set is treated like any other candidate and must also hold for
    // the full period.
    if (candidate && *candidate == *current && now >= since) {
        // A set first seen at 10.0 is still settling at 10.5 and is accepted at 10.75.
        if (now - since < settlePeriod) return Action::settling;  // keep counting from the first sight
        accepted = std::move(*current);
        candidate.reset();
        isSuspended = false;
        return Action::recover;
    }
    // A new candidate, or a clock that ran backwards.
    candidate = std::move(current);
    since = now;
    return Action::settling;
}

}  // namespace zorlan
