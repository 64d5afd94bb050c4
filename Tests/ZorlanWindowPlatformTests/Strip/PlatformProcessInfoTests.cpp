/*
 * Checks that process start times come from the simulated platform once its query is installed,
 * and that an unregistered pid yields no time.
 */
#include "ZorlanWindowPlatform/Strip/PlatformProcessInfo.hpp"

#include "ZorlanModeContracts/NativeProcessIdentity.hpp"
#include "ZorlanWindowPlatformTests/WindowPlatformFixture.hpp"

namespace zorlan {
namespace {

using PlatformProcessInfoTest = WindowPlatformTest;

TEST_F(PlatformProcessInfoTest, ProcessStartTimesComeFromThePlatform) {
    NativeProcessIdentity::ScopedProcessInfoQuery restore(nullptr);
    installPlatformProcessInfoQuery();
    // Seconds, then microseconds: 250'000 / 1'000'000 gives the .25 expected below.
    sim.addProcess(77, 1'700'000'000, 250'000);
    EXPECT_EQ(NativeProcessIdentity::startedAt(77), 1'700'000'000.25);
    EXPECT_EQ(NativeProcessIdentity::startedAt(78), std::nullopt);
}

}  // namespace
}  // namespace zorlan
