#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "MacPlatform/ScreenCapture.hpp"

namespace mac {

class RunningApplication;

// An error NSWorkspace hands to a completion (an NSError's domain and code), of a launch and of an open request alike.
struct LaunchError {
    std::string domain;
    std::int64_t code = 0;

    friend bool operator==(const LaunchError&, const LaunchError&) = default;
};

// The completion of a launch: the running application, or the system's error, or (as the system allows) neither.
using LaunchCompletion =
    std::function<void(std::shared_ptr<RunningApplication> application, std::optional<LaunchError> error)>;

// Workspace notifications of volumes coming and going (posted on the workspace's notification centre, like the
// application launch notification).
inline constexpr const char* NSWorkspaceDidMountNotification = "NSWorkspaceDidMountNotification";
inline constexpr const char* NSWorkspaceDidUnmountNotification = "NSWorkspaceDidUnmountNotification";

// ---- Opening documents with an application ----

// NSWorkspaceOpenConfiguration, as far as the program sets it.
struct OpenConfiguration {
    bool activates = true;
    bool addsToRecentItems = true;
    friend bool operator==(const OpenConfiguration&, const OpenConfiguration&) = default;
};

// The errors Launch Services reports: no application at the path, and a launch that failed.
inline constexpr const char* kOSStatusErrorDomain = "NSOSStatusErrorDomain";
inline constexpr int kLSApplicationNotFoundErr = -10814;
inline constexpr int kLSUnknownErr = -10810;

// Called once when the request has been handled, on a thread of the system's choosing: none when the application
// took the files (which says nothing about its windows).
using OpenCompletion = std::function<void(std::optional<LaunchError>)>;

// Launch Services through NSWorkspace, with the bundle reads and file icons that go with it. Applications are named
// by the POSIX path of their bundle. Every call may block on the disk or the Launch Services database, so callers
// make them off the main thread; any thread.
class LaunchServices {
public:
    virtual ~LaunchServices() = default;

    // URLsForApplicationsToOpenContentType: in the system's order, possibly with repeats.
    virtual std::vector<std::string> applicationsToOpenContentType(std::string_view contentType) = 0;
    // URLForApplicationToOpenContentType: the application the system opens the type with.
    virtual std::optional<std::string> applicationToOpenContentType(std::string_view contentType) = 0;
    // URLForApplicationWithBundleIdentifier.
    virtual std::optional<std::string> applicationWithBundleIdentifier(std::string_view bundleIdentifier) = 0;
    // The bundle identifier of the bundle at `path`; none when nothing is there, it is no bundle or it has none.
    virtual std::optional<std::string> bundleIdentifier(const std::string& path) = 0;
    // The file manager's display name of the item at `path` (displayNameAtPath:); for a missing item, its last
    // path component.
    virtual std::string displayName(const std::string& path) = 0;
    // iconForFile: the system always has an icon for a path (a generic one when nothing is there); none only
    // where the platform can draw no icons at all. The one source of application icons: an application's icon is
    // the icon of its bundle's path.
    virtual std::optional<Image> iconForFile(const std::string& path) = 0;
    // iconForContentType: (icon(for: UTType)) the system's icon for items of a uniform type ("public.folder",
    // "com.adobe.pdf", "com.apple.application-bundle", …); a generic document icon for a type it does not know.
    // None only where the platform can draw no icons at all.
    virtual std::optional<Image> iconForContentType(const std::string& uniformType) = 0;

    // ---- Opening documents with an application ----
    // openURLs:withApplicationAtURL:configuration:completionHandler: — `urls` are file URLs' absolute strings, the
    // application the path of its bundle; launches it when it does not run.
    virtual void openURLs(const std::vector<std::string>& urls, const std::string& applicationPath,
                          const OpenConfiguration& configuration, OpenCompletion completion) = 0;

    // openApplicationAtURL:configuration:completionHandler: starts the application bundle at `path` (or finds it
    // running) and activates it only when `activates` is set. Returns at once; `completion` runs later, once, on
    // any thread. Without applications the launch fails as for a bundle that is not there.
    virtual void openApplication(const std::string& path, bool activates, LaunchCompletion completion);
};

// The content type Launch Services is asked about for a file-name extension: the type the extension names as data,
// else plain text.
std::string contentTypeForExtension(std::string_view extension);

// A platform without applications: every question has an empty answer.
class NoLaunchServices final : public LaunchServices {
public:
    std::vector<std::string> applicationsToOpenContentType(std::string_view) override { return {}; }
    std::optional<std::string> applicationToOpenContentType(std::string_view) override { return std::nullopt; }
    std::optional<std::string> applicationWithBundleIdentifier(std::string_view) override { return std::nullopt; }
    std::optional<std::string> bundleIdentifier(const std::string&) override { return std::nullopt; }
    std::string displayName(const std::string& path) override;
    std::optional<Image> iconForFile(const std::string&) override { return std::nullopt; }
    std::optional<Image> iconForContentType(const std::string&) override { return std::nullopt; }
    // No application opens anything.
    void openURLs(const std::vector<std::string>& urls, const std::string& applicationPath,
                  const OpenConfiguration& configuration, OpenCompletion completion) override;
};

}  // namespace mac
