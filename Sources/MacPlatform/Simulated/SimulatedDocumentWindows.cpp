// Document applications of the simulated Mac: a file handed over shows up in a window of its own.
#include <mutex>
#include <utility>

#include "MacPlatform/Simulated/SimulatedAppleEvents.hpp"
#include "MacPlatform/Simulated/SimulatedMac.hpp"
#include "ZorlanFoundation/FileUrl.hpp"
#include "ZorlanFoundation/MainExecutor.hpp"

namespace mac {

// The document address and a missing title (the file's last path component) are filled in at once.
// Owner, number and desktop wait until the delay has passed, since the application may quit and
// other windows may appear meanwhile.
void SimulatedMac::showDocumentWindow(std::int32_t pid, const std::string& url, SimWindow window, double delay) {
    window.document = Value(Url{url});
    if (window.title.empty())
        if (const auto file = zorlan::FileUrl::parse(url)) window.title = file->lastPathComponent();
    zorlan::MainExecutor::current().schedule(
        delay, [weak = std::weak_ptr<SimulatedMac*>(launchLife_), pid, url, window = std::move(window)]() mutable {
            // Once launchLife_ has been released the task does nothing, so it never follows a
            // pointer to a simulated Mac that is gone.
            const auto held = weak.lock();
            if (!held) return;
            SimulatedMac& mac = **held;
            {
                std::lock_guard lock(mac.mutex_);
                const SimApplication* app = mac.findApplication(pid);
                if (!app || app->terminated) return;
                window.ownerPID = pid;
                // Zero asks for a number. The counter skips numbers in use and ends one past the
                // chosen one: starting at 500 with 500 and 501 taken, the window gets 502 and the
                // counter stands at 503.
                if (window.number == 0) {
                    while (mac.findWindow(mac.nextLaunchWindow_)) ++mac.nextLaunchWindow_;
                    window.number = mac.nextLaunchWindow_++;
                }
                if (window.spaces.empty() && !mac.displays_.empty() && mac.displays_.front().display.currentSpace)
                    window.spaces = {mac.displays_.front().display.currentSpace};
            }
            // These are read before the window is moved into addWindow(), after which its strings
            // can no longer be relied on.
            const std::uint32_t number = window.number;
            const bool standard = window.subrole == "AXStandardWindow";
            const std::string title = window.title;
            mac.addWindow(std::move(window));
            // A standard window has its close button, and a scriptable application knows the file it opened.
            if (standard) mac.addCloseButton(number);
            if (const auto file = zorlan::FileUrl::parse(url))
                if (mac.appleEvents_) mac.appleEvents_->openedDocument(pid, title, file->path(), number);
            {
                std::lock_guard lock(mac.mutex_);
                mac.raiseWindow(number);
            }
            // Notifications go out last, after the lock of the block above is released.
            mac.flushNotifications();
        });
}

}  // namespace mac
