#pragma once

#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "MacPlatform/LaunchServices.hpp"
#include "MacPlatform/Simulated/SimulatedAppleEvents.hpp"
#include "MacPlatform/Simulated/SimulatedMac.hpp"

namespace mac {

// ---- Launching applications from their bundles ----

// A window that a launched application opens by itself.
struct SimLaunchedWindow {
    double delay = 0;  // seconds of main-executor time after the launch
    // Its owner is the launched application; a number 0 takes the next free one, and a window without desktops
    // opens on the desktop the first display shows at that moment.
    SimWindow window;
};

// What an application does when it is launched from its bundle.
struct SimLaunchBehaviour {
    ActivationPolicy activationPolicy = ActivationPolicy::regular;
    std::vector<SimLaunchedWindow> windows;
    bool fails = false;                      // the launch gives no application
    std::optional<double> quitsAfter;        // the application quits this long after its launch
    std::optional<LaunchError> openError;      // every request to open files with it reports this (nothing launches)
    // A document application: every file opened with it shows in a window of its own ("AXDocument" the file's
    // URL) this many seconds of main-executor time after the open; none: files open without a window.
    std::optional<double> documentWindowDelay;
    SimWindow documentWindow;  // what such a window looks like (sheet children, modal, minimised, full screen, …)
    // A scriptable application: every launch answers Apple events with these terms, knowing the files it opens.
    std::optional<SimScriptingTerms> scripting;
};

// One open request, as Launch Services was asked for it.
struct SimOpenRequest {
    std::vector<std::string> urls;
    std::string applicationPath;
    OpenConfiguration configuration;
    friend bool operator==(const SimOpenRequest&, const SimOpenRequest&) = default;
};

// One installed application bundle of the simulated Mac.
struct SimBundle {
    std::string path;  // e.g. "/Applications/Pages.app"
    std::string bundleIdentifier;
    std::string name;                       // the display name, without the bundle's extension
    std::vector<std::string> contentTypes;  // the types it opens (a type conforming to one of them counts)
    std::vector<std::string> defaultFor;    // the types the system opens with it
    std::optional<Image> icon{};            // its own icon; none: the generic application picture
    // The icons it gives documents of the types it opens, in its order; a document shows the one its type gets from
    // the application the system opens it with.
    std::vector<std::pair<std::string, Image>> documentIcons{};
};

// How a launch of one bundle plays out.
struct SimLaunch {
    double delay = 0;                  // seconds of uptime until the completion runs
    std::optional<LaunchError> error;  // the launch fails with this error
    bool answersNothing = false;       // the completion carries neither an application nor an error
    std::int32_t pid = 0;              // the process id a new application gets; 0: the next free one from 20000
};

struct SimLaunchRequest {
    std::string path;
    bool activates = false;
    friend bool operator==(const SimLaunchRequest&, const SimLaunchRequest&) = default;
};

// The pictures the simulated Launch Services hands out, as names of the desktop's icon theme.
inline constexpr const char* kGenericApplicationIcon = "application-x-executable";
inline constexpr const char* kGenericDocumentIcon = "application-x-generic";

// Launch Services of the simulated Mac: the installed bundles, in installation order, answer for the types they
// open; the system's application for a type is the bundle installed last that is the default for it. Icons are
// theme names or picture files for the views to draw (see `iconForFile`). Volumes are mounted and unmounted with
// the workspace's notifications. Any thread.
class SimulatedLaunchServices final : public LaunchServices {
public:
    explicit SimulatedLaunchServices(SimulatedMac& mac);

    std::vector<std::string> applicationsToOpenContentType(std::string_view contentType) override;
    std::optional<std::string> applicationToOpenContentType(std::string_view contentType) override;
    std::optional<std::string> applicationWithBundleIdentifier(std::string_view bundleIdentifier) override;
    std::optional<std::string> bundleIdentifier(const std::string& path) override;
    std::string displayName(const std::string& path) override;
    // The icon of the installed bundle at `path` when it has one, else that of an application launched from
    // there; otherwise the generic application picture for an installed bundle and, for anything else, the icon of
    // the content type its extension names ("….app" an application; the generic document picture when it names
    // none). An icon follows its bundle when the bundle moves.
    std::optional<Image> iconForFile(const std::string& path) override;
    // The document icon the system's application for the type gives it (for the type itself, else for the nearest
    // type it conforms to), as a Mac's Finder shows a document with its application's badge; without one, a theme
    // picture for the type or the nearest type it conforms to: applications, folders, packages, word processing
    // documents and PDF, spreadsheets, presentations, images, source code and text; the generic document picture
    // for any other type.
    std::optional<Image> iconForContentType(const std::string& uniformType) override;
    // Launches the bundle as `SimulatedMac::launchBundle` does (an application with the bundle's identifier that
    // runs already answers; scripted windows, activation policy and quits play out), frontmost only when
    // `activates`. A bundle that is not installed fails with NSFileNoSuchFileError, one whose launch fails with
    // kLSUnknownErr. The completion runs on the main executor after the scripted delay, inline when none is
    // installed.
    void openApplication(const std::string& path, bool activates, LaunchCompletion completion) override;

    // ---- Opening documents with an application ----
    // The bundle's application takes the files: it is launched from the bundle unless an application with its
    // identifier runs (from whatever path: a second copy is not started), and brought forward when the
    // configuration activates. The completion runs at once, on the calling thread.
    void openURLs(const std::vector<std::string>& urls, const std::string& applicationPath,
                  const OpenConfiguration& configuration, OpenCompletion completion) override;
    // The bundle installed at `path`, if any.
    std::optional<SimBundle> bundle(const std::string& path) const;
    // What the application of the bundle at `path` does when launched (set with `setLaunchBehaviour`; an
    // application without one opens no windows). Kept by path, so it stays with a bundle that is replaced.
    SimLaunchBehaviour launchBehaviour(const std::string& path) const;
    SimulatedLaunchServices& setLaunchBehaviour(const std::string& path, SimLaunchBehaviour behaviour);
    // Every open request, in order.
    std::vector<SimOpenRequest> openRequests() const;

    // ---- Scripting ----
    // Installs a bundle; one already at that path is replaced.
    SimulatedLaunchServices& installBundle(SimBundle bundle);
    SimulatedLaunchServices& removeBundle(const std::string& path);
    // Moves an installed bundle to another path (it keeps its place in the installation order).
    SimulatedLaunchServices& moveBundle(const std::string& from, const std::string& to);
    // One more entry in the list for a type, after the bundles' own: the real database lists a bundle twice when it
    // was registered twice.
    SimulatedLaunchServices& addListing(const std::string& contentType, const std::string& path);
    // Posts the did-mount or did-unmount notification on the workspace's centre.
    SimulatedLaunchServices& mountVolume(const std::string& path);
    SimulatedLaunchServices& unmountVolume(const std::string& path);
    // How the next launches of the bundle at `path` play out.
    SimulatedLaunchServices& scriptLaunch(const std::string& path, SimLaunch launch);

    // ---- Looking ----
    // The installed bundles, in installation order.
    std::vector<SimBundle> bundles() const;
    // The content types asked about with applicationsToOpenContentType, in order.
    std::vector<std::string> listQueries() const;
    // How many times `iconForFile` was asked.
    std::size_t iconRequestCount() const;
    std::vector<SimLaunchRequest> launchRequests() const;

private:
    const SimBundle* bundleAt(const std::string& path) const;

    SimulatedMac& mac_;
    mutable std::mutex mutex_;
    std::vector<SimBundle> bundles_;
    std::vector<std::pair<std::string, std::string>> extraListings_;  // (type, path)
    std::vector<std::string> listQueries_;
    std::vector<SimOpenRequest> openRequests_;
    std::map<std::string, SimLaunchBehaviour> launchBehaviours_;  // by standardised path
    std::map<std::string, SimLaunch> launches_;  // by standardised path
    std::vector<SimLaunchRequest> launchRequests_;
    std::size_t iconRequests_ = 0;
};

}  // namespace mac
