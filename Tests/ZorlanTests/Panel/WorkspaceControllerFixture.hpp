#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "MacPlatform/Simulated/SimulatedMac.hpp"
#include "Support/FileTestSupport.hpp"
#include "Support/RecordingPanelSeams.hpp"
#include "Support/SimulatedWorkspacePanel.hpp"
#include "Zorlan/Automation/ExtensionSettings.hpp"
#include "Zorlan/Automation/SublimeBridge.hpp"
#include "Zorlan/Groups/ApplicationGroupStore.hpp"
#include "Zorlan/Opening/ApplicationCatalog.hpp"
#include "Zorlan/Panel/WorkspaceController.hpp"
#include "Zorlan/SavedSets/SavedSetsStore.hpp"
#include "Zorlan/Windows/ApplicationWindowDiscovery.hpp"
#include "Zorlan/Windows/KnownDocumentWindows.hpp"
#include "ZorlanFoundation/BackgroundExecutor.hpp"
#include "ZorlanFoundation/MainExecutor.hpp"
#include "ZorlanFoundation/UserDefaults.hpp"

namespace zorlan {

struct WorkspaceControllerTestAccess {
    static std::size_t passes(const WorkspaceController& instance) { return instance.passCount_; }
};

// An editor bridge that never touches the disk until a test switches it on over `support` and plays the plug-in
// itself; a test may hand it the snapshot an editor process reports.
class IdleBridge final : public SublimeBridge {
public:
    explicit IdleBridge(std::filesystem::path support = {})
        : SublimeBridge(Environment{
              .applicationSupport = support,
              .script = [support]() -> std::optional<std::filesystem::path> { return support / "ZorlanSublime.py"; },
              .extensionEnabled = [] { return true; },
              .files = nullptr,
          }),
          support_(std::move(support)) {}
    void start() override {}
    void stop() override {}
    // Installs the plug-in, so requests are written under root() and answered by whatever the test writes there.
    // Sublime Text 4 must be installed on the simulated Mac first.
    void switchOn() {
        std::filesystem::create_directories(support_);
        std::ofstream(support_ / "ZorlanSublime.py") << "# the plug-in\n";
        SublimeBridge::start();
    }

    std::map<std::int32_t, SublimeSnapshot> snapshots;  // by process id
    std::optional<SublimeSnapshot> snapshot(std::int32_t pid) override {
        if (const auto found = snapshots.find(pid); found != snapshots.end()) return found->second;
        return SublimeBridge::snapshot(pid);
    }

private:
    std::filesystem::path support_;
};

// The window numbers of the instance's cards, in card order (0 for a card without a window).
inline std::vector<std::uint32_t> cardWindowsOf(const WorkspaceController& instance) {
    std::vector<std::uint32_t> windows;
    for (const auto& card : *instance.documents) windows.push_back(card.windowID.value_or(0));
    return windows;
}

// The card id the instance gave window `number`; a failure when it has none.
inline std::uint64_t cardIDOf(const WorkspaceController& instance, std::uint32_t number) {
    for (const auto& [id, window] : instance.windowIDs)
        if (window == number) return id;
    ADD_FAILURE() << "window " << number << " has no card id";
    return 0;
}

// Display 1 (1440 × 900, desktops 101 current, 102, full-screen 104) and display 2 to its right (1920 × 1080,
// desktop 201), the program itself in front, and the stores and seams of one panel instance; its panels are own
// windows of the simulated Mac.
class PanelWorld : public ::testing::Test {
public:
    ManualExecutor executor;
    InlineBackgroundExecutor background;
    ScopedBackgroundExecutor installedBackground{background};
    mac::SimulatedMac sim;
    mac::ScopedSystem installed{sim};
    testing::TemporaryDirectory folder;
    std::shared_ptr<UserDefaults> standard = UserDefaults::inMemory();
    std::shared_ptr<UserDefaults> defaults = UserDefaults::inMemory("com.varnel.app.workspace.2");
    IdleBridge bridge{folder.path() / "Support"};
    ExtensionSettings extensions{*standard, false,
                                 ExtensionSettings::Runtime{.adaptersChanged = [] {}, .bridge = &bridge}};
    std::unique_ptr<ApplicationGroupStore> groups =
        std::make_unique<ApplicationGroupStore>(folder.path() / "ApplicationGroups.json");
    ApplicationCatalog catalog{false};
    std::shared_ptr<SavedSetsStore> store = SavedSetsStore::make(folder.path() / "SavedSets.json");
    ApplicationWindowDiscovery discovery{ApplicationWindowDiscovery::Sources{
        .activeProviders = [] { return OfficeDocumentProvider::supported(); },
        .rules = [] { return ApplicationGroupRules{}; },
    }};
    KnownDocumentWindows knownWindows;
    std::shared_ptr<testing::RecordingWorkspaceOwner> owner = std::make_shared<testing::RecordingWorkspaceOwner>();
    std::shared_ptr<testing::RecordingDockRouter> dockRouter = std::make_shared<testing::RecordingDockRouter>();
    std::shared_ptr<testing::RecordingSharing> sharing = std::make_shared<testing::RecordingSharing>();
    testing::RecordingSelectionCloseConfirmations closeConfirmations;
    std::vector<std::shared_ptr<testing::SimulatedWorkspacePanel>> panels;
    std::vector<WorkspacePanel*> contentPanels;
    std::vector<std::shared_ptr<testing::RecordingSettingsWindow>> settingsWindows;  // the windows that received the side panel's content
    static constexpr std::int32_t ownPID = 999;
    // False: the panels made from now on stay where they are when asked to move to another desktop, as a panel
    // still on its way does (the simulated window server otherwise moves them at once).
    bool panelMovesArrive = true;

    PanelWorld() {
        sim.addDisplay(1, {0, 0, 1440, 900}).addSpace(101).addSpace(102).addFullScreenSpace(104);
        sim.addDisplay(2, {1440, 0, 1920, 1080}).addSpace(201);
        sim.addApplication(ownPID, "com.zorlan.app", "Zorlan");
        sim.setFrontmostApplication(ownPID);
    }

    // The stores and services every instance of this world is made with.
    WorkspaceController::Collaborators collaborators() {
        return WorkspaceController::Collaborators{
            .openingApplications = &catalog,
            .applicationGroups = groups.get(),
            .savedSets = store.get(),
            .extensionSettings = &extensions,
            .discovery = &discovery,
            .office = {.activeProviders = [] { return OfficeDocumentProvider::supported(); },
                       .discovery = &discovery,
                       .bridge = &bridge,
                       .knownWindows = &knownWindows},
            .standardDefaults = standard.get(),
        };
    }

    // The seams of an instance: its panels are own windows of the simulated Mac.
    WorkspaceEnvironment environment() {
        return WorkspaceEnvironment{
            .makePanel = [this]() -> std::shared_ptr<WorkspacePanel> {
                panels.push_back(std::make_shared<testing::SimulatedWorkspacePanel>(sim));
                if (!panelMovesArrive) sim.window(panels.back()->windowNumber()).movesArrive = false;
                return panels.back();
            },
            .installContent = [this](WorkspaceController&, WorkspacePanel& panel) { contentPanels.push_back(&panel); },
            .dockRouter = dockRouter,
            .sharing = sharing,
            .sharingSystem = {},
            .sharingPresenter = {},
            .application = {},
            .makeSettingsWindow = [this](WorkspaceController&, const SettingsWindowConfiguration& configuration)
                -> std::shared_ptr<SettingsWindow> {
                auto window = std::make_shared<testing::RecordingSettingsWindow>();
                window->configuration = configuration;
                window->currentFrame = {0, 0, configuration.contentWidth, configuration.contentHeight + 28};
                window->screenFrame = sim.screens().screens().front()->frame;
                settingsWindows.push_back(window);
                return window;
            },
            .alerts = {},
            .makeSaveCloseDriver = {},
            .sublimeRequest = {},
            .makeSelectionCloseConfirmation = closeConfirmations.factory(),
        };
    }

    std::shared_ptr<WorkspaceController> make(bool managesDocuments = true, int instanceID = 2) {
        return WorkspaceController::make(instanceID, defaults, owner, managesDocuments, collaborators(),
                                         environment());
    }

    std::shared_ptr<WorkspaceController> started(bool managesDocuments = true,
                                                 std::optional<std::uint64_t> target = std::nullopt) {
        auto instance = make(managesDocuments);
        instance->start(nullptr, target);
        executor.runUntilIdle();
        return instance;
    }

    testing::SimulatedWorkspacePanel& panelOf(const WorkspaceController& instance) {
        return static_cast<testing::SimulatedWorkspacePanel&>(*instance.panel);
    }
    static std::size_t passes(const WorkspaceController& instance) {
        return WorkspaceControllerTestAccess::passes(instance);
    }
    double uptime() { return executor.clock().uptime(); }
    mac::ScreenRef screen(std::size_t index) { return sim.screens().screens().at(index); }
    // From now on only the test runs the instance's passes: no timer, no change announcements.
    void takeOverPasses(WorkspaceController& instance) {
        MainExecutor::current().cancel(*instance.timer);
        for (const auto& [center, token] : instance.observers) center->removeObserver(token);
        instance.observers.clear();
        instance.office.onChange = nullptr;
        executor.advance(1.0);
        ASSERT_FALSE(instance.refreshPending);
    }
    static SavedOpeningRule naming(const std::string& bundleID, const std::string& name) {
        return SavedOpeningRule{OpeningApplication{bundleID, name, std::nullopt}};
    }
    // A new folder holding `references`, published.
    Uuid folderOf(const std::vector<SavedFileReference>& references, SavedSetsRepository::IncomingRules rules = {},
                  const std::string& name = "Отчёты") {
        const auto created = store->repository().create(name, references, rules);
        EXPECT_TRUE(created.has_value());
        store->publish();
        return created.value_or(Uuid::random());
    }
};

}  // namespace zorlan
