#pragma once

#include <cstdint>
#include <functional>
#include <utility>

#include "StandInDesktop/InputSink.hpp"

namespace mac {
class SimulatedMac;
}

namespace zorlan {

// The stand-in's swipes as three fingers on the simulated Mac's trackpad: each phase a gesture event followed by the
// Dock's desktop-switch swipe, as the system sends them, where the program's event taps see them first; a swipe
// counts as taken when a tap swallowed any of its events, else the stand-in switches the desktop. The stand-in types
// every key on the simulated Mac itself; a key no tap swallowed comes here and goes to the active application's key
// equivalents (its menus), as on a Mac, before any window sees it. The Mac must outlive it.
class SimulatedMacInputSink final : public standin::InputSink {
public:
    explicit SimulatedMacInputSink(mac::SimulatedMac& simulated) : simulated_(simulated) {}

    // Where keys go for the menus' key equivalents; answers whether one took the key. None: keys go on.
    void setKeyEquivalents(std::function<bool(const standin::KeyChord&)> keyEquivalents) {
        keyEquivalents_ = std::move(keyEquivalents);
    }

    bool keyChord(const standin::KeyChord& chord) override;
    bool swipe(const standin::Swipe& swipe) override;

    static constexpr int swipeFingers = 3;

private:
    mac::SimulatedMac& simulated_;
    std::function<bool(const standin::KeyChord&)> keyEquivalents_;
    // Touch identities of this sink's own, far from the simulated Mac's.
    std::uint64_t nextTouch_ = std::uint64_t{1} << 48;
    std::uint64_t swipeTouch_ = 0;
};

}  // namespace zorlan
