#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "MacPlatform/Accessibility.hpp"
#include "MacPlatform/Appearance.hpp"
#include "MacPlatform/AppleEvents.hpp"
#include "MacPlatform/AppleScript.hpp"
#include "MacPlatform/DisplayLink.hpp"
#include "MacPlatform/DynamicLoader.hpp"
#include "MacPlatform/FileChooser.hpp"
#include "MacPlatform/InputEvents.hpp"
#include "MacPlatform/InputMonitors.hpp"
#include "MacPlatform/LaunchServices.hpp"
#include "MacPlatform/LoginItems.hpp"
#include "MacPlatform/NotificationCenter.hpp"
#include "MacPlatform/ObjCRuntime.hpp"
#include "MacPlatform/OwnWindows.hpp"
#include "MacPlatform/Pointer.hpp"
#include "MacPlatform/ProcessLauncher.hpp"
#include "MacPlatform/ProcessInfo.hpp"
#include "MacPlatform/ScreenCapture.hpp"
#include "MacPlatform/Screens.hpp"
#include "MacPlatform/Session.hpp"
#include "MacPlatform/ThumbnailGenerator.hpp"
#include "MacPlatform/WindowServer.hpp"
#include "MacPlatform/Workspace.hpp"

namespace mac {

class KeyboardLayout;  // MacPlatform/KeyboardLayout.hpp
class SystemDefaults;  // MacPlatform/SystemDefaults.hpp

// Names one piece of state that the program computes once per process (declare one as a static object and pass
// its address).
struct ProcessWideKey {
    const char* name;
};

// The platform the running program talks to, one area per accessor. The program reaches it through
// System::current(); tests install a fresh simulated Mac for each test with ScopedSystem.
class System {
public:
    System() = default;
    virtual ~System() = default;
    System(const System&) = delete;
    System& operator=(const System&) = delete;

    virtual Screens& screens() = 0;
    virtual Session& session() = 0;
    virtual DynamicLoader& dynamicLoader() = 0;
    virtual ObjCRuntime& objcRuntime() = 0;
    virtual ProcessInfo& processInfo() = 0;
    virtual Accessibility& accessibility() = 0;
    virtual WindowServer& windowServer() = 0;
    virtual Workspace& workspace() = 0;
    // The default (in-process) notification centre: screen parameter changes and the program's own posts.
    virtual NotificationCenter& defaultNotificationCenter() = 0;
    // The distributed centre: notifications other processes and the system post to every program (the screen
    // unlocked). Unless a system has its own, only the program's own posts reach it.
    virtual NotificationCenter& distributedNotificationCenter();
    // The one handler of the get-URL Apple event, given the event's direct-object text, or none when the event has
    // no text there; it replaces an earlier handler, and an empty one removes it. Handlers run on the main thread.
    // Unless a system has its own, no such event ever arrives.
    using GetURLHandler = std::function<void(const std::optional<std::string>& directObject)>;
    virtual void setGetURLHandler(GetURLHandler handler);
    virtual ScreenCapture& screenCapture() = 0;
    // The screens' display links; unless a system has its own, every screen ticks through a 1/60 s timer.
    virtual DisplayLinks& displayLinks();
    // Launch Services and the thumbnail generator; unless a system has its own, there are no applications and no
    // thumbnails.
    virtual LaunchServices& launchServices();
    virtual ThumbnailGenerator& thumbnailGenerator();
    // Apple events to other processes; unless a system has its own, every send fails.
    virtual AppleEvents& appleEvents();
    // AppleScript; unless a system has its own, no script can be made.
    virtual AppleScript& appleScript();
    // The mouse pointer; unless a system has its own, it rests at the origin with no button down.
    virtual Pointer& pointer();
    // The times of the last clicks and key presses; unless a system has its own, none ever came.
    virtual InputEvents& inputEvents();
    // Event monitors and taps; unless a system has its own, global monitors never fire, local ones see what the
    // program's own windows hand over, and taps are refused (OwnWindowInputMonitors).
    virtual InputMonitors& inputMonitors();
    // Command-line tools; unless a system has its own, real child processes (PosixProcessLauncher).
    virtual ProcessLauncher& processLauncher();
    // The open panel; unless a system has its own, every request is cancelled.
    virtual FileChooser& fileChooser();
    // The program's own windows; unless a system has its own, plain records of this system's (RecordedOwnWindows).
    virtual OwnWindows& ownWindows();
    // Light or dark and the accent colour; unless a system has its own, light with the default accent, never
    // changing (FixedAppearance).
    virtual Appearance& appearance();
    // The main application's login item; unless a system has its own, none can be registered
    // (UnavailableLoginItems).
    virtual LoginItems& loginItems();
    // The keyboard layout the user types with; unless a system has its own, one per system, US until switched.
    virtual KeyboardLayout& keyboardLayout();
    // Other programs' preference suites; unless a system has its own, one set per system, empty until set.
    virtual SystemDefaults& systemDefaults();

    // What the program keeps once per process (loaded entry points, the boot session) is kept once per System,
    // so every installed system starts as a fresh process would. `make` runs at most once per key and system,
    // under a lock, so concurrent first uses wait for the one that computes it.
    template <typename T, typename Make>
    std::shared_ptr<const T> processWide(const ProcessWideKey& key, Make&& make) {
        std::lock_guard lock(processWideMutex_);
        auto& slot = processWide_[&key];
        if (!slot) slot = std::make_shared<const T>(make());
        return std::static_pointer_cast<const T>(slot);
    }

    // The installed system; the host system (HostSystem) when none is installed.
    static System& current();

private:
    NotificationCenter distributedCenter_;
    std::once_flag recordedOwnWindowsOnce_;
    std::unique_ptr<RecordedOwnWindows> recordedOwnWindows_;
    std::recursive_mutex processWideMutex_;
    std::map<const ProcessWideKey*, std::shared_ptr<const void>> processWide_;
};

// Installs `system` as System::current() while it lives; nesting restores the previous one.
class ScopedSystem {
public:
    explicit ScopedSystem(System& system);
    ~ScopedSystem();
    ScopedSystem(const ScopedSystem&) = delete;
    ScopedSystem& operator=(const ScopedSystem&) = delete;

private:
    System* previous_;
};

}  // namespace mac
