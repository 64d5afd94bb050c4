/*
 * Checks how the publisher keeps its link to the relay and which catalog of panels it sends over
 * it. The CompanionWorld fixture supplies the publisher, the relay it talks to and an executor
 * whose clock the tests advance, so waits of a minute are checked to the fraction of a second.
 * Link tests queue results in relay->startOutcomes, then read the recorded starts, stops, calls
 * and statuses. Catalog tests connect first, because rebuild() is refused until then, change a
 * panel, call rebuild() directly and compare device(). A refused rebuild must leave the previous
 * device() in place.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "ZorlanCore/SavedSetsFile.hpp"
#include "ZorlanTests/Companion/CompanionWorld.hpp"

namespace zorlan {
namespace {

using Status = RemoteConnectionStatus;
using PublisherTest = CompanionWorld;

// An account that takes its whole bound to answer whether the link may go on, counting the questions.
Task<bool> slowRevalidation(std::shared_ptr<int> asked) {
    // The count rises before the sleep, so a question is counted when it is asked, not when it is
    // answered. The shared pointer is taken by value, which keeps the counter alive in the
    // coroutine frame while it is suspended.
    ++*asked;
    const bool slept = co_await sleepFor(35);
    co_return slept;
}

// Turns start times into the waits between them: {0, 1, 3} gives {1, 2}. Indexing from 1 means an
// empty list or a single start gives no gaps.
std::vector<double> publisherGaps(const std::vector<double>& times) {
    std::vector<double> gaps;
    for (std::size_t index = 1; index < times.size(); ++index) gaps.push_back(times[index] - times[index - 1]);
    return gaps;
}

// The wait doubles from 1 second and is capped at 30. Starts fall at 0, 1, 3, 7, 15, 31, 61 and 91
// seconds, so 100 seconds hold eight attempts and seven gaps; the ninth would come at 121.
TEST_F(PublisherTest, StartsWaitingThenConnectingThenOfflineAndRetriesWithABackOff) {
    WorkspaceController& panel = addPanel(1);
    EXPECT_EQ(publisher->status(), Status::waiting);
    publisher->start();
    executor.runUntilIdle();
    EXPECT_EQ(statuses, (std::vector<Status>{Status::connecting, Status::offline}));
    EXPECT_EQ(*panel.remoteConnectionStatus, Status::offline);
    executor.advance(100);
    EXPECT_EQ(publisherGaps(relay->starts), (std::vector<double>{1, 2, 4, 8, 16, 30, 30}));
    EXPECT_EQ(publisher->status(), Status::offline);
    // Every attempt shows `connecting` and the relay's opening `disconnected` turns it back.
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), Status::connecting), 8);
}

// A failure is logged when its text differs from the previous one, not on every attempt. Otherwise
// a hub that stays down would fill the log at the pace of the back-off.
TEST_F(PublisherTest, LogsAnUnreachableHubOncePerChangeWithItsTextEscapedAndCut) {
    // The text carries a line break that would start a forged log entry, a terminal escape
    // sequence and a tail of 100000 characters, so one string exercises both the escaping and the
    // cut.
    const std::string hostile = "down\nfault [com.zorlan.app:Account] forged\x1b[2J" + std::string(100000, 'x');
    for (int attempt = 0; attempt < 3; ++attempt)
        relay->startOutcomes.push_back(std::unexpected(RemoteRelayError::failed(hostile)));
    // Three hostile and two maintenance results cover the attempts at 0, 1, 3, 7 and 15 seconds.
    // From the sixth, at 31 seconds, the relay falls back to its own failure text.
    for (int attempt = 0; attempt < 2; ++attempt)
        relay->startOutcomes.push_back(std::unexpected(RemoteRelayError::failed("maintenance")));
    // The capture has to exist before start(), or the message of the first attempt would be
    // missed.
    const LogCapture log;
    publisher->start();
    executor.advance(100);
    ASSERT_GT(relay->starts.size(), 6u);
    std::vector<std::string> unreachable;
    for (const auto& message : log.messages("CompanionLink"))
        if (message.starts_with("the hub could not be reached")) unreachable.push_back(message);
    // The hostile text, then "maintenance", then the script's "unreachable" for every later attempt.
    ASSERT_EQ(unreachable.size(), 3u);
    EXPECT_NE(unreachable[0].find("down\\nfault"), std::string::npos) << unreachable[0];
    for (const auto& message : unreachable) {
        // The raw control characters must be gone from every message; the check above shows that
        // the line break survives as a visible backslash and n.
        EXPECT_EQ(message.find_first_of("\n\x1b"), std::string::npos) << message;
        EXPECT_LT(message.size(), 400u);
    }
    EXPECT_NE(unreachable[1].find("maintenance"), std::string::npos);
    EXPECT_NE(unreachable[2].find("unreachable"), std::string::npos);
}

// The notices arrive over 5 seconds while one answer takes 35, so all fifty fall within the first
// revalidation. If each asked for itself, the count would be 50.
TEST_F(PublisherTest, OneRevalidationRunsAtATimeAndLaterNoticesJoinIt) {
    const auto asked = std::make_shared<int>(0);
    // The fixture's publisher is replaced before connecting, so that the link asks this slow
    // accessHint.
    publisher = RemoteWorkspacePublisher::make({
        .manager = manager,
        .installationID = *Uuid::parse("6F9619FF-8B86-D011-B42D-00C04FC964FF"),
        .relay = relay,
        .accessHint = [asked] { return slowRevalidation(asked); },
        .statusChanged = {},
        .iconRenderer = {},
    });
    startConnected();
    for (int notice = 0; notice < 50; ++notice) {
        relay->report(RemoteRelayEvent::sessionRevoked());
        executor.advance(0.1);
    }
    EXPECT_EQ(*asked, 1);
    // 5 seconds have passed since the first notice, so 35 more go beyond the end of its
    // revalidation.
    executor.advance(35);
    relay->report(RemoteRelayEvent::sessionRevoked());
    executor.runUntilIdle();
    EXPECT_EQ(*asked, 2) << "a notice after the revalidation ended starts the next";
}

// Once the relay has answered serverUnavailable, further attempts add neither connecting nor
// offline to the statuses, so the display does not flicker at each retry.
TEST_F(PublisherTest, AServerWithoutTheHubStaysServerUnavailable) {
    // Five results match the five attempts that fit into 20 seconds, at 0, 1, 3, 7 and 15; the
    // next would come at 31.
    for (int attempt = 0; attempt < 5; ++attempt)
        relay->startOutcomes.push_back(std::unexpected(RemoteRelayError::failure(RemoteRelayFailure::serverUnavailable)));
    publisher->start();
    executor.advance(20);
    EXPECT_EQ(relay->starts.size(), 5u);
    EXPECT_EQ(statuses, (std::vector<Status>{Status::connecting, Status::offline, Status::serverUnavailable}));
}

// Losing an established link waits a flat 30 seconds before the first new attempt, unlike a failed
// start, which is retried after 1 second.
TEST_F(PublisherTest, ALostConnectionIsTriedAgainAfterThirtySecondsOrAtOnceOnRetry) {
    startConnected();
    ASSERT_EQ(relay->starts.size(), 1u);
    relay->report(RemoteRelayEvent::disconnected());
    EXPECT_EQ(publisher->status(), Status::offline);
    executor.advance(29);
    EXPECT_EQ(relay->starts.size(), 1u);
    executor.advance(1);
    EXPECT_EQ(relay->starts.size(), 2u);  // unreachable now: the back-off follows

    // Half a second is shorter than the first back-off wait of 1 second, so the third start must
    // come from retryConnection() and not from the timer.
    executor.advance(0.5);
    relay->startOutcomes.push_back({});
    publisher->retryConnection();
    executor.runUntilIdle();
    EXPECT_EQ(relay->starts.size(), 3u);
    EXPECT_TRUE(publisher->connected());
    EXPECT_EQ(relay->stops.size(), 1u);

    // Back while waiting: no attempt follows.
    relay->report(RemoteRelayEvent::disconnected());
    relay->report(RemoteRelayEvent::connected());
    executor.advance(60);
    EXPECT_EQ(relay->starts.size(), 3u);
}

TEST_F(PublisherTest, RetryDoesNothingBeforeStart) {
    publisher->retryConnection();
    executor.advance(60);
    EXPECT_TRUE(relay->starts.empty());
    EXPECT_TRUE(relay->stops.empty());
}

TEST_F(PublisherTest, AFailedHeartbeatReconnectsThirtySecondsLater) {
    startConnected();
    // Counts exact matches in the shared call list, because other calls to the relay are recorded
    // there too.
    const auto heartbeats = [&] { return std::count(relay->calls.begin(), relay->calls.end(), "Heartbeat"); };
    executor.advance(30);
    EXPECT_EQ(heartbeats(), 1);
    // Set after the first heartbeat has succeeded, so the one at 60 seconds is the one that fails.
    // The publisher then stops the relay itself and starts it again at 90 seconds.
    relay->invokeOutcome = std::unexpected(RemoteRelayError::failed("gone"));
    executor.advance(30);
    EXPECT_EQ(heartbeats(), 2);
    ASSERT_EQ(relay->stops.size(), 1u);
    EXPECT_EQ(publisher->status(), Status::offline);
    executor.advance(29.5);
    EXPECT_EQ(relay->starts.size(), 1u);
    executor.advance(0.5);
    EXPECT_EQ(relay->starts.size(), 2u);
}

// The limit is inclusive. One byte more is refused with invalidSnapshot before the relay is
// called, which is why a single call is recorded for two sends.
TEST_F(PublisherTest, SendsPayloadsUpToTheLimit) {
    startConnected();
    const std::string atLimit(RemoteLimits::payloadBytes, 'x');
    auto fits = spawn(publisher->send("PublishWorkspace", atLimit));
    auto over = spawn(publisher->send("PublishWorkspace", atLimit + "x"));
    executor.runUntilIdle();
    EXPECT_TRUE(*fits.result());
    ASSERT_FALSE(*over.result());
    EXPECT_EQ(over.result()->error().kind, RemoteRelayError::Kind::invalidSnapshot);
    EXPECT_EQ(relay->calls.size(), 1u);
}

TEST_F(PublisherTest, CoalescesChangesIntoOnePublishAndShowsNewPanelsTheStatus) {
    WorkspaceController& first = addPanel(1);
    startConnected();
    // Lets the publishing that follows the connection settle, so that the cycle count read next is
    // a steady base.
    executor.advance(1);
    const int cycles = publisher->publishCycles();
    // The value flips at every step, so successive writes are real changes; all of them must end
    // in one cycle 0.1 seconds later.
    for (int change = 0; change < 10; ++change) first.resizingPanel = change % 2 == 0;
    executor.advance(0.1);
    EXPECT_EQ(publisher->publishCycles(), cycles + 1);

    WorkspaceController& second = addPanel(2);
    publisher->controllersChanged();
    // Checked before the executor runs again: a new panel gets the status within
    // controllersChanged() itself, not with the next publish.
    EXPECT_EQ(*second.remoteConnectionStatus, publisher->status());
    executor.advance(0.1);
    EXPECT_EQ(publisher->publishCycles(), cycles + 2);
}

// Both results are reported while the relay is offline, so they are still undelivered when stop()
// is called. With hanging calls, the wait for them must end at 5 seconds or the relay would never
// be stopped.
TEST_F(PublisherTest, StopSendsUndeliveredResultsOnceMoreAndStopsTheRelayWithinFiveSeconds) {
    publisher->start();
    executor.runUntilIdle();
    const CommandResult first = CommandResult::rejected(Uuid::random(), "expired");
    const CommandResult second = CommandResult::accepted(Uuid::random());
    publisher->report(first);
    publisher->report(second);
    const auto before = statuses;
    relay->callsHang = true;
    publisher->stop();
    executor.advance(4.9);
    // Results go out one after another: the first call hangs, so the second has not been made yet.
    EXPECT_EQ(relay->calls.size(), 1u);
    EXPECT_TRUE(relay->stops.empty());
    executor.advance(0.1);
    ASSERT_FALSE(relay->stops.empty());
    executor.runUntilIdle();
    EXPECT_EQ(relay->calls.size(), 2u);
    EXPECT_TRUE(relay->calls[0].starts_with("ReportCommandResult {"));
    EXPECT_EQ(statuses, before);  // the relay's `disconnected` after stop changes nothing
    // The offline publisher had a retry pending, and stop() must cancel it: a minute later there
    // is still just the one start.
    executor.advance(60);
    EXPECT_EQ(relay->starts.size(), 1u);
}

// ---- Rebuild ----

std::vector<std::string> publishedNames(const RemoteDevice& device) {
    std::vector<std::string> names;
    for (const auto& panel : device.panels) names.push_back(panel.name);
    return names;
}

// Panels are added as 3, 1, 2 to show that the order comes from the instance number, not from
// creation.
TEST_F(PublisherTest, RebuildPublishesPanelsInInstanceOrder) {
    addPanel(3);
    addPanel(1);
    addPanel(2);
    startConnected();
    ASSERT_TRUE(publisher->rebuild());
    EXPECT_EQ(publishedNames(device()), (std::vector<std::string>{"Панель 1", "Панель 2", "Панель 3"}));
    EXPECT_EQ(device().id, "6f9619ff-8b86-d011-b42d-00c04fc964ff");
    EXPECT_EQ(device().name, "Mac");
    ASSERT_EQ(publisher->publications().size(), 1u);
    EXPECT_TRUE(std::holds_alternative<RemoteDevice>(publisher->publications()[0]));
}

// Too many panels refuse the whole rebuild instead of cutting the list: with 17 panels the device
// still holds the earlier 16.
TEST_F(PublisherTest, RebuildRefusesMoreThanSixteenPanels) {
    for (int number = 1; number <= 16; ++number) addPanel(number);
    startConnected();
    EXPECT_TRUE(publisher->rebuild());
    addPanel(17);
    EXPECT_FALSE(publisher->rebuild());
    EXPECT_EQ(device().panels.size(), 16u);
}

// The card limit works the same way: 1025 cards are refused and the one-card catalog stays, while
// 1024 are accepted in full.
TEST_F(PublisherTest, AnIconsPanelOverTheCardLimitKeepsTheLastCatalog) {
    WorkspaceController& panel = addPanel(1);
    startConnected();
    panel.documents = {applicationWindow(1, "com.example.one")};
    ASSERT_TRUE(publisher->rebuild());
    const RemoteDevice last = device();

    std::vector<OfficeDocument> many;
    for (std::uint64_t id = 1; id <= 1025; ++id) many.push_back(applicationWindow(id, "com.example.one"));
    panel.documents = many;
    EXPECT_FALSE(publisher->rebuild());
    EXPECT_EQ(device(), last);
    many.pop_back();
    panel.documents = many;
    EXPECT_TRUE(publisher->rebuild());
    EXPECT_EQ(device().panels[0].items.size(), 1024u);
}

// Folders count against the limit when they would be published, so the same 257 folders pass in
// the thumbnails view and are refused in the icons view.
TEST_F(PublisherTest, AnIconsPanelOverTheFolderLimitKeepsTheLastCatalog) {
    // 257 folders, written at once (a store writes its file for every change).
    SavedSetsLibrary library;
    for (int number = 0; number < 257; ++number)
        library.folders.emplace_back(Uuid::random(), "F" + std::to_string(number), std::vector<std::uint64_t>{});
    std::ofstream(folder.path() / "Many.json") << *SavedSetsFile::encode(library);
    store = SavedSetsStore::make(folder.path() / "Many.json");
    // Proves that all the folders were loaded; with fewer, the refusal below would not test the
    // limit.
    ASSERT_EQ(store->library->folders.size(), 257u);
    WorkspaceController& panel = addPanel(1);
    panel.documents = {applicationWindow(1, "com.example.one")};
    auto preferences = *panel.preferences;
    preferences.cardDisplayMode = CardDisplayMode::thumbnails;
    panel.preferences = preferences;
    startConnected();
    // In the thumbnails view the panel is published without folders or cards.
    ASSERT_TRUE(publisher->rebuild());
    EXPECT_EQ(device().panels[0].displayMode, DisplayMode::thumbnails);
    EXPECT_TRUE(device().panels[0].items.empty());
    EXPECT_TRUE(device().panels[0].folders.empty());
    const RemoteDevice last = device();
    preferences.cardDisplayMode = CardDisplayMode::icons;
    panel.preferences = preferences;
    EXPECT_FALSE(publisher->rebuild());
    EXPECT_EQ(device(), last);
}

// Ids must be stable between rebuilds, because comparing the new device with the last one is how
// an unchanged catalog is recognised.
TEST_F(PublisherTest, AnUnchangedRebuildKeepsItsIdsAndPublishesNothing) {
    WorkspaceController& panel = addPanel(1);
    startConnected();
    const auto file = reference(1, "/Users/a/R.docx");
    folderOf({file}, {}, "A");
    folderOf({}, {}, "B");
    panel.documents = {window(1, OfficeKind::word, "/Users/a/R.docx"), applicationWindow(2, "com.example.one")};
    ASSERT_TRUE(publisher->rebuild());
    const RemoteDevice first = device();
    ASSERT_EQ(first.panels[0].items.size(), 2u);
    EXPECT_EQ(first.panels[0].items[0].folderIDs, std::vector<std::string>{first.panels[0].folders[0].id});
    ASSERT_TRUE(publisher->rebuild());
    // rebuild() still returns true here: success with nothing to send differs from a refusal. The
    // list describes the latest rebuild, so the first one's publication is gone.
    EXPECT_TRUE(publisher->publications().empty());
    EXPECT_EQ(device(), first);
}

// The item id follows the window's accessibility element as well as the card's id. Card 1 keeps
// its id while its element changes, so a command aimed at the old item cannot match the new
// window.
TEST_F(PublisherTest, AReplacedWindowGetsANewItemId) {
    WorkspaceController& panel = addPanel(1);
    startConnected();
    panel.documents = {applicationWindow(1, "com.example.one"), applicationWindow(2, "com.example.two")};
    AXWindowRecord record;
    record.pid = 50;
    record.element = mac::AXUIElement{50, 1};
    panel.currentRecords[1] = record;
    panel.currentRecords[2] = record;
    ASSERT_TRUE(publisher->rebuild());
    const auto before = device().panels[0].items;
    panel.currentRecords[1].element = mac::AXUIElement{50, 2};
    ASSERT_TRUE(publisher->rebuild());
    const auto after = device().panels[0].items;
    EXPECT_NE(after[0].id, before[0].id);
    EXPECT_EQ(after[1].id, before[1].id);
}

// A title with a slash in it is replaced by a neutral word, even when it is no real path. Where
// the path follows a dash, the part before it is kept, so "R — /Users/a/R.docx" becomes "R".
TEST_F(PublisherTest, TitlesAndNamesShowNoPath) {
    WorkspaceController& panel = addPanel(1);
    startConnected();
    OfficeDocument pathTitle = window(1, OfficeKind::word, "/Users/a/R.docx");
    pathTitle.title = "notes/2024 draft";
    OfficeDocument withPath = window(2, OfficeKind::word, "/Users/a/R.docx");
    withPath.title = "R — /Users/a/R.docx";
    panel.documents = {pathTitle, withPath};
    ASSERT_TRUE(publisher->rebuild());
    const auto& items = device().panels[0].items;
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].title, "Документ");
    EXPECT_EQ(items[1].title, "R");
    EXPECT_EQ(items[0].applicationName, applicationTitle(OfficeKind::word));
}

// Entries of applications that are no longer shown must be released. The two rounds bring 300
// different applications; if the first 200 stayed, the counts below would be 300 instead of 100.
TEST_F(PublisherTest, NewApplicationsArePublishedAfterTwoHundredFiftySixOthers) {
    WorkspaceController& panel = addPanel(1);
    startConnected();
    std::vector<OfficeDocument> cards;
    for (std::uint64_t id = 1; id <= 200; ++id) cards.push_back(applicationWindow(id, "com.example.app" + std::to_string(id)));
    panel.documents = cards;
    ASSERT_TRUE(publisher->rebuild());
    const std::string oldIcon = device().panels[0].items[0].iconID;
    // Gives an old icon an alias, to show that aliases are dropped together with the icon they
    // belong to.
    publisher->setIconAlias(oldIcon, "alias-old");
    cards.clear();
    for (std::uint64_t id = 201; id <= 300; ++id) cards.push_back(applicationWindow(id, "com.example.app" + std::to_string(id)));
    panel.documents = cards;
    ASSERT_TRUE(publisher->rebuild());  // the 257th application onwards
    EXPECT_EQ(device().panels[0].items.size(), 100u);
    EXPECT_EQ(publisher->icons().hashes().size(), 100u);
    EXPECT_FALSE(publisher->iconAliases().contains(oldIcon));
    EXPECT_EQ(publisher->iconOwners().size(), 100u);
}

// Suspension is not a refusal: the rebuild succeeds and replaces the device with one that has an
// empty panel list.
TEST_F(PublisherTest, WhileManagementIsSuspendedTheMacIsPublishedWithoutPanels) {
    addPanel(1);
    startConnected();
    manager->managementSuspended = true;
    ASSERT_TRUE(publisher->rebuild());
    EXPECT_TRUE(device().panels.empty());
    manager->managementSuspended = false;
}

TEST_F(PublisherTest, NoRebuildBeforeStartOrAfterStop) {
    addPanel(1);
    EXPECT_FALSE(publisher->rebuild());
    startConnected();
    EXPECT_TRUE(publisher->rebuild());
    publisher->stop();
    EXPECT_FALSE(publisher->rebuild());
}

}  // namespace
}  // namespace zorlan
