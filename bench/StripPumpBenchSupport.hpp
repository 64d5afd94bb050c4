#pragma once

// What the strip's frame benchmarks share: one display, and pump closures that do nothing, so a benchmark measures
// the strip's own cost and not the platform's.
#include <functional>
#include <optional>

#include "ZorlanStripRuntime/StripFramePump.hpp"

namespace zorlan::bench {

inline NativePlacementContext oneDisplay() {
    const NativeDisplay display{1, {0, 0, 1440, 900}, {0, 25, 1440, 875}, 7};
    return NativePlacementContext{1, 7, {0, 25, 1440, 875}, {display}};
}

inline StripFramePump::Closures noOpClosures() {
    return {
        [] { return 1000.0; },
        [](const ModeLease&, double) { return std::optional<WindowBlockReason>(); },
        [](const StripFrameTarget&, const NativePlacementContext&, const ModeLease&) {
            return WindowFrameSubmission{WindowFrameSubmissionStatus::submitted(), 1, std::nullopt};
        },
        [](const StripFrameTarget& target, const NativePlacementContext&, const ModeLease&) {
            return WindowMutationResult{WindowMutationStatus::completed(), 0, target.frame};
        },
        [](const std::function<void()>& body) { body(); },
    };
}

}  // namespace zorlan::bench
