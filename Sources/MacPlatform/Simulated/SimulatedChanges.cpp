// Watching the simulated Mac change, and what a person does to it with the mouse.
#include <algorithm>
#include <atomic>
#include <mutex>

#include "MacPlatform/Simulated/SimulatedLaunchServices.hpp"
#include "MacPlatform/Simulated/SimulatedMac.hpp"
#include "MacPlatform/Simulated/SimulatedWorldSnapshot.hpp"
#include "ZorlanFoundation/FileUrl.hpp"
#include "ZorlanFoundation/MainExecutor.hpp"

namespace mac {

// Observers learn that something changed, not what: they look at the world again. One delivery per executor turn
// keeps a burst of changes (a strip writing twenty frames in one display frame) one wake-up.
struct SimulatedMac::ChangeFeed {
    zorlan::Signal<> changed{"SimulatedMac.changed"};
    std::atomic<int> observers{0};
    std::atomic<bool> posted{false};
};

void SimulatedMac::noteChange() {
    ++changeGeneration_;
    if (!changeFeed_ || changeFeed_->observers.load() == 0 || !zorlan::MainExecutor::hasCurrent()) return;
    if (changeFeed_->posted.exchange(true)) return;
    zorlan::MainExecutor::current().post([weak = std::weak_ptr<ChangeFeed>(changeFeed_)] {
        const auto feed = weak.lock();
        if (!feed) return;
        feed->posted = false;
        feed->changed.emit();
    });
}

std::uint64_t SimulatedMac::changeGeneration() const {
    std::lock_guard lock(mutex_);
    return changeGeneration_;
}

zorlan::Subscription SimulatedMac::observeChanges(std::function<void()> changed) {
    std::shared_ptr<ChangeFeed> feed;
    {
        std::lock_guard lock(mutex_);
        if (!changeFeed_) changeFeed_ = std::make_shared<ChangeFeed>();
        feed = changeFeed_;
    }
    auto connection = std::make_shared<zorlan::Subscription>(feed->changed.connect(std::move(changed)));
    ++feed->observers;
    return zorlan::Subscription([weak = std::weak_ptr<ChangeFeed>(feed), connection] {
        connection->reset();
        if (const auto alive = weak.lock()) --alive->observers;
    });
}

SimWorldSnapshot SimulatedMac::worldSnapshot() {
    SimWorldSnapshot snapshot;
    std::vector<std::string> bundlePaths;  // per application; empty: it runs from no bundle
    std::shared_ptr<SimulatedLaunchServices> launchServices;
    {
        std::lock_guard lock(mutex_);
        settleMoves();
        settleWrites();
        snapshot.generation = changeGeneration_;
        snapshot.displays.reserve(displays_.size());
        for (const DisplayRecord& record : displays_) snapshot.displays.push_back(record.display);
        snapshot.spaces = spaces_;
        snapshot.windows.reserve(windows_.size());
        for (const SimWindow& window : windows_) {
            SimWorldWindow& seen = snapshot.windows.emplace_back();
            seen.number = window.number;
            seen.ownerPID = window.ownerPID;
            seen.spaces = window.spaces;
            seen.title = window.title;
            seen.frame = window.frame;
            seen.layer = window.layer;
            seen.minimized = window.minimized;
            seen.fullScreen = window.fullScreen;
            seen.hasSheet = std::any_of(window.children.begin(), window.children.end(),
                                        [](const SimChild& child) { return child.role == "AXSheet"; });
            if (isOwnWindow(window.number)) {
                seen.own = true;
                seen.ownVisible = !window.orderedOut;
                seen.ownAlpha = window.alpha;
                seen.ownClickThrough = ownWindows_.at(window.number).ignoresMouseEvents;
                seen.ownKey = ownKey_ == window.number;
            }
        }
        for (const SimApplication& application : applications_) {
            if (application.terminated) continue;
            snapshot.applications.push_back({application.pid, application.bundleIdentifier, application.name,
                                             application.hidden, application.activationPolicy, application.icon});
            const auto url = application.bundleURL ? zorlan::FileUrl::parse(*application.bundleURL) : std::nullopt;
            bundlePaths.push_back(url ? url->path() : std::string());
        }
        snapshot.frontmostPID = findApplication(frontmostPID_) ? frontmostPID_ : 0;
        snapshot.ownPID = ownPID_;
        snapshot.ownBundleIdentifier = ownBundleIdentifier_;
        snapshot.displaysShareSpaces = displaysShareSpaces_;
        launchServices = launchServices_;
    }
    // An installed bundle's own icon wins over what its application tells, as in Launch Services' answer; asked
    // outside the world's lock, so that the two locks are never held together.
    if (launchServices)
        for (std::size_t i = 0; i < bundlePaths.size(); ++i) {
            if (bundlePaths[i].empty()) continue;
            const auto bundle = launchServices->bundle(bundlePaths[i]);
            if (bundle && bundle->icon) snapshot.applications[i].icon = bundle->icon;
        }
    return snapshot;
}

SimulatedMac& SimulatedMac::clickWindow(std::uint32_t number) {
    std::int32_t owner = 0;
    bool own = false;
    {
        std::lock_guard lock(mutex_);
        owner = window(number).ownerPID;
        own = isOwnWindow(number);
        userAddressedPID_ = owner;
    }
    // The program's own window comes forward as key, activating the program unless it is a non-activating panel.
    if (own) {
        ownWindows().clickedByUser(number);
        return *this;
    }
    {
        std::lock_guard lock(mutex_);
        if (!findApplication(owner) || frontmostPID_ == owner) owner = 0;
    }
    // The click reaches the window server, not the application: it works for one that does not answer.
    if (owner != 0) setFrontmostApplication(owner);
    {
        std::lock_guard lock(mutex_);
        raiseWindow(number);
    }
    flushNotifications();
    return *this;
}

SimulatedMac& SimulatedMac::minimizeWindowByUser(std::uint32_t number, bool minimized) {
    {
        std::lock_guard lock(mutex_);
        SimWindow& found = window(number);
        if (found.minimized == minimized) return *this;
        applyWrite(found, "AXMinimized", Value(minimized));
        if (!minimized) {
            const SimSpace* space = found.spaces.size() == 1 ? findSpace(found.spaces.front()) : nullptr;
            const SimDisplay* display = space ? findDisplay(space->displayID) : nullptr;
            const SimSpace* shown = display ? findSpace(display->currentSpace) : nullptr;
            if (shown && shown->id != space->id && shown->type == kSpaceTypeUser) found.spaces = {shown->id};
        }
    }
    flushNotifications();
    if (!minimized) clickWindow(number);
    return *this;
}

SimulatedMac& SimulatedMac::interactWithApplication(std::int32_t pid) {
    std::lock_guard lock(mutex_);
    userAddressedPID_ = pid;
    return *this;
}

SimulatedMac& SimulatedMac::switchDesktopByUser(std::uint32_t displayID, std::uint64_t spaceID) {
    {
        std::lock_guard lock(mutex_);
        userAddressedPID_ = 0;  // the system's own gesture, no application's
    }
    setCurrentSpace(displayID, spaceID);
    const SimWorldSnapshot world = worldSnapshot();
    const auto ownerShown = [&](std::int32_t pid) {
        for (const SimWorldApplication& application : world.applications)
            if (application.pid == pid) return !application.hidden;
        return pid == world.ownPID;
    };
    std::int32_t active = 0;
    // Front to back: the first ordinary window on the desktop now shown that a person can see.
    for (const SimWorldWindow& window : world.windows) {
        const bool here = std::find(window.spaces.begin(), window.spaces.end(), spaceID) != window.spaces.end();
        const bool seen = window.own ? window.ownVisible && window.ownAlpha > 0 : true;
        if (here && seen && window.layer == 0 && !window.minimized && ownerShown(window.ownerPID)) {
            active = window.ownerPID;
            break;
        }
    }
    if (!active)
        for (const SimWorldApplication& application : world.applications)
            if (application.bundleIdentifier == "com.apple.finder") active = application.pid;
    if (active && active != world.frontmostPID) setFrontmostApplication(active);
    return *this;
}

SimulatedMac& SimulatedMac::pressWindowCloseButton(std::uint32_t number) {
    bool closes = false;
    {
        std::lock_guard lock(mutex_);
        SimWindow& found = window(number);
        if (found.closeAsksToSave) {
            pressCloseButton(number);
        } else {
            // Its full-screen desktop goes with it, and its display shows the desktop it came from.
            transitionFullScreen(found, false);
            closes = true;
        }
    }
    flushNotifications();
    if (closes) removeWindow(number);
    return *this;
}

}  // namespace mac
