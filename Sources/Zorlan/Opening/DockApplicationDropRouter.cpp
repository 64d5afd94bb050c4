/*
 * Follows one drag of an application from the Dock to a panel, using mouse events that neither
 * window has to report. A press asks the Dock which item was hit and stores a candidate, movement
 * marks that candidate as dragged, and the release chooses a panel and a folder and starts a
 * delayed hand-off. The delay leaves room for the panel's own drag and drop, so the two routes
 * share a pending token: whoever clears or replaces it stops the sleeping hand-off. Mouse points
 * travel in window-server coordinates and are turned back to AppKit ones where they meet screen or
 * panel frames. Events arrive from the first attached panel until the last one is detached.
 */
#include "Zorlan/Opening/DockApplicationDropRouter.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>

#include "MacPlatform/Accessibility.hpp"
#include "MacPlatform/Screens.hpp"
#include "MacPlatform/System.hpp"
#include "MacPlatform/Workspace.hpp"
#include "Zorlan/Panel/WorkspaceController.hpp"
#include "ZorlanCore/PanelGeometry.hpp"
#include "ZorlanSpaces/DesktopShim.hpp"
#include "ZorlanWindowPlatform/Panel/AXRead.hpp"

namespace zorlan {

namespace {

constexpr std::string_view dockBundleID = "com.apple.dock";
constexpr std::string_view tabIdentifierPrefix = "saved-set-";

constexpr mac::EventMask dockGestureEvents = mac::eventMask(mac::InputEventType::leftMouseDown) |
                                             mac::eventMask(mac::InputEventType::leftMouseUp) |
                                             mac::eventMask(mac::InputEventType::leftMouseDragged);

// Monitors hand over AppKit locations; Accessibility and the gesture work in window-server coordinates.
mac::Point dockWindowServerPoint(mac::Point appKit) {
    // The rectangle has no size, so flipping it moves just the point; with a height, the result
    // would be the corner of a shifted rectangle.
    const Rect flipped =
        WorkspaceLayout::quartzFrame(Rect{appKit.x, appKit.y, 0, 0}, WorkspaceController::primaryScreenTop());
    return {flipped.x, flipped.y};
}

mac::Point dockAppKitPoint(mac::Point windowServer) {
    const Rect flipped = WorkspaceLayout::appKitFrame(Rect{windowServer.x, windowServer.y, 0, 0},
                                                      WorkspaceController::primaryScreenTop());
    return {flipped.x, flipped.y};
}

// A press the Dock may have received: on a screen, within reach of its bottom, left or right edge.
bool dockPressNearEdge(mac::Point appKit) {
    for (const auto& screen : mac::System::current().screens().screens()) {
        const Rect& frame = screen->frame;
        if (!frame.contains(appKit)) continue;
        // The screen under the pointer decides alone, and its top edge is not tested. On a screen
        // 1440 wide and 900 high, a press 250 above the bottom passes, while one 400 above it and
        // 720 from both sides does not. A distance of exactly 300 is already too far.
        return appKit.y - frame.minY() < DockApplicationDropRouter::edgeReach ||
               appKit.x - frame.minX() < DockApplicationDropRouter::edgeReach ||
               frame.maxX() - appKit.x < DockApplicationDropRouter::edgeReach;
    }
    return false;
}

// The application a Dock item stands for, from its "AXURL" as a URL object or as text.
std::optional<FileUrl> dockItemApplication(const mac::AXUIElement& item) {
    mac::Value value;
    if (mac::System::current().accessibility().copyAttributeValue(item, "AXURL", &value) != mac::AXError::success)
        return std::nullopt;
    // Both forms go through the same check, so an item standing for a folder or a document gives
    // no application and cannot start a gesture.
    if (const mac::Url* url = value.asUrl()) return DockApplicationDropRouter::applicationURL(url->absoluteString);
    if (const std::string* text = value.asString()) return DockApplicationDropRouter::applicationURL(*text);
    return std::nullopt;
}

}  // namespace

std::shared_ptr<DockApplicationDropRouter> DockApplicationDropRouter::shared() {
    // Kept to the very end of the process: its monitors belong to a platform that may be gone by static destruction.
    static const auto* router = new std::shared_ptr<DockApplicationDropRouter>(make());
    return *router;
}

// The constructor is private, which rules out make_shared. A shared pointer must own the router,
// as attach and release rely on weak_from_this.
std::shared_ptr<DockApplicationDropRouter> DockApplicationDropRouter::make() {
    return std::shared_ptr<DockApplicationDropRouter>(new DockApplicationDropRouter());
}

DockApplicationDropRouter::~DockApplicationDropRouter() {
    removeMonitors();
}

std::optional<FileUrl> DockApplicationDropRouter::applicationURL(std::string_view text) {
    const auto url = FileUrl::parse(text);
    if (!url) return std::nullopt;
    std::string extension = url->pathExtension();
    // Taking the character as unsigned keeps bytes above 127 from reaching tolower as negative
    // values, which is undefined. "Notes.APP" becomes "app" and is accepted; "Notes.app.zip" has
    // the extension "zip" and is refused.
    std::ranges::transform(extension, extension.begin(), [](unsigned char c) { return std::tolower(c); });
    if (extension != "app") return std::nullopt;
    return url;
}

void DockApplicationDropRouter::attach(const std::shared_ptr<WorkspaceController>& instance) {
    if (!instance) return;
    const WorkspaceController* key = instance.get();
    // Looking up by address also covers a new controller placed where a dead one was: its entry
    // takes over the expired one. A replaced entry keeps its place, and place matters because
    // release offers the drop in this order.
    const auto entry = std::ranges::find(panels_, key, &decltype(panels_)::value_type::first);
    if (entry != panels_.end())
        entry->second = instance;
    else
        panels_.emplace_back(key, instance);
    // One pair of monitors serves all panels, so later attachments stop here.
    if (globalMonitor_ != 0) return;

    auto& monitors = mac::System::current().inputMonitors();
    // A strong pointer in the callbacks would keep the router alive through its own monitors, and
    // the destructor that removes them would not run.
    const std::weak_ptr<DockApplicationDropRouter> weak = weak_from_this();
    // A global monitor sees events bound for other programs and a local one those bound for this
    // program, so both are needed to follow the button everywhere.
    globalMonitor_ = monitors.addGlobalMonitor(dockGestureEvents, [weak](const mac::InputEvent& event) {
        if (const auto self = weak.lock()) self->handle(event.type, dockWindowServerPoint(event.location));
    });
    localMonitor_ = monitors.addLocalMonitor(dockGestureEvents, [weak](const mac::InputEvent& event) {
        if (const auto self = weak.lock()) self->handle(event.type, dockWindowServerPoint(event.location));
        // The program's own windows still receive the event.
        return std::optional<mac::InputEvent>(event);
    });
}

void DockApplicationDropRouter::detach(const WorkspaceController& instance) {
    // Just the address of the instance is used, so a controller may detach while it is being
    // destroyed.
    std::erase_if(panels_, [&](const auto& entry) { return entry.first == &instance || entry.second.expired(); });
    // While another panel remains, a gesture under way is kept, since it may still end over that
    // panel.
    if (!panels_.empty()) return;
    removeMonitors();
    candidate_.reset();
    pending_.reset();
}

// Clearing both covers either order of events: if the panel's drop comes before the button
// release, no candidate is left to release; if it comes after, the sleeping hand-off no longer
// finds its token.
void DockApplicationDropRouter::dropAccepted() {
    candidate_.reset();
    pending_.reset();
}

void DockApplicationDropRouter::removeMonitors() {
    // With nothing installed the platform is not touched, which also makes a repeated call
    // harmless.
    if (globalMonitor_ == 0 && localMonitor_ == 0) return;
    auto& monitors = mac::System::current().inputMonitors();
    if (globalMonitor_ != 0) monitors.removeMonitor(std::exchange(globalMonitor_, 0));
    if (localMonitor_ != 0) monitors.removeMonitor(std::exchange(localMonitor_, 0));
}

void DockApplicationDropRouter::handle(mac::InputEventType type, mac::Point point) {
    switch (type) {
        case mac::InputEventType::leftMouseDown:
            press(point);
            return;
        case mac::InputEventType::leftMouseDragged:
            // Distance is measured in a straight line from the press: 6 across and 6 down is about
            // 8.5 and counts, exactly 8 along one axis does not. The mark stays set when the
            // pointer comes back.
            if (candidate_ && std::hypot(point.x - candidate_->origin.x, point.y - candidate_->origin.y) > dragDistance)
                candidate_->dragged = true;
            return;
        case mac::InputEventType::leftMouseUp:
            release(point);
            return;
        default:
            return;
    }
}

void DockApplicationDropRouter::press(mac::Point point) {
    // Every press ends an earlier gesture and any hand-off that has not run yet.
    candidate_.reset();
    pending_.reset();
    // Presses away from the edges cost no Accessibility call at all.
    if (!dockPressNearEdge(dockAppKitPoint(point))) return;

    auto& system = mac::System::current();
    auto& accessibility = system.accessibility();
    if (!accessibility.isProcessTrusted()) return;
    // The Dock is looked up at each press, so a restarted Dock with a new process id is still
    // found.
    const auto docks = system.workspace().runningApplications(std::string(dockBundleID));
    if (docks.empty() || !docks.front()) return;
    const mac::AXUIElement dock = mac::Accessibility::createApplication(docks.front()->processIdentifier());
    // This runs inside the mouse event callback, where a Dock that does not answer would hold up
    // the main thread; the limit must be set before the first query.
    accessibility.setMessagingTimeout(dock, messagingTimeout);

    mac::AXUIElement element;
    if (accessibility.copyElementAtPosition(dock, static_cast<float>(point.x), static_cast<float>(point.y), &element) !=
        mac::AXError::success)
        return;
    // The hit may be a part inside the item, so the walk climbs from it through at most five
    // ancestors. An item without an application does not end the walk.
    for (int examined = 0; examined < itemSearchElements; ++examined) {
        if (AXRead::value<std::string>(element, "AXRole") == "AXDockItem") {
            if (auto url = dockItemApplication(element)) {
                // The application is remembered now because at release the pointer is over the
                // panel and the Dock can no longer be asked by position.
                candidate_ = Candidate{.url = std::move(*url), .origin = point, .dragged = false};
                return;
            }
        }
        const auto parent = AXRead::value<mac::AXUIElement>(element, "AXParent");
        if (!parent) return;
        element = *parent;
    }
}

void DockApplicationDropRouter::release(mac::Point point) {
    if (!candidate_) return;
    // Emptying the member first means one press can lead to at most one release, whichever way
    // this method returns.
    const Candidate candidate = *std::exchange(candidate_, std::nullopt);
    // A click on the Dock item, not a drag out of it.
    if (!candidate.dragged) return;

    const mac::Point appKit = dockAppKitPoint(point);
    for (const auto& [key, weak] : panels_) {
        const auto controller = weak.lock();
        if (!controller) continue;
        const auto& panel = controller->panel;
        // A panel that fails these tests or the next ones is passed over, so another one lying
        // under the same point still gets its turn.
        if (!panel || !panel->isOnActiveSpace() || !panel->isVisible() || !panel->frame().contains(appKit)) continue;
        if (controller->stopped || controller->mutatingDocuments() || *controller->resizingPanel ||
            !*controller->workspaceAvailable || !controller->savedSets.repository().writable())
            continue;

        // Number and frame are kept as they are at release; handOff compares them later to be sure
        // the drop still goes to the same window in the same place.
        const std::uint32_t windowNumber = panel->windowNumber();
        const mac::Rect frame = panel->frame();
        // The folder is settled before the delay, while the tabs are still where the pointer was
        // let go.
        const std::optional<Uuid> folder = targetSet(point, *controller);
        // A fresh token ties the sleeping task to this gesture; a later gesture overwrites it and
        // the older task gives up.
        const Uuid token = Uuid::random();
        pending_ = token;
        (void)spawn(handOff(weak_from_this(), controller, token, candidate.url, windowNumber, frame, folder),
                    "DockApplicationDropRouter.handOff");
        return;
    }
}

// It is static and takes its arguments by value, so the coroutine frame owns them, and the weak
// pointers let the router or the panel go away during the sleep.
Task<void> DockApplicationDropRouter::handOff(std::weak_ptr<DockApplicationDropRouter> weakRouter,
                                              std::weak_ptr<WorkspaceController> weakController, Uuid token,
                                              FileUrl url, std::uint32_t windowNumber, mac::Rect frame,
                                              std::optional<Uuid> folder) {
    // The panel's own drag and drop, which may take the same drag, gets this long to do so first.
    const bool slept = co_await sleepFor(handOffDelay);
    (void)slept;
    const auto router = weakRouter.lock();
    // A mismatch means that a new press, a drop the panel took itself, a later hand-off or the
    // last detach came in between.
    if (!router || router->pending_ != token) co_return;
    const auto controller = weakController.lock();
    // The tests made at release are up to a delay old, so the panel's state and place are checked
    // again.
    if (!controller || !controller->canEditSavedSets()) co_return;
    const auto& panel = controller->panel;
    if (!panel || panel->windowNumber() != windowNumber || !panel->isOnActiveSpace() || !(panel->frame() == frame))
        co_return;
    // The token is used up before the panel acts, so it cannot serve for a second drop.
    router->pending_.reset();
    DropItem item;
    item.suggestedName = url.lastPathComponent();
    item.registerFileURL(url);
    (void)controller->acceptSavedSetDrop({std::move(item)}, folder);
}

std::optional<Uuid> DockApplicationDropRouter::targetSet(mac::Point point, WorkspaceController& controller) const {
    auto& system = mac::System::current();
    const mac::AXUIElement own = mac::Accessibility::createApplication(system.workspace().ownProcessIdentifier());
    system.accessibility().setMessagingTimeout(own, messagingTimeout);
    // A failed read counts as no windows, and the drop then goes to the set the panel is showing.
    const auto windows =
        AXRead::value<std::vector<mac::AXUIElement>>(own, "AXWindows").value_or(std::vector<mac::AXUIElement>{});
    const std::uint32_t panelNumber = controller.panel ? controller.panel->windowNumber() : 0;
    for (const auto& window : windows) {
        const std::uint32_t number = VRNAXWindowID(window);
        // Zero stands for a window without a number and also for a missing panel; without the
        // first test the two would match each other.
        if (number == 0 || number != panelNumber) continue;
        // The outer optional says that a tab was hit, the inner one which folder it means, so an
        // empty result can be returned here as a real answer.
        if (const auto tab = find(window, 0, point, controller)) return *tab;
    }
    return controller.activeSavedSetID();
}

// Searches depth first and returns the first tab that decides; an empty outer optional means that
// nothing in this subtree did.
std::optional<DockApplicationDropRouter::Tab> DockApplicationDropRouter::find(
    const mac::AXUIElement& element, int depth, mac::Point point, const WorkspaceController& controller) const {
    // The window itself is depth 0, so elements down to level 21 are examined and a deeper or
    // circular tree still ends.
    if (depth > tabSearchDepth) return std::nullopt;
    const auto frame = AXRead::frame(element);
    const bool readable = frame && !frame->isEmpty();
    // A subtree that does not reach the point is skipped; one whose frame cannot be read is searched through.
    if (readable && !frame->contains(point)) return std::nullopt;
    // A tab must have a readable frame to count, since without one nothing shows that the pointer
    // was on it.
    if (const auto identifier = AXRead::value<std::string>(element, "AXIdentifier");
        identifier && identifier->starts_with(tabIdentifierPrefix) && readable) {
        const std::string_view rest = std::string_view(*identifier).substr(tabIdentifierPrefix.size());
        // Building in place makes a filled outer optional around an empty folder. Returning a
        // plain nullopt would read as "no tab here" and the search would go on.
        if (rest == "all") return std::optional<Tab>(std::in_place, std::nullopt);
        // A tab of a folder that is gone no longer decides; the search goes on beneath it.
        if (const auto id = Uuid::parse(rest); id && controller.savedSets.library->folder(*id))
            return std::optional<Tab>(std::in_place, *id);
    }
    const auto children = AXRead::value<std::vector<mac::AXUIElement>>(element, "AXChildren");
    if (!children) return std::nullopt;
    for (const auto& child : *children)
        if (auto tab = find(child, depth + 1, point, controller)) return tab;
    return std::nullopt;
}

}  // namespace zorlan
