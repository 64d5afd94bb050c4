// The applications, Accessibility and the window list of the simulated Mac.

#include <algorithm>
#include <cmath>
#include <set>
#include <stdexcept>

#include "MacPlatform/OwnWindowContent.hpp"
#include "MacPlatform/Simulated/SimulatedFinder.hpp"
#include "MacPlatform/Simulated/SimulatedMac.hpp"
#include "MacPlatform/Simulated/SimulatedPermissions.hpp"
#include "MacPlatform/Simulated/SimulatedScreenCapture.hpp"
#include "ZorlanFoundation/Clock.hpp"
#include "ZorlanFoundation/MainExecutor.hpp"

namespace mac {

namespace {

// In seconds; applies when neither the reference nor the system-wide element has a time-out of its
// own.
constexpr double kDefaultMessagingTimeout = 6.0;

// An own window's content as its elements, depth first, each naming its parent's index (none: the window).
struct FlatOwnElement {
    // Points into the content passed to flattenOwnContent, which therefore has to outlive the flat
    // list.
    const OwnWindowElement* element;
    std::optional<std::size_t> parent;
};

// A parent is appended before its children, so a parent's index is always smaller than theirs. A
// with children B and C, followed by D, gives A (none), B (0), C (0), D (none).
void flattenOwnContent(const std::vector<OwnWindowElement>& elements, std::optional<std::size_t> parent,
                       std::vector<FlatOwnElement>& flat) {
    for (const OwnWindowElement& element : elements) {
        flat.push_back({&element, parent});
        // The size is read before the recursive call appends anything, so it gives the index of
        // the element just added.
        flattenOwnContent(element.children, flat.size() - 1, flat);
    }
}

// Puts the provider's answer into the window's elements. An answer that matches what is there keeps the elements
// and their identities, as unchanged views keep theirs; any change makes them anew.
void syncOwnContent(SimWindow& window, const std::vector<OwnWindowElement>& content, std::uint64_t& nextObject) {
    std::vector<FlatOwnElement> flat;
    flattenOwnContent(content, std::nullopt, flat);
    // A missing identifier and one that is not text both read as empty, matching content elements
    // that have none.
    const auto identifierOf = [](const SimChild& child) -> std::string {
        const auto found = child.attributes.find("AXIdentifier");
        return found != child.attributes.end() && found->second.asString() ? *found->second.asString() : "";
    };
    // Comparing the counts first makes the index lookups below valid: with equal sizes each parent
    // index also exists in window.children.
    bool same = flat.size() == window.children.size();
    for (std::size_t i = 0; same && i < flat.size(); ++i) {
        const SimChild& child = window.children[i];
        // The flat list names parents by index, the window's elements by object number with 0 for
        // the window, so the index is translated before comparing.
        const std::uint64_t parent = flat[i].parent ? window.children[*flat[i].parent].object : 0;
        same = child.role == flat[i].element->role && identifierOf(child) == flat[i].element->identifier &&
               child.frame == flat[i].element->frame && child.parent == parent;
    }
    if (same) return;
    window.children.clear();
    for (const FlatOwnElement& entry : flat) {
        SimChild child;
        // New object numbers make references to the former elements stop resolving, as references
        // to views that were replaced do.
        child.object = nextObject++;
        child.role = entry.element->role;
        child.frame = entry.element->frame;
        if (!entry.element->identifier.empty()) child.attributes["AXIdentifier"] = entry.element->identifier;
        // The parent is already in window.children with its number assigned, because parents come
        // first in the flat list.
        child.parent = entry.parent ? window.children[*entry.parent].object : 0;
        window.children.push_back(std::move(child));
    }
}

// addNotification refuses names outside this set. The transparent comparison lets it look up a
// string_view without building a string.
const std::set<std::string, std::less<>> kKnownNotifications = {
    "AXWindowCreated",        "AXFocusedWindowChanged",   "AXApplicationHidden",
    "AXApplicationShown",     "AXSheetCreated",           "AXWindowMoved",
    "AXWindowResized",        "AXUIElementDestroyed",     "AXWindowMiniaturized",
    "AXWindowDeminiaturized", "AXTitleChanged",           "AXMainWindowChanged",
    "AXApplicationActivated", "AXApplicationDeactivated",
};

// The time base for delayed window writes: writeAttribute stores a due time from it and
// settleWrites compares against it.
double applicationClockNow() {
    return zorlan::Clock::current().uptime();
}

// An unanswered request costs the caller its whole time-out; on a virtual clock that time passes at once.
void waitOut(double seconds) {
    // With a clock that is not virtual nothing is waited for, so the call returns its result
    // without delay.
    if (auto* clock = dynamic_cast<zorlan::VirtualClock*>(&zorlan::Clock::current())) clock->advance(seconds);
}

Array elementsOf(const std::vector<AXUIElement>& elements) {
    Array array;
    for (const AXUIElement& element : elements) array.emplace_back(element);
    return array;
}

}  // namespace

// ---- The area objects ----

class SimulatedMac::SimRunningApplication final : public RunningApplication {
public:
    // The serial identifies the application, not the pid: after a termination another application
    // may get the same pid but has a new serial. Objects handed out earlier thus keep describing
    // the application they were made for.
    SimRunningApplication(SimulatedMac& mac, std::uint64_t serial, std::int32_t pid)
        : mac_(mac), serial_(serial), pid_(pid) {}

    std::int32_t processIdentifier() const override { return pid_; }
    std::optional<std::string> bundleIdentifier() const override {
        return read([](const SimApplication& a) { return a.bundleIdentifier; }, std::optional<std::string>{});
    }
    std::optional<std::string> bundleURL() const override {
        return read([](const SimApplication& a) { return a.bundleURL; }, std::optional<std::string>{});
    }
    std::optional<std::string> localizedName() const override {
        return read([](const SimApplication& a) { return a.name; }, std::optional<std::string>{});
    }
    std::optional<double> launchDate() const override {
        return read([](const SimApplication& a) { return std::optional<double>(a.launchDate); },
                    std::optional<double>{});
    }
    bool isTerminated() const override {
        // Terminated applications keep their record, so the flag answers here; the fallback covers
        // a serial without a record.
        return read([](const SimApplication& a) { return a.terminated; }, true);
    }
    bool isHidden() const override {
        return read([](const SimApplication& a) { return a.hidden && !a.terminated; }, false);
    }
    bool isActive() const override {
        // Compares pids only after the record has proved to be running, so an ended application
        // does not count as active when a successor with its pid is in front.
        std::lock_guard lock(mac_.mutex_);
        const SimApplication* app = record();
        return app && !app->terminated && mac_.frontmostPID_ == pid_;
    }
    ActivationPolicy activationPolicy() const override {
        return read([](const SimApplication& a) { return a.activationPolicy; }, ActivationPolicy::prohibited);
    }
    // A request, answered at once; the application comes to the front on a later main-executor turn. From
    // macOS 14 a program that is not in front cannot hand the focus to another application this way, nor take it
    // for itself, unless the person's latest input went to the program (a menu item chosen, its status item or a
    // window of its own clicked): the request is refused. (Whether the platform then answers false is not known;
    // the refusal answers false, as a scripted one always has.)
    bool activate(std::uint32_t) override {
        {
            // The lock covers the decision alone. Bringing the application forward sends
            // notifications and must run after it is released.
            std::lock_guard lock(mac_.mutex_);
            const SimApplication* app = record();
            if (!app || app->terminated || app->refusesActivation) return false;
            // Being in front means the program itself, which may hand the focus on, or the target,
            // for which nothing changes.
            const bool inFront = mac_.frontmostPID_ == mac_.ownPID_ || mac_.frontmostPID_ == pid_;
            const bool askedByUser = pid_ == mac_.ownPID_ && mac_.userAddressedPID_ == mac_.ownPID_;
            // With version 14, another application in front and a request for a third, the answer
            // is false; under version 13 the same request goes through.
            if (mac_.osVersion_.majorVersion >= 14 && !inFront && !askedByUser) return false;
        }
        // Captures the pid and serial by value because this object may be gone when the task runs;
        // the simulated Mac is captured by reference and must still exist then.
        auto land = [&mac = mac_, serial = serial_, pid = pid_] {
            bool program = false;
            {
                std::lock_guard lock(mac.mutex_);
                const SimApplication* app = mac.findApplication(pid);
                // The application may have ended since the request, and its pid may belong to a
                // new one. Either way nothing is brought forward, although the request has already
                // answered true.
                if (!app || app->serial != serial) return;
                program = pid == mac.ownPID_;
            }
            mac.setFrontmostApplication(pid);
            // The program in front brings its key window with it, onto the screen from another desktop if need be.
            if (program) mac.bringOwnKeyWindowIntoView();
        };
        // Without a main executor there is no later turn, so the change happens before activate
        // returns.
        if (zorlan::MainExecutor::hasCurrent())
            zorlan::MainExecutor::current().post(std::move(land));
        else
            land();
        return true;
    }
    bool unhide() override { return setHidden(false); }
    bool hide() override { return setHidden(true); }

private:
    bool setHidden(bool hidden) {
        {
            std::lock_guard lock(mac_.mutex_);
            const SimApplication* app = record();
            // Checked here because setApplicationHidden throws for a pid that is not running,
            // while this interface answers false.
            if (!app || app->terminated) return false;
        }
        mac_.setApplicationHidden(pid_, hidden);
        return true;
    }
    // Expects the caller to hold the lock. Ended applications are found as well, so callers that
    // need a running one test terminated themselves.
    const SimApplication* record() const {
        for (const SimApplication& app : mac_.applications_)
            if (app.serial == serial_) return &app;
        return nullptr;
    }
    // Runs f on the record under the lock and returns its result by value, so nothing handed out
    // refers to a record that may change.
    template <typename F, typename R>
    R read(F f, R fallback) const {
        std::lock_guard lock(mac_.mutex_);
        const SimApplication* app = record();
        return app ? f(*app) : fallback;
    }

    SimulatedMac& mac_;
    std::uint64_t serial_;
    std::int32_t pid_;
};

class SimulatedMac::SimAccessibility final : public Accessibility {
public:
    explicit SimAccessibility(SimulatedMac& mac) : mac_(mac) {}

    bool isProcessTrusted() override {
        std::lock_guard lock(mac_.mutex_);
        return mac_.accessibilityTrusted_;
    }
    bool isProcessTrustedWithOptions(bool prompt) override {
        std::lock_guard lock(mac_.mutex_);
        // Counts the prompts a user would have seen: asking with the prompt option while trusted
        // shows none.
        if (prompt && !mac_.accessibilityTrusted_) ++mac_.trustPrompts_;
        return mac_.accessibilityTrusted_;
    }
    AXError copyAttributeValue(const AXUIElement& element, std::string_view attribute, Value* value) override {
        return mac_.readAttribute(element, attribute, value);
    }
    AXError copyMultipleAttributeValues(const AXUIElement& element, std::span<const std::string> attributes,
                                        Array* values) override {
        Array result;
        {
            std::lock_guard lock(mac_.mutex_);
            ElementTarget target;
            // The whole batch enters once, so a slow application costs its latency one time
            // however many attributes are asked for.
            if (const AXError error = mac_.enterCall(element, &target); error != AXError::success) return error;
            for (const std::string& attribute : attributes) {
                // A window that vanishes part-way leaves the rest of the entries invalid.
                if (target.kind == ElementTarget::Kind::window) target = mac_.resolve(element);
                Value value;
                // A failed attribute becomes an error value in its place, so the result has one
                // entry for each name, in the same order, and the call as a whole succeeds.
                const AXError error = mac_.readAttributeLocked(element, target, attribute, &value);
                if (error == AXError::success)
                    result.push_back(std::move(value));
                else
                    result.emplace_back(AXValue{error});
            }
        }
        // Reading can destroy a window that is set to vanish, which queues a notification; it is
        // sent once the lock is released.
        mac_.flushNotifications();
        if (values) *values = std::move(result);
        return AXError::success;
    }
    AXError getAttributeValueCount(const AXUIElement& element, std::string_view attribute,
                                   std::int64_t* count) override {
        Value value;
        // Reads the full value, so counting goes through the same delays and scripted errors, and
        // lowers a vanishing window's counter, just as a read does.
        const AXError error = mac_.readAttribute(element, attribute, &value);
        if (error != AXError::success) return error;
        const Array* array = value.asArray();
        if (!array) return AXError::illegalArgument;
        if (count) *count = static_cast<std::int64_t>(array->size());
        return AXError::success;
    }
    AXError copyAttributeValues(const AXUIElement& element, std::string_view attribute, std::int64_t index,
                                std::int64_t maxValues, Array* values) override {
        Value value;
        const AXError error = mac_.readAttribute(element, attribute, &value);
        if (error != AXError::success) return error;
        const Array* array = value.asArray();
        if (!array || index < 0 || maxValues < 0) return AXError::illegalArgument;
        const auto size = static_cast<std::int64_t>(array->size());
        // The range is cut to what exists: of 5 values, index 3 with at most 10 gives the last 2.
        // An index past the end gives an empty array and success, not an error.
        const std::int64_t begin = std::min(index, size);
        const std::int64_t end = std::min(size, begin + maxValues);
        if (values) *values = Array(array->begin() + begin, array->begin() + end);
        return AXError::success;
    }
    AXError isAttributeSettable(const AXUIElement& element, std::string_view attribute, bool* settable) override {
        return mac_.settable(element, attribute, settable);
    }
    AXError copyElementAtPosition(const AXUIElement& application, float x, float y, AXUIElement* element) override {
        return mac_.elementAtPosition(application, Point{x, y}, element);
    }
    AXError setAttributeValue(const AXUIElement& element, std::string_view attribute, const Value& value) override {
        return mac_.writeAttribute(element, attribute, value);
    }
    AXError performAction(const AXUIElement& element, std::string_view action) override {
        return mac_.action(element, action);
    }
    AXError setMessagingTimeout(const AXUIElement& element, float seconds) override {
        // Refuses NaN and infinity along with negative values; enterCall compares latencies with
        // this number, and an infinite one would let an unresponsive application pass as
        // answering.
        if (!std::isfinite(seconds) || seconds < 0) return AXError::illegalArgument;
        std::lock_guard lock(mac_.mutex_);
        // The system-wide element carries the default for references without their own setting;
        // setting it to 0 brings back the built-in default.
        if (element == createSystemWide()) {
            mac_.globalTimeout_ = seconds;
            return AXError::success;
        }
        // Only resolves the element and does not go through enterCall, so setting a time-out on an
        // unresponsive application costs no waiting.
        if (mac_.resolve(element).kind == ElementTarget::Kind::none) return AXError::invalidUIElement;
        // The setting belongs to this reference: other handles of the same element, even of the application
        // element, keep theirs.
        if (seconds == 0)
            mac_.timeouts_.erase(element.handle);
        else
            mac_.timeouts_[element.handle] = {seconds, ++mac_.timeoutUses_};
        if (mac_.timeouts_.size() > SimulatedMac::keptTimeouts) {
            // The half least recently set or used goes: the references a program keeps are the ones it uses.
            std::vector<std::uint64_t> uses;
            uses.reserve(mac_.timeouts_.size());
            for (const auto& entry : mac_.timeouts_) uses.push_back(entry.second.lastUse);
            // Halves the table by recency. Use numbers come from a rising counter and are
            // distinct, so with 1 to 5 the middle is 3 and the entries 3, 4 and 5 stay. Finding
            // the middle needs no full sort, hence nth_element.
            const auto middle = uses.begin() + static_cast<std::ptrdiff_t>(uses.size() / 2);
            std::nth_element(uses.begin(), middle, uses.end());
            const std::uint64_t keepFrom = *middle;
            std::erase_if(mac_.timeouts_, [&](const auto& entry) { return entry.second.lastUse < keepFrom; });
        }
        // The history is kept by element, not by handle, so settings made through different
        // references to one element appear together, oldest first. A full history drops its oldest
        // entry.
        std::vector<double>& recorded = mac_.timeoutsSet_[{element.processID, element.object}];
        if (recorded.size() == SimulatedMac::recordedTimeouts) recorded.erase(recorded.begin());
        recorded.push_back(seconds);
        return AXError::success;
    }
    AXError createObserver(std::int32_t processID, AXObserverCallback callback, AXObserverRef* observer) override {
        std::lock_guard lock(mac_.mutex_);
        if (!mac_.accessibilityTrusted_) return kAXErrorAPIDisabled;
        SimApplication* app = mac_.findApplication(processID);
        if (!app || !callback) return AXError::illegalArgument;
        if (app->observersUnavailable) return AXError::failure;
        // Observer ids are not reused. releasedObservers_ depends on that: a reused id would
        // silence a new observer.
        const std::uint64_t id = mac_.nextObserver_++;
        mac_.observers_[id] = ObserverRecord{processID, std::move(callback), {}};
        if (observer) *observer = AXObserverRef{id};
        return AXError::success;
    }
    AXError addNotification(AXObserverRef observer, const AXUIElement& element, std::string_view notification,
                            void* context) override {
        std::lock_guard lock(mac_.mutex_);
        auto it = mac_.observers_.find(observer.id);
        // An observer serves a single process, so an element of another one is refused before any
        // latency is spent on it.
        if (it == mac_.observers_.end() || element.processID != it->second.pid) return AXError::illegalArgument;
        ElementTarget target;
        // Registration goes through the application, so a missing trust, a vanished element or a
        // slow owner fails it as it would a read.
        if (const AXError error = mac_.enterCall(element, &target); error != AXError::success) return error;
        if (target.application && target.application->addNotificationError)
            return *target.application->addNotificationError;
        if (!kKnownNotifications.contains(notification)) return AXError::notificationUnsupported;
        // The key pairs the element's object number with the name. The application element has
        // object 0, which queueNotification uses as the fallback for its windows and their
        // children.
        auto key = std::make_pair(element.object, std::string(notification));
        // A second registration keeps the first one's context pointer in place.
        if (it->second.registrations.contains(key)) return AXError::notificationAlreadyRegistered;
        it->second.registrations[key] = context;
        return AXError::success;
    }
    AXError removeNotification(AXObserverRef observer, const AXUIElement& element,
                               std::string_view notification) override {
        std::lock_guard lock(mac_.mutex_);
        auto it = mac_.observers_.find(observer.id);
        if (it == mac_.observers_.end()) return AXError::illegalArgument;
        // The element is not resolved, so a registration on a window that has since closed can
        // still be taken back.
        if (it->second.registrations.erase(std::make_pair(element.object, std::string(notification))) == 0)
            return AXError::notificationUnsupported;
        return AXError::success;
    }
    void releaseObserver(AXObserverRef observer) override {
        std::lock_guard lock(mac_.mutex_);
        mac_.observers_.erase(observer.id);
        // Remembered for good, because deliveries already queued hold their own copy of the
        // callback; flushNotifications checks this set just before calling it.
        mac_.releasedObservers_.insert(observer.id);
    }

private:
    SimulatedMac& mac_;
};

class SimulatedMac::SimWindowServer final : public WindowServer {
public:
    explicit SimWindowServer(SimulatedMac& mac) : mac_(mac) {}
    std::optional<Value> copyWindowInfo(std::uint32_t options, std::uint32_t relativeTo) override {
        return mac_.windowList(options, relativeTo);
    }

private:
    SimulatedMac& mac_;
};

class SimulatedMac::SimWorkspace final : public Workspace {
public:
    explicit SimWorkspace(SimulatedMac& mac) : mac_(mac) {}

    std::vector<RunningApplicationRef> runningApplications() override {
        // select leaves out ended applications, so this list holds the running ones.
        return select([](const SimApplication&) { return true; });
    }
    RunningApplicationRef runningApplication(std::int32_t processID) override {
        auto found = select([&](const SimApplication& a) { return a.pid == processID; });
        return found.empty() ? nullptr : found.front();
    }
    std::vector<RunningApplicationRef> runningApplications(const std::string& bundleIdentifier) override {
        return select([&](const SimApplication& a) { return a.bundleIdentifier == bundleIdentifier; });
    }
    RunningApplicationRef frontmostApplication() override {
        std::int32_t pid = 0;
        {
            std::lock_guard lock(mac_.mutex_);
            pid = mac_.frontmostPID_;
        }
        // The lock is released in between; an application that ends in that gap gives null, like
        // having nobody in front.
        return pid == 0 ? nullptr : runningApplication(pid);
    }
    std::int32_t ownProcessIdentifier() const override {
        std::lock_guard lock(mac_.mutex_);
        return mac_.ownPID_;
    }
    std::string ownBundleIdentifier() const override {
        std::lock_guard lock(mac_.mutex_);
        return mac_.ownBundleIdentifier_;
    }
    bool accessibilityDisplayShouldReduceMotion() const override {
        std::lock_guard lock(mac_.mutex_);
        return mac_.reduceMotion_;
    }
    NotificationCenter& notificationCenter() override { return center; }
    bool openURL(const std::string& url) override {
        // The request is recorded by the permissions side and reported as successful for whatever
        // URL is given.
        mac_.simulatedPermissions().openURL(url);
        return true;
    }
    void activateFileViewerSelecting(const std::vector<std::string>& urls) override {
        // Both parts hear of the request: the permissions side keeps track of what was shown, and
        // the simulated Finder gets the same URLs to reveal.
        mac_.simulatedPermissions().showInFileViewer(urls);
        mac_.simulatedFinder().reveal(urls);
    }

    // postWorkspace sends launches, terminations, hiding and activation through this center, not
    // through the default one.
    NotificationCenter center;

private:
    template <typename P>
    std::vector<RunningApplicationRef> select(P predicate) {
        std::lock_guard lock(mac_.mutex_);
        std::vector<RunningApplicationRef> result;
        for (const SimApplication& app : mac_.applications_)
            if (!app.terminated && predicate(app)) result.push_back(mac_.runningApplicationFor(app.serial));
        return result;
    }

    SimulatedMac& mac_;
};

// Groups the objects behind the platform interfaces. They hold a reference back to the simulated
// Mac, where the state and the lock live.
struct SimulatedMac::AppAreas {
    explicit AppAreas(SimulatedMac& mac) : accessibility(mac), windowServer(mac), workspace(mac) {}
    SimAccessibility accessibility;
    SimWindowServer windowServer;
    SimWorkspace workspace;
    NotificationCenter defaultCenter;
};

std::shared_ptr<SimulatedMac::AppAreas> SimulatedMac::makeAppAreas(SimulatedMac& mac) {
    // The type is complete only in this source file, so the object is created here and held
    // elsewhere through a shared pointer.
    return std::make_shared<AppAreas>(mac);
}

Accessibility& SimulatedMac::accessibility() {
    return appAreas_->accessibility;
}
WindowServer& SimulatedMac::windowServer() {
    return appAreas_->windowServer;
}
Workspace& SimulatedMac::workspace() {
    return appAreas_->workspace;
}
NotificationCenter& SimulatedMac::defaultNotificationCenter() {
    return appAreas_->defaultCenter;
}

// ---- Building ----

SimulatedMac& SimulatedMac::addCloseButton(std::uint32_t number) {
    std::lock_guard lock(mutex_);
    SimWindow& found = window(number);
    SimChild button;
    // Object numbers come from one counter shared by windows' children, so an element keeps its
    // identity wherever it stands in the list.
    button.object = nextElementObject_++;
    button.role = "AXButton";
    button.subrole = "AXCloseButton";
    button.enabled = true;
    // Appending leaves the positions of the existing children unchanged, so the places resolve
    // remembers for them still hold.
    found.children.push_back(std::move(button));
    noteChange();
    return *this;
}

SimulatedMac& SimulatedMac::addChild(std::uint32_t number, std::string role, std::string subrole, std::string title) {
    {
        std::lock_guard lock(mutex_);
        SimWindow& found = window(number);
        SimChild child;
        child.object = nextElementObject_++;
        child.role = role;
        child.subrole = std::move(subrole);
        child.title = std::move(title);
        // Appending can move the children in memory, so the sheet's reference below is built from
        // back() after it.
        found.children.push_back(std::move(child));
        noteChange();
        if (role == "AXSheet")
            queueNotification(AXUIElement{found.ownerPID, found.children.back().object}, "AXSheetCreated");
    }
    // Must come after the block: an observer may run right here and call back into the simulated
    // Mac.
    flushNotifications();
    return *this;
}

AXUIElement SimulatedMac::addElement(std::uint32_t number, SimChild element) {
    std::lock_guard lock(mutex_);
    SimWindow& found = window(number);
    // The number in the given element is replaced, but its parent is kept, so nested content is
    // built by passing the object of an element added before.
    element.object = nextElementObject_++;
    found.children.push_back(std::move(element));
    noteChange();
    return AXUIElement{found.ownerPID, found.children.back().object};
}

AXError SimulatedMac::elementAtPosition(const AXUIElement& application, Point point, AXUIElement* element) {
    std::lock_guard lock(mutex_);
    ElementTarget target;
    if (const AXError error = enterCall(application, &target); error != AXError::success) return error;
    // A position search starts from an application or from the whole system; windows and their
    // children are refused.
    if (target.kind != ElementTarget::Kind::application && target.kind != ElementTarget::Kind::systemWide)
        return AXError::illegalArgument;
    // An empty pid stands for the system-wide search, which takes windows of any process.
    const std::optional<std::int32_t> pid =
        target.kind == ElementTarget::Kind::application ? std::optional(target.application->pid) : std::nullopt;
    const auto contains = [&](const Rect& frame) {
        // The right and lower edges lie outside: a frame at x = 10 with width 5 holds 10 up to but
        // not including 15, so a point on a shared edge belongs to one element.
        return point.x >= frame.x && point.x < frame.x + frame.width && point.y >= frame.y &&
               point.y < frame.y + frame.height;
    };
    // Windows front to back; within a window the deepest element whose frame holds the point, the later of two
    // siblings in front.
    for (const SimWindow& window : windows_) {
        if (pid && window.ownerPID != *pid) continue;
        // A minimised window shows nothing at its stored frame, so it must not catch the point.
        if (window.minimized) continue;
        std::uint64_t parent = 0;
        std::optional<std::uint64_t> found;
        // Each round looks for children of the last hit, beginning with parent 0 for the window's
        // own, and stops when none holds the point. Going backwards makes the later sibling win. A
        // child without a frame is passed over, so nothing beneath it is reached.
        for (bool descended = true; descended;) {
            descended = false;
            for (auto child = window.children.rbegin(); child != window.children.rend(); ++child) {
                if (child->parent != parent || !child->frame || !contains(*child->frame)) continue;
                found = child->object;
                parent = child->object;
                descended = true;
                break;
            }
        }
        // An element that reaches beyond its window still catches the point; the window's own
        // frame matters only when no element was hit.
        if (!found && !contains(window.frame)) continue;
        if (element) *element = AXUIElement{window.ownerPID, found.value_or(window.elementObject)};
        return AXError::success;
    }
    // The call itself worked, but no window lies under the point.
    return AXError::noValue;
}

AXUIElement SimulatedMac::childElement(std::uint32_t number, std::size_t index) {
    std::lock_guard lock(mutex_);
    const SimWindow& found = window(number);
    // The index counts the window's flat child list, nested elements included; at() throws when it
    // is out of range.
    return AXUIElement{found.ownerPID, found.children.at(index).object};
}

SimulatedMac& SimulatedMac::setWindowFrame(std::uint32_t number, Rect frame) {
    {
        std::lock_guard lock(mutex_);
        SimWindow& found = window(number);
        const AXUIElement element{found.ownerPID, found.elementObject};
        // The comparisons use the old frame, so they must come before it is replaced.
        const bool moved = found.frame.x != frame.x || found.frame.y != frame.y;
        const bool resized = found.frame.width != frame.width || found.frame.height != frame.height;
        const Rect before = found.frame;
        // The screen is worked out while the window is still at its old place, and only for the
        // program's own windows.
        const ScreenRef screenBefore = isOwnWindow(number) ? screenOf(found) : nullptr;
        found.frame = frame;
        followDisplay(found);
        noteChange();
        // A change of place and size sends both notifications, the move first; setting the same
        // frame again sends neither.
        if (moved) queueNotification(element, "AXWindowMoved");
        if (resized) queueNotification(element, "AXWindowResized");
        noteOwnWindowFrame(found, before, screenBefore);
    }
    flushNotifications();
    return *this;
}

SimulatedMac& SimulatedMac::addApplication(SimApplication application) {
    std::uint64_t serial = 0;
    {
        std::lock_guard lock(mutex_);
        // Only a running application blocks its pid. One that has ended can be followed by a new
        // application with the same pid, as on a real system.
        if (application.pid <= 0 || findApplication(application.pid))
            throw std::logic_error("addApplication: pid not positive or running: " + std::to_string(application.pid));
        // The serial is copied out because the application is moved into the list and the launch
        // notification is posted after the lock is released.
        application.serial = serial = nextApplicationSerial_++;
        application.terminated = false;
        // A process record set up beforehand is kept; otherwise one is derived from the launch
        // date.
        if (!processes_.contains(application.pid)) {
            // Rounding down keeps the fraction positive: 100.25 gives 100 seconds and 250000
            // microseconds. The remainder below holds the microseconds under a million even when
            // the fraction rounds up to a full second.
            const double seconds = std::floor(application.launchDate);
            processes_[application.pid] = SimProcess{
                application.pid, static_cast<std::int64_t>(seconds),
                static_cast<std::uint64_t>(std::llround((application.launchDate - seconds) * 1e6)) % 1'000'000,
                std::nullopt, std::nullopt};
        }
        applications_.push_back(std::move(application));
        noteChange();
    }
    postWorkspace(NSWorkspaceDidLaunchApplicationNotification, serial);
    return *this;
}

SimulatedMac& SimulatedMac::addApplication(std::int32_t pid, std::string bundleIdentifier, std::string name) {
    SimApplication application;
    application.pid = pid;
    // Encoded as the platform encodes it, so names with spaces give a URL that parses.
    if (auto url = zorlan::FileUrl::fromPath("/Applications/" + name + ".app", true))
        application.bundleURL = url->absoluteString();
    // The strings are moved only after the URL has been built from the name.
    application.bundleIdentifier = std::move(bundleIdentifier);
    application.name = std::move(name);
    return addApplication(std::move(application));
}

SimulatedMac& SimulatedMac::terminateApplication(std::int32_t pid) {
    std::uint64_t serial = 0;
    std::vector<std::uint32_t> windows;
    {
        std::lock_guard lock(mutex_);
        SimApplication* app = findApplication(pid);
        if (!app) throw std::out_of_range("no application " + std::to_string(pid));
        // Set before the windows go, so observers called meanwhile can no longer find the
        // application as running.
        app->terminated = true;
        serial = app->serial;
        // Collects numbers rather than pointers, because removing windows changes the list that is
        // being walked.
        for (const SimWindow& window : windows_)
            if (window.ownerPID == pid) windows.push_back(window.number);
    }
    // The windows go first, each with its destroyed notification, then the process and its observers.
    for (std::uint32_t number : windows) removeWindow(number);
    {
        std::lock_guard lock(mutex_);
        // Nobody takes the place in front; a successor is chosen when an application is hidden,
        // not here.
        if (frontmostPID_ == pid) frontmostPID_ = 0;
        noteChange();
        settleOwnKey();
        // Done after the windows have gone, so the destroyed notifications found their
        // registrations. The ids are not added to releasedObservers_, so what is already queued
        // still arrives.
        std::erase_if(observers_, [&](const auto& entry) { return entry.second.pid == pid; });
        std::erase_if(timeoutsSet_, [&](const auto& entry) { return entry.first.first == pid; });
        processes_.erase(pid);
    }
    deliverOwnEvents();
    // The record remains in applications_, so the notification can carry the application's object
    // and its name can still be read.
    postWorkspace(NSWorkspaceDidTerminateApplicationNotification, serial);
    return *this;
}

SimulatedMac& SimulatedMac::setFrontmostApplication(std::int32_t pid) {
    std::uint64_t serial = 0;
    bool unhidden = false;
    {
        std::lock_guard lock(mutex_);
        SimApplication* app = findApplication(pid);
        if (!app) throw std::out_of_range("no application " + std::to_string(pid));
        // Activating the application already in front is no change and sends nothing.
        if (frontmostPID_ == pid) return *this;
        // Activating a hidden application shows it, as unhiding does.
        unhidden = app->hidden;
        if (unhidden) queueNotification(applicationElement(pid), "AXApplicationShown");
        activateApplication(pid);
        serial = app->serial;
    }
    // Accessibility observers are served first, then the workspace hears of the unhiding and last
    // of the activation.
    flushNotifications();
    if (unhidden) postWorkspace(NSWorkspaceDidUnhideApplicationNotification, serial);
    postWorkspace(NSWorkspaceDidActivateApplicationNotification, serial);
    return *this;
}

SimulatedMac& SimulatedMac::setApplicationHidden(std::int32_t pid, bool hidden) {
    std::uint64_t serial = 0;
    std::int32_t successor = 0;
    {
        std::lock_guard lock(mutex_);
        SimApplication* app = findApplication(pid);
        if (!app) throw std::out_of_range("no application " + std::to_string(pid));
        // Repeating the current state ends here, so no second notification goes out.
        if (app->hidden == hidden) return *this;
        app->hidden = hidden;
        serial = app->serial;
        noteChange();
        queueNotification(applicationElement(pid), hidden ? "AXApplicationHidden" : "AXApplicationShown");
        // A hidden application cannot stay in front: the owner of the frontmost visible window of another regular
        // application takes its place, else nobody.
        if (hidden && frontmostPID_ == pid) {
            // Cleared first: nobody is in front while the hide is announced. The successor is only
            // noted here and activated after the lock is released.
            frontmostPID_ = 0;
            settleOwnKey();
            for (const SimWindow& window : windows_) {
                const SimApplication* owner = findApplication(window.ownerPID);
                // Skips the hidden application itself, owners that are not running, hidden ones,
                // minimised windows and applications that are not regular. The first window left,
                // counted from the front, names the successor.
                if (window.ownerPID == pid || !owner || owner->hidden || window.minimized ||
                    owner->activationPolicy != ActivationPolicy::regular)
                    continue;
                successor = window.ownerPID;
                break;
            }
        }
    }
    flushNotifications();
    postWorkspace(hidden ? NSWorkspaceDidHideApplicationNotification : NSWorkspaceDidUnhideApplicationNotification,
                  serial);
    // Goes through the public method, so the successor's activation is announced after the hide,
    // like any other activation.
    if (successor != 0) setFrontmostApplication(successor);
    return *this;
}

SimApplication& SimulatedMac::application(std::int32_t pid) {
    std::lock_guard lock(mutex_);
    // The reference points into the list of applications; adding another one may move it, so do
    // not hold on to it across that.
    if (SimApplication* app = findApplication(pid)) return *app;
    throw std::out_of_range("no application " + std::to_string(pid));
}

SimulatedMac& SimulatedMac::setOwnProcess(std::int32_t pid, std::string bundleIdentifier) {
    std::lock_guard lock(mutex_);
    // The own pid decides which windows count as the program's and who may activate others, so set
    // it before a scenario depends on either.
    ownPID_ = pid;
    ownBundleIdentifier_ = std::move(bundleIdentifier);
    return *this;
}

SimulatedMac& SimulatedMac::setReduceMotion(bool reduce) {
    std::lock_guard lock(mutex_);
    reduceMotion_ = reduce;
    return *this;
}

SimulatedMac& SimulatedMac::setAccessibilityTrusted(bool trusted) {
    std::lock_guard lock(mutex_);
    accessibilityTrusted_ = trusted;
    return *this;
}

std::size_t SimulatedMac::trustPromptCount() const {
    std::lock_guard lock(mutex_);
    return trustPrompts_;
}

SimulatedMac& SimulatedMac::postAccessibilityNotification(const AXUIElement& element, const std::string& name) {
    {
        std::lock_guard lock(mutex_);
        // The name is not checked. It reaches observers only if they registered for it, and
        // addNotification admits known names alone.
        queueNotification(element, name);
    }
    flushNotifications();
    return *this;
}

SimulatedMac& SimulatedMac::editWindowList(std::function<void(Value&)> edit) {
    std::lock_guard lock(mutex_);
    // The function runs at the end of each window listing with the lock held and replaces the one
    // set before; an empty function stops the editing.
    editWindowList_ = std::move(edit);
    return *this;
}

double SimulatedMac::messagingTimeout(const AXUIElement& element) const {
    std::lock_guard lock(mutex_);
    return messagingTimeoutLocked(element);
}

// Prefers the setting of this very reference, then the system-wide one, then the default: with
// neither set the answer is 6 seconds. Needs the lock.
double SimulatedMac::messagingTimeoutLocked(const AXUIElement& element) const {
    if (auto it = timeouts_.find(element.handle); it != timeouts_.end()) {
        // Looking a time-out up counts as use, so references that are in use survive when
        // setMessagingTimeout halves the table.
        it->second.lastUse = ++timeoutUses_;
        return it->second.seconds;
    }
    return globalTimeout_ > 0 ? globalTimeout_ : kDefaultMessagingTimeout;
}

std::size_t SimulatedMac::keptReferenceTimeouts() const {
    std::lock_guard lock(mutex_);
    return timeouts_.size();
}

std::vector<double> SimulatedMac::messagingTimeoutsSetOn(const AXUIElement& element) const {
    std::lock_guard lock(mutex_);
    // Looks up by element, so it also returns settings made through other references to the same
    // one.
    auto it = timeoutsSet_.find({element.processID, element.object});
    return it == timeoutsSet_.end() ? std::vector<double>{} : it->second;
}

std::size_t SimulatedMac::accessibilityObserverCount() const {
    std::lock_guard lock(mutex_);
    return observers_.size();
}

bool SimulatedMac::isOnScreen(std::uint32_t number) {
    std::lock_guard lock(mutex_);
    return onScreenLocked(window(number));
}

// ---- The world behind Accessibility ----

SimApplication* SimulatedMac::findApplication(std::int32_t pid) {
    // Ended applications are skipped, which makes a pid unique here even after it was reused.
    // Callers hold the lock.
    for (SimApplication& app : applications_)
        if (app.pid == pid && !app.terminated) return &app;
    return nullptr;
}

SimWindow* SimulatedMac::frontWindowOf(std::int32_t pid) {
    // The list runs from front to back, so the first match is the front one. Hidden applications
    // are not excluded.
    for (SimWindow& window : windows_)
        if (window.ownerPID == pid && !window.minimized && !window.orderedOut && !window.desktopElement) return &window;
    return nullptr;
}

// Finds what a reference stands for now. The pointers in the result hold only under the lock and
// until the windows or their children change. Kind none with an application set means that the
// application runs but the element has gone.
SimulatedMac::ElementTarget SimulatedMac::resolve(const AXUIElement& element) {
    ElementTarget target;
    if (element.processID == 0 && element.object == 0) {
        target.kind = ElementTarget::Kind::systemWide;
        return target;
    }
    target.application = findApplication(element.processID);
    if (!target.application) return target;
    if (element.object == 0) {
        target.kind = ElementTarget::Kind::application;
        return target;
    }
    // A remembered place is only a hint, since raising or closing windows shifts positions. It is
    // used when the object at that place still has the number asked for; otherwise the full search
    // runs and stores the new place.
    if (const auto hint = elementPlaces_.find(element.object); hint != elementPlaces_.end()) {
        const ElementPlace place = hint->second;
        if (place.window < windows_.size() && windows_[place.window].ownerPID == element.processID) {
            SimWindow& window = windows_[place.window];
            // SIZE_MAX as child index marks the window itself, as opposed to one of its children.
            if (place.child == SIZE_MAX && window.elementObject == element.object) {
                target.kind = ElementTarget::Kind::window;
                target.window = &window;
                return target;
            }
            if (place.child < window.children.size() && window.children[place.child].object == element.object) {
                target.kind = ElementTarget::Kind::child;
                target.window = &window;
                target.child = &window.children[place.child];
                return target;
            }
        }
    }
    // Restricted to the owner's windows, so a reference that pairs an object number with the wrong
    // process finds nothing.
    for (std::size_t index = 0; index < windows_.size(); ++index) {
        SimWindow& window = windows_[index];
        if (window.ownerPID != element.processID) continue;
        if (window.elementObject == element.object) {
            target.kind = ElementTarget::Kind::window;
            target.window = &window;
            elementPlaces_[element.object] = {.window = index};
            return target;
        }
        for (std::size_t childIndex = 0; childIndex < window.children.size(); ++childIndex) {
            SimChild& child = window.children[childIndex];
            if (child.object != element.object) continue;
            target.kind = ElementTarget::Kind::child;
            target.window = &window;
            target.child = &child;
            elementPlaces_[element.object] = {.window = index, .child = childIndex};
            return target;
        }
    }
    return target;
}

// Every call starts here: the trust check, the element's identity and an unresponsive owner's time-out.
AXError SimulatedMac::enterCall(const AXUIElement& element, ElementTarget* target) {
    // Checked at each call, so withdrawing the trust takes effect at once, also for references
    // obtained before.
    if (!accessibilityTrusted_) return kAXErrorAPIDisabled;
    // Due changes are applied before the element is looked up: a settled write may raise a window
    // and reorder the list, and pointers taken earlier would then name another window.
    settleMoves();
    settleWrites();
    *target = resolve(element);
    if (target->kind == ElementTarget::Kind::none) return AXError::invalidUIElement;
    if (target->application) {
        // The system-wide element has no owning application and so is answered without delay.
        const double timeout = messagingTimeoutLocked(element);
        const double latency = target->application->unresponsive ? INFINITY : target->application->answerLatency;
        // With a time-out of 6 seconds, a latency of 8 costs 6 and fails, while a latency of 2
        // costs 2 and succeeds. An unresponsive application counts as infinitely slow. The target
        // stays filled in on failure, which action relies on to defer a press.
        if (latency > timeout) {
            waitOut(timeout);
            return AXError::cannotComplete;
        }
        if (latency > 0) waitOut(latency);
    }
    return AXError::success;
}

AXError SimulatedMac::readAttribute(const AXUIElement& element, std::string_view attribute, Value* value) {
    AXError result = AXError::success;
    bool deliveries = false;
    {
        std::lock_guard lock(mutex_);
        ElementTarget target;
        result = enterCall(element, &target);
        if (result == AXError::success) {
            // Read straight into the caller's value; every failure leaves it empty.
            Value read;
            result = readAttributeLocked(element, target, attribute, value ? value : &read);
            if (value && result != AXError::success) *value = Value();
        }
        // Most reads queue nothing: the flush, which takes the lock again, runs only when there is something to send.
        deliveries = !pendingDeliveries_.empty();
    }
    if (deliveries) flushNotifications();
    return result;
}

// Needs the lock, a target that enterCall has just resolved, and a value that is not null. Reading
// may remove the window from the list, after which the target must not be used again.
AXError SimulatedMac::readAttributeLocked(const AXUIElement& element, const ElementTarget& target,
                                          std::string_view attribute, Value* value) {
    using Kind = ElementTarget::Kind;
    // Compared as a view: every read passes here, and most windows override no attribute.
    const std::string_view name = attribute;
    switch (target.kind) {
        case Kind::none:
            return AXError::invalidUIElement;
        case Kind::systemWide:
            // The comma expression stores the value and then returns success; the same form is
            // used throughout this function.
            if (name == "AXRole") return *value = "AXSystemWide", AXError::success;
            if (name == "AXFocusedApplication") {
                // The pid is looked up first, so no element is given out for an application that
                // is not running.
                if (!findApplication(frontmostPID_)) return AXError::noValue;
                return *value = applicationElement(frontmostPID_), AXError::success;
            }
            return AXError::attributeUnsupported;
        case Kind::application: {
            const SimApplication& app = *target.application;
            const std::int32_t pid = app.pid;
            if (name == "AXRole") return *value = "AXApplication", AXError::success;
            if (name == "AXTitle") return *value = app.name.value_or(""), AXError::success;
            if (name == "AXHidden") return *value = app.hidden, AXError::success;
            if (name == "AXFrontmost") return *value = frontmostPID_ == pid, AXError::success;
            if (name == "AXWindows" || name == "AXChildren") {
                std::vector<AXUIElement> elements;
                // Follows the order of the window list, so the application's front window comes
                // first.
                for (const SimWindow& window : windows_)
                    if (window.ownerPID == pid && listedInWindows(app, window))
                        elements.push_back(AXUIElement{pid, window.elementObject});
                return *value = elementsOf(elements), AXError::success;
            }
            if (name == "AXFocusedWindow" || name == "AXMainWindow") {
                // A window set explicitly wins over the one in front. When it no longer exists or
                // belongs to another process, the answer is "no value" and not the front window.
                const auto& chosen = name == "AXFocusedWindow" ? app.focusedWindow : app.mainWindow;
                const SimWindow* front = chosen ? findWindow(*chosen) : frontWindowOf(pid);
                if (!front || front->ownerPID != pid) return AXError::noValue;
                return *value = AXUIElement{pid, front->elementObject}, AXError::success;
            }
            return AXError::attributeUnsupported;
        }
        case Kind::child: {
            const SimChild& child = *target.child;
            // Attributes set on the element come first and can therefore replace the built-in
            // ones, its role included.
            if (!child.attributes.empty())
                if (auto it = child.attributes.find(std::string(name)); it != child.attributes.end())
                    return *value = it->second, AXError::success;
            if (name == "AXRole") return *value = child.role, AXError::success;
            if (name == "AXSubrole") return *value = child.subrole, AXError::success;
            if (name == "AXTitle") return *value = child.title, AXError::success;
            // An element without an enabled state or a frame falls through to "unsupported", which
            // differs from answering false or zero.
            if (name == "AXEnabled" && child.enabled) return *value = *child.enabled, AXError::success;
            if (name == "AXPosition" && child.frame)
                return *value = AXValue{Point{child.frame->x, child.frame->y}}, AXError::success;
            if (name == "AXSize" && child.frame)
                return *value = AXValue{Size{child.frame->width, child.frame->height}}, AXError::success;
            if (name == "AXParent")
                return *value = AXUIElement{element.processID,
                                            child.parent != 0 ? child.parent : target.window->elementObject},
                       AXError::success;
            if (name == "AXChildren") {
                std::vector<AXUIElement> elements;
                // Children are kept in one flat list for the window, so the direct children are
                // picked out by their parent number.
                for (const SimChild& inner : target.window->children)
                    if (inner.parent == child.object) elements.push_back(AXUIElement{element.processID, inner.object});
                return *value = elementsOf(elements), AXError::success;
            }
            return AXError::attributeUnsupported;
        }
        case Kind::window:
            break;
    }
    SimWindow& window = *target.window;
    if (window.vanishAfterReads) {
        // With vanishAfterReads = 2 two reads go through and the third destroys the window. Each
        // attribute of a batch counts as one read.
        if (*window.vanishAfterReads <= 0) {
            // Copied because the erase below destroys the window that the reference names.
            const std::uint32_t number = window.number;
            queueNotification(element, "AXUIElementDestroyed");
            std::erase_if(windows_, [&](const SimWindow& w) { return w.number == number; });
            noteChange();
            return AXError::invalidUIElement;
        }
        --*window.vanishAfterReads;
    }
    // Scripted errors come before scripted values, and both before the real state. The check for
    // an empty table saves building a string on reads of ordinary windows.
    if (!window.attributeErrors.empty())
        if (auto it = window.attributeErrors.find(std::string(name)); it != window.attributeErrors.end())
            return it->second;
    if (!window.attributeValues.empty())
        if (auto it = window.attributeValues.find(std::string(name)); it != window.attributeValues.end())
            return *value = it->second, AXError::success;
    const auto front = [&] { return frontWindowOf(window.ownerPID) == &window; };
    if (name == "AXRole") return *value = window.role, AXError::success;
    if (name == "AXSubrole") return *value = window.subrole, AXError::success;
    if (name == "AXTitle") return *value = window.title, AXError::success;
    // The frame applications report can lie inside the window server's frame: at x = 100 with a
    // left inset of 10 the position reads 110, and a width of 800 with 10 on each side reads 780.
    // applyWrite adds the insets back.
    const SimInsets& insets = window.accessibilityInsets;
    if (name == "AXPosition")
        return *value = AXValue{Point{window.frame.x + insets.left, window.frame.y + insets.top}}, AXError::success;
    if (name == "AXSize")
        return *value = AXValue{Size{window.frame.width - insets.left - insets.right,
                                     window.frame.height - insets.top - insets.bottom}},
               AXError::success;
    if (name == "AXMinimized") return *value = window.minimized, AXError::success;
    if (name == "AXFullScreen") return *value = window.fullScreen, AXError::success;
    if (name == "AXModal") return *value = window.modal, AXError::success;
    // Main means the front window of its own application; focused also needs that application to
    // be in front, so at most one application has a focused window.
    if (name == "AXMain") return *value = front(), AXError::success;
    if (name == "AXFocused") return *value = front() && frontmostPID_ == window.ownerPID, AXError::success;
    if (name == "AXParent") return *value = applicationElement(window.ownerPID), AXError::success;
    if (name == "AXDocument") {
        if (!window.document) return AXError::noValue;
        return *value = *window.document, AXError::success;
    }
    if (name == "AXChildren") {
        // The program's own windows answer with what their views show now.
        if (isOwnWindow(window.number))
            if (const auto content = OwnWindowContent::read(window.number))
                syncOwnContent(window, *content, nextElementObject_);
        // Built after the synchronisation, which may have replaced the children and their numbers.
        std::vector<AXUIElement> elements;
        for (const SimChild& child : window.children)
            if (child.parent == 0) elements.push_back(AXUIElement{window.ownerPID, child.object});
        return *value = elementsOf(elements), AXError::success;
    }
    if (name == "AXCloseButton") {
        for (const SimChild& child : window.children)
            if (child.subrole == "AXCloseButton")
                return *value = AXUIElement{window.ownerPID, child.object}, AXError::success;
        return AXError::noValue;
    }
    return AXError::attributeUnsupported;
}

AXError SimulatedMac::settable(const AXUIElement& element, std::string_view attribute, bool* result) {
    std::lock_guard lock(mutex_);
    ElementTarget target;
    if (const AXError error = enterCall(element, &target); error != AXError::success) return error;
    // An attribute unknown here answers success with false, while writing to it would report it as
    // unsupported.
    bool answer = false;
    if (target.kind == ElementTarget::Kind::window) {
        // A scripted error replaces the answer for whichever attribute was asked about.
        if (target.window->settableError) return *target.window->settableError;
        if (attribute == "AXPosition")
            answer = target.window->positionSettable;
        else if (attribute == "AXSize")
            answer = target.window->sizeSettable;
        else
            answer = attribute == "AXMinimized" || attribute == "AXMain" || attribute == "AXFocused" ||
                     attribute == "AXFullScreen";
    } else if (target.kind == ElementTarget::Kind::application) {
        // These are the attributes writeAttribute accepts on an application; the two lists belong
        // together.
        answer = attribute == "AXFrontmost" || attribute == "AXHidden" || attribute == "AXFocusedWindow";
    }
    if (result) *result = answer;
    return AXError::success;
}

AXError SimulatedMac::writeAttribute(const AXUIElement& element, std::string_view attribute, const Value& value) {
    AXError result = AXError::success;
    // Activation and hiding post notifications to callbacks that may call back in, so they are
    // only noted under the lock and carried out after it.
    std::optional<std::int32_t> activate;
    std::optional<std::pair<std::int32_t, bool>> hide;
    {
        std::lock_guard lock(mutex_);
        ElementTarget target;
        result = enterCall(element, &target);
        if (result != AXError::success) return result;
        const std::string name(attribute);
        if (target.kind == ElementTarget::Kind::application) {
            const std::int32_t pid = target.application->pid;
            if (name == "AXFrontmost" && value.boolValue()) {
                // Writing false is accepted and changes nothing: an application is not sent back
                // this way.
                if (*value.boolValue()) activate = pid;
            } else if (name == "AXHidden" && value.boolValue()) {
                hide = std::make_pair(pid, *value.boolValue());
            } else if (name == "AXFocusedWindow" && value.asElement()) {
                // The value must refer to a window that still exists. It is raised, but its
                // application is not activated.
                ElementTarget focused = resolve(*value.asElement());
                if (focused.kind != ElementTarget::Kind::window) return AXError::illegalArgument;
                raiseWindow(focused.window->number);
            } else {
                return AXError::attributeUnsupported;
            }
        } else if (target.kind == ElementTarget::Kind::window) {
            SimWindow& window = *target.window;
            if (window.writeError) return *window.writeError;
            // Type and permission are checked before the write is applied or queued. applyWrite
            // depends on that, since it unpacks the value without testing it.
            if (name == "AXPosition") {
                if (!window.positionSettable) return AXError::attributeUnsupported;
                if (!value.asAXValue() || !AXValueGetPoint(*value.asAXValue())) return AXError::illegalArgument;
            } else if (name == "AXSize") {
                if (!window.sizeSettable) return AXError::attributeUnsupported;
                if (!value.asAXValue() || !AXValueGetSize(*value.asAXValue())) return AXError::illegalArgument;
            } else if (name == "AXMinimized" || name == "AXMain" || name == "AXFocused" || name == "AXFullScreen") {
                if (!value.boolValue()) return AXError::illegalArgument;
            } else {
                return AXError::attributeUnsupported;
            }
            // The caller gets success at once, as from an application that moves its window later.
            // With a delay of 0.5 at time 10 the write is due at 10.5 and lands at the first call
            // or window listing from then on.
            if (window.writeDelay > 0)
                pendingWrites_.push_back({applicationClockNow() + window.writeDelay, window.number, name, value});
            else
                applyWrite(window, name, value);
        } else {
            return AXError::attributeUnsupported;
        }
    }
    if (activate) setFrontmostApplication(*activate);
    if (hide) setApplicationHidden(hide->first, hide->second);
    flushNotifications();
    return result;
}

// Applies a window write the way the window server does: sizes stay between the window's limits, and a window is never
// placed above the top of the screens (under the menu bar).
void SimulatedMac::applyWrite(SimWindow& window, const std::string& attribute, const Value& value) {
    // Taken at the start, since raising the window reorders the list and the reference may then
    // name another one.
    const AXUIElement element{window.ownerPID, window.elementObject};
    noteChange();
    if (attribute == "AXPosition") {
        // Turns the reported position back into the window's: writing x = 110 with a left inset of
        // 10 puts the frame at 100.
        const Point point = *AXValueGetPoint(*value.asAXValue());
        const SimInsets& insets = window.accessibilityInsets;
        const Rect before = window.frame;
        const ScreenRef screenBefore = isOwnWindow(window.number) ? screenOf(window) : nullptr;
        window.frame.x = point.x - insets.left;
        // A partly landing write moves the window sideways and leaves its height on the screen
        // alone, so reading back shows a position other than the one written.
        if (!window.writesLandPartly) window.frame.y = std::max(point.y - insets.top, minimumWindowY());
        followDisplay(window);
        // Compared after the limits were applied, so a write that leaves the frame as it was sends
        // no notification.
        if (window.frame != before) queueNotification(element, "AXWindowMoved");
        noteOwnWindowFrame(window, before, screenBefore);
    } else if (attribute == "AXSize") {
        const Size size = *AXValueGetSize(*value.asAXValue());
        const SimInsets& insets = window.accessibilityInsets;
        const Rect before = window.frame;
        const ScreenRef screenBefore = isOwnWindow(window.number) ? screenOf(window) : nullptr;
        // The insets are added before the limits apply: asking for 100 with 5 on each side and a
        // minimum of 200 gives 200. The maximum is applied last and wins if the two contradict
        // each other.
        Size clamped{std::max(size.width + insets.left + insets.right, window.minimumSize.width),
                     std::max(size.height + insets.top + insets.bottom, window.minimumSize.height)};
        if (window.maximumSize) {
            clamped.width = std::min(clamped.width, window.maximumSize->width);
            clamped.height = std::min(clamped.height, window.maximumSize->height);
        }
        window.frame.width = clamped.width;
        // As with the position, a partly landing write takes one axis only: here the width changes
        // and the height stays.
        if (!window.writesLandPartly) window.frame.height = clamped.height;
        followDisplay(window);
        if (window.frame != before) queueNotification(element, "AXWindowResized");
        noteOwnWindowFrame(window, before, screenBefore);
    } else if (attribute == "AXMinimized") {
        const bool minimized = *value.boolValue();
        // Writing the current state again is neither announced nor reported to the program's own
        // window.
        if (minimized == window.minimized) return;
        window.minimized = minimized;
        queueNotification(element, minimized ? "AXWindowMiniaturized" : "AXWindowDeminiaturized");
        noteOwnWindowMinimized(window, minimized);
    } else if (attribute == "AXFullScreen") {
        transitionFullScreen(window, *value.boolValue());
    } else if ((attribute == "AXMain" || attribute == "AXFocused") && *value.boolValue()) {
        raiseWindow(window.number);
    }
}

// Applies the delayed writes whose time has come. Nothing runs by itself at the due time; the
// calls that look at windows come through here first.
void SimulatedMac::settleWrites() {
    if (pendingWrites_.empty()) return;
    const double time = applicationClockNow();
    std::vector<PendingWrite> due;
    // The due writes are taken out of the pending list before the first is applied, so applying
    // one does not touch the list being walked.
    std::erase_if(pendingWrites_, [&](PendingWrite& write) {
        if (write.due > time) return false;
        due.push_back(std::move(write));
        return true;
    });
    // The order is by due time, and writes due at the same moment keep the order they were made
    // in, so the last one made decides the result.
    std::stable_sort(due.begin(), due.end(), [](const auto& a, const auto& b) { return a.due < b.due; });
    // The window is looked up by number at this point, because it may have closed since the write;
    // such a write is dropped.
    for (const PendingWrite& write : due)
        if (SimWindow* window = findWindow(write.window)) applyWrite(*window, write.attribute, write.value);
}

void SimulatedMac::raiseWindow(std::uint32_t number) {
    auto it = std::find_if(windows_.begin(), windows_.end(), [&](const SimWindow& w) { return w.number == number; });
    if (it == windows_.end()) return;
    // Recorded even when the window is already in front, so raisedWindows() tells how often
    // raising was asked for, not how often the order changed.
    raisedWindows_.push_back(number);
    noteChange();
    const std::int32_t pid = it->ownerPID;
    // Must be read before the rotation, after which the iterator refers to a different window.
    const bool wasFront = frontWindowOf(pid) == &*it;
    // Moves one window to the front and keeps the others in order: A, B, C with C raised becomes
    // C, A, B. It passes windows of other applications too, although the active application stays
    // the same.
    std::rotate(windows_.begin(), it, it + 1);
    if (!wasFront) queueNotification(applicationElement(pid), "AXFocusedWindowChanged");
}

std::vector<std::uint32_t> SimulatedMac::raisedWindows() const {
    std::lock_guard lock(mutex_);
    return raisedWindows_;
}

// Changes the state only; the callers queue and post the notifications. Needs the lock.
void SimulatedMac::activateApplication(std::int32_t pid) {
    frontmostPID_ = pid;
    if (SimApplication* app = findApplication(pid)) app->hidden = false;
    noteChange();
    // Activation brings the application's windows in front of every other application's, in their own order.
    std::stable_partition(windows_.begin(), windows_.end(), [&](const SimWindow& w) { return w.ownerPID == pid; });
    // Comes last, when the front application and the window order are both final.
    settleOwnKey();
}

AXError SimulatedMac::action(const AXUIElement& element, std::string_view name) {
    {
        std::lock_guard lock(mutex_);
        ElementTarget target;
        if (const AXError error = enterCall(element, &target); error != AXError::success) {
            // A press that timed out may still have reached the application, so it can take effect
            // later although the caller is told it failed.
            if (error == AXError::cannotComplete && name == "AXPress") deferPress(element, target);
            return error;
        }
        if (target.kind != ElementTarget::Kind::window && target.kind != ElementTarget::Kind::child)
            return AXError::illegalArgument;
        if (name == "AXRaise" && target.kind == ElementTarget::Kind::window) {
            // Raising counts as a write, so a window with a scripted write error refuses it as
            // well.
            if (target.window->writeError) return *target.window->writeError;
            raiseWindow(target.window->number);
        } else if (name != "AXPress") {
            return AXError::illegalArgument;
        } else if (target.kind == ElementTarget::Kind::child && target.child->subrole == "AXCloseButton") {
            // A press on another element, or on a window, succeeds without any effect; only the
            // close button does something.
            pressCloseButton(target.window->number);
        }
    }
    flushNotifications();
    return AXError::success;
}

void SimulatedMac::pressCloseButton(std::uint32_t number) {
    SimWindow* window = findWindow(number);
    if (!window) return;
    if (window->closeAsksToSave) {
        // While the question is still open, pressing again adds no second sheet.
        for (const SimChild& child : window->children)
            if (child.role == "AXSheet") return;
        SimChild sheet;
        sheet.object = nextElementObject_++;
        sheet.role = "AXSheet";
        // The window stays in the list, so the caller sees a successful press and a new sheet
        // instead of a closed window.
        window->children.push_back(std::move(sheet));
        queueNotification(AXUIElement{window->ownerPID, window->children.back().object}, "AXSheetCreated");
        noteChange();
        return;
    }
    // Queued before the erase, because the element is built from the window that is about to go.
    // After the erase the pointer must not be used.
    queueNotification(AXUIElement{window->ownerPID, window->elementObject}, "AXUIElementDestroyed");
    std::erase_if(windows_, [&](const SimWindow& w) { return w.number == number; });
    noteChange();
}

void SimulatedMac::deferPress(const AXUIElement& element, const ElementTarget& target) {
    // Only a close button has an effect worth deferring, and the target carries a child here
    // because enterCall had resolved it.
    if (target.kind != ElementTarget::Kind::child || target.child->subrole != "AXCloseButton") return;
    // An unresponsive application does not get round to the press at all, and without a main
    // executor there is nothing to run it later.
    if (!target.application || target.application->unresponsive || !zorlan::MainExecutor::hasCurrent()) return;
    // The caller has already waited out its time-out, so the rest remains: a latency of 8 with a
    // time-out of 6 lets the press land 2 seconds later.
    const double late = target.application->answerLatency - messagingTimeout(element);
    // The number is kept instead of a pointer, since the window may be closed or moved in the list
    // by then; pressCloseButton ignores one that has gone.
    const std::uint32_t number = target.window->number;
    zorlan::MainExecutor::current().schedule(late, [this, number] {
        {
            std::lock_guard lock(mutex_);
            pressCloseButton(number);
        }
        flushNotifications();
    });
}

// ---- Notifications ----

// Queued under the lock, delivered after it: observers may call straight back into the simulated Mac.
void SimulatedMac::queueNotification(const AXUIElement& element, const std::string& name) {
    for (const auto& [id, observer] : observers_) {
        if (observer.pid != element.processID) continue;
        // A registration on the element itself comes first, then one on the application element,
        // object 0. An observer with both gets one delivery, with the context of the more specific
        // one.
        auto it = observer.registrations.find(std::make_pair(element.object, name));
        if (it == observer.registrations.end())
            it = observer.registrations.find(std::make_pair(std::uint64_t{0}, name));
        if (it == observer.registrations.end()) continue;
        // Holds copies of the callback and context, so the delivery does not depend on the
        // observer's record still being there.
        pendingDeliveries_.push_back({observer.callback, AXObserverRef{id}, element, name, it->second});
    }
}

void SimulatedMac::flushNotifications() {
    std::vector<Delivery> deliveries;
    {
        std::lock_guard lock(mutex_);
        // Swapping empties the queue under the lock, so a callback that triggers another flush
        // sends only what was queued since and repeats nothing.
        deliveries.swap(pendingDeliveries_);
    }
    for (Delivery& delivery : deliveries) {
        // A released observer's run-loop source is gone: nothing queued for it is delivered any more.
        auto run = [this, delivery = std::move(delivery)] {
            {
                // Checked when the delivery runs, not when it is queued, because the observer may
                // be released in between. The lock ends before the callback so that it can call
                // back in.
                std::lock_guard lock(mutex_);
                if (releasedObservers_.contains(delivery.observer.id)) return;
            }
            delivery.callback(delivery.observer, delivery.element, delivery.name, delivery.context);
        };
        // With a main executor the callbacks arrive on a later turn, after the call that caused
        // them has returned; without one they run inside that call.
        if (zorlan::MainExecutor::hasCurrent())
            zorlan::MainExecutor::current().post(std::move(run));
        else
            run();
    }
    // The program's own windows hear at once, as a window's delegate does.
    deliverOwnEvents();
}

std::shared_ptr<RunningApplication> SimulatedMac::runningApplicationFor(std::uint64_t serial) {
    std::lock_guard lock(mutex_);
    // One object is kept for each serial, so pointers to the same application compare equal, also
    // after it has ended. A serial without a record leaves the slot empty and gives null.
    auto& slot = runningApplicationObjects_[serial];
    if (!slot) {
        for (const SimApplication& app : applications_)
            if (app.serial == serial) slot = std::make_shared<SimRunningApplication>(*this, serial, app.pid);
    }
    return slot;
}

void SimulatedMac::postWorkspace(const char* name, std::uint64_t serial) {
    // Observers of the center run from here, so the public methods call this after leaving their
    // locked block.
    appAreas_->workspace.center.post(Notification{name, runningApplicationFor(serial), {}});
}

// ---- The window list ----

double SimulatedMac::minimumWindowY() const {
    // Without a display there is no menu bar to stay below, so the limit is put far out of reach.
    if (displays_.empty()) return -1e9;
    const Rect& primary = displays_.front().display.frame;
    double top = 1e18;
    for (const auto& record : displays_) {
        const Rect& visible = record.display.visibleFrame;
        // Display frames count upwards from the bottom and window frames downwards from the top of
        // the first display, hence the subtraction. With a first display 900 high and its visible
        // part ending at 875 the limit is 25; a display whose visible part reaches 1000 lowers it
        // to -100. The smallest value counts for the whole desktop.
        top = std::min(top, primary.maxY() - visible.maxY());
    }
    return top;
}

// Whether an application lists the window in "AXWindows". Windows on the desktops shown now are listed, those on
// other desktops only by an application that lists all. Whether the platform lists minimised windows, windows of a
// hidden application and windows on no desktop when their desktop is not shown is not known: they stay listed.
bool SimulatedMac::listedInWindows(const SimApplication& app, const SimWindow& window) const {
    // These conditions exclude a window whatever desktop it is on, so they come before the
    // desktops are compared.
    if (window.ownerPID != app.pid || window.desktopElement || !window.listedByApplication || window.orderedOut)
        return false;
    if (app.listsWindowsOnAllDesktops || app.hidden || window.minimized || window.spaces.empty()) return true;
    // One display showing one of the window's desktops is enough. A current desktop of 0 means
    // none is known and matches nothing.
    for (const auto& record : displays_)
        if (record.display.currentSpace != 0 &&
            std::find(window.spaces.begin(), window.spaces.end(), record.display.currentSpace) != window.spaces.end())
            return true;
    return false;
}

bool SimulatedMac::onScreenLocked(const SimWindow& window) {
    // Stricter than the application's own list: windows that are minimised, belong to a hidden
    // application or are on no desktop are not on screen, though listedInWindows may keep them.
    if (window.minimized || window.orderedOut) return false;
    // A window with owner 0 belongs to no application and is judged by its desktops alone.
    if (window.ownerPID != 0) {
        const SimApplication* app = findApplication(window.ownerPID);
        if (app && app->hidden) return false;
    }
    for (const auto& record : displays_)
        if (record.display.currentSpace != 0 &&
            std::find(window.spaces.begin(), window.spaces.end(), record.display.currentSpace) != window.spaces.end())
            return true;
    return false;
}

std::optional<Value> SimulatedMac::windowList(std::uint32_t options, std::uint32_t relativeTo) {
    // Titles are part of what screen recording protects: without the access the rows leave them out.
    const bool titles = screenCapture_->preflightAccess();
    std::lock_guard lock(mutex_);
    // Brings delayed moves and writes up to date first, so the list agrees with what Accessibility
    // would report at the same moment.
    settleMoves();
    settleWrites();
    // Front to back: a higher level in front of a lower one, then the order within a level.
    std::vector<const SimWindow*> ordered;
    ordered.reserve(windows_.size());
    // Pointers are sorted instead of the windows, because the order of windows_ itself carries
    // meaning: raising and the front window depend on it.
    for (const SimWindow& window : windows_) ordered.push_back(&window);
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const SimWindow* a, const SimWindow* b) { return a->layer > b->layer; });
    Array rows;
    rows.reserve(windows_.size());
    for (const SimWindow* listed : ordered) {
        const SimWindow& window = *listed;
        // With this option the list shrinks to the one window asked for, or to none when it does
        // not exist.
        if ((options & kCGWindowListOptionIncludingWindow) && window.number != relativeTo) continue;
        if ((options & kCGWindowListExcludeDesktopElements) && window.desktopElement) continue;
        // Worked out once and used twice, for the filter and for the row's on-screen entry.
        const bool onScreen = onScreenLocked(window);
        if ((options & kCGWindowListOptionOnScreenOnly) && !onScreen) continue;
        // Built key by key: a braced list would copy every entry, the bounds dictionary included, once more.
        Dictionary row;
        row.reserve(8);
        row.set(kCGWindowNumber, window.number);
        row.set(kCGWindowOwnerPID, window.ownerPID);
        row.set(kCGWindowBounds, rectDictionary(window.frame));
        row.set(kCGWindowLayer, window.layer);
        row.set(kCGWindowAlpha, window.alpha);
        // An empty title is left out just like a protected one, so a missing name does not tell a
        // caller which of the two it is.
        if (titles && !window.title.empty()) row.set(kCGWindowName, window.title);
        if (const SimApplication* app = findApplication(window.ownerPID); app && app->name)
            row.set(kCGWindowOwnerName, *app->name);
        // The key is present only for windows on screen; its absence stands for false.
        if (onScreen) row.set(kCGWindowIsOnscreen, true);
        rows.emplace_back(std::move(row));
    }
    Value value(std::move(rows));
    // The edit sees the finished rows. By setting the value to null it can make the whole call
    // answer nothing, as a failed listing would.
    if (editWindowList_) editWindowList_(value);
    if (value.isNull()) return std::nullopt;
    return value;
}

}  // namespace mac
