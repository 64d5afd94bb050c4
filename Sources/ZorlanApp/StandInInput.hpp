#pragma once

#include <cstdint>

#include "StandInDesktop/InputSink.hpp"

namespace mac {
class SimulatedMac;
}

namespace zorlan {

// The stand-in's keys as the simulated Mac's keyboard: a chord with ⌃, ⌥ or ⌘ is typed on the simulated Mac (the
// modifiers pressed one by one, the key down and up, the modifiers released), where the program's event taps see it
// first; it counts as taken when a tap or a local monitor swallowed its key down. Keys without those modifiers go on
// as the stand-in handles them (to the focused window). A swipe is three fingers on the simulated Mac's trackpad,
// each phase a gesture event followed by the Dock's desktop-switch swipe, as the system sends them; it counts as
// taken when a tap swallowed any of its events, else the stand-in switches the desktop. The Mac must outlive it.
class SimulatedMacInputSink final : public standin::InputSink {
public:
    explicit SimulatedMacInputSink(mac::SimulatedMac& simulated) : simulated_(simulated) {}

    bool keyChord(const standin::KeyChord& chord) override;
    bool swipe(const standin::Swipe& swipe) override;

    static constexpr int swipeFingers = 3;

private:
    mac::SimulatedMac& simulated_;
    // Touch identities of this sink's own, far from the simulated Mac's.
    std::uint64_t nextTouch_ = std::uint64_t{1} << 48;
    std::uint64_t swipeTouch_ = 0;
};

}  // namespace zorlan
