/*
 * Plays Launch Services from scripted data: tests install bundles and script launches, and the
 * queries answer from those lists. Bundles are kept in installation order, which decides the
 * default application for a type, and paths are compared in standardised form. Opening an
 * application or documents notes the request, copies what it needs under mutex_, and then has
 * SimulatedMac do the launch. The lock is not held across calls into SimulatedMac or a completion,
 * so either may come back here.
 */
#include "MacPlatform/Simulated/SimulatedLaunchServices.hpp"

#include <algorithm>
#include <string_view>
#include <utility>

#include "MacPlatform/Simulated/SimulatedMac.hpp"
#include "ZorlanFoundation/FileUrl.hpp"
#include "ZorlanFoundation/MainExecutor.hpp"
#include "ZorlanFoundation/UniformTypes.hpp"

namespace mac {

// Only the reference is stored, so this can run while SimulatedMac holds its own mutex, as
// simulatedLaunchServices does. The Mac must outlive this object.
SimulatedLaunchServices::SimulatedLaunchServices(SimulatedMac& mac) : mac_(mac) {}

namespace {
// The asked type must conform to a listed one, not the other way round: public.png passes for a
// list with public.image, but public.image does not for a list with public.png. An empty list
// opens nothing.
bool opens(std::string_view contentType, const std::vector<std::string>& types) {
    return std::any_of(types.begin(), types.end(),
                       [&](const std::string& type) { return zorlan::typeConforms(contentType, type); });
}
}  // namespace

// The caller holds mutex_, and the pointer is good only until it is released, since installing or
// removing a bundle can move or destroy the entries. Callers that need the bundle for longer copy
// it.
const SimBundle* SimulatedLaunchServices::bundleAt(const std::string& path) const {
    const std::string wanted = zorlan::standardizedPath(path);
    for (const auto& bundle : bundles_)
        if (zorlan::standardizedPath(bundle.path) == wanted) return &bundle;
    return nullptr;
}

// The query is noted even when nothing matches. Bundles match by conformance, extra listings only
// by the exact type, and paths are not made unique, so an application listed twice appears twice.
std::vector<std::string> SimulatedLaunchServices::applicationsToOpenContentType(std::string_view contentType) {
    std::lock_guard lock(mutex_);
    listQueries_.emplace_back(contentType);
    std::vector<std::string> paths;
    for (const auto& bundle : bundles_)
        if (opens(contentType, bundle.contentTypes)) paths.push_back(bundle.path);
    for (const auto& [type, path] : extraListings_)
        if (type == contentType) paths.push_back(path);
    return paths;
}

// Searched from the newest bundle back, so the last one installed as default wins. It reads
// defaultFor, not contentTypes: being able to open a type does not make an application its
// default.
std::optional<std::string> SimulatedLaunchServices::applicationToOpenContentType(std::string_view contentType) {
    std::lock_guard lock(mutex_);
    for (auto bundle = bundles_.rbegin(); bundle != bundles_.rend(); ++bundle)
        if (opens(contentType, bundle->defaultFor)) return bundle->path;
    return std::nullopt;
}

// Unlike the default for a type, the oldest installed bundle with the identifier answers here.
std::optional<std::string> SimulatedLaunchServices::applicationWithBundleIdentifier(std::string_view bundleIdentifier) {
    std::lock_guard lock(mutex_);
    for (const auto& bundle : bundles_)
        if (bundle.bundleIdentifier == bundleIdentifier) return bundle.path;
    return std::nullopt;
}

// A bundle with an empty identifier answers as if there were none, like a path with nothing
// installed.
std::optional<std::string> SimulatedLaunchServices::bundleIdentifier(const std::string& path) {
    std::lock_guard lock(mutex_);
    const SimBundle* bundle = bundleAt(path);
    if (!bundle || bundle->bundleIdentifier.empty()) return std::nullopt;
    return bundle->bundleIdentifier;
}

std::string SimulatedLaunchServices::displayName(const std::string& path) {
    std::lock_guard lock(mutex_);
    const SimBundle* bundle = bundleAt(path);
    if (!bundle) return zorlan::lastPathComponent(path);
    // Finder shows the bundle's extension unless told otherwise.
    const std::string extension = zorlan::pathExtension(path);
    // The extension comes from the path asked about: "/Applications/Pages.app" with the name
    // "Pages" shows as "Pages.app".
    return extension.empty() ? bundle->name : bundle->name + "." + extension;
}

std::optional<Image> SimulatedLaunchServices::iconForFile(const std::string& path) {
    bool installed = false;
    {
        // The lock ends with this block because iconForContentType below takes the same
        // non-recursive mutex, and applicationIcon takes SimulatedMac's.
        std::lock_guard lock(mutex_);
        ++iconRequests_;
        if (const SimBundle* bundle = bundleAt(path)) {
            if (bundle->icon) return bundle->icon;
            // Remembered for after the lock: a launched application's icon is preferred to the
            // generic one for an installed bundle that has none.
            installed = true;
        }
    }
    if (auto icon = mac_.applicationIcon(path)) return icon;
    if (installed) return Image::named(kGenericApplicationIcon);
    // Anything else shows as what its extension names ("….app" an application).
    const auto type = zorlan::uniformTypeForExtension(zorlan::pathExtension(path));
    if (!type) return Image::named(kGenericDocumentIcon);
    return iconForContentType(std::string(*type));
}

// Asks the default application first, then the table of theme pictures, and ends at the generic
// document picture.
std::optional<Image> SimulatedLaunchServices::iconForContentType(const std::string& uniformType) {
    {
        std::lock_guard lock(mutex_);
        for (auto bundle = bundles_.rbegin(); bundle != bundles_.rend(); ++bundle) {
            if (!opens(uniformType, bundle->defaultFor)) continue;
            // The nearest of the types the application gives an icon: one that conforms to another is nearer.
            const std::pair<std::string, Image>* nearest = nullptr;
            // Asked for public.plain-text with icons for public.data and public.text, the first is
            // taken and then replaced, as public.text conforms to public.data. Of two fitting
            // types where neither conforms to the other, the earlier stays.
            for (const auto& entry : bundle->documentIcons)
                if (zorlan::typeConforms(uniformType, entry.first) &&
                    (!nearest || zorlan::typeConforms(entry.first, nearest->first)))
                    nearest = &entry;
            if (nearest) return nearest->second;
            // Only the newest default application is consulted. If it has no fitting icon the
            // table decides, not an older default.
            break;
        }
    }
    // The first row the type is or conforms to gives the picture, so the narrower types come first.
    static constexpr std::pair<std::string_view, const char*> kPictures[] = {
        {"com.apple.application", kGenericApplicationIcon},
        {"public.folder", "folder"},
        {"public.directory", "folder"},
        {"org.openxmlformats.spreadsheetml.sheet", "x-office-spreadsheet"},
        {"com.microsoft.excel.xls", "x-office-spreadsheet"},
        {"com.apple.iwork.numbers.numbers", "x-office-spreadsheet"},
        {"org.openxmlformats.presentationml.presentation", "x-office-presentation"},
        {"com.microsoft.powerpoint.ppt", "x-office-presentation"},
        {"com.apple.iwork.keynote.key", "x-office-presentation"},
        {"public.composite-content", "x-office-document"},
        {"com.apple.package", "package-x-generic"},
        {"public.image", "image-x-generic"},
        {"public.source-code", "text-x-script"},
        {"public.text", "text-x-generic"},
    };
    for (const auto& [type, picture] : kPictures) {
        // A package is a folder to the type table; only the folder types themselves get the folder picture.
        const bool folder = type == "public.folder" || type == "public.directory";
        // By conformance a package would stop at the public.directory row and never reach
        // com.apple.package further down, hence the exact comparison for the two folder types.
        if (folder ? uniformType == type : zorlan::typeConforms(uniformType, type)) return Image::named(picture);
    }
    return Image::named(kGenericDocumentIcon);
}

// A replaced bundle is erased and added at the end, so it counts as the newest and can take over
// as default for its types. Scripts set for the path are kept apart from the bundle and stay in
// force.
SimulatedLaunchServices& SimulatedLaunchServices::installBundle(SimBundle bundle) {
    std::lock_guard lock(mutex_);
    const std::string wanted = zorlan::standardizedPath(bundle.path);
    std::erase_if(bundles_, [&](const SimBundle& held) { return zorlan::standardizedPath(held.path) == wanted; });
    bundles_.push_back(std::move(bundle));
    return *this;
}

SimulatedLaunchServices& SimulatedLaunchServices::removeBundle(const std::string& path) {
    std::lock_guard lock(mutex_);
    const std::string wanted = zorlan::standardizedPath(path);
    std::erase_if(bundles_, [&](const SimBundle& held) { return zorlan::standardizedPath(held.path) == wanted; });
    return *this;
}

// Only the bundle's path changes. Launch scripts and behaviours are stored by path, so they stay
// with the old one.
SimulatedLaunchServices& SimulatedLaunchServices::moveBundle(const std::string& from, const std::string& to) {
    std::lock_guard lock(mutex_);
    const std::string wanted = zorlan::standardizedPath(from);
    for (auto& bundle : bundles_)
        if (zorlan::standardizedPath(bundle.path) == wanted) bundle.path = to;
    return *this;
}

// The path need not belong to an installed bundle. The entry shows up in the list for exactly this
// type and has no say in which application is the default.
SimulatedLaunchServices& SimulatedLaunchServices::addListing(const std::string& contentType, const std::string& path) {
    std::lock_guard lock(mutex_);
    extraListings_.emplace_back(contentType, path);
    return *this;
}

// Nothing is stored about the volume; only the notification goes out, with mutex_ not held, so
// observers may query this object.
SimulatedLaunchServices& SimulatedLaunchServices::mountVolume(const std::string& path) {
    mac_.workspace().notificationCenter().post(
        Notification{NSWorkspaceDidMountNotification, nullptr, Dictionary{{"NSDevicePath", path}}});
    return *this;
}

SimulatedLaunchServices& SimulatedLaunchServices::unmountVolume(const std::string& path) {
    mac_.workspace().notificationCenter().post(
        Notification{NSWorkspaceDidUnmountNotification, nullptr, Dictionary{{"NSDevicePath", path}}});
    return *this;
}

// The script is not used up by a launch: it holds for each later one from this path until it is
// replaced.
SimulatedLaunchServices& SimulatedLaunchServices::scriptLaunch(const std::string& path, SimLaunch launch) {
    std::lock_guard lock(mutex_);
    launches_[zorlan::standardizedPath(path)] = std::move(launch);
    return *this;
}

// The request is noted first, so it is on record even if the launch fails. The script and whether
// the bundle is installed are read now, not when the delay is over, so later changes do not affect
// a launch under way.
void SimulatedLaunchServices::openApplication(const std::string& path, bool activates, LaunchCompletion completion) {
    SimLaunch launch;
    bool installed = false;
    {
        std::lock_guard lock(mutex_);
        launchRequests_.push_back({path, activates});
        if (const auto it = launches_.find(zorlan::standardizedPath(path)); it != launches_.end()) launch = it->second;
        installed = bundleAt(path) != nullptr;
    }
    // The one way an application starts from its bundle: scripted windows, activation policy and quits included.
    auto finish = [this, path, activates, launch, installed, completion = std::move(completion)]() {
        // A scripted error or silence comes before the check for the bundle, so both can be played
        // for a path with nothing installed, and neither starts an application.
        if (launch.error) return completion(nullptr, launch.error);
        if (launch.answersNothing) return completion(nullptr, std::nullopt);
        if (!installed) return completion(nullptr, LaunchError{"NSCocoaErrorDomain", 4});
        RunningApplicationRef running = mac_.launchBundle(path, activates, launch.pid);
        if (!running) return completion(nullptr, LaunchError{kOSStatusErrorDomain, kLSUnknownErr});
        completion(running, std::nullopt);
    };
    // The scheduled closure holds this, so the object must still exist when the delay runs out.
    // Without an executor the closure runs before this method returns and the delay is ignored.
    if (zorlan::MainExecutor::hasCurrent())
        zorlan::MainExecutor::current().schedule(launch.delay, std::move(finish));
    else
        finish();
}

// Like the other lookups for tests, this returns a copy made under the lock, which later requests
// do not change.
std::vector<SimLaunchRequest> SimulatedLaunchServices::launchRequests() const {
    std::lock_guard lock(mutex_);
    return launchRequests_;
}

std::vector<SimBundle> SimulatedLaunchServices::bundles() const {
    std::lock_guard lock(mutex_);
    return bundles_;
}

std::vector<std::string> SimulatedLaunchServices::listQueries() const {
    std::lock_guard lock(mutex_);
    return listQueries_;
}

std::size_t SimulatedLaunchServices::iconRequestCount() const {
    std::lock_guard lock(mutex_);
    return iconRequests_;
}

// ---- Opening documents with an application ----

void SimulatedLaunchServices::openURLs(const std::vector<std::string>& urls, const std::string& applicationPath,
                                       const OpenConfiguration& configuration, OpenCompletion completion) {
    // Copies, because the bundle pointer and the map entry may not be used once the lock is
    // released, and launchBundle is called without it.
    std::optional<SimBundle> installed;
    SimLaunchBehaviour behaviour;
    {
        std::lock_guard lock(mutex_);
        openRequests_.push_back(SimOpenRequest{urls, applicationPath, configuration});
        if (const SimBundle* found = bundleAt(applicationPath)) installed = *found;
        if (auto it = launchBehaviours_.find(zorlan::standardizedPath(applicationPath)); it != launchBehaviours_.end())
            behaviour = it->second;
    }
    // The first matching branch decides: no bundle, a scripted error, a launch that gives no
    // application, then success. The launch happens inside the third condition, so the first two
    // start nothing, and app is still in scope for the document windows, one per URL.
    std::optional<LaunchError> error;
    if (!installed) error = LaunchError{kOSStatusErrorDomain, kLSApplicationNotFoundErr};
    else if (behaviour.openError) error = behaviour.openError;
    else if (const RunningApplicationRef app = mac_.launchBundle(applicationPath, configuration.activates); !app)
        error = LaunchError{kOSStatusErrorDomain, kLSUnknownErr};
    else if (behaviour.documentWindowDelay)
        for (const std::string& url : urls)
            mac_.showDocumentWindow(app->processIdentifier(), url, behaviour.documentWindow,
                                    *behaviour.documentWindowDelay);
    // An empty error means success. The document windows may still be waiting for their delay at
    // this point.
    if (completion) completion(error);
}

std::optional<SimBundle> SimulatedLaunchServices::bundle(const std::string& path) const {
    std::lock_guard lock(mutex_);
    const SimBundle* found = bundleAt(path);
    if (!found) return std::nullopt;
    return *found;
}

// A path with no behaviour set gives a default one: a regular application that opens no windows
// and does not fail.
SimLaunchBehaviour SimulatedLaunchServices::launchBehaviour(const std::string& path) const {
    std::lock_guard lock(mutex_);
    auto it = launchBehaviours_.find(zorlan::standardizedPath(path));
    return it == launchBehaviours_.end() ? SimLaunchBehaviour{} : it->second;
}

// Replaces the whole behaviour for the path. No bundle needs to be installed there yet.
SimulatedLaunchServices& SimulatedLaunchServices::setLaunchBehaviour(const std::string& path,
                                                                     SimLaunchBehaviour behaviour) {
    std::lock_guard lock(mutex_);
    launchBehaviours_[zorlan::standardizedPath(path)] = std::move(behaviour);
    return *this;
}

std::vector<SimOpenRequest> SimulatedLaunchServices::openRequests() const {
    std::lock_guard lock(mutex_);
    return openRequests_;
}

// ---- SimulatedMac's accessors ----

std::optional<Image> SimulatedMac::applicationIcon(const std::string& path) const {
    const std::string wanted = zorlan::standardizedPath(path);
    std::lock_guard lock(mutex_);
    // Searched from the end, so the last entry wins when several applications came from one path.
    // Those without an icon or bundle URL, or with a URL that does not parse, are passed over.
    for (auto app = applications_.rbegin(); app != applications_.rend(); ++app) {
        if (!app->icon || !app->bundleURL) continue;
        const auto url = zorlan::FileUrl::parse(*app->bundleURL);
        if (url && zorlan::standardizedPath(url->path()) == wanted) return app->icon;
    }
    return std::nullopt;
}

LaunchServices& SimulatedMac::launchServices() {
    return simulatedLaunchServices();
}

// Made on first use under the lock, so launchServices() and this give the same object on any
// thread.
SimulatedLaunchServices& SimulatedMac::simulatedLaunchServices() {
    std::lock_guard lock(mutex_);
    if (!launchServices_) launchServices_ = std::make_shared<SimulatedLaunchServices>(*this);
    return *launchServices_;
}

}  // namespace mac
