#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "MacPlatform/Simulated/SimulatedMac.hpp"
#include "Support/StripModeRuntimeTestAccess.hpp"
#include "Support/StripScrollWatch.hpp"
#include "ZorlanFoundation/MainExecutor.hpp"
#include "ZorlanStripRuntime/StripModeRuntime.hpp"
#include "ZorlanStripRuntimeTests/StripTestDisplay.hpp"
#include "ZorlanWindowPlatform/Strip/PlatformProcessInfo.hpp"

namespace zorlan {
namespace {

using Access = StripModeRuntimeTestAccess;
const std::string haltedText = "Окно изменилось. Лента проверяет состав и размеры.";

// Eight one-window columns, windows 100 to 107, 600 wide and 12 apart, owned in turn by four applications that each
// take 0.8 ms to answer an Accessibility call; collected, and settled on the first column. The Accessibility in front
// of the simulated Mac counts the strip's reads and writes while it scrolls.
class StripRuntimeLatencyTest : public ::testing::Test {
public:
    static constexpr int columns = 8;

    ManualExecutor executor;
    mac::SimulatedMac sim;
    testing::CountingMac counted{sim};
    mac::ScopedSystem installed{counted};
    NativeProcessIdentity::ScopedProcessInfoQuery processes{platformProcessInfoQuery()};
    ModeAuthority authority{Uuid::random()};
    StripModeRuntime runtime{authority};
    ModeLease lease;
    std::vector<std::string> texts;

    StripRuntimeLatencyTest() {
        addStripTestDisplay(sim);
        for (int app = 0; app < 4; ++app)
            sim.addApplication(40 + app, "com.example.app" + std::to_string(app), "App " + std::to_string(app));
        sim.setFrontmostApplication(40);
        sim.setMouseLocation({700, 450});
        std::vector<std::uint32_t> numbers;
        for (int n = 0; n < columns; ++n) {
            const auto number = static_cast<std::uint32_t>(100 + n);
            sim.addWindow(number, 40 + n % 4, {101});
            sim.setWindowFrame(number, {100.0 + 5 * n, 100, 600, 700});
            sim.window(number).title = "Window " + std::to_string(n);
            numbers.push_back(number);
        }
        executor.runUntilIdle();
        lease = *authority.grant(WorkspaceMode::strip, 1, 1e9);
        EXPECT_TRUE(runtime.start(lease, sim.screens().screens().front(), std::nullopt, nullptr, StripWindowPolicy()));
        runtime.collect(false);
        executor.runUntilIdle();
        executor.advance(2);
        EXPECT_EQ(runtime.windowCount(), columns);
        for (int app = 0; app < 4; ++app) sim.application(40 + app).answerLatency = 0.0008;
        counted.front().watch(sim, numbers, [this] { return Access::animator(runtime).isRunning(); });
        runtime.onStatus = [this](const std::string& text) { texts.push_back(text); };
    }

    // Moves the selection by `by` columns and lets the scroll run to its end, frame by frame.
    void scroll(testing::StripScrollWatch& watch, int by) {
        watch.command([&] { runtime.navigate(by); });
        for (int step = 0; step < 600 && Access::animator(runtime).isRunning(); ++step) executor.advance(1.0 / 120);
        EXPECT_FALSE(Access::animator(runtime).isRunning());
        executor.advance(0.5);
    }
    std::vector<mac::Rect> frames() {
        std::vector<mac::Rect> result;
        for (int n = 0; n < columns; ++n) result.push_back(sim.window(static_cast<std::uint32_t>(100 + n)).frame);
        return result;
    }
    int reads(std::uint32_t number) {
        const auto& counts = counted.front().counts();
        const auto found = counts.find(number);
        return found == counts.end() ? 0 : found->second.reads;
    }
    // The frame the strip gives window `n` at its current scroll offset.
    mac::Rect stripFrame(int n) {
        const auto& window = Access::windows(runtime).at(static_cast<std::size_t>(n));
        StripRect wanted = window.frameAtZeroOffset;
        wanted.x -= Access::animator(runtime).position();
        const auto projected = NativeScrollProjection::frame(wanted, *runtime.placementContext(), false);
        EXPECT_TRUE(projected);
        if (!projected) return {};
        return {projected->x, projected->y, projected->width, projected->height};
    }
};

TEST_F(StripRuntimeLatencyTest, AScrollAfterASettledOneWritesOnlyTheWindowsThatMoveAndReadsTheOthersOnce) {
    testing::StripScrollWatch watch{runtime, sim};
    scroll(watch, 1);
    // The catalog's poll passes meanwhile: the windows' events keep them known.
    executor.advance(StripWindowCatalog::pollingInterval);
    const auto before = frames();
    counted.front().reset();
    scroll(watch, 1);
    const auto after = frames();
    const auto& counts = counted.front().counts();
    int moved = 0;
    for (int n = 0; n < columns; ++n) {
        SCOPED_TRACE("window " + std::to_string(100 + n));
        const auto found = counts.find(static_cast<std::uint32_t>(100 + n));
        const testing::CountingAccessibility::Counts none;
        const auto& window = found == counts.end() ? none : found->second;
        if (before[static_cast<std::size_t>(n)] == after[static_cast<std::size_t>(n)]) {
            // Held at the viewport's edge before and after: read once, in case its application moved it, and not
            // written.
            EXPECT_EQ(window.reads, 1);
            EXPECT_EQ(window.writes, 0);
        } else {
            ++moved;
            // A reading before its first write, a fresh one every 0.1 s while it moves, and its confirmation.
            EXPECT_GT(window.writes, 0);
            EXPECT_GE(window.reads, 2);
            EXPECT_LE(window.reads, 8);
        }
        EXPECT_EQ(window.redundantWrites, 0);
        EXPECT_EQ(window.sizeWrites, 0);
    }
    EXPECT_GE(moved, 2);
    EXPECT_LE(moved, 5);
    EXPECT_LE(watch.worstLag, 1);
}

TEST_F(StripRuntimeLatencyTest, WindowsInViewStayWithinAFrameOfALongJumpAndItsWayBack) {
    testing::StripScrollWatch watch{runtime, sim};
    scroll(watch, columns - 1);
    scroll(watch, -(columns - 1));
    EXPECT_GT(watch.frames, 20);
    EXPECT_LE(watch.worstLag, 1);
    EXPECT_EQ(counted.front().total().redundantWrites, 0);
    for (int n = 0; n < columns; ++n) EXPECT_EQ(sim.window(static_cast<std::uint32_t>(100 + n)).frame, stripFrame(n));
}

TEST_F(StripRuntimeLatencyTest, AWindowItsApplicationMovesIsReadAndPutBackByTheNextScrollOnly) {
    const struct {
        const char* name;
        int frames;    // frames of the scroll before the window moves; -1: before the scroll starts
        double delay;  // seconds from the move to the next scroll, for a move before it
        bool silent;   // the application sends no move notification
    } cases[] = {
        {"between two frames", 3, 0, false},
        {"between two scrolls, 0.5 s before the next", -1, 0.5, false},
        {"between two scrolls, 2.5 s before the next", -1, 2.5, false},
        {"silently, 0.5 s before the next scroll", -1, 0.5, true},
        {"silently, 2.5 s before the next scroll", -1, 2.5, true},
    };
    for (const double rate : {60.0, 120.0}) {
        sim.setDisplayRefreshRate(1, rate);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(static_cast<int>(rate)) + " Hz");
            testing::StripScrollWatch watch{runtime, sim};
            scroll(watch, 1);
            // Window 107 stands held at the viewport's right edge, where the next scroll leaves it.
            const mac::Rect held = sim.window(107).frame;
            ASSERT_EQ(held, stripFrame(7));
            const mac::Rect moved{held.x - 300, held.y, held.width, held.height};
            const auto move = [&] {
                if (c.silent)
                    sim.window(107).frame = moved;
                else
                    sim.setWindowFrame(107, moved);
            };
            if (c.frames < 0) {
                move();
                executor.advance(c.delay);
                // At rest the strip leaves a sideways move alone.
                ASSERT_EQ(sim.window(107).frame, moved);
            }
            counted.front().reset();
            watch.command([&] { runtime.navigate(1); });
            const int started = watch.frames;
            bool done = c.frames < 0;
            for (int step = 0; step < 600 && Access::animator(runtime).isRunning(); ++step) {
                if (!done && watch.frames - started == c.frames) {
                    move();
                    done = true;
                }
                executor.advance(1.0 / 240);
            }
            ASSERT_TRUE(done);
            // Put back by the scroll itself, not by the reconciliation that follows it.
            EXPECT_EQ(sim.window(107).frame, stripFrame(7));
            EXPECT_GE(reads(107), 1);
            EXPECT_EQ(Access::pump(runtime).state(), StripPumpState::idle());
            EXPECT_LE(watch.worstLag, 1);
            executor.advance(0.5);
            scroll(watch, -2);
        }
    }
}

TEST_F(StripRuntimeLatencyTest, AWindowThatRefusesAWriteHaltsTheScrollItJoined) {
    for (const double rate : {60.0, 120.0}) {
        SCOPED_TRACE(std::to_string(static_cast<int>(rate)) + " Hz");
        sim.setDisplayRefreshRate(1, rate);
        testing::StripScrollWatch watch{runtime, sim};
        scroll(watch, 1);
        // The next scroll goes on from the settled pump; window 101, in view, now refuses every write.
        ASSERT_EQ(Access::pump(runtime).state(), StripPumpState::idle());
        sim.window(101).writeError = mac::AXError::failure;
        texts.clear();
        scroll(watch, 1);
        EXPECT_EQ(Access::pump(runtime).state(), StripPumpState::halted(WindowBlockReason::nativeRejected));
        EXPECT_EQ(texts, std::vector<std::string>{haltedText});

        // The halted pump is not reused: the next scroll starts it afresh and writes every window where it belongs.
        sim.window(101).writeError.reset();
        scroll(watch, 1);
        EXPECT_EQ(Access::pump(runtime).state(), StripPumpState::idle());
        for (int n = 0; n < columns; ++n)
            EXPECT_EQ(sim.window(static_cast<std::uint32_t>(100 + n)).frame, stripFrame(n));
        scroll(watch, -3);
    }
}

TEST_F(StripRuntimeLatencyTest, AtRestNeitherASilentNorANotifiedSidewaysMoveIsPutBack) {
    testing::StripScrollWatch watch{runtime, sim};
    scroll(watch, 1);
    const mac::Rect held = sim.window(107).frame;
    const mac::Rect quiet{held.x - 300, held.y, held.width, held.height};
    sim.window(107).frame = quiet;
    const mac::Rect told{sim.window(106).frame.x - 200, held.y, held.width, held.height};
    sim.setWindowFrame(106, told);
    // Reconciliations and polls pass.
    executor.advance(3 * StripWindowCatalog::pollingInterval);
    EXPECT_EQ(sim.window(107).frame, quiet);
    EXPECT_EQ(sim.window(106).frame, told);
}

}  // namespace
}  // namespace zorlan
