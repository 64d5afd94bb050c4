#include "ZorlanCore/RemoteWorkspaceModels.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "RemoteWorkspaceFixtures.hpp"
#include "ZorlanCore/RemoteCommand.hpp"

namespace zorlan {
namespace {

using namespace fixtures;

const Uuid modelsEpoch = remoteUuid("0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0");

RemotePanel samplePanel() {
    RemotePanel panel = remotePanel("p-1", {remoteCard("c-1")}, {{"f-1", "Проекты"}});
    panel.runtimeEpoch = modelsEpoch;
    panel.revision = 41;
    return panel;
}

TEST(RemoteJSONTest, WritesCompactSortedKeysAndRawUtf8) {
    RemoteItem item = remoteCard("c-1", {RemoteAction::activate});
    item.folderIDs = {"f-1"};
    EXPECT_EQ(
        RemoteJSON::encode(item),
        R"({"actions":["activate"],"applicationName":"Microsoft Word","folderIDs":["f-1"],"iconID":")" +
            std::string(64, 'a') +
            R"(","id":"c-1","isActive":false,"isInAll":true,"isOpen":true,"isPinned":false,"title":"Отчёт c-1"})");

    RemoteDevice device{"d-1", "Mac", true, {samplePanel()}};
    const std::string text = RemoteJSON::encode(device);
    EXPECT_EQ(text, RemoteJSON::encode(device));  // byte-identical every time
    EXPECT_TRUE(text.starts_with(R"({"id":"d-1","isOnline":true,"name":"Mac","panels":[{"displayMode":"icons",)"
                                 R"("folders":[{"id":"f-1","name":"Проекты"}],"id":"p-1","items":[)"));
    // No selected folder: no key at all, not null; the epoch in upper case.
    EXPECT_TRUE(
        text.ends_with(R"("name":"Панель 1","revision":41,"runtimeEpoch":"0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0"}]})"));
    EXPECT_EQ(RemoteJSON::decode(text, remoteDeviceFromJson), device);
}

TEST(RemoteJSONTest, TheDirectWriterMatchesTheSortedTree) {
    RemotePanel panel = samplePanel();
    panel.name = "Кавычки \" и \\ косая, табуляция\t, \x01, emoji 😀, broken \xC3(";
    panel.macSelectedFolderID = "f-1";
    panel.items.push_back(remoteCard("\x7F"));
    panel.items.back().actions.assign(allRemoteActions.begin(), allRemoteActions.end());
    panel.items.back().isInAll = false;
    EXPECT_EQ(RemoteJSON::encode(panel), RemoteJSON::text(toJson(panel)));
    const RemoteDevice device{"d-1", "Mac", true, {panel, remotePanel("p-2")}};
    EXPECT_EQ(RemoteJSON::encode(device), RemoteJSON::text(toJson(device)));
    const WorkspaceSnapshot snapshot{-3, "a", {device}};
    EXPECT_EQ(RemoteJSON::encode(snapshot), RemoteJSON::text(toJson(snapshot)));
    for (const auto& delta : {WorkspaceDelta::against("d", panel, panel.items, {"x", "y"}),
                              WorkspaceDelta::against("d", panel, {}, {}, panel.folders, DisplayMode::icons)})
        EXPECT_EQ(RemoteJSON::encode(delta), RemoteJSON::text(toJson(delta)));
}

TEST(RemoteJSONTest, PanelsAndDeltasRoundTrip) {
    RemotePanel selected = samplePanel();
    selected.macSelectedFolderID = "f-1";
    selected.revision = std::numeric_limits<std::uint64_t>::max();
    const std::string selectedText = RemoteJSON::encode(selected);
    EXPECT_NE(selectedText.find(R"("revision":18446744073709551615)"), std::string::npos);
    EXPECT_EQ(RemoteJSON::decode(selectedText, remotePanelFromJson), selected);

    RemotePanel thumbnails = remotePanel("p-2");
    thumbnails.displayMode = DisplayMode::thumbnails;
    EXPECT_NE(RemoteJSON::encode(thumbnails).find(R"("displayMode":"thumbnails","folders":[],"id":"p-2","items":[])"),
              std::string::npos);

    const WorkspaceDelta plain = WorkspaceDelta::against("d-1", samplePanel(), {remoteCard("c-1")}, {});
    EXPECT_EQ(plain.protocolVersion, 1);
    EXPECT_EQ(plain.panelID, "p-1");
    EXPECT_EQ(plain.runtimeEpoch, modelsEpoch);
    EXPECT_EQ(plain.baseRevision, 41u);
    EXPECT_EQ(plain.revision, 42u);
    const std::string plainText = RemoteJSON::encode(plain);
    EXPECT_EQ(plainText.find("\"folders\""), std::string::npos);
    EXPECT_EQ(plainText.find("\"displayMode\""), std::string::npos);
    EXPECT_TRUE(plainText.starts_with(R"({"baseRevision":41,"deviceID":"d-1","panelID":"p-1","protocolVersion":1,)"
                                      R"("removedItemIDs":[],"revision":42,"runtimeEpoch":"0F1E2D3C-)"));
    EXPECT_EQ(RemoteJSON::decode(plainText, workspaceDeltaFromJson), plain);

    const WorkspaceDelta full = WorkspaceDelta::against("d-1", samplePanel(), {}, {"c-9"}, std::vector<RemoteFolder>{},
                                                        DisplayMode::thumbnails);
    EXPECT_EQ(RemoteJSON::decode(RemoteJSON::encode(full), workspaceDeltaFromJson), full);

    const WorkspaceSnapshot snapshot{1, "account", {RemoteDevice{"d-1", "Mac", false, {selected}}}};
    EXPECT_EQ(RemoteJSON::decode(RemoteJSON::encode(snapshot), workspaceSnapshotFromJson), snapshot);
}

// An item as a peer writes it, with one field replaced.
std::string itemWith(const std::string& replacement) {
    std::string text = R"({"actions":["activate"],"applicationName":"A","folderIDs":[],"iconID":"i","id":"c",)"
                       R"("isActive":false,"isOpen":true,"isPinned":false,"title":"T")";
    if (!replacement.empty()) text += "," + replacement;
    return text + "}";
}

TEST(RemoteJSONTest, ReadsItemsStrictly) {
    const struct {
        const char* name;
        std::string text;
        std::optional<bool> isInAll;
    } cases[] = {
        {"isInAll missing", itemWith(""), true},
        {"isInAll null", itemWith(R"("isInAll":null)"), true},
        {"isInAll false", itemWith(R"("isInAll":false)"), false},
        {"unknown key ignored", itemWith(R"("colour":"red")"), true},
        {"isInAll a number", itemWith(R"("isInAll":1)"), std::nullopt},
        {"unknown action",
         R"({"actions":["share"],"applicationName":"A","folderIDs":[],"iconID":"i",)"
         R"("id":"c","isActive":false,"isOpen":true,"isPinned":false,"title":"T"})",
         std::nullopt},
        {"title null",
         R"({"actions":[],"applicationName":"A","folderIDs":[],"iconID":"i",)"
         R"("id":"c","isActive":false,"isOpen":true,"isPinned":false,"title":null})",
         std::nullopt},
        {"isOpen missing",
         R"({"actions":[],"applicationName":"A","folderIDs":[],"iconID":"i",)"
         R"("id":"c","isActive":false,"isPinned":false,"title":"T"})",
         std::nullopt},
        {"a folder id not text",
         R"({"actions":[],"applicationName":"A","folderIDs":[7],"iconID":"i",)"
         R"("id":"c","isActive":false,"isOpen":true,"isPinned":false,"title":"T"})",
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto item = RemoteJSON::decode(c.text, remoteItemFromJson);
        ASSERT_EQ(item.has_value(), c.isInAll.has_value());
        if (item) {
            EXPECT_EQ(item->isInAll, *c.isInAll);
        }
    }
}

TEST(RemoteJSONTest, RefusesAPanelWithAnyFaultInside) {
    const std::string good = RemoteJSON::encode(samplePanel());
    const auto replaced = [&](const std::string& from, const std::string& to) {
        std::string text = good;
        const auto at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return text.replace(at, from.size(), to);
    };
    ASSERT_TRUE(RemoteJSON::decode(good, remotePanelFromJson));
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"view with a capital", replaced(R"("icons")", R"("Icons")")},
        {"one card's action", replaced(R"("activate")", R"("share")")},
        {"revision 41.0", replaced(R"("revision":41)", R"("revision":41.0)")},
        {"revision as text", replaced(R"("revision":41)", R"("revision":"41")")},
        {"revision negative", replaced(R"("revision":41)", R"("revision":-1)")},
        {"revision past 2^64-1", replaced(R"("revision":41)", R"("revision":18446744073709551616)")},
        {"epoch malformed", replaced(R"("0F1E2D3C-)", R"("0F1E2D3C)")},
        {"a Boolean from 0", replaced(R"("isActive":false)", R"("isActive":0)")},
        {"selected folder 1", replaced(R"("name":"Панель 1")", R"("macSelectedFolderID":1,"name":"Панель 1")")},
        {"folders null", replaced(R"("folders":[)", R"("folders":null,"x":[)")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(RemoteJSON::decode(c.text, remotePanelFromJson).has_value());
    }
    // The epoch is read in lower case as well.
    RemotePanel lower = *RemoteJSON::decode(
        replaced("0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0", "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0"), remotePanelFromJson);
    EXPECT_EQ(lower, samplePanel());
}

TEST(RemoteJSONTest, RefusesTextDeeperThanSixtyFourLevels) {
    const std::string deep = std::string(65, '[') + std::string(65, ']');
    EXPECT_FALSE(RemoteJSON::decode(deep, remoteDeviceFromJson).has_value());
    EXPECT_FALSE(RemoteJSON::decode("{", remoteDeviceFromJson).has_value());
}

TEST(RemoteJSONTest, DatesAreWholeSecondsWrittenInUtc) {
    const std::int64_t moment = 1'740'830'430;  // 2025-03-01T12:00:30Z
    EXPECT_EQ(RemoteJSON::encodeDate(moment), "2025-03-01T12:00:30Z");
    const struct {
        const char* text;
        std::optional<std::int64_t> moment;
    } cases[] = {
        {"2025-03-01T12:00:30Z", moment},
        {"2025-03-01T15:00:30+03:00", moment},
        {"2025-03-01T07:30:30-04:30", moment},
        {"2024-02-29T00:00:00Z", 1'709'164'800},
        {"9999-12-31T23:59:59Z", 253'402'300'799},
        {"1970-01-01T00:00:00Z", 0},
        {"2025-03-01T12:00:30.5Z", std::nullopt},  // fractions refused
        {"2025-03-01T12:00:30", std::nullopt},     // no zone
        {"2025-03-01 12:00:30Z", std::nullopt},
        {"2025-02-29T12:00:30Z", std::nullopt},
        {"2025-03-01T24:00:00Z", std::nullopt},
        {"2025-03-01T12:00:60Z", std::nullopt},
        {"2025-03-01T12:00:30+24:00", std::nullopt},
        {"2025-03-01T12:00:30+0300", std::nullopt},
        {"9999-12-31T23:59:59-01:00", std::nullopt},  // after the last moment a four-digit year can write
        {"2025-03-01t12:00:30z", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto decoded = RemoteJSON::decodeDate(c.text);
        ASSERT_EQ(decoded.has_value(), c.moment.has_value());
        if (decoded) {
            EXPECT_EQ(*decoded, *c.moment);
        }
    }
    EXPECT_EQ(RemoteJSON::encodeDate(-1), "1969-12-31T23:59:59Z");
    EXPECT_EQ(RemoteJSON::encodeDate(253'402'300'799), "9999-12-31T23:59:59Z");
}

TEST(RemoteActionTest, NamesAndConfirmation) {
    const struct {
        RemoteAction action;
        const char* raw;
        const char* title;
        bool confirm;
    } cases[] = {
        {RemoteAction::activate, "activate", "Активировать на Mac", false},
        {RemoteAction::open, "open", "Открыть на Mac", false},
        {RemoteAction::pin, "pin", "Закрепить", false},
        {RemoteAction::unpin, "unpin", "Открепить", false},
        {RemoteAction::saveAndClose, "saveAndClose", "Сохранить и закрыть", false},
        {RemoteAction::closeWithoutSaving, "closeWithoutSaving", "Закрыть без сохранения", true},
        {RemoteAction::addToFolder, "addToFolder", "Добавить в папку", false},
    };
    ASSERT_EQ(std::size(cases), allRemoteActions.size());
    for (std::size_t index = 0; index < std::size(cases); ++index) {
        const auto& c = cases[index];
        SCOPED_TRACE(c.raw);
        EXPECT_EQ(allRemoteActions[index], c.action);
        EXPECT_EQ(toString(c.action), c.raw);
        EXPECT_EQ(remoteActionFromString(c.raw), c.action);
        EXPECT_EQ(title(c.action), c.title);
        EXPECT_EQ(requiresConfirmation(c.action), c.confirm);
    }
    EXPECT_EQ(remoteActionFromString("Activate"), std::nullopt);
    EXPECT_EQ(displayModeFromString("Icons"), std::nullopt);
    EXPECT_EQ(connectionStateFromString("ready"), ConnectionState::ready);
}

}  // namespace
}  // namespace zorlan
