/*
 * Runs the companion's commands against a running panel over simulated windows and checks the
 * reports and the final result. One group resolves cards from the panel's catalogue and calls
 * performRemote directly; another sends a command through a publisher and a scripted relay, where
 * repeated arrivals matter. Further groups call remoteOpen and remoteSaveReference for single
 * cards, or let an opening wait behind a dialog. Targets are resolved before the command starts,
 * so a test can change the desktop in between and see whether the command notices. Interim reports
 * arrive through a callback and the final result through the task, while the tests move the
 * virtual clock.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ZorlanTests/Companion/CompanionWorld.hpp"
#include "ZorlanTests/Opening/SavedSetDocumentFixture.hpp"
#include "ZorlanTests/Panel/WorkspaceClosingFixture.hpp"
#include "ZorlanFoundation/ScriptedFileServices.hpp"
#include "ZorlanTests/Panel/WorldManager.hpp"
#include "ZorlanTests/SavedSets/SavedCardWorld.hpp"

namespace zorlan {
namespace {

std::vector<std::uint64_t> pinnedIDs(const SavedSetsLibrary& library) {
    // A library without a pins record gives an empty list, so callers can compare sizes and
    // contents without checking for it.
    return library.pins ? library.pins->fileIDs : std::vector<std::uint64_t>{};
}

// Excel's windows 7 and 8 and Numbers' window 9 as cards of a running panel, published to the companion.
class RemoteCommandWorld : public ClosingWorld {
public:
    // Maps a window number to the ID of its card. Asking at() for a window that was not tracked
    // throws.
    std::map<std::uint32_t, std::uint64_t> ids;
    // Reports made while a command still runs, in order. The final result is not among them; it
    // comes from the task.
    std::vector<CommandResult> interim;
    // Read through a lambda each time the command asks, so a change made after the start still
    // counts.
    bool mayAct = true;

    void SetUp() override {
        ClosingWorld::SetUp();
        addDocument(7, 20, "A.xlsx", "/Users/anna/A.xlsx");
        addDocument(8, 20, "B.xlsx", "/Users/anna/B.xlsx");
        addDocument(9, 70, "C.numbers", "/Users/anna/C.numbers");
        ids = track();
    }

    double wallNow() { return executor.virtualClock().wallClock(); }

    // The published target of a window's card, under the item id "item<window>".
    WorkspaceController::RemoteTarget target(std::uint32_t window) {
        for (const auto& entry : instance->remoteCatalog())
            if (entry.target.card.id == ids.at(window)) return {"item" + std::to_string(window), entry.target};
        // ADD_FAILURE marks the test as failed but does not end it, so an empty target is returned
        // and the caller goes on.
        ADD_FAILURE() << "window " << window << " is not published";
        return {};
    }

    // Builds a command whose item IDs follow the same naming as target(): window 7 becomes
    // "item7". The two must agree, as the command is matched to its targets by these IDs.
    RemoteCommand command(RemoteAction action, const std::vector<std::uint32_t>& windows) {
        RemoteCommand made;
        made.commandID = Uuid::random();
        made.panelID = "panel";
        for (const auto window : windows) made.itemIDs.push_back("item" + std::to_string(window));
        made.action = action;
        // The cast drops the fraction: at a wall clock of 1000.7 the command expires at 1060, a
        // little under 60 s away.
        made.expiresAt = static_cast<std::int64_t>(wallNow()) + 60;
        return made;
    }

    // Starts the command; the clock runs only as the test moves it.
    Task<CommandResult> start(const RemoteCommand& made, std::vector<WorkspaceController::RemoteTarget> targets,
                              std::optional<Uuid> destination = std::nullopt) {
        return spawn(instance->performRemote(made, std::move(targets), destination, [this] { return mayAct; },
                                             [this](const CommandResult& result) { interim.push_back(result); }));
    }

    // Runs the command to its end in small steps.
    CommandResult run(const RemoteCommand& made, std::vector<WorkspaceController::RemoteTarget> targets,
                      const std::function<void()>& meanwhile = {}) {
        auto task = start(made, std::move(targets));
        // A first small step lets the command begin before `meanwhile` changes anything, so the
        // change meets a command that is already running.
        executor.advance(0.05);
        if (meanwhile) meanwhile();
        // Bounded at 20000 steps of 0.05 s, which is 1000 virtual seconds, so a command that hangs
        // fails the test and does not loop for ever.
        for (int step = 0; step < 20000 && !task.isFinished(); ++step) executor.advance(0.05);
        EXPECT_TRUE(task.isFinished());
        // An unfinished task has no result to read; the empty one returned instead goes with the
        // failure recorded above.
        return task.result() ? *task.result() : CommandResult{};
    }

    static CommandResult expected(const RemoteCommand& made, CommandStatus status, std::optional<std::string> code,
                                  std::vector<std::string> completed = {}) {
        return {made.commandID, status, std::move(code), std::move(completed)};
    }
};

TEST_F(RemoteCommandWorld, ACommandWhoseCardsNoLongerHoldDoesNothing) {
    // Each row breaks one condition that the command checks before it acts, and all must end with
    // the same code. `items` are named in the command and `resolved` are those handed over as
    // targets; they differ in the row with three items.
    const struct {
        const char* name;
        std::vector<std::uint32_t> items;
        std::vector<std::uint32_t> resolved;
        std::function<void(RemoteCommandWorld&, RemoteCommand&)> change;
    } cases[] = {
        {"expired when it runs", {7}, {7},
         [](RemoteCommandWorld& t, RemoteCommand& c) { c.expiresAt = static_cast<std::int64_t>(t.wallNow()); }},
        {"three items, two of them resolved", {7, 8, 9}, {7, 9}, {}},
        {"the window was made anew", {7}, {7},
         [](RemoteCommandWorld& t, RemoteCommand&) {
             // The window stays in the simulation and just its role can no longer be read, so
             // exists(7) still holds at the end of the row.
             t.sim.window(7).attributeErrors["AXRole"] = mac::AXError::invalidUIElement;
         }},
        {"the link no longer lets it act", {7}, {7}, [](RemoteCommandWorld& t, RemoteCommand&) { t.mayAct = false; }},
        {"the panel shows thumbnails", {7}, {7},
         [](RemoteCommandWorld& t, RemoteCommand&) {
             t.instance->preferences.modify([](WorkspacePreferences& p) { p.cardDisplayMode = CardDisplayMode::thumbnails; });
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RemoteCommand made = command(RemoteAction::closeWithoutSaving, c.items);
        std::vector<WorkspaceController::RemoteTarget> targets;
        // Targets are taken while the panel still publishes its cards; the change comes
        // afterwards. In the other order the thumbnail row, for one, would test the catalogue and
        // not the command.
        for (const auto window : c.resolved) targets.push_back(target(window));
        if (c.change) c.change(*this, made);
        EXPECT_EQ(run(made, targets), expected(made, CommandStatus::rejected, "target_changed"));
        EXPECT_TRUE(exists(7) && exists(8) && exists(9));
        // An empty journal shows that no closing was even tried, which the windows' survival alone
        // would not prove.
        EXPECT_TRUE(journal->empty());
        EXPECT_TRUE(interim.empty());
        // The rows share one panel, so each change is undone here whether or not this row made it.
        mayAct = true;
        sim.window(7).attributeErrors.clear();
        instance->preferences.modify([](WorkspacePreferences& p) { p.cardDisplayMode = CardDisplayMode::icons; });
    }
}

TEST_F(RemoteCommandWorld, BothCardsClosedCompletesWithoutAskingForTheMac) {
    const RemoteCommand made = command(RemoteAction::saveAndClose, {7, 8});
    // The completed IDs are expected in the order of the command's items.
    EXPECT_EQ(run(made, {target(7), target(8)}), expected(made, CommandStatus::completed, std::nullopt, {"item7", "item8"}));
    EXPECT_TRUE(interim.empty());
    EXPECT_FALSE(exists(7) || exists(8));
}

TEST_F(RemoteCommandWorld, ASavePromptIsReportedAndAnAnswerWithinTheWaitCompletes) {
    // Makes the closing slow enough that the batch is still busy when the sheet is added 0.2 s in.
    stepTime = 2.0;
    // Card 8's close is scripted to fail, as it would with a prompt left on screen, so the command
    // goes on to wait for the user.
    failures[OfficeKind::excel][ids.at(8)] = SaveCloseError::of(SaveCloseFailure::closeFailed);
    const RemoteCommand made = command(RemoteAction::saveAndClose, {7, 8});
    auto task = start(made, {target(7), target(8)});
    executor.advance(0.2);
    sim.addChild(8, "AXSheet");
    const double shown = wallNow();
    double reported = 0;
    // Steps of 0.05 s keep `reported` at most one step behind the true time of the report. The
    // limit of 1.1 s below is measured from the moment the sheet was added.
    for (int step = 0; step < 400 && interim.empty(); ++step) {
        executor.advance(0.05);
        reported = wallNow();
    }
    ASSERT_EQ(interim.size(), 1u);
    EXPECT_EQ(interim[0], expected(made, CommandStatus::needsMac, "editor_dialog"));
    EXPECT_LE(reported - shown, 1.1);

    for (int step = 0; step < 400 && interim.size() < 2; ++step) executor.advance(0.05);
    ASSERT_EQ(interim.size(), 2u);
    // The same need is reported again once item7 is closed, so the companion learns of progress
    // while the prompt is still open.
    EXPECT_EQ(interim[1], expected(made, CommandStatus::needsMac, "editor_dialog", {"item7"}));
    EXPECT_FALSE(task.isFinished());

    // Well inside the 120 s that the wait may last, so the command must still be open.
    executor.advance(30);
    EXPECT_FALSE(task.isFinished());
    // The user saves: the window goes.
    sim.window(8).attributeErrors["AXRole"] = mac::AXError::invalidUIElement;
    // The role error set before this makes the element the panel already holds read as gone; the
    // removal takes the window out of the simulation as well.
    sim.removeWindow(8);
    executor.advance(0.6);
    ASSERT_TRUE(task.isFinished());
    // item8 counts as completed although its scripted close failed: a window that vanishes during
    // the wait is taken as closed.
    EXPECT_EQ(*task.result(), expected(made, CommandStatus::completed, std::nullopt, {"item7", "item8"}));
    EXPECT_EQ(interim.size(), 2u);
}

TEST_F(RemoteCommandWorld, APromptLeftOpenOrCancelledEndsTheWait) {
    // The same wait ends in two ways. With the sheet still there at the limit the outcome is
    // unknown; with the sheet gone and the window still open, the document is known to remain and
    // the command is rejected.
    const struct {
        const char* name;
        std::function<void(RemoteCommandWorld&)> user;  // at the Mac, 10 seconds into the wait
        CommandStatus status;
        const char* code;
    } cases[] = {
        {"left open for 120 seconds", [](RemoteCommandWorld&) {}, CommandStatus::unknown, "dialog_outcome_unknown"},
        {"cancelled", [](RemoteCommandWorld& t) { t.sim.window(8).children.clear(); }, CommandStatus::rejected,
         "documents_remain_open"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        interim.clear();
        stepTime = 1.0;
        failures[OfficeKind::excel][ids.at(8)] = SaveCloseError::of(SaveCloseFailure::closeFailed);
        const RemoteCommand made = command(RemoteAction::saveAndClose, {8});
        auto task = start(made, {target(8)});
        // A very short step: long enough for the card to be checked, short enough that the sheet
        // arrives while the closing is under way.
        executor.advance(0.01);
        // The prompt shows once the command has checked its card.
        sim.addChild(8, "AXSheet");
        // The second report is taken as the sign that the wait has begun, so the 10 s below are
        // counted inside it.
        for (int step = 0; step < 100 && interim.size() < 2; ++step) executor.advance(0.05);
        ASSERT_EQ(interim.size(), 2u);
        executor.advance(10);
        c.user(*this);
        // Up to 300 s in steps of 0.1 s, which leaves ample room for the 120 s limit.
        for (int step = 0; step < 3000 && !task.isFinished(); ++step) executor.advance(0.1);
        ASSERT_TRUE(task.isFinished());
        EXPECT_EQ(*task.result(), expected(made, c.status, c.code));
        // Removes the sheet and refreshes the panel, so the next row finds card 8 published and
        // without a prompt.
        sim.window(8).children.clear();
        instance->refresh();
        executor.runUntilIdle();
    }
}

TEST_F(RemoteCommandWorld, AnActivationCountsOnlyOnceThePassesShowTheWindowActive) {
    // In the second row the first window is confirmed and the second disappears before its turn is
    // confirmed. The result is then partial and lists just item7, not a failure of the whole
    // command.
    const struct {
        const char* name;
        std::vector<std::uint32_t> windows;
        std::function<void(RemoteCommandWorld&)> meanwhile;  // 0.05 s in, while the first activation is checked
        CommandStatus status;
        std::optional<std::string> code;
        std::vector<std::string> completed;
    } cases[] = {
        {"one window comes forward", {7}, {}, CommandStatus::completed, std::nullopt, {"item7"}},
        {"the second window closes meanwhile", {7, 8},
         [](RemoteCommandWorld& t) {
             t.sim.window(8).attributeErrors["AXRole"] = mac::AXError::invalidUIElement;
             t.sim.removeWindow(8);
         },
         CommandStatus::partial, "operation_unconfirmed", {"item7"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const RemoteCommand made = command(RemoteAction::activate, c.windows);
        std::vector<WorkspaceController::RemoteTarget> targets;
        for (const auto window : c.windows) targets.push_back(target(window));
        // Wrapped in a lambda because a row may have no `meanwhile`, and calling an empty
        // std::function throws.
        const CommandResult result = run(made, targets, [&] {
            if (c.meanwhile) c.meanwhile(*this);
        });
        EXPECT_EQ(static_cast<int>(result.status), static_cast<int>(c.status));
        EXPECT_EQ(result.code, c.code);
        EXPECT_EQ(result.completedItemIDs, c.completed);
        EXPECT_TRUE(interim.empty());
    }
}

TEST_F(RemoteCommandWorld, ACloseBatchThatNeverStartsIsRejectedAndClosesNothing) {
    const RemoteCommand made = command(RemoteAction::closeWithoutSaving, {7, 8});
    // Resolved while the desktop is still the active one, so the refusal below comes from the
    // batch and not from a missing card.
    const std::vector<WorkspaceController::RemoteTarget> targets{target(7), target(8)};
    // The cards still hold, but the panel's desktop is no longer the active one: the batch refuses to start.
    instance->workspaceActive = false;
    // The code differs from "target_changed": the cards passed their checks and it was the batch
    // that declined.
    EXPECT_EQ(run(made, targets), expected(made, CommandStatus::rejected, "close_unavailable"));
    EXPECT_TRUE(exists(7) && exists(8));
    EXPECT_TRUE(journal->empty());
    EXPECT_TRUE(interim.empty());
    // A batch that did not start must not leave the panel marked as busy closing.
    EXPECT_FALSE(*instance->closingDocuments);
}

TEST_F(RemoteCommandWorld, AMissingAutomationPermissionIsNamed) {
    // This failure is told apart from a failed close: the command ends at once with its own code
    // and does not wait for a prompt.
    failures[OfficeKind::excel][ids.at(8)] = SaveCloseError::of(SaveCloseFailure::permissionRequired);
    const RemoteCommand made = command(RemoteAction::saveAndClose, {8});
    EXPECT_EQ(run(made, {target(8)}), expected(made, CommandStatus::rejected, "automation_permission"));
}

TEST_F(RemoteCommandWorld, NoTargetsCompletesAtOnce) {
    const RemoteCommand made = command(RemoteAction::pin, {});
    // With no items there is nothing to fail, so the result is completed with no code and an empty
    // list.
    EXPECT_EQ(run(made, {}), expected(made, CommandStatus::completed, std::nullopt));
}

TEST_F(RemoteCommandWorld, OnlyTheActionsThatNeedTheDesktopBringTheMinimisedPanelForward) {
    const struct {
        RemoteAction action;
        bool staysMinimised;
    } cases[] = {{RemoteAction::pin, true}, {RemoteAction::activate, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(toString(c.action)));
        // Minimised anew for each row, as the activation brings the panel back.
        instance->panel->miniaturize();
        executor.runUntilIdle();
        ASSERT_TRUE(instance->panel->isMiniaturized());
        const RemoteCommand made = command(c.action, {7});
        const CommandResult result = run(made, {target(7)});
        EXPECT_EQ(instance->panel->isMiniaturized(), c.staysMinimised);
        // The outcome itself is left open here. What matters is that the command was stopped
        // neither by the minimised panel nor by a card that no longer matched.
        EXPECT_NE(result.code, std::optional<std::string>("workspace_unavailable"));
        EXPECT_NE(result.code, std::optional<std::string>("target_changed"));
        instance->panel->deminiaturize();
        executor.runUntilIdle();
    }
}

// The running panel behind a link over a scripted hub.
class RemoteLinkedPanelTest : public RemoteCommandWorld {
public:
    ScopedStandardDefaults linkedDefaults;
    std::shared_ptr<testing::RecordingFinderRouter> linkedRouter = std::make_shared<testing::RecordingFinderRouter>();
    std::shared_ptr<WorkspaceManager> linkedManager;
    std::shared_ptr<ScriptedRelay> linkedRelay = std::make_shared<ScriptedRelay>();
    std::shared_ptr<RemoteWorkspacePublisher> link;

    void SetUp() override {
        RemoteCommandWorld::SetUp();
        linkedManager = managerOver(*this, linkedRouter);
        // The panel of the base fixture is entered in a second manager, and the link publishes
        // what that manager holds.
        linkedManager->controllers[2] = instance;
        link = RemoteWorkspacePublisher::make({
            .manager = linkedManager,
            .installationID = Uuid::random(),
            .relay = linkedRelay,
            .accessHint = []() -> Task<bool> { co_return true; },
            .statusChanged = {},
            .iconRenderer = [](const mac::Image& image) -> std::optional<std::string> { return "png " + image.iconName; },
        });
        // Icon uploads are answered with a fixed string of 64 characters; for other methods this
        // handler returns nullopt.
        linkedRelay->answer = [](const std::string& method)
            -> std::optional<RemoteRelayResult<std::optional<std::string>>> {
            if (method != "UploadIcon") return std::nullopt;
            return RemoteRelayResult<std::optional<std::string>>(std::string(64, 'b'));
        };
        // Queued before start(), so that the first connection succeeds and the panel is published
        // within the 0.2 s below.
        linkedRelay->startOutcomes.push_back({});
        link->start();
        executor.advance(0.2);
    }
    void TearDown() override {
        // The link is stopped first and given time to wind down, then the manager lets go of the
        // panel, and the base fixture goes last. The link works with the panel and the clock, so
        // both must outlast it.
        link->stop();
        executor.advance(10);
        linkedManager->controllers.clear();
        RemoteCommandWorld::TearDown();
    }

    // Finds the ID under which the link published a window's card, by searching each panel's
    // targets. An empty string means that the card is not published.
    std::string itemOf(std::uint32_t window) const {
        for (const auto& [panelID, items] : link->targets())
            for (const auto& [itemID, target] : items)
                if (target.card.id == ids.at(window)) return itemID;
        return {};
    }

    // Reads the answers back from the relay's log, where a call is a method name, a space and its
    // JSON. Other methods and text that does not decode are skipped; repeated answers are kept, in
    // order, so a test can count them.
    std::vector<CommandResult> delivered() const {
        std::vector<CommandResult> results;
        const std::string prefix = "ReportCommandResult ";
        for (const auto& call : linkedRelay->calls)
            if (call.starts_with(prefix))
                if (auto decoded = RemoteJSON::decode(std::string_view(call).substr(prefix.size()), commandResultFromJson))
                    results.push_back(*decoded);
        return results;
    }
};

TEST_F(RemoteLinkedPanelTest, ACommandIsAcceptedAtOnceRunsOnceAndEveryArrivalIsAnswered) {
    ASSERT_EQ(link->status(), RemoteConnectionStatus::online);
    // Keeps the command in flight long enough for the two repeated arrivals below.
    stepTime = 0.5;
    const RemotePanel& published = link->state().device()->panels.at(0);
    RemoteCommand made = command(RemoteAction::saveAndClose, {});
    made.deviceID = link->deviceID();
    made.panelID = published.id;
    made.runtimeEpoch = published.runtimeEpoch;
    // Panel ID, epoch and revision are copied from what was published, so the command refers to
    // the panel as the companion last saw it.
    made.expectedRevision = published.revision;
    made.itemIDs = {itemOf(7), itemOf(8)};
    made.expiresAt = static_cast<std::int64_t>(wallNow()) + 25;
    // Drops the calls made while connecting, so the log holds what follows from this command.
    linkedRelay->calls.clear();

    linkedRelay->report(RemoteRelayEvent::received(made));
    executor.advance(0.11);
    EXPECT_EQ(delivered(), std::vector<CommandResult>{CommandResult::accepted(made.commandID)});
    // The same command arrives twice more while the first is running. Each arrival gets an answer,
    // which makes 1 + 2 = 3 in all, and no second run may begin.
    for (int again = 0; again < 2; ++again) {
        linkedRelay->report(RemoteRelayEvent::received(made));
        executor.advance(0.2);
        EXPECT_TRUE(link->commandInFlight());
    }
    EXPECT_EQ(delivered().size(), 3u);
    // Waits at most 20 s, in 200 steps of 0.1 s, for the command to leave flight.
    for (int step = 0; step < 200 && link->commandInFlight(); ++step) executor.advance(0.1);
    executor.advance(0.2);
    const CommandResult final{made.commandID, CommandStatus::completed, std::nullopt, made.itemIDs};
    EXPECT_EQ(delivered().back(), final);
    // An arrival after the end is answered with the stored final result. The journal count below
    // proves that it closed nothing again: four arrivals, two closings.
    linkedRelay->report(RemoteRelayEvent::received(made));
    executor.advance(0.2);
    EXPECT_EQ(delivered().back(), final);
    // One batch: each window was closed once.
    EXPECT_EQ(std::count_if(journal->begin(), journal->end(),
                            [](const std::string& line) { return line.find("closeSaving") != std::string::npos; }),
              2);
}

// ---- Opening a saved card ----

// A started panel whose folder holds the document folder /Users/a/Docs, which Finder shows.
class RemoteOpenTest : public PanelWorld {
public:
    ScriptedFileServices files;
    // Optional so that onRealDisk() can lift it for a while. Declared after `files`, it is
    // destroyed first and so does not outlive the object it refers to.
    std::optional<ScopedFileServices> installedFiles;
    std::shared_ptr<WorkspaceController> instance;
    SavedFileReference docs;
    Uuid folderID;
    int needsMacCalls = 0;

    void SetUp() override {
        files.addDirectory("/Users/a/Docs");
        sim.addApplication(60, "com.apple.finder", "Finder");
        // Installed before the panel starts, so the panel sees the scripted directory from the
        // beginning.
        installedFiles.emplace(files);
        instance = started();
        docs = SavedFileReference::make(*FileUrl::fromPath("/Users/a/Docs", true), "folders", SavedCardWorld::fileID(4), true).value();
        onRealDisk([&] { folderID = folderOf({docs}); });
    }

    // The saved sets are stored on the real disk; the opening reads the scripted one.
    void onRealDisk(const std::function<void()>& change) {
        // Takes the scripted services out for the length of the change and then installs them anew
        // over the same `files`, whose directories are kept. An opening should not run inside
        // `change`, as it would read the real disk.
        installedFiles.reset();
        change();
        installedFiles.emplace(files);
    }

    // Builds the target by hand, as a card without a window whose ID and saved file ID are both
    // the reference's. The configuration is asked of the panel at each call, so it matches the
    // folder as it stands then.
    RemoteCardTarget target() const {
        OfficeDocument card;
        card.id = docs.id;
        card.kind = OfficeKind::folders;
        card.title = "Docs";
        card.savedFileID = docs.id;
        card.savedOnly = true;
        return {card, folderID, instance->openingConfiguration(docs, folderID), std::nullopt, false};
    }

    Task<WorkspaceController::RemoteOpenOutcome> open(RemoteCardTarget card) {
        // Permission is always granted here, and calls for the user at the Mac are counted, so a
        // test can require that there were none.
        return spawn(instance->remoteOpen(std::move(card), [] { return true; }, [this] { ++needsMacCalls; }));
    }
};

TEST_F(RemoteOpenTest, AFolderShownInFinderIsOpened) {
    auto task = open(target());
    // Runs what is ready without waiting out the opening, so the busy flag is seen while it is up.
    executor.runUntilIdle();
    EXPECT_TRUE(*instance->openingSavedSet);
    executor.advance(5);
    ASSERT_TRUE(task.isFinished());
    EXPECT_EQ(*task.result(), WorkspaceController::RemoteOpenOutcome::opened);
    EXPECT_FALSE(*instance->openingSavedSet);
    EXPECT_EQ(needsMacCalls, 0);

    RemoteCardTarget unconfigured = target();
    // A card without an opening configuration is refused as not opened, although its folder is
    // there and has just been opened.
    unconfigured.configuration.reset();
    auto refused = open(unconfigured);
    executor.advance(1);
    EXPECT_EQ(*refused.result(), WorkspaceController::RemoteOpenOutcome::notOpened);
}

TEST_F(RemoteOpenTest, AnOpeningThatLosesItsFolderOrOutlivesItsLimit) {
    // The order matters: the second row deletes the folder that target() names, so it has to come
    // last.
    const struct {
        const char* name;
        std::function<void(RemoteOpenTest&)> meanwhile;
        double waited;
        WorkspaceController::RemoteOpenOutcome outcome;
    } cases[] = {
        {"over 20 seconds", [](RemoteOpenTest&) {}, 20.5, WorkspaceController::RemoteOpenOutcome::unconfirmed},
        {"the folder is deleted",
         [](RemoteOpenTest& t) {
             t.onRealDisk([&] {
                 EXPECT_TRUE(t.store->repository().removeFolder(t.folderID).has_value());
                 // The repository was changed directly; publishing makes the store pass the
                 // removal on to the panel.
                 t.store->publish();
             });
         },
         1, WorkspaceController::RemoteOpenOutcome::notOpened},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared inside the loop, so each row holds back its own resolution and the real work
        // cannot finish before the change.
        ManualBackgroundExecutor held;  // the folder's resolution waits until it is let go
        ScopedBackgroundExecutor installedHeld(held);
        auto task = open(target());
        executor.runUntilIdle();
        ASSERT_GE(held.pendingCount(), 1u);
        c.meanwhile(*this);
        executor.advance(c.waited);
        // In the deletion row (1 s) the resolution is let go now and finds its folder gone. In the
        // row of 20.5 s it stays held, so nothing but the 20 s limit can end the opening.
        if (c.waited < 20) held.runAll();
        executor.advance(1);
        ASSERT_TRUE(task.isFinished());
        EXPECT_EQ(*task.result(), c.outcome);
        EXPECT_FALSE(*instance->openingSavedSet);
        // Lets the late resolution finish after the result is known and empties the queue before
        // `held` goes out of scope.
        held.runAll();
        executor.runUntilIdle();
    }
}

TEST_F(RemoteOpenTest, AnOpeningStartedAtTheMacMeanwhileKeepsItsBusyStateWhenTheCompanionsEnds) {
    ManualBackgroundExecutor held;  // both openings wait for the folder's resolution until it is let go
    ScopedBackgroundExecutor installedHeld(held);
    auto task = open(target());
    executor.runUntilIdle();
    // A second opening, started at the Mac while the companion's is still waiting on the same held
    // executor.
    instance->openSavedFiles({docs});
    executor.advance(20.5);  // the companion's opening outlives its limit
    ASSERT_TRUE(task.isFinished());
    EXPECT_EQ(*task.result(), WorkspaceController::RemoteOpenOutcome::unconfirmed);
    // The companion's opening has ended, but the flag and the disabled button now belong to the
    // other one. Clearing them here would let the user close the panel during an opening.
    EXPECT_TRUE(*instance->openingSavedSet);
    EXPECT_FALSE(panelOf(*instance).isButtonEnabled(WorkspacePanel::Button::close));

    held.runAll();
    // Finished work can queue more, so the executor is emptied again after each step, for 10 s at
    // most.
    for (int step = 0; step < 100 && *instance->openingSavedSet; ++step) {
        executor.advance(0.1);
        held.runAll();
    }
    EXPECT_FALSE(*instance->openingSavedSet);
}

// ---- An opening that waits for the user at the Mac ----

// A started panel whose folder «Письма» holds /Users/a/letter.docx as a saved card without a window; Word opens the
// file 3 s after it is asked, behind a save sheet, so the opening ends needing the user at the Mac.
class RemoteOpenDialogTest : public document_opening::SavedSetDocumentOpeningTest {
public:
    std::shared_ptr<WorkspaceController> instance;
    SavedFileReference letter;
    Uuid lettersID;
    std::vector<CommandResult> interim;

    void SetUp() override {
        word.documentWindow.spaces = {101};
        // The sheet is part of the window from the start, so there is no moment in which the
        // document looks open and ready.
        word.documentWindow.children = {mac::SimChild{0, "AXSheet", "", "Save", std::nullopt, std::nullopt, {}, 0}};
        scriptWord();
        instance = started();
        letter = reference("/Users/a/letter.docx", "word", SavedCardWorld::fileID(1));
        // Through the repository: the store then finds the file again, and only a card found available offers
        // `open`.
        lettersID = folderOf({letter}, {}, "Письма");
        executor.advance(1);
    }

    // The letter's card as the folder publishes it, under the item id "letter".
    std::optional<WorkspaceController::RemoteTarget> letterTarget() const {
        // Matches the file and the folder together, since the same file could also be published
        // from another place. Gives nullopt while the folder does not offer the card.
        for (const auto& entry : instance->remoteCatalog())
            if (entry.target.card.savedFileID == letter.id && entry.target.folder == lettersID)
                return WorkspaceController::RemoteTarget{"letter", entry.target};
        return std::nullopt;
    }

    RemoteCommand openCommand() {
        RemoteCommand made;
        made.commandID = Uuid::random();
        made.panelID = "panel";
        made.itemIDs = {"letter"};
        made.action = RemoteAction::open;
        // Expires after 25 s, yet a row below waits 120 s for the dialog: the expiry does not cut
        // short a command that is already waiting.
        made.expiresAt = static_cast<std::int64_t>(executor.clock().wallClock()) + 25;
        return made;
    }
};

TEST_F(RemoteOpenDialogTest, AnOpeningBehindADialogIsReportedAndWaitsForTheUser) {
    const struct {
        const char* name;
        // What the user does at the Mac 10 s into the wait for the dialog; none: nothing.
        std::function<void(RemoteOpenDialogTest&)> atTheMac;
        CommandStatus status;
        std::optional<std::string> code;
        std::vector<std::string> completed;
        double ends;  // seconds after the dialog was reported: the next poll, or the end of the 120-s wait
    } cases[] = {
        {"the dialog is answered",
         [](RemoteOpenDialogTest& t) { t.sim.window(document_opening::kWordWindow).children.clear(); },
         CommandStatus::completed, std::nullopt, {"letter"}, 10.5},
        {"the dialog stays open", {}, CommandStatus::unknown, "operation_unconfirmed", {}, 120},
        {"the panel switches to thumbnails",
         [](RemoteOpenDialogTest& t) {
             t.instance->preferences.modify(
                 [](WorkspacePreferences& p) { p.cardDisplayMode = CardDisplayMode::thumbnails; });
         },
         CommandStatus::unknown, "operation_unconfirmed", {}, 10.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Looked up afresh for each row, because the row before closed Word's window and the panel
        // may have published the card again.
        const auto target = letterTarget();
        ASSERT_TRUE(target);
        const RemoteCommand made = openCommand();
        interim.clear();
        auto task = spawn(instance->performRemote(made, {*target}, std::nullopt, [] { return true; },
                                                  [this](const CommandResult& result) { interim.push_back(result); }));
        // Word shows the file behind its sheet after 3 s; the companion hears of it at once.
        for (int step = 0; step < 100 && interim.empty(); ++step) executor.advance(0.05);
        ASSERT_EQ(interim.size(), 1u);
        const double reportedAt = uptime();
        EXPECT_EQ(interim[0], (CommandResult{made.commandID, CommandStatus::needsMac, "editor_dialog", {}}));
        // The panel is free again while the command still waits: the dialog holds up the
        // companion's answer, not the user's work in the panel.
        EXPECT_FALSE(*instance->openingSavedSet);
        EXPECT_FALSE(task.isFinished());

        executor.advance(10);
        EXPECT_FALSE(task.isFinished());
        if (c.atTheMac) c.atTheMac(*this);
        // Up to 120 s more after the 10 s already waited, enough to pass the limit, which counts
        // from the report.
        for (int step = 0; step < 2400 && !task.isFinished(); ++step) executor.advance(0.05);
        ASSERT_TRUE(task.isFinished());
        EXPECT_EQ(*task.result(), (CommandResult{made.commandID, c.status, c.code, c.completed}));
        // With 10.5 s expected this accepts 9.95 to 11.05 s, which covers the polling interval
        // after the user's action at 10 s.
        EXPECT_NEAR(uptime() - reportedAt, c.ends, 0.55);
        EXPECT_EQ(interim.size(), 1u);

        // Icons come back, the window goes and Word quits, so the next row again starts from a
        // saved card without a window.
        instance->preferences.modify([](WorkspacePreferences& p) { p.cardDisplayMode = CardDisplayMode::icons; });
        sim.removeWindow(document_opening::kWordWindow);
        quit("com.microsoft.Word");
        executor.advance(2);
    }
}

// ---- Pins and folders, one card at a time ----

class RemoteSaveReferenceTest : public SavedCardWorld {
public:
    bool permitted = true;

    // Runs one save to its end and gives its answer. `meanwhile` is called after the task is
    // spawned and before the executor runs, so it can change a condition between the start and a
    // later check.
    bool save(const RemoteCardTarget& target, RemoteAction action, std::optional<Uuid> destination = std::nullopt,
              const std::function<void()>& meanwhile = {}) {
        auto task = spawn(instance->remoteSaveReference(target, action, destination, [this] { return permitted; }));
        if (meanwhile) meanwhile();
        executor.runUntilIdle();
        // Allows 2 s in steps of 0.01 s for work that the idle run did not finish.
        for (int step = 0; step < 200 && !task.isFinished(); ++step) executor.advance(0.01);
        EXPECT_TRUE(task.isFinished());
        // False for a refusal and for an unfinished task alike; the expectation above tells the
        // two apart.
        return task.result() && *task.result();
    }

    // A real file for a reference to be made of.
    OfficeDocument fileWindow(std::uint64_t id, OfficeKind kind, const std::string& name) {
        const auto path = folder.path() / name;
        // The path must exist, as a reference is made from the file itself. The temporary stream
        // closes at the end of its statement, so the content is on disk before the window is
        // returned.
        if (kind == OfficeKind::folders) std::filesystem::create_directories(path);
        else std::ofstream(path) << "x";
        return window(id, kind, path.string());
    }

    // Gives nullopt both when nothing is pinned and when the pinned file has no rule, as with a
    // folder.
    std::optional<SavedOpeningRule> storedRule(std::uint64_t fileID) const {
        const auto& pins = store->library->pins;
        if (!pins) return std::nullopt;
        const auto found = pins->openingRules.find(fileIDKey(fileID));
        if (found == pins->openingRules.end()) return std::nullopt;
        return found->second;
    }
};

TEST_F(RemoteSaveReferenceTest, APinStoresTheCardsOwnRuleOrItsEditor) {
    const OpeningApplication pages{"com.apple.iWork.Pages", "Pages", std::nullopt};
    // Without a configuration a document gets the editor of its kind. A configured rule wins over
    // it: the second row is a Word card that keeps Pages. A folder gets no rule at all.
    const struct {
        const char* name;
        OfficeKind kind;
        const char* file;
        std::optional<SavedCardOpeningConfiguration> configuration;
        std::optional<SavedOpeningRule> rule;
    } cases[] = {
        {"a Word window", OfficeKind::word, "R.docx", std::nullopt,
         SavedOpeningRule{OpeningApplication{"com.microsoft.Word", "Word", std::nullopt}}},
        {"a configured rule", OfficeKind::word, "S.docx",
         SavedCardOpeningConfiguration{SavedOpeningRule{pages}, std::nullopt}, SavedOpeningRule{pages}},
        {"a folder", OfficeKind::folders, "Folder", std::nullopt, std::nullopt},
    };
    std::uint64_t id = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RemoteCardTarget target{fileWindow(id++, c.kind, c.file), std::nullopt, c.configuration, std::nullopt, true};
        const auto before = pinnedIDs(*store->library);
        ASSERT_TRUE(save(target, RemoteAction::pin));
        const auto pins = pinnedIDs(*store->library);
        // One more pin than before, and the rule is then read from the last entry, as a new pin
        // goes to the end.
        ASSERT_EQ(pins.size(), before.size() + 1);
        EXPECT_EQ(storedRule(pins.back()), c.rule);
    }
}

TEST_F(RemoteSaveReferenceTest, RefusalsLeaveTheLibraryAlone) {
    const auto file = reference(1, "/Users/a/R.docx");
    const auto folderID = folderOf({file}, {}, "A");
    const struct {
        const char* name;
        RemoteCardTarget target;
        RemoteAction action;
        std::optional<Uuid> destination;
    } cases[] = {
        {"unpin of a card not pinned", {window(1, OfficeKind::word, "/Users/a/R.docx"), {}, {}, {}, true},
         RemoteAction::unpin, std::nullopt},
        {"pin of a window without a file", {window(2, OfficeKind::word, std::nullopt), {}, {}, {}, true},
         RemoteAction::pin, std::nullopt},
        {"add to a folder that is gone", {fileWindow(3, OfficeKind::word, "T.docx"), {}, {}, {}, true},
         RemoteAction::addToFolder, Uuid::random()},
        {"add without a folder", {fileWindow(4, OfficeKind::word, "U.docx"), {}, {}, {}, true},
         RemoteAction::addToFolder, std::nullopt},
    };
    executor.runUntilIdle();
    // A copy, not a reference, so a later change of the store's library would show as a
    // difference.
    const SavedSetsLibrary before = *store->library;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(save(c.target, c.action, c.destination));
        EXPECT_EQ(*store->library, before);
    }
    // The check made after the reference: the link no longer lets the command act.
    RemoteCardTarget late{fileWindow(5, OfficeKind::word, "V.docx"), {}, {}, {}, true};
    // Permission is withdrawn once the task has been spawned. The folder exists and the file is
    // real, so the refusal can come from the permission alone.
    EXPECT_FALSE(save(late, RemoteAction::addToFolder, folderID, [&] { permitted = false; }));
    EXPECT_EQ(*store->library, before);
}

TEST_F(RemoteSaveReferenceTest, AddingAFileTheFolderHoldsKeepsOneEntryAndUnpinRemovesThePin) {
    const auto file = reference(1, "/Users/a/R.docx");
    const auto folderID = folderOf({file}, {}, "A");
    OfficeDocument card = window(1, OfficeKind::word, "/Users/a/R.docx");
    // Ties the open window to the saved file, so the add recognises an entry that the folder
    // already holds.
    card.savedFileID = file.id;
    const RemoteCardTarget target{card, folderID, std::nullopt, std::nullopt, false};
    // Adding a file that is already there succeeds and changes nothing: the list stays at one
    // entry.
    EXPECT_TRUE(save(target, RemoteAction::addToFolder, folderID));
    EXPECT_EQ(store->library->folder(folderID)->fileIDs, std::vector<std::uint64_t>{file.id});

    ASSERT_TRUE(save(target, RemoteAction::pin));
    // The pin reuses the file's existing ID, so the folder and the pins refer to the same saved
    // file.
    ASSERT_EQ(pinnedIDs(*store->library), std::vector<std::uint64_t>{file.id});
    // Names the pin to be removed. A card without it is refused, as the first row of the refusals
    // shows.
    card.pinnedFileID = file.id;
    EXPECT_TRUE(save({card, std::nullopt, std::nullopt, std::nullopt, true}, RemoteAction::unpin));
    EXPECT_TRUE(pinnedIDs(*store->library).empty());
}

}  // namespace
}  // namespace zorlan
