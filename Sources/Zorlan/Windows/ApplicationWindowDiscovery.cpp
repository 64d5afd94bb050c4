/*
 * Reads the standard windows of other running applications through Accessibility and keeps them
 * cached for the main thread. Both currentRecords and refreshed go through refreshIfNeeded, which
 * picks the candidate processes, updates their observers and spawns runScan; that runs scan in the
 * background on copies, and apply merges the outcome, restarts the clock and posts the change. A
 * valid task_ blocks a second scan, so whoever finishes or cancels one must clear it. dirty_,
 * lastRead_ and cooldown_ decide when a scan is due and which processes it skips, while known_
 * feeds remembered elements into the next scan.
 */
#include "Zorlan/Windows/ApplicationWindowDiscovery.hpp"

#include <algorithm>
#include <array>

#include "MacPlatform/LaunchServices.hpp"
#include "MacPlatform/System.hpp"
#include "Zorlan/Automation/ExtensionSettings.hpp"
#include "Zorlan/Groups/ApplicationGroupStore.hpp"
#include "ZorlanFoundation/BackgroundExecutor.hpp"
#include "ZorlanFoundation/Clock.hpp"
#include "ZorlanFoundation/MainExecutor.hpp"
#include "ZorlanFoundation/Text.hpp"
#include "ZorlanSpaces/DesktopShim.hpp"
#include "ZorlanWindowPlatform/Panel/AXRead.hpp"
#include "ZorlanWindowPlatform/Panel/DesktopSession.hpp"
#include "ZorlanWindowPlatform/Panel/SpaceTransferService.hpp"
#include "ZorlanWindowPlatform/Panel/WindowCatalog.hpp"

namespace zorlan {
namespace {

// Whichever of these arrives, the only effect is that dirty_ is set. Moves and resizes are not
// among them, so a window that is merely dragged keeps its old frame in the cache until the next
// scan, which with a clean cache falls due 0.85 s after the last one.
const std::array<const char*, 6> observedNotifications = {
    "AXWindowCreated",     "AXUIElementDestroyed", "AXFocusedWindowChanged",
    "AXTitleChanged",      "AXWindowMiniaturized", "AXWindowDeminiaturized",
};

double now() { return Clock::current().uptime(); }

// Window number → owning process of every window the window server lists, on screen or not; the first entry wins.
std::map<std::uint32_t, std::int32_t> ownerMap() {
    std::map<std::uint32_t, std::int32_t> owners;
    for (const CatalogWindow& window : WindowCatalog::windows(false)) owners.emplace(window.id, window.pid);
    return owners;
}

// A number missing from the map and a number held by another process both count as not owned, so a
// record is not kept alive by a window number that has passed to a different process.
bool ownedBy(const std::map<std::uint32_t, std::int32_t>& owners, std::uint32_t windowID, std::int32_t pid) {
    const auto it = owners.find(windowID);
    return it != owners.end() && it->second == pid;
}

// All or nothing: one entry that is not an element discards the whole list. An empty array gives
// an empty vector instead of nothing, which lets scan tell an application without windows from one
// that gave no usable answer.
std::optional<std::vector<mac::AXUIElement>> elementsOf(const mac::Value& value) {
    const mac::Array* array = value.asArray();
    if (!array) return std::nullopt;
    std::vector<mac::AXUIElement> elements;
    for (const mac::Value& entry : *array) {
        const mac::AXUIElement* element = entry.asElement();
        if (!element) return std::nullopt;
        elements.push_back(*element);
    }
    return elements;
}


}  // namespace

ApplicationWindowDiscovery::ApplicationWindowDiscovery()
    : ApplicationWindowDiscovery(Sources{
          .activeProviders = [] { return activeDocumentProviders(); },
          .rules = [] { return ApplicationGroupStore::shared().rules.get(); },
      }) {}

// Observer callbacks hold life_ only weakly, so once it goes away with the instance their lock
// fails and they do nothing.
ApplicationWindowDiscovery::ApplicationWindowDiscovery(Sources sources)
    : sources_(std::move(sources)), life_(std::make_shared<ApplicationWindowDiscovery*>(this)) {}

// After the cancel, a runScan that resumes later returns at its first check, before it reads a
// member of the destroyed instance.
ApplicationWindowDiscovery::~ApplicationWindowDiscovery() {
    task_.cancel();
    removeObservers();
}

ApplicationWindowDiscovery& ApplicationWindowDiscovery::shared() {
    // Lives as long as the process: never destroyed, so no observer is released after the platform went away.
    static auto* instance = new ApplicationWindowDiscovery();
    return *instance;
}

void ApplicationWindowDiscovery::attach(const void* client) {
    // Clients form a set: attaching the same one twice counts once, and a single detach removes
    // it.
    clients_.insert(client);
    dirty_ = true;
}

void ApplicationWindowDiscovery::detach(const void* client) {
    clients_.erase(client);
    if (!clients_.empty()) return;
    task_.cancel();
    task_ = Task<void>();
    removeObservers();
    // This set must be emptied together with the observers. updateObservers returns early when the
    // set is unchanged, so after a new client attached it would otherwise create no observers for
    // the same processes.
    observedPIDs_.clear();
    cached_.clear();
    known_.clear();
    icons_.clear();
    cooldown_.clear();
    lastRead_.reset();
    dirty_ = true;
}

// Renewing the generation and cancelling both make a scan begun under the old providers drop its
// result. With lastRead_ reset, currentRecords answers nothing until a new scan has been applied;
// the records left in cached_ still serve apply, which may carry full-screen windows over from
// them.
void ApplicationWindowDiscovery::adaptersChanged() {
    adapterGeneration_ = Uuid::random();
    task_.cancel();
    task_ = Task<void>();
    const std::set<std::string> excluded = excludedProviderBundleIDs();
    const auto isProviders = [&excluded](const AXWindowRecord& record) {
        return excluded.contains(record.applicationBundleID.value_or(""));
    };
    // The windows go from both stores: cached_ would hand them to apply as missing windows, and
    // known_ would hand their elements to the next scan and to knownElement.
    std::erase_if(cached_, isProviders);
    std::erase_if(known_, [&](const auto& entry) { return isProviders(entry.second); });
    cooldown_.clear();
    lastRead_.reset();
    dirty_ = true;
}

// A scan started here does not change this answer unless it is applied at once; callers normally
// get the earlier records. With a last read at 10.0, a call at 12.4 still gets them and one at
// 12.5 gets an empty list.
std::vector<AXWindowRecord> ApplicationWindowDiscovery::currentRecords() {
    refreshIfNeeded(false);
    if (lastRead_ && now() < *lastRead_ + cacheAge) return cached_;
    return {};
}

Task<std::vector<AXWindowRecord>> ApplicationWindowDiscovery::refreshed() {
    if (task_.isValid() && !task_.isFinished()) {
        // The handle is copied because apply replaces task_ while the scan awaited here is still
        // running.
        const Task<void> running = task_;
        co_await running;
    }
    dirty_ = true;
    // Forcing skips the client check, the throttle and the cooldowns, but not the checks for
    // Accessibility permission and an unlocked session. If one of those refuses, the answer is
    // cached_ as it stands, whatever its age, and dirty_ stays set.
    const bool started = refreshIfNeeded(true);
    if (started) {
        const Task<void> running = task_;
        co_await running;
    }
    co_return cached_;
}

std::optional<mac::AXUIElement> ApplicationWindowDiscovery::knownElement(std::uint32_t windowID,
                                                                         std::int32_t pid) const {
    const auto it = known_.find(windowID);
    // The process must match too, so an entry remembered for one process is not handed out for a
    // window of another that carries the same number.
    if (it == known_.end() || it->second.pid != pid) return std::nullopt;
    return it->second.element;
}

std::optional<mac::Image> ApplicationWindowDiscovery::icon(const std::optional<std::string>& bundleID) const {
    const auto it = icons_.find(bundleID.value_or(""));
    if (it == icons_.end()) return std::nullopt;
    return it->second;
}

// Holds just the processes whose observer was really created, whereas observedPIDs_ also lists
// those for which creation failed.
std::set<std::int32_t> ApplicationWindowDiscovery::observerPIDs() const {
    std::set<std::int32_t> pids;
    for (const auto& entry : observers_) pids.insert(entry.first);
    return pids;
}

std::set<std::string> ApplicationWindowDiscovery::excludedProviderBundleIDs() const {
    std::set<std::string> bundleIDs;
    for (const OfficeDocumentProvider& provider : sources_.activeProviders())
        bundleIDs.insert(std::string(bundleID(provider.kind)));
    return bundleIDs;
}

// The checks run before any state changes, so a refused call leaves dirty_ and lastRead_ as they
// were and the next call decides afresh. With a last read at 10.0, an unforced scan is due at
// 10.12 if the cache is dirty and at 10.85 if it is clean.
bool ApplicationWindowDiscovery::refreshIfNeeded(bool force) {
    if (task_.isValid()) return false;
    if (clients_.empty() && !force) return false;
    mac::System& system = mac::System::current();
    if (!system.accessibility().isProcessTrusted()) return false;
    if (!DesktopSession::isUnlocked()) return false;
    const double current = now();
    // Compared as "last read + interval" so that a scan is due at exactly the interval.
    if (!force && lastRead_ && current < *lastRead_ + (dirty_ ? dirtyInterval : cleanInterval)) return false;

    const std::set<std::string> excludedBundleIDs = excludedProviderBundleIDs();
    const std::set<std::string> excludedApplications = sources_.rules().excludedApplications;
    mac::Workspace& workspace = system.workspace();
    const std::int32_t ownPID = workspace.ownProcessIdentifier();
    const std::string ownBundleID = workspace.ownBundleIdentifier();

    std::vector<mac::RunningApplicationRef> candidates;
    std::set<std::int32_t> candidatePIDs;
    for (const mac::RunningApplicationRef& application : workspace.runningApplications()) {
        if (!application || application->activationPolicy() != mac::ActivationPolicy::regular ||
            application->isTerminated())
            continue;
        if (application->processIdentifier() == ownPID) continue;
        const std::optional<std::string> identifier = application->bundleIdentifier();
        if (identifier && *identifier == ownBundleID) continue;
        const std::string key = identifier.value_or("");
        if (excludedBundleIDs.contains(key) || excludedApplications.contains(key)) continue;
        candidates.push_back(application);
        candidatePIDs.insert(application->processIdentifier());
    }

    updateObservers(candidatePIDs);
    // Forgetting processes that are no longer candidates also keeps a later process with a reused
    // identifier from inheriting the wait.
    std::erase_if(cooldown_, [&](const auto& entry) { return !candidatePIDs.contains(entry.first); });

    std::vector<DiscoveryApplication> applications;
    for (const mac::RunningApplicationRef& application : candidates) {
        const std::int32_t pid = application->processIdentifier();
        const std::optional<std::string> identifier = application->bundleIdentifier();
        const std::optional<std::string> bundleURL = application->bundleURL();
        // An application without a bundle identifier or a usable bundle URL is not scanned, yet it
        // stays in candidatePIDs and so is still observed.
        if (!identifier || !bundleURL) continue;
        const std::optional<FileUrl> url = FileUrl::parse(*bundleURL);
        if (!url) continue;
        // A process that failed at 20.0 is passed over until 24.0, when it is read again. It
        // remains a candidate meanwhile, so its observer and its entries in known_ survive the
        // wait.
        if (!force) {
            const auto until = cooldown_.find(pid);
            if (until != cooldown_.end() && until->second > current) continue;
        }
        // An application's icon is its bundle's, fetched once while it stays a candidate; none is asked again.
        if (!icons_.contains(*identifier)) {
            if (auto image = system.launchServices().iconForFile(url->path()))
                icons_.emplace(*identifier, std::move(*image));
        }
        std::string name;
        if (const std::optional<std::string> localized = application->localizedName()) {
            name = *localized;
        } else {
            // The dot is removed along with the extension: "Example.app" has 11 characters, less 3
            // for "app" and 1 for the dot leaves "Example".
            name = url->lastPathComponent();
            const std::string extension = url->pathExtension();
            if (!extension.empty()) name.resize(name.size() - extension.size() - 1);
        }
        applications.push_back(DiscoveryApplication{pid, *identifier, std::move(name), *url});
    }

    // Built from the candidates, not from the applications about to be scanned; otherwise a
    // process in cooldown would lose its icon and have it fetched again afterwards.
    std::set<std::string> candidateBundleIDs;
    for (const mac::RunningApplicationRef& application : candidates)
        if (const auto identifier = application->bundleIdentifier()) candidateBundleIDs.insert(*identifier);
    std::erase_if(icons_, [&](const auto& entry) { return !candidateBundleIDs.contains(entry.first); });

    // Cleared before the scan starts, not after it: a notification that arrives while the scan
    // runs sets it again, and the change it reports gets another scan after the short interval.
    dirty_ = false;
    // Taken from known_ instead of cached_, because known_ also keeps windows that the latest
    // records lack, such as those of a process whose last reading failed.
    std::vector<AXWindowRecord> previous;
    previous.reserve(known_.size());
    for (const auto& entry : known_) previous.push_back(entry.second);
    task_ = spawn(runScan(std::move(applications), std::move(previous), adapterGeneration_, std::move(candidatePIDs)));
    return true;
}

Task<void> ApplicationWindowDiscovery::runScan(std::vector<DiscoveryApplication> applications,
                                               std::vector<AXWindowRecord> previous, Uuid generation,
                                               std::set<std::int32_t> candidates) {
    DiscoveredWindows prior{std::move(previous), {}};
    // The scan gets copies and hands back a value: nothing it touches is shared with the main thread.
    auto work = [applications = std::move(applications), prior = std::move(prior)](const CancellationView&) {
        return scan(applications, prior);
    };
    DiscoveredWindows result = co_await runInBackground(std::move(work));
    // Whoever cancelled the scan or renewed the generation has already cleared `task_`.
    if (isCancelled()) co_return;
    if (generation != adapterGeneration_) co_return;
    apply(std::move(result), candidates);
}

void ApplicationWindowDiscovery::apply(DiscoveredWindows result, const std::set<std::int32_t>& candidates) {
    const auto owners = ownerMap();
    // Ownership is looked up now, after the scan, so windows closed in the meantime leave known_.
    // Processes that merely failed to answer keep their entries as long as the window server still
    // lists their windows.
    std::erase_if(known_, [&](const auto& entry) {
        return !ownedBy(owners, entry.first, entry.second.pid) || !candidates.contains(entry.second.pid);
    });
    std::set<std::uint32_t> newIDs;
    for (const AXWindowRecord& record : result.records) {
        const std::uint32_t id = VRNAXWindowID(record.element);
        if (id == 0) continue;
        newIDs.insert(id);
        known_.insert_or_assign(id, record);
    }

    // A window on a full-screen space drops out of its application's window list while another space is shown;
    // keeping it lets the panel still offer to switch to it.
    std::vector<std::pair<std::uint32_t, AXWindowRecord>> missing;
    // cached_ still holds the previous records here and is replaced only further down. Since it
    // includes windows carried over earlier, a full-screen window can survive many scans in a row.
    for (const AXWindowRecord& record : cached_) {
        const std::uint32_t id = VRNAXWindowID(record.element);
        if (!newIDs.contains(id)) missing.emplace_back(id, record);
    }
    std::vector<AXWindowRecord> records = std::move(result.records);
    if (!missing.empty()) {
        const auto freshOwners = ownerMap();
        for (auto& [id, record] : missing) {
            // Number 0 is never put into newIDs, so records whose element no longer yields a
            // number land in the missing list too and are dropped here.
            if (id == 0 || !ownedBy(freshOwners, id, record.pid) || !candidates.contains(record.pid)) continue;
            if (!SpaceTransferService::onlyOnFullScreenSpaces(id)) continue;
            // The flag in the old record may date from before the window went full screen, so it
            // is set from what the spaces say now.
            record.fullScreen = true;
            records.push_back(std::move(record));
        }
    }
    cached_ = std::move(records);

    const double current = now();
    // A process that ran out of time is listed here although the windows read before that are
    // among the records: they are shown while the process waits out its cooldown.
    for (std::int32_t pid : result.failedPIDs) cooldown_[pid] = current + failureCooldown;
    lastRead_ = current;
    // Cleared before the notification is posted, so that a receiver calling back at once finds the
    // new records, a fresh lastRead_ and no scan in the way.
    task_ = Task<void>();
    mac::System::current().defaultNotificationCenter().post(mac::Notification{changed, nullptr, {}});
}

// Works on the difference: observers of departed processes are released, those of remaining ones
// are left untouched, and only newcomers get a new one.
void ApplicationWindowDiscovery::updateObservers(const std::set<std::int32_t>& pids) {
    if (pids == observedPIDs_) return;
    observedPIDs_ = pids;
    mac::Accessibility& accessibility = mac::System::current().accessibility();
    for (auto it = observers_.begin(); it != observers_.end();) {
        if (pids.contains(it->first)) {
            ++it;
            continue;
        }
        accessibility.releaseObserver(it->second);
        it = observers_.erase(it);
    }
    for (std::int32_t pid : pids) {
        if (observers_.contains(pid)) continue;
        // Any notification only marks the cache as suspect; the next refresh after the short interval reads it.
        auto callback = [life = std::weak_ptr<ApplicationWindowDiscovery*>(life_)](
                            mac::AXObserverRef, const mac::AXUIElement&, const std::string&, void*) {
            // dirty_ belongs to the main thread, so the callback does not write it directly. The
            // lock is taken inside the posted closure because the instance may be destroyed
            // between posting and running.
            MainExecutor::current().post([life] {
                if (auto alive = life.lock()) (*alive)->dirty_ = true;
            });
        };
        mac::AXObserverRef observer;
        // A process without an observer is tried again only when the candidate set changes. Until
        // then its changes are picked up by the regular scans.
        if (accessibility.createObserver(pid, std::move(callback), &observer) != mac::AXError::success) continue;
        const mac::AXUIElement application = mac::Accessibility::createApplication(pid);
        accessibility.setMessagingTimeout(application, elementTimeout);
        for (const char* notification : observedNotifications)
            (void)accessibility.addNotification(observer, application, notification, nullptr);
        observers_.emplace(pid, observer);
    }
}

void ApplicationWindowDiscovery::removeObservers() {
    if (observers_.empty()) return;
    mac::Accessibility& accessibility = mac::System::current().accessibility();
    for (const auto& entry : observers_) accessibility.releaseObserver(entry.second);
    observers_.clear();
}

DiscoveredWindows ApplicationWindowDiscovery::scan(const std::vector<DiscoveryApplication>& applications,
                                                   const DiscoveredWindows& previous) {
    DiscoveredWindows result;
    const auto owners = ownerMap();
    mac::Accessibility& accessibility = mac::System::current().accessibility();
    for (const DiscoveryApplication& application : applications) {
        const std::int32_t pid = application.pid;
        const mac::AXUIElement applicationElement = mac::Accessibility::createApplication(pid);
        accessibility.setMessagingTimeout(applicationElement, elementTimeout);
        mac::Value windowsValue;
        std::optional<std::vector<mac::AXUIElement>> windows;
        if (accessibility.copyAttributeValue(applicationElement, "AXWindows", &windowsValue) == mac::AXError::success)
            windows = elementsOf(windowsValue);
        if (!windows) {
            result.failedPIDs.insert(pid);
            continue;
        }
        const auto focused = AXRead::value<mac::AXUIElement>(applicationElement, "AXFocusedWindow");
        const auto main = AXRead::value<mac::AXUIElement>(applicationElement, "AXMainWindow");
        const auto children =
            AXRead::value<std::vector<mac::AXUIElement>>(applicationElement, "AXChildren").value_or(
                std::vector<mac::AXUIElement>{});

        // Deduplicated by window number before anything is read; a window reported twice keeps its first place.
        std::vector<mac::AXUIElement> elements;
        std::set<std::uint32_t> seen;
        // Elements without a window number are dropped, as nothing could identify them later. If
        // the window list gives 7 and 9 and the focused window is 9 again, the result stays 7, 9.
        const auto offer = [&](const mac::AXUIElement& element) {
            const std::uint32_t id = VRNAXWindowID(element);
            if (id != 0 && seen.insert(id).second) elements.push_back(element);
        };
        for (const mac::AXUIElement& element : *windows) offer(element);
        if (focused) offer(*focused);
        if (main) offer(*main);
        for (const mac::AXUIElement& element : children) offer(element);
        // Remembered elements come last and fill in windows that the application itself did not
        // report. Unlike the others they may be stale, hence the ownership test.
        for (const AXWindowRecord& record : previous.records) {
            if (record.pid != pid) continue;
            const std::uint32_t id = VRNAXWindowID(record.element);
            if (id != 0 && ownedBy(owners, id, pid) && seen.insert(id).second) elements.push_back(record.element);
        }

        // When the focused window is modal, readWindow rejects that window itself but marks the
        // application's other windows with hasSheet, since they are blocked behind it.
        const bool modal = focused && AXRead::value<bool>(*focused, "AXModal").value_or(false);
        // The budget covers only the window readings, not the queries above. It is tested between
        // windows, so a reading already begun is finished and may overrun it.
        const double deadline = now() + applicationBudget;
        for (const mac::AXUIElement& element : elements) {
            if (now() > deadline) {
                result.failedPIDs.insert(pid);
                break;
            }
            std::optional<AXWindowRecord> record = readWindow(element, pid, application.name, focused, modal);
            if (!record) continue;
            record->applicationBundleID = application.bundleID;
            record->applicationURL = application.url;
            result.records.push_back(std::move(*record));
        }
    }
    return result;
}

std::optional<AXWindowRecord> ApplicationWindowDiscovery::readWindow(const mac::AXUIElement& element,
                                                                     std::int32_t pid, const std::string& name,
                                                                     const std::optional<mac::AXUIElement>& focused,
                                                                     bool modal) {
    // The values come back by position, and the code below addresses them by index, from 0 for the
    // role to 8 for the children. The list and those indices must change together.
    static const std::vector<std::string> attributes = {"AXRole",     "AXSubrole",    "AXTitle",
                                                        "AXPosition", "AXSize",       "AXMinimized",
                                                        "AXFullScreen", "AXModal",    "AXChildren"};
    mac::Accessibility& accessibility = mac::System::current().accessibility();
    accessibility.setMessagingTimeout(element, elementTimeout);
    mac::Array values;
    if (accessibility.copyMultipleAttributeValues(element, attributes, &values) != mac::AXError::success ||
        values.size() != attributes.size())
        return std::nullopt;

    const auto text = [&values](std::size_t index) { return values[index].asString(); };
    if (!text(0) || *text(0) != "AXWindow") return std::nullopt;
    if (!text(1) || *text(1) != "AXStandardWindow") return std::nullopt;
    // A missing or non-boolean value is not equal to true, so a window that does not report the
    // attribute passes as not modal.
    if (values[7].boolValue() == true) return std::nullopt;
    const mac::AXValue* position = values[3].asAXValue();
    const mac::AXValue* size = values[4].asAXValue();
    if (!position || !size) return std::nullopt;
    const std::optional<mac::Point> origin = mac::AXValueGetPoint(*position);
    const std::optional<mac::Size> extent = mac::AXValueGetSize(*size);
    if (!origin || !extent) return std::nullopt;
    // Written as a negated comparison so that a NaN size is rejected too; a plain "less than 100"
    // would let it through.
    if (!(extent->width >= 100) || !(extent->height >= 100)) return std::nullopt;
    if (VRNAXWindowID(element) == 0) return std::nullopt;

    std::string title = text(2) ? trimmed(*text(2)) : std::string();

    // A sheet search that cannot finish in time counts as a sheet: better to leave a window alone than to move
    // one that is waiting for an answer.
    bool sheet = false;
    // If the children cannot be read as a list of elements, no sheet is assumed. Children that do
    // not respond cost up to 0.025 s apiece, so about three of them use up the 0.075 s, and a
    // further child then makes the window count as having a sheet.
    if (const auto children = elementsOf(values[8])) {
        const double deadline = now() + sheetSearchBudget;
        for (const mac::AXUIElement& child : *children) {
            if (now() >= deadline) {
                sheet = true;
                break;
            }
            accessibility.setMessagingTimeout(child, elementTimeout);
            mac::Value role;
            if (accessibility.copyAttributeValue(child, "AXRole", &role) == mac::AXError::success && role.asString() &&
                *role.asString() == "AXSheet") {
                sheet = true;
                break;
            }
        }
    }
    // The title was trimmed before, so one made up of blanks also falls back to the application's
    // name.
    if (title.empty()) title = name;

    AXWindowRecord record;
    record.element = element;
    record.pid = pid;
    record.kind = OfficeKind::applications;
    record.title = std::move(title);
    record.frame = mac::Rect{origin->x, origin->y, extent->width, extent->height};
    record.minimized = values[5].boolValue().value_or(false);
    record.fullScreen = values[6].boolValue().value_or(false);
    record.hasSheet = sheet || modal;
    record.focused = focused && *focused == element;
    return record;
}

}  // namespace zorlan
