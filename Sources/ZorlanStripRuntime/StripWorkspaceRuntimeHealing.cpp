// Collecting again the strips that lost their windows, at a limited rate, and the recovery after wake.
#include <limits>

#include "ZorlanStripRuntime/StripWorkspaceRuntime.hpp"

namespace zorlan {

// The loop runs over a copy of the table, whose shared pointers keep each strip alive, so a
// callback that changes `entries_` cannot break it. Skipped strips spend no attempt.
void StripWorkspaceRuntime::heal(double now, const std::vector<NativeDisplay>& displays) {
    std::vector<std::pair<StripRuntimeScope, Entry>> snapshot(entries_.begin(), entries_.end());
    for (const auto& [scope, entry] : snapshot) {
        StripModeRuntime& runtime = *entry.runtime;
        if (runtime.hasCollected()) {
            collectedOnce_.insert(scope);
            continue;
        }
        // A strip that never collected waits for the user or for discovery.
        if (!collectedOnce_.contains(scope)) continue;
        if (!allowed(entry) || runtime.controls().isBusy) continue;
        const auto& context = runtime.placementContext();
        if (!context || !context->isActive(displays)) continue;

        std::vector<double> recent;
        if (const auto found = healAttempts_.find(scope); found != healAttempts_.end())
            for (const double time : found->second)
                if (now - time < healWindow) recent.push_back(time);
        const double latest = recent.empty() ? -std::numeric_limits<double>::infinity() : recent.back();
        // The number of recent attempts picks the wait, and with none `latest` is minus infinity,
        // so the first goes at once. After attempts at 0, 10, 40 and 70 s, the fifth waits until
        // 300 s, when the first stops being recent.
        if (recent.size() < healDelays.size() && now - latest >= healDelays[recent.size()]) {
            // Recorded before `collect`, so a pass entered from inside that call already counts
            // it.
            recent.push_back(now);
            healAttempts_[scope] = std::move(recent);
            ++healCount_;
            runtime.collect(false);
        } else {
            healAttempts_[scope] = std::move(recent);
        }
    }
}

void StripWorkspaceRuntime::recoverAfterWake() {
    if (!running_) return;
    // Without past attempts the next pass has no delay to wait out.
    for (const auto& scope : collectedOnce_) healAttempts_.erase(scope);
    refresh(true);
}

}  // namespace zorlan
