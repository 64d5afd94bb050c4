// Documents opened from a Finder window on a panel's desktop: the baseline kept while Finder is frontmost, the
// origin it names, and the routing job that claims and places the new windows after a document application comes
// forward.
#include "Zorlan/Finder/FinderDocumentRouter.hpp"

#include <algorithm>
#include <functional>
#include <string>
#include <utility>

#include "MacPlatform/Accessibility.hpp"
#include "MacPlatform/AppleEvents.hpp"
#include "MacPlatform/AppleScript.hpp"
#include "MacPlatform/Pointer.hpp"
#include "MacPlatform/System.hpp"
#include "Zorlan/Finder/FinderService.hpp"
#include "Zorlan/Panel/WorkspaceController.hpp"
#include "Zorlan/Panel/WorkspaceManager.hpp"
#include "ZorlanCore/FinderOpenPolicy.hpp"
#include "ZorlanCore/PanelGeometry.hpp"
#include "ZorlanCore/ZorlanExtension.hpp"
#include "ZorlanFoundation/Clock.hpp"
#include "ZorlanFoundation/Localization.hpp"
#include "ZorlanSpaces/DesktopShim.hpp"
#include "ZorlanWindowPlatform/Panel/AXRead.hpp"
#include "ZorlanWindowPlatform/Panel/DesktopSession.hpp"
#include "ZorlanWindowPlatform/Panel/SpaceTransferService.hpp"
#include "ZorlanWindowPlatform/Panel/WindowCatalog.hpp"
#include "ZorlanWindowPlatform/Panel/WindowFrameMutation.hpp"
#include "ZorlanWindowPlatform/Panel/WindowSpacePlacement.hpp"

namespace zorlan {

namespace {

constexpr const char* finderBundleID = "com.apple.finder";

// Capture times, the activation window and a job's deadline are all compared on this one clock.
double uptime() {
    return Clock::current().uptime();
}

// The window's desktop when it is on exactly one ordinary desktop.
std::optional<std::uint64_t> ordinaryDesktop(std::uint32_t windowID) {
    const auto spaces = SpaceTransferService::spaces(windowID);
    // Repeats collapse in the set: spaces 5 and 5 give desktop 5, while 5 and 7, or an empty list,
    // give none.
    const std::set<std::uint64_t> distinct(spaces.begin(), spaces.end());
    if (distinct.size() != 1 || VRNSpaceType(*distinct.begin()) != 0) return std::nullopt;
    return *distinct.begin();
}

// Callers read an empty result as a failed listing, since an empty baseline would make every open
// window look new.
std::set<std::uint32_t> allWindowNumbers() {
    std::set<std::uint32_t> numbers;
    for (const auto& window : WindowCatalog::windows(false)) numbers.insert(window.id);
    return numbers;
}

bool contains(const std::vector<OfficeKind>& kinds, OfficeKind kind) {
    return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
}

// The frame of a screen in window-server coordinates.
mac::Rect quartzScreenFrame(const mac::Screen& screen) {
    return WorkspaceLayout::quartzFrame(screen.frame, WorkspaceController::primaryScreenTop());
}

OperationNotice routerNotice(const char* title, const char* detail) {
    return OperationNotice{
        .id = Uuid::random(),
        .title = L(title),
        .detail = L(detail),
        .warning = true,
        .needsAutomation = false,
    };
}

}  // namespace

// ---- Finder's selection ----

const std::string& FinderSelectionReader::script() {
    // The try block sits inside the loop, so a selected item that cannot be turned into an alias
    // is left out and the others are still returned. With nothing selected the result is an empty
    // list.
    static const std::string text =
        "tell application id \"com.apple.finder\"\n"
        "    set zorlanPaths to {}\n"
        "    set zorlanSelection to (get selection)\n"
        "    repeat with zorlanItem in zorlanSelection\n"
        "        try\n"
        "            set end of zorlanPaths to POSIX path of (zorlanItem as alias)\n"
        "        end try\n"
        "    end repeat\n"
        "    return zorlanPaths\n"
        "end tell";
    return text;
}

// Every failure, from a missing permission to a script error, comes back as an empty list, which
// route treats like an empty selection: it ends without touching a window.
std::vector<std::string> FinderSelectionReader::readNow() {
    const mac::AEDescriptor target = mac::applicationTarget(finderBundleID);
    if (!target.isValid()) return {};
    auto& system = mac::System::current();
    // Only a decision the user made already counts: a prompt here would come out of nowhere for them.
    if (system.appleEvents().determinePermissionToAutomate(target, mac::typeWildCard, mac::typeWildCard, false) != 0)
        return {};
    const auto outcome = system.appleScript().run(script());
    if (!outcome || outcome->failed || !outcome->result.isValid()) return {};
    return pathsFrom(outcome->result);
}

std::vector<std::string> FinderSelectionReader::pathsFrom(const mac::AEDescriptor& result) {
    if (result.descriptorType() != mac::fourCC("list")) return {};
    std::vector<std::string> paths;
    const std::size_t count = result.numberOfItems();
    // Apple event lists count from 1, so the loop includes `count` itself; with two items it reads
    // 1 and 2. An item without a text value is skipped.
    for (std::size_t index = 1; index <= count; ++index) {
        const auto item = result.atIndex(index);
        if (!item) continue;
        if (auto text = item->stringValue()) paths.push_back(std::move(*text));
    }
    return paths;
}

// Runs the script on the reader's queue, so the caller is suspended and not blocked while Finder
// answers.
Task<std::vector<std::string>> FinderSelectionReader::paths() {
    auto paths = co_await runOn(queue_, [](const CancellationView&) { return readNow(); });
    co_return paths;
}

// ---- The router ----

std::shared_ptr<FinderDocumentRouter> FinderDocumentRouter::make(std::weak_ptr<WorkspaceManager> manager,
                                                                 OfficeWindowService::Sources office) {
    return std::shared_ptr<FinderDocumentRouter>(new FinderDocumentRouter(std::move(manager), std::move(office)));
}

FinderDocumentRouter::FinderDocumentRouter(std::weak_ptr<WorkspaceManager> manager, OfficeWindowService::Sources office)
    : manager_(std::move(manager)), reader_(std::make_shared<FinderSelectionReader>()), office_(std::move(office)) {}

FinderDocumentRouter::~FinderDocumentRouter() {
    // The router may be destroyed when no main executor is left, and then there is no timer to
    // cancel.
    if (timer_ && MainExecutor::hasCurrent()) MainExecutor::current().cancel(*timer_);
    if (observer_ && observerCenter_) observerCenter_->removeObserver(*observer_);
}

// Finished jobs stay in the map until their process is activated again or cancelJobs empties it,
// so the map's size would count too many.
std::size_t FinderDocumentRouter::runningJobs() const {
    return static_cast<std::size_t>(
        std::count_if(jobs_.begin(), jobs_.end(), [](const auto& entry) { return entry.second.isRunning(); }));
}

// A set timer_ marks the router as started, so a second call changes nothing; stop clears it and
// allows a new start. The direct capture at the end gives a baseline without waiting for the first
// timer tick.
void FinderDocumentRouter::start() {
    if (timer_) return;
    const std::weak_ptr<FinderDocumentRouter> weak = weak_from_this();
    observerCenter_ = &mac::System::current().workspace().notificationCenter();
    observer_ = observerCenter_->addObserver(mac::NSWorkspaceDidActivateApplicationNotification,
                                             [weak](const mac::Notification& notification) {
                                                 if (!notification.application) return;
                                                 if (const auto self = weak.lock())
                                                     self->activated(notification.application);
                                             });
    timer_ = MainExecutor::current().scheduleRepeating(captureInterval, [weak] {
        if (const auto self = weak.lock()) self->captureFinderBaseline(false);
    });
    captureFinderBaseline(false);
}

// The timer and the observer go first, so that no new capture or job can start while the jobs are
// cancelled and the state is cleared.
void FinderDocumentRouter::stop() {
    if (timer_) MainExecutor::current().cancel(*timer_);
    timer_.reset();
    if (observer_ && observerCenter_) observerCenter_->removeObserver(*observer_);
    observer_.reset();
    observerCenter_ = nullptr;
    cancelJobs();
    office_.stopObserving();
    forget();
}

void FinderDocumentRouter::forget() {
    baseline_.clear();
    // With this value the age test in activated fails until the next capture.
    baselineAt_ = distantPast;
    recentSnapshots_.clear();
    baselineFinderID_.reset();
    capturedOrigin_.reset();
}

void FinderDocumentRouter::cancelJobs() {
    // Emptied before the tasks hear of it: a job that ends at once must not find the map half-destroyed.
    auto jobs = std::move(jobs_);
    jobs_.clear();
    for (auto& [pid, job] : jobs) job.cancel();
}

// No value can mean missing trust or no focused Finder window. The checks in activated and route
// therefore reject only a different window, not an absent one.
std::optional<FinderDocumentRouter::FocusedFinder> FinderDocumentRouter::focusedFinderWindow() const {
    // Without trust the probe of the focused application stands in for it, with a short time-out.
    if (!office_.isTrusted()) return std::nullopt;
    const auto focused = FinderService::focusedWindow();
    if (!focused) return std::nullopt;
    return FocusedFinder{focused->id, focused->frame};
}

// Refreshes what was open before a launch, from the timer and whenever Finder comes forward. With
// `reset` the earlier snapshots are dropped, so that windows opened since Finder was last in front
// do not count as new.
void FinderDocumentRouter::captureFinderBaseline(bool reset) {
    if (!DesktopSession::isUnlocked()) {
        forget();
        cancelJobs();
        return;
    }
    const auto front = mac::System::current().workspace().frontmostApplication();
    if (!front) return;
    const auto bundle = front->bundleIdentifier();
    // With another application in front the last baseline is left as it is: activated needs
    // exactly that state to judge the launch that brought the application forward.
    if (!bundle || *bundle != finderBundleID || !office_.isTrusted()) return;

    const auto focused = focusedFinderWindow();
    const std::optional<std::uint32_t> focusedID = focused ? std::optional(focused->id) : std::nullopt;
    const double now = uptime();
    // Compares with the previous Finder window and capture time, so it has to run before both are
    // overwritten. Snapshots taken for another window or after a long gap say nothing about this
    // launch.
    if (reset || focusedID != baselineFinderID_ || now - baselineAt_ > activationWindow) recentSnapshots_.clear();
    baselineFinderID_ = focusedID;

    const auto numbers = allWindowNumbers();
    if (numbers.empty()) {
        forget();
        return;
    }
    recentSnapshots_.emplace_back(now, numbers);
    // The snapshot just added has age zero and stays, so the front() below has an element to read.
    std::erase_if(recentSnapshots_, [&](const auto& snapshot) { return now - snapshot.first > snapshotWindow; });
    // The oldest capture of the last moments: a window that came up just before the activation was noticed is
    // then still new.
    baseline_ = recentSnapshots_.front().second;
    baselineAt_ = now;
    // Comes last because finderOrigin copies the baseline and the Finder window set above.
    capturedOrigin_ = finderOrigin();
}

// Links the focused Finder window to a panel step by step: its one ordinary desktop, the instance
// registered as that desktop's occupant, that instance's panel and the panel's screen. A missing
// link gives no origin, and so does a Finder window that does not belong to the panel's screen,
// even on the same desktop.
std::optional<FinderDocumentRouter::Origin> FinderDocumentRouter::finderOrigin() {
    const auto focused = focusedFinderWindow();
    if (!focused) return std::nullopt;
    const auto space = ordinaryDesktop(focused->id);
    if (!space) return std::nullopt;
    const auto manager = manager_.lock();
    if (!manager || !manager->collectionContextValid()) return std::nullopt;
    const auto occupant = manager->registry.occupant(*space);
    if (!occupant) return std::nullopt;
    const auto found = manager->controllers.find(*occupant);
    if (found == manager->controllers.end()) return std::nullopt;
    const auto& controller = found->second;
    if (!controller->panel) return std::nullopt;
    const auto screen = controller->panel->screen();
    if (!screen) return std::nullopt;
    if (!WorkspaceLayout::belongsToScreen(focused->frame, quartzScreenFrame(*screen))) return std::nullopt;
    // The focus can change between the caller's reading and this one. The stored baseline then
    // belongs to another window, and a fresh listing takes its place.
    auto baseline = baselineFinderID_ == focused->id ? baseline_ : allWindowNumbers();
    if (baseline.empty()) return std::nullopt;
    return Origin{
        .instanceID = *occupant,
        .panelID = controller->panel->windowNumber(),
        .panelFrame = controller->panel->frame(),
        .finderID = focused->id,
        .spaceID = *space,
        .displayID = WorkspaceController::displayID(*screen),
        .baseline = std::move(baseline),
    };
}

// Asks everything again on each call, because a job waits several times and the panel, its screen
// or the desktops can change in between. A null result means that the origin no longer holds.
std::shared_ptr<WorkspaceController> FinderDocumentRouter::validController(const Origin& origin) const {
    if (!DesktopSession::isUnlocked()) return nullptr;
    const auto manager = manager_.lock();
    if (!manager) return nullptr;
    const auto found = manager->controllers.find(origin.instanceID);
    if (found == manager->controllers.end()) return nullptr;
    const auto controller = found->second;
    if (!manager->validate(*controller)) return nullptr;
    if (controller->mutatingDocuments() || *controller->resizingPanel) return nullptr;
    if (!controller->panel || controller->panel->windowNumber() != origin.panelID) return nullptr;
    // Frames are compared with a tolerance, so a tiny difference does not end a job while a real
    // move or resize does.
    if (!WorkspaceLayout::approximatelyEqual(controller->panel->frame(), origin.panelFrame, panelTolerance))
        return nullptr;
    const auto screen = controller->panel->screen();
    if (!screen || WorkspaceController::displayID(*screen) != origin.displayID) return nullptr;
    const auto panelSpace = ordinaryDesktop(origin.panelID);
    // No desktop compares unequal to the stored one, so from here panelSpace has a value, and a
    // Finder window without a single ordinary desktop fails the next test.
    if (panelSpace != origin.spaceID) return nullptr;
    if (ordinaryDesktop(origin.finderID) != panelSpace) return nullptr;
    return controller;
}

// Finder coming forward ends the running jobs and starts a new baseline. Another application
// starts a job only when the last capture is recent, its origin still holds and the panel has one
// of that application's kinds enabled.
void FinderDocumentRouter::activated(const mac::RunningApplicationRef& application) {
    const auto bundle = application->bundleIdentifier();
    if (bundle == finderBundleID) {
        cancelJobs();
        captureFinderBaseline(true);
        return;
    }
    if (!DesktopSession::isUnlocked() || !VRNSpacesAvailable()) return;
    if (!(uptime() - baselineAt_ < activationWindow)) return;
    if (baseline_.empty() || !bundle || !capturedOrigin_) return;
    // A copy, since a later capture may replace capturedOrigin_ while the job still works with the
    // origin of its own launch.
    const Origin origin = *capturedOrigin_;
    const auto controller = validController(origin);
    if (!controller) return;
    if (const auto focused = focusedFinderWindow(); focused && focused->id != origin.finderID) return;

    std::vector<OfficeKind> kinds;
    // Collects all enabled kinds that share the application's bundle identifier; the Sublime kind
    // also needs its extension switched on.
    for (const OfficeKind kind : controller->enabledKinds()) {
        if (bundleID(kind) != *bundle) continue;
        if (kind == OfficeKind::sublime &&
            !controller->extensionSettings.preferences->isEnabled(ZorlanExtension::sublimeTabs))
            continue;
        kinds.push_back(kind);
    }
    if (kinds.empty()) return;

    const std::int32_t pid = application->processIdentifier();
    // Replacing the entry cancels the job an earlier activation of the same application started.
    jobs_[pid] = ScopedTask(spawn(route(weak_from_this(), origin, std::move(kinds), pid), "FinderDocumentRouter"));
}

// Reads Finder's selection once, then looks at the application's windows pass after pass until
// each selected path is dealt with, the time is up, the job is cancelled or the origin stops being
// valid. The router is locked only between waits, so a sleeping job does not keep it alive.
Task<void> FinderDocumentRouter::route(std::weak_ptr<FinderDocumentRouter> weak, Origin origin,
                                       std::vector<OfficeKind> kinds, std::int32_t pid) {
    std::shared_ptr<FinderSelectionReader> reader;
    std::weak_ptr<WorkspaceManager> owner;
    {
        const auto self = weak.lock();
        if (!self) co_return;
        // The reader is held on its own, so its queue outlives the wait even if the router does
        // not.
        reader = self->reader_;
        owner = self->manager_;
    }
    const auto paths = co_await reader->paths();
    std::set<std::string> selected;
    // Canonical on both sides: window paths go through the same function before they are looked up
    // here.
    for (const auto& path : paths) selected.insert(FinderOpenPolicy::canonicalPath(path));
    if (isCancelled() || selected.empty()) co_return;
    {
        // Finder's answer took time, so the origin and the focused window are checked once more
        // before work begins.
        const auto self = weak.lock();
        if (!self || !self->validController(origin)) co_return;
        if (const auto focused = self->focusedFinderWindow(); focused && focused->id != origin.finderID) co_return;
        self->logger_.notice("Finder launch captured instance=" + std::to_string(origin.instanceID) +
                             " files=" + std::to_string(selected.size()));
    }

    std::set<std::string> handledPaths;
    std::set<std::uint32_t> handledWindows;
    const double deadline = uptime() + jobDuration;
    while (true) {
        if (!(uptime() < deadline) || isCancelled()) co_return;
        std::shared_ptr<WorkspaceController> controller;
        std::vector<AXWindowRecord> kept;
        bool complete = false;
        {
            const auto self = weak.lock();
            if (!self) co_return;
            controller = self->validController(origin);
            if (!controller) co_return;
            // Keeps the windows of the activated process alone; a Sublime view counts only while
            // it is the active one.
            for (auto& record : self->office_.records(kinds))
                if (record.pid == pid && (!record.sublimeView || record.sublimeView->active))
                    kept.push_back(std::move(record));
            complete = self->office_.snapshotComplete();
        }

        // An incomplete snapshot is not acted on: the loop is skipped and the next pass takes a
        // new one.
        for (std::size_t index = 0; complete && index < kept.size(); ++index) {
            const AXWindowRecord& record = kept[index];
            const std::uint32_t id = VRNAXWindowID(record.element);
            if (id == 0 || handledWindows.contains(id)) continue;
            const auto path = AXRead::documentPath(record.element);
            // A window that does not name its document yet is not marked as handled, so a later
            // pass looks at it again.
            if (!path) continue;
            // Asked for each window, because placing an earlier one waits and the settings can
            // change meanwhile.
            if (!contains(controller->enabledKinds(), record.kind)) continue;
            const std::string canonical = FinderOpenPolicy::canonicalPath(*path);

            // Open before Finder asked: never moved; the user hears of it only when it stays out of sight.
            if (origin.baseline.contains(id) && selected.contains(canonical)) {
                handledWindows.insert(id);
                // Counts the path as done, or the job would keep looking for a new window until
                // its deadline.
                handledPaths.insert(canonical);
                const auto screen = controller->panel ? controller->panel->screen() : nullptr;
                const bool inPlace = ordinaryDesktop(id) == origin.spaceID && screen &&
                                     WorkspaceLayout::belongsToScreen(record.frame, quartzScreenFrame(*screen));
                if (!inPlace)
                    controller->operationNotice =
                        routerNotice("Документ использует открытое окно",
                                     "Оно осталось на прежнем столе. Его можно перенести через Mission Control.");
                continue;
            }
            // A window that fails here stays unhandled and is judged again in the next pass, for
            // example after its sheet has closed.
            if (!FinderOpenPolicy::matches(id, origin.baseline, *path, selected, record.minimized, record.fullScreen,
                                           record.hasSheet))
                continue;

            // Claiming.
            std::weak_ptr<WorkspaceController> claimant;
            mac::Rect target;
            {
                const auto self = weak.lock();
                if (!self) co_return;
                const auto manager = owner.lock();
                // Until the claim succeeds, each obstacle skips the window without marking it, so
                // the next pass can try again.
                if (!manager) continue;
                const auto valid = self->validController(origin);
                if (!valid) continue;
                const auto frame = valid->finderOpenTargetFrame();
                if (!frame) continue;
                const auto registered = manager->controllers.find(valid->instanceID);
                if (registered == manager->controllers.end() || registered->second != valid) continue;
                if (!manager->collectionContextValid() || valid->mutatingDocuments()) continue;
                if (!contains(valid->enabledKinds(), record.kind) || !ordinaryDesktop(id)) continue;
                if (!manager->registry.claimFinderOpen(id, origin.baseline, valid->group(id, record.kind),
                                                       valid->instanceID))
                    continue;
                // Kept weakly, and the target frame by value, for use after the wait below.
                claimant = valid;
                target = *frame;
            }
            // Marked before the outcome is known: a window gets one placement attempt per job,
            // even if it fails.
            handledWindows.insert(id);
            auto placing = place(weak, record, id, origin, target, *path);
            const bool placed = co_await std::move(placing);
            // The claim lasts only while the window is placed, whatever came of it.
            if (const auto manager = owner.lock())
                if (const auto holder = claimant.lock()) manager->release(id, *holder);

            const auto self = weak.lock();
            if (!self) co_return;
            if (!placed) {
                // A cancelled job stays silent; a real failure is reported only while the panel is
                // still the one the launch came from.
                if (isCancelled()) co_return;
                if (const auto valid = self->validController(origin))
                    valid->operationNotice = routerNotice("Не удалось разместить документ",
                                                          "Перенесите окно на стол Zorlan через Mission Control.");
                continue;
            }
            const auto front = mac::System::current().workspace().frontmostApplication();
            // If the user has gone to another application or the window has left the desktop by
            // now, it stays placed but is not brought forward.
            if (front && front->processIdentifier() == record.pid && self->validController(origin) &&
                ordinaryDesktop(id) == origin.spaceID) {
                auto& accessibility = mac::System::current().accessibility();
                const mac::AXUIElement application = mac::Accessibility::createApplication(record.pid);
                accessibility.setMessagingTimeout(application, OfficeWindowService::activationTimeout);
                accessibility.setAttributeValue(record.element, "AXMain", true);
                accessibility.setAttributeValue(application, "AXFocusedWindow", record.element);
                accessibility.performAction(record.element, "AXRaise");
            }
            handledPaths.insert(canonical);
            if (const auto holder = claimant.lock()) holder->refresh();
            self->logger_.notice("New document placed instance=" + std::to_string(origin.instanceID) +
                                 " window=" + std::to_string(id) + " space=" + std::to_string(origin.spaceID));
        }

        // Both sets are sorted, as std::includes requires. With a and b selected, having handled
        // only a leads to another pass; having handled both ends the job.
        if (std::includes(handledPaths.begin(), handledPaths.end(), selected.begin(), selected.end())) co_return;
        const bool slept = co_await sleepFor(passPause);
        if (!slept) co_return;
    }
}

// Hands the move to WindowSpacePlacement with two functions: one sets the frame, the other tells
// whether the window, its document and the origin are still those of the claim. Both copy what
// they need and lock the router only when asked.
Task<bool> FinderDocumentRouter::place(std::weak_ptr<FinderDocumentRouter> weak, AXWindowRecord record,
                                       std::uint32_t id, Origin origin, mac::Rect frame, std::string path) {
    // Taken here, in the job's own task, so the check below follows this job's cancellation
    // wherever it is called.
    const CancellationView cancellation = currentCancellation();
    const std::string canonical = FinderOpenPolicy::canonicalPath(path);
    std::function<bool()> setFrame = [record, frame] { return WindowFrameMutation::setFrame(frame, record.element); };
    std::function<bool()> contextValid = [weak, record, id, origin, canonical, cancellation] {
        if (cancellation.isCancelled()) return false;
        // A window dragged by the user is theirs until the button comes up; placing it now would fight them.
        if (mac::System::current().pointer().pressedMouseButtons() != 0) return false;
        const auto self = weak.lock();
        if (!self) return false;
        const auto controller = self->validController(origin);
        if (!controller || !contains(controller->enabledKinds(), record.kind)) return false;
        if (self->office_.hasModalWindow(record.kind)) return false;
        // The element has to answer with the claimed number still; zero means that it has no
        // window number to compare.
        const std::uint32_t current = VRNAXWindowID(record.element);
        if (current == 0 || current != id) return false;
        mac::Value role;
        // Only an invalid element rejects the window here: the role itself is not used, and other
        // errors let the check go on.
        if (mac::System::current().accessibility().copyAttributeValue(record.element, "AXRole", &role) ==
            mac::AXError::invalidUIElement)
            return false;
        const auto shown = AXRead::documentPath(record.element);
        if (!shown || FinderOpenPolicy::canonicalPath(*shown) != canonical) return false;
        // Compared with true explicitly, so an attribute that cannot be read does not count as
        // minimised; the full-screen test works the same way.
        if (AXRead::value<bool>(record.element, "AXMinimized") == true) return false;
        return AXRead::value<bool>(record.element, "AXFullScreen") != true;
    };
    auto placing = WindowSpacePlacement::place(id, origin.spaceID, std::move(setFrame), std::move(contextValid));
    const bool placed = co_await std::move(placing);
    co_return placed;
}

}  // namespace zorlan
