/*
 * Checks what MacWindowBackend::inspect answers for a window that an earlier discovery registered.
 * The usual path is to register window 7, change one thing in the simulated Mac, inspect by the
 * stored identity and compare block reason, frame and log lines. A value that cannot be read makes
 * the window unavailable and is logged once, while a clear finding such as minimised or modal is a
 * reason of its own and writes no line. The frame remembered from registration stands in when the
 * current one cannot be used.
 */
#include "MacWindowBackendFixture.hpp"

namespace zorlan {
namespace {

using mac::AXError;
using mac::Value;

// Each case changes window 7 (registered and read once before) and inspects it again.
TEST_F(MacWindowBackendTest, InspectionAnswersTheFirstBlockReasonAndLogsWhatWasMissing) {
    const struct {
        const char* name;
        std::function<void(BackendWorld&)> edit;
        std::optional<WindowBlockReason> reason;
        bool geometryIsCurrent;
        const char* skip;  // the reason of the skip line, if one is written
    } cases[] = {
        {"standard window", [](auto&) {}, std::nullopt, true, nullptr},
        {"full screen", [](auto& w) { w.sim.window(7).fullScreen = true; }, WindowBlockReason::fullscreen, true,
         nullptr},
        {"on a full-screen space", [](auto& w) { w.sim.window(7).spaces = {104}; }, WindowBlockReason::fullscreen, true,
         nullptr},
        {"minimised", [](auto& w) { w.sim.window(7).minimized = true; }, WindowBlockReason::minimized, true, nullptr},
        {"off screen on a shown desktop", [](auto& w) { w.editRow(7, mac::kCGWindowIsOnscreen, Value(false)); },
         WindowBlockReason::hidden, true, nullptr},
        {"off screen on a desktop not shown",
         [](auto& w) {
             // Desktop 102 is not the one its display shows, so being off screen is expected there
             // and does not block. The case before it has the same row on shown desktop 101, where
             // it means hidden.
             w.sim.window(7).spaces = {102};
             w.editRow(7, mac::kCGWindowIsOnscreen, Value(false));
         },
         std::nullopt, true, nullptr},
        {"modal", [](auto& w) { w.sim.window(7).modal = true; }, WindowBlockReason::modal, true, nullptr},
        {"showing a sheet", [](auto& w) { w.sim.addChild(7, "AXButton").addChild(7, "AXSheet"); },
         WindowBlockReason::modal, true, nullptr},
        {"sheet before the last eight children",
         [](auto& w) {
             w.sim.addChild(7, "AXSheet");
             // The sheet is child 0 of 20 and the last eight are children 12 to 19, so it goes
             // unseen and the window counts as unblocked.
             for (int i = 0; i < 19; ++i) w.sim.addChild(7, "AXButton");
         },
         std::nullopt, true, nullptr},
        {"modal unsupported",
         [](auto& w) { w.sim.window(7).attributeErrors["AXModal"] = AXError::attributeUnsupported; }, std::nullopt,
         true, nullptr},
        {"modal unanswered", [](auto& w) { w.sim.window(7).attributeErrors["AXModal"] = AXError::cannotComplete; },
         WindowBlockReason::unavailable, true, "unavailable:modal"},
        {"minimised unreadable",
         [](auto& w) { w.sim.window(7).attributeErrors["AXMinimized"] = AXError::cannotComplete; },
         WindowBlockReason::unavailable, true, "unavailable:minimized"},
        {"full screen of another type", [](auto& w) { w.sim.window(7).attributeValues["AXFullScreen"] = Value(1); },
         WindowBlockReason::unavailable, true, "unavailable:fullscreen"},
        {"children count unanswered",
         [](auto& w) { w.sim.window(7).attributeErrors["AXChildren"] = AXError::cannotComplete; },
         WindowBlockReason::unavailable, true, "unavailable:sheet-count-25204"},
        {"children not elements", [](auto& w) { w.sim.window(7).attributeValues["AXChildren"] = Value(mac::Array{1}); },
         WindowBlockReason::unavailable, true, "unavailable:sheet-type"},
        {"sheet role", [](auto& w) { w.sim.window(7).role = "AXSheet"; }, WindowBlockReason::notStandard, true,
         nullptr},
        {"dialog subrole", [](auto& w) { w.sim.window(7).subrole = "AXDialog"; }, WindowBlockReason::notStandard, true,
         nullptr},
        {"no role", [](auto& w) { w.sim.window(7).attributeErrors["AXRole"] = AXError::attributeUnsupported; },
         WindowBlockReason::unavailable, true, "unavailable:role"},
        {"two desktops",
         [](auto& w) {
             // A window on two desktops has no single space to answer, and is treated like one on
             // none.
             w.sim.window(7).spaces = {101, 102};
         },
         WindowBlockReason::unavailable, true, "unavailable:space"},
        {"no desktop", [](auto& w) { w.sim.window(7).spaces = {}; }, WindowBlockReason::unavailable, true,
         "unavailable:space"},
        {"position unreadable",
         [](auto& w) { w.sim.window(7).attributeErrors["AXPosition"] = AXError::cannotComplete; },
         WindowBlockReason::unavailable, false, "unavailable:geometry"},
        {"no window-list row", [](auto& w) { w.sim.window(7).layer = 3; }, WindowBlockReason::unavailable, false,
         "unavailable:owner"},
        {"application hidden", [](auto& w) { w.sim.setApplicationHidden(textEdit, true); }, WindowBlockReason::hidden,
         false, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Registering in a new world gives each case a frame of 100, 100, 800, 600 to fall back
        // on. Without that first reading, the cases with no current geometry would answer nothing
        // at all.
        BackendWorld world;
        const NativeWindowIdentity seven = world.registeredIdentity(7);
        // Dropping lines written during registration leaves just those caused by the inspection.
        world.logLines.clear();
        c.edit(world);
        const auto snapshot = world.backend.inspect(seven);
        ASSERT_TRUE(snapshot.has_value());
        EXPECT_EQ(snapshot->blockReason, c.reason);
        EXPECT_EQ(snapshot->geometryIsCurrent, c.geometryIsCurrent);
        // The frame is the same in each case, even where geometryIsCurrent is false. That flag is
        // what tells a caller whether the frame was just read or comes from memory.
        EXPECT_EQ(snapshot->frame, (StripRect{100, 100, 800, 600}));
        std::vector<std::string> expected;
        if (c.skip)
            expected.push_back(std::string("StripWindows discover skip app=com.apple.TextEdit window=7 reason=") +
                               c.skip);
        EXPECT_EQ(world.logLines, expected);
        // The second inspection meets the same condition, so its line is held back as a repeat and
        // the list must stay as it was.
        world.backend.inspect(seven);
        EXPECT_EQ(world.logLines, expected) << "logged once";
    }
}

TEST_F(MacWindowBackendTest, HiddenApplicationWithARememberedFrameIsNotAsked) {
    const NativeWindowIdentity seven = registeredIdentity(7);
    sim.setApplicationHidden(textEdit, true);
    calls().clear();
    const auto snapshot = backend.inspect(seven);
    ASSERT_TRUE(snapshot.has_value());
    EXPECT_EQ(*snapshot,
              (NativeWindowSnapshot{
                  seven, {100, 100, 800, 600}, std::nullopt, false, false, WindowBlockReason::hidden, false}));
    // No recorded call means that the hidden state and the remembered frame were enough for the
    // whole answer. Both writable flags are false because writability was not asked either.
    EXPECT_TRUE(calls().empty());
}

TEST_F(MacWindowBackendTest, WindowWithoutAnyKnownFrameIsGone) {
    sim.window(7).attributeErrors["AXSize"] = AXError::cannotComplete;
    ASSERT_TRUE(discover().has_value());  // registered, but no frame was read
    ASSERT_EQ(backend.eventElements(textEdit).size(), 2u);
    NativeWindowIdentity seven;
    // Discovery leaves a window without a frame out of its answer, so registeredIdentity() would
    // fail the test here. The identity is taken from the registered elements, which do include it.
    for (const auto& [identity, element] : backend.eventElements(textEdit))
        if (identity.windowID == 7) seven = identity;
    EXPECT_EQ(backend.inspect(seven), std::nullopt);

    // Minimised while its application is hidden, with no remembered frame: read in full, and minimised wins.
    sim.window(7).attributeErrors.clear();
    sim.window(7).minimized = true;
    // The shortcut for hidden applications needs a remembered frame. As there is none, the window
    // is read after all, and that reading finds it minimised.
    sim.setApplicationHidden(textEdit, true);
    EXPECT_EQ(backend.inspect(seven)->blockReason, WindowBlockReason::minimized);
}

TEST_F(MacWindowBackendTest, InspectionReadsOnlyTheLastEightChildren) {
    const NativeWindowIdentity seven = registeredIdentity(7);
    for (int i = 0; i < 20; ++i) sim.addChild(7, "AXButton");
    calls().clear();
    ASSERT_EQ(backend.inspect(seven)->blockReason, std::nullopt);
    // Twenty children lead to eight role reads, so the cost of looking for a sheet stays bounded
    // however many children a window has.
    EXPECT_EQ(std::count(calls().begin(), calls().end(), "read AXRole"), 8);
}

TEST_F(MacWindowBackendTest, WritabilityIsAskedWhateverTheBlockReason) {
    const NativeWindowIdentity seven = registeredIdentity(7);
    // A minimised window is blocked, yet its position still reports as writable, so callers must
    // look at the block reason as well as these flags.
    sim.window(7).minimized = true;
    sim.window(7).sizeSettable = false;
    const auto snapshot = backend.inspect(seven);
    EXPECT_TRUE(snapshot->positionWritable);
    EXPECT_FALSE(snapshot->sizeWritable);
    // When the question itself fails, the answer is not writable, although the position was
    // settable a moment before.
    sim.window(7).settableError = AXError::cannotComplete;
    EXPECT_FALSE(backend.inspect(seven)->positionWritable);
}

}  // namespace
}  // namespace zorlan
