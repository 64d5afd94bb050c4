#include "ZorlanWindowPlatform/Strip/MacWindowBackend.hpp"

#include "MacWindowBackendFixture.hpp"
#include "ZorlanFoundation/Text.hpp"

namespace zorlan {
namespace {

using mac::Value;

TEST_F(MacWindowBackendTest, SessionIsUnlockedOnlyWhenLoggedInOnTheConsoleAndNotLocked) {
    const struct {
        const char* name;
        std::function<void(mac::SimulatedMac&)> edit;
        bool unlocked;
    } cases[] = {
        {"usual session", [](auto&) {}, true},
        {"no session", [](auto& sim) { sim.setSessionDictionary(std::nullopt); }, false},
        {"not a dictionary", [](auto& sim) { sim.setSessionDictionary(Value("session")); }, false},
        {"not on the console", [](auto& sim) { sim.setSessionValue(mac::kCGSSessionOnConsoleKey, false); }, false},
        {"console flag as number", [](auto& sim) { sim.setSessionValue(mac::kCGSSessionOnConsoleKey, 1); }, false},
        {"login not done", [](auto& sim) { sim.setSessionValue(mac::kCGSessionLoginDoneKey, false); }, false},
        {"login key missing", [](auto& sim) { sim.setSessionValue(mac::kCGSessionLoginDoneKey, std::nullopt); }, false},
        {"screen locked", [](auto& sim) { sim.setScreenLocked(true); }, false},
        {"lock key missing", [](auto& sim) { sim.setSessionValue(mac::kCGSSessionScreenIsLocked, std::nullopt); },
         true},
        {"lock value not a boolean", [](auto& sim) { sim.setSessionValue(mac::kCGSSessionScreenIsLocked, "yes"); },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BackendWorld world;
        c.edit(world.sim);
        EXPECT_EQ(world.backend.sessionIsUnlocked(), c.unlocked);
    }
}

TEST_F(MacWindowBackendTest, HasAccessibilityFollowsTheTrust) {
    EXPECT_TRUE(backend.hasAccessibility());
    sim.setAccessibilityTrusted(false);
    EXPECT_FALSE(backend.hasAccessibility());
}

TEST_F(MacWindowBackendTest, DisplaysAreTurnedToTopLeftPointsWithTheirShownUserDesktop) {
    sim.display(1).visibleFrame = {0, 0, 1440, 875};       // AppKit: the menu bar takes the top 25 points
    sim.addDisplay(3, {0, 900, 1440, 900}).addSpace(301);  // above the primary screen
    const std::vector<NativeDisplay> expected{
        {1, {0, 0, 1440, 900}, {0, 25, 1440, 875}, 101},
        {2, {1440, -180, 1920, 1080}, {1440, -180, 1920, 1080}, 201},
        {3, {0, -900, 1440, 900}, {0, -900, 1440, 900}, 301},
    };
    EXPECT_EQ(backend.displays(), expected);
}

TEST_F(MacWindowBackendTest, DisplaysAreOrderedByIdKeepingScreenOrderAmongEqualIds) {
    sim.removeDisplay(1).removeDisplay(2);
    EXPECT_TRUE(backend.displays().empty());
    EXPECT_TRUE(backend.workspaces().empty());

    sim.addDisplay(3, {0, 0, 100, 100}).addDisplay(1, {100, 0, 100, 100}).addDisplay(2, {200, 0, 100, 100});
    const auto screen = [](std::uint32_t id, double x, Value number) {
        mac::SimDisplay display;
        display.id = id;
        display.frame = display.visibleFrame = {x, 0, 100, 100};
        display.screenNumber = std::move(number);
        return display;
    };
    sim.addDisplay(screen(8, 300, Value(5))).addDisplay(screen(9, 400, Value(5)));  // two screens claim id 5
    sim.addDisplay(screen(10, 500, Value("10")));                                   // a number as text: skipped

    std::vector<std::pair<std::uint32_t, double>> order;
    for (const NativeDisplay& display : backend.displays()) order.emplace_back(display.id, display.frame.x);
    EXPECT_EQ(order, (std::vector<std::pair<std::uint32_t, double>>{{1, 100}, {2, 200}, {3, 0}, {5, 300}, {5, 400}}));
}

// Rewrites the managed-display entry of the display with the given UUID.
void editEntry(mac::SimulatedMac& sim, std::uint32_t displayID, std::function<void(mac::Dictionary&)> edit) {
    const std::string uuid = sim.display(displayID).uuid->uuidString();
    sim.editManagedDisplays([uuid, edit](Value& list) {
        for (Value& entry : *list.asArray())
            if (const std::string* id = entry.asDictionary()->string("Display Identifier"); id && *id == uuid)
                edit(*entry.asDictionary());
    });
}

TEST_F(MacWindowBackendTest, ActiveDesktopComesFromTheMatchingManagedDisplayEntry) {
    using Active = std::pair<std::optional<std::uint64_t>, std::optional<std::uint64_t>>;  // displays 1 and 2
    const struct {
        const char* name;
        std::function<void(mac::SimulatedMac&)> edit;
        Active active;
    } cases[] = {
        {"usual list", [](auto&) {}, {101, 201}},
        {"identifier in lower case",
         [](auto& sim) {
             editEntry(sim, 2, [](mac::Dictionary& e) {
                 e.set("Display Identifier", lowercased(*e.string("Display Identifier")));
             });
         },
         {101, 201}},
        {"identifier under the key without blank",
         [](auto& sim) {
             editEntry(sim, 2, [](mac::Dictionary& e) {
                 e.set("DisplayIdentifier", *e.string("Display Identifier"));
                 e.remove("Display Identifier");
             });
         },
         {101, 201}},
        {"no identifier",
         [](auto& sim) { editEntry(sim, 2, [](mac::Dictionary& e) { e.remove("Display Identifier"); }); },
         {101, std::nullopt}},
        {"Main names only the first screen",
         [](auto& sim) { editEntry(sim, 2, [](mac::Dictionary& e) { e.set("Display Identifier", "Main"); }); },
         {101, std::nullopt}},
        {"Main for the first screen",
         [](auto& sim) { editEntry(sim, 1, [](mac::Dictionary& e) { e.set("Display Identifier", "Main"); }); },
         {101, 201}},
        {"CurrentSpace with only id64",
         [](auto& sim) {
             editEntry(sim, 2, [](mac::Dictionary& e) {
                 mac::Dictionary space = *e.dictionary("Current Space");
                 space.remove("ManagedSpaceID");
                 e.remove("Current Space");
                 e.set("CurrentSpace", space);
             });
         },
         {101, 201}},
        {"ManagedSpaceID that is no Space id, beside a usable id64",
         [](auto& sim) {
             editEntry(sim, 2, [](mac::Dictionary& e) {
                 e.set("Current Space", mac::Dictionary{{"ManagedSpaceID", 2.5}, {"id64", 201}});
             });
         },
         {101, std::nullopt}},
        {"ManagedSpaceID as text, beside a usable id64",
         [](auto& sim) {
             editEntry(sim, 2, [](mac::Dictionary& e) {
                 e.set("Current Space", mac::Dictionary{{"ManagedSpaceID", "201"}, {"id64", 201}});
             });
         },
         {101, 201}},
        {"current desktop without a number",
         [](auto& sim) {
             editEntry(sim, 2, [](mac::Dictionary& e) { e.set("Current Space", mac::Dictionary{{"id64", "201"}}); });
         },
         {101, std::nullopt}},
        {"full-screen space shown", [](auto& sim) { sim.setCurrentSpace(1, 104); }, {std::nullopt, 201}},
        {"list unreadable",
         [](auto& sim) { sim.editManagedDisplays([](Value& list) { list = Value(); }); },
         {std::nullopt, std::nullopt}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BackendWorld world;
        c.edit(world.sim);
        const auto displays = world.backend.displays();
        ASSERT_EQ(displays.size(), 2u);
        EXPECT_EQ(Active(displays[0].activeSpaceID, displays[1].activeSpaceID), c.active);
    }
}

TEST_F(MacWindowBackendTest, ScreenWithoutUuidNeverTakesTheMainEntryOfAnotherScreen) {
    sim.display(2).uuid = std::nullopt;  // its own entry is now named "Main"
    const auto displays = backend.displays();
    ASSERT_EQ(displays.size(), 2u);
    EXPECT_EQ(displays[0].activeSpaceID, 101u);
    EXPECT_EQ(displays[1].activeSpaceID, std::nullopt);
}

TEST_F(MacWindowBackendTest, WithoutDesktopMovesDisplaysShowNoDesktopButWorkspacesStillListThem) {
    sim.setBridgedMoveClass(std::nullopt).removeEntryPoint(mac::kSLSMoveWindowsToManagedSpace);
    for (const NativeDisplay& display : backend.displays()) EXPECT_EQ(display.activeSpaceID, std::nullopt);
    std::vector<std::pair<std::uint32_t, std::uint64_t>> desktops;
    for (const auto& workspace : backend.workspaces()) desktops.emplace_back(workspace.displayID, workspace.spaceID);
    EXPECT_EQ(desktops, (std::vector<std::pair<std::uint32_t, std::uint64_t>>{{1, 101}, {1, 102}, {2, 201}}));
    EXPECT_EQ(backend.workspaces().front().displayUUID, sim.display(1).uuid);
}

TEST_F(MacWindowBackendTest, VisibleDesktopsAreCachedForHalfASecond) {
    const NativeWindowIdentity window = registeredIdentity(7);
    editRow(7, mac::kCGWindowIsOnscreen, Value(false));  // drawn nowhere although its desktop is shown
    ASSERT_EQ(backend.inspect(window)->blockReason, WindowBlockReason::hidden);

    sim.setCurrentSpace(1, 102);  // the user switches away; 101 is no longer shown
    executor.advance(0.3);
    EXPECT_EQ(backend.inspect(window)->blockReason, WindowBlockReason::hidden) << "the cached set still shows 101";
    executor.advance(0.3);
    EXPECT_EQ(backend.inspect(window)->blockReason, std::nullopt) << "rebuilt after 0.6 s";
}

}  // namespace
}  // namespace zorlan
