/*
 * Supplies the default services of a System and keeps track of which System is current. Most
 * defaults are function-local statics, built on first use and shared by the System objects that do
 * not override them.
 */
#include "MacPlatform/System.hpp"

#include <atomic>

#include "MacPlatform/HostSystem.hpp"

namespace mac {

namespace {
// Null means that no ScopedSystem is in force, and current falls back to the host.
std::atomic<System*> installed{nullptr};
}  // namespace

DisplayLinks& System::displayLinks() {
    static TimerDisplayLinks timers;
    return timers;
}

LaunchServices& System::launchServices() {
    static NoLaunchServices none;
    return none;
}

ThumbnailGenerator& System::thumbnailGenerator() {
    static NoThumbnailGenerator none;
    return none;
}

NotificationCenter& System::distributedNotificationCenter() {
    return distributedCenter_;
}

void System::setGetURLHandler(GetURLHandler handler) {
    (void)handler;  // nothing here delivers the event
}

AppleEvents& System::appleEvents() {
    static UnavailableAppleEvents unavailable;
    return unavailable;
}

AppleScript& System::appleScript() {
    static UnavailableAppleScript unavailable;
    return unavailable;
}

Pointer& System::pointer() {
    static RestingPointer resting;
    return resting;
}

InputEvents& System::inputEvents() {
    static QuietInputEvents quiet;
    return quiet;
}

InputMonitors& System::inputMonitors() {
    static OwnWindowInputMonitors ownWindowsOnly;
    return ownWindowsOnly;
}

ProcessLauncher& System::processLauncher() {
    static PosixProcessLauncher posix;
    return posix;
}

FileChooser& System::fileChooser() {
    static CancellingFileChooser cancelling;
    return cancelling;
}

OwnWindows& System::ownWindows() {
    // Kept per object, not as a static, because it is built from this System's screens; call_once
    // keeps two threads from building it twice.
    std::call_once(recordedOwnWindowsOnce_,
                   [this] { recordedOwnWindows_ = std::make_unique<RecordedOwnWindows>(screens()); });
    return *recordedOwnWindows_;
}

LoginItems& System::loginItems() {
    static UnavailableLoginItems unavailable;
    return unavailable;
}

Appearance& System::appearance() {
    static FixedAppearance fixed;
    return fixed;
}

System& System::current() {
    // Pairs with the release in ScopedSystem, so a thread that sees the pointer also sees the
    // System set up before it was installed.
    System* system = installed.load(std::memory_order_acquire);
    return system ? *system : HostSystem::shared();
}

ScopedSystem::ScopedSystem(System& system) : previous_(installed.exchange(&system, std::memory_order_acq_rel)) {}

ScopedSystem::~ScopedSystem() {
    // Scopes must end in reverse order: with A then B installed, ending B restores A and ending A
    // restores null.
    installed.store(previous_, std::memory_order_release);
}

}  // namespace mac
