#include "ZorlanCore/RemoteCommand.hpp"

#include <gtest/gtest.h>

#include "RemoteWorkspaceFixtures.hpp"

namespace zorlan {
namespace {

using namespace fixtures;

// A command as the companion writes it: lower-case ids, an offset date.
const std::string commandText =
    R"({"action":"pin","commandID":"6f9619ff-8b86-d011-b42d-00c04fc964ff","confirmedDiscard":false,)"
    R"("deviceID":"d-1","expectedRevision":41,"expiresAt":"2025-03-01T12:00:30+03:00","itemIDs":["c-1","c-2"],)"
    R"("panelID":"p-1","protocolVersion":1,"runtimeEpoch":"0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0"})";

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return text.replace(at, from.size(), to);
}

TEST(RemoteCommandTest, DecodesWhatTheCompanionSends) {
    const auto command = RemoteJSON::decode(commandText, remoteCommandFromJson);
    ASSERT_TRUE(command.has_value()) << command.error().description();
    EXPECT_EQ(command->commandID, remoteUuid("6F9619FF-8B86-D011-B42D-00C04FC964FF"));
    EXPECT_EQ(command->runtimeEpoch, remoteUuid("0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0"));
    EXPECT_EQ(command->expectedRevision, 41u);
    EXPECT_EQ(command->itemIDs, (std::vector<std::string>{"c-1", "c-2"}));
    EXPECT_EQ(command->action, RemoteAction::pin);
    EXPECT_EQ(command->folderID, std::nullopt);
    EXPECT_EQ(command->expiresAt, 1'740'819'630);  // 09:00:30 UTC
    // Written back in the Mac's form: upper-case ids, UTC.
    const std::string encoded = RemoteJSON::encode(*command);
    EXPECT_EQ(encoded,
              R"({"action":"pin","commandID":"6F9619FF-8B86-D011-B42D-00C04FC964FF","confirmedDiscard":false,)"
              R"("deviceID":"d-1","expectedRevision":41,"expiresAt":"2025-03-01T09:00:30Z","itemIDs":["c-1","c-2"],)"
              R"("panelID":"p-1","protocolVersion":1,"runtimeEpoch":"0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0"})");
    EXPECT_EQ(RemoteJSON::decode(encoded, remoteCommandFromJson), command);

    EXPECT_EQ(encoded, RemoteJSON::text(toJson(*command)));

    RemoteCommand withFolder = *command;
    withFolder.action = RemoteAction::addToFolder;
    withFolder.folderID = "f-\"1\"";
    EXPECT_EQ(RemoteJSON::decode(RemoteJSON::encode(withFolder), remoteCommandFromJson), withFolder);
    EXPECT_EQ(RemoteJSON::encode(withFolder), RemoteJSON::text(toJson(withFolder)));
}

TEST(RemoteCommandTest, ChecksOnlyTheForm) {
    const struct {
        const char* name;
        std::string text;
        bool decodes;
    } cases[] = {
        {"folderID null", replaced(commandText, R"("panelID")", R"("folderID":null,"panelID")"), true},
        {"protocol version 2", replaced(commandText, R"("protocolVersion":1)", R"("protocolVersion":2)"), true},
        {"no items", replaced(commandText, R"(["c-1","c-2"])", "[]"), true},
        {"no confirmedDiscard", replaced(commandText, R"("confirmedDiscard":false,)", ""), false},
        {"confirmedDiscard 0", replaced(commandText, R"("confirmedDiscard":false)", R"("confirmedDiscard":0)"), false},
        {"unknown action", replaced(commandText, R"("pin")", R"("share")"), false},
        {"revision 41.0", replaced(commandText, R"(:41,)", R"(:41.0,)"), false},
        {"revision -1", replaced(commandText, R"(:41,)", R"(:-1,)"), false},
        {"expiry with a fraction", replaced(commandText, R"(:30+03:00)", R"(:30.250+03:00)"), false},
        {"expiry as a number", replaced(commandText, R"("2025-03-01T12:00:30+03:00")", "1740819630"), false},
        {"command id in braces", replaced(commandText, R"("6f9619ff)", R"("{6f9619ff)"), false},
        {"device id null", replaced(commandText, R"("d-1")", "null"), false},
        {"version past int64",
         replaced(commandText, R"("protocolVersion":1)", R"("protocolVersion":9223372036854775808)"), false},
        {"not an object", "[]", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RemoteJSON::decode(c.text, remoteCommandFromJson).has_value(), c.decodes);
    }
}

TEST(CommandResultTest, EncodesAsTheCompanionReadsIt) {
    const Uuid id = remoteUuid("6f9619ff-8b86-d011-b42d-00c04fc964ff");
    EXPECT_EQ(RemoteJSON::encode(CommandResult::accepted(id)),
              R"({"commandID":"6F9619FF-8B86-D011-B42D-00C04FC964FF","completedItemIDs":[],"status":"accepted"})");
    const CommandResult partial{id, CommandStatus::partial, "operation_unconfirmed", {"c-1"}};
    EXPECT_EQ(RemoteJSON::encode(partial),
              R"({"code":"operation_unconfirmed","commandID":"6F9619FF-8B86-D011-B42D-00C04FC964FF",)"
              R"("completedItemIDs":["c-1"],"status":"partial"})");
    EXPECT_EQ(RemoteJSON::decode(RemoteJSON::encode(partial), commandResultFromJson), partial);
    EXPECT_EQ(RemoteJSON::encode(partial), RemoteJSON::text(toJson(partial)));
    EXPECT_FALSE(RemoteJSON::decode(R"({"commandID":"6F9619FF-8B86-D011-B42D-00C04FC964FF","completedItemIDs":[],)"
                                    R"("status":"Accepted"})",
                                    commandResultFromJson)
                     .has_value());

    const struct {
        CommandStatus status;
        const char* raw;
        bool final;
    } statuses[] = {
        {CommandStatus::accepted, "accepted", false}, {CommandStatus::completed, "completed", true},
        {CommandStatus::rejected, "rejected", true},  {CommandStatus::needsMac, "needsMac", false},
        {CommandStatus::partial, "partial", true},    {CommandStatus::unknown, "unknown", true},
    };
    for (const auto& c : statuses) {
        SCOPED_TRACE(c.raw);
        EXPECT_EQ(toString(c.status), c.raw);
        EXPECT_EQ(commandStatusFromString(c.raw), c.status);
        EXPECT_EQ(isFinal(c.status), c.final);
    }
}

}  // namespace
}  // namespace zorlan
