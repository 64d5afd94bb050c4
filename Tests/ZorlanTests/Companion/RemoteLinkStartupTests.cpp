/*
 * Drives a workspace manager through the life of its remote link: the switch that permits it,
 * repeated attempts while the account is not ready, linking, stopping, relinking after a sign-in,
 * and a manual retry. The fixture feeds the manager a scripted account, a settable switch value
 * and a factory that records what each relay was made with. A test starts the set-up or emits a
 * sign-in, moves the virtual clock through the executor, then reads the manager's set-up task, its
 * publisher and those records. Work advances as the executor runs, so checks placed before a run
 * see the state the call itself left.
 */
#include <gtest/gtest.h>

#include "Zorlan/Controls/SettingsModel.hpp"
#include "ZorlanCore/AccountAccess.hpp"
#include "ZorlanTests/Companion/CompanionWorld.hpp"
#include "ZorlanTests/Panel/WorldManager.hpp"

namespace zorlan {
namespace {

using LinkStatus = RemoteConnectionStatus;

// An account whose state the test sets: whether the link may run, whether its identity can be read, and its tokens.
class LinkTestAccount final : public AccountAccess {
public:
    bool allowed = false;
    bool identityFails = false;
    // Upper case on purpose of the check further down: the link's device ID is expected in lower
    // case.
    Uuid identity = *Uuid::parse("0A1B2C3D-4E5F-4061-8272-839495A6B7C8");
    // Stays 0 while access is refused, which shows that the set-up asks for permission before it
    // asks for the identity.
    int identityRequests = 0;
    int revalidations = 0;
    Signal<std::string> signIns;
    Signal<> signOuts;

    // Follows the same flag as remoteAccessAllowed(), so setting `allowed` signs the account in
    // and permits the link in one step.
    bool isSignedIn() const override { return allowed; }
    const Signal<std::string>& signedIn() const override { return signIns; }
    const Signal<>& signedOut() const override { return signOuts; }
    bool remoteAccessAllowed() const override { return allowed; }
    Task<AccountResult<std::string>> remoteAccessToken() override { co_return std::string("token-1"); }
    Task<bool> revalidateRemoteAccess() override {
        ++revalidations;
        co_return allowed;
    }
    Task<AccountResult<Uuid>> installationID() override {
        // Counted before the failure is decided, so failed attempts show in the count too.
        ++identityRequests;
        if (identityFails) co_return std::unexpected(AccountError::signedOut());
        co_return identity;
    }
    std::string baseURL() const override { return "https://account.example"; }
};

// A manager whose Info values and relay factory the test controls; every relay made is a scripted one.
class RemoteLinkStartupTest : public CompanionWorld {
public:
    // nullopt stands for a missing key. The default is a boolean true, so a test that is not about
    // the switch need not set it.
    std::optional<PropertyList> switchValue = PropertyList{true};
    // This vector and the next two grow together: the same index in each belongs to one call of
    // makeRelay.
    std::vector<std::shared_ptr<ScriptedRelay>> relaysMade;
    std::vector<std::string> relayBases;
    std::vector<RemoteTokenSupplier> tokenSuppliers;
    std::shared_ptr<LinkTestAccount> account = std::make_shared<LinkTestAccount>();
    std::shared_ptr<WorkspaceManager> linked = managerOver(*this, router);

    RemoteLinkStartupTest() {
        // A start needs a hosted side. The tests set this again after a stop() when they want the
        // link to start once more.
        linked->hostActive = true;
        linked->remoteLinkSources = {
            .infoValue = [this](const std::string& key) -> std::optional<PropertyList> {
                if (key != WorkspaceManager::remoteWorkspaceSwitch) return std::nullopt;
                return switchValue;
            },
            .makeRelay = [this](std::string base, RemoteTokenSupplier token) -> std::shared_ptr<RemoteWorkspaceRelay> {
                relaysMade.push_back(std::make_shared<ScriptedRelay>());
                relayBases.push_back(std::move(base));
                tokenSuppliers.push_back(std::move(token));
                return relaysMade.back();
            },
            .iconRenderer = [](const mac::Image&) -> std::optional<std::string> { return "png"; },
        };
    }
    ~RemoteLinkStartupTest() override {
        // The sources above capture `this`, so the link is stopped and given 10 virtual seconds to
        // wind down while the members they use still exist.
        linked->stop();
        executor.advance(10);
    }

    // The manager's map holds the panel, so the returned reference is good for as long as its
    // entry stays there.
    WorkspaceController& addLinkedPanel(int number) {
        auto controller = make(true, number);
        linked->controllers[number] = controller;
        return *controller;
    }
};

TEST_F(RemoteLinkStartupTest, OnlyABooleanTrueSwitchStartsTheSetUp) {
    struct Row {
        const char* name;
        std::optional<PropertyList> value;
        bool starts;
    };
    // The text and the number are values that a lenient conversion would take for true; the row
    // expects them to be refused like a missing key.
    const Row rows[] = {
        {"missing", std::nullopt, false},
        {"false", PropertyList{false}, false},
        {"the text true", PropertyList{std::string("true")}, false},
        {"the number 1", PropertyList{std::int64_t{1}}, false},
        {"true", PropertyList{true}, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Drops the link or task of the row before; without it a row could pass on what an earlier
        // one left.
        linked->stop();
        linked->hostActive = true;
        switchValue = row.value;
        account->allowed = true;
        linked->startRemoteWorkspaceIfEnabled(account);
        // Read before the executor runs: whether a set-up begins is already decided when the call
        // returns.
        EXPECT_EQ(linked->remoteSetupTask.isValid(), row.starts);
        executor.runUntilIdle();
        EXPECT_EQ(linked->remoteWorkspace != nullptr, row.starts);
    }
}

TEST_F(RemoteLinkStartupTest, ASignedOutAccountIsAskedEveryTwoSecondsAndLinksAtTheFirstAttemptAfterSignIn) {
    WorkspaceController& first = addLinkedPanel(1);
    WorkspaceController& second = addLinkedPanel(2);
    linked->startRemoteWorkspaceIfEnabled(account);
    // A second call while the first set-up still waits does nothing.
    linked->startRemoteWorkspaceIfEnabled(account);
    executor.advance(5);
    // Attempts fell at 0, 2 and 4 s, and each ended at the refused permission.
    EXPECT_EQ(account->identityRequests, 0);
    EXPECT_EQ(linked->remoteWorkspace, nullptr);

    account->allowed = true;  // at 5 s: the attempt at 6 s links
    // Now 5.9 s, just short of the attempt at 6 s; the next step reaches 6.1 s and passes it. The
    // sign-in flag alone does not hurry the attempt, as no signal is emitted.
    executor.advance(0.9);
    EXPECT_EQ(linked->remoteWorkspace, nullptr);
    executor.advance(0.2);
    ASSERT_NE(linked->remoteWorkspace, nullptr);
    EXPECT_EQ(account->identityRequests, 1);
    // The task is cleared once the link stands, so a valid task means that a set-up is still under
    // way.
    EXPECT_FALSE(linked->remoteSetupTask.isValid());
    ASSERT_EQ(relaysMade.size(), 1u);
    EXPECT_EQ(relayBases.front(), "https://account.example");
    EXPECT_EQ(linked->remoteWorkspace->deviceID(), "0a1b2c3d-4e5f-4061-8272-839495a6b7c8");
    EXPECT_TRUE(linked->remoteWorkspace->enabled());

    // The link's status reaches every running instance (the scripted hub is unreachable).
    executor.runUntilIdle();
    EXPECT_EQ(*first.remoteConnectionStatus, LinkStatus::offline);
    EXPECT_EQ(*second.remoteConnectionStatus, LinkStatus::offline);

    // Linked: further calls start nothing.
    const auto publisher = linked->remoteWorkspace;
    linked->startRemoteWorkspaceIfEnabled(account);
    EXPECT_FALSE(linked->remoteSetupTask.isValid());
    EXPECT_EQ(linked->remoteWorkspace, publisher);
    EXPECT_EQ(relaysMade.size(), 1u);
}

TEST_F(RemoteLinkStartupTest, AFailedIdentityIsAskedAgainTwoSecondsLater) {
    account->allowed = true;
    account->identityFails = true;
    linked->startRemoteWorkspaceIfEnabled(account);
    executor.advance(4.5);
    EXPECT_EQ(account->identityRequests, 3);  // at 0, 2 and 4 s
    EXPECT_EQ(linked->remoteWorkspace, nullptr);
    account->identityFails = false;
    // Goes from 4.5 to 6.5 s and so takes in the attempt due at 6 s, the first one whose identity
    // can be read.
    executor.advance(2);
    EXPECT_NE(linked->remoteWorkspace, nullptr);
}

TEST_F(RemoteLinkStartupTest, StoppingWhileWaitingEndsTheSetUpAndStoppingALinkStopsItsRelay) {
    linked->startRemoteWorkspaceIfEnabled(account);
    // Stops between the attempts at 0 and 2 s, while the set-up sleeps. The 10 s that follow would
    // hold several attempts had it lived on.
    executor.advance(1);
    linked->stop();
    EXPECT_FALSE(linked->remoteSetupTask.isValid());
    account->allowed = true;
    executor.advance(10);
    EXPECT_EQ(linked->remoteWorkspace, nullptr);
    EXPECT_EQ(account->identityRequests, 0);

    // A set-up that ends because the side is no longer hosted keeps nothing alive either.
    linked->hostActive = true;
    linked->startRemoteWorkspaceIfEnabled(account);
    executor.runUntilIdle();
    ASSERT_NE(linked->remoteWorkspace, nullptr);
    const auto relay = relaysMade.back();
    // A weak pointer does not keep the publisher alive, so its expiry shows that no task or
    // callback still holds it after the stop.
    const std::weak_ptr<RemoteWorkspacePublisher> stopped = linked->remoteWorkspace;
    linked->stop();
    executor.runUntilIdle();
    EXPECT_EQ(linked->remoteWorkspace, nullptr);
    EXPECT_FALSE(relay->stops.empty());
    EXPECT_TRUE(stopped.expired());
}

TEST_F(RemoteLinkStartupTest, ASignInWhileLinkedSetsTheLinkUpAfreshWithANewEpoch) {
    account->allowed = true;
    linked->startRemoteWorkspaceIfEnabled(account);
    executor.runUntilIdle();
    // Holding the old publisher keeps its address in use, so the later comparison of pointers
    // cannot mistake a new object for it.
    const auto before = linked->remoteWorkspace;
    ASSERT_NE(before, nullptr);
    const auto oldRelay = relaysMade.back();
    const Uuid oldEpoch = before->state().epoch();

    account->signIns.emit("other@example.com");
    // Checked before the executor runs: the old link is switched off within the signal itself, not
    // by a later task.
    EXPECT_FALSE(before->enabled());
    executor.runUntilIdle();
    ASSERT_NE(linked->remoteWorkspace, nullptr);
    EXPECT_NE(linked->remoteWorkspace, before);
    EXPECT_NE(linked->remoteWorkspace->state().epoch(), oldEpoch);
    EXPECT_EQ(relaysMade.size(), 2u);
    EXPECT_FALSE(oldRelay->stops.empty());

    // A sign-in while the link is not running (stopped) sets nothing up.
    linked->stop();
    account->signIns.emit("other@example.com");
    executor.runUntilIdle();
    EXPECT_EQ(linked->remoteWorkspace, nullptr);
    EXPECT_EQ(relaysMade.size(), 2u);
}

TEST_F(RemoteLinkStartupTest, TheSettingsRetryConnectsAnOfflineLinkAtOnce) {
    // A panel of this manager, as the settings window shows it.
    const auto panel = WorkspaceController::make(1, defaults, linked, true, collaborators(), environment());
    linked->controllers[1] = panel;
    const SettingsModel settings{*panel};

    settings.retryConnection();  // no link yet: nothing to retry
    executor.runUntilIdle();
    EXPECT_TRUE(relaysMade.empty());

    account->allowed = true;
    linked->startRemoteWorkspaceIfEnabled(account);
    executor.runUntilIdle();
    ASSERT_EQ(relaysMade.size(), 1u);
    const auto relay = relaysMade.front();
    ASSERT_EQ(*panel->remoteConnectionStatus, LinkStatus::offline);  // the hub was unreachable
    ASSERT_EQ(relay->starts.size(), 1u);

    // Long before the back-off's next attempt, the button connects anew.
    relay->startOutcomes.push_back({});
    settings.retryConnection();
    executor.runUntilIdle();
    // The retry reuses the relay: one stop, then a second start, which takes the outcome queued
    // above and succeeds.
    EXPECT_EQ(relay->stops.size(), 1u);
    EXPECT_EQ(relay->starts.size(), 2u);
    EXPECT_TRUE(linked->remoteWorkspace->connected());
    executor.advance(1);  // the first publication
    EXPECT_EQ(*panel->remoteConnectionStatus, LinkStatus::online);
    // Lets go of the panel here, before the fixture's destructor stops the manager.
    linked->controllers.clear();
}

TEST_F(RemoteLinkStartupTest, TheTokenSupplierAnswersTheAccountsTokenAndFailsSignedOutWithoutIt) {
    account->allowed = true;
    linked->startRemoteWorkspaceIfEnabled(account);
    executor.runUntilIdle();
    ASSERT_EQ(tokenSuppliers.size(), 1u);
    auto first = spawn(tokenSuppliers.front()());
    executor.runUntilIdle();
    ASSERT_TRUE(first.isFinished());
    EXPECT_EQ(*first.result(), AccountResult<std::string>("token-1"));

    // The recorded supplier outlives both the link and the account. Asked again, it must answer
    // with the signed-out error, not with a token it gave before.
    linked->stop();
    account.reset();
    auto second = spawn(tokenSuppliers.front()());
    executor.runUntilIdle();
    ASSERT_TRUE(second.isFinished());
    EXPECT_EQ(*second.result(), AccountResult<std::string>(std::unexpected(AccountError::signedOut())));
}

}  // namespace
}  // namespace zorlan
