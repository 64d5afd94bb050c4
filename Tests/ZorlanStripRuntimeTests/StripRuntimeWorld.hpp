/*
 * A gtest fixture that runs a StripModeRuntime against a simulated Mac. The constructor prepares
 * the display, the application and the lease; a test then adds windows, calls start() and drives
 * the work through collect(), which steps a manual executor. Results are read back from the
 * simulator's frames, the runtime's window list and the status texts.
 */
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "MacPlatform/Simulated/SimulatedMac.hpp"
#include "StripTestDisplay.hpp"
#include "Support/StripModeRuntimeTestAccess.hpp"
#include "ZorlanFoundation/MainExecutor.hpp"
#include "ZorlanStripRuntime/StripModeRuntime.hpp"
#include "ZorlanWindowPlatform/Strip/PlatformProcessInfo.hpp"

namespace zorlan {

inline constexpr std::int32_t textEdit = 42;
inline const std::string readingText = "Читаем окна текущего экрана…";

// One 1440 × 900 display (usable area, the viewport, (0, 25, 1440, 875)) showing desktop 101, 102 its other
// desktop; TextEdit (pid 42) runs and is frontmost. Windows are added by each test.
class StripRuntimeWorld : public ::testing::Test {
public:
    ManualExecutor executor;
    mac::SimulatedMac sim;
    // Members are built in this order and destroyed in reverse, so this is in place before the
    // runtime is built and outlives it.
    mac::ScopedSystem installed{sim};
    NativeProcessIdentity::ScopedProcessInfoQuery processes{platformProcessInfoQuery()};
    ModeAuthority authority{Uuid::random()};
    StripModeRuntime runtime{authority};
    ModeLease lease;
    mac::ScreenRef screen;
    std::vector<std::string> texts;

    StripRuntimeWorld() {
        addStripTestDisplay(sim);
        sim.addApplication(textEdit, "com.apple.TextEdit", "TextEdit");
        sim.setFrontmostApplication(textEdit);
        sim.setMouseLocation({700, 450});
        sim.setReduceMotion(true);
        executor.runUntilIdle();
        lease = *authority.grant(WorkspaceMode::strip, 1, 1e9);
        screen = sim.screens().screens().front();
        runtime.onStatus = [this](const std::string& text) { texts.push_back(text); };
    }

    // The default puts the window on desktop 101, the one showing; pass {102} to place it on the
    // other desktop.
    void addWindow(std::uint32_t number, mac::Rect frame, std::int32_t owner = textEdit,
                   std::vector<std::uint64_t> spaces = {101}) {
        sim.addWindow(number, owner, std::move(spaces));
        sim.setWindowFrame(number, frame);
        sim.window(number).title = "Window " + std::to_string(number);
    }
    // The texts are cleared after starting, so a test sees only the status texts that arrive
    // later.
    bool start(StripWindowPolicy policy = StripWindowPolicy()) {
        const bool started = runtime.start(lease, screen, std::nullopt, nullptr, std::move(policy));
        texts.clear();
        return started;
    }
    // Collects and lets the scroll that follows settle.
    void collect(bool focus = false) {
        runtime.collect(focus);
        executor.runUntilIdle();
        executor.advance(1);
    }
    // Window numbers in the order the runtime itself lists them, which need not be the order they
    // were added.
    std::vector<std::uint32_t> order() const {
        std::vector<std::uint32_t> numbers;
        for (const auto& window : StripModeRuntimeTestAccess::windows(runtime))
            numbers.push_back(window.identity.windowID);
        return numbers;
    }
    mac::Rect frame(std::uint32_t number) { return sim.window(number).frame; }
};

}  // namespace zorlan
