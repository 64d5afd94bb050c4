#pragma once

#include <cstdint>
#include <string>

#include "ZorlanFoundation/BackgroundExecutor.hpp"
#include "ZorlanFoundation/Task.hpp"

namespace zorlan {

// The two permission requests that can wait for the user's answer in a system prompt. They run one at a time on a
// queue of their own, so a prompt never blocks the main thread. One service per panel instance; no state.
class PermissionService {
public:
    // `executor` null: the current background executor at each call.
    explicit PermissionService(BackgroundExecutor* executor = nullptr) : queue_(executor) {}

    // Asks for screen-capture access; true when granted.
    Task<bool> requestCapture();
    // Whether Apple events (any class, any id) may go to the application, asking the user when undecided: 0 when
    // allowed, −1743 when refused, −50 when the identifier makes no target.
    Task<std::int32_t> requestAutomation(std::string bundleID);

    // The same, on the caller's thread.
    static bool requestCaptureNow();
    static std::int32_t requestAutomationNow(const std::string& bundleID);

private:
    SerialQueue queue_;
};

}  // namespace zorlan
