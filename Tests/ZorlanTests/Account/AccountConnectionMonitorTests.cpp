#include "Zorlan/Account/AccountConnectionMonitor.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "Support/QtPump.hpp"

namespace zorlan {
namespace {

TEST(AccountConnectionMonitorTest, ReportsToTheFirstHandlerOnlyUntilCancelled) {
    ManualExecutor executor;
    AccountConnectionMonitor monitor;
    std::vector<bool> first, second, third;
    monitor.start([&](bool usable) { first.push_back(usable); });
    monitor.start([&](bool usable) { second.push_back(usable); });
    testing::pumpUntil(executor, [&] { return !first.empty(); }, 2);
    ASSERT_FALSE(first.empty());  // the current state comes first (usable when nothing can tell)
    EXPECT_TRUE(second.empty());

    monitor.cancel();
    EXPECT_FALSE(monitor.isWatching());
    monitor.start([&](bool usable) { third.push_back(usable); });
    const auto heard = first.size();
    testing::pumpUntil(executor, [&] { return !third.empty(); }, 2);
    EXPECT_FALSE(third.empty());
    EXPECT_EQ(first.size(), heard);
}

TEST(AccountConnectionMonitorTest, ReportsPostedBeforeCancelAreDropped) {
    ManualExecutor executor;
    AccountConnectionMonitor monitor;
    int calls = 0;
    monitor.start([&](bool) { ++calls; });
    monitor.cancel();
    executor.runUntilIdle();
    EXPECT_EQ(calls, 0);
}

// Any path the system can reach something over counts: behind a captive portal or a failed internet check Qt says
// "local" or "site", and the service may still answer. Only a path that is down does not count.
TEST(AccountConnectionMonitorTest, EveryReachabilityButDisconnectedIsAUsablePath) {
    using Reachability = QNetworkInformation::Reachability;
    const struct {
        Reachability reachability;
        bool usable;
    } cases[] = {
        {Reachability::Unknown, true},  // the backend cannot tell
        {Reachability::Disconnected, false},
        {Reachability::Local, true},
        {Reachability::Site, true},
        {Reachability::Online, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.reachability));
        EXPECT_EQ(AccountConnectionMonitor::isUsable(c.reachability), c.usable);
    }
}

}  // namespace
}  // namespace zorlan
