/*
 * Runs the desktop functions against a simulated Mac that is installed in place of the real
 * system. The functions read which desktops a window is on, list the displays, give a space's type
 * and request window moves. A move goes through a bridged class or a legacy function, depending on
 * the system version and on what is present. The simulation logs each request it receives, which
 * lets the tests tell a refused move from one that was issued. Simulated time passes only when the
 * manual executor is advanced.
 */
#include "ZorlanSpaces/DesktopShim.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "MacPlatform/Simulated/SimulatedMac.hpp"
#include "ZorlanFoundation/MainExecutor.hpp"

namespace zorlan {
namespace {

using mac::SimMoveRequest;

// A missing list and an empty one both come back as an empty vector, and an element that is not an
// unsigned number becomes 0. Tests that must tell "unavailable" from "empty" therefore compare
// with std::nullopt directly.
std::vector<std::uint64_t> ids(const std::optional<mac::Array>& spaces) {
    std::vector<std::uint64_t> result;
    if (spaces)
        for (const auto& space : *spaces) result.push_back(space.uint64Value().value_or(0));
    return result;
}

// One display with three user desktops (101 current, 102, 103) and a full-screen space (104); a second display
// with one desktop (201).
class DesktopShimTest : public ::testing::Test {
protected:
    // The order of these members matters: they are built from top to bottom and destroyed in
    // reverse, so the installation ends before the simulated system it refers to goes away.
    ManualExecutor executor;
    mac::SimulatedMac sim;
    mac::ScopedSystem installed{sim};

    DesktopShimTest() {
        sim.addDisplay(1, {0, 0, 1440, 900}).addSpace(101).addSpace(102).addSpace(103).addFullScreenSpace(104);
        sim.addDisplay(2, {1440, 0, 1920, 1080}).addSpace(201);
        sim.addWindow(7, 42, {101});
    }

    // Starts from the default shape, which is accepted, and lets the caller spoil one detail, so a
    // refusal can be traced to that detail. The callback is a plain function pointer, so the
    // lambdas passed in cannot capture anything.
    static mac::SimBridgedMoveClass misshapen(void (*change)(mac::SimBridgedMoveClass&)) {
        mac::SimBridgedMoveClass shape;
        change(shape);
        return shape;
    }
};

TEST_F(DesktopShimTest, AvailabilityDependsOnTheSystemVersionAndTheMoveMechanisms) {
    // The bridged class is enough on each version where it is present here. The legacy function
    // counts only below 14.5, so 14.4.1 is available with it alone and 14.5.0 is not. An unknown
    // version is 0.0.0, which sorts below 14.5 and so still allows the legacy function.
    const struct {
        const char* name;
        mac::OperatingSystemVersion version;
        bool bridgedClass;
        bool legacyMove;
        bool available;
    } cases[] = {
        {"13 with both", {13, 6, 0}, true, true, true},
        {"13, legacy only", {13, 6, 0}, false, true, true},
        {"13, neither", {13, 6, 0}, false, false, false},
        {"14.4, legacy only", {14, 4, 1}, false, true, true},
        {"14.5, legacy only", {14, 5, 0}, false, true, false},
        {"14.5, bridged only", {14, 5, 0}, true, false, true},
        {"15, legacy only", {15, 0, 0}, false, true, false},
        {"unknown version, legacy only", {0, 0, 0}, false, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new system for each row keeps removed parts from carrying over. It is set up
        // completely before it is installed over the fixture's own.
        mac::SimulatedMac world;
        world.setOperatingSystemVersion(c.version);
        if (!c.bridgedClass) world.setBridgedMoveClass(std::nullopt);
        if (!c.legacyMove) world.removeEntryPoint(mac::kSLSMoveWindowsToManagedSpace);
        mac::ScopedSystem install(world);
        EXPECT_EQ(VRNSpacesAvailable(), c.available);
    }
}

TEST_F(DesktopShimTest, AnyMissingReadingEntryPointMakesDesktopsUnavailable) {
    for (const char* name : {mac::kSLSMainConnectionID, mac::kSLSCopySpacesForWindows,
                             mac::kSLSCopyManagedDisplaySpaces, mac::kSLSSpaceGetType}) {
        SCOPED_TRACE(name);
        mac::SimulatedMac world;
        // Removal has to come before the first call, because entry points that are already loaded
        // stay usable.
        world.removeEntryPoint(name);
        mac::ScopedSystem install(world);
        EXPECT_FALSE(VRNSpacesAvailable());
        EXPECT_FALSE(VRNRequestWindowMove(7, 102));
    }
}

TEST_F(DesktopShimTest, AMisshapenBridgedClassCountsAsMissing) {
    // The strings are Objective-C type encodings, where "q" is a signed 64-bit integer and "@" an
    // object. Positions 0 and 1 hold the receiver and the selector, so position 3 is the second
    // real argument, here the Space id. The class must match exactly, since a call through a wrong
    // signature would pass arguments or results incorrectly.
    const struct {
        const char* name;
        mac::SimBridgedMoveClass shape;
    } cases[] = {
        {"Space id signed", misshapen([](auto& s) { s.initMethod->argumentTypes[3] = "q"; })},
        {"initialiser without Space id", misshapen([](auto& s) { s.initMethod->argumentTypes.pop_back(); })},
        {"perform takes an argument", misshapen([](auto& s) { s.performMethod->argumentTypes.push_back("@"); })},
        {"perform returns an object", misshapen([](auto& s) { s.performMethod->returnType = "@"; })},
        {"no initialiser", misshapen([](auto& s) { s.initMethod.reset(); })},
        {"no perform", misshapen([](auto& s) { s.performMethod.reset(); })},
    };
    // The window stays on 101, so every case issues a request of its own instead of finding the window moved.
    sim.window(7).movesArrive = false;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim.setBridgedMoveClass(c.shape);
        // At 14.5 the legacy function is ruled out, so a class that counts as missing leaves no
        // route at all.
        sim.setOperatingSystemVersion({14, 5, 0});
        // The request log grows over the rows, so each row measures against its own starting
        // count.
        const auto before = sim.moveRequests().size();
        EXPECT_FALSE(VRNSpacesAvailable());
        EXPECT_FALSE(VRNRequestWindowMove(7, 102));
        EXPECT_EQ(sim.moveRequests().size(), before);
        // Below 14.5 the legacy function takes over.
        sim.setOperatingSystemVersion({14, 4, 0});
        EXPECT_TRUE(VRNRequestWindowMove(7, 102));
        ASSERT_EQ(sim.moveRequests().size(), before + 1);
        EXPECT_EQ(sim.moveRequests().back().route, SimMoveRequest::Route::legacy);
    }
}

TEST_F(DesktopShimTest, DesktopsStayReadableWhereMovesAreImpossible) {
    // Takes away both routes at once: the version excludes the legacy function, and the bridged
    // class is gone.
    sim.setOperatingSystemVersion({14, 5, 0}).setBridgedMoveClass(std::nullopt);
    EXPECT_FALSE(VRNSpacesAvailable());
    EXPECT_FALSE(VRNRequestWindowMove(7, 102));
    EXPECT_EQ(ids(VRNWindowSpaces(7)), std::vector<std::uint64_t>{101});
    // Full-screen space 104 still reports its type, which shows that reading does not depend on a
    // way to move windows.
    EXPECT_EQ(VRNSpaceType(104), 4);
    ASSERT_TRUE(VRNManagedDisplays());
    EXPECT_EQ(VRNManagedDisplays()->size(), 2u);
    EXPECT_TRUE(sim.moveRequests().empty());
}

TEST_F(DesktopShimTest, ZeroIdsGiveTheUnavailableAnswers) {
    // Each function has its own "unavailable" answer: no value for lists, false for moves and -1
    // for a type.
    EXPECT_EQ(VRNWindowSpaces(0), std::nullopt);
    EXPECT_FALSE(VRNRequestWindowMove(0, 102));
    EXPECT_FALSE(VRNRequestWindowMove(7, 0));
    EXPECT_EQ(VRNSpaceType(0), -1);
    // 0 is the proper answer for a user desktop, so callers must not treat it as a failure.
    EXPECT_EQ(VRNSpaceType(101), 0);
    EXPECT_TRUE(sim.moveRequests().empty());
}

TEST_F(DesktopShimTest, RefusesMovesOfWindowsNotOnExactlyOneUserDesktopAndToFullScreenTargets) {
    sim.addWindow(8, 42, {101, 102})     // on two desktops
        .addWindow(9, 42, {})            // on none
        .addWindow(10, 42, {104})        // in a full-screen space
        .addWindow(11, 42, {101, 101});  // listed twice
    // One side of each request is kept good. The first five rows aim at a user desktop, so the
    // window is the cause; the last two use window 7, which can be moved, so the target is.
    const struct {
        const char* name;
        std::uint32_t window;
        std::uint64_t target;
    } cases[] = {
        {"window on two desktops", 8, 103},
        {"window on no desktop", 9, 103},
        {"window in a full-screen space", 10, 101},
        {"window listed twice on one desktop", 11, 103},
        {"unknown window", 99, 103},
        {"full-screen target", 7, 104},
        {"unknown target", 7, 999},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(VRNRequestWindowMove(c.window, c.target));
    }
    // The return value alone would not show a request that was issued and then reported as failed;
    // the empty log does.
    EXPECT_TRUE(sim.moveRequests().empty());
    EXPECT_EQ(sim.spacesOf(8), (std::vector<std::uint64_t>{101, 102}));
    EXPECT_EQ(sim.spacesOf(10), std::vector<std::uint64_t>{104});
}

TEST_F(DesktopShimTest, MovingOntoTheCurrentDesktopIssuesNothing) {
    // True means that the window is there already or that a move was requested, so it does not
    // prove that a request went out.
    EXPECT_TRUE(VRNRequestWindowMove(7, 101));
    EXPECT_TRUE(sim.moveRequests().empty());
}

TEST_F(DesktopShimTest, AnIssuedMoveIsOnlyARequestUntilTheWindowArrives) {
    sim.window(7).moveDelay = 0.4;
    EXPECT_TRUE(VRNRequestWindowMove(7, 201));  // onto the other display's desktop
    ASSERT_EQ(sim.moveRequests().size(), 1u);
    EXPECT_EQ(sim.moveRequests()[0], (SimMoveRequest{7, 201, SimMoveRequest::Route::bridged, 1000}));
    // The window still reads as being on 101, because simulated time has not moved since the
    // request.
    EXPECT_EQ(ids(VRNWindowSpaces(7)), std::vector<std::uint64_t>{101});
    executor.advance(0.4);
    EXPECT_EQ(ids(VRNWindowSpaces(7)), std::vector<std::uint64_t>{201});

    // Acceptance says nothing about arrival: the request returns true, and even long after the
    // earlier delay of 0.4 the window is still on 201. Callers have to read the window's desktops
    // again to learn the outcome.
    sim.window(7).movesArrive = false;
    EXPECT_TRUE(VRNRequestWindowMove(7, 102));
    executor.advance(5);
    EXPECT_EQ(ids(VRNWindowSpaces(7)), std::vector<std::uint64_t>{201});
}

TEST_F(DesktopShimTest, FailuresOfTheMoveCallsAnswerNo) {
    // Two ways for the bridged route to fail: the initialiser returns nil, or performing the move
    // raises an exception, which must be caught and turned into false.
    mac::SimBridgedMoveClass nilInit;
    nilInit.initAnswersNil = true;
    mac::SimBridgedMoveClass raising;
    raising.performRaises = true;

    sim.setBridgedMoveClass(nilInit);
    EXPECT_FALSE(VRNRequestWindowMove(7, 102));
    sim.setBridgedMoveClass(raising);
    EXPECT_FALSE(VRNRequestWindowMove(7, 102));
    // Without the bridged class and at version 13 the legacy function is used, so its exception is
    // the one tested here.
    sim.setBridgedMoveClass(std::nullopt).setOperatingSystemVersion({13, 0, 0}).setLegacyMoveRaises(true);
    EXPECT_FALSE(VRNRequestWindowMove(7, 102));
    EXPECT_TRUE(sim.moveRequests().empty());
    EXPECT_EQ(sim.spacesOf(7), std::vector<std::uint64_t>{101});

    // The same move succeeds once the exception is switched off, so the refusal above was not
    // caused by the window or the target.
    sim.setLegacyMoveRaises(false);
    EXPECT_TRUE(VRNRequestWindowMove(7, 102));
    EXPECT_EQ(sim.spacesOf(7), std::vector<std::uint64_t>{102});
}

TEST_F(DesktopShimTest, WindowSpacesAndDisplayListGiveNothingForMissingOrMalformedAnswers) {
    sim.window(7).spacesUnreadable = true;
    EXPECT_EQ(VRNWindowSpaces(7), std::nullopt);
    // A dictionary where an array is expected is treated like no answer, as is the empty value set
    // below.
    sim.editManagedDisplays([](mac::Value& list) { list = mac::Value(mac::Dictionary{}); });
    EXPECT_EQ(VRNManagedDisplays(), std::nullopt);
    sim.editManagedDisplays([](mac::Value& list) { list = mac::Value(); });
    EXPECT_EQ(VRNManagedDisplays(), std::nullopt);
}

TEST_F(DesktopShimTest, WindowNumberOfAnElement) {
    sim.addWindow(8, 43, {101});
    EXPECT_EQ(VRNAXWindowID(sim.windowElement(7)), 7u);
    EXPECT_EQ(VRNAXWindowID(sim.windowElement(8)), 8u);
    // No window has the number 9999. The result 0 means "no number", and the other functions
    // refuse 0 as a window id.
    EXPECT_EQ(VRNAXWindowID(mac::AXUIElement{42, 9999}), 0u);
    // A failed query is reported as 0 too, so callers cannot tell it from an unknown element.
    sim.window(8).windowNumberError = mac::AXError::cannotComplete;
    EXPECT_EQ(VRNAXWindowID(sim.windowElement(8)), 0u);
}

TEST_F(DesktopShimTest, WithoutSkyLightOnlyTheWindowNumberWorks) {
    mac::SimulatedMac world;
    world.addDisplay(1, {0, 0, 1440, 900}).addSpace(101).addSpace(102);
    world.addWindow(7, 42, {101});
    // Removes the framework behind the desktop functions. The window number comes from
    // ApplicationServices and keeps working.
    world.removeFramework(mac::kSkyLightPath);
    mac::ScopedSystem install(world);

    EXPECT_FALSE(VRNSpacesAvailable());
    EXPECT_EQ(VRNWindowSpaces(7), std::nullopt);
    EXPECT_EQ(VRNManagedDisplays(), std::nullopt);
    EXPECT_EQ(VRNSpaceType(101), -1);
    EXPECT_FALSE(VRNRequestWindowMove(7, 102));
    EXPECT_EQ(VRNAXWindowID(world.windowElement(7)), 7u);

    // The reverse case: without ApplicationServices the window number is lost, while the space
    // type can still be read. This system is installed over the previous one, and the two
    // installations are undone in reverse order.
    mac::SimulatedMac noServices;
    noServices.addDisplay(1, {0, 0, 1440, 900}).addSpace(101);
    noServices.addWindow(7, 42, {101});
    noServices.removeFramework(mac::kApplicationServicesPath);
    mac::ScopedSystem installNoServices(noServices);
    EXPECT_EQ(VRNAXWindowID(noServices.windowElement(7)), 0u);
    EXPECT_EQ(VRNSpaceType(101), 0);
}

TEST_F(DesktopShimTest, EntryPointsAreLoadedOnceButTheMoveClassIsCheckedOnEveryCall) {
    // This first call loads the entry points, which is why the removal on the next line no longer
    // has an effect.
    EXPECT_EQ(VRNSpaceType(104), 4);
    sim.removeEntryPoint(mac::kSLSSpaceGetType).removeFramework(mac::kSkyLightPath);
    EXPECT_EQ(VRNSpaceType(104), 4);  // the loaded entry points stay for the life of the process

    EXPECT_TRUE(VRNSpacesAvailable());
    // The class is looked up anew on each call, so availability can change from one call to the
    // next and should not be remembered by callers.
    sim.setBridgedMoveClass(std::nullopt);
    EXPECT_FALSE(VRNSpacesAvailable());
    sim.setBridgedMoveClass(mac::SimBridgedMoveClass{});
    EXPECT_TRUE(VRNSpacesAvailable());
}

TEST_F(DesktopShimTest, FirstUseFromSeveralThreadsLoadsOnceAndAnswersAlike) {
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    // The fixture makes no desktop calls while setting up, so the first load happens somewhere
    // among these eight threads. Each compares its answers with the known setup, so a thread that
    // saw half-loaded entry points would be counted.
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&] {
            if (VRNSpaceType(104) != 4 || ids(VRNWindowSpaces(7)) != std::vector<std::uint64_t>{101}) ++wrong;
        });
    // Joining first makes the count final before it is read, and keeps the captured locals alive
    // as long as a thread uses them.
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(wrong, 0);
}

}  // namespace
}  // namespace zorlan
