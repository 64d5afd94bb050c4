#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "MacPlatform/Simulated/SimulatedMac.hpp"
#include "StripTestDisplay.hpp"
#include "Support/FileTestSupport.hpp"
#include "Support/StripModeRuntimeTestAccess.hpp"
#include "ZorlanFoundation/MainExecutor.hpp"
#include "ZorlanStripRuntime/StripWorkspaceRuntime.hpp"
#include "ZorlanWindowPlatform/Strip/PlatformProcessInfo.hpp"

namespace zorlan {

// Reaches into the workspace runtime for what its published values do not show. Only for tests.
struct StripWorkspaceRuntimeTestAccess {
    using Workspace = StripWorkspaceRuntime;

    static StripModeRuntime* strip(const Workspace& workspace, StripRuntimeScope scope) {
        const auto found = workspace.entries_.find(scope);
        return found == workspace.entries_.end() ? nullptr : found->second.runtime.get();
    }
    static bool hasTimer(const Workspace& workspace) { return workspace.timer_.has_value(); }
    static bool hasSaveTask(const Workspace& workspace) { return workspace.saveTask_.has_value(); }
    static bool isArmed(const Workspace& workspace) { return workspace.armed_; }
    static const std::unordered_map<StripWorkspaceKey, StripStoredWorkspace>& pending(const Workspace& workspace) {
        return workspace.pending_;
    }
    static const std::unordered_set<StripRuntimeScope>& gate(const Workspace& workspace) {
        return workspace.collectionGate_.attempted;
    }
    static const std::unordered_set<StripRuntimeScope>& collectedOnce(const Workspace& workspace) {
        return workspace.collectedOnce_;
    }
    static const std::unordered_map<StripRuntimeScope, std::vector<double>>& healAttempts(const Workspace& workspace) {
        return workspace.healAttempts_;
    }
    static void refresh(Workspace& workspace) { workspace.refresh(false); }
    static std::unordered_map<StripNativeLifetime, StripWindowOverride>& recoveryOverrides(Workspace& workspace) {
        return workspace.recoveryOverrides_;
    }
};

inline constexpr std::int32_t workspaceTextEdit = 42;

// Two 1440 × 900 displays side by side, display 1 (desktops 101 and 102) on the left and primary, display 2
// (desktops 201 and 202) on its right; each shows its first desktop. TextEdit (pid 42) runs. The layout file lives in
// a fresh folder; the workspace runtime reports selections, target changes, retirements and notices to counters.
class StripWorkspaceWorld : public ::testing::Test {
public:
    using Access = StripWorkspaceRuntimeTestAccess;

    ManualExecutor executor;
    mac::SimulatedMac sim;
    mac::ScopedSystem installed{sim};
    NativeProcessIdentity::ScopedProcessInfoQuery processes{platformProcessInfoQuery()};
    testing::TemporaryDirectory folder;
    ModeAuthority authority{Uuid::random()};
    std::unique_ptr<StripLayoutStore> store;
    std::unique_ptr<StripWorkspaceRuntime> workspace;
    ModeLease lease;

    int selectionChanges = 0;
    int targetChanges = 0;
    std::vector<StripModeRuntime*> retired;
    std::vector<std::string> notices;

    StripWorkspaceWorld() {
        addStripTestDisplay(sim);
        addStripTestDisplay(sim, 2, 1440);
        sim.display(1).uuid = Uuid::random();
        sim.display(2).uuid = Uuid::random();
        sim.addApplication(workspaceTextEdit, "com.apple.TextEdit", "TextEdit");
        sim.setFrontmostApplication(workspaceTextEdit);
        sim.setMouseLocation({700, 450});
        sim.setReduceMotion(true);
        executor.runUntilIdle();
        lease = *authority.grant(WorkspaceMode::strip, 1, 1e9);
        makeWorkspace();
    }
    ~StripWorkspaceWorld() override {
        workspace.reset();
        executor.runUntilIdle();
    }

    std::filesystem::path layoutFile() const { return folder.path() / "StripLayouts.json"; }
    // A new store over the layout file as it is now, and a new workspace runtime over it.
    void makeWorkspace() {
        workspace.reset();
        store = std::make_unique<StripLayoutStore>(layoutFile());
        workspace = std::make_unique<StripWorkspaceRuntime>(authority, *store);
        workspace->onSelectionChanged = [this] { ++selectionChanges; };
        workspace->onInputTargetChanged = [this] { ++targetChanges; };
        workspace->onRetired = [this](StripModeRuntime& runtime) { retired.push_back(&runtime); };
        workspace->onNotice = [this](const std::string& text) { notices.push_back(text); };
    }

    mac::ScreenRef screen(std::size_t index) { return sim.screens().screens().at(index); }
    bool start(bool discover = true, std::size_t index = 0) {
        return workspace->start(lease, screen(index), StripWindowPolicy(), std::nullopt, nullptr, discover);
    }
    // The first explicit collection, which lets the pass discover the other desktops, and its scroll settled.
    void collect(std::size_t index = 0) {
        workspace->collect(screen(index), false);
        settle();
    }
    void settle() {
        executor.runUntilIdle();
        executor.advance(0.01);
        executor.runUntilIdle();
    }
    void addWindow(std::uint32_t number, mac::Rect frame, std::uint64_t space) {
        sim.addWindow(number, workspaceTextEdit, {space});
        sim.setWindowFrame(number, frame);
        sim.window(number).title = "Window " + std::to_string(number);
    }
    StripModeRuntime* strip(std::uint32_t display, std::uint64_t space) const {
        return Access::strip(*workspace, {display, space});
    }
    StripWorkspaceKey key(std::uint32_t display, std::uint64_t space) {
        return {*sim.display(display).uuid, sim.space(space).uuid};
    }
    // What the layout file holds now, read afresh.
    std::vector<StripStoredWorkspace> stored() const { return StripLayoutStore(layoutFile()).workspaces(); }
};

}  // namespace zorlan
