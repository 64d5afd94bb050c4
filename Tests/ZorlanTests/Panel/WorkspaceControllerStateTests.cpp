/*
 * Checks how an instance derives its state from stored preferences, shared stores, permissions and
 * the simulated displays. Most tests only make() the instance, because the values they read are
 * already set on construction; the desktop test also starts it, since it needs a panel window.
 * Table tests reuse the fixture's defaults or a single instance from row to row, so each row must
 * reset whatever the row before it left behind. The last display tests call static functions of
 * the controller and need no instance.
 */
#include <gtest/gtest.h>

#include "WorkspaceControllerFixture.hpp"
#include "ZorlanFoundation/AtomicFile.hpp"

namespace zorlan {
namespace {

using StateTest = PanelWorld;

// Values outside the range are not clamped to the nearest limit: 4 becomes 1, not 3, and so do 0
// and -1. The two counts are judged separately.
TEST_F(StateTest, ColumnCountsOutsideOneToThreeReadAsOne) {
    const struct {
        const char* name;
        std::optional<int> documentColumns, windowColumns;
        int columns, windowColumns_;
    } cases[] = {
        {"4 and 0", 4, 0, 1, 1},
        {"3 and 2 kept", 3, 2, 3, 2},
        {"missing", std::nullopt, std::nullopt, 1, 1},
        {"negative", -1, 1, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without the removal, the "missing" row would read the 3 and 2 stored by the row before
        // it.
        defaults->remove("documentColumns");
        defaults->remove("windowColumns");
        if (c.documentColumns) defaults->set("documentColumns", *c.documentColumns);
        if (c.windowColumns) defaults->set("windowColumns", *c.windowColumns);
        const auto instance = make();
        EXPECT_EQ(*instance->columnCount, c.columns);
        EXPECT_EQ(*instance->windowColumnCount, c.windowColumns_);
        EXPECT_EQ(*instance->effectiveWindowColumnCount, c.windowColumns_);
    }
}

TEST_F(StateTest, ChosenFolderSurvivesOnlyWhileItExists) {
    // The folder is created in the repository and then published before any instance is made, so
    // the last row has an existing folder to match. The "deleted folder" row uses a well-formed
    // UUID the store does not hold, which separates a failed lookup from a failed parse.
    const auto created = store->repository().create("Отчёты", {}, {});
    ASSERT_TRUE(created.has_value());
    store->publish();
    const Uuid kept = *created;
    const struct {
        const char* name;
        std::optional<std::string> stored;
        std::optional<Uuid> selected;
    } cases[] = {
        {"missing", std::nullopt, std::nullopt},
        {"not a UUID", "folder-1", std::nullopt},
        {"deleted folder", Uuid::random().uuidString(), std::nullopt},
        {"existing folder", kept.uuidString(), kept},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        defaults->remove("selectedSavedSetID");
        if (c.stored) defaults->set("selectedSavedSetID", *c.stored);
        EXPECT_EQ(*make()->selectedSavedSetID, c.selected);
    }
}

TEST_F(StateTest, ReadOnlyGroupStoreLeavesStoredPreferencesUnreconciled) {
    // A folder group the rules do not (or no longer) hold.
    const std::string removed = DocumentGroup::custom(Uuid::random()).rawValue();
    defaults->set(WorkspacePreferences::groupOrderKey, Json::array({"pdf", removed, "word"}));
    defaults->set(WorkspacePreferences::disabledGroupsKey, Json::array({removed}));
    // Read before any instance exists, this copy still includes the removed group and serves as
    // the reference for both comparisons.
    const WorkspacePreferences stored(*defaults);
    ASSERT_EQ(stored.disabledGroups().size(), 1u);

    // Only the instance's own copy is reconciled. The second make() below reads the same defaults
    // and still matches the reference, which it could not do if this one had written its result
    // back.
    EXPECT_NE(*make()->preferences, stored);  // a writable store drops groups its rules lack

    const auto path = folder.path() / "Newer.json";
    ASSERT_TRUE(writeFileAtomically(path, R"({"version":2,"groups":[],"assignments":{},"excludedApplications":[]})"));
    // Replacing the store destroys the old one, to which collaborators() hands out a raw pointer.
    // The temporary instance above is already gone by then, and the next make() picks up the new
    // store.
    groups = std::make_unique<ApplicationGroupStore>(path);
    ASSERT_FALSE(groups->writable());
    EXPECT_EQ(*make()->preferences, stored);
}

TEST_F(StateTest, PermissionAttemptsComeFromTheStandardDefaults) {
    // The two defaults hold different attempts, so the result shows which one was read: the
    // standard defaults that all instances of this world share, not the instance's own.
    standard->set("permissionSetupAttempts", Json::array({"accessibility"}));
    defaults->set("permissionSetupAttempts", Json::array({"screenCapture"}));
    EXPECT_EQ(make()->permissionQueue.attempted(), std::set<std::string>{"accessibility"});
}

TEST_F(StateTest, SubtitleNamesTheInstanceOnlyWhenSeveralRun) {
    const auto instance = make();
    instance->screenName = "Built-in Display";
    EXPECT_EQ(instance->instanceSubtitle(), "Built-in Display");
    // The 2 in the expected subtitle is the instance ID that make() uses by default.
    instance->showsInstanceNumber = true;
    EXPECT_EQ(instance->instanceSubtitle(), "2 · Built-in Display");
}

TEST_F(StateTest, DisplayAccessNeedsCaptureOnlyForThumbnails) {
    const struct {
        const char* name;
        CardDisplayMode mode;
        bool accessibility, capture, allowed;
    } cases[] = {
        {"icons without capture", CardDisplayMode::icons, true, false, true},
        {"thumbnails without capture", CardDisplayMode::thumbnails, true, false, false},
        {"thumbnails with both", CardDisplayMode::thumbnails, true, true, true},
        {"icons without Accessibility", CardDisplayMode::icons, false, true, false},
    };
    // One instance serves all the rows, so each row sets the mode and both permissions.
    // Accessibility is needed in either mode; a missing capture permission matters only with
    // thumbnails.
    const auto instance = make();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        instance->preferences.modify([&](WorkspacePreferences& p) { p.cardDisplayMode = c.mode; });
        instance->accessibilityAllowed = c.accessibility;
        instance->captureAllowed = c.capture;
        EXPECT_EQ(instance->showsThumbnails(), c.mode == CardDisplayMode::thumbnails);
        EXPECT_EQ(instance->displayAccessAllowed(), c.allowed);
    }
}

TEST_F(StateTest, WorkspaceDesktopIsTheOneOrdinaryDesktopOfThePanel) {
    const auto instance = started();
    const auto number = instance->panel->windowNumber();
    const struct {
        const char* name;
        std::vector<std::uint64_t> spaces;
        std::optional<std::uint64_t> desktop;
    } cases[] = {
        {"one desktop", {101}, 101},
        {"two desktops", {101, 102}, std::nullopt},
        {"full-screen desktop", {104}, std::nullopt},
        {"no desktop", {}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The window's desktops are set directly, without a desktop change. An answer needs
        // exactly one desktop and an ordinary one: {101, 102} is ambiguous, and 104 was added as a
        // full-screen space.
        sim.window(number).spaces = c.spaces;
        EXPECT_EQ(instance->workspaceSpaceID(), c.desktop);
    }
    // The last row left the window on no desktop, so 102 can only come from presentationSpaceID,
    // which takes precedence over the window.
    instance->presentationSpaceID = 102;
    EXPECT_EQ(instance->workspaceSpaceID(), 102u);
}

TEST_F(StateTest, StoreChangesReachALiveInstanceOnly) {
    auto instance = make();
    int announcements = 0;
    const auto subscription = instance->objectWillChange.connect([&] { ++announcements; });
    // The saved-sets store announces its library, resolutions and images apart: one change each.
    const auto touchSavedSets = [&] {
        store->library = *store->library;
        store->resolutions = *store->resolutions;
        store->images = *store->images;
    };
    touchSavedSets();
    catalog.revision = *catalog.revision + 1;
    // Three announcements come from the saved sets and one from the catalog. The instance was
    // never started, so these connections already exist once it is made.
    EXPECT_EQ(announcements, 4);

    // The subscription and its counter outlive the instance. The stores change again, and the
    // executor is drained so that a callback merely queued would be caught too; the count has to
    // stay at 4.
    instance.reset();
    touchSavedSets();  // the instance is gone: nothing to call
    catalog.revision = *catalog.revision + 1;
    groups->update([](ApplicationGroupRules&) {});
    executor.runUntilIdle();
    EXPECT_EQ(announcements, 4);
}

// The number must be stored as an integer: the text "7" is not parsed and gives 0, the same as a
// missing entry.
TEST(DisplayNumberTest, ReadsTheScreenNumberOrZero) {
    const struct {
        const char* name;
        std::optional<mac::Value> number;
        std::uint32_t id;
    } cases[] = {
        {"number", mac::Value(std::int64_t{7}), 7},
        {"missing", std::nullopt, 0},
        {"text", mac::Value(std::string("7")), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        mac::Screen screen;
        if (c.number) screen.deviceDescription.set(mac::kNSScreenNumber, *c.number);
        EXPECT_EQ(WorkspaceController::displayID(screen), c.id);
    }
}

TEST(PrimaryScreenTopTest, IsTheTopOfTheFirstScreenOrZero) {
    mac::SimulatedMac sim;
    mac::ScopedSystem installed(sim);
    EXPECT_EQ(WorkspaceController::primaryScreenTop(), 0);
    // The first display's top is 0 + 900. The second is taller, at 1200, so the result also shows
    // that the highest edge of all screens is not what is taken.
    sim.addDisplay(1, {0, 0, 1440, 900}).addDisplay(2, {1440, 0, 1920, 1200});
    EXPECT_EQ(WorkspaceController::primaryScreenTop(), 900);
}

TEST_F(StateTest, CompanionLinkStatusWaitsUntilTheLinkWritesIt) {
    const auto instance = make();
    EXPECT_EQ(*instance->remoteConnectionStatus, RemoteConnectionStatus::waiting);
}

}  // namespace
}  // namespace zorlan
