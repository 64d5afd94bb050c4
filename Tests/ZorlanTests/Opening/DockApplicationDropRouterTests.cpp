/*
 * Tests dragging an application out of the Dock onto a panel, from the simulated mouse press to
 * the file stored in a folder. A press near a screen edge makes the router ask the Dock, through
 * accessibility, which item lies under the pointer; that item becomes the candidate. Moving far
 * enough turns the press into a drag, and a release over an attached panel starts a hand-off that
 * waits 0.2 seconds before the panel gets the drop. Tests therefore send the events, advance the
 * virtual clock past the wait and run the executor. They then read the log for drops and the
 * library for stored paths.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "MacPlatform/Accessibility.hpp"
#include "Zorlan/Opening/DockApplicationDropRouter.hpp"
#include "ZorlanFoundation/Logger.hpp"
#include "ZorlanFoundation/PropertyList.hpp"
#include "ZorlanTests/Panel/WorkspaceManagerFixture.hpp"

namespace zorlan {
namespace {

using mac::InputEventType;

// A started panel on display 1 (1440 × 900) attached to a router of its own, the Dock along the bottom edge with one
// application item, and an application bundle on the disk for the item to name. Points are window-server points.
class DockDropTest : public PanelWorld {
public:
    static constexpr std::int32_t dockPID = 50;
    static constexpr std::uint32_t dockWindow = 500;
    std::shared_ptr<DockApplicationDropRouter> router = DockApplicationDropRouter::make();
    std::shared_ptr<WorkspaceController> instance;
    std::string bundle;
    mac::AXUIElement dockList;
    mac::AXUIElement dockItem;
    // The centre of the item's frame (410 + 30, 830 + 30), and 40 points above the bottom of the
    // screen, so a press here is close enough to an edge to be examined.
    mac::Point itemPoint{440, 860};
    LogCapture log;

    DockDropTest() {
        bundle = makeApplication("Apps/Tool.app");
        // The application comes first, then its window, then the elements, since each step refers
        // to the one before by process id, window number or parent.
        sim.addApplication(dockPID, "com.apple.dock", "Dock");
        mac::SimWindow dock;
        dock.number = dockWindow;
        dock.ownerPID = dockPID;
        dock.spaces = {101};
        dock.frame = {0, 820, 1440, 80};
        dock.listedByApplication = false;
        sim.addWindow(dock);
        dockList = sim.addElement(dockWindow, element("AXList", mac::Rect{300, 825, 840, 70}));
        dockItem = sim.addElement(dockWindow, dockItemElement(url(bundle), mac::Rect{410, 830, 60, 60}, dockList));

        // The router must be in the environment before the controller is made, because start()
        // attaches the panel to it.
        auto seams = environment();
        seams.dockRouter = router;
        instance = WorkspaceController::make(2, defaults, owner, true, collaborators(), seams);
        instance->start(nullptr, std::nullopt);
        executor.runUntilIdle();
    }

    // Builds the smallest bundle these tests need, with a property list and an executable, and
    // returns its full path.
    std::string makeApplication(const std::string& relative) {
        // Resolves symbolic links, since a temporary folder may be reached through one. The path
        // returned is compared literally with the path the library stores.
        const auto root = std::filesystem::canonical(folder.path()) / relative;
        std::filesystem::create_directories(root / "Contents" / "MacOS");
        const PropertyList info(PropertyList::Dictionary{
            {"CFBundlePackageType", PropertyList(std::string("APPL"))},
            {"CFBundleIdentifier", PropertyList(std::string("com.example.tool"))},
            {"CFBundleExecutable", PropertyList(std::string("Tool"))},
        });
        std::ofstream(root / "Contents" / "Info.plist") << xmlPropertyList(info);
        // The temporary stream closes at the end of this statement, so the file exists when its
        // permissions are changed next.
        std::ofstream(root / "Contents" / "MacOS" / "Tool") << "#!/bin/sh\n";
        std::filesystem::permissions(root / "Contents" / "MacOS" / "Tool", std::filesystem::perms::owner_exec,
                                     std::filesystem::perm_options::add);
        return root.string();
    }
    static mac::Url url(const std::string& path) { return mac::Url{FileUrl::fromPath(path, true)->absoluteString()}; }
    static mac::SimChild element(std::string role, std::optional<mac::Rect> frame,
                                 const std::optional<mac::AXUIElement>& parent = std::nullopt) {
        mac::SimChild child;
        child.role = std::move(role);
        child.frame = frame;
        child.parent = parent ? parent->object : 0;
        return child;
    }
    // Takes a general value for the address, so a case can offer a URL or plain text.
    static mac::SimChild dockItemElement(mac::Value address, mac::Rect frame, const mac::AXUIElement& parent) {
        mac::SimChild item = element("AXDockItem", frame, parent);
        item.attributes["AXURL"] = std::move(address);
        return item;
    }
    // A folder tab (or another element with an identifier) inside the panel window.
    mac::AXUIElement tab(const std::string& identifier, mac::Rect frame,
                         const std::optional<mac::AXUIElement>& parent = std::nullopt) {
        mac::SimChild child = element("AXButton", frame, parent);
        // The router finds the target folder through this identifier, "saved-set-" followed by the
        // folder's id. The frame is in window-server points, like panelFrame().
        child.attributes["AXIdentifier"] = identifier;
        return sim.addElement(instance->panel->windowNumber(), child);
    }
    // The panel's frame in window-server coordinates.
    mac::Rect panelFrame() const {
        return WorkspaceLayout::quartzFrame(instance->panel->frame(), WorkspaceController::primaryScreenTop());
    }
    // dy counts downwards from the panel's top edge, because y grows downwards in window-server
    // coordinates.
    mac::Point inPanel(double dy = 100) const { return {panelFrame().midX(), panelFrame().minY() + dy}; }

    void send(InputEventType type, mac::Point point) {
        mac::InputEvent event;
        event.type = type;
        event.buttonNumber = 0;
        event.clickCount = 1;
        // Events carry AppKit locations, measured from the bottom of the 900-point screen. The
        // item at y 860 is therefore sent as y 40.
        const Rect flipped = WorkspaceLayout::appKitFrame(Rect{point.x, point.y, 0, 0}, 900);
        event.location = {flipped.x, flipped.y};
        sim.injectEvent(event);
    }
    // Press on `from`, drag in steps to `to`, release there.
    void dragOut(mac::Point from, mac::Point to) {
        send(InputEventType::leftMouseDown, from);
        // The halfway step already lies beyond the drag threshold for the distances used here, so
        // the gesture is a drag before it reaches its target.
        send(InputEventType::leftMouseDragged, {(from.x + to.x) / 2, (from.y + to.y) / 2});
        send(InputEventType::leftMouseDragged, to);
        send(InputEventType::leftMouseUp, to);
    }
    // Counts the drops that reached a panel, as seen in the log. The count only grows, so tests
    // with several cases compare it with an earlier value.
    std::size_t dropsReceived() const { return log.messages("SavedSetDrop").size(); }
    // Dereferences the folder, so it must still exist in the library.
    std::vector<std::string> pathsIn(const Uuid& id) const {
        std::vector<std::string> paths;
        const auto& library = store->library.get();
        for (const auto fileID : library.folder(id)->fileIDs) paths.push_back(library.file(fileID)->lastPath);
        return paths;
    }
    // A timeout is set on the Dock's element when the Dock is asked, so a growing count shows that
    // a press led to a question.
    std::size_t dockTimeouts() {
        return sim.messagingTimeoutsSetOn(mac::Accessibility::createApplication(dockPID)).size();
    }
};

// The border is exclusive: 299 points from an edge is examined, 300 is not. The side cases use y
// 400, which is 500 points from the bottom, so only the distance to the side decides them.
TEST_F(DockDropTest, OnlyPressesNearTheBottomLeftOrRightEdgeAskTheDock) {
    const struct {
        const char* name;
        mac::Point point;
        bool examined;
    } cases[] = {
        {"299 above the bottom", {720, 900 - 299}, true},
        {"300 above the bottom", {720, 900 - 300}, false},
        {"299 from the left", {299, 400}, true},
        {"300 from the left", {300, 400}, false},
        {"299 from the right", {1440 - 299, 400}, true},
        {"300 from the right", {1440 - 300, 400}, false},
        {"on no screen", {720, -50}, false},
    };
    for (const auto& c : cases) {
        // The item is wherever the press is, so a press examined finds it.
        sim.window(dockWindow).children.clear();
        const auto list =
            sim.addElement(dockWindow, element("AXList", mac::Rect{c.point.x - 5, c.point.y - 5, 10, 10}));
        sim.addElement(dockWindow, dockItemElement(url(bundle), mac::Rect{c.point.x - 5, c.point.y - 5, 10, 10}, list));
        sim.window(dockWindow).frame = {c.point.x - 5, c.point.y - 5, 10, 10};
        const auto before = dockTimeouts();
        send(InputEventType::leftMouseDown, c.point);
        EXPECT_EQ(router->hasCandidate(), c.examined) << c.name;
        EXPECT_EQ(dockTimeouts() > before, c.examined) << c.name;
        // Ends the gesture, so the next case starts without a candidate.
        send(InputEventType::leftMouseUp, c.point);
    }
}

TEST_F(DockDropTest, TheDockIsAskedUnderATenthOfASecond) {
    send(InputEventType::leftMouseDown, itemPoint);
    ASSERT_TRUE(router->hasCandidate());
    // The limit is in seconds. It keeps a slow Dock from holding up the handling of a mouse press
    // for long.
    EXPECT_EQ(sim.messagingTimeoutsSetOn(mac::Accessibility::createApplication(dockPID)).back(), 0.1f);
    send(InputEventType::leftMouseUp, itemPoint);

    // An unresponsive Dock finds nothing; nor does an untrusted program.
    sim.application(dockPID).unresponsive = true;
    send(InputEventType::leftMouseDown, itemPoint);
    EXPECT_FALSE(router->hasCandidate());
    // Restored first, so that the missing accessibility trust is the only reason the next press
    // finds nothing.
    sim.application(dockPID).unresponsive = false;
    sim.setAccessibilityTrusted(false);
    send(InputEventType::leftMouseDown, itemPoint);
    EXPECT_FALSE(router->hasCandidate());
}

// Exactly 8 points is still a click; 8.1 is a drag.
TEST_F(DockDropTest, MoreThanEightPointsMakeADrag) {
    const struct {
        double distance;
        bool dragging;
    } cases[] = {{8.0, false}, {8.1, true}};
    for (const auto& c : cases) {
        send(InputEventType::leftMouseDown, itemPoint);
        send(InputEventType::leftMouseDragged, {itemPoint.x, itemPoint.y - c.distance});
        EXPECT_EQ(router->isDragging(), c.dragging) << c.distance;
        // Comes back to half the distance, about 4 points in the second case. The distance is not
        // judged afresh, so a drag once begun does not turn back into a click.
        send(InputEventType::leftMouseDragged, {itemPoint.x, itemPoint.y - c.distance / 2});
        EXPECT_EQ(router->isDragging(), c.dragging) << "a drag stays a drag";
        send(InputEventType::leftMouseUp, itemPoint);
    }
}

TEST_F(DockDropTest, AnApplicationDraggedOntoAFolderTabLandsInThatFolder) {
    const Uuid target = folderOf({}, {}, "Программы");
    // Taken before the gesture. The tab covers 40 to 70 points below the panel's top, and the
    // release at 50 falls inside it.
    const Rect panel = panelFrame();
    tab("saved-set-" + target.uuidString(), {panel.x, panel.y + 40, panel.width, 30});
    dragOut(itemPoint, {panel.midX(), panel.y + 50});
    EXPECT_TRUE(router->hasPendingHandOff());
    // Just short of the 0.2-second wait, so nothing may have arrived yet. The further 0.02 brings
    // the total to 0.21 and lets the hand-off happen.
    executor.advance(0.19);
    EXPECT_EQ(dropsReceived(), 0u);
    executor.advance(0.02);
    executor.runUntilIdle();
    EXPECT_FALSE(router->hasPendingHandOff());
    EXPECT_EQ(pathsIn(target), std::vector<std::string>{bundle});
}

TEST_F(DockDropTest, TheTabUnderTheReleaseDecidesTheFolder) {
    const Uuid shown = folderOf({}, {}, "Показанная");
    const Uuid other = folderOf({}, {}, "Другая");
    const Uuid third = folderOf({}, {}, "Третья");
    const Uuid gone = folderOf({}, {}, "Удалённая");
    // The selected folder is the one used when the release is over the panel but over no tab.
    instance->selectSavedSet(shown, false);
    const Rect panel = panelFrame();
    // The bar spans 40 to 100 points below the top. Its tabs lie side by side from the left: 0 to
    // 40, 40 to 100 and 100 to 160.
    const auto bar = tab("tab-bar", {panel.x, panel.y + 40, panel.width, 60});
    tab("saved-set-all", {panel.x, panel.y + 40, 40, 30}, bar);
    tab("saved-set-" + other.uuidString(), {panel.x + 40, panel.y + 40, 60, 30}, bar);
    // A tab whose folder another panel removed: the search goes on beneath it.
    const auto stale = tab("saved-set-" + gone.uuidString(), {panel.x + 100, panel.y + 40, 60, 30}, bar);
    tab("saved-set-" + third.uuidString(), {panel.x + 100, panel.y + 40, 60, 30}, stale);
    // Removed only after its tab was added, so the tab remains on screen with an id the library no
    // longer knows.
    ASSERT_TRUE(store->repository().removeFolder(gone));
    store->publish();

    // The sizes add up from row to row, so the rows depend on their order. A drop over «Все» is
    // received but fills none of the three folders; each later row adds one file to a single
    // folder.
    const struct {
        const char* name;
        mac::Point point;
        std::vector<std::size_t> sizes;  // of shown, other and third afterwards
    } cases[] = {
        {"over «Все»: proposed as a new folder", {panel.x + 20, panel.y + 50}, {0, 0, 0}},
        {"over a folder tab", {panel.x + 60, panel.y + 50}, {0, 1, 0}},
        {"over a removed folder's tab", {panel.x + 130, panel.y + 50}, {0, 1, 1}},
        {"elsewhere on the panel", {panel.midX(), panel.y + 300}, {1, 1, 1}},
    };
    for (const auto& c : cases) {
        const auto before = dropsReceived();
        dragOut(itemPoint, c.point);
        executor.advance(0.3);
        executor.runUntilIdle();
        EXPECT_EQ(dropsReceived(), before + 1) << c.name;
        EXPECT_EQ((std::vector<std::size_t>{pathsIn(shown).size(), pathsIn(other).size(), pathsIn(third).size()}),
                  c.sizes)
            << c.name;
    }
}

// The search looks at the element hit and five parents above it. An item five levels up is the
// sixth element and is taken; six levels up it is the seventh and is not.
TEST_F(DockDropTest, OnlyApplicationItemsWithinSixElementsAreTaken) {
    const auto documentPath = std::filesystem::canonical(folder.path()).string() + "/Report.docx";
    const struct {
        const char* name;
        mac::Value address;
        int depth;  // elements between the hit and the item
        bool taken;
    } cases[] = {
        {"an application", url(bundle), 0, true},
        {"\"AXURL\" as text", mac::Value(FileUrl::fromPath(bundle, true)->absoluteString()), 0, true},
        {"a folder", url(std::filesystem::canonical(folder.path()).string()), 0, false},
        {"a document", mac::Value(mac::Url{"file://" + documentPath}), 0, false},
        {"a web address", mac::Value(mac::Url{"https://example.com/Tool.app"}), 0, false},
        {"the item five parents up", url(bundle), 5, true},
        {"the item six parents up", url(bundle), 6, false},
    };
    for (const auto& c : cases) {
        sim.window(dockWindow).children.clear();
        auto parent = sim.addElement(dockWindow, element("AXList", mac::Rect{300, 825, 840, 70}));
        parent = sim.addElement(dockWindow, dockItemElement(c.address, mac::Rect{410, 830, 60, 60}, parent));
        // Each group is nested in the one before and has the item's frame, so the press hits the
        // innermost group and the item lies exactly `depth` parents above it.
        for (int level = 0; level < c.depth; ++level)
            parent = sim.addElement(dockWindow, element("AXGroup", mac::Rect{410, 830, 60, 60}, parent));
        send(InputEventType::leftMouseDown, itemPoint);
        EXPECT_EQ(router->hasCandidate(), c.taken) << c.name;
        send(InputEventType::leftMouseUp, itemPoint);
    }
}

// Each case spoils the gesture either beforehand or during the wait, and the router must then hand
// nothing over. Conditions are thus checked again when the wait ends, not just at the release.
TEST_F(DockDropTest, ClicksBusyPanelsAndLaterGesturesHandNothingOver) {
    const Uuid target = folderOf({}, {}, "Программы");
    instance->selectSavedSet(target, false);
    const struct {
        const char* name;
        std::function<void()> arrange;    // before the gesture
        std::function<void()> meanwhile;  // during the 0.2 s
        bool dragged = true;
    } cases[] = {
        {"a click on the item", [] {}, [] {}, false},
        {"collecting windows", [&] { instance->collectingWindows = true; }, [] {}, true},
        {"being resized", [&] { instance->resizingPanel = true; }, [] {}, true},
        {"desktop unavailable", [&] { instance->workspaceAvailable = false; }, [] {}, true},
        {"hidden panel", [&] { instance->panel->close(); }, [] {}, true},
        {"a second press", [] {},
         [&] {
             // Far from the bottom and both sides, so this press finds no item itself. It only
             // ends the gesture that was waiting.
             send(InputEventType::leftMouseDown, {720, 400});
         },
         true},
        {"the panel moved", [] {},
         [&] {
             auto frame = instance->panel->frame();
             frame.x -= 10;
             instance->panel->setFrame(frame);
         },
         true},
        {"the panel's own drop first", [] {},
         [&] {
             DropItem item;
             item.registerFileURL(*FileUrl::fromPath(bundle, true));
             // ASSERT is allowed here because the lambda returns nothing, but a failure leaves
             // only the lambda and not the test.
             ASSERT_TRUE(instance->acceptSavedSetDrop({item}, target));
         },
         true},
        {"the panel became busy", [] {}, [&] { instance->closingDocuments = true; }, true},
    };
    for (const auto& c : cases) {
        const auto frame = instance->panel->frame();
        c.arrange();
        // Worked out after arrange(), so the release matches the panel as it stands at that
        // moment.
        const auto release = inPanel(300);
        if (c.dragged)
            dragOut(itemPoint, release);
        else {
            send(InputEventType::leftMouseDown, itemPoint);
            send(InputEventType::leftMouseUp, itemPoint);
        }
        const auto before = dropsReceived();
        c.meanwhile();
        // Drops the panel took by itself during the wait, one in the case of its own drop and none
        // otherwise. Without taking them into account, that drop would look like one from the
        // router.
        const auto ownDrops = dropsReceived() - before;
        executor.advance(0.3);
        executor.runUntilIdle();
        EXPECT_EQ(dropsReceived() - before, ownDrops) << c.name;
        EXPECT_FALSE(router->hasCandidate()) << c.name;

        // Undoes whatever the case changed, so the next one starts with a visible, idle panel in
        // its old place.
        instance->collectingWindows = false;
        instance->closingDocuments = false;
        instance->resizingPanel = false;
        instance->workspaceAvailable = true;
        instance->panel->setFrame(frame);
        instance->panel->orderFrontRegardless();
    }
}

TEST_F(DockDropTest, APanelWhoseLibraryIsReadOnlyTakesNothing) {
    // Detaches the old panel, so the router knows only the one built on the read-only library.
    instance->stop();
    const auto path = folder.path() / "SavedSets.json";
    // A schema version the store does not accept makes it open the library without write access.
    // The file has to be in place before the store is made.
    std::ofstream(path) << R"({"schemaVersion": 99, "revision": 0, "folders": [], "files": []})";
    store = SavedSetsStore::make(path);
    ASSERT_FALSE(store->repository().writable());
    auto seams = environment();
    seams.dockRouter = router;
    instance = WorkspaceController::make(2, defaults, owner, true, collaborators(), seams);
    instance->start(nullptr, std::nullopt);
    executor.runUntilIdle();
    // Shows that the router is listening, so the missing hand-off comes from the library and not
    // from a panel that was never attached.
    ASSERT_TRUE(router->isMonitoring());

    dragOut(itemPoint, inPanel(300));
    EXPECT_FALSE(router->hasPendingHandOff());
    executor.advance(0.3);
    executor.runUntilIdle();
    EXPECT_EQ(dropsReceived(), 0u);
}

TEST_F(DockDropTest, MonitorsLiveWhileAPanelIsAttached) {
    // Counted while the fixture's panel is attached, so it already includes the router's two
    // monitors.
    const auto watching = sim.inputMonitorCount();
    EXPECT_TRUE(router->isMonitoring());
    // This controller gets an environment without the test's router and is attached by hand, which
    // leaves the test in charge of when it comes and goes.
    auto second = WorkspaceController::make(3, defaults, owner, true, collaborators(), environment());
    router->attach(second);
    router->attach(second);  // again: replaced, not added
    EXPECT_EQ(sim.inputMonitorCount(), watching);
    // One panel remains attached, so the monitors must stay.
    router->detach(*instance);
    EXPECT_TRUE(router->isMonitoring());
    // The router does not keep a panel alive, so this ends the second one without a detach.
    second.reset();
    // A panel that went away without detaching is dropped at the next detach.
    router->detach(*instance);
    EXPECT_FALSE(router->isMonitoring());
    EXPECT_EQ(sim.inputMonitorCount(), watching - 2);
    router->attach(instance);
    EXPECT_EQ(sim.inputMonitorCount(), watching);
    // Stopping a panel detaches it, and as it was the last one the monitoring ends too.
    instance->stop();
    EXPECT_FALSE(router->isMonitoring());
}

// Every instance of one manager is handed the one router of the application's environment.
class DockRouterManagerTest : public ManagerWorld {};

TEST_F(DockRouterManagerTest, InstancesOfOneManagerShareOneRouter) {
    const auto shared = DockApplicationDropRouter::make();
    // Taken before any panel of this manager starts, so unlike in the test above the router's
    // monitors are not yet included.
    const auto watching = sim.inputMonitorCount();
    const auto own = WorkspaceManager::make({
        .collaborators = [this] { return collaborators(); },
        .instanceEnvironment =
            [this, shared] {
                // Called to supply an instance's environment. `shared` is captured by value, so
                // each environment made here carries the same router.
                auto seams = environment();
                seams.dockRouter = shared;
                return seams;
            },
        .makeFinderRouter = [this](std::weak_ptr<WorkspaceManager>) -> std::shared_ptr<FinderDocumentRouting> {
            // This is the fixture's router for Finder documents, not the Dock router under test.
            return router;
        },
    });
    own->start(nullptr, std::nullopt);
    executor.runUntilIdle();
    own->openAnotherInstance();
    executor.runUntilIdle();
    ASSERT_EQ(own->controllers.size(), 2u);
    EXPECT_TRUE(shared->isMonitoring());
    EXPECT_EQ(sim.inputMonitorCount(), watching + 2);  // one global and one local monitor for both
    own->stop();
    executor.runUntilIdle();
    EXPECT_FALSE(shared->isMonitoring());
    EXPECT_EQ(sim.inputMonitorCount(), watching);
}

// The address itself decides, as no bundle is created here. The extension may be in any case, the
// closing slash may be missing and escaped spaces are accepted, but a file scheme is required: the
// bare path to Safari is refused.
TEST(DockApplicationURLTest, TakesOnlyFileURLsOfApplicationBundles) {
    const struct {
        const char* text;
        bool taken;
    } cases[] = {
        {"file:///Applications/Safari.app/", true},
        {"file:///Applications/Safari.app", true},
        {"file:///Applications/Some%20Tool.APP/", true},
        {"file:///Applications/", false},
        {"file:///Users/me/Report.docx", false},
        {"https://example.com/Tool.app", false},
        {"/Applications/Safari.app", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DockApplicationDropRouter::applicationURL(c.text).has_value(), c.taken) << c.text;
}

}  // namespace
}  // namespace zorlan
