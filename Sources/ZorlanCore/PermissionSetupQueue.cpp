/*
 * Decides which permission to ask for next. Each call to next takes the current grants, walks the
 * steps in order and stores a request's key in attempted_ before returning it, so later calls pass
 * over it. Until start, retry or requestScreenCapture has made the queue active, next returns
 * none.
 */
#include "ZorlanCore/PermissionSetupQueue.hpp"

namespace zorlan {

namespace {
constexpr const char* accessibilityKey = "accessibility";
constexpr const char* screenCaptureKey = "screenCapture";
}  // namespace

std::string PermissionSetupRequest::storageKey() const {
    switch (kind_) {
        case Kind::automation:
            return "automation:" + bundleID_;
        case Kind::accessibility:
            return accessibilityKey;
        case Kind::screenCapture:
            return screenCaptureKey;
    }
    return {};
}

void PermissionSetupQueue::retry(bool requestCapture) {
    active_ = true;
    attempted_.clear();
    captureRequested_ = requestCapture;
}

void PermissionSetupQueue::requestScreenCapture() {
    active_ = true;
    captureRequested_ = true;
    attempted_.erase(screenCaptureKey);
}

std::optional<PermissionSetupRequest> PermissionSetupQueue::next(bool accessibilityAllowed, bool captureAllowed,
                                                                 std::span<const std::string> automationTargets,
                                                                 bool captureEnabled) {
    if (!active_) return std::nullopt;
    // Comes before the Accessibility test, so a capture request that is no longer needed is
    // dropped even while Accessibility is missing.
    if (captureAllowed || !captureEnabled) captureRequested_ = false;

    // Without Accessibility the panel can do nothing useful, so nothing else is asked until it is granted.
    if (!accessibilityAllowed) {
        // The second member of insert's result is false when the key was already there, which
        // means this request has been made before.
        if (attempted_.insert(accessibilityKey).second) return PermissionSetupRequest::accessibility();
        return std::nullopt;
    }
    if (captureRequested_) {
        captureRequested_ = false;
        if (attempted_.insert(screenCaptureKey).second) return PermissionSetupRequest::screenCapture();
    }
    for (const auto& bundleID : automationTargets) {
        auto request = PermissionSetupRequest::automation(bundleID);
        // An identifier listed twice gives one request, because its key is stored the first time.
        if (attempted_.insert(request.storageKey()).second) return request;
    }
    return std::nullopt;
}

}  // namespace zorlan
