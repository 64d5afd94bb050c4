/*
 * Builds a mode coordinator over a simulated desktop with two displays and real preference files
 * in a temporary folder. A test writes the files it needs, calls `make()` or `started()`, and then
 * steps the executor, since queued work runs only when the executor is driven. The access struct
 * forwards to coordinator internals, and log lines collect in `diagnostics`, where `logged()`
 * searches them. Teardown depends on order: the coordinator goes first, then the work still
 * queued, then the log sink that points back into this object.
 */
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "../Panel/WorkspaceManagerFixture.hpp"
#include "Support/RecordingStripOverlays.hpp"
#include "Zorlan/Modes/ModeCoordinator.hpp"
#include "Zorlan/Modes/ModeViewFactory.hpp"
#include "ZorlanModeContracts/WindowDiagnosticLog.hpp"
#include "ZorlanWindowPlatform/Strip/PlatformProcessInfo.hpp"

namespace zorlan {

// What the published values do not show of a coordinator. Only for tests.
struct ModeCoordinatorTestAccess {
    static bool allowsStrip(const ModeCoordinator& coordinator, const NativeWorkspaceIdentity& identity) {
        return coordinator.allowsStrip(identity);
    }
    static bool markStrip(ModeCoordinator& coordinator, const NativeWorkspaceIdentity& identity, bool strip) {
        return coordinator.markStrip(identity, strip);
    }
    static void syncStripReservations(ModeCoordinator& coordinator) { coordinator.syncStripReservations(); }
    static std::optional<NativeWorkspaceIdentity> desktop(ModeCoordinator& coordinator, std::uint64_t spaceID) {
        return coordinator.desktop(spaceID);
    }
    // Tells only that a task is held, not whether it has already run.
    static bool hasReleaseTask(const ModeCoordinator& coordinator) { return coordinator.releaseTask_.has_value(); }
    static const StripInputRouter& input(const ModeCoordinator& coordinator) { return coordinator.input_; }
    static void modifiersChanged(ModeCoordinator& coordinator, std::uint64_t flags) {
        coordinator.modifiersChanged(flags);
    }
    static void scheduleAutomaticPlacement(ModeCoordinator& coordinator) { coordinator.scheduleAutomaticPlacement(); }
    static void inputAction(ModeCoordinator& coordinator, const StripInputRouter::Action& action) {
        coordinator.inputAction(action);
    }
    static bool hasSessionDesktop(const ModeCoordinator& coordinator, const StripModeRuntime& runtime) {
        // The lookup is by address, so the test must pass the very runtime object the coordinator
        // holds.
        return coordinator.sessionDesktops_.contains(&runtime);
    }
    // Returns the flag itself by reference, so a test can set it as well as read it.
    static bool& openHelpNext(ModeCoordinator& coordinator) { return coordinator.openHelpNext_; }
    static void cancelAutomaticPlacement(ModeCoordinator& coordinator) {
        // Replaces the held task with an empty one; nothing else in the coordinator is changed.
        coordinator.automaticPlacement_ = ScopedTask();
    }
};

// The manager's world (display 1: desktops 101 current, 102 and full-screen 104; display 2: 201 current and 202),
// both displays with persistent UUIDs, TextEdit running, and a mode coordinator over the real manager with its
// files in a fresh "Modes" folder and recording overlays. The coordinator is made by `make()`, after a test has
// laid out its files.
class ModeCoordinatorWorld : public ManagerWorld {
public:
    using Access = ModeCoordinatorTestAccess;
    // The process number TextEdit is registered under; `addWindow` gives its windows to this
    // process.
    static constexpr std::int32_t textEdit = 42;

    // Declared before `coordinator`, so it is destroyed after it and stays in place while the
    // coordinator is torn down.
    NativeProcessIdentity::ScopedProcessInfoQuery processes{platformProcessInfoQuery()};
    std::shared_ptr<testing::RecordingStripOverlayFactory> overlays =
        std::make_shared<testing::RecordingStripOverlayFactory>();
    std::shared_ptr<ModeCoordinator> coordinator;
    std::vector<std::string> diagnostics;  // "category: message"
    std::shared_ptr<ModeViewFactory> views;  // handed to the coordinator `make()` builds; none by default

    ModeCoordinatorWorld() {
        sim.display(1).uuid = Uuid::random();
        sim.display(2).uuid = Uuid::random();
        sim.addApplication(textEdit, "com.apple.TextEdit", "TextEdit");
        sim.setMouseLocation({700, 450});
        sim.setReduceMotion(true);
        // Runs whatever the changes above have queued, so a coordinator made later starts from a
        // settled world.
        executor.runUntilIdle();
    }
    ~ModeCoordinatorWorld() override {
        // Drops this world's hold while the manager, the simulation and the executor of the base
        // class are still alive; the run below then finishes work that was queued before or during
        // the release.
        coordinator.reset();
        executor.runUntilIdle();
        // The sink captures `this`, so it must be gone before `diagnostics` is destroyed. Clearing
        // it last still catches messages logged during teardown.
        WindowDiagnosticLog::setSink(nullptr);
    }

    std::filesystem::path modes() const { return folder.path() / "Modes"; }
    std::filesystem::path selectionFile() const { return modes() / "ModeSelection.json"; }
    std::filesystem::path homeFile() const { return modes() / "StripHome.json"; }

    // An empty path stands for the usual selection file; another path lets a test place the
    // selection elsewhere. On a second call the new coordinator is built while the old one is
    // still held, and the old one is released by the assignment.
    ModeCoordinator& make(std::filesystem::path selection = {}) {
        if (selection.empty()) selection = selectionFile();
        coordinator = ModeCoordinator::make({
            .manager = manager,
            .account = nullptr,
            .overlays = overlays,
            .store = std::make_unique<ModeSelectionStore>(selection),
            .inputPreferences = std::make_unique<StripInputPreferences>(modes() / "StripInput.json"),
            .rulePreferences = std::make_unique<StripRulePreferences>(modes() / "StripRules.json"),
            .layoutStore = nullptr,
            .editorBridge = &bridge,
            .views = views,
        });
        // Installed after construction, so on a first `make()` the messages logged while the
        // coordinator is being built do not reach `diagnostics`.
        WindowDiagnosticLog::setSink([this](const std::string& category, const std::string& message) {
            diagnostics.push_back(category + ": " + message);
        });
        return *coordinator;
    }
    // Keeps a coordinator from an earlier `make()`, so a test with its own selection path or views
    // calls `make()` first. `start()` is called on each use, not just the first.
    ModeCoordinator& started() {
        if (!coordinator) make();
        coordinator->start();
        executor.runUntilIdle();
        return *coordinator;
    }

    void write(const std::filesystem::path& path, const std::string& bytes) {
        std::filesystem::create_directories(path.parent_path());
        // Binary mode keeps the bytes exactly as given. The temporary stream closes at the end of
        // the statement, so the file is complete when the method returns.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    }
    StripWorkspaceKey key(std::uint32_t display, std::uint64_t space) {
        // Reads the display's UUID without a check, so the display must have one; the constructor
        // gives one to displays 1 and 2.
        return {*sim.display(display).uuid, sim.space(space).uuid};
    }
    NativeWorkspaceIdentity identity(std::uint32_t display, std::uint64_t space) {
        // Carries the session numbers beside the UUIDs, whereas `key()` has the UUIDs alone.
        return {display, space, sim.display(display).uuid, sim.space(space).uuid};
    }
    // Old global strip mode and the move to per-desktop modes already done, with these desktops in the home file.
    void storeHomes(const StripWorkspaceKeySet& keys, bool migrated = true) {
        write(homeFile(), StripHomePreferences::encode(keys));
        StripInputSettings input;
        input.perDesktopModes = migrated;
        // Set for both values of `migrated`, so the two variants of the file differ in that one
        // setting.
        input.onboarded = true;
        write(modes() / "StripInput.json", StripInputPreferences::encode(input));
    }
    void addWindow(std::uint32_t number, mac::Rect frame, std::uint64_t space) {
        sim.addWindow(number, textEdit, {space});
        sim.setWindowFrame(number, frame);
        sim.window(number).title = "Window " + std::to_string(number);
    }
    // Lets a switch to the panel centre, release and open the panel.
    void settle(double seconds = 0.1) {
        // The first run does the work already due, the advance moves the clock, and the second run
        // does what came due meanwhile.
        executor.runUntilIdle();
        executor.advance(seconds);
        executor.runUntilIdle();
    }
    // Lines have the form "category: message", so a prefix can be a category alone or a category
    // with the start of its message.
    bool logged(const std::string& prefix) const {
        for (const auto& line : diagnostics)
            if (line.starts_with(prefix)) return true;
        return false;
    }
};

}  // namespace zorlan
