#include "ZorlanCore/RemoteWorkspaceState.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <regex>

#include "RemoteWorkspaceFixtures.hpp"

namespace zorlan {
namespace {

using namespace fixtures;

const Uuid stateEpoch = remoteUuid("0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0");

std::vector<RemotePanel> twoPanels() {
    return {remotePanel("p-1", {remoteCard("c-1"), remoteCard("c-2")}, {{"f-1", "Проекты"}}),
            remotePanel("p-2", {remoteCard("c-3")})};
}

// A state that has published `panels` once and then once more with the first panel's first card renamed, so its
// revisions are 1 and 0.
RemoteWorkspaceState publishedTwice() {
    RemoteWorkspaceState state(stateEpoch);
    auto panels = twoPanels();
    (void)state.update("d-1", "Mac", panels);
    panels[0].items[0].title = "Новое имя";
    (void)state.update("d-1", "Mac", panels);
    return state;
}

std::vector<std::uint64_t> revisionsOf(const RemoteDevice& device) {
    std::vector<std::uint64_t> revisions;
    for (const auto& panel : device.panels) revisions.push_back(panel.revision);
    return revisions;
}

TEST(RemoteWorkspaceStateTest, FirstUpdateIsASnapshotStampedWithTheRun) {
    RemoteWorkspaceState state(stateEpoch);
    auto panels = twoPanels();
    panels[0].revision = 7;
    panels[0].runtimeEpoch = Uuid::random();
    const auto published = state.update("d-1", "Mac", panels);
    ASSERT_EQ(published.size(), 1u);
    const auto* device = std::get_if<RemoteDevice>(&published[0]);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(revisionsOf(*device), (std::vector<std::uint64_t>{0, 0}));
    for (const auto& panel : device->panels) EXPECT_EQ(panel.runtimeEpoch, stateEpoch);
    EXPECT_TRUE(device->isOnline);
    EXPECT_EQ(state.device(), *device);
}

TEST(RemoteWorkspaceStateTest, PublishesOnlyWhatChanged) {
    using Change = std::function<void(std::vector<RemotePanel>&, std::string & name)>;
    const struct {
        const char* name;
        Change change;
        std::size_t deltas;  // 0 with `snapshot` false: nothing at all
        bool snapshot;
        std::vector<std::uint64_t> revisions;
    } cases[] = {
        {"the same input", [](auto&, auto&) {}, 0, false, {1, 0}},
        {"one card's title", [](auto& p, auto&) { p[0].items[1].title = "Другое"; }, 1, false, {2, 0}},
        {"a folder renamed", [](auto& p, auto&) { p[0].folders[0].name = "Архив"; }, 1, false, {2, 0}},
        {"a card added", [](auto& p, auto&) { p[1].items.push_back(remoteCard("c-4")); }, 0, true, {1, 1}},
        {"a card removed", [](auto& p, auto&) { p[0].items.pop_back(); }, 0, true, {2, 0}},
        {"cards moved", [](auto& p, auto&) { std::swap(p[0].items[0], p[0].items[1]); }, 0, true, {2, 0}},
        {"another device name", [](auto&, auto& name) { name = "MacBook"; }, 0, true, {1, 0}},
        {"a panel renamed", [](auto& p, auto&) { p[1].name = "Панель 2"; }, 0, true, {1, 1}},
        {"a folder selected", [](auto& p, auto&) { p[0].macSelectedFolderID = "f-1"; }, 0, true, {2, 0}},
        {"panels reordered", [](auto& p, auto&) { std::swap(p[0], p[1]); }, 0, true, {0, 1}},
        {"icons to thumbnails", [](auto& p, auto&) { p[0].displayMode = DisplayMode::thumbnails; }, 0, true, {2, 0}},
        {"two panels changed",
         [](auto& p, auto&) {
             p[0].items[1].isActive = true;
             p[1].items[0].isPinned = true;
         },
         2,
         false,
         {2, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RemoteWorkspaceState state = publishedTwice();
        auto panels = twoPanels();
        panels[0].items[0].title = "Новое имя";
        std::string name = "Mac";
        c.change(panels, name);
        const auto published = state.update("d-1", name, panels);
        ASSERT_EQ(published.size(), c.snapshot ? 1u : c.deltas);
        if (c.snapshot) {
            const auto* device = std::get_if<RemoteDevice>(&published[0]);
            ASSERT_NE(device, nullptr);
            EXPECT_EQ(*device, state.device());
        }
        if (!c.snapshot) {
            for (const auto& publication : published) EXPECT_TRUE(std::holds_alternative<WorkspaceDelta>(publication));
        }
        EXPECT_EQ(revisionsOf(*state.device()), c.revisions);
    }
}

TEST(RemoteWorkspaceStateTest, DeltasCarryOnlyTheChangedParts) {
    RemoteWorkspaceState state = publishedTwice();
    auto panels = twoPanels();
    panels[0].items[0].title = "Новое имя";
    panels[0].items[1].title = "Другое";
    panels[1].folders = {{"f-9", "Новая"}};
    const auto published = state.update("d-1", "Mac", panels);
    ASSERT_EQ(published.size(), 2u);

    const auto& first = std::get<WorkspaceDelta>(published[0]);
    EXPECT_EQ(first.panelID, "p-1");
    EXPECT_EQ(first.deviceID, "d-1");
    EXPECT_EQ(first.runtimeEpoch, stateEpoch);
    EXPECT_EQ(first.baseRevision, 1u);
    EXPECT_EQ(first.revision, 2u);
    ASSERT_EQ(first.upsertedItems.size(), 1u);
    EXPECT_EQ(first.upsertedItems[0].id, "c-2");
    EXPECT_TRUE(first.removedItemIDs.empty());
    EXPECT_EQ(first.folders, std::nullopt);
    EXPECT_EQ(first.displayMode, std::nullopt);

    const auto& second = std::get<WorkspaceDelta>(published[1]);
    EXPECT_EQ(second.panelID, "p-2");
    EXPECT_EQ(second.baseRevision, 0u);
    EXPECT_EQ(second.revision, 1u);
    EXPECT_TRUE(second.upsertedItems.empty());
    EXPECT_EQ(second.folders, (std::vector<RemoteFolder>{{"f-9", "Новая"}}));
}

TEST(RemoteWorkspaceStateTest, AThumbnailsPanelPublishesNoCardsFoldersOrSelection) {
    RemoteWorkspaceState state(stateEpoch);
    auto panels = twoPanels();
    panels[0].displayMode = DisplayMode::thumbnails;
    panels[0].macSelectedFolderID = "f-1";
    (void)state.update("d-1", "Mac", panels);
    const RemotePanel& published = state.device()->panels[0];
    EXPECT_TRUE(published.items.empty());
    EXPECT_TRUE(published.folders.empty());
    EXPECT_EQ(published.macSelectedFolderID, std::nullopt);

    // Its cards changing underneath changes nothing that is published.
    panels[0].items.push_back(remoteCard("c-9"));
    EXPECT_TRUE(state.update("d-1", "Mac", panels).empty());

    // Back to icons, the cards come back with the next revision: a snapshot, since the card ids changed.
    panels[0].displayMode = DisplayMode::icons;
    const auto back = state.update("d-1", "Mac", panels);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<RemoteDevice>(back[0]));
    EXPECT_EQ(state.device()->panels[0].revision, 1u);
}

TEST(RemoteIdentityMapTest, KeepsOneRandomLowerCaseIdPerKey) {
    RemoteIdentityMap map;
    const std::string first = map.id("panel:1");
    EXPECT_TRUE(std::regex_match(first, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}")));
    EXPECT_EQ(map.id("panel:1"), first);
    const std::string other = map.id("card:1");
    EXPECT_NE(other, first);

    map.invalidate("panel:1");
    map.invalidate("never used");
    const std::string renewed = map.id("panel:1");
    EXPECT_NE(renewed, first);

    map.retain({"card:1"});
    EXPECT_EQ(map.id("card:1"), other);
    EXPECT_NE(map.id("panel:1"), renewed);

    map.retain({});
    EXPECT_NE(map.id("card:1"), other);
}

}  // namespace
}  // namespace zorlan
