/*
 * Keeps three in-memory maps, for file types, application locations and icons, and fills them from
 * background queries to Launch Services. A refresh copies its inputs and the keys of the icons
 * already stored, runs static helpers that touch no member, then resumes to store the answer and
 * raise `revision`. Lookups read the maps directly, so they return at once, possibly with a stale
 * value. Code that resumes after a wait must check the weak copy of `life_` before it touches a
 * member, because the catalog may have been destroyed meanwhile.
 */
#include "Zorlan/Opening/ApplicationCatalog.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "MacPlatform/LaunchServices.hpp"
#include "MacPlatform/System.hpp"
#include "ZorlanFoundation/BackgroundExecutor.hpp"
#include "ZorlanFoundation/Clock.hpp"
#include "ZorlanFoundation/Text.hpp"

namespace zorlan {

namespace {

// Minus infinity makes the age in `isFresh` infinite, so the entry is stale at any uptime. Zero
// would not do: at 60 s of uptime an entry dated 0 would still look fresh.
constexpr double distantPast = -std::numeric_limits<double>::infinity();

double now() {
    return Clock::current().uptime();
}

// Removes the entry stored earliest: the smallest date, then the smallest storing sequence.
template <typename Map>
void removeEarliest(Map& map) {
    // Scans the whole map, which stays cheap because the maps are kept to a few hundred entries.
    // After `expire` the dates are all equal, and then the sequence alone decides. An empty map is
    // left as it is.
    auto earliest = map.end();
    for (auto it = map.begin(); it != map.end(); ++it) {
        if (earliest == map.end() || it->second.date < earliest->second.date ||
            (it->second.date == earliest->second.date && it->second.sequence < earliest->second.sequence))
            earliest = it;
    }
    if (earliest != map.end()) map.erase(earliest);
}

}  // namespace

// Without observation `observedCenter_` stays null; that is harmless because `observers_` is then
// empty and the destructor never uses the pointer.
ApplicationCatalog::ApplicationCatalog(bool observeApplications) {
    if (!observeApplications) return;
    observedCenter_ = &mac::System::current().workspace().notificationCenter();
    const std::weak_ptr<int> life = life_;
    for (const char* name : {mac::NSWorkspaceDidLaunchApplicationNotification, mac::NSWorkspaceDidMountNotification,
                             mac::NSWorkspaceDidUnmountNotification}) {
        observers_.push_back(observedCenter_->addObserver(name, [this, life](const mac::Notification&) {
            // The captured `this` may be used only while `life_` exists, so this test has to come
            // before `expire`.
            if (life.expired()) return;
            expire();
        }));
    }
}

ApplicationCatalog::~ApplicationCatalog() {
    // Goes first, so that any observer or task that still gets to run during the steps below finds
    // the catalog gone and leaves its members alone.
    life_.reset();
    for (const auto token : observers_) observedCenter_->removeObserver(token);
    for (auto& [key, task] : formatTasks_) task.cancel();
    for (auto& [key, task] : appTasks_) task.cancel();
}

ApplicationCatalog& ApplicationCatalog::shared() {
    static ApplicationCatalog catalog(true);
    return catalog;
}

// The path is part of the key, so two installed copies with the same bundle identifier keep
// separate icons.
std::string ApplicationCatalog::iconKey(const OpeningApplication& application) {
    return application.bundleID + ":" + application.path.value_or("");
}

std::string ApplicationCatalog::formatKey(const FileUrl& url) {
    return lowercased(url.pathExtension());
}

FileUrl ApplicationCatalog::sample(const DocumentGroup& group) {
    static const std::map<std::string, std::string> extensions = {
        {"word", "docx"}, {"tables", "xlsx"}, {"presentations", "pptx"},
        {"pdf", "pdf"},   {"images", "png"},  {"text", "txt"},
    };
    // A group missing from the table gets a URL that ends in the dot, with no extension.
    const auto found = extensions.find(group.rawValue());
    return *FileUrl::fromPath("/Zorlan-type." + (found == extensions.end() ? std::string() : found->second));
}

// With a lifetime of 180, an entry stored at uptime 100 is fresh until just before 280 and stale
// from 280 on.
bool ApplicationCatalog::isFresh(double date) const {
    return now() - date < lifetime;  // an entry dated later than now counts as fresh
}

bool ApplicationCatalog::located(const OpeningApplication& application) const {
    return located_.contains(application);
}

std::optional<ApplicationCatalog::Format> ApplicationCatalog::format(const FileUrl& url) const {
    const auto found = formats_.find(formatKey(url));
    if (found == formats_.end()) return std::nullopt;
    return found->second.value;
}

// An empty result has two meanings: nothing was stored yet, or the stored answer says the
// application is not installed. `located` tells them apart.
std::optional<ApplicationCatalog::Located> ApplicationCatalog::application(
    const OpeningApplication& application) const {
    const auto found = located_.find(application);
    if (found == located_.end()) return std::nullopt;
    return found->second.value;
}

// The lookup uses the exact path given, so an application that has moved has its icon under the
// newly read path, not the old one.
std::optional<mac::Image> ApplicationCatalog::icon(const OpeningApplication& application) const {
    if (!application.path) return std::nullopt;
    const auto found = icons_.find(iconKey(application));
    if (found == icons_.end()) return std::nullopt;
    return found->second.image;
}

// Returns a copy that background work can own, so `icons_` itself is never read off the main
// thread.
std::set<std::string> ApplicationCatalog::iconKeys() const {
    std::set<std::string> keys;
    for (const auto& [key, icon] : icons_) keys.insert(key);
    return keys;
}

// ---- Background work: values in, values out ----

std::optional<OpeningApplication> ApplicationCatalog::read(const std::string& path) {
    auto& services = mac::System::current().launchServices();
    auto identifier = services.bundleIdentifier(path);
    // A path without a readable bundle identifier gives no application; `locate` relies on this to
    // notice that a saved path no longer holds one.
    if (!identifier) return std::nullopt;
    std::string name = services.displayName(path);
    const std::string extension = pathExtension(name);
    // Cuts the extension and its dot: "Notes.app" has 9 characters, 9 - 3 - 1 = 5, which leaves
    // "Notes".
    if (!extension.empty()) name.resize(name.size() - extension.size() - 1);
    return OpeningApplication{std::move(*identifier), std::move(name), path};
}

std::optional<ApplicationCatalog::Located> ApplicationCatalog::locate(const OpeningApplication& application) {
    // Reading the bundle at the saved path also answers whether anything is there.
    if (application.path) {
        // The identifier must match because another application may now sit at the saved path.
        // When it does match, this copy wins over whichever one Launch Services would pick;
        // otherwise the search goes on by identifier.
        if (auto read = ApplicationCatalog::read(*application.path); read && read->bundleID == application.bundleID) {
            auto url = FileUrl::fromPath(*application.path, true);
            if (url) return Located{std::move(*read), *url};
        }
    }
    const auto path = mac::System::current().launchServices().applicationWithBundleIdentifier(application.bundleID);
    if (!path) return std::nullopt;
    auto read = ApplicationCatalog::read(*path);
    auto url = FileUrl::fromPath(*path, true);
    if (!read || !url) return std::nullopt;
    return Located{std::move(*read), *url};
}

ApplicationCatalog::IconMap ApplicationCatalog::loadIcons(const std::vector<OpeningApplication>& applications,
                                                          const std::set<std::string>& excluding) {
    IconMap icons;
    for (const auto& application : applications) {
        if (!application.path) continue;
        const std::string key = iconKey(application);
        // Skips icons the catalog already held when the work began, and repeats within this list,
        // so each image is loaded once.
        if (excluding.contains(key) || icons.contains(key)) continue;
        // A failed load leaves no entry, so a later refresh tries this icon again.
        if (auto image = mac::System::current().launchServices().iconForFile(*application.path))
            icons.emplace(key, std::move(*image));
    }
    return icons;
}

ApplicationCatalog::TypeAnswer ApplicationCatalog::applicationsForType(const std::string& extension,
                                                                       const std::set<std::string>& excluding) {
    auto& services = mac::System::current().launchServices();
    const std::string type = mac::contentTypeForExtension(extension);
    TypeAnswer answer;
    std::set<std::string> seen;
    for (const auto& path : services.applicationsToOpenContentType(type)) {
        auto application = read(path);
        // Keeps the order Launch Services gave and drops repeats of the same identifier and path.
        // Copies of one application at different paths both stay.
        if (!application || !seen.insert(iconKey(*application)).second) continue;
        answer.format.applications.push_back(std::move(*application));
    }
    if (const auto path = services.applicationToOpenContentType(type)) answer.format.systemDefault = read(*path);
    // The default is added to a copy just so that its icon is loaded too; the list in the answer
    // stays as it was. If the default is already listed, `loadIcons` skips the repeat.
    auto withDefault = answer.format.applications;
    if (answer.format.systemDefault) withDefault.push_back(*answer.format.systemDefault);
    answer.icons = loadIcons(withDefault, excluding);
    return answer;
}

ApplicationCatalog::LocationAnswer ApplicationCatalog::locateWithIcon(const OpeningApplication& application,
                                                                      const std::set<std::string>& excluding) {
    LocationAnswer answer;
    answer.location = locate(application);
    // Uses the application as read from disk, so the icon belongs to the bundle found and not to a
    // saved path that may be out of date.
    if (answer.location) answer.icons = loadIcons({answer.location->application}, excluding);
    return answer;
}

// ---- Main thread ----

void ApplicationCatalog::remember(const OpeningApplication& application, const IconMap& loadedIcons) {
    // Files an application just read from disk under its own value, so a later lookup with that
    // value needs no query of its own.
    if (!application.path) return;
    const auto url = FileUrl::fromPath(*application.path, true);
    if (!url) return;
    located_.insert_or_assign(application,
                              Entry<std::optional<Located>>{Located{application, *url}, now(), nextSequence_++});
    const std::string key = iconKey(application);
    // An icon already stored is kept, together with its place in the removal order.
    if (!icons_.contains(key)) {
        if (const auto loaded = loadedIcons.find(key); loaded != loadedIcons.end())
            icons_.emplace(key, StoredIcon{loaded->second, nextSequence_++});
    }
    // A call adds at most one entry, so removing one is enough: 257 entries go back to 256.
    if (located_.size() > locatedLimit) removeEarliest(located_);
    if (icons_.size() > iconLimit) {
        // Icons carry no date; the one stored first goes, so the icon just stored always stays.
        const auto oldest = std::min_element(icons_.begin(), icons_.end(), [](const auto& a, const auto& b) {
            return a.second.sequence < b.second.sequence;
        });
        icons_.erase(oldest);
    }
}

// Values stay in place and only their dates change, so views keep something to show. Raising
// `revision` prompts them to look again, and their next `prepare` then starts a query.
void ApplicationCatalog::expire() {
    for (auto& [key, entry] : formats_) entry.date = distantPast;
    for (auto& [key, entry] : located_) entry.date = distantPast;
    revision = revision.get() + 1;
}

void ApplicationCatalog::prepare(const FileUrl& url) {
    const std::string key = formatKey(url);
    // The task entry marks a refresh as running, so repeated calls from views start a single query
    // per extension.
    if (formatTasks_.contains(key)) return;
    if (const auto found = formats_.find(key); found != formats_.end() && isFresh(found->second.date)) return;
    formatTasks_.insert_or_assign(key, spawn(refreshFormat(key), "ApplicationCatalog.prepare"));
}

Task<void> ApplicationCatalog::refreshFormat(std::string key) {
    const std::weak_ptr<int> life = life_;
    // The lambda owns its key and icon keys and does not capture `this`, so it may outlive the
    // catalog.
    auto work = [key, excluding = iconKeys()](const CancellationView&) { return applicationsForType(key, excluding); };
    TypeAnswer answer = co_await runInBackground(std::move(work));
    // Must come straight after the wait and before any member is used.
    if (life.expired() || isCancelled()) co_return;
    formatTasks_.erase(key);
    if (formats_.size() >= formatLimit) removeEarliest(formats_);
    formats_.insert_or_assign(key, Entry<Format>{answer.format, now(), nextSequence_++});
    // Also records where each listed application is, which saves a separate query per application.
    // `revision` is raised once, after everything is stored, so observers see the complete answer.
    for (const auto& application : answer.format.applications) remember(application, answer.icons);
    if (answer.format.systemDefault) remember(*answer.format.systemDefault, answer.icons);
    revision = revision.get() + 1;
}

void ApplicationCatalog::prepare(const OpeningApplication& application) {
    if (appTasks_.contains(application)) return;
    // A stored "not installed" answer counts as fresh too, so a missing application is not
    // searched for again until the entry expires.
    if (const auto found = located_.find(application); found != located_.end() && isFresh(found->second.date)) return;
    appTasks_.insert_or_assign(application, spawn(refreshLocation(application), "ApplicationCatalog.prepare"));
}

Task<void> ApplicationCatalog::refreshLocation(OpeningApplication application) {
    const std::weak_ptr<int> life = life_;
    auto work = [application, excluding = iconKeys()](const CancellationView&) {
        return locateWithIcon(application, excluding);
    };
    LocationAnswer answer = co_await runInBackground(std::move(work));
    if (life.expired() || isCancelled()) co_return;
    appTasks_.erase(application);
    storeLocation(application, answer);
}

void ApplicationCatalog::storeLocation(const OpeningApplication& application, const LocationAnswer& answer) {
    // The answer is filed under the application as found and, below, under the one asked for. If
    // the saved path is /A/X.app and the bundle is now at /B/X.app, a lookup with either value can
    // find /B. When nothing was found, only the value asked for gets an entry, an empty one.
    if (answer.location) remember(answer.location->application, answer.icons);
    located_.insert_or_assign(application, Entry<std::optional<Located>>{answer.location, now(), nextSequence_++});
    if (located_.size() > locatedLimit) removeEarliest(located_);
    revision = revision.get() + 1;
}

// Queries even when a fresh answer is stored or a refresh is running, since the caller needs the
// present state.
Task<std::optional<ApplicationCatalog::Located>> ApplicationCatalog::validate(OpeningApplication application) {
    const std::weak_ptr<int> life = life_;
    auto work = [application, excluding = iconKeys()](const CancellationView&) {
        return locateWithIcon(application, excluding);
    };
    LocationAnswer answer = co_await runInBackground(std::move(work));
    // The caller still gets its answer after the catalog has gone; only the storing is skipped.
    if (life.expired()) co_return answer.location;
    storeLocation(application, answer);
    co_return answer.location;
}

Task<ApplicationCatalog::Format> ApplicationCatalog::formatForOpening(FileUrl url,
                                                                      std::optional<OpeningApplication> choice) {
    const std::weak_ptr<int> life = life_;
    const std::string type = mac::contentTypeForExtension(formatKey(url));
    // The choice's location travels apart from the format, because it is stored even when the
    // choice is turned down for this type.
    struct Answer {
        Format format;
        std::optional<Located> choice;
    };
    auto work = [type, choice](const CancellationView&) {
        auto& services = mac::System::current().launchServices();
        std::set<std::string> registered;
        // Both sides of the comparison are standardized, so two spellings of one bundle path still
        // match.
        for (const auto& path : services.applicationsToOpenContentType(type)) registered.insert(standardizedPath(path));
        Answer answer;
        if (choice) answer.choice = locate(*choice);
        // Being installed is not enough: a choice not registered for the type gives way to the
        // system's application.
        const bool accepted = answer.choice && registered.contains(standardizedPath(answer.choice->url.path()));
        if (accepted) {
            // `systemDefault` stays empty here, unlike in the fallback below, which fills both
            // fields with the same application.
            answer.format.applications = {answer.choice->application};
        } else if (const auto path = services.applicationToOpenContentType(type)) {
            if (auto system = read(*path)) answer.format = Format{{*system}, *system};
        }
        return answer;
    };
    Answer answer = co_await runInBackground(std::move(work));
    // Leaves `formats_` alone, since this answer names one application at most and would replace
    // the full list that `prepare` gathers. `revision` is not raised either.
    if (choice && !life.expired()) {
        located_.insert_or_assign(*choice, Entry<std::optional<Located>>{answer.choice, now(), nextSequence_++});
        if (located_.size() > locatedLimit) removeEarliest(located_);
    }
    co_return answer.format;
}

}  // namespace zorlan
