#include <stdexcept>

#include "MacPlatform/Simulated/SimulatedMac.hpp"

namespace mac {

namespace {

// Own windows are numbered apart from the windows tests add by hand.
constexpr std::uint32_t firstOwnWindowNumber = 0x7000'0000;

}  // namespace

SimulatedMac::OwnWindow& SimulatedMac::ownWindow(std::uint32_t number) {
    const auto found = ownWindows_.find(number);
    if (found == ownWindows_.end()) throw std::out_of_range("no own window " + std::to_string(number));
    return found->second;
}

std::uint32_t SimulatedMac::addOwnWindow(int level) {
    SimWindow window;
    {
        std::lock_guard lock(mutex_);
        window.number = firstOwnWindowNumber + static_cast<std::uint32_t>(ownWindows_.size());
        window.ownerPID = ownPID_;
        window.title = "";
        window.layer = level;
        window.frame = {};
        if (!displays_.empty() && displays_.front().display.currentSpace != 0)
            window.spaces = {displays_.front().display.currentSpace};
        ownWindows_[window.number] = OwnWindow{};
    }
    const std::uint32_t number = window.number;
    addWindow(std::move(window));
    return number;
}

SimulatedMac& SimulatedMac::setOwnWindowFrame(std::uint32_t number, Rect appKitFrame) {
    std::lock_guard lock(mutex_);
    ownWindow(number).frame = appKitFrame;
    const double top = displays_.empty() ? 0 : displays_.front().display.frame.maxY();
    SimWindow& found = window(number);
    found.frame = Rect{appKitFrame.x, top - appKitFrame.maxY(), appKitFrame.width, appKitFrame.height};
    followDisplay(found);
    noteChange();
    return *this;
}

Rect SimulatedMac::ownWindowFrame(std::uint32_t number) {
    std::lock_guard lock(mutex_);
    return ownWindow(number).frame;
}

SimulatedMac& SimulatedMac::setOwnWindowAlpha(std::uint32_t number, double alpha) {
    std::lock_guard lock(mutex_);
    ownWindow(number).alpha = alpha;
    noteChange();
    return *this;
}

double SimulatedMac::ownWindowAlpha(std::uint32_t number) {
    std::lock_guard lock(mutex_);
    return ownWindow(number).alpha;
}

SimulatedMac& SimulatedMac::setOwnWindowMinimized(std::uint32_t number, bool minimized) {
    std::lock_guard lock(mutex_);
    ownWindow(number);
    window(number).minimized = minimized;
    if (minimized && keyOwnWindow_ == number) keyOwnWindow_ = 0;
    noteChange();
    return *this;
}

SimulatedMac& SimulatedMac::restoreOwnWindow(std::uint32_t number, std::uint64_t space) {
    std::lock_guard lock(mutex_);
    ownWindow(number);
    SimWindow& found = window(number);
    found.minimized = false;
    found.spaces = {space};
    noteChange();
    return *this;
}

SimulatedMac& SimulatedMac::orderOwnWindowFront(std::uint32_t number, bool makeKey) {
    {
        std::lock_guard lock(mutex_);
        ownWindow(number).visible = true;
        raiseWindow(number);
        noteChange();
        if (makeKey) keyOwnWindow_ = number;
    }
    flushNotifications();
    return *this;
}

SimulatedMac& SimulatedMac::orderOwnWindowOut(std::uint32_t number) {
    std::lock_guard lock(mutex_);
    ownWindow(number).visible = false;
    if (keyOwnWindow_ == number) keyOwnWindow_ = 0;
    noteChange();
    return *this;
}

bool SimulatedMac::ownWindowIsVisible(std::uint32_t number) {
    std::lock_guard lock(mutex_);
    return ownWindow(number).visible;
}

std::uint32_t SimulatedMac::keyOwnWindow() {
    std::lock_guard lock(mutex_);
    return keyOwnWindow_;
}

bool SimulatedMac::ownWindowIsOnActiveSpace(std::uint32_t number) {
    std::lock_guard lock(mutex_);
    ownWindow(number);
    for (const std::uint64_t space : window(number).spaces) {
        const SimSpace* found = findSpace(space);
        const SimDisplay* display = found ? findDisplay(found->displayID) : nullptr;
        if (display && display->currentSpace == space) return true;
    }
    return false;
}

ScreenRef SimulatedMac::ownWindowScreen(std::uint32_t number) {
    std::lock_guard lock(mutex_);
    const Rect frame = ownWindow(number).frame;
    ScreenRef best;
    double bestArea = 0;
    for (const ScreenRef& screen : currentScreens()) {
        const double area = screen->frame.intersectionArea(frame);
        if (area > bestArea) {
            best = screen;
            bestArea = area;
        }
    }
    return best;
}

}  // namespace mac
