/*
 * Checks that switching an extension updates the stored list, the adapters, the bridge and the
 * observers together, and that a refused switch touches none of them. make() stores a list of ids,
 * builds the settings over it and starts recording announcements. Tests then call setEnabled() or
 * synchronizeRuntime() and compare the store with the counters. Attached panels can block a change
 * while they are busy, and settings kept apart from the system leave adapters and bridge alone.
 */
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Zorlan/Automation/ExtensionSettings.hpp"
#include "Zorlan/Automation/SublimeBridge.hpp"
#include "ZorlanFoundation/MainExecutor.hpp"

namespace zorlan {
namespace {

// A bridge that only counts what it is asked and reports the error the test sets.
class CountingBridge final : public SublimeBridge {
public:
    CountingBridge() : SublimeBridge(Environment{}) {}
    void start() override { ++starts; }
    void stop() override { ++stops; }
    // Hands out a reference to the test's own field, so an error set between two synchronisations
    // is seen by the second.
    const std::optional<std::string>& installationError() const override { return reportedError; }

    int starts = 0;
    int stops = 0;
    std::optional<std::string> reportedError;
};

// A panel with one flag behind each query, so a test can raise a single reason for being busy.
struct BusyPanel final : ExtensionClient {
    bool collecting = false, closing = false, requesting = false, opening = false, preparing = false;
    bool collectingWindows() const override { return collecting; }
    bool closingDocuments() const override { return closing; }
    bool requestingDocumentClose() const override { return requesting; }
    bool openingSavedSet() const override { return opening; }
    bool preparingSelectedFiles() const override { return preparing; }
};

// The settings refer to `defaults` and `bridge`, which are therefore declared before them and
// outlive them. The subscription is declared last and is released first.
class ExtensionSettingsTest : public ::testing::Test {
public:
    ManualExecutor executor;
    std::shared_ptr<UserDefaults> defaults = UserDefaults::inMemory();
    CountingBridge bridge;
    int adapterChanges = 0;
    std::vector<std::set<std::string>> events;
    std::unique_ptr<ExtensionSettings> settings;
    Subscription subscription;

    // Stores the ids before the settings are built, so that they start from this list. The
    // observer is connected afterwards and records only later changes.
    void make(std::vector<std::string> stored, bool appliesToSystem = true) {
        Json ids = Json::array();
        for (const auto& id : stored) ids.push_back(id);
        defaults->set(ExtensionPreferences::defaultsKey, ids);
        settings = std::make_unique<ExtensionSettings>(
            *defaults, appliesToSystem,
            ExtensionSettings::Runtime{.adaptersChanged = [this] { ++adapterChanges; }, .bridge = &bridge});
        subscription =
            settings->changed.connect([this](const std::set<std::string>& bundles) { events.push_back(bundles); });
    }
    std::optional<std::vector<std::string>> stored() const {
        return defaults->stringArray(ExtensionPreferences::defaultsKey);
    }
};

const std::set<std::string> sublimeBundle = {"com.sublimetext.4"};

// "aaa" stands for an id this program does not know. The list goes from [aaa, sublimeTabs] to
// [aaa] and back, with the known id added at the end and the unknown one left in place.
TEST_F(ExtensionSettingsTest, TurningOffAndOnKeepsUnknownIdsInOrder) {
    make({"aaa", "sublimeTabs"});
    ASSERT_TRUE(settings->setEnabled(false, ZorlanExtension::sublimeTabs));
    EXPECT_EQ(stored(), std::vector<std::string>{"aaa"});
    EXPECT_EQ(bridge.stops, 1);
    ASSERT_TRUE(settings->setEnabled(true, ZorlanExtension::sublimeTabs));
    EXPECT_EQ(stored(), (std::vector<std::string>{"aaa", "sublimeTabs"}));
    EXPECT_EQ(bridge.starts, 1);
    EXPECT_EQ(adapterChanges, 2);
    // One announcement for each switch, both naming the bundle the extension belongs to.
    EXPECT_EQ(events, (std::vector<std::set<std::string>>{sublimeBundle, sublimeBundle}));
    EXPECT_TRUE(settings->preferences->isEnabled(ZorlanExtension::sublimeTabs));
}

TEST_F(ExtensionSettingsTest, TheStoredValueIsWrittenBeforeObserversHearOfTheChange) {
    make({});
    std::optional<std::vector<std::string>> seen;
    // The callback reads the store at the moment it is told, so it would see the old empty list if
    // the write came later. `watch` has to stay in scope to keep the callback connected.
    const auto watch = settings->preferences.onChange([&](const ExtensionPreferences&) { seen = stored(); });
    ASSERT_TRUE(settings->setEnabled(true, ZorlanExtension::sublimeTabs));
    EXPECT_EQ(seen, std::vector<std::string>{"sublimeTabs"});
}

TEST_F(ExtensionSettingsTest, AnExtensionAlreadyAsAskedChangesNothing) {
    make({"sublimeTabs"});
    EXPECT_TRUE(settings->setEnabled(true, ZorlanExtension::sublimeTabs));
    EXPECT_TRUE(events.empty());
    // Both counters only ever rise, so a sum of zero proves that the bridge was neither started
    // nor stopped.
    EXPECT_EQ(bridge.starts + bridge.stops, 0);
    EXPECT_EQ(adapterChanges, 0);
}

TEST_F(ExtensionSettingsTest, ABusyPanelBlocksTheChangeUntilItIsReleasedOrDone) {
    make({});
    auto panel = std::make_shared<BusyPanel>();
    // Attached ahead of the busy panel and idle throughout, so the check has to look past the
    // first client.
    auto idle = std::make_shared<BusyPanel>();
    settings->attach(idle);
    settings->attach(panel);
    // Pointers to members let one loop raise each flag alone, which proves that every one of the
    // five blocks a change by itself.
    bool BusyPanel::*flags[] = {&BusyPanel::collecting, &BusyPanel::closing, &BusyPanel::requesting,
                                &BusyPanel::opening, &BusyPanel::preparing};
    for (auto flag : flags) {
        panel.get()->*flag = true;
        EXPECT_FALSE(settings->canChange());
        panel.get()->*flag = false;
    }
    panel->opening = true;
    // A refusal must come before any effect: the store, the announcements, the bridge and the
    // adapters are all checked to be as before.
    EXPECT_FALSE(settings->setEnabled(true, ZorlanExtension::sublimeTabs));
    EXPECT_EQ(stored(), std::vector<std::string>{});
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(bridge.starts, 0);
    EXPECT_EQ(adapterChanges, 0);

    panel.reset();  // the panel instance went away; its entry no longer counts
    EXPECT_TRUE(settings->setEnabled(true, ZorlanExtension::sublimeTabs));
    EXPECT_EQ(bridge.starts, 1);
}

TEST_F(ExtensionSettingsTest, SettingsApartFromTheSystemSaveAndAnnounceOnly) {
    make({}, false);
    EXPECT_TRUE(settings->setEnabled(true, ZorlanExtension::sublimeTabs));
    EXPECT_EQ(stored(), std::vector<std::string>{"sublimeTabs"});
    EXPECT_EQ(events.size(), 1u);
    // Even an explicit synchronisation must not reach the adapters or the bridge when the settings
    // do not apply to the system.
    settings->synchronizeRuntime();
    EXPECT_EQ(adapterChanges, 0);
    EXPECT_EQ(bridge.starts + bridge.stops, 0);
}

TEST_F(ExtensionSettingsTest, TheBridgesErrorIsPublishedOnlyWhenItChanges) {
    make({"sublimeTabs"});
    int published = 0;
    const auto watch = settings->error.onChange([&](const std::optional<std::string>&) { ++published; });
    bridge.reportedError = "failed";
    settings->synchronizeRuntime();
    // The second call starts the bridge again, hence two starts, but finds the same error and
    // publishes nothing. The count goes to 1 for none to "failed", stays there, and reaches 2 when
    // the error clears.
    settings->synchronizeRuntime();
    EXPECT_EQ(published, 1);
    EXPECT_EQ(settings->error.get(), "failed");
    EXPECT_EQ(bridge.starts, 2);
    bridge.reportedError.reset();
    settings->synchronizeRuntime();
    EXPECT_EQ(published, 2);
    EXPECT_EQ(settings->error.get(), std::nullopt);
}

TEST_F(ExtensionSettingsTest, AttachingTwiceKeepsOneEntryAndDetachKeepsTheOthersInOrder) {
    make({});
    auto first = std::make_shared<BusyPanel>();
    auto second = std::make_shared<BusyPanel>();
    auto gone = std::make_shared<BusyPanel>();
    settings->attach(first);
    settings->attach(gone);
    settings->attach(second);
    settings->attach(first);
    // Four calls to attach, but `first` came twice: the entries are first, gone and second.
    EXPECT_EQ(settings->clientCount(), 3u);
    gone.reset();
    settings->detach(*second);
    EXPECT_EQ(settings->clientCount(), 1u);  // the gone entry went with it; `first` stays
    // Shows that the one remaining entry is really `first`, as its flag still blocks a change.
    first->closing = true;
    EXPECT_FALSE(settings->canChange());
}

}  // namespace
}  // namespace zorlan
