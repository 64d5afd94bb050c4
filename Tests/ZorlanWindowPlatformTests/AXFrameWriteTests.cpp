/*
 * Covers the value objects that write a window's position or size through accessibility. A write
 * is first made, which fails for numbers that are not finite, and is then applied to an element,
 * which yields an outcome instead of a raw error. Position and size travel as separate writes, so
 * a full frame takes two. The simulated windows supply the errors and show whether anything moved.
 */
#include "ZorlanWindowPlatform/AXFrameWrite.hpp"

#include <limits>
#include <optional>

#include "ZorlanWindowPlatformTests/WindowPlatformFixture.hpp"

namespace zorlan {
namespace {

using AXFrameWriteTest = WindowPlatformTest;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// One bad component is enough to refuse the pair, whichever place it stands in. Sign is not
// checked: the first case also makes a size with a height of -150.5.
TEST_F(AXFrameWriteTest, OnlyFiniteValuesCanBeWritten) {
    const struct {
        const char* name;
        double a, b;
        bool made;
    } cases[] = {
        {"finite", 200, -150.5, true},
        {"zero", 0, 0, true},
        {"not a number", nan, 10, false},
        {"infinite", 10, -inf, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AXFrameWrite::position(c.a, c.b).has_value(), c.made);
        EXPECT_EQ(AXFrameWrite::size(c.a, c.b).has_value(), c.made);
    }
}

TEST_F(AXFrameWriteTest, WritesLandOnTheWindow) {
    // Dereferencing without a check is fine here because the literals are finite. Each write
    // leaves the other half of the frame alone, so the final frame combines both.
    ASSERT_EQ(AXFrameWrite::size(640, 480)->writeTo(element(7)), AXWriteOutcome::written);
    ASSERT_EQ(AXFrameWrite::position(200, 150)->writeTo(element(7)), AXWriteOutcome::written);
    EXPECT_EQ(sim.window(7).frame, (mac::Rect{200, 150, 640, 480}));
    EXPECT_EQ(AXFrameWrite::position(1, 2)->attribute(), AXFrameAttribute::position);
    EXPECT_EQ(AXFrameWrite::size(1, 2)->attribute(), AXFrameAttribute::size);
}

TEST_F(AXFrameWriteTest, FailedWritesSayHowTheyFailed) {
    // Two errors have outcomes of their own, since a vanished element and a silent application
    // differ from a refusal; the other three listed here all count as rejected.
    const struct {
        const char* name;
        mac::AXError error;
        AXWriteOutcome outcome;
    } cases[] = {
        {"gone", mac::AXError::invalidUIElement, AXWriteOutcome::elementGone},
        {"no answer", mac::AXError::cannotComplete, AXWriteOutcome::noAnswer},
        {"failure", mac::AXError::failure, AXWriteOutcome::rejected},
        {"unsupported", mac::AXError::attributeUnsupported, AXWriteOutcome::rejected},
        {"illegal", mac::AXError::illegalArgument, AXWriteOutcome::rejected},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The scripted error stays on the window until the next case replaces it, so both writes
        // below meet it.
        sim.window(8).writeError = c.error;
        EXPECT_EQ(AXFrameWrite::position(10, 20)->writeTo(element(8)), c.outcome);
        EXPECT_EQ(AXFrameWrite::size(300, 200)->writeTo(element(8)), c.outcome);
        EXPECT_EQ(axWriteOutcome(c.error), c.outcome);
    }
    EXPECT_EQ(sim.window(8).frame, (mac::Rect{100, 100, 800, 600}));  // nothing changed

    // The element is taken while the window still exists. No error is scripted this time: the
    // outcome follows from the removal.
    const mac::AXUIElement closed = element(7);
    sim.removeWindow(7);
    EXPECT_EQ(AXFrameWrite::position(10, 20)->writeTo(closed), AXWriteOutcome::elementGone);
}

TEST_F(AXFrameWriteTest, SettableChecksAnswerNoneWhenTheWindowDoesNotSay) {
    // The two attributes are answered separately, so a window of fixed size can still be movable.
    sim.window(7).sizeSettable = false;
    EXPECT_EQ(AXFrameWrite::isSettable(element(7), AXFrameAttribute::position), true);
    EXPECT_EQ(AXFrameWrite::isSettable(element(7), AXFrameAttribute::size), false);

    // A failed question gives no value rather than false, so callers can tell "not settable" from
    // "unknown".
    sim.window(8).settableError = mac::AXError::cannotComplete;
    EXPECT_EQ(AXFrameWrite::isSettable(element(8), AXFrameAttribute::position), std::nullopt);
    EXPECT_EQ(AXFrameWrite::isSettable(element(8), AXFrameAttribute::size), std::nullopt);
}

}  // namespace
}  // namespace zorlan
