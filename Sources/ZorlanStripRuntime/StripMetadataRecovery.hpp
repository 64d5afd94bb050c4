#pragma once

#include <cstddef>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "ZorlanModeContracts/WindowToken.hpp"

namespace zorlan {

// Applications often report a window's document only a moment after the window appears. When a reading finds no
// document, the window is read again a few times with growing pauses during the next five seconds, at most two
// windows per pass, so that a saved layout waiting for that document still finds it. A value the runtime owns;
// times are seconds of system uptime, handed in.
class StripMetadataRecovery {
public:
    static constexpr std::size_t maximumSeen = 512;
    static constexpr std::size_t maximumPerPass = 2;
    static constexpr int maximumAttempts = 4;
    static constexpr double lifetime = 5;       // an episode is given up this long after it opened
    static constexpr double firstPause = 0.25;  // doubled after every re-read

    // Opens an episode for a window whose reading had no document; a window gets one episode while it stays in the
    // strip. Ignored for a non-finite time and once 512 windows have been seen.
    void begin(const WindowToken& token, double now);
    // The windows to read again now, at most two, by their UUID text ascending, and moves their episodes on.
    // Episodes that lapsed, used up their attempts or whose window is not `eligible` (it found its document, or left
    // the strip) end for good. A non-finite time changes nothing and gives nothing.
    std::vector<WindowToken> due(double now, const std::unordered_set<WindowToken>& eligible);
    // Windows that left the strip: their episodes and their seen marks go.
    void forget(const std::unordered_set<WindowToken>& tokens);

    bool hasEpisode(const WindowToken& token) const { return episodes_.contains(token); }
    std::size_t episodeCount() const { return episodes_.size(); }
    bool wasSeen(const WindowToken& token) const { return seen_.contains(token); }
    std::size_t seenCount() const { return seen_.size(); }

private:
    struct Episode {
        double deadline = 0;
        double next = 0;  // the earliest time of the next re-read
        int attempts = 0;
    };

    std::unordered_map<WindowToken, Episode> episodes_;
    std::unordered_set<WindowToken> seen_;
};

}  // namespace zorlan
