/*
 * Opens addresses through the simulated workspace and checks two lists: the record of everything
 * opened, and what reached the follower callback. The record starts with the machine, while the
 * follower hears only what is opened after it is set.
 */
#include "MacPlatform/Simulated/SimulatedPermissions.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MacPlatform/Simulated/SimulatedMac.hpp"

namespace mac {
namespace {

TEST(SimulatedWorkspaceTest, RecordsEveryOpenedAddressAndFollowsOnlyThisMachinesHttpOnes) {
    SimulatedMac sim;
    std::vector<std::string> followed;
    EXPECT_TRUE(sim.workspace().openURL("http://127.0.0.1:5000/before"));  // no follower yet
    sim.simulatedPermissions().setURLFollower([&](const std::string& url) { followed.push_back(url); });
    const std::vector<std::string> opened = {
        "http://127.0.0.1:5000/connect/authorize?x=1", "http://localhost/", "http://127.0.0.1",
        "https://127.0.0.1:5000/", "http://127.0.0.10/", "http://localhost.example/", "https://account.example/",
        "x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility"};
    for (const auto& url : opened) EXPECT_TRUE(sim.workspace().openURL(url));
    std::vector<std::string> all = {"http://127.0.0.1:5000/before"};
    all.insert(all.end(), opened.begin(), opened.end());
    EXPECT_EQ(sim.simulatedPermissions().openedURLs(), all);
    EXPECT_EQ(followed, (std::vector<std::string>{"http://127.0.0.1:5000/connect/authorize?x=1", "http://localhost/",
                                                  "http://127.0.0.1"}));
}

}  // namespace
}  // namespace mac
