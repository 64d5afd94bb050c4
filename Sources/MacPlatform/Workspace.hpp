#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "MacPlatform/NotificationCenter.hpp"
#include "ZorlanFoundation/FileUrl.hpp"

namespace mac {

enum class ActivationPolicy { regular, accessory, prohibited };

// NSApplicationActivateIgnoringOtherApps.
inline constexpr std::uint32_t NSApplicationActivateIgnoringOtherApps = 2;

// One running application (NSRunningApplication). The object is a live view: its flags follow the application,
// and after the application quits it stays terminated even when its process id is reused.
class RunningApplication {
public:
    virtual ~RunningApplication() = default;
    virtual std::int32_t processIdentifier() const = 0;
    virtual std::optional<std::string> bundleIdentifier() const = 0;
    virtual std::optional<std::string> bundleURL() const = 0;  // a file URL's absolute string
    virtual std::optional<std::string> localizedName() const = 0;
    virtual std::optional<double> launchDate() const = 0;  // seconds since 1970
    virtual bool isTerminated() const = 0;
    virtual bool isHidden() const = 0;
    virtual bool isActive() const = 0;
    virtual ActivationPolicy activationPolicy() const = 0;
    virtual bool activate(std::uint32_t options) = 0;
    virtual bool unhide() = 0;
    virtual bool hide() = 0;
};

using RunningApplicationRef = std::shared_ptr<RunningApplication>;

// The application's bundle as a standardised file URL, the form window registrations keep; none when it has no
// bundle URL or that URL is not a file URL.
std::optional<zorlan::FileUrl> standardizedBundleURL(const RunningApplication& application);

// NSWorkspace and the program's own process.
class Workspace {
public:
    virtual ~Workspace() = default;

    // In the system's order.
    virtual std::vector<RunningApplicationRef> runningApplications() = 0;
    virtual RunningApplicationRef runningApplication(std::int32_t processID) = 0;
    virtual std::vector<RunningApplicationRef> runningApplications(const std::string& bundleIdentifier) = 0;
    virtual RunningApplicationRef frontmostApplication() = 0;
    virtual std::int32_t ownProcessIdentifier() const = 0;
    virtual std::string ownBundleIdentifier() const = 0;
    // The user asked for less motion (Accessibility > Display > Reduce motion): animations jump to their end.
    virtual bool accessibilityDisplayShouldReduceMotion() const = 0;
    // The workspace's notification centre: launch, terminate, activate, hide, unhide, active desktop change.
    virtual NotificationCenter& notificationCenter() = 0;
    // openURL: hands the address to the application that opens it; false when none does.
    virtual bool openURL(const std::string& url) {
        (void)url;
        return false;
    }
    // activateFileViewerSelectingURLs: a file viewer window that selects exactly these items.
    virtual void activateFileViewerSelecting(const std::vector<std::string>& urls) { (void)urls; }
};

}  // namespace mac
