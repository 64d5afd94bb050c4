#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace mac {

// The privacy permissions of the simulated Mac that the program asks for (screen capture, Automation per
// application, Input Monitoring), with every request recorded, and what the workspace was asked to open or show.
// Any thread.
class SimulatedPermissions {
public:
    struct AutomationRequest {
        std::string bundleID;  // empty when the target was no application descriptor
        bool askUserIfNeeded = false;
        friend bool operator==(const AutomationRequest&, const AutomationRequest&) = default;
    };

    // What a request for screen-capture access answers (the user's choice in the prompt).
    SimulatedPermissions& setCaptureRequestAnswer(bool granted);
    // The status asking about Automation of this application answers: 0, −1743 (refused), −1744 (undecided) …;
    // applications not set answer 0.
    SimulatedPermissions& setAutomationStatus(const std::string& bundleID, std::int32_t status);

    // Input Monitoring: whether the user allowed the program to watch input (listening event taps). Off, as for
    // every program the user has not allowed yet.
    SimulatedPermissions& setListenEventAccess(bool allowed);
    bool listenEventAccess() const;
    // Asking for it shows the prompt (recorded) and changes nothing: the user allows it in the settings later.
    bool requestListenEventAccess();
    std::size_t listenEventRequestCount() const;

    // What an Automation probe of this application would answer, without recording a request: what an Apple event
    // or a script sent to it meets.
    std::int32_t automationStatus(const std::string& bundleID) const;

    // A browser for the addresses the workspace opens: when one is installed, every opened http address of this
    // machine (127.0.0.1 or localhost) is handed to it after being recorded, so a sign-in page can be gone through
    // (the application installs one that fetches pages over the network). Others are only recorded.
    using URLFollower = std::function<void(const std::string& url)>;
    void setURLFollower(URLFollower follower);

    bool requestCapture();
    std::int32_t determineAutomation(const std::string& bundleID, bool validTarget, bool askUserIfNeeded);
    void openURL(const std::string& url);
    void showInFileViewer(const std::vector<std::string>& urls);

    std::size_t captureRequestCount() const;
    std::vector<AutomationRequest> automationRequests() const;
    std::vector<std::string> openedURLs() const;
    std::vector<std::vector<std::string>> fileViewerSelections() const;

private:
    mutable std::mutex mutex_;
    bool captureAnswer_ = true;
    std::size_t captureRequests_ = 0;
    bool listenEventAccess_ = false;
    std::size_t listenEventRequests_ = 0;
    std::map<std::string, std::int32_t> automation_;
    std::vector<AutomationRequest> automationRequests_;
    std::vector<std::string> openedURLs_;
    std::vector<std::vector<std::string>> fileViewerSelections_;
    URLFollower follower_;
};

// An http address of this machine: "http://127.0.0.1" or "http://localhost", then the end, a port or a path.
bool isLoopbackHTTP(std::string_view url);

}  // namespace mac
