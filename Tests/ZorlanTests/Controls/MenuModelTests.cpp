/*
 * Checks the menu model that is shared between the code that builds a menu and the code that shows
 * it. A choice arrives as a path of indexes, one per level, and runs an action only if each item
 * along the path is enabled. The first tests walk one sample tree by path, identifier and title.
 * The last ones deal with lifetime: copies of a menu share one weakly held source view, and an
 * action may destroy the menu it was called from.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Zorlan/Controls/MenuModel.hpp"

namespace zorlan {
namespace {

// A menu whose every action writes its name into `ran`:
//   0 "Открыть"
//   1 separator
//   2 "Группа" ▸ 0 "Автоматически", 1 "Новая группа…" (disabled)
//   3 "Папка" (disabled) ▸ 0 "Добавить новую…"
//   4 "Сначала сохраните документ" (disabled, no action)
//   5 "Список загружается…" (enabled, no action)
MenuModel sampleMenu(std::vector<std::string>& ran) {
    // The name is copied into the action, but `ran` is held by reference, so the caller's vector
    // has to outlive the menu.
    auto runs = [&ran](std::string name) { return [&ran, name] { ran.push_back(name); }; };
    MenuModel menu;
    MenuItem open{.title = "Открыть", .identifier = "open"};
    open.action = runs("open");
    MenuItem automatic{.title = "Автоматически"};
    automatic.action = runs("automatic");
    // Has an action although it is disabled, so running it by mistake would leave "new group" in
    // `ran` instead of going unnoticed.
    MenuItem newGroup{.title = "Новая группа…", .enabled = false};
    newGroup.action = runs("new group");
    MenuItem group{.title = "Группа", .submenu = {automatic, newGroup}};
    MenuItem addNew{.title = "Добавить новую…"};
    addNew.action = runs("add new");
    // Only the holder is disabled and the item inside is enabled, which isolates the rule that a
    // disabled level blocks what lies below it.
    MenuItem folder{.title = "Папка", .enabled = false, .submenu = {addNew}};
    MenuItem information{.title = "Сначала сохраните документ", .enabled = false};
    MenuItem loading{.title = "Список загружается…"};
    menu.items = {open, MenuItem::separatorItem(), group, folder, information, loading};
    return menu;
}

TEST(MenuModelTest, AChoiceRunsItsActionOnlyWhileTheItemAndEveryHolderAboveItAreEnabled) {
    const struct {
        const char* name;
        MenuPath path;
        // Empty when nothing may run: perform must then return false and leave `ran` empty, also
        // for paths that lead outside the tree.
        std::optional<std::string> runs;
    } cases[] = {
        {"an enabled item", {0}, "open"},
        {"an enabled item in a submenu", {2, 0}, "automatic"},
        {"a disabled item in an enabled submenu", {2, 1}, std::nullopt},
        {"an enabled item under a disabled holder", {3, 0}, std::nullopt},
        {"a separator", {1}, std::nullopt},
        {"a submenu holder without an action", {2}, std::nullopt},
        {"a disabled information line", {4}, std::nullopt},
        {"an enabled item without an action", {5}, std::nullopt},
        {"past the end", {6}, std::nullopt},
        {"past the end of a submenu", {2, 2}, std::nullopt},
        {"below an item without a submenu", {0, 0}, std::nullopt},
        {"no path", {}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> ran;
        const MenuModel menu = sampleMenu(ran);
        EXPECT_EQ(menu.perform(c.path), c.runs.has_value());
        EXPECT_EQ(ran, c.runs ? std::vector<std::string>{*c.runs} : std::vector<std::string>{});
    }
}

TEST(MenuModelTest, EnabledIsReadWhenTheChoiceArrivesNotWhenTheMenuWasBuilt) {
    std::vector<std::string> ran;
    MenuModel menu = sampleMenu(ran);
    // Changes the finished menu in place. Switching off item 0 stops its action, and switching on
    // holder 3 frees the child below it, although the child itself was not touched.
    menu.items[0].enabled = false;
    EXPECT_FALSE(menu.perform({0}));
    menu.items[3].enabled = true;
    EXPECT_TRUE(menu.perform({3, 0}));
    EXPECT_EQ(ran, std::vector<std::string>{"add new"});
}

// The search goes into submenus, also those of disabled holders: "Добавить новую…" is found at {3,
// 0} though perform refuses that path.
TEST(MenuModelTest, ItemsAreFoundByIdentifierOrTitleDepthFirst) {
    std::vector<std::string> ran;
    const MenuModel menu = sampleMenu(ran);
    const struct {
        const char* name;
        std::optional<MenuPath> path;
    } cases[] = {
        {"open", MenuPath{0}},
        {"Открыть", MenuPath{0}},
        {"Новая группа…", MenuPath{2, 1}},
        {"Добавить новую…", MenuPath{3, 0}},
        {"Нет такого", std::nullopt},
        {"", std::nullopt},  // separators and items without an identifier are never found by an empty name
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(menu.find(c.name), c.path);
    }
    ASSERT_NE(menu.item({2, 1}), nullptr);
    EXPECT_EQ(menu.item({2, 1})->title, "Новая группа…");
    // A bad index or an empty path gives a null pointer, so callers have to check before reading
    // the item.
    EXPECT_EQ(menu.item({2, 5}), nullptr);
    EXPECT_EQ(menu.item({}), nullptr);
}

// The test compares only the pointer to this view; the rectangle merely satisfies the interface.
struct FixedSourceView final : MenuSourceView {
    std::optional<mac::Rect> frameIn(WorkspacePanel&) const override { return mac::Rect{1, 2, 3, 4}; }
};

TEST(MenuModelTest, AnActionReadsTheSourceViewSetOnAnyCopyUntilTheViewOrEveryCopyOfTheMenuIsGone) {
    auto menu = std::make_unique<MenuModel>();
    // Taken before a view exists, as a builder would do when creating an action. The handle looks
    // the view up on each call, so it sees one set later.
    const MenuModel::SourceHandle handle = menu->sourceHandle();
    EXPECT_EQ(handle.sourceView(), nullptr) << "no view set yet";

    auto view = std::make_shared<FixedSourceView>();
    MenuModel presented = *menu;  // the presenter's copy sets the view; the builder's handle sees it
    presented.setSourceView(view);
    EXPECT_EQ(handle.sourceView(), view);
    EXPECT_EQ(menu->sourceView(), view);

    // Releases the only owner. A menu that kept the view alive would still return it here.
    view.reset();
    EXPECT_EQ(handle.sourceView(), nullptr) << "the menu holds its view weakly";

    auto again = std::make_shared<FixedSourceView>();
    presented.setSourceView(again);
    // Destroys the menu that gave out the handle. The place for the view is shared by the copies,
    // so `presented` alone keeps it reachable.
    menu.reset();
    EXPECT_EQ(handle.sourceView(), again) << "one copy of the menu is still there";
    // Replaces the last copy while `again` is still alive, so the null below comes from the menu
    // being gone and not from the view.
    presented = MenuModel();
    EXPECT_EQ(handle.sourceView(), nullptr) << "every copy of the menu is gone";
}

TEST(MenuModelTest, AnActionThatDropsTheMenuRunsToItsEnd) {
    auto menu = std::make_shared<MenuModel>();
    bool finished = false;
    MenuItem item{.title = "Закрыть"};
    // Reads its own captured `keep` after destroying the menu that stored it. That works only if
    // perform keeps the action alive until the call returns; running it in place would free the
    // captures halfway.
    item.action = [&menu, &finished, keep = std::make_shared<int>(1)] {
        menu.reset();
        finished = *keep == 1;
    };
    menu->items.push_back(std::move(item));
    // Points to freed memory once perform returns, so the checks after the call read only
    // `finished` and `menu`.
    MenuModel* const only = menu.get();  // nothing else holds the menu: the action ends its life
    EXPECT_TRUE(only->perform({0}));
    EXPECT_TRUE(finished);
    EXPECT_EQ(menu, nullptr);
}

}  // namespace
}  // namespace zorlan
