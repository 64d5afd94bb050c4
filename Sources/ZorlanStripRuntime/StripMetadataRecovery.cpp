/*
 * Paces the re-reading of windows whose document was missing: begin opens a single episode per
 * window, due hands out those whose pause is over, and forget lets a departed window start afresh.
 */
#include "ZorlanStripRuntime/StripMetadataRecovery.hpp"

#include <algorithm>
#include <cmath>

namespace zorlan {

void StripMetadataRecovery::begin(const WindowToken& token, double now) {
    if (!std::isfinite(now) || seen_.contains(token) || seen_.size() >= maximumSeen) return;
    seen_.insert(token);
    episodes_[token] = Episode{now + lifetime, now + firstPause, 0};
}

std::vector<WindowToken> StripMetadataRecovery::due(double now, const std::unordered_set<WindowToken>& eligible) {
    if (!std::isfinite(now)) return {};
    std::erase_if(episodes_, [&](const auto& entry) {
        const auto& [token, episode] = entry;
        return episode.deadline < now || episode.attempts > maximumAttempts || !eligible.contains(token);
    });
    std::vector<WindowToken> due;
    for (const auto& [token, episode] : episodes_)
        if (episode.next <= now) due.push_back(token);
    // Byte order of a UUID is the order of its upper-case hexadecimal text.
    std::ranges::sort(due, [](const WindowToken& a, const WindowToken& b) { return a.rawValue < b.rawValue; });
    // Windows cut off here keep their next time, so they are still due in the following pass.
    if (due.size() > maximumPerPass) due.resize(maximumPerPass);
    for (const auto& token : due) {
        auto& episode = episodes_.at(token);
        ++episode.attempts;
        // For an episode opened at 10.0, prompt passes re-read at 10.25, 10.75, 11.75 and 13.75;
        // the next time, 17.75, lies past the deadline of 15.
        episode.next = now + firstPause * std::exp2(episode.attempts);
    }
    return due;
}

void StripMetadataRecovery::forget(const std::unordered_set<WindowToken>& tokens) {
    for (const auto& token : tokens) {
        episodes_.erase(token);
        seen_.erase(token);
    }
}

}  // namespace zorlan
