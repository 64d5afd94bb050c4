/*
 * Holds an in-memory Mac of displays, desktops, windows, processes and a login session, and
 * answers the platform interfaces from it. Calls come in through the small adapters in Areas, and
 * through the images and classes they hand out, which forward to the Mac's own methods. Those
 * share one mutex, which has to be recursive because methods call one another while holding it.
 * Window moves are queued by requestMove and take effect in settleMoves once due. Window changes
 * queue accessibility notifications under the lock, and flushNotifications follows when the block
 * that held it ends.
 */
#include "MacPlatform/Simulated/SimulatedMac.hpp"
#include "MacPlatform/Simulated/SimulatedScreenCapture.hpp"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "ZorlanFoundation/Clock.hpp"

namespace mac {

namespace {

// Stable, readable UUIDs for displays and desktops that a test did not name: the tag in the first bytes tells
// them apart, the id sits in the last eight.
zorlan::Uuid derivedUuid(std::uint8_t tag, std::uint64_t id) {
    zorlan::Uuid::Bytes bytes{};
    bytes[0] = tag;
    bytes[6] = 0x40;  // version 4
    bytes[8] = 0x80;  // variant
    for (int i = 0; i < 8; ++i) bytes[15 - i] = static_cast<std::uint8_t>(id >> (8 * i));
    return zorlan::Uuid(bytes);
}

// The one name that readSysctl answers.
constexpr std::string_view kBootSessionName = "kern.bootsessionuuid";

// Due times set in requestMove are compared with this in settleMoves, so both have to read the
// same clock.
double now() {
    return zorlan::Clock::current().uptime();
}

}  // namespace

// ---- The area objects: thin adapters from the platform interfaces to the world ----

class SimImage final : public DynamicImage {
public:
    explicit SimImage(std::function<std::any(std::string_view)> lookup) : lookup_(std::move(lookup)) {}
    // Resolved anew on every call, so an entry point removed after the image was opened is missing
    // from the next lookup.
    std::any symbol(std::string_view name) const override { return lookup_(name); }

private:
    std::function<std::any(std::string_view)> lookup_;
};

// One prepared move: allocInit fixes the windows and the destination, and nothing happens until
// the perform selector is sent. Sending it again requests the move again.
class SimBridgedMoveOperation final : public ObjCObject {
public:
    SimBridgedMoveOperation(std::function<void(const Array&, std::uint64_t)> perform, Array windows,
                            std::uint64_t space)
        : perform_(std::move(perform)), windows_(std::move(windows)), space_(space) {}

    Value send(std::string_view selector, const Array&) override {
        // An unknown selector raises, as messaging an Objective-C object with a selector it does
        // not implement does.
        if (selector != kBridgedMovePerformSelector)
            throw NSException("NSInvalidArgumentException", "unrecognized selector " + std::string(selector));
        perform_(windows_, space_);
        return {};
    }

private:
    std::function<void(const Array&, std::uint64_t)> perform_;
    Array windows_;
    std::uint64_t space_;
};

// The method signatures are a copy taken when the class was looked up, so a later
// setBridgedMoveClass does not alter them. Whether init answers nil and whether performing raises
// are asked of the Mac at the time of the call.
class SimBridgedMoveClassObject final : public ObjCClass {
public:
    SimBridgedMoveClassObject(SimBridgedMoveClass shape, std::function<bool()> initAnswersNil,
                              std::function<void(const Array&, std::uint64_t)> perform)
        : shape_(std::move(shape)), initAnswersNil_(std::move(initAnswersNil)), perform_(std::move(perform)) {}

    std::optional<MethodSignature> instanceMethod(std::string_view selector) const override {
        if (selector == kBridgedMoveInitSelector) return shape_.initMethod;
        if (selector == kBridgedMovePerformSelector) return shape_.performMethod;
        return std::nullopt;
    }

    std::shared_ptr<ObjCObject> allocInit(std::string_view selector, const Array& arguments) override {
        // A shape without an init method raises here, in line with instanceMethod reporting none
        // for that selector.
        if (selector != kBridgedMoveInitSelector || !shape_.initMethod)
            throw NSException("NSInvalidArgumentException", "unrecognized selector " + std::string(selector));
        // The scripted nil comes before the argument check, so even bad arguments get nil rather
        // than an exception.
        if (initAnswersNil_()) return nullptr;
        // Exactly two arguments are accepted, an array of windows and then an unsigned desktop id;
        // another count or type leaves one of these empty and raises below.
        const Array* windows = arguments.size() == 2 ? arguments[0].asArray() : nullptr;
        const auto space = arguments.size() == 2 ? arguments[1].uint64Value() : std::nullopt;
        if (!windows || !space) throw NSException("NSInvalidArgumentException", "bad arguments");
        return std::make_shared<SimBridgedMoveOperation>(perform_, *windows, *space);
    }

private:
    SimBridgedMoveClass shape_;
    std::function<bool()> initAnswersNil_;
    std::function<void(const Array&, std::uint64_t)> perform_;
};

// The adapters hold nothing but a reference to the Mac, so what they answer is its state at the
// time of the call. Being nested in SimulatedMac, they may reach its private mutex and fields.
struct SimulatedMac::Areas {
    struct SimScreens final : Screens {
        SimulatedMac& mac;
        explicit SimScreens(SimulatedMac& m) : mac(m) {}
        std::vector<ScreenRef> screens() const override { return mac.currentScreens(); }
        std::optional<zorlan::Uuid> displayUUID(std::uint32_t id) const override { return mac.currentDisplayUUID(id); }
    };
    struct SimSession final : Session {
        SimulatedMac& mac;
        explicit SimSession(SimulatedMac& m) : mac(m) {}
        std::optional<Value> copyCurrentDictionary() const override { return mac.copySessionDictionary(); }
    };
    struct SimLoader final : DynamicLoader {
        SimulatedMac& mac;
        explicit SimLoader(SimulatedMac& m) : mac(m) {}
        std::shared_ptr<const DynamicImage> open(std::string_view path, int) override { return mac.openImage(path); }
    };
    struct SimRuntime final : ObjCRuntime {
        SimulatedMac& mac;
        explicit SimRuntime(SimulatedMac& m) : mac(m) {}
        std::shared_ptr<ObjCClass> classFromString(std::string_view name) override { return mac.lookUpClass(name); }
    };
    struct SimProcessInfo final : ProcessInfo {
        SimulatedMac& mac;
        explicit SimProcessInfo(SimulatedMac& m) : mac(m) {}
        OperatingSystemVersion operatingSystemVersion() const override {
            std::lock_guard lock(mac.mutex_);
            return mac.osVersion_;
        }
        std::string operatingSystemVersionString() const override {
            std::lock_guard lock(mac.mutex_);
            // As a Mac words it: the patch only when there is one, then the build.
            const OperatingSystemVersion& version = mac.osVersion_;
            // Version 1.2.0 with build 3A4 reads "Version 1.2 (Build 3A4)"; 1.2.5 with an empty
            // build reads "Version 1.2.5".
            std::string text =
                "Version " + std::to_string(version.majorVersion) + "." + std::to_string(version.minorVersion);
            if (version.patchVersion != 0) text += "." + std::to_string(version.patchVersion);
            if (!mac.osBuild_.empty()) text += " (Build " + mac.osBuild_ + ")";
            return text;
        }
        int procPidInfo(std::int32_t pid, int flavor, std::uint64_t, std::span<std::byte> buffer) const override {
            return mac.processRecord(pid, flavor, buffer);
        }
        int sysctlByName(std::string_view name, void* oldValue, std::size_t* oldLength) const override {
            return mac.readSysctl(name, oldValue, oldLength);
        }
    };

    // Runs while the Mac itself is still being constructed, so the adapters may store the
    // reference but must not call through it yet.
    explicit Areas(SimulatedMac& mac) : screens(mac), session(mac), loader(mac), runtime(mac), processInfo(mac) {}

    SimScreens screens;
    SimSession session;
    SimLoader loader;
    SimRuntime runtime;
    SimProcessInfo processInfo;
};

// ---- Construction ----

SimulatedMac::SimulatedMac()
    : areas_(std::make_unique<Areas>(*this)),
      appAreas_(makeAppAreas(*this)),
      screenCapture_(std::make_unique<SimulatedScreenCapture>(*this)) {
    // A new Mac starts with a user logged in on the console and the screen unlocked.
    session_ = Dictionary{
        {kCGSSessionOnConsoleKey, true},
        {kCGSessionLoginDoneKey, true},
        {kCGSSessionScreenIsLocked, false},
    };
    std::string boot = defaultBootSession().uuidString();
    // The terminator is part of the stored value because a sysctl string counts it in its length:
    // a 36-character UUID is reported as 37 bytes.
    boot.push_back('\0');
    bootSessionValue_ = boot;
}

// Defaulted here rather than in the class because destroying areas_ needs the complete Areas type.
SimulatedMac::~SimulatedMac() = default;

// A fixed value, so that two simulated Macs report the same boot session unless
// setBootSessionValue changes it.
zorlan::Uuid SimulatedMac::defaultBootSession() {
    return derivedUuid(0xB0, 1);
}

Screens& SimulatedMac::screens() {
    return areas_->screens;
}
Session& SimulatedMac::session() {
    return areas_->session;
}
DynamicLoader& SimulatedMac::dynamicLoader() {
    return areas_->loader;
}
ObjCRuntime& SimulatedMac::objcRuntime() {
    return areas_->runtime;
}
ProcessInfo& SimulatedMac::processInfo() {
    return areas_->processInfo;
}
ScreenCapture& SimulatedMac::screenCapture() {
    return *screenCapture_;
}
SimulatedScreenCapture& SimulatedMac::simulatedScreenCapture() {
    return *screenCapture_;
}

// ---- Building ----

SimulatedMac& SimulatedMac::addDisplay(std::uint32_t id, Rect frame) {
    SimDisplay display;
    display.id = id;
    display.uuid = derivedUuid(0xD1, id);
    display.frame = frame;
    // The whole frame counts as visible, with nothing set aside for a menu bar or Dock; the other
    // overload takes a display with its own visible frame.
    display.visibleFrame = frame;
    display.name = "Display " + std::to_string(id);
    display.screenNumber = Value(id);
    return addDisplay(std::move(display));
}

SimulatedMac& SimulatedMac::addDisplay(SimDisplay display) {
    std::lock_guard lock(mutex_);
    // Desktops listed in the display must already exist. As addSpace needs a display in turn, a
    // world starts with a display that lists none.
    for (std::uint64_t space : display.spaces)
        if (!spaces_.contains(space)) throw std::logic_error("addDisplay: unknown space " + std::to_string(space));
    // The first display in the list is the primary one, whose frame anchors the coordinate flip in
    // displayUnder. The null is the screen snapshot that currentScreens fills in later.
    displays_.push_back({std::move(display), nullptr});
    noteChange();
    defaultNotificationCenter().post({NSApplicationDidChangeScreenParametersNotification, nullptr, {}});
    return *this;
}

// The desktop goes to the display added last, so the order of building matters. Adding display 1,
// desktops 10 and 11, display 2 and desktop 20 leaves display 1 showing 10 and display 2 showing
// 20.
SimulatedMac& SimulatedMac::addSpace(std::uint64_t id, std::int32_t type, std::optional<zorlan::Uuid> uuid) {
    std::lock_guard lock(mutex_);
    if (displays_.empty()) throw std::logic_error("addSpace: add a display first");
    // Id 0 is kept free because a currentSpace of 0 means that the display shows no desktop.
    if (id == 0 || spaces_.contains(id)) throw std::logic_error("addSpace: space id 0 or taken: " + std::to_string(id));
    SimDisplay& display = displays_.back().display;
    spaces_[id] = SimSpace{id, uuid.value_or(derivedUuid(0x5A, id)), type, display.id};
    display.spaces.push_back(id);
    if (display.currentSpace == 0) display.currentSpace = id;
    noteChange();
    return *this;
}

SimulatedMac& SimulatedMac::setCurrentSpace(std::uint32_t displayID, std::uint64_t spaceID) {
    bool changed = false;
    {
        std::lock_guard lock(mutex_);
        SimDisplay& found = display(displayID);
        changed = found.currentSpace != spaceID;
        found.currentSpace = spaceID;
        if (changed) noteChange();
    }
    // Posted after the lock's block has ended, and not at all when the display already showed this
    // desktop.
    if (changed) workspace().notificationCenter().post({NSWorkspaceActiveSpaceDidChangeNotification, nullptr, {}});
    return *this;
}

SimulatedMac& SimulatedMac::removeDisplay(std::uint32_t id) {
    std::lock_guard lock(mutex_);
    auto it = std::find_if(displays_.begin(), displays_.end(), [&](const auto& r) { return r.display.id == id; });
    if (it == displays_.end()) throw std::out_of_range("no display " + std::to_string(id));
    // The display's desktops stay in spaces_ and its windows stay on them. Removing the first
    // display makes the next one the primary.
    displays_.erase(it);
    noteChange();
    defaultNotificationCenter().post({NSApplicationDidChangeScreenParametersNotification, nullptr, {}});
    return *this;
}

SimulatedMac& SimulatedMac::setDisplaysShareSpaces(bool shared) {
    std::lock_guard lock(mutex_);
    displaysShareSpaces_ = shared;
    noteChange();
    return *this;
}

SimulatedMac& SimulatedMac::editManagedDisplays(std::function<void(Value&)> edit) {
    std::lock_guard lock(mutex_);
    // Kept and applied to every later answer of copyManagedDisplaySpaces, not run once here.
    editManagedDisplays_ = std::move(edit);
    return *this;
}

SimulatedMac& SimulatedMac::addProcess(std::int32_t pid, std::int64_t startSeconds, std::uint64_t startMicroseconds) {
    std::lock_guard lock(mutex_);
    // An existing entry is replaced, which is how a reused process id gets a new start time. The
    // two empty options leave the reported pid and the record size as they really are.
    processes_[pid] = SimProcess{pid, startSeconds, startMicroseconds, std::nullopt, std::nullopt};
    return *this;
}

SimulatedMac& SimulatedMac::terminateProcess(std::int32_t pid) {
    std::lock_guard lock(mutex_);
    processes_.erase(pid);
    return *this;
}

SimulatedMac& SimulatedMac::addWindow(std::uint32_t number, std::int32_t ownerPID, std::vector<std::uint64_t> spaces) {
    SimWindow window;
    window.number = number;
    window.ownerPID = ownerPID;
    window.spaces = std::move(spaces);
    window.title = "Window " + std::to_string(number);
    return addWindow(std::move(window));
}

SimulatedMac& SimulatedMac::addWindow(SimWindow window) {
    {
        std::lock_guard lock(mutex_);
        // Number 0 and duplicates are refused because findWindow relies on numbers being unique,
        // and launchBundle uses 0 to mean that none has been chosen.
        if (window.number == 0 || findWindow(window.number)) throw std::logic_error("addWindow: number 0 or taken");
        // Windows and their children draw from one counter, so their object ids do not collide.
        // With the counter at 10, a window with two children takes 10, 11 and 12.
        window.elementObject = nextElementObject_++;
        for (SimChild& child : window.children) child.object = nextElementObject_++;
        // Taken before the window is moved into the list, where this variable no longer holds it.
        const AXUIElement element{window.ownerPID, window.elementObject};
        windows_.push_back(std::move(window));
        queueNotification(element, "AXWindowCreated");
        noteChange();
    }
    // Sent after the inner block so that this method's own lock is released first.
    flushNotifications();
    return *this;
}

SimulatedMac& SimulatedMac::removeWindow(std::uint32_t number) {
    {
        std::lock_guard lock(mutex_);
        std::int32_t owner = 0;
        bool wasFocused = false;
        if (const SimWindow* window = findWindow(number)) {
            owner = window->ownerPID;
            // The focus has to be read before the window is erased: afterwards the pointer is no
            // longer valid and frontWindowOf already answers the next window.
            wasFocused = frontWindowOf(owner) == window;
            queueNotification(AXUIElement{window->ownerPID, window->elementObject}, "AXUIElementDestroyed");
            // Timeouts are keyed by process and element object, so the window's own entry and
            // those of its children go separately.
            timeoutsSet_.erase({window->ownerPID, window->elementObject});
            for (const SimChild& child : window->children) timeoutsSet_.erase({window->ownerPID, child.object});
        }
        std::erase_if(windows_, [&](const SimWindow& w) { return w.number == number; });
        // Closing the focused window hands the focus to the application's next window.
        if (wasFocused && findApplication(owner) && frontWindowOf(owner))
            queueNotification(applicationElement(owner), "AXFocusedWindowChanged");
        // Moves and writes still waiting are dropped, or a new window given the same number would
        // receive them.
        std::erase_if(pendingMoves_, [&](const PendingMove& m) { return m.window == number; });
        std::erase_if(pendingWrites_, [&](const PendingWrite& w) { return w.window == number; });
        fullScreenOrigins_.erase(number);
        noteChange();
        if (ownWindows_.erase(number)) settleOwnKey();  // hands the key on when it was the key window
    }
    flushNotifications();
    return *this;
}

SimulatedMac& SimulatedMac::setSessionDictionary(std::optional<Value> session) {
    std::lock_guard lock(mutex_);
    session_ = std::move(session);
    return *this;
}

SimulatedMac& SimulatedMac::setSessionValue(const std::string& key, std::optional<Value> value) {
    std::lock_guard lock(mutex_);
    // A missing session, or one that is not a dictionary, is replaced by an empty one. Setting a
    // single key after setSessionDictionary(std::nullopt) therefore gives a dictionary with just
    // that key.
    if (!session_ || !session_->asDictionary()) session_ = Dictionary{};
    Dictionary& dictionary = *session_->asDictionary();
    if (value)
        dictionary.set(key, std::move(*value));
    else
        dictionary.remove(key);
    return *this;
}

SimulatedMac& SimulatedMac::wakeFromSleep() {
    workspace().notificationCenter().post({NSWorkspaceDidWakeNotification, nullptr, {}});
    workspace().notificationCenter().post({NSWorkspaceScreensDidWakeNotification, nullptr, {}});
    return *this;
}

SimulatedMac& SimulatedMac::unlockScreen() {
    // The lock state changes before the post, so that an observer reading the session does so
    // after the change.
    setScreenLocked(false);
    distributedNotificationCenter().post({screenIsUnlockedNotification, nullptr, {}});
    return *this;
}

SimulatedMac& SimulatedMac::activateSession() {
    // Posts the notification alone; the session dictionary stays as it was.
    workspace().notificationCenter().post({NSWorkspaceSessionDidBecomeActiveNotification, nullptr, {}});
    return *this;
}

void SimulatedMac::setGetURLHandler(GetURLHandler handler) {
    std::lock_guard lock(mutex_);
    getURLHandler_ = std::move(handler);
}

bool SimulatedMac::deliverGetURLEvent(std::optional<std::string> directObject) {
    // The handler is copied under the lock and called outside it, so it may install another
    // handler while it runs.
    GetURLHandler handler;
    {
        std::lock_guard lock(mutex_);
        handler = getURLHandler_;
    }
    // False tells the caller that no handler was installed and the event went nowhere.
    if (!handler) return false;
    handler(directObject);
    return true;
}

SimulatedMac& SimulatedMac::setOperatingSystemVersion(OperatingSystemVersion version, std::string build) {
    std::lock_guard lock(mutex_);
    osVersion_ = version;
    osBuild_ = std::move(build);
    return *this;
}

SimulatedMac& SimulatedMac::setBootSessionValue(std::optional<std::string> bytes) {
    std::lock_guard lock(mutex_);
    // The bytes are handed out by readSysctl as they are, so a caller that wants a terminator has
    // to include it. An empty option makes the read fail.
    bootSessionValue_ = std::move(bytes);
    return *this;
}

SimulatedMac& SimulatedMac::removeFramework(const std::string& path) {
    std::lock_guard lock(mutex_);
    // Affects later opens; an image that is already open goes on resolving its names.
    missingFrameworks_.insert(path);
    return *this;
}

SimulatedMac& SimulatedMac::removeEntryPoint(const std::string& name) {
    std::lock_guard lock(mutex_);
    // Affects later lookups, also through images already open; a function obtained earlier keeps
    // working.
    missingEntryPoints_.insert(name);
    return *this;
}

SimulatedMac& SimulatedMac::setBridgedMoveClass(std::optional<SimBridgedMoveClass> shape) {
    std::lock_guard lock(mutex_);
    bridgedMoveClass_ = std::move(shape);
    return *this;
}

SimulatedMac& SimulatedMac::setLegacyMoveRaises(bool raises) {
    std::lock_guard lock(mutex_);
    legacyMoveRaises_ = raises;
    return *this;
}

// ---- Looking at the world ----

SimDisplay& SimulatedMac::display(std::uint32_t id) {
    std::lock_guard lock(mutex_);
    for (auto& record : displays_)
        if (record.display.id == id) return record.display;
    throw std::out_of_range("no display " + std::to_string(id));
}

SimSpace& SimulatedMac::space(std::uint64_t id) {
    std::lock_guard lock(mutex_);
    if (SimSpace* found = findSpace(id)) return *found;
    throw std::out_of_range("no space " + std::to_string(id));
}

SimWindow& SimulatedMac::window(std::uint32_t number) {
    std::lock_guard lock(mutex_);
    // Moves that are due land first, so the caller sees the window where it is by now. Changes
    // made through the returned reference queue no notification.
    settleMoves();
    if (SimWindow* found = findWindow(number)) return *found;
    throw std::out_of_range("no window " + std::to_string(number));
}

SimProcess& SimulatedMac::process(std::int32_t pid) {
    std::lock_guard lock(mutex_);
    auto it = processes_.find(pid);
    if (it == processes_.end()) throw std::out_of_range("no process " + std::to_string(pid));
    return it->second;
}

std::vector<std::uint64_t> SimulatedMac::spacesOf(std::uint32_t number) {
    return window(number).spaces;
}

AXUIElement SimulatedMac::windowElement(std::uint32_t number) {
    const SimWindow& found = window(number);
    return AXUIElement{found.ownerPID, found.elementObject};
}

std::vector<SimMoveRequest> SimulatedMac::moveRequests() const {
    std::lock_guard lock(mutex_);
    return moveRequests_;
}

std::size_t SimulatedMac::pendingMoveCount() const {
    std::lock_guard lock(mutex_);
    // Asking is const to the caller, but it may still land due moves, which changes the world;
    // hence the cast.
    const_cast<SimulatedMac*>(this)->settleMoves();
    return pendingMoves_.size();
}

// windowPlaces_ holds list positions that go stale when windows are removed or reordered, so a
// hint counts only if its slot still has the number. With windows 5, 6 and 7, removing 5 leaves
// the hint for 7 at slot 2, past the end; the scan finds it at slot 1 and stores that.
SimWindow* SimulatedMac::findWindow(std::uint32_t number) {
    // Numbers are unique, so a window found where the hint points is the one a scan would find.
    if (const auto hint = windowPlaces_.find(number);
        hint != windowPlaces_.end() && hint->second < windows_.size() && windows_[hint->second].number == number)
        return &windows_[hint->second];
    for (std::size_t index = 0; index < windows_.size(); ++index) {
        if (windows_[index].number != number) continue;
        windowPlaces_[number] = index;
        return &windows_[index];
    }
    return nullptr;
}

SimSpace* SimulatedMac::findSpace(std::uint64_t id) {
    auto it = spaces_.find(id);
    return it == spaces_.end() ? nullptr : &it->second;
}

SimDisplay* SimulatedMac::findDisplay(std::uint32_t id) {
    for (auto& record : displays_)
        if (record.display.id == id) return &record.display;
    return nullptr;
}

// The display showing the largest part of a frame in window-server coordinates; none when it is off every display.
const SimDisplay* SimulatedMac::displayUnder(const Rect& frame) const {
    if (displays_.empty()) return nullptr;
    const Rect& primary = displays_.front().display.frame;
    const SimDisplay* best = nullptr;
    double bestArea = 0;
    for (const auto& record : displays_) {
        const Rect& shown = record.display.frame;
        // Display frames measure y upwards from the bottom of the primary, window frames downwards
        // from its top. With a primary at y 0 and 1000 high, a display at y 1000 and 800 high has
        // its top at 1800, so it starts at 1000 - 1800 = -800, above the primary.
        const double area = Rect{shown.x, primary.maxY() - shown.maxY(), shown.width, shown.height}.intersectionArea(frame);
        // The strict comparison gives a tie to the display listed first, and an overlap of zero
        // area counts as none.
        if (area > bestArea) {
            best = &record.display;
            bestArea = area;
        }
    }
    return best;
}

// A window moved onto another display joins the desktop that display shows. Which display a window belongs to
// when it straddles two is the window server's choice; the larger part decides here. A window on several desktops
// or none, a full-screen one, and one dropped on a display that shows a full-screen desktop stay where they are
// (what the platform does then is not known).
void SimulatedMac::followDisplay(SimWindow& window) {
    if (displaysShareSpaces_ || window.fullScreen || window.spaces.size() != 1) return;
    const SimSpace* space = findSpace(window.spaces.front());
    const SimDisplay* target = displayUnder(window.frame);
    // Nothing changes while the larger part is still on the display that owns the window's
    // desktop.
    if (!space || !target || target->id == space->displayID) return;
    const SimSpace* shown = findSpace(target->currentSpace);
    if (!shown || shown->type != kSpaceTypeUser) return;
    // A window on desktop 10 of display 1, dragged mostly onto display 2 showing desktop 20, ends
    // up on 20 alone.
    window.spaces = {shown->id};
}

// Entering creates a desktop for the window and remembers where it came from; leaving restores
// that and removes the desktop once it is empty. The caller holds the lock and flushes the queued
// notifications afterwards.
void SimulatedMac::transitionFullScreen(SimWindow& window, bool fullScreen) {
    if (window.fullScreen == fullScreen) return;
    // The application's own windows can refuse full screen through their collection behaviour.
    // Only entering is blocked, so a window that is already full screen can still leave.
    if (const auto own = ownWindows_.find(window.number);
        fullScreen && own != ownWindows_.end() && (own->second.collectionBehavior & kWindowCollectionFullScreenNone))
        return;
    // A window on several desktops or none has no single origin, so its display is chosen by its
    // frame instead.
    const SimSpace* from = window.spaces.size() == 1 ? findSpace(window.spaces.front()) : nullptr;
    SimDisplay* display = from ? findDisplay(from->displayID) : nullptr;
    if (!display) display = const_cast<SimDisplay*>(displayUnder(window.frame));
    const Rect before = window.frame;
    const std::uint64_t shownBefore = display ? display->currentSpace : 0;
    if (fullScreen) {
        if (!display) return;  // off every display: nowhere to go full screen
        // One above the highest id in use: with desktops 10, 11 and 20 the new one is 21.
        const std::uint64_t id = spaces_.empty() ? 1 : spaces_.rbegin()->first + 1;
        spaces_[id] = SimSpace{id, derivedUuid(0x5A, id), kSpaceTypeFullScreen, display->id};
        auto& order = display->spaces;
        auto at = from ? std::find(order.begin(), order.end(), from->id) : order.end();
        // The new desktop goes right after the one the window left, so 10, 11 becomes 10, 21, 11
        // when leaving 10. Without an origin in the list it goes to the end.
        order.insert(at == order.end() ? at : at + 1, id);
        // Saved before the frame is overwritten below. A space of 0 records that there was no
        // single desktop to return to.
        fullScreenOrigins_[window.number] = FullScreenOrigin{from ? from->id : 0, window.frame};
        // The same flip as in displayUnder, from the display's upward coordinates to the window's
        // downward ones.
        const Rect& primary = displays_.front().display.frame;
        window.frame = Rect{display->frame.x, primary.maxY() - display->frame.maxY(), display->frame.width,
                            display->frame.height};
        window.spaces = {id};
        window.fullScreen = true;
        display->currentSpace = id;
    } else {
        std::optional<FullScreenOrigin> origin;
        if (auto it = fullScreenOrigins_.find(window.number); it != fullScreenOrigins_.end()) {
            origin = it->second;
            fullScreenOrigins_.erase(it);
        }
        // A window flagged full screen on an ordinary desktop (a world built that way) stays on it.
        std::uint64_t back = origin && findSpace(origin->space) ? origin->space : 0;
        if (from && from->type != kSpaceTypeFullScreen) back = from->id;
        // When the remembered desktop is gone or was never known, the display's first ordinary
        // desktop takes the window.
        if (back == 0 && display)
            for (std::uint64_t id : display->spaces)
                if (spaces_.at(id).type == kSpaceTypeUser) {
                    back = id;
                    break;
                }
        window.fullScreen = false;
        // Has to come before the check for the last window, which looks for windows still on the
        // full-screen desktop. With nowhere to go back to, the window stays on it, and the desktop
        // is then kept.
        if (back != 0) window.spaces = {back};
        if (origin) window.frame = origin->frame;
        // The full-screen desktop goes with its last window; its display shows the desktop the window went back to.
        const bool lastWindow = std::none_of(windows_.begin(), windows_.end(), [&](const SimWindow& w) {
            return from && std::find(w.spaces.begin(), w.spaces.end(), from->id) != w.spaces.end();
        });
        if (from && from->type == kSpaceTypeFullScreen && lastWindow) {
            // Copied because from points into the entry that is erased at the end.
            const std::uint64_t gone = from->id;
            for (auto& record : displays_) {
                SimDisplay& shown = record.display;
                std::erase(shown.spaces, gone);
                if (shown.currentSpace != gone) continue;
                const SimSpace* returned = findSpace(back);
                // The desktop returned to is shown only by the display that owns it. Another
                // display that was showing the removed one falls back to its first desktop, or to
                // 0 if it has none left.
                shown.currentSpace = returned && returned->displayID == shown.id ? back
                                     : shown.spaces.empty()                       ? 0
                                                                                  : shown.spaces.front();
            }
            spaces_.erase(gone);
        }
    }
    noteChange();
    const AXUIElement element{window.ownerPID, window.elementObject};
    // Position and size are told separately: a window that already sat at the display's top left
    // corner and merely grows queues a resize but no move.
    if (window.frame.x != before.x || window.frame.y != before.y) queueNotification(element, "AXWindowMoved");
    if (window.frame.width != before.width || window.frame.height != before.height)
        queueNotification(element, "AXWindowResized");
    // The notification depends on what the display shows, so a window that leaves full screen
    // while its display shows another desktop causes none.
    if (display && display->currentSpace != shownBefore)
        workspace().notificationCenter().post({NSWorkspaceActiveSpaceDidChangeNotification, nullptr, {}});
}

SimulatedMac& SimulatedMac::setWindowFullScreen(std::uint32_t number, bool fullScreen) {
    {
        std::lock_guard lock(mutex_);
        // window() lands due moves first, so the transition starts from the desktop the window has
        // reached by now.
        transitionFullScreen(window(number), fullScreen);
    }
    flushNotifications();
    return *this;
}

// Moves land lazily: whoever looks at the world first after a move's time has come sees it landed, in the order
// the moves fell due.
void SimulatedMac::settleMoves() {
    // Runs with the lock held by its callers, who call it before they read or change where windows
    // are.
    if (pendingMoves_.empty()) return;
    const double time = now();
    // Delays differ between windows, so the order of requests is not the order of arrival. Two
    // moves of one window due at 5.0, first to 11 and then to 12, keep their sequence and leave it
    // on 12.
    std::stable_sort(pendingMoves_.begin(), pendingMoves_.end(), [](const PendingMove& a, const PendingMove& b) {
        return a.due != b.due ? a.due < b.due : a.sequence < b.sequence;
    });
    auto due = pendingMoves_.begin();
    // A move replaces all the window's desktops with the one destination. A move whose window no
    // longer exists has no effect but is still removed from the queue.
    for (; due != pendingMoves_.end() && due->due <= time; ++due)
        if (SimWindow* window = findWindow(due->window)) window->spaces = {due->space};
    if (due != pendingMoves_.begin()) noteChange();
    pendingMoves_.erase(pendingMoves_.begin(), due);
}

// ---- Screens and the session ----

std::vector<ScreenRef> SimulatedMac::currentScreens() {
    std::lock_guard lock(mutex_);
    std::vector<ScreenRef> result;
    for (auto& record : displays_) {
        const SimDisplay& display = record.display;
        Screen screen;
        // A display without a screen number leaves the key out of the description altogether.
        if (display.screenNumber) screen.deviceDescription.set(kNSScreenNumber, *display.screenNumber);
        screen.frame = display.frame;
        screen.visibleFrame = display.visibleFrame;
        screen.localizedName = display.name;
        screen.backingScaleFactor = display.backingScaleFactor;
        // The same object is handed out until something about the display changes, so unchanged
        // screens compare equal by pointer. A change makes a new object and leaves snapshots
        // already handed out as they were.
        if (!record.screen || !(*record.screen == screen)) record.screen = std::make_shared<const Screen>(screen);
        result.push_back(record.screen);
    }
    return result;
}

// An empty answer means either that the display is unknown or that it has no UUID.
std::optional<zorlan::Uuid> SimulatedMac::currentDisplayUUID(std::uint32_t displayID) const {
    std::lock_guard lock(mutex_);
    for (const auto& record : displays_)
        if (record.display.id == displayID) return record.display.uuid;
    return std::nullopt;
}

std::optional<Value> SimulatedMac::copySessionDictionary() const {
    std::lock_guard lock(mutex_);
    return session_;
}

// ---- The loader and the runtime ----

std::shared_ptr<const DynamicImage> SimulatedMac::openImage(std::string_view path) {
    std::lock_guard lock(mutex_);
    // Only these two images can be opened, and either can be taken away with removeFramework; both
    // refusals look the same to the caller.
    if (path != kSkyLightPath && path != kApplicationServicesPath) return nullptr;
    if (missingFrameworks_.contains(std::string(path))) return nullptr;
    std::string image(path);
    // The image keeps a plain pointer to the Mac and must not be used after the Mac is destroyed.
    return std::make_shared<SimImage>([this, image](std::string_view name) { return entryPoint(image, name); });
}

std::any SimulatedMac::entryPoint(std::string_view image, std::string_view name) {
    std::lock_guard lock(mutex_);
    // An empty std::any stands for a symbol that is not there. A found one holds a std::function
    // of the exact declared type, which the caller has to name in its any_cast.
    if (missingEntryPoints_.contains(std::string(name))) return {};
    if (image == kApplicationServicesPath) {
        if (name == kAXUIElementGetWindow)
            return std::function<AXUIElementGetWindowFunction>(
                [this](const AXUIElement& element, std::uint32_t* id) { return windowNumberOf(element, id); });
        return {};
    }
    if (name == kSLSMainConnectionID) return std::function<SLSMainConnectionIDFunction>([] { return connectionID; });
    if (name == kSLSCopySpacesForWindows)
        return std::function<SLSCopySpacesForWindowsFunction>(
            [this](CGSConnectionID, std::int32_t, const Array& windows) { return copyWindowSpaces(windows); });
    if (name == kSLSCopyManagedDisplaySpaces)
        return std::function<SLSCopyManagedDisplaySpacesFunction>(
            [this](CGSConnectionID) { return copyManagedDisplaySpaces(); });
    if (name == kSLSSpaceGetType)
        return std::function<SLSSpaceGetTypeFunction>(
            [this](CGSConnectionID, std::uint64_t space) { return spaceType(space); });
    if (name == kSLSMoveWindowsToManagedSpace)
        return std::function<SLSMoveWindowsToManagedSpaceFunction>(
            [this](CGSConnectionID, const Array& windows, std::uint64_t space) {
                {
                    std::lock_guard lock(mutex_);
                    // Raised before the request is recorded, so a failing move leaves no trace in
                    // moveRequests().
                    if (legacyMoveRaises_) throw NSException("NSInternalInconsistencyException", "move failed");
                }
                requestMove(windows, space, SimMoveRequest::Route::legacy);
            });
    return {};
}

std::shared_ptr<ObjCClass> SimulatedMac::lookUpClass(std::string_view name) {
    std::lock_guard lock(mutex_);
    // Without a configured shape the class does not exist, just like any other name.
    if (name != kBridgedMoveClassName || !bridgedMoveClass_) return nullptr;
    return std::make_shared<SimBridgedMoveClassObject>(
        *bridgedMoveClass_, [this] { return bridgedInitAnswersNil(); },
        [this](const Array& windows, std::uint64_t space) { bridgedPerform(windows, space); });
}

bool SimulatedMac::bridgedInitAnswersNil() {
    std::lock_guard lock(mutex_);
    return bridgedMoveClass_ && bridgedMoveClass_->initAnswersNil;
}

void SimulatedMac::bridgedPerform(const Array& windows, std::uint64_t space) {
    {
        std::lock_guard lock(mutex_);
        // Checked when the operation is performed, so the setting can change after the operation
        // was created. As on the legacy route, a raise records no request.
        if (bridgedMoveClass_ && bridgedMoveClass_->performRaises)
            throw NSException("NSInternalInconsistencyException", "move failed");
    }
    requestMove(windows, space, SimMoveRequest::Route::bridged);
}

// ---- The private desktop functions ----

std::optional<Value> SimulatedMac::copyWindowSpaces(const Array& windowIDs) {
    std::lock_guard lock(mutex_);
    settleMoves();
    Array result;
    for (const Value& id : windowIDs) {
        const auto number = id.uint32Value();
        SimWindow* window = number ? findWindow(*number) : nullptr;
        // Ids that are not numbers or match no window are skipped, so a list of unknown windows
        // gives an empty array rather than a failure.
        if (!window) continue;
        // One unreadable window fails the whole call, even when others were already collected.
        if (window->spacesUnreadable) return std::nullopt;
        // The answer is one flat list with repeats: a window on 10 and another on 10 and 11 give
        // 10, 10, 11.
        for (std::uint64_t space : window->spaces) result.emplace_back(space);
    }
    return Value(std::move(result));
}

Dictionary SimulatedMac::spaceDictionary(std::uint64_t spaceID) const {
    const auto it = spaces_.find(spaceID);
    // An unknown desktop still gets a dictionary, with type -1 and no uuid.
    const std::int32_t type = it == spaces_.end() ? -1 : it->second.type;
    Dictionary space{{"ManagedSpaceID", spaceID}, {"id64", spaceID}, {"type", type}};
    if (it != spaces_.end()) space.set("uuid", it->second.uuid.uuidString());
    return space;
}

std::optional<Value> SimulatedMac::copyManagedDisplaySpaces() {
    std::lock_guard lock(mutex_);
    Array list;
    for (const auto& record : displays_) {
        const SimDisplay& display = record.display;
        Dictionary entry;
        // The key is left out, rather than set to 0, when the display shows no desktop.
        if (display.currentSpace != 0) entry.set("Current Space", spaceDictionary(display.currentSpace));
        // With shared desktops, or for a display that has no UUID, the identifier is the word
        // "Main".
        const bool main = displaysShareSpaces_ || !display.uuid;
        entry.set("Display Identifier", main ? std::string("Main") : display.uuid->uuidString());
        Array spaces;
        for (std::uint64_t space : display.spaces) spaces.emplace_back(spaceDictionary(space));
        entry.set("Spaces", std::move(spaces));
        list.emplace_back(std::move(entry));
        if (displaysShareSpaces_) break;  // one entry for all displays, from the primary
    }
    Value value(std::move(list));
    // The edit works on the finished list under the lock and may reshape it freely. Setting it to
    // null makes the call answer nothing.
    if (editManagedDisplays_) editManagedDisplays_(value);
    if (value.isNull()) return std::nullopt;
    return value;
}

std::int32_t SimulatedMac::spaceType(std::uint64_t spaceID) {
    std::lock_guard lock(mutex_);
    const SimSpace* found = findSpace(spaceID);
    // The same -1 that spaceDictionary puts in for an unknown desktop.
    return found ? found->type : -1;
}

void SimulatedMac::requestMove(const Array& windowIDs, std::uint64_t spaceID, SimMoveRequest::Route route) {
    std::lock_guard lock(mutex_);
    settleMoves();
    const double time = now();
    for (const Value& id : windowIDs) {
        const auto number = id.uint32Value();
        if (!number) continue;
        // Recorded before the checks below, so moveRequests() tells what was asked for, including
        // windows that do not exist or will not move.
        moveRequests_.push_back({*number, spaceID, route, time});
        SimWindow* window = findWindow(*number);
        if (!window || !window->movesArrive) continue;
        // A window can be set to land somewhere other than requested; the record above keeps the
        // desktop that was asked for.
        const std::uint64_t destination = window->movesLandOn.value_or(spaceID);
        if (!findSpace(destination)) continue;  // the window server ignores desktops it does not know
        // A request at 5.0 with a delay of 0.3 falls due at 5.3, and a negative delay counts as
        // none. The sequence number keeps moves due at the same moment in order.
        pendingMoves_.push_back({time + std::max(0.0, window->moveDelay), moveSequence_++, *number, destination});
    }
    // Moves without a delay land here, so the caller sees them done as soon as the call returns.
    settleMoves();
}

AXError SimulatedMac::windowNumberOf(const AXUIElement& element, std::uint32_t* windowID) {
    std::lock_guard lock(mutex_);
    const auto answer = [&](const SimWindow& window) {
        // A scripted error wins over the number and leaves the caller's variable untouched.
        if (window.windowNumberError) return *window.windowNumberError;
        if (windowID) *windowID = window.number;
        return AXError::success;
    };
    if (const auto hint = elementPlaces_.find(element.object); hint != elementPlaces_.end()) {
        const ElementPlace place = hint->second;
        // A place whose child is SIZE_MAX means the window itself. The slot is checked against
        // both process and object because positions shift when windows come and go.
        if (place.child == SIZE_MAX && place.window < windows_.size() &&
            windows_[place.window].ownerPID == element.processID &&
            windows_[place.window].elementObject == element.object)
            return answer(windows_[place.window]);
    }
    for (std::size_t index = 0; index < windows_.size(); ++index) {
        const SimWindow& window = windows_[index];
        if (window.ownerPID != element.processID || window.elementObject != element.object) continue;
        if (element.object != 0) elementPlaces_[element.object] = {.window = index};
        return answer(window);
    }
    // Only the windows' own objects are compared, so a child's element ends here too.
    return AXError::invalidUIElement;
}

// ---- Process information ----

int SimulatedMac::processRecord(std::int32_t pid, int flavor, std::span<std::byte> buffer) const {
    std::lock_guard lock(mutex_);
    // Returns 0 for another flavor, a buffer too small for a full record or an unknown process,
    // with the buffer untouched.
    if (flavor != PROC_PIDTBSDINFO || buffer.size() < kProcBsdInfoSize) return 0;
    const auto it = processes_.find(pid);
    if (it == processes_.end()) return 0;
    const SimProcess& process = it->second;
    // The record names the process asked about unless recordPID overrides it, which lets the
    // answer disagree with the question.
    const auto record = encodeProcBsdInfo(process.recordPID.value_or(static_cast<std::uint32_t>(pid)),
                                          process.startSeconds, process.startMicroseconds);
    std::size_t size = record.size();
    // A scripted size can only shorten the record: -5 becomes 0, and a size beyond the record's
    // length is cut to that length.
    if (process.recordSize) size = std::min(size, static_cast<std::size_t>(std::max(0, *process.recordSize)));
    std::memcpy(buffer.data(), record.data(), size);
    return static_cast<int>(size);
}

int SimulatedMac::readSysctl(std::string_view name, void* oldValue, std::size_t* oldLength) const {
    std::lock_guard lock(mutex_);
    if (name != kBootSessionName || !bootSessionValue_ || !oldLength) return -1;
    const std::string& value = *bootSessionValue_;
    // Without a buffer the call reports the size needed, so a caller can ask first, allocate, and
    // then call again.
    if (!oldValue) {
        *oldLength = value.size();
        return 0;
    }
    // A buffer that is too small fails with nothing copied and the length unchanged; there is no
    // partial read.
    if (*oldLength < value.size()) return -1;
    std::memcpy(oldValue, value.data(), value.size());
    *oldLength = value.size();
    return 0;
}

}  // namespace mac
