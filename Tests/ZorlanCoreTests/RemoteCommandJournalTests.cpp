/*
 * Tests the two parts that decide how a remote command is answered: the validation that returns
 * the first refusal code, and the journal that remembers the answer for each command id. The
 * journal is used in a fixed order: reserve() stores `accepted` under an id, record() replaces it
 * with a later result, and previous() returns the stored answer or refuses a different command
 * under the same id. Time is passed in as a plain number, so expiry limits can be tested to the
 * second.
 */
#include "ZorlanCore/RemoteCommandJournal.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "RemoteWorkspaceFixtures.hpp"

namespace zorlan {
namespace {

using namespace fixtures;

const Uuid journalEpoch = remoteUuid("0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0");
constexpr double now = 1'800'000'000;

// The two cards share no action: c-1 can be activated, closed or added to a folder, and c-2 can
// only be pinned. That lets a case pick an item that exists but lacks the action. The second panel
// shows thumbnails, where commands are refused.
RemoteDevice publishedDevice() {
    RemotePanel panel = remotePanel(
        "p-1",
        {remoteCard("c-1", {RemoteAction::activate, RemoteAction::closeWithoutSaving, RemoteAction::addToFolder}),
         remoteCard("c-2", {RemoteAction::pin})},
        {{"f-1", "Проекты"}});
    panel.runtimeEpoch = journalEpoch;
    panel.revision = 5;
    RemotePanel thumbnails = remotePanel("p-2");
    thumbnails.runtimeEpoch = journalEpoch;
    thumbnails.displayMode = DisplayMode::thumbnails;
    return {"d-1", "Mac", true, {panel, thumbnails}};
}

RemoteCommand commandFor(std::vector<std::string> items, RemoteAction action = RemoteAction::activate) {
    RemoteCommand command;
    command.commandID = Uuid::random();
    command.deviceID = "d-1";
    command.panelID = "p-1";
    command.runtimeEpoch = journalEpoch;
    // Matches the revision of p-1, so the command is valid until a case edits it.
    command.expectedRevision = 5;
    command.itemIDs = std::move(items);
    command.action = action;
    command.expiresAt = static_cast<std::int64_t>(now) + 10;
    return command;
}

// Each case edits a valid command or its device and expects one code. Cases that break two rules
// at once fix the order of the checks, since only the earlier one may be reported.
TEST(RemoteCommandValidationTest, RefusesWithTheFirstFailingCheck) {
    using Edit = std::function<void(RemoteCommand&, RemoteDevice&)>;
    std::vector<std::string> sixtyFour;
    // None of these ids is on the panel. Sixty-four therefore pass the size check and fail later
    // as missing_target, while a 65th is refused for the size alone.
    for (int n = 0; n < 64; ++n) sixtyFour.push_back("x-" + std::to_string(n));
    // The expiry cases mark both ends of the window: a command expiring at `now` is already too
    // late, 30 seconds ahead is still accepted and 31 is refused with the same `expired` code.
    const struct {
        const char* name;
        Edit edit;
        std::optional<std::string> code;
    } cases[] = {
        {"valid", [](auto&, auto&) {}, std::nullopt},
        {"protocol version 2, also expired",
         [](auto& c, auto&) {
             c.protocolVersion = 2;
             c.expiresAt = 0;
         },
         "protocol_version"},
        {"expires now", [](auto& c, auto&) { c.expiresAt = static_cast<std::int64_t>(now); }, "expired"},
        {"expires in 30 s", [](auto& c, auto&) { c.expiresAt = static_cast<std::int64_t>(now) + 30; }, std::nullopt},
        {"expires in 31 s", [](auto& c, auto&) { c.expiresAt = static_cast<std::int64_t>(now) + 31; }, "expired"},
        {"device offline", [](auto&, auto& d) { d.isOnline = false; }, "missing_target"},
        {"another device", [](auto& c, auto&) { c.deviceID = "d-2"; }, "missing_target"},
        {"unknown panel", [](auto& c, auto&) { c.panelID = "p-9"; }, "missing_target"},
        {"another epoch", [](auto& c, auto&) { c.runtimeEpoch = Uuid::random(); }, "stale_epoch"},
        {"older revision", [](auto& c, auto&) { c.expectedRevision = 4; }, "stale_revision"},
        {"thumbnails before items",
         [](auto& c, auto&) {
             c.panelID = "p-2";
             // Needed to pass the revision check on p-2; with the usual 5 the case would stop at
             // the revision and never reach the view.
             c.expectedRevision = 0;
             c.itemIDs = {"missing"};
         },
         "unsupported_view"},
        {"no items", [](auto& c, auto&) { c.itemIDs = {}; }, "invalid_items"},
        {"an item twice",
         [](auto& c, auto&) {
             c.itemIDs = {"c-1", "c-1"};
         },
         "invalid_items"},
        {"64 items pass check 8, then missing", [&](auto& c, auto&) { c.itemIDs = sixtyFour; }, "missing_target"},
        {"65 items",
         [&](auto& c, auto&) {
             c.itemIDs = sixtyFour;
             c.itemIDs.push_back("x-64");
         },
         "invalid_items"},
        {"unconfirmed close of missing items",
         [](auto& c, auto&) {
             c.action = RemoteAction::closeWithoutSaving;
             // The item does not exist either, so the expected code shows that the confirmation is
             // checked before the items are looked up.
             c.itemIDs = {"gone"};
         },
         "confirmation_required"},
        {"confirmed close",
         [](auto& c, auto&) {
             c.action = RemoteAction::closeWithoutSaving;
             c.confirmedDiscard = true;
         },
         std::nullopt},
        {"pin with a folder",
         [](auto& c, auto&) {
             c.action = RemoteAction::pin;
             // c-2 offers pin, which leaves the folder as the only thing wrong with the command.
             c.itemIDs = {"c-2"};
             c.folderID = "f-1";
         },
         "unexpected_folder"},
        {"add without a folder", [](auto& c, auto&) { c.action = RemoteAction::addToFolder; }, "invalid_folder"},
        {"add to an unpublished folder",
         [](auto& c, auto&) {
             c.action = RemoteAction::addToFolder;
             c.folderID = "f-9";
         },
         "invalid_folder"},
        {"add to a folder",
         [](auto& c, auto&) {
             c.action = RemoteAction::addToFolder;
             c.folderID = "f-1";
         },
         std::nullopt},
        {"missing, then lacking the action",
         [](auto& c, auto&) {
             // Items are judged in the order the command lists them. Here the missing one comes
             // first and decides the code; the next case swaps the two and gets the other code.
             c.itemIDs = {"gone", "c-2"};
         },
         "missing_target"},
        {"lacking the action, then missing",
         [](auto& c, auto&) {
             c.itemIDs = {"c-2", "gone"};
         },
         "unavailable_action"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RemoteCommand command = commandFor({"c-1"});
        RemoteDevice device = publishedDevice();
        // Works on copies made for this case, so an edit to the device does not carry over.
        c.edit(command, device);
        EXPECT_EQ(RemoteCommandValidation::rejection(command, device, now), c.code);
    }
    EXPECT_EQ(RemoteCommandValidation::rejection(commandFor({"c-1"}), std::nullopt, now), "missing_target");
}

TEST(RemoteCommandJournalTest, AnswersRepeatsAndRefusesAReusedId) {
    RemoteCommandJournal journal(4);
    const RemoteCommand command = commandFor({"c-1", "c-2"});
    EXPECT_EQ(journal.previous(command), std::nullopt);
    ASSERT_TRUE(journal.reserve(command, now));
    // A second reservation of the same id fails even though the journal has room, so a command
    // cannot be started twice.
    EXPECT_FALSE(journal.reserve(command, now));
    EXPECT_EQ(journal.previous(command), CommandResult::accepted(command.commandID));

    RemoteCommand later = command;
    later.expiresAt += 1;
    EXPECT_EQ(journal.previous(later), CommandResult::rejected(command.commandID, "command_id_reused"));
    EXPECT_EQ(journal.previous(command), CommandResult::accepted(command.commandID));  // unchanged

    const CommandResult waiting{command.commandID, CommandStatus::needsMac, "editor_dialog", {}};
    journal.record(waiting, command);
    EXPECT_EQ(journal.previous(command), waiting);
}

// A repeat has to match in every field, because answering a changed command with the stored result
// would report work that was never done.
TEST(RemoteCommandJournalTest, TellsARepeatFromAnotherCommandByEveryField) {
    using Edit = std::function<void(RemoteCommand&)>;
    // Two cases are easy to get wrong. Items {"c-1c", "-2"} join to the same text as {"c-1",
    // "c-2"}, so comparing joined ids would miss the change, and an empty folder id is not the
    // same as no folder.
    const struct {
        const char* name;
        Edit edit;
    } cases[] = {
        {"protocol version", [](auto& c) { c.protocolVersion = 2; }},
        {"device", [](auto& c) { c.deviceID = "d-2"; }},
        {"panel", [](auto& c) { c.panelID = "p-2"; }},
        {"epoch", [](auto& c) { c.runtimeEpoch = Uuid::random(); }},
        {"revision", [](auto& c) { c.expectedRevision = 6; }},
        {"items in another order", [](auto& c) { c.itemIDs = {"c-2", "c-1"}; }},
        {"an item's text moved to its neighbour", [](auto& c) { c.itemIDs = {"c-1c", "-2"}; }},
        {"action", [](auto& c) { c.action = RemoteAction::pin; }},
        {"a folder", [](auto& c) { c.folderID = ""; }},
        {"confirmed", [](auto& c) { c.confirmedDiscard = true; }},
        {"expiry", [](auto& c) { c.expiresAt += 1; }},
    };
    const RemoteCommand command = commandFor({"c-1", "c-2"});
    // One journal serves all the cases, so the entry has to survive each mismatched lookup and
    // record in turn.
    RemoteCommandJournal journal(4);
    ASSERT_TRUE(journal.reserve(command, now));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RemoteCommand other = command;
        c.edit(other);
        EXPECT_EQ(journal.previous(other), CommandResult::rejected(command.commandID, "command_id_reused"));
        // A result recorded against it does not land on the reserved command's entry.
        journal.record({command.commandID, CommandStatus::completed, {}, {}}, other);
        EXPECT_EQ(journal.previous(command), CommandResult::accepted(command.commandID));
    }
    EXPECT_EQ(journal.previous(RemoteCommand(command)), CommandResult::accepted(command.commandID));
}

// Only `accepted` and `needsMac` are interim and may be replaced; completed, partial, rejected and
// unknown are final. The new result must also carry the command's id and name only its items,
// though in any order, as {"c-2", "c-1"} shows.
TEST(RemoteCommandJournalTest, RecordsOnlyFittingResultsOverInterimOnes) {
    const RemoteCommand command = commandFor({"c-1", "c-2"});
    const Uuid id = command.commandID;
    const CommandResult needsMac{id, CommandStatus::needsMac, "editor_dialog", {}};
    const struct {
        const char* name;
        CommandResult stored;
        CommandResult next;
        bool replaced;
    } cases[] = {
        {"needsMac over accepted", CommandResult::accepted(id), needsMac, true},
        {"completed over needsMac", needsMac, {id, CommandStatus::completed, {}, {"c-2", "c-1"}}, true},
        {"an item not named", CommandResult::accepted(id), {id, CommandStatus::partial, "x", {"c-9"}}, false},
        {"another id", CommandResult::accepted(id), {Uuid::random(), CommandStatus::completed, {}, {}}, false},
        {"over completed", {id, CommandStatus::completed, {}, {}}, needsMac, false},
        {"over rejected", CommandResult::rejected(id, "panel_busy"), needsMac, false},
        {"over partial", {id, CommandStatus::partial, "x", {"c-1"}}, {id, CommandStatus::completed, {}, {}}, false},
        {"over unknown", {id, CommandStatus::unknown, "x", {}}, {id, CommandStatus::completed, {}, {}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RemoteCommandJournal journal(4);
        ASSERT_TRUE(journal.reserve(command, now));
        journal.record(c.stored, command);  // lands on the reserved `accepted`
        // Confirms the starting state first; otherwise a stored result that never landed could
        // make the real check pass or fail for the wrong reason.
        ASSERT_EQ(journal.previous(command), c.stored);
        journal.record(c.next, command);
        EXPECT_EQ(journal.previous(command), c.replaced ? c.next : c.stored);
    }
}

// Three entries fill the journal, and they keep their places for 86,400 seconds after expiry. One
// second earlier the new command is still turned away.
TEST(RemoteCommandJournalTest, HoldsItsCapacityUntilAnEntryHasBeenExpiredForADay) {
    RemoteCommandJournal journal(3);
    std::vector<RemoteCommand> commands;
    for (int n = 0; n < 3; ++n) {
        commands.push_back(commandFor({"c-1"}));
        ASSERT_TRUE(journal.reserve(commands.back(), now));
    }
    const RemoteCommand next = commandFor({"c-1"});
    EXPECT_FALSE(journal.reserve(next, now));
    const double expiry = static_cast<double>(commands[0].expiresAt);
    EXPECT_FALSE(journal.reserve(next, expiry + 86'399));
    // reserve() clears old entries before it looks for room, and does not judge the expiry of the
    // new command: `next` expired a day ago as well and is still stored.
    EXPECT_TRUE(journal.reserve(next, expiry + 86'400));
    EXPECT_EQ(journal.count(), 1u);  // all three had the same expiry
    // Once an entry is gone its id is unknown again, so the journal no longer recognises a repeat
    // of that command.
    EXPECT_EQ(journal.previous(commands[0]), std::nullopt);
}

}  // namespace
}  // namespace zorlan
