/*
 * Answers the program's permission requests from values set beforehand and keeps a record of what
 * was asked, opened or shown. Requests for screen capture and Automation arrive through the area
 * classes near the end, which pass them to the one SimulatedPermissions object that the Mac
 * creates on first use. That object guards its state with its own mutex, apart from the Mac's.
 * Setters return the object so that calls can be chained, and asking does not alter the configured
 * answers.
 */
#include "MacPlatform/Simulated/SimulatedPermissions.hpp"

#include <utility>

#include "MacPlatform/AppleEvents.hpp"
#include "MacPlatform/Simulated/SimulatedAppleEvents.hpp"
#include "MacPlatform/Simulated/SimulatedMac.hpp"
#include "MacPlatform/Simulated/SimulatedScreenCapture.hpp"

namespace mac {

SimulatedPermissions& SimulatedPermissions::setCaptureRequestAnswer(bool granted) {
    std::lock_guard lock(mutex_);
    captureAnswer_ = granted;
    return *this;
}

SimulatedPermissions& SimulatedPermissions::setAutomationStatus(const std::string& bundleID, std::int32_t status) {
    std::lock_guard lock(mutex_);
    // Replaces any status set earlier for the same application.
    automation_[bundleID] = status;
    return *this;
}

SimulatedPermissions& SimulatedPermissions::setListenEventAccess(bool allowed) {
    std::lock_guard lock(mutex_);
    listenEventAccess_ = allowed;
    return *this;
}

bool SimulatedPermissions::listenEventAccess() const {
    std::lock_guard lock(mutex_);
    return listenEventAccess_;
}

bool SimulatedPermissions::requestListenEventAccess() {
    std::lock_guard lock(mutex_);
    ++listenEventRequests_;
    return listenEventAccess_;
}

std::size_t SimulatedPermissions::listenEventRequestCount() const {
    std::lock_guard lock(mutex_);
    return listenEventRequests_;
}

bool SimulatedPermissions::requestCapture() {
    std::lock_guard lock(mutex_);
    ++captureRequests_;
    return captureAnswer_;
}

std::int32_t SimulatedPermissions::determineAutomation(const std::string& bundleID, bool validTarget,
                                                       bool askUserIfNeeded) {
    std::lock_guard lock(mutex_);
    // Recorded before the target is checked, so a bad target still shows up in the record, with an
    // empty bundle ID.
    automationRequests_.push_back({validTarget ? bundleID : std::string(), askUserIfNeeded});
    if (!validTarget) return paramErr;
    const auto found = automation_.find(bundleID);
    // An application set to -1744 gives -1744 whether or not the user may be asked; one that was
    // not set gives 0.
    return found == automation_.end() ? 0 : found->second;
}

std::int32_t SimulatedPermissions::automationStatus(const std::string& bundleID) const {
    std::lock_guard lock(mutex_);
    const auto found = automation_.find(bundleID);
    return found == automation_.end() ? 0 : found->second;
}

bool isLoopbackHTTP(std::string_view url) {
    for (const std::string_view origin : {"http://127.0.0.1", "http://localhost"}) {
        if (!url.starts_with(origin)) continue;
        const auto rest = url.substr(origin.size());
        if (rest.empty() || rest.front() == ':' || rest.front() == '/') return true;
    }
    return false;
}

void SimulatedPermissions::setURLFollower(URLFollower follower) {
    std::lock_guard lock(mutex_);
    follower_ = std::move(follower);
}

void SimulatedPermissions::openURL(const std::string& url) {
    URLFollower follower;
    {
        std::lock_guard lock(mutex_);
        openedURLs_.push_back(url);
        // Copied so that the call below needs no lock and is unaffected if another thread replaces
        // the follower.
        follower = follower_;
    }
    // Outside the lock: a follower may open further addresses.
    if (follower && isLoopbackHTTP(url)) follower(url);
}

void SimulatedPermissions::showInFileViewer(const std::vector<std::string>& urls) {
    std::lock_guard lock(mutex_);
    // Each call adds one entry holding its whole list, so separate requests stay apart.
    fileViewerSelections_.push_back(urls);
}

std::size_t SimulatedPermissions::captureRequestCount() const {
    std::lock_guard lock(mutex_);
    return captureRequests_;
}

std::vector<SimulatedPermissions::AutomationRequest> SimulatedPermissions::automationRequests() const {
    std::lock_guard lock(mutex_);
    // Returns a copy made under the lock, which later requests do not change.
    return automationRequests_;
}

std::vector<std::string> SimulatedPermissions::openedURLs() const {
    std::lock_guard lock(mutex_);
    return openedURLs_;
}

std::vector<std::vector<std::string>> SimulatedPermissions::fileViewerSelections() const {
    std::lock_guard lock(mutex_);
    return fileViewerSelections_;
}

// ---- The areas that ask it ----

bool SimulatedScreenCapture::requestAccess() {
    return mac_.simulatedPermissions().requestCapture();
}

// The two unnamed codes are ignored, so one status covers an application whatever event is meant.
std::int32_t SimulatedAppleEvents::determinePermissionToAutomate(const AEDescriptor& target, FourCharCode,
                                                                 FourCharCode, bool askUserIfNeeded) {
    // Only a target given as a bundle ID counts as valid; other descriptor types lead to paramErr.
    const bool valid = target.descriptorType() == fourCC("bund");
    const std::string bundleID(target.bytes().begin(), target.bytes().end());
    return mac_.simulatedPermissions().determineAutomation(bundleID, valid, askUserIfNeeded);
}

SimulatedPermissions& SimulatedMac::simulatedPermissions() {
    std::lock_guard lock(mutex_);
    if (!permissions_) permissions_ = std::make_shared<SimulatedPermissions>();
    return *permissions_;
}

SimulatedMac& SimulatedMac::recreateWindowElement(std::uint32_t number) {
    std::lock_guard lock(mutex_);
    // The window keeps its number but gets a fresh element object, so an element made from the old
    // one no longer matches it.
    window(number).elementObject = nextElementObject_++;
    return *this;
}

}  // namespace mac
