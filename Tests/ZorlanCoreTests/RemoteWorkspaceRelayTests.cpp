#include "ZorlanCore/RemoteWorkspaceRelay.hpp"

#include <gtest/gtest.h>

#include <string>

namespace zorlan {
namespace {

TEST(RemoteWorkspaceRelayTest, TakesOnlyBaseAddressesThatKeepTheTokenSafe) {
    const struct {
        const char* url;
        bool accepted;
    } cases[] = {
        {"https://account.example.com", true},
        {"https://account.example.com:8443/base", true},
        {"http://127.0.0.1", true},
        {"http://127.0.0.1:5000", true},
        {"http://localhost:5000", true},
        {"http://[::1]:5000", true},
        {"http://example.com", false},
        {"http://127.0.0.2", false},
        {"ws://127.0.0.1", false},
        {"HTTPS://example.com", false},
        {"https://user@example.com", false},
        {"https://user:password@example.com", false},
        {"https://example.com/?a=1", false},
        {"https://example.com?", false},
        {"not a url", false},
        {"", false},
    };
    for (const auto& testCase : cases)
        EXPECT_EQ(remoteRelayAcceptsBaseURL(testCase.url), testCase.accepted) << testCase.url;
}

TEST(RemoteWorkspaceRelayTest, AppendsTheHubPathToTheBasePath) {
    EXPECT_EQ(remoteRelayURL("https://a.example", "hubs/workspace"), "https://a.example/hubs/workspace");
    EXPECT_EQ(remoteRelayURL("https://a.example/base/", "hubs/workspace/negotiate"),
              "https://a.example/base/hubs/workspace/negotiate");
    EXPECT_EQ(remoteRelayURL("http://127.0.0.1:9/base", "/hubs/workspace"), "http://127.0.0.1:9/base/hubs/workspace");
}

TEST(RemoteWorkspaceRelayTest, DecodesCommandsUpToTheLimit) {
    RemoteCommand command;
    command.commandID = Uuid::random();
    command.deviceID = "device";
    command.panelID = "panel";
    command.itemIDs = {"item"};
    command.expiresAt = 1'900'000'000;
    const std::string text = RemoteJSON::encode(command);
    // Padded with white space after the object to exactly the limit, and one byte more.
    const std::string atLimit = text + std::string(RemoteLimits::commandBytes - text.size(), ' ');
    ASSERT_EQ(atLimit.size(), 65'536u);
    EXPECT_EQ(remoteRelayCommand(atLimit), command);
    EXPECT_FALSE(remoteRelayCommand(atLimit + " "));
    EXPECT_FALSE(remoteRelayCommand("{\"commandID\":1}"));
    EXPECT_FALSE(remoteRelayCommand(""));
}

TEST(RemoteWorkspaceRelayTest, ErrorsNameTheirDiagnosedFailure) {
    EXPECT_EQ(RemoteRelayError::failure(RemoteRelayFailure::serverUnavailable).relayFailure(),
              RemoteRelayFailure::serverUnavailable);
    EXPECT_EQ(RemoteRelayError::failure(RemoteRelayFailure::accessUnavailable).relayFailure(),
              RemoteRelayFailure::accessUnavailable);
    EXPECT_EQ(RemoteRelayError::offline().relayFailure(), std::nullopt);
    EXPECT_EQ(toString(RemoteRelayError::failed("boom")), "failed: boom");
}

}  // namespace
}  // namespace zorlan
