// A companion command end to end: the Node test hub pushes it over loopback to the program's own hub client, the
// publisher takes it in, a running panel on the simulated Mac carries it out, and the results come back to the hub
// as "ReportCommandResult" calls. The manual executor is pumped with Qt's events, so the program's waits run on its
// virtual clock.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Support/NodeTestHub.hpp"
#include "Zorlan/Companion/RemoteWorkspacePublisher.hpp"
#include "Zorlan/Panel/WorkspaceManager.hpp"
#include "Zorlan/Program/ProgramInfo.hpp"
#include "ZorlanApp/ApplicationEnvironment.hpp"
#include "ZorlanCore/RemoteCommand.hpp"
#include "ZorlanTests/Panel/WorkspaceClosingFixture.hpp"

namespace zorlan {
namespace {

constexpr const char* hubCommandToken = "tok-e2e-7c1d";

// Excel's windows 7 and 8 on a running panel, linked to the Node test hub through the application's own relay.
class CompanionHubCommandTest : public ClosingWorld {
public:
    std::map<std::uint32_t, std::uint64_t> ids;
    std::shared_ptr<testing::RecordingFinderRouter> hubRouter = std::make_shared<testing::RecordingFinderRouter>();
    std::shared_ptr<WorkspaceManager> hubManager;
    std::shared_ptr<RemoteWorkspacePublisher> link;

    void SetUp() override {
        ClosingWorld::SetUp();
        addDocument(7, 20, "A.xlsx", "/Users/anna/A.xlsx");
        addDocument(8, 20, "B.xlsx", "/Users/anna/B.xlsx");
        ids = track();
        hubManager = WorkspaceManager::make({
            .collaborators = [this] { return collaborators(); },
            .instanceEnvironment = [this] { return environment(); },
            .makeFinderRouter = [this](std::weak_ptr<WorkspaceManager>) -> std::shared_ptr<FinderDocumentRouting> {
                return hubRouter;
            },
        });
        hubManager->controllers[2] = instance;
    }
    void TearDown() override {
        if (link) {
            link->stop();
            pumpFor(1);
        }
        hubManager->controllers.clear();
        ClosingWorld::TearDown();
    }

    // Real socket traffic and virtual time together: each round lets Qt deliver what arrived, runs what is due and
    // moves the virtual clock by the real time that passed (at most 50 ms a round). The clock must not run ahead of
    // the socket: a fixed step a round ran it about 80 times faster, so a command expired on its way to the panel
    // and the hub, which sends no pings, was timed out every few real seconds.
    bool pumpUntil(const std::function<bool()>& done, double seconds = 20) {
        using RealClock = std::chrono::steady_clock;
        const auto deadline = RealClock::now() + std::chrono::duration<double>(seconds);
        auto last = RealClock::now();
        while (!done()) {
            if (RealClock::now() >= deadline) return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            const auto now = RealClock::now();
            executor.advance(std::min(std::chrono::duration<double>(now - last).count(), 0.05));
            last = now;
        }
        return true;
    }
    void pumpFor(double seconds) {
        pumpUntil([] { return false; }, seconds);
    }

    void startLink(testing::NodeTestHub& hub) {
        const auto sources = applicationRemoteLinkSources(ProgramInfo::value);
        auto relay = sources.makeRelay(hub.baseURL(), []() -> Task<AccountResult<std::string>> {
            co_return std::string(hubCommandToken);
        });
        link = RemoteWorkspacePublisher::make({
            .manager = hubManager,
            .installationID = Uuid::random(),
            .relay = relay,
            .accessHint = []() -> Task<bool> { co_return true; },
            .statusChanged = {},
            .iconRenderer = sources.iconRenderer,
        });
        hub.control({{"answer", {{"method", "UploadIcon"}, {"result", std::string(64, 'c')}}}});
        link->start();
    }

    std::string itemOf(std::uint32_t window) const {
        for (const auto& [panelID, items] : link->targets())
            for (const auto& [itemID, target] : items)
                if (target.card.id == ids.at(window)) return itemID;
        return {};
    }

    // The results the hub received, in order of arrival.
    static std::vector<CommandResult> reported(testing::NodeTestHub& hub) {
        std::vector<CommandResult> results;
        for (const Json& record : hub.records()) {
            if (record.value("type", 0) != 1 || record.value("target", "") != "ReportCommandResult") continue;
            const auto& arguments = record["arguments"];
            if (!arguments.is_array() || arguments.empty() || !arguments[0].is_string()) continue;
            if (auto decoded = RemoteJSON::decode(arguments[0].get<std::string>(), commandResultFromJson))
                results.push_back(*decoded);
        }
        return results;
    }
};

TEST_F(CompanionHubCommandTest, ACommandPushedByTheHubIsAcceptedCarriedOutAndItsResultReported) {
    ZORLAN_START_NODE_HUB(hub, hubCommandToken);
    startLink(hub);
    ASSERT_TRUE(pumpUntil([&] { return link->status() == RemoteConnectionStatus::online; }));
    ASSERT_TRUE(link->state().device());
    const RemotePanel& published = link->state().device()->panels.at(0);

    RemoteCommand made;
    made.commandID = Uuid::random();
    made.deviceID = link->deviceID();
    made.panelID = published.id;
    made.runtimeEpoch = published.runtimeEpoch;
    made.expectedRevision = published.revision;
    made.itemIDs = {itemOf(7)};
    made.action = RemoteAction::closeWithoutSaving;
    made.confirmedDiscard = true;
    // The Mac takes commands that expire within the next 30 s only.
    made.expiresAt = static_cast<std::int64_t>(executor.virtualClock().wallClock()) + 25;
    ASSERT_FALSE(made.itemIDs[0].empty());
    const std::string pushed = RemoteJSON::encode(made);
    const auto push = [&] { hub.control({{"push", {{"target", "WorkspaceCommand"}, {"arguments", {pushed}}}}}); };
    const auto reportedCount = [&](std::size_t count) { return pumpUntil([&] { return reported(hub).size() >= count; }); };
    // Readying the window to close takes 1.5 s, so the command is seen running.
    stepTime = 1.5;

    push();
    const CommandResult accepted = CommandResult::accepted(made.commandID);
    ASSERT_TRUE(reportedCount(1));
    EXPECT_EQ(reported(hub), std::vector<CommandResult>{accepted});
    EXPECT_TRUE(link->commandInFlight());
    // Sent again while it runs: answered from the journal, not run a second time.
    push();
    ASSERT_TRUE(reportedCount(2));
    EXPECT_EQ(reported(hub).back(), accepted);

    const CommandResult final{made.commandID, CommandStatus::completed, std::nullopt, made.itemIDs};
    ASSERT_TRUE(pumpUntil([&] { return reported(hub).back() == final; }));
    EXPECT_EQ(reported(hub).size(), 3u);
    EXPECT_FALSE(exists(7));
    EXPECT_TRUE(exists(8));
    // Sent once more after it ended: the final result again.
    push();
    ASSERT_TRUE(reportedCount(4));
    EXPECT_EQ(reported(hub).back(), final);
    EXPECT_EQ(std::count_if(journal->begin(), journal->end(),
                            [](const std::string& line) { return line.find("closeDiscarding") != std::string::npos; }),
              1);
    // The hub saw the token only as the bearer header.
    for (const Json& event : hub.events)
        if (event.value("event", "") == "connection") {
            EXPECT_TRUE(event.value("bearer", false));
        }
}

}  // namespace
}  // namespace zorlan
