/*
 * Checks the simulated Mac from both sides: a test scripts displays, desktops, windows, processes
 * and faults on the simulation, then reads the effect through the System interfaces a client uses.
 * The fixture installs the simulation as the current system, and delayed work runs on its manual
 * executor, so a test moves time forward itself. Private window-server calls go through a small
 * helper that looks them up by name. The last group of tests covers how systems are installed,
 * nested and kept apart.
 */
#include "MacPlatform/Simulated/SimulatedMac.hpp"

#include <gtest/gtest.h>

#include "MacPlatform/HostSystem.hpp"
#include "ZorlanFoundation/MainExecutor.hpp"

namespace mac {
namespace {

// The private functions as a caller reaches them: through the loader of the installed system.
struct Private {
    std::function<SLSCopySpacesForWindowsFunction> copyWindowSpaces;
    std::function<SLSCopyManagedDisplaySpacesFunction> copyDisplaySpaces;
    std::function<SLSMoveWindowsToManagedSpaceFunction> legacyMove;

    // Looks the functions up once, yet they read the simulation's state at call time, so a test
    // may add windows or switch faults on after building this. Precondition: the system offers the
    // image, because the result of open is dereferenced at once.
    explicit Private(System& system) {
        auto image = system.dynamicLoader().open(kSkyLightPath, RTLD_LAZY_MAC | RTLD_LOCAL_MAC);
        copyWindowSpaces = lookupSymbol<SLSCopySpacesForWindowsFunction>(*image, kSLSCopySpacesForWindows);
        copyDisplaySpaces = lookupSymbol<SLSCopyManagedDisplaySpacesFunction>(*image, kSLSCopyManagedDisplaySpaces);
        legacyMove = lookupSymbol<SLSMoveWindowsToManagedSpaceFunction>(*image, kSLSMoveWindowsToManagedSpace);
    }

    // Finds the class by name on every call, unlike the stored functions above, so a class
    // replaced with setBridgedMoveClass takes effect on the next move. The window travels as a
    // list of one, and the move is requested by the second message, not by creating the object.
    void bridgedMove(System& system, std::uint32_t window, std::uint64_t space) {
        auto cls = system.objcRuntime().classFromString(kBridgedMoveClassName);
        cls->allocInit(kBridgedMoveInitSelector, {Array{window}, space})->send(kBridgedMovePerformSelector, {});
    }
};

// Members are built from top to bottom and destroyed in reverse: the simulation is uninstalled
// first, then destroyed, and the executor goes last. Keep this order, or the simulation could
// outlive its clock or stay installed after it is gone.
class SimulatedMacTest : public ::testing::Test {
protected:
    zorlan::ManualExecutor executor;  // installs the virtual clock the simulation's delays run on
    SimulatedMac sim;
    ScopedSystem installed{sim};
};

TEST_F(SimulatedMacTest, ScreensKeepTheirIdentityUntilTheirDisplayChanges) {
    sim.addDisplay(1, {0, 0, 1440, 900}).addDisplay(2, {1440, 0, 1920, 1080});
    const auto first = System::current().screens().screens();
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(screenNumber(*first[0]), 1u);
    EXPECT_EQ(first[1]->frame, (Rect{1440, 0, 1920, 1080}));

    // Only display 2 changes, from the right of display 1 to its left, so only its screen object
    // may be replaced. A client can therefore compare pointers to see which screen changed.
    sim.display(2).frame = {-1920, 0, 1920, 1080};
    const auto second = System::current().screens().screens();
    EXPECT_EQ(second[0], first[0]);  // the same object
    EXPECT_NE(second[1], first[1]);

    // Two ways for the number to be unusable: a value of the wrong type reads as no number, and a
    // reset value leaves the key out of the description altogether.
    sim.display(1).screenNumber = Value("one");
    EXPECT_EQ(screenNumber(*System::current().screens().screens()[0]), std::nullopt);
    sim.display(1).screenNumber.reset();
    EXPECT_FALSE(System::current().screens().screens()[0]->deviceDescription.contains(kNSScreenNumber));
}

TEST_F(SimulatedMacTest, ManagedDisplayListDescribesEveryDisplayByUuidOrOneMainEntryWhenDesktopsAreShared) {
    // Each addSpace in a chain belongs to the display added just before it, so 101 and 102 are on
    // display 1 and 201 is on display 2.
    sim.addDisplay(1, {0, 0, 1440, 900}).addSpace(101).addFullScreenSpace(102);
    sim.addDisplay(2, {1440, 0, 1920, 1080}).addSpace(201);
    // Makes the second desktop current, so an answer that merely reported the first one in the
    // list would fail below.
    sim.setCurrentSpace(1, 102);
    Private functions(sim);

    const auto list = functions.copyDisplaySpaces(SimulatedMac::connectionID);
    ASSERT_TRUE(list && list->asArray());
    ASSERT_EQ(list->asArray()->size(), 2u);
    const Dictionary& primary = *(*list->asArray())[0].asDictionary();
    EXPECT_EQ(*primary.string("Display Identifier"), sim.display(1).uuid->uuidString());
    EXPECT_EQ(primary.dictionary("Current Space")->number("ManagedSpaceID")->exactUInt64(), 102u);
    const Array& spaces = *primary.array("Spaces");
    ASSERT_EQ(spaces.size(), 2u);
    // Compares the whole dictionary, so an additional or missing key fails as well as a wrong
    // value. An ordinary desktop has type 0 and the full-screen one below has type 4.
    EXPECT_EQ(*spaces[0].asDictionary(),
              (Dictionary{
                  {"ManagedSpaceID", 101u}, {"id64", 101u}, {"type", 0}, {"uuid", sim.space(101).uuid.uuidString()}}));
    EXPECT_EQ(spaces[1].asDictionary()->number("type")->exactInt64(), 4);

    sim.setDisplaysShareSpaces(true);
    const auto shared = functions.copyDisplaySpaces(SimulatedMac::connectionID);
    ASSERT_EQ(shared->asArray()->size(), 1u);
    EXPECT_EQ(*(*shared->asArray())[0].asDictionary()->string("Display Identifier"), "Main");

    // An edit that leaves an empty Value makes the function return nothing at all, which a caller
    // has to tell apart from an empty list.
    sim.editManagedDisplays([](Value& value) { value = Value(); });
    EXPECT_EQ(functions.copyDisplaySpaces(SimulatedMac::connectionID), std::nullopt);
}

TEST_F(SimulatedMacTest, MovesLandWhenTheirDelayHasPassedOnTheVirtualClock) {
    sim.addDisplay(1, {0, 0, 1440, 900}).addSpace(101).addSpace(102).addSpace(103);
    sim.addWindow(7, 42, {101}).addWindow(8, 42, {101}).addWindow(9, 42, {101}).addWindow(10, 42, {101});
    // Each window takes a different path: 7 arrives late, 8 never arrives, 9 arrives at once but
    // on 103 instead of the requested 102, and 10 is sent below to an unknown desktop.
    sim.window(7).moveDelay = 0.3;
    sim.window(8).movesArrive = false;
    sim.window(9).movesLandOn = 103;
    Private functions(sim);

    for (std::uint32_t window : {7u, 8u, 9u}) functions.bridgedMove(sim, window, 102);
    functions.legacyMove(SimulatedMac::connectionID, Array{10u}, 999);  // a desktop the server does not know

    EXPECT_EQ(sim.spacesOf(7), std::vector<std::uint64_t>{101});
    EXPECT_EQ(sim.spacesOf(9), std::vector<std::uint64_t>{103});  // no delay: landed, elsewhere
    // Stops just short of the 0.3 delay, where window 7 must still be on 101; the next 0.01
    // completes the delay and it lands on 102.
    executor.advance(0.29);
    EXPECT_EQ(sim.spacesOf(7), std::vector<std::uint64_t>{101});
    executor.advance(0.01);
    EXPECT_EQ(sim.spacesOf(7), std::vector<std::uint64_t>{102});
    executor.advance(10);
    EXPECT_EQ(sim.spacesOf(8), std::vector<std::uint64_t>{101});
    EXPECT_EQ(sim.spacesOf(10), std::vector<std::uint64_t>{101});
    // The move that never arrives does not stay pending either, so a zero count does not prove
    // that every move succeeded.
    EXPECT_EQ(sim.pendingMoveCount(), 0u);

    // Requests are logged in call order when accepted, whatever becomes of them: all four are here
    // although windows 8 and 10 never moved.
    const auto requests = sim.moveRequests();
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[0], (SimMoveRequest{7, 102, SimMoveRequest::Route::bridged, 1000}));
    EXPECT_EQ(requests[3].route, SimMoveRequest::Route::legacy);
}

TEST_F(SimulatedMacTest, WindowDesktopsAnswerForEveryListedWindowOrNothingWhenOneIsUnreadable) {
    sim.addDisplay(1, {0, 0, 1440, 900}).addSpace(101).addSpace(102);
    sim.addWindow(7, 42, {101, 102}).addWindow(8, 42, {});
    Private functions(sim);

    // The second argument stays 7 while the window list changes, so it has nothing to do with
    // window 7.
    EXPECT_EQ(functions.copyWindowSpaces(SimulatedMac::connectionID, 7, Array{7u}), Value(Array{101u, 102u}));
    EXPECT_EQ(functions.copyWindowSpaces(SimulatedMac::connectionID, 7, Array{8u}), Value(Array{}));
    // An unknown window gives the same empty list as window 8, which exists but has no desktop.
    // Only an unreadable window makes the whole answer absent.
    EXPECT_EQ(functions.copyWindowSpaces(SimulatedMac::connectionID, 7, Array{99u}), Value(Array{}));
    sim.window(7).spacesUnreadable = true;
    EXPECT_EQ(functions.copyWindowSpaces(SimulatedMac::connectionID, 7, Array{7u}), std::nullopt);
}

TEST_F(SimulatedMacTest, MoveFaultsRaiseFromTheMoveCalls) {
    sim.addDisplay(1, {0, 0, 1440, 900}).addSpace(101).addSpace(102);
    sim.addWindow(7, 42, {101});
    Private functions(sim);

    sim.setLegacyMoveRaises(true);
    EXPECT_THROW(functions.legacyMove(SimulatedMac::connectionID, Array{7u}, 102), NSException);
    SimBridgedMoveClass raising;
    // Only the perform step is told to raise; the other settings of the class keep their defaults.
    raising.performRaises = true;
    sim.setBridgedMoveClass(raising);
    EXPECT_THROW(functions.bridgedMove(sim, 7, 102), NSException);
    // A move that raises leaves no trace: no request is logged and the window stays on 101.
    EXPECT_TRUE(sim.moveRequests().empty());
    EXPECT_EQ(sim.spacesOf(7), std::vector<std::uint64_t>{101});
}

TEST_F(SimulatedMacTest, ProcessRecordsCarryPidAndStartTimeWithScriptableFaults) {
    sim.addProcess(42, 1'700'000'000, 250'000).addProcess(43, 1'700'000'000);
    sim.process(43).recordSize = 100;
    ProcBsdInfoRecord record{};
    const ProcessInfo& info = System::current().processInfo();

    // The return value is the number of bytes written. A caller must compare it with the full 136,
    // since 100 means a truncated record and 0 means no such process.
    ASSERT_EQ(info.procPidInfo(42, PROC_PIDTBSDINFO, 0, record), 136);
    EXPECT_EQ(record, encodeProcBsdInfo(42, 1'700'000'000, 250'000));
    EXPECT_EQ(info.procPidInfo(43, PROC_PIDTBSDINFO, 0, record), 100);
    EXPECT_EQ(info.procPidInfo(44, PROC_PIDTBSDINFO, 0, record), 0);
    sim.terminateProcess(42);
    EXPECT_EQ(info.procPidInfo(42, PROC_PIDTBSDINFO, 0, record), 0);
}

TEST_F(SimulatedMacTest, BootSessionValueIsReadInTwoSteps) {
    const ProcessInfo& info = System::current().processInfo();
    std::size_t size = 0;
    // A null buffer asks for the size only: 36 characters of UUID text plus the terminating zero
    // make 37.
    ASSERT_EQ(info.sysctlByName("kern.bootsessionuuid", nullptr, &size), 0);
    EXPECT_EQ(size, 37u);
    std::string value(size, 'x');
    // One byte too few, 36, must fail. It is a separate variable so that size still holds 37 for
    // the call that succeeds.
    std::size_t tooSmall = size - 1;
    EXPECT_EQ(info.sysctlByName("kern.bootsessionuuid", value.data(), &tooSmall), -1);
    ASSERT_EQ(info.sysctlByName("kern.bootsessionuuid", value.data(), &size), 0);
    // The buffer was filled with 'x' and is compared at its full length, so the terminator must
    // have been written too.
    EXPECT_EQ(value, SimulatedMac::defaultBootSession().uuidString() + '\0');

    sim.setBootSessionValue(std::nullopt);
    // Without a boot session value even the size query fails, just as it does for a name the
    // simulation does not know.
    EXPECT_EQ(info.sysctlByName("kern.bootsessionuuid", nullptr, &size), -1);
    EXPECT_EQ(info.sysctlByName("kern.ostype", nullptr, &size), -1);
}

TEST(ScopedSystemTest, InstallsForItsLifetimeAndFallsBackToTheHost) {
    EXPECT_EQ(&System::current(), &HostSystem::shared());
    SimulatedMac outer;
    {
        // Each scope restores the system that was installed before it, not the host directly, so
        // nested scopes must end in reverse order of their creation.
        ScopedSystem installOuter(outer);
        SimulatedMac inner;
        {
            ScopedSystem installInner(inner);
            EXPECT_EQ(&System::current(), &inner);
        }
        EXPECT_EQ(&System::current(), &outer);
    }
    EXPECT_EQ(&System::current(), &HostSystem::shared());
}

TEST(ScopedSystemTest, ProcessWideStateIsKeptPerSystem) {
    static const ProcessWideKey key{"test"};
    int made = 0;
    SimulatedMac first;
    SimulatedMac second;
    // The maker runs once per system: the second call returns the stored 1 without running it, and
    // the other system's first call raises the counter to 2.
    EXPECT_EQ(*first.processWide<int>(key, [&] { return ++made; }), 1);
    EXPECT_EQ(*first.processWide<int>(key, [&] { return ++made; }), 1);
    EXPECT_EQ(*second.processWide<int>(key, [&] { return ++made; }), 2);
}

TEST_F(SimulatedMacTest, WakingUnlockingAndSessionChangesArePostedOnTheirCentres) {
    std::vector<std::string> heard;
    auto& workspaceCentre = System::current().workspace().notificationCenter();
    // An empty name subscribes to every notification of the centre. Both observers write to one
    // list, so the order across the two centres is checked too.
    workspaceCentre.addObserver("", [&](const Notification& n) { heard.push_back("workspace " + n.name); });
    System::current().distributedNotificationCenter().addObserver(
        "", [&](const Notification& n) { heard.push_back("distributed " + n.name); });
    // Starts locked, so the false read at the end can only come from unlockScreen.
    sim.setScreenLocked(true);

    sim.wakeFromSleep().unlockScreen().activateSession();
    executor.runUntilIdle();

    EXPECT_EQ(heard, (std::vector<std::string>{"workspace NSWorkspaceDidWakeNotification",
                                               "workspace NSWorkspaceScreensDidWakeNotification",
                                               "distributed com.apple.screenIsUnlocked",
                                               "workspace NSWorkspaceSessionDidBecomeActiveNotification"}));
    const auto session = System::current().session().copyCurrentDictionary();
    ASSERT_TRUE(session && session->asDictionary());
    // After unlocking, the key is still present and holds false; it is not removed.
    const Value* locked = session->asDictionary()->find(kCGSSessionScreenIsLocked);
    ASSERT_NE(locked, nullptr);
    ASSERT_NE(locked->asBool(), nullptr);
    EXPECT_FALSE(*locked->asBool());
}

TEST_F(SimulatedMacTest, TheGetURLEventReachesOnlyTheLatestHandler) {
    EXPECT_FALSE(sim.deliverGetURLEvent("zorlan://settings"));  // nothing registered: the event goes nowhere

    std::vector<std::optional<std::string>> first, second;
    System::current().setGetURLHandler([&](const std::optional<std::string>& text) { first.push_back(text); });
    System::current().setGetURLHandler([&](const std::optional<std::string>& text) { second.push_back(text); });
    // The result says whether a handler was there to take the event. The handler has run by the
    // time the call returns, and an event without text still reaches it, as nullopt.
    EXPECT_TRUE(sim.deliverGetURLEvent("zorlan://strip/next"));
    EXPECT_TRUE(sim.deliverGetURLEvent(std::nullopt));

    EXPECT_TRUE(first.empty());
    EXPECT_EQ(second, (std::vector<std::optional<std::string>>{"zorlan://strip/next", std::nullopt}));
    System::current().setGetURLHandler(nullptr);
    EXPECT_FALSE(sim.deliverGetURLEvent("zorlan://settings"));
}

}  // namespace
}  // namespace mac
