// Applications launched from installed bundles: the simulated side of Launch Services' launches.

#include <algorithm>

#include "MacPlatform/Simulated/SimulatedAppleEvents.hpp"
#include "MacPlatform/Simulated/SimulatedLaunchServices.hpp"
#include "MacPlatform/Simulated/SimulatedMac.hpp"
#include "ZorlanFoundation/Clock.hpp"
#include "ZorlanFoundation/FileUrl.hpp"
#include "ZorlanFoundation/MainExecutor.hpp"

namespace mac {

// Answers either the application already running under the bundle's identifier or a new one, whose
// scripted windows and quit are then put on the main executor's schedule. An unknown bundle or a
// launch scripted to fail gives null before anything has changed.
RunningApplicationRef SimulatedMac::launchBundle(const std::string& path, bool activates, std::int32_t pid) {
    const std::optional<SimBundle> bundle = simulatedLaunchServices().bundle(path);
    const SimLaunchBehaviour launch = simulatedLaunchServices().launchBehaviour(path);
    if (!bundle || launch.fails) return nullptr;

    // Launch Services hands back the running application with the bundle's identifier, whichever copy it is.
    const std::int32_t wantedPID = pid;
    // From here pid holds the result, and 0 means that no running copy was found; the requested id
    // lives on in wantedPID.
    pid = 0;
    std::uint64_t serial = 0;
    {
        std::lock_guard lock(mutex_);
        // A bundle with an empty identifier matches nothing, so launching it twice makes two
        // applications.
        for (const SimApplication& app : applications_)
            if (!app.terminated && !bundle->bundleIdentifier.empty() &&
                app.bundleIdentifier == bundle->bundleIdentifier) {
                pid = app.pid;
                serial = app.serial;
                break;
            }
    }
    // The early return keeps the scripted windows and quit from being scheduled a second time for
    // an application that is already running.
    if (pid != 0) {
        if (activates) setFrontmostApplication(pid);
        std::lock_guard lock(mutex_);
        return runningApplicationFor(serial);
    }

    SimApplication application;
    {
        std::lock_guard lock(mutex_);
        // A requested id that is not positive, or that an application or bare process holds, is
        // quietly replaced from the counter. With 500 and 501 taken and the counter at 500, the
        // launch gets 502 and the counter moves to 503.
        if (wantedPID > 0 && !findApplication(wantedPID) && !processes_.contains(wantedPID)) {
            application.pid = wantedPID;
        } else {
            while (findApplication(nextLaunchPID_) || processes_.contains(nextLaunchPID_)) ++nextLaunchPID_;
            application.pid = nextLaunchPID_++;
        }
    }
    pid = application.pid;
    if (!bundle->bundleIdentifier.empty()) application.bundleIdentifier = bundle->bundleIdentifier;
    if (auto url = zorlan::FileUrl::fromPath(bundle->path, true)) application.bundleURL = url->absoluteString();
    application.name = bundle->name;
    application.icon = bundle->icon;
    application.launchDate = zorlan::Clock::current().wallClock();
    application.activationPolicy = launch.activationPolicy;
    addApplication(std::move(application));
    {
        std::lock_guard lock(mutex_);
        serial = findApplication(pid)->serial;
    }
    if (launch.scripting) simulatedAppleEvents().addApplication(pid, *launch.scripting);
    if (activates) setFrontmostApplication(pid);

    // The scripted windows and the quit belong to this launch only: a later launch that reuses the process id is
    // another application.
    auto stillThisLaunch = [weak = std::weak_ptr<SimulatedMac*>(launchLife_), pid, serial]() -> SimulatedMac* {
        auto held = weak.lock();
        if (!held) return nullptr;
        SimulatedMac& mac = **held;
        std::lock_guard lock(mac.mutex_);
        const SimApplication* app = mac.findApplication(pid);
        return app && app->serial == serial ? &mac : nullptr;
    };
    for (const SimLaunchedWindow& scripted : launch.windows) {
        // Delays count from the launch, not from the previous window. The lambda is mutable
        // because it completes its own copy of the window and then moves it away.
        zorlan::MainExecutor::current().schedule(
            scripted.delay, [stillThisLaunch, window = scripted.window, pid]() mutable {
                SimulatedMac* mac = stillThisLaunch();
                if (!mac) return;
                window.ownerPID = pid;
                {
                    std::lock_guard lock(mac->mutex_);
                    // Number 0 asks for a free one, which has to be chosen here because addWindow
                    // refuses 0.
                    if (window.number == 0) {
                        while (mac->findWindow(mac->nextLaunchWindow_)) ++mac->nextLaunchWindow_;
                        window.number = mac->nextLaunchWindow_++;
                    }
                    if (window.spaces.empty() && !mac->displays_.empty() && mac->displays_.front().display.currentSpace)
                        window.spaces = {mac->displays_.front().display.currentSpace};
                }
                // A new window opens in front of its application's others.
                const std::uint32_t number = window.number;
                mac->addWindow(std::move(window));
                {
                    std::lock_guard lock(mac->mutex_);
                    mac->raiseWindow(number);
                }
                mac->flushNotifications();
            });
    }
    if (launch.quitsAfter) {
        zorlan::MainExecutor::current().schedule(*launch.quitsAfter, [stillThisLaunch, pid] {
            if (SimulatedMac* mac = stillThisLaunch()) mac->terminateApplication(pid);
        });
    }
    std::lock_guard lock(mutex_);
    return runningApplicationFor(serial);
}

}  // namespace mac
