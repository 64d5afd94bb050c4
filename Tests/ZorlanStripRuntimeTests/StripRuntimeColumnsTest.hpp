/*
 * Provides a test world in which a strip is already armed over three simulated windows, without
 * running a collection. The layout lives in three places, namely the arrangement, the strip's
 * window list and the simulated screen, and the helpers write all three together so that they
 * agree when a test begins. A test first lays out columns, then may group or select, then starts
 * the operation it is about and lets it finish before reading order, selection or frames.
 */
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "MacPlatform/Simulated/SimulatedMac.hpp"
#include "StripTestDisplay.hpp"
#include "Support/StripModeRuntimeTestAccess.hpp"
#include "ZorlanFoundation/MainExecutor.hpp"
#include "ZorlanStripRuntime/StripModeRuntime.hpp"
#include "ZorlanWindowPlatform/Strip/PlatformProcessInfo.hpp"

namespace zorlan {

// TextEdit's process id in these worlds.
inline constexpr std::int32_t columnsTextEdit = 42;

// An armed strip on one 1440 × 900 display (usable area, the viewport, (0, 25, 1440, 875)) showing desktop 101, over
// TextEdit's windows 7, 8 and 9, which the strip's backend has registered; each test lays them out as columns, on
// screen as in the strip's model. Motion is reduced unless a test world asks for animation.
class StripRuntimeColumnsTest : public ::testing::Test {
public:
    // Declaration order matters from here down: the installed system refers to the simulated Mac
    // and the runtime is built from the authority, so each must be constructed after what it uses
    // and is destroyed before it.
    ManualExecutor executor;
    mac::SimulatedMac sim;
    mac::ScopedSystem installed{sim};
    NativeProcessIdentity::ScopedProcessInfoQuery processes{platformProcessInfoQuery()};
    ModeAuthority authority{Uuid::random()};
    StripModeRuntime runtime{authority};
    ModeLease lease;
    NativePlacementContext context;
    std::vector<NativeWindowIdentity> identities;  // windows 7, 8, 9
    std::vector<std::string> texts;

    // A derived world passes false to keep animation on.
    explicit StripRuntimeColumnsTest(bool reduceMotion = true) {
        addStripTestDisplay(sim);
        sim.addApplication(columnsTextEdit, "com.apple.TextEdit", "TextEdit");
        sim.addWindow(7, columnsTextEdit, {101})
            .addWindow(8, columnsTextEdit, {101})
            .addWindow(9, columnsTextEdit, {101});
        sim.setFrontmostApplication(columnsTextEdit);
        sim.setMouseLocation({700, 450});
        if (reduceMotion) sim.setReduceMotion(true);
        executor.runUntilIdle();
        auto& backend = StripModeRuntimeTestAccess::backend(runtime);
        const auto displays = backend.displays();
        // Display 1 and desktop 101, with the usable area as the viewport. Reading the first
        // display with at() throws if the simulated display is missing.
        context = NativePlacementContext{1, 101, displays.at(0).usable, displays};
        lease = *authority.grant(WorkspaceMode::strip, 1, 1e9);
        // Arms the strip directly through the test access, so no window is adopted until a test
        // lays out its own columns.
        StripModeRuntimeTestAccess::arm(runtime, lease, context, sim.screens().screens().front());
        const auto found = backend.discover(columnsTextEdit, *FileUrl::parse("file:///Applications/TextEdit.app/"),
                                            WindowDiscoveryGeometry::current, std::nullopt);
        EXPECT_TRUE(found);
        // The outer loop runs over the numbers, so identities end up as 7, 8, 9 whatever order
        // discovery returns. The token lookup depends on that. A failed discovery yields an empty
        // list and shows up in the count below.
        for (std::uint32_t number : {7u, 8u, 9u})
            for (const auto& snapshot : found.value_or(std::vector<NativeWindowSnapshot>{}))
                if (snapshot.identity.windowID == number) identities.push_back(snapshot.identity);
        // A constructor cannot use the ASSERT macros, which return from the function, so a failure
        // here is recorded and construction goes on.
        EXPECT_EQ(identities.size(), 3u);
        // Attached last, so the list holds no text from the setup itself.
        runtime.onStatus = [this](const std::string& text) { texts.push_back(text); };
    }

    // Window 7 maps to index 0 and 9 to index 2; at() throws for a number outside that range.
    WindowToken token(int window) const { return identities.at(static_cast<std::size_t>(window - 7)).token; }

    // One column per width, windows 7, 8, … from the viewport's left edge, 12 points apart, 800 tall.
    void lay(const std::vector<double>& widths, int selected = 0) {
        // Takes at most three widths, as there are only three identities. With fewer, the
        // remaining windows stay on screen but outside the strip.
        std::vector<StripScrollWindow> windows;
        std::vector<StripArrangementItem> items;
        double x = context.viewport.x;
        for (std::size_t i = 0; i < widths.size(); ++i) {
            const StripRect frame{x, context.viewport.y, widths[i], 800};
            windows.push_back({identities.at(i), frame});
            items.push_back({identities.at(i).token, frame, true});
            // Marks the window as resizable in the runtime's own record.
            StripModeRuntimeTestAccess::resizeCapabilities(runtime)[identities.at(i).token] = true;
            sim.setWindowFrame(identities.at(i).windowID, {frame.x, frame.y, frame.width, frame.height});
            // Widths 500 and 600 put the columns at x 0 and 512, and a third would start at 1124.
            x += widths[i] + 12;
        }
        StripArrangement arrangement;
        // A failed ASSERT leaves only this helper; the calling test carries on.
        ASSERT_TRUE(arrangement.synchronize(items, {}, std::nullopt));
        StripModeRuntimeTestAccess::setWindows(runtime, std::move(windows), selected);
        StripModeRuntimeTestAccess::setArrangement(runtime, std::move(arrangement));
        // Lets the strip deal with whatever moving the windows set off, so the test starts from a
        // quiet state.
        executor.runUntilIdle();
    }

    // Groups window `joining` into window `into`'s column, in the model, the strip's windows and on screen.
    void group(int joining, int into, ColumnPresentation as = ColumnPresentation::stack) {
        apply(StripArrangementAction::group(token(joining), token(into), as));
    }
    // Seeds the strip with an edit's outcome without running the edit.
    void apply(const StripArrangementAction& action) {
        // The proposal is a separate value, so a refused edit ends here with the strip and the
        // screen unchanged.
        auto edited = StripModeRuntimeTestAccess::arrangement(runtime).proposing(action, context.viewport);
        ASSERT_TRUE(edited);
        const auto planned = edited->frames(context.viewport);
        ASSERT_TRUE(planned);
        std::vector<StripScrollWindow> windows;
        for (const auto& item : *planned) {
            const auto identity =
                std::find_if(identities.begin(), identities.end(),
                             [&](const NativeWindowIdentity& each) { return each.token == item.token; });
            // Relies on the arrangement holding only windows 7, 8 and 9, as the lookup result is
            // used directly.
            windows.push_back({*identity, item.frame});
            sim.setWindowFrame(identity->windowID, {item.frame.x, item.frame.y, item.frame.width, item.frame.height});
        }
        // Keeps the selected index, not the selected window. If the edit changes the order, the
        // same index may name another window, so select again afterwards where that matters.
        const int selected = runtime.selectedIndex();
        StripModeRuntimeTestAccess::setArrangement(runtime, *edited);
        StripModeRuntimeTestAccess::setWindows(runtime, std::move(windows), selected);
        executor.runUntilIdle();
    }
    // Turns a window number into its current place in the strip. A window that is not in the strip
    // leaves the selection as it was.
    void select(int window) {
        const auto& windows = StripModeRuntimeTestAccess::windows(runtime);
        for (std::size_t i = 0; i < windows.size(); ++i)
            if (windows[i].identity.token == token(window))
                StripModeRuntimeTestAccess::setSelectedIndex(runtime, static_cast<int>(i));
    }
    std::vector<WindowToken> order() const {
        std::vector<WindowToken> tokens;
        for (const auto& window : StripModeRuntimeTestAccess::windows(runtime)) tokens.push_back(window.identity.token);
        return tokens;
    }
    // Builds the expected list in the form that order() returns, so a test can name windows by
    // number.
    std::vector<WindowToken> tokens(std::initializer_list<int> windows) const {
        std::vector<WindowToken> result;
        for (const int n : windows) result.push_back(token(n));
        return result;
    }
    std::optional<WindowToken> selected() const { return StripModeRuntimeTestAccess::selectedToken(runtime); }
    // Covers edits and width changes only; a scroll may still be under way when this is true.
    bool idle() {
        return !StripModeRuntimeTestAccess::hasArrangementTask(runtime) &&
               !StripModeRuntimeTestAccess::hasResizeTask(runtime);
    }
    // The frame on the simulated screen, which can differ from the strip's model while a change is
    // running.
    mac::Rect simFrame(int window) { return sim.window(static_cast<std::uint32_t>(window)).frame; }
    // Lets an edit or width change run to its end and the scroll settle.
    void finish() {
        // Queued work has to run first, since it is what starts the scroll that the clock then
        // carries to its end.
        executor.runUntilIdle();
        executor.advance(2);
    }
};

}  // namespace zorlan
