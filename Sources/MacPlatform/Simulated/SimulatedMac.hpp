#pragma once

#include <any>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "MacPlatform/PrivateSpaces.hpp"
#include "MacPlatform/System.hpp"
#include "MacPlatform/Workspace.hpp"
#include "ZorlanFoundation/Signal.hpp"
#include "ZorlanFoundation/Uuid.hpp"

namespace mac {

// One display of the simulated Mac and its desktops (Spaces).
struct SimDisplay {
    std::uint32_t id = 0;
    std::optional<zorlan::Uuid> uuid;  // none: the display has no persistent UUID
    Rect frame;                        // AppKit coordinates: origin at the bottom left of the first screen
    Rect visibleFrame;
    std::string name;
    double backingScaleFactor = 2;
    std::optional<Value> screenNumber;  // "NSScreenNumber" in the device description; none leaves the key out
    std::vector<std::uint64_t> spaces;  // in desktop order
    std::uint64_t currentSpace = 0;     // 0: the display reports no current desktop
};

struct SimSpace {
    std::uint64_t id = 0;
    zorlan::Uuid uuid;
    std::int32_t type = kSpaceTypeUser;
    std::uint32_t displayID = 0;
};

// A running process, as far as the kernel's process record shows it.
struct SimProcess {
    std::int32_t pid = 0;
    std::int64_t startSeconds = 0;  // since 1970
    std::uint64_t startMicroseconds = 0;

    // Faults of the process record.
    std::optional<int> recordSize;           // the record comes back this many bytes long
    std::optional<std::uint32_t> recordPID;  // the record names this process id instead
};

// A running application: what the workspace and its Accessibility application element show.
struct SimApplication {
    std::int32_t pid = 0;
    std::optional<std::string> bundleIdentifier;
    std::optional<std::string> bundleURL;  // a file URL's absolute string
    std::optional<std::string> name;
    double launchDate = 1'700'000'000;  // seconds since 1970; also the process's start time
    bool hidden = false;
    ActivationPolicy activationPolicy = ActivationPolicy::regular;
    // The icon of its bundle when no installed bundle there has one (a theme name or a picture file, see
    // SimulatedLaunchServices::iconForFile); none: the generic application picture.
    std::optional<Image> icon;

    // Faults.
    bool unresponsive = false;          // every Accessibility call waits out its messaging time-out and cannot complete
    // Seconds each Accessibility call takes to be answered: a call whose time-out is shorter waits the time-out
    // out and cannot complete; otherwise the answer comes after this long (slow but answering).
    double answerLatency = 0;
    bool observersUnavailable = false;  // AXObserverCreate fails
    std::optional<AXError> addNotificationError;  // every AXObserverAddNotification answers this code
    bool refusesActivation = false;               // activate() answers false and changes nothing

    // Most applications list in "AXWindows" only their windows on the desktops shown now; those on other desktops
    // are found through the window list alone. Some list every window.
    bool listsWindowsOnAllDesktops = false;

    // "AXFocusedWindow" and "AXMainWindow" name these windows instead of the front one (an application whose focus
    // sits in a palette, say); 0 names no window.
    std::optional<std::uint32_t> focusedWindow;
    std::optional<std::uint32_t> mainWindow;

    bool terminated = false;   // set by terminateApplication
    std::uint64_t serial = 0;  // which launch this is (set when added; a reused pid is a new launch)
};

// An element inside a window (a sheet, a button …), listed under the window's "AXChildren".
struct SimChild {
    std::uint64_t object = 0;  // set when the child is added
    std::string role;
    std::string subrole;
    std::string title;
    std::optional<bool> enabled;  // "AXEnabled"; none: the attribute is not supported
    // "AXPosition" and "AXSize" in window-server coordinates; none: not supported, and the element is found at a
    // position only through its children.
    std::optional<Rect> frame;
    std::map<std::string, Value> attributes;  // further attributes as read ("AXIdentifier", "AXURL" …)
    std::uint64_t parent = 0;                 // the object of the element it sits in; 0: the window
};

// How far a window's Accessibility frame lies inside its window-list frame, per edge (a few points at most, as
// applications with shadows or title bar tricks show).
struct SimInsets {
    double left = 0, top = 0, right = 0, bottom = 0;
};

// A window of the window server, and of Accessibility when its owner is an application.
struct SimWindow {
    std::uint32_t number = 0;
    std::int32_t ownerPID = 0;
    std::vector<std::uint64_t> spaces;  // the desktops it is on: none, one or several
    std::uint64_t elementObject = 0;    // its Accessibility element's object (set when the window is added)

    std::string title;
    Rect frame{100, 100, 800, 600};  // top-left coordinates of the first screen, y downwards
    std::int32_t layer = 0;
    double alpha = 1;
    bool minimized = false;
    // Taken off the screen (an own window ordered out): listed by the window server, not on screen, not in
    // Accessibility.
    bool orderedOut = false;
    bool fullScreen = false;
    bool modal = false;
    bool desktopElement = false;  // part of the desktop itself (left out with the exclude-desktop option)
    bool listedByApplication = true;  // false: its application leaves it out of "AXWindows" (a full-screen window may)
    std::string role = "AXWindow";
    std::string subrole = "AXStandardWindow";
    std::optional<Value> document;  // "AXDocument": a URL object or text; none: no value
    Size minimumSize{100, 50};      // size writes are clamped up to it
    std::optional<Size> maximumSize;  // size writes are clamped down to it: the application keeps its own limit
    SimInsets accessibilityInsets;  // "AXPosition" and "AXSize" read and write the frame inset by these
    bool positionSettable = true;
    bool sizeSettable = true;
    std::vector<SimChild> children;  // a child with subrole "AXCloseButton" is the window's "AXCloseButton"
    bool closeAsksToSave = false;    // pressing the close button shows a save sheet instead of closing

    // Accessibility faults.
    std::map<std::string, AXError> attributeErrors;  // reads of these attributes fail with the code
    std::map<std::string, Value> attributeValues;    // reads of these attributes answer this value instead
    std::optional<AXError> settableError;            // settable checks fail with the code
    std::optional<AXError> writeError;               // writes fail with the code and change nothing
    double writeDelay = 0;                           // writes land this many seconds of uptime later
    bool writesLandPartly = false;                   // a position write moves x only, a size write sets width only
    std::optional<int> vanishAfterReads;             // the window closes after this many more attribute reads

    // How a requested move to another desktop plays out.
    double moveDelay = 0;                      // seconds of uptime until the move lands
    bool movesArrive = true;                   // false: requests are taken and the window stays where it is
    std::optional<std::uint64_t> movesLandOn;  // the window lands on this desktop instead of the requested one

    // Faults.
    bool spacesUnreadable = false;             // asking for its desktops answers nothing
    std::optional<AXError> windowNumberError;  // reading its number from its element fails with this code
};

// Where an event injected into the simulated Mac ended up.
struct SimInputDelivery {
    enum class Destination {
        swallowedByTap,
        swallowedByLocalMonitor,
        ownWindow,         // one of the program's own windows received it
        otherApplication,  // another application (or the desktop, or the Dock) received it
    };
    Destination destination = Destination::otherApplication;
    // What arrived, with the changes taps and monitors made; none when swallowed.
    std::optional<InputEvent> delivered;
};

// A move between desktops that somebody asked the window server for.
struct SimMoveRequest {
    enum class Route { bridged, legacy };
    std::uint32_t window = 0;
    std::uint64_t space = 0;
    Route route = Route::bridged;
    double at = 0;  // uptime of the request

    friend bool operator==(const SimMoveRequest&, const SimMoveRequest&) = default;
};

// The shape of the system class that moves windows between desktops; every part can be taken away or changed.
struct SimBridgedMoveClass {
    std::optional<MethodSignature> initMethod = MethodSignature{"@", {"@", ":", "@", "Q"}};
    std::optional<MethodSignature> performMethod = MethodSignature{"v", {"@", ":"}};
    bool initAnswersNil = false;
    bool performRaises = false;  // the move raises an Objective-C exception
};

// An in-memory Mac: displays with their desktops, windows on desktops, processes, the login session and the
// private desktop functions, with faults a test can script. Time-dependent behaviour (moves that land later) runs
// on zorlan::Clock::current(), so a test drives it with its virtual clock.
//
// Built with short chained calls:
//     mac::SimulatedMac sim;
//     sim.addDisplay(1, {0, 0, 1440, 900}).addSpace(101).addSpace(102).addFullScreenSpace(103);
//     sim.addWindow(7, 42, {101});
//     mac::ScopedSystem installed(sim);
//
// The platform side is safe to call from any thread. The accessors that hand out references (display(), window(),
// …) are for the test's own thread, between calls into the code under test.
class SimulatedScreenCapture;
class SimulatedLaunchServices;
class SimulatedThumbnailGenerator;
class SimulatedAppleEvents;
class SimulatedPermissions;
class SimulatedLoginItems;
class SimulatedFinder;
class SimulatedFinderSelection;
class SimulatedProcessLauncher;
struct SimWorldSnapshot;
class SimulatedFileChooser;

class SimulatedMac final : public System {
public:
    SimulatedMac();
    ~SimulatedMac() override;

    // ---- Displays and desktops ----

    // A display with the given AppKit frame; its visible frame is the frame, its UUID derives from the id, its
    // screen number is the id. Displays are listed in the order added; the first is the primary screen.
    SimulatedMac& addDisplay(std::uint32_t id, Rect frame);
    SimulatedMac& addDisplay(SimDisplay display);
    // A desktop on the display added last, at the end of its desktop order; the first desktop of a display becomes
    // its current one. The UUID derives from the id unless given.
    SimulatedMac& addSpace(std::uint64_t id, std::int32_t type = kSpaceTypeUser,
                           std::optional<zorlan::Uuid> uuid = std::nullopt);
    SimulatedMac& addFullScreenSpace(std::uint64_t id) { return addSpace(id, kSpaceTypeFullScreen); }
    SimulatedMac& setCurrentSpace(std::uint32_t displayID, std::uint64_t spaceID);
    SimulatedMac& removeDisplay(std::uint32_t id);
    // "Displays have separate Spaces" switched off: the managed-display list has one entry, "Main", holding the
    // primary display's desktops.
    SimulatedMac& setDisplaysShareSpaces(bool shared);
    // Edits the managed-display list after it is built, on every read (keys taken away, wrong types, duplicates,
    // lower-case identifiers …). Setting the value to null makes the call answer nothing.
    SimulatedMac& editManagedDisplays(std::function<void(Value& list)> edit);

    // ---- Processes and windows ----

    SimulatedMac& addProcess(std::int32_t pid, std::int64_t startSeconds, std::uint64_t startMicroseconds = 0);
    SimulatedMac& terminateProcess(std::int32_t pid);
    SimulatedMac& addWindow(std::uint32_t number, std::int32_t ownerPID, std::vector<std::uint64_t> spaces);
    SimulatedMac& removeWindow(std::uint32_t number);
    // A window with every field given (its element object is assigned); it goes behind the windows already there.
    SimulatedMac& addWindow(SimWindow window);
    // An element inside a window, e.g. a sheet: addChild(7, "AXSheet").
    SimulatedMac& addChild(std::uint32_t window, std::string role, std::string subrole = "", std::string title = "");
    // The enabled close button a standard window has in its title bar: its "AXCloseButton", which "AXPress" closes.
    SimulatedMac& addCloseButton(std::uint32_t window);
    AXUIElement childElement(std::uint32_t window, std::size_t index);
    // An element of any role inside a window, under `element.parent` (0: the window itself), listed after the
    // elements added there before; answers its element. The hit test of copyElementAtPosition finds the deepest
    // element with a frame holding the point, the last added first among siblings.
    AXUIElement addElement(std::uint32_t window, SimChild element);
    // Moves or resizes a window as its user would, with the notifications that go with it. A window on one
    // desktop that ends up mostly on another display lands on that display's current desktop.
    SimulatedMac& setWindowFrame(std::uint32_t number, Rect frame);
    // Takes a window into full screen or back out, as its green button does (writing "AXFullScreen" does the same).
    // Into: the window gets a full-screen desktop of its own, placed after its desktop on its display and shown
    // there, and the display's frame. Out: it returns to the desktop and frame it came from (without one, to its
    // display's first ordinary desktop), and its full-screen desktop goes. The flag, the desktop and the frame
    // change together.
    SimulatedMac& setWindowFullScreen(std::uint32_t number, bool fullScreen);
    // The application makes the window's Accessibility element anew: a new identity for the same window number.
    SimulatedMac& recreateWindowElement(std::uint32_t number);

    // ---- The program's own windows (SimulatedOwnWindows.cpp) ----

    // The program's own windows are the area ownWindows(): windows of its own process (setOwnProcess) in the window
    // list, in front order within their level and higher levels in front, on desktops as any window (desktop moves
    // through the shim apply to them), listed by Accessibility under the program's application once a test adds it
    // (addApplication with the own process id). Their frames are kept in the window list's coordinates, so what a
    // user does to them reaches their observers as the program's own calls do: setWindowFrame moves them, and
    // Accessibility writes move, resize and minimise them. The program's key window receives keys only while the
    // program is the active application; it resigns when another application comes forward and becomes key again
    // when the program does. One brought forward while the program is active, or its key window when the program
    // activates itself, switches its display to the desktop it is on, as a Mac does (see OwnWindows::orderFront);
    // the program's activation by anyone else (setFrontmostApplication) switches nothing.

    // ---- Applications and the workspace ----

    // Adds a running application (and its process record when there is none), with the launch notification.
    SimulatedMac& addApplication(SimApplication application);
    SimulatedMac& addApplication(std::int32_t pid, std::string bundleIdentifier, std::string name);
    // Quits an application: its windows and process record go, its objects turn terminated.
    SimulatedMac& terminateApplication(std::int32_t pid);
    SimulatedMac& setFrontmostApplication(std::int32_t pid);
    SimulatedMac& setApplicationHidden(std::int32_t pid, bool hidden);
    SimApplication& application(std::int32_t pid);
    SimulatedMac& setOwnProcess(std::int32_t pid, std::string bundleIdentifier);
    // Launches the application of the bundle installed at `path` as Launch Services does (SimulatedLaunches.cpp):
    // an application with the bundle's identifier that runs already, from any path, is the answer (a second copy
    // is not started); otherwise a new application starts with the bundle's identifier, name, URL and activation
    // policy, opens its scripted windows after their delays and quits when scripted to. With `activates` the
    // application comes forward. A new application gets `pid` when it is positive and free, else the next free
    // number from 20000. Null when no bundle is installed there or its launch fails.
    RunningApplicationRef launchBundle(const std::string& path, bool activates, std::int32_t pid = 0);
    // The icon of the bundle at `path` as its applications tell it: that of the last application launched from
    // there with an icon, whether it still runs or not; none when none has one.
    std::optional<Image> applicationIcon(const std::string& path) const;
    // The application `pid` shows `window` for the document at `url` after `delay` seconds of main-executor time
    // (nothing when it has quit by then). A number 0 takes the next free one; no desktops: the first display's; no
    // title: the file's name, as a document application titles the window of a file it opened.
    void showDocumentWindow(std::int32_t pid, const std::string& url, SimWindow window, double delay);
    // The Reduce Motion accessibility setting.
    SimulatedMac& setReduceMotion(bool reduce);

    // ---- Accessibility and the window list ----

    SimulatedMac& setAccessibilityTrusted(bool trusted);
    std::size_t trustPromptCount() const;
    // Fires an Accessibility notification about `element` at the observers registered for it (or for its
    // application element), on the main executor.
    SimulatedMac& postAccessibilityNotification(const AXUIElement& element, const std::string& name);
    // Edits the window list after it is built, on every read; setting it to null makes the call answer nothing.
    SimulatedMac& editWindowList(std::function<void(Value& list)> edit);
    // The messaging time-out a call through this handle waits for an application that does not respond: the one
    // set on this handle (or a copy of it), else the one set on the system-wide element, else 6 s. Another handle
    // of the same element has its own.
    double messagingTimeout(const AXUIElement& element) const;
    // The time-outs set on any handle of this element, in the order set (0 puts a handle back to the default):
    // the last `recordedTimeouts` of them, and only while the element's window or application lives, so a
    // program reading every window on every pass does not grow the record.
    static constexpr std::size_t recordedTimeouts = 8;
    std::vector<double> messagingTimeoutsSetOn(const AXUIElement& element) const;
    // How many references' own time-outs are kept: at most `keptTimeouts`, those set or used last. Handles carry no
    // lifetime here, and the program makes fresh ones on every pass for as long as the stand-in runs.
    static constexpr std::size_t keptTimeouts = 4096;
    std::size_t keptReferenceTimeouts() const;
    std::size_t accessibilityObserverCount() const;
    // Whether the window shows on a current desktop, not minimised and not hidden with its application.
    bool isOnScreen(std::uint32_t window);

    // ---- The session ----

    // None: no window-server session at all. Any value may stand in for the dictionary.
    SimulatedMac& setSessionDictionary(std::optional<Value> session);
    // Sets one key of the session dictionary, or removes it (none).
    SimulatedMac& setSessionValue(const std::string& key, std::optional<Value> value);
    SimulatedMac& setScreenLocked(bool locked) { return setSessionValue(kCGSSessionScreenIsLocked, locked); }
    // The Mac wakes from sleep: the workspace centre posts did-wake, then screens-did-wake.
    SimulatedMac& wakeFromSleep();
    // The user unlocks the screen: the session is unlocked, then the distributed centre posts
    // "com.apple.screenIsUnlocked".
    SimulatedMac& unlockScreen();
    // The user's session becomes the active one again (fast user switching): the workspace centre posts it.
    SimulatedMac& activateSession();
    // Another program opens a URL of the program's scheme: the get-URL event with this direct-object text (none:
    // the event carries no text) reaches the installed handler, on the caller's thread, which stands for the main
    // thread. False when no handler is installed, as when the program registered none.
    bool deliverGetURLEvent(std::optional<std::string> directObject);

    // ---- The system ----

    // The system's version and its build, which the version text names (none without one); 15.0 (24A335) at first.
    SimulatedMac& setOperatingSystemVersion(OperatingSystemVersion version, std::string build = {});
    // The raw "kern.bootsessionuuid" value, terminating zero included; none makes the read fail.
    SimulatedMac& setBootSessionValue(std::optional<std::string> bytes);
    static zorlan::Uuid defaultBootSession();
    // A framework that cannot be opened, or an entry point the loader does not find.
    SimulatedMac& removeFramework(const std::string& path);
    SimulatedMac& removeEntryPoint(const std::string& name);
    // None: the runtime has no such class.
    SimulatedMac& setBridgedMoveClass(std::optional<SimBridgedMoveClass> shape);
    SimulatedMac& setLegacyMoveRaises(bool raises);

    // ---- The pointer ----

    // Where the mouse pointer is, in AppKit coordinates, and the buttons held down (bit 0 the primary button); at
    // the origin with no button down until set or moved by an injected event (SimulatedPointer.cpp).
    SimulatedMac& setMouseLocation(Point location);
    SimulatedMac& setPressedMouseButtons(std::uint32_t buttons);

    // ---- The user's input (SimulatedInput.cpp) ----

    // The user acts: the event happens now (its timestamp is the uptime of zorlan::Clock::current(), and so is the
    // time the event source state reports for its type). Mouse and scroll events move the pointer to their location
    // and press or release their button; every other event takes the pointer's location, and a modifier change
    // sets the modifier keys held. Then, in order: the event taps (HID before session; keys not while secure input
    // is on); then, when it goes to one of the program's own windows, the local monitors; otherwise the global
    // monitors (keys only while the program is trusted for Accessibility and secure input is off).
    // Where it goes, unless the event names a window: a mouse down or a move, a scroll or a gesture to the front
    // window under the pointer, a drag or a release to the window of its mouse down, a key to the program's key
    // window when it has one, a Dock swipe to the Dock. Handlers run on the caller's thread, which stands for the
    // main thread.
    SimInputDelivery injectEvent(InputEvent event);
    // A click (down, then up) of a mouse button at an AppKit location.
    SimulatedMac& click(Point at, std::int64_t button = 0);
    // A key chord: the modifiers pressed one by one (⌃ ⌥ ⇧ ⌘, each a modifier change), the key down and up, then
    // the modifiers released in reverse. The key's own flags (the arrows' function and numeric-pad) are added.
    SimulatedMac& pressKey(std::uint16_t keyCode, std::uint64_t modifierFlags = 0);
    // The primary button pressed at `from`, dragged to `to` in `steps` moves, released there.
    SimulatedMac& dragMouse(Point from, Point to, int steps = 4);
    // Two fingers moving sideways on the trackpad over `at`: precise scroll events with the phases began, changed
    // … and ended carrying `deltaX` in `steps` equal parts, then the momentum that coasts on (began, changed,
    // ended).
    SimulatedMac& scrollHorizontally(Point at, double deltaX, int steps = 4);
    // `fingers` fingers landing together, moving `distance` trackpad widths sideways (positive to the right) in
    // `steps` gesture events and lifting; with `dockSwipe`, the Dock's horizontal desktop-switch swipe (began,
    // changed …, ended) comes after each gesture event, as when the system's own swipe uses that many fingers.
    SimulatedMac& swipe(int fingers, double distance, int steps = 5, bool dockSwipe = true);
    // A password field or another secure input takes the keyboard, or lets it go.
    SimulatedMac& setSecureEventInput(bool on);
    // The system switches every enabled tap off (a callback too slow, or the user's input), telling each; with
    // `tell` false none is told, as when the notice would come with an event that has not come yet.
    SimulatedMac& disableEventTaps(InputEventType reason = InputEventType::tapDisabledByTimeout, bool tell = true);
    // Every tap's port dies: the taps see nothing more and cannot be enabled again.
    SimulatedMac& invalidateEventTapPorts();
    // CGEventTapCreate gives nothing for a reason other than permission; with `after`, only once that many more taps
    // were made (so the second of two fails).
    SimulatedMac& setEventTapCreationFails(bool fails, std::size_t after = 0);
    // The run-loop source of every tap made from now on cannot be made: the tap is invalidated and none is left.
    SimulatedMac& setEventTapSourceFails(bool fails);
    // What reached other applications (past the taps), oldest first, the last `recordedInputLimit` events: a key or
    // gesture went to the frontmost application, a Dock swipe to the Dock (pid 0), a mouse event to the owner of
    // its window (0 for the desktop).
    struct ReceivedInput {
        std::int32_t pid = 0;
        InputEvent event;
    };
    static constexpr std::size_t recordedInputLimit = 256;
    std::vector<ReceivedInput> receivedInput();
    void clearReceivedInput();
    // Taps made and not invalidated, and monitors added and not removed.
    std::size_t eventTapCount();
    std::size_t inputMonitorCount();

    // ---- Appearance (SimulatedAppearance.cpp) ----

    // The accent colour and the dark appearance the user picks; light with the default accent until set. A change
    // reaches the appearance's observers before the call returns.
    SimulatedMac& setAccentColor(SystemColour colour);
    SimulatedMac& setDarkAppearance(bool dark);

    // ---- Display links ----

    // The refresh rate of a display, which its display links tick at; 60 frames per second unless set, kept within
    // 30–120 (a value that is not finite is ignored).
    SimulatedMac& setDisplayRefreshRate(std::uint32_t displayID, double framesPerSecond);
    double displayRefreshRate(std::uint32_t displayID) const;
    // Links started and not yet invalidated.
    std::size_t activeDisplayLinkCount() const;

    // ---- Looking at the world ----

    // The first display, space, window or process with that id; std::out_of_range when there is none.
    SimDisplay& display(std::uint32_t id);
    SimSpace& space(std::uint64_t id);
    SimWindow& window(std::uint32_t number);
    SimProcess& process(std::int32_t pid);
    // The desktops a window is on now, after every move due by now has landed.
    std::vector<std::uint64_t> spacesOf(std::uint32_t window);
    AXUIElement windowElement(std::uint32_t window);
    std::vector<SimMoveRequest> moveRequests() const;
    std::size_t pendingMoveCount() const;
    // Every window brought to the front (raised, focused or an own window ordered front), in order.
    std::vector<std::uint32_t> raisedWindows() const;
    // The connection id the window server hands this process.
    static constexpr CGSConnectionID connectionID = 0x5A17;

    // ---- System ----

    Screens& screens() override;
    Session& session() override;
    DynamicLoader& dynamicLoader() override;
    ObjCRuntime& objcRuntime() override;
    ProcessInfo& processInfo() override;
    Accessibility& accessibility() override;
    WindowServer& windowServer() override;
    Workspace& workspace() override;
    NotificationCenter& defaultNotificationCenter() override;
    void setGetURLHandler(GetURLHandler handler) override;
    ScreenCapture& screenCapture() override;
    // The same object, for scripting its answers (SimulatedScreenCapture.hpp).
    SimulatedScreenCapture& simulatedScreenCapture();
    // Installed bundles and volumes (SimulatedLaunchServices.hpp), and thumbnails that complete when the test says
    // (SimulatedThumbnailGenerator.hpp); each made on first use.
    LaunchServices& launchServices() override;
    SimulatedLaunchServices& simulatedLaunchServices();
    ThumbnailGenerator& thumbnailGenerator() override;
    SimulatedThumbnailGenerator& simulatedThumbnailGenerator();
    // Each link is a main-executor timer at its display's refresh rate, limited by the range it asks for
    // (SimulatedDisplayLinks.cpp).
    DisplayLinks& displayLinks() override;
    // Scriptable document applications (SimulatedAppleEvents.hpp); made on first use.
    AppleEvents& appleEvents() override;
    SimulatedAppleEvents& simulatedAppleEvents();
    Pointer& pointer() override;
    InputEvents& inputEvents() override;
    InputMonitors& inputMonitors() override;
    // Finder's two window scripts, answered over this Mac's Finder windows (SimulatedFinder.hpp); made on first use.
    AppleScript& appleScript() override;
    SimulatedFinder& simulatedFinder();
    // Finder's selection, which the same runner answers to its one script (SimulatedFinderSelection.hpp); made on
    // first use.
    SimulatedFinderSelection& simulatedFinderSelection();

    // The program's own windows on this world (SimulatedOwnWindows.cpp); made on first use.
    OwnWindows& ownWindows() override;
    Appearance& appearance() override;

    // Scripted command-line tools (SimulatedProcessLauncher.hpp); made on first use.
    ProcessLauncher& processLauncher() override;
    SimulatedProcessLauncher& simulatedProcessLauncher();
    // Screen-capture and Automation permission requests, opened addresses and file viewer selections
    // (SimulatedPermissions.hpp); made on first use.
    SimulatedPermissions& simulatedPermissions();
    // The main application's login item, its statuses and failures scripted (SimulatedLoginItems.hpp); made on
    // first use.
    LoginItems& loginItems() override;
    SimulatedLoginItems& simulatedLoginItems();
    // The open panel: requests recorded, answers scripted, cancelled once the script runs out
    // (SimulatedFileChooser.hpp); made on first use. A person running the program on the simulated Mac answers a
    // real one instead, installed here; null puts the scripted one back.
    FileChooser& fileChooser() override;
    SimulatedFileChooser& simulatedFileChooser();
    void setFileChooser(std::shared_ptr<FileChooser> chooser);

    // ---- Watching the world, and what a person does to it (SimulatedChanges.cpp) ----

    // Raised by every change made through this object to displays, desktops, windows, applications and own windows
    // (edits through the references the accessors hand out are not seen).
    std::uint64_t changeGeneration() const;
    // Runs `changed` on the main executor after changes, once per turn of it however many came, outside the lock;
    // with no main executor installed nothing runs. Connect and disconnect on the main thread.
    [[nodiscard]] zorlan::Subscription observeChanges(std::function<void()> changed);
    // A copy of what a person would see now (SimulatedWorldSnapshot.hpp).
    SimWorldSnapshot worldSnapshot();
    // A click on a window: its application comes to the front (shown if hidden), the window in front of all others.
    SimulatedMac& clickWindow(std::uint32_t number);
    // The window's minimise button, or its Dock tile clicked: restored, it comes back in front on the desktop its
    // display shows now, as the system brings a window back from the Dock.
    SimulatedMac& minimizeWindowByUser(std::uint32_t number, bool minimized);
    // The window's close button: it closes (out of full screen first), or shows its save sheet when it asks to save.
    SimulatedMac& pressWindowCloseButton(std::uint32_t number);
    // A person moving a display to another of its desktops: the application of the front window there becomes the
    // active one (Finder's, when the desktop has no window), as the system does after a switch.
    SimulatedMac& switchDesktopByUser(std::uint32_t displayID, std::uint64_t spaceID);
    // A person uses one of the application's controls outside its windows: chooses from its menus, clicks its
    // status item or its Dock tile. Like a click in one of its windows or a key it receives, this lets the
    // application activate itself until the person turns to another one.
    SimulatedMac& interactWithApplication(std::int32_t pid);

private:
    struct ChangeFeed;
    void noteChange();  // under the lock, after every change a person could see
    std::uint64_t changeGeneration_ = 0;
    std::shared_ptr<ChangeFeed> changeFeed_;  // made by the first observer
    struct Areas;
    struct AppAreas;
    class SimAccessibility;
    class SimWindowServer;
    class SimWorkspace;
    class SimRunningApplication;
    class SimDisplayLinks;
    class SimPointer;
    class SimAppearance;
    class SimInputMonitors;
    class SimOwnWindows;
    struct PendingWrite {
        double due = 0;
        std::uint32_t window = 0;
        std::string attribute;
        Value value;
    };
    struct ObserverRecord {
        std::int32_t pid = 0;
        AXObserverCallback callback;
        std::map<std::pair<std::uint64_t, std::string>, void*> registrations;  // (element object, name) → context
    };
    struct ElementTarget {
        enum class Kind { none, systemWide, application, window, child } kind = Kind::none;
        SimApplication* application = nullptr;
        SimWindow* window = nullptr;
        SimChild* child = nullptr;
    };
    struct Delivery {
        AXObserverCallback callback;
        AXObserverRef observer;
        AXUIElement element;
        std::string name;
        void* context = nullptr;
    };
    struct PendingMove {
        double due = 0;
        std::uint64_t sequence = 0;
        std::uint32_t window = 0;
        std::uint64_t space = 0;
    };
    struct FullScreenOrigin {
        std::uint64_t space = 0;  // 0: the window was not on exactly one desktop
        Rect frame;
    };
    struct DisplayRecord {
        SimDisplay display;
        ScreenRef screen;  // handed out while the display is unchanged, so screens keep their identity
    };

    // The platform side, called by the area objects.
    std::vector<ScreenRef> currentScreens();
    std::optional<zorlan::Uuid> currentDisplayUUID(std::uint32_t displayID) const;
    std::optional<Value> copySessionDictionary() const;
    std::shared_ptr<const DynamicImage> openImage(std::string_view path);
    std::any entryPoint(std::string_view image, std::string_view name);
    std::shared_ptr<ObjCClass> lookUpClass(std::string_view name);
    int processRecord(std::int32_t pid, int flavor, std::span<std::byte> buffer) const;
    int readSysctl(std::string_view name, void* oldValue, std::size_t* oldLength) const;

    std::optional<Value> copyWindowSpaces(const Array& windowIDs);
    std::optional<Value> copyManagedDisplaySpaces();
    std::int32_t spaceType(std::uint64_t spaceID);
    void requestMove(const Array& windowIDs, std::uint64_t spaceID, SimMoveRequest::Route route);
    AXError windowNumberOf(const AXUIElement& element, std::uint32_t* windowID);
    void bridgedPerform(const Array& windowIDs, std::uint64_t spaceID);
    bool bridgedInitAnswersNil();

    Dictionary spaceDictionary(std::uint64_t spaceID) const;
    SimWindow* findWindow(std::uint32_t number);
    SimSpace* findSpace(std::uint64_t id);
    SimDisplay* findDisplay(std::uint32_t id);
    void settleMoves();
    const SimDisplay* displayUnder(const Rect& frame) const;
    void followDisplay(SimWindow& window);
    void transitionFullScreen(SimWindow& window, bool fullScreen);

    // Applications, Accessibility and the window list (SimulatedApplications.cpp).
    static std::shared_ptr<AppAreas> makeAppAreas(SimulatedMac& mac);
    ElementTarget resolve(const AXUIElement& element);
    SimApplication* findApplication(std::int32_t pid);
    SimWindow* frontWindowOf(std::int32_t pid);
    AXError enterCall(const AXUIElement& element, ElementTarget* target);
    double messagingTimeoutLocked(const AXUIElement& element) const;
    AXError readAttribute(const AXUIElement& element, std::string_view attribute, Value* value);
    AXError elementAtPosition(const AXUIElement& application, Point point, AXUIElement* element);
    AXError readAttributeLocked(const AXUIElement& element, const ElementTarget& target, std::string_view attribute,
                                Value* value);
    AXError settable(const AXUIElement& element, std::string_view attribute, bool* result);
    AXError writeAttribute(const AXUIElement& element, std::string_view attribute, const Value& value);
    AXError action(const AXUIElement& element, std::string_view name);
    void applyWrite(SimWindow& window, const std::string& attribute, const Value& value);
    void settleWrites();
    void raiseWindow(std::uint32_t number);
    // A press of a window's close button: the window closes, or shows its save sheet.
    void pressCloseButton(std::uint32_t number);
    // A press the application answers after the caller gave up waiting still lands, on the main executor.
    void deferPress(const AXUIElement& element, const ElementTarget& target);
    void activateApplication(std::int32_t pid);
    void queueNotification(const AXUIElement& element, const std::string& name);
    void flushNotifications();
    void postWorkspace(const char* name, std::uint64_t serial);
    std::shared_ptr<RunningApplication> runningApplicationFor(std::uint64_t serial);
    std::optional<Value> windowList(std::uint32_t options, std::uint32_t relativeTo);
    bool onScreenLocked(const SimWindow& window);
    bool listedInWindows(const SimApplication& app, const SimWindow& window) const;
    double minimumWindowY() const;
    AXUIElement applicationElement(std::int32_t pid) const { return AXUIElement{pid, 0}; }

    // The program's own windows (SimulatedOwnWindows.cpp): what the window list does not hold of them, their
    // events (queued under the lock, delivered after it in order) and the key window.
    struct OwnWindow {
        std::uint64_t collectionBehavior = 0;
        bool activatesOnClick = true;
        bool ignoresMouseEvents = false;
        // The frame the program gave, answered as given while the window list still holds it where it put it.
        Rect frame;
        Rect listedAs;
        std::shared_ptr<zorlan::Signal<OwnWindowEvent>> events = std::make_shared<zorlan::Signal<OwnWindowEvent>>();
    };
    bool isOwnWindow(std::uint32_t number) const { return ownWindows_.contains(number); }
    Rect ownWindowFrame(const SimWindow& window) const;
    Rect appKitFrame(const Rect& windowListFrame) const;
    Rect windowListFrame(const Rect& appKitFrame) const;
    ScreenRef screenOf(const SimWindow& window);
    // Queues the move, resize and screen events of an own window whose frame was `before`, with the screen it was on.
    void noteOwnWindowFrame(const SimWindow& window, const Rect& before, const ScreenRef& screenBefore);
    void noteOwnWindowMinimized(const SimWindow& window, bool minimized);
    // Puts an own window on screen; one that was off it joins the desktop its display shows now.
    void showOwnWindow(SimWindow& window);
    // The desktop a window off screen would join: the one shown on the display holding most of it, else on the
    // first display; 0 when that display shows none.
    std::uint64_t shownSpaceFor(const SimWindow& window) const;
    // Queues the key changes since the last: a window that stopped being key first, then the new key window.
    // Whether own window `number` may be the key window now: shown on a desktop shown, and not a window that never
    // activates or takes clicks.
    bool canBeOwnKey(std::uint32_t number);
    void settleOwnKey();
    // A display to switch and the desktop it is to show.
    struct DesktopSwitch {
        std::uint32_t display = 0;
        std::uint64_t space = 0;
    };
    // Own window `window` comes in front while the program is active: the switch that brings its desktop into view,
    // if one is due. A window that moves to the desktop shown is moved here instead.
    std::optional<DesktopSwitch> bringOwnWindowIntoView(SimWindow& window);
    // The program activated itself: its key window comes into view (SimulatedOwnWindows.cpp).
    void bringOwnKeyWindowIntoView();
    void queueOwnEvent(std::uint32_t number, OwnWindowEvent event);
    void deliverOwnEvents();

    // The user's input (SimulatedInput.cpp). `toOwnWindow`: the program's own window system received the event.
    SimInputDelivery deliverInput(InputEvent event, bool toOwnWindow);
    SimInputMonitors& simInputMonitors();
    // The front window on screen under an AppKit point; 0 when none is.
    std::uint32_t windowUnderLocked(Point location);
    std::uint32_t inputTargetLocked(const InputEvent& event);

    mutable std::recursive_mutex mutex_;
    std::map<std::uint32_t, OwnWindow> ownWindows_;
    std::uint32_t nextOwnWindow_ = 0x7000'0000;  // apart from the numbers tests give windows by hand
    std::uint32_t ownKeyCandidate_ = 0;          // the program's key window, key while the program is active
    std::uint32_t ownKey_ = 0;                   // the key window its observers were last told of
    std::deque<std::pair<std::uint32_t, OwnWindowEvent>> pendingOwnEvents_;
    std::shared_ptr<SimOwnWindows> ownWindowsArea_;  // made on first use
    std::unique_ptr<Areas> areas_;
    std::shared_ptr<AppAreas> appAreas_;        // made by makeAppAreas, so this file needs no complete type
    std::unique_ptr<SimulatedScreenCapture> screenCapture_;
    std::vector<SimApplication> applications_;  // in launch order; terminated ones stay for their objects
    std::map<std::uint64_t, std::shared_ptr<RunningApplication>> runningApplicationObjects_;
    std::uint64_t nextApplicationSerial_ = 1;
    std::int32_t frontmostPID_ = 0;
    std::int32_t userAddressedPID_ = 0;  // the application the person's latest press, key or menu went to
    std::int32_t ownPID_ = 999;
    std::string ownBundleIdentifier_ = "com.zorlan.app";
    bool reduceMotion_ = false;
    bool accessibilityTrusted_ = true;
    std::size_t trustPrompts_ = 0;
    struct ReferenceTimeout {
        double seconds = 0;
        std::uint64_t lastUse = 0;  // of `timeoutUses_`
    };
    mutable std::map<std::uint64_t, ReferenceTimeout> timeouts_;  // by element handle, the most recently used ones
    mutable std::uint64_t timeoutUses_ = 0;
    std::map<std::pair<std::int32_t, std::uint64_t>, std::vector<double>> timeoutsSet_;  // by element
    double globalTimeout_ = 0;
    std::map<std::uint64_t, ObserverRecord> observers_;
    std::set<std::uint64_t> releasedObservers_;
    std::uint64_t nextObserver_ = 1;
    std::vector<Delivery> pendingDeliveries_;
    std::vector<PendingWrite> pendingWrites_;
    std::function<void(Value&)> editWindowList_;
    std::vector<DisplayRecord> displays_;
    std::map<std::uint64_t, SimSpace> spaces_;
    std::vector<SimWindow> windows_;
    std::map<std::int32_t, SimProcess> processes_;
    bool displaysShareSpaces_ = false;
    std::function<void(Value&)> editManagedDisplays_;
    std::optional<Value> session_;
    OperatingSystemVersion osVersion_{15, 0, 0};
    std::string osBuild_ = "24A335";
    std::optional<std::string> bootSessionValue_;
    std::set<std::string> missingFrameworks_;
    std::set<std::string> missingEntryPoints_;
    std::optional<SimBridgedMoveClass> bridgedMoveClass_ = SimBridgedMoveClass{};
    bool legacyMoveRaises_ = false;
    std::vector<SimMoveRequest> moveRequests_;
    std::vector<std::uint32_t> raisedWindows_;
    std::vector<PendingMove> pendingMoves_;
    std::map<std::uint32_t, FullScreenOrigin> fullScreenOrigins_;  // by window, while in full screen
    std::uint64_t moveSequence_ = 0;
    std::uint64_t nextElementObject_ = 1;
    // Where an element's object was last found: a hint checked on every use, so a stale one only costs a scan.
    struct ElementPlace {
        std::size_t window = 0;
        std::size_t child = SIZE_MAX;  // SIZE_MAX: the window's own element
    };
    std::map<std::uint64_t, ElementPlace> elementPlaces_;
    std::map<std::uint32_t, std::size_t> windowPlaces_;  // by window number, a hint checked on every use likewise
    std::shared_ptr<SimDisplayLinks> displayLinks_;  // made on first use (SimulatedDisplayLinks.cpp)
    std::shared_ptr<SimulatedLaunchServices> launchServices_;          // made on first use
    std::shared_ptr<SimulatedThumbnailGenerator> thumbnailGenerator_;  // made on first use
    GetURLHandler getURLHandler_;
    std::shared_ptr<SimulatedAppleEvents> appleEvents_;  // made on first use (SimulatedAppleEvents.cpp)
    std::shared_ptr<SimAppearance> appearance_;          // made on first use (SimulatedAppearance.cpp)
    std::shared_ptr<SimPointer> pointer_;                // made on first use (SimulatedPointer.cpp)
    std::shared_ptr<RecordedInputEvents> inputEvents_;   // made on first use (SimulatedInput.cpp)
    std::shared_ptr<SimInputMonitors> inputMonitors_;    // made on first use (SimulatedInput.cpp)
    std::uint32_t mouseDownWindow_ = 0;                  // where the drags and release of the button held go
    std::uint64_t nextTouchIdentity_ = 1;
    std::deque<ReceivedInput> receivedInput_;             // bounded by recordedInputLimit                // for the fingers of injected swipes
    std::shared_ptr<SimulatedPermissions> permissions_;  // made on first use (SimulatedPermissions.cpp)
    std::shared_ptr<SimulatedLoginItems> loginItems_;     // made on first use (SimulatedLoginItems.cpp)
    std::shared_ptr<SimulatedFinder> finder_;            // made on first use (SimulatedFinder.cpp)
    std::shared_ptr<SimulatedFinderSelection> finderSelection_;  // made on first use (SimulatedFinderSelection.cpp)
    std::shared_ptr<SimulatedProcessLauncher> processLauncher_;  // made on first use
    std::shared_ptr<SimulatedFileChooser> fileChooser_;          // made on first use
    std::shared_ptr<FileChooser> installedFileChooser_;          // answers in place of the scripted one when set
    // Launched applications' timers hold this weakly: nothing reaches a simulated Mac that went.
    std::shared_ptr<SimulatedMac*> launchLife_ = std::make_shared<SimulatedMac*>(this);
    std::int32_t nextLaunchPID_ = 20'000;
    std::uint32_t nextLaunchWindow_ = 50'000;
};

}  // namespace mac
