#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "MacPlatform/PlatformValue.hpp"

namespace mac {

class RunningApplication;

// Names of the notifications the program observes.
inline constexpr const char* NSWorkspaceDidLaunchApplicationNotification =
    "NSWorkspaceDidLaunchApplicationNotification";
inline constexpr const char* NSWorkspaceDidTerminateApplicationNotification =
    "NSWorkspaceDidTerminateApplicationNotification";
inline constexpr const char* NSWorkspaceDidActivateApplicationNotification =
    "NSWorkspaceDidActivateApplicationNotification";
inline constexpr const char* NSWorkspaceDidHideApplicationNotification = "NSWorkspaceDidHideApplicationNotification";
inline constexpr const char* NSWorkspaceDidUnhideApplicationNotification =
    "NSWorkspaceDidUnhideApplicationNotification";
inline constexpr const char* NSWorkspaceActiveSpaceDidChangeNotification =
    "NSWorkspaceActiveSpaceDidChangeNotification";
inline constexpr const char* NSWorkspaceWillSleepNotification = "NSWorkspaceWillSleepNotification";
inline constexpr const char* NSWorkspaceDidWakeNotification = "NSWorkspaceDidWakeNotification";
inline constexpr const char* NSWorkspaceScreensDidWakeNotification = "NSWorkspaceScreensDidWakeNotification";
inline constexpr const char* NSWorkspaceSessionDidResignActiveNotification =
    "NSWorkspaceSessionDidResignActiveNotification";
inline constexpr const char* NSWorkspaceSessionDidBecomeActiveNotification =
    "NSWorkspaceSessionDidBecomeActiveNotification";
inline constexpr const char* NSApplicationDidChangeScreenParametersNotification =
    "NSApplicationDidChangeScreenParametersNotification";

// Posted on the distributed centre when the user unlocks the screen.
inline constexpr const char* screenIsUnlockedNotification = "com.apple.screenIsUnlocked";

// One notification. Application events carry the application (NSWorkspaceApplicationKey).
struct Notification {
    std::string name;
    std::shared_ptr<RunningApplication> application;
    Dictionary userInfo;
};

using NotificationObserverToken = std::uint64_t;

// A notification centre whose observers run on the main executor (inline when none is installed), in the order
// the notifications were posted. An observer removed before its turn may still see a notification posted before
// the removal, as on the real system. Any thread.
class NotificationCenter {
public:
    // An empty name observes every notification.
    NotificationObserverToken addObserver(std::string name, std::function<void(const Notification&)> handler);
    void removeObserver(NotificationObserverToken token);
    void post(Notification notification);
    std::size_t observerCount() const;

private:
    mutable std::mutex mutex_;
    std::map<NotificationObserverToken, std::pair<std::string, std::function<void(const Notification&)>>> observers_;
    NotificationObserverToken nextToken_ = 1;
};

}  // namespace mac
