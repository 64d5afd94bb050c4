/*
 * Runs the publisher against a scripted relay in virtual time and checks what it sends to the hub.
 * Commands and connection changes enter through relay->report(), and the relay lists every call
 * with its arguments, which methods() and delivered() read back. Results and catalog changes wait
 * for a publish cycle about 0.1 seconds later, so a test advances the clock before it looks. Tests
 * clear relay->calls to separate one phase from the next, and those that repeat for several cases
 * build a fresh link each time.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ZorlanTests/Companion/CompanionWorld.hpp"

namespace zorlan {
namespace {

using LinkStatus = RemoteConnectionStatus;

class CommandLinkTest : public CompanionWorld {
public:
    // The methods called, without their arguments.
    std::vector<std::string> methods() const {
        std::vector<std::string> names;
        // A call without arguments is recorded without a space. find() then gives npos and
        // substr() returns the whole name.
        for (const auto& call : relay->calls) names.push_back(call.substr(0, call.find(' ')));
        return names;
    }

    // The results delivered so far, in order.
    std::vector<CommandResult> delivered() const {
        std::vector<CommandResult> results;
        // The space belongs to the prefix, so that the rest of the call is exactly the JSON to
        // decode.
        const std::string prefix = "ReportCommandResult ";
        // The relay records a call before it answers, so a result whose delivery failed is listed
        // here as well.
        for (const auto& call : relay->calls) {
            if (!call.starts_with(prefix)) continue;
            auto decoded = RemoteJSON::decode(std::string_view(call).substr(prefix.size()), commandResultFromJson);
            EXPECT_TRUE(decoded.has_value());
            if (decoded) results.push_back(*decoded);
        }
        return results;
    }

    // Epoch and revision are copied from the panel snapshot passed in. A command made from an
    // older snapshot therefore carries the older revision, which matters to tests that let the
    // panel change in between.
    RemoteCommand commandFor(const RemotePanel& panel, std::vector<std::string> items, RemoteAction action) {
        RemoteCommand made;
        made.commandID = Uuid::random();
        made.deviceID = device().id;
        made.panelID = panel.id;
        made.runtimeEpoch = panel.runtimeEpoch;
        made.expectedRevision = panel.revision;
        made.itemIDs = std::move(items);
        made.action = action;
        // The cast drops the fraction of a second, so the command lives for more than 24 and at
        // most 25 seconds.
        made.expiresAt = static_cast<std::int64_t>(executor.virtualClock().wallClock()) + 25;
        return made;
    }

    // Stops this link for good and makes a fresh one over a new relay, without panels.
    void freshLink() {
        // The old link must wind down before anything is replaced: its stop still sends through
        // the old relay, and the ten seconds let that finish.
        publisher->stop();
        executor.advance(10);
        manager->controllers.clear();
        relay = std::make_shared<ScriptedRelay>();
        // makePublisher() takes the relay from the member, so the new relay has to be in place
        // first.
        publisher = makePublisher();
    }

    // A panel with one application window, published and online.
    WorkspaceController& publishedPanel() {
        WorkspaceController& panel = addPanel(1);
        panel.documents = {applicationWindow(1, "com.example.one")};
        // Set before the connection, because the first cycle uploads the icon at once. The relay's
        // default answer is an empty value, which names no icon.
        relay->answer = uploadAnswer();
        startConnected();
        executor.advance(0.2);
        EXPECT_EQ(publisher->status(), LinkStatus::online);
        // Forgets the first upload and publication, so tests that start here see just the calls
        // they cause.
        relay->calls.clear();
        return panel;
    }

    // The hub names every uploaded icon with 64 hexadecimal digits of its own.
    std::function<std::optional<RemoteRelayResult<std::optional<std::string>>>(const std::string&)> uploadAnswer() {
        // The counter lives in the lambda and survives between calls: the first icon ends in 0 and
        // the second in 1. Names repeat after ten icons, which is more than a test here uploads.
        return [count = 0](const std::string& method) mutable
                   -> std::optional<RemoteRelayResult<std::optional<std::string>>> {
            // No value makes the relay fall back to `invokeOutcome`, so other methods succeed.
            if (method != "UploadIcon") return std::nullopt;
            std::string alias(63, 'a');
            alias += static_cast<char>('0' + (count++ % 10));
            return RemoteRelayResult<std::optional<std::string>>(alias);
        };
    }
};

// ---- The outbox ----

TEST_F(CommandLinkTest, AResultGoesWithTheNextCycleAndOnlyTheLatestOfACommand) {
    publishedPanel();
    const Uuid first = Uuid::random();
    publisher->report(CommandResult::accepted(first));
    executor.advance(0.09);
    // The result is held back at 0.09 seconds and has gone out by 0.11, which places the cycle
    // between the two.
    EXPECT_TRUE(delivered().empty());
    executor.advance(0.02);
    EXPECT_EQ(delivered(), std::vector<CommandResult>{CommandResult::accepted(first)});
    EXPECT_TRUE(publisher->resultOutbox().empty());

    // The final result overtakes an `accepted` not yet delivered.
    const Uuid second = Uuid::random();
    const CommandResult done{second, CommandStatus::completed, std::nullopt, {"x"}};
    // Both reports fall within one cycle. The outbox holds one result per command, so the second
    // replaces the first.
    publisher->report(CommandResult::accepted(second));
    publisher->report(done);
    executor.advance(0.2);
    EXPECT_EQ(delivered(), (std::vector<CommandResult>{CommandResult::accepted(first), done}));
}

TEST_F(CommandLinkTest, TheOutboxKeepsAtMost4096Results) {
    // The link is never started, so no result leaves by delivery. Of the 4097 reported, just the
    // limit can have removed one.
    for (int index = 0; index < 4097; ++index) publisher->report(CommandResult::accepted(Uuid::random()));
    EXPECT_EQ(publisher->resultOutbox().size(), 4096u);
}

TEST_F(CommandLinkTest, AFailedDeliveryKeepsItAndTheLaterResultsAndDropsTheConnection) {
    publishedPanel();
    // The relay outlives the test's body: the stop at the end flushes through it too.
    relay->answer = [reports = 0](const std::string& method) mutable
        -> std::optional<RemoteRelayResult<std::optional<std::string>>> {
        // The first report succeeds and the second fails. Later ones succeed again.
        if (method == "ReportCommandResult" && ++reports == 2)
            return RemoteRelayResult<std::optional<std::string>>(std::unexpected(RemoteRelayError::failed("gone")));
        return std::nullopt;
    };
    for (int index = 0; index < 3; ++index) publisher->report(CommandResult::accepted(Uuid::random()));
    // The order is read from the outbox before the cycle, because the ids are random and the check
    // below needs to know which comes first.
    std::vector<Uuid> order;
    for (const auto& [id, result] : publisher->resultOutbox()) order.push_back(id);
    executor.advance(0.2);
    std::vector<Uuid> left;
    for (const auto& [id, result] : publisher->resultOutbox()) left.push_back(id);
    // The first result was delivered. The second failed and the third was not tried, so both stay
    // in their order for the next connection.
    EXPECT_EQ(left, (std::vector<Uuid>{order[1], order[2]}));
    EXPECT_FALSE(publisher->connected());
    EXPECT_EQ(publisher->status(), LinkStatus::offline);
    // A failed delivery ends the connection on this side too, through one stop of the relay.
    EXPECT_EQ(relay->stops.size(), 1u);
}

TEST_F(CommandLinkTest, ResultsWaitWhileDisconnectedAndGoFirstAfterTheReconnection) {
    publishedPanel();
    relay->report(RemoteRelayEvent::disconnected());
    const CommandResult waiting = CommandResult::rejected(Uuid::random(), "expired");
    publisher->report(waiting);
    executor.advance(5);
    EXPECT_TRUE(relay->calls.empty());
    // Added only now, since a start without a scripted outcome fails as unreachable.
    relay->startOutcomes.push_back({});
    // With the 5 seconds above this makes 30.2, just past the 30 second wait before a new
    // connection.
    executor.advance(25.2);
    ASSERT_TRUE(publisher->connected());
    ASSERT_FALSE(relay->calls.empty());
    // Results go ahead of the icons and the catalog, so a waiting answer does not depend on the
    // publication succeeding.
    EXPECT_TRUE(relay->calls.front().starts_with("ReportCommandResult "));
    EXPECT_EQ(delivered(), std::vector<CommandResult>{waiting});
}

// ---- The publish cycle ----

TEST_F(CommandLinkTest, TheFirstCycleUploadsEachIconThenTheDeviceAndLaterOnlyWhatChanged) {
    WorkspaceController& panel = addPanel(1);
    panel.documents = {applicationWindow(1, "com.example.one"), applicationWindow(2, "com.example.two")};
    relay->answer = uploadAnswer();
    startConnected();
    executor.advance(0.2);
    // Two applications need two icons. They go first because the published cards refer to them by
    // the names the hub returns.
    EXPECT_EQ(methods(), (std::vector<std::string>{"UploadIcon", "UploadIcon", "PublishWorkspace"}));
    EXPECT_EQ(publisher->status(), LinkStatus::online);
    // The cards name their icons as the hub stored them.
    for (const auto& item : device().panels[0].items) EXPECT_TRUE(RemoteWorkspacePublisher::isIconAlias(item.iconID));

    relay->calls.clear();
    auto cards = *panel.documents;
    cards[0].title = "Renamed";
    panel.documents = cards;
    executor.advance(0.2);
    // A new title leaves the icons alone, so one delta is enough, with no upload and no full
    // publication.
    EXPECT_EQ(methods(), std::vector<std::string>{"PublishDelta"});

    relay->calls.clear();
    // Both changes fall within one cycle. The panel ends as it was last published, so there is
    // nothing to send.
    panel.resizingPanel = true;
    panel.resizingPanel = false;
    executor.advance(0.2);
    EXPECT_TRUE(relay->calls.empty());
    EXPECT_EQ(publisher->status(), LinkStatus::online);
}

TEST_F(CommandLinkTest, AMalformedIconNameDropsTheConnectionForThirtySeconds) {
    // One name is a digit short and the other has the right length but capital letters. A valid
    // one has 64 lowercase hexadecimal digits.
    const std::string names[] = {std::string(63, 'a'), std::string(64, 'A')};
    for (const auto& name : names) {
        SCOPED_TRACE(name);
        freshLink();
        WorkspaceController& panel = addPanel(1);
        panel.documents = {applicationWindow(1, "com.example.one")};
        relay->answer = [name](const std::string& method)
            -> std::optional<RemoteRelayResult<std::optional<std::string>>> {
            if (method != "UploadIcon") return std::nullopt;
            return RemoteRelayResult<std::optional<std::string>>(name);
        };
        startConnected();
        executor.advance(0.2);
        // The publication is not attempted after the bad name, so no card can refer to it.
        EXPECT_EQ(methods(), std::vector<std::string>{"UploadIcon"});
        EXPECT_EQ(publisher->status(), LinkStatus::offline);
        EXPECT_FALSE(publisher->connected());
        // This is 29.7 seconds after the start, so the wait is still on. The next step reaches
        // 30.3, when the second attempt has begun.
        executor.advance(29.5);
        EXPECT_EQ(relay->starts.size(), 1u);
        executor.advance(0.6);
        // No outcome is scripted for this attempt, so it fails; the relay counts a start before
        // answering it.
        EXPECT_EQ(relay->starts.size(), 2u);
    }
}

TEST_F(CommandLinkTest, AnOversizedCatalogSendsNothingButTheResults) {
    // Seventeen panels are enough to exceed the catalog's limit.
    for (int number = 1; number <= 17; ++number) addPanel(number);
    const CommandResult waiting = CommandResult::accepted(Uuid::random());
    // Reported before the link starts, so it is already waiting in the outbox when the first cycle
    // runs.
    publisher->report(waiting);
    startConnected();
    executor.advance(0.2);
    EXPECT_EQ(publisher->status(), LinkStatus::catalogLimited);
    EXPECT_EQ(methods(), std::vector<std::string>{"ReportCommandResult"});
    EXPECT_EQ(delivered(), std::vector<CommandResult>{waiting});
}

// ---- Commands ----

TEST_F(CommandLinkTest, ACommandEndingBeforeItsAcceptanceWentOutDeliversOnlyItsFinalResult) {
    publishedPanel();
    const RemotePanel published = device().panels[0];
    const RemoteCommand command = commandFor(published, {published.items[0].id}, RemoteAction::activate);
    relay->report(RemoteRelayEvent::received(command));
    // The same command twice, as after a repeated delivery by the hub. It must not produce a
    // second result.
    relay->report(RemoteRelayEvent::received(command));
    EXPECT_TRUE(publisher->commandInFlight());
    // The command ends within the cycle that would have carried its acceptance, so the final
    // result takes that place in the outbox.
    executor.advance(0.11);
    EXPECT_FALSE(publisher->commandInFlight());
    // The panel is not running: its card's window cannot be addressed, so nothing is done.
    const CommandResult final = CommandResult::rejected(command.commandID, "target_changed");
    EXPECT_EQ(delivered(), std::vector<CommandResult>{final});

    relay->calls.clear();
    // A repeat after the end is answered with the same final result, so a hub that missed the
    // answer can ask again.
    relay->report(RemoteRelayEvent::received(command));
    executor.advance(0.2);
    EXPECT_EQ(delivered(), std::vector<CommandResult>{final});
}

TEST_F(CommandLinkTest, ACommandWhosePanelChangedBeforeItRunsIsRefused) {
    const struct {
        const char* name;
        // Each change gets the test's own reference to the controller. Dropping it in the first
        // case makes the controller really go, while in the second it outlives its place in the
        // manager; the two give different codes.
        std::function<void(CommandLinkTest&, std::shared_ptr<WorkspaceController>&)> change;
        const char* code;
    } cases[] = {
        {"the panel's controller is gone",
         [](CommandLinkTest& t, std::shared_ptr<WorkspaceController>& kept) {
             kept.reset();
             t.manager->controllers.clear();
             t.publisher->controllersChanged();
             ASSERT_TRUE(t.publisher->rebuild());
         },
         "missing_target"},
        {"the panel was closed",
         [](CommandLinkTest& t, std::shared_ptr<WorkspaceController>&) {
             t.manager->controllers.clear();
             t.publisher->controllersChanged();
         },
         "state_changed_before_execution"},
        {"the panel switched to thumbnails",
         [](CommandLinkTest&, std::shared_ptr<WorkspaceController>& kept) {
             kept->preferences.modify([](WorkspacePreferences& p) { p.cardDisplayMode = CardDisplayMode::thumbnails; });
         },
         "state_changed_before_execution"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        freshLink();
        publishedPanel();
        // Keeps the controller alive after the manager's map is cleared, unless a case resets it.
        std::shared_ptr<WorkspaceController> kept = manager->controllers.at(1);
        const RemotePanel published = device().panels[0];
        const RemoteCommand command = commandFor(published, {published.items[0].id}, RemoteAction::activate);
        relay->report(RemoteRelayEvent::received(command));
        // The command has been received but the executor has not run since, so the change lands
        // between its receipt and its execution.
        c.change(*this, kept);
        executor.advance(0.3);
        ASSERT_FALSE(delivered().empty());
        // An acceptance may have been delivered earlier, so the last result is the one compared.
        EXPECT_EQ(delivered().back(), CommandResult::rejected(command.commandID, c.code));
    }
}

TEST_F(CommandLinkTest, CommandsArrivingTogetherShareOneRebuildAndThoseRefusedByTheirFormCostNone) {
    publishedPanel();
    const RemotePanel published = device().panels[0];
    // A bounded flood as the relay delivers it: each command in a turn of its own, all queued before the first runs.
    constexpr int flood = 200;
    const auto deliver = [&](const RemoteCommand& command) {
        // The command is copied into the posted function, because it runs later, when the caller's
        // temporary is gone.
        MainExecutor::current().post([this, command] { relay->report(RemoteRelayEvent::received(command)); });
    };
    int rebuilds = publisher->rebuildCount();
    for (int n = 0; n < flood; ++n) deliver(commandFor(published, {published.items[0].id}, RemoteAction::activate));
    // Runs all queued turns without moving the clock, so rebuilds that wait for time to pass do
    // not enter the count.
    executor.runUntilIdle();
    // One for the flood, one more as the accepted command starts on its panel; the rest were refused as busy.
    EXPECT_EQ(publisher->rebuildCount() - rebuilds, 2);
    // Lets the accepted command finish and the results go out, so that neither adds to the second
    // count.
    executor.advance(0.5);

    rebuilds = publisher->rebuildCount();
    for (int n = 0; n < flood; ++n) {
        RemoteCommand expired = commandFor(published, {published.items[0].id}, RemoteAction::activate);
        // Time 0 is long past, so the command can be refused from its own content, without looking
        // at the panel.
        expired.expiresAt = 0;
        RemoteCommand crowded = commandFor(published, std::vector<std::string>(65, published.items[0].id),
                                           RemoteAction::activate);
        deliver(expired);
        deliver(crowded);
    }
    executor.runUntilIdle();
    // Not one of the 400 commands caused a rebuild, so a flood of malformed commands stays cheap.
    EXPECT_EQ(publisher->rebuildCount(), rebuilds);
    executor.advance(0.2);
    const auto results = delivered();
    const auto refusedWith = [&](const char* code) {
        return std::count_if(results.begin(), results.end(), [&](const CommandResult& r) { return r.code == code; });
    };
    // Every command has its own random id, so no result replaces another in the outbox and all 200
    // of each kind arrive.
    EXPECT_EQ(refusedWith("expired"), flood);
    EXPECT_EQ(refusedWith("invalid_items"), flood);
}

TEST_F(CommandLinkTest, OnceASignOutIsAskedOnlyTheRunningCommandFinishes) {
    publishedPanel();
    const RemotePanel published = device().panels[0];
    const RemoteCommand running = commandFor(published, {published.items[0].id}, RemoteAction::activate);
    relay->report(RemoteRelayEvent::received(running));
    ASSERT_TRUE(publisher->commandInFlight());
    // Called while the command is in flight: it closes the door to new commands without cancelling
    // the running one.
    publisher->refuseNewCommands(true);

    const RemoteCommand during = commandFor(published, {published.items[0].id}, RemoteAction::activate);
    relay->report(RemoteRelayEvent::received(during));
    relay->report(RemoteRelayEvent::received(running));  // a repeat is still answered from the journal
    executor.advance(0.3);
    EXPECT_FALSE(publisher->commandInFlight());
    // Made from the panel as it is now, so the refusal cannot come from an outdated revision.
    const RemoteCommand after = commandFor(device().panels[0], {published.items[0].id}, RemoteAction::activate);
    relay->report(RemoteRelayEvent::received(after));
    EXPECT_FALSE(publisher->commandInFlight()) << "nothing new runs";
    executor.advance(0.3);
    const auto results = delivered();
    // Gathers the results by command, since the running one may have several: an acceptance, its
    // end and the answer to the repeat.
    const auto resultOf = [&](const RemoteCommand& command) {
        std::vector<CommandResult> found;
        for (const auto& result : results)
            if (result.commandID == command.commandID) found.push_back(result);
        return found;
    };
    EXPECT_EQ(resultOf(during),
              std::vector<CommandResult>{CommandResult::rejected(during.commandID, "workspace_unavailable")});
    EXPECT_EQ(resultOf(after),
              std::vector<CommandResult>{CommandResult::rejected(after.commandID, "workspace_unavailable")});
    ASSERT_FALSE(resultOf(running).empty());
    // The running command reached its ordinary end for an inert panel, not the
    // `workspace_unavailable` given to the new ones.
    EXPECT_EQ(resultOf(running).back(), CommandResult::rejected(running.commandID, "target_changed"));

    // Signed in again before the link stopped: commands are taken again.
    publisher->refuseNewCommands(false);
    // A new command with its own id; sending an earlier one again would bring back its recorded
    // refusal.
    const RemoteCommand again = commandFor(device().panels[0], {published.items[0].id}, RemoteAction::activate);
    relay->report(RemoteRelayEvent::received(again));
    EXPECT_TRUE(publisher->commandInFlight());
    // Lets the command finish before the fixture is torn down.
    executor.advance(0.3);
}

}  // namespace
}  // namespace zorlan
