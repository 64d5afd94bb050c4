/*
 * Drives ProgramMenus through a host whose facts are plain fields. An update compares the state
 * key of that menu kind with the one kept from its last build, fills the MenuModel only if they
 * differ or no key is kept, and returns whether it did. The tests therefore change a fact, update
 * again and compare the resulting lines. Choosing an item runs its action, which checks the host's
 * facts once more and then calls the host, where the call is recorded as text.
 */
#include "Zorlan/Program/ProgramMenus.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "Support/MenuModelLines.hpp"

namespace zorlan {
namespace {

// The application as the menus see it: every fact set by the test, every command recorded.
class RecordingMenuHost final : public ProgramMenuHost {
public:
    bool running = true;
    bool strip = false;
    std::vector<ProgramMenuInstance> all;
    std::optional<std::uint64_t> current;
    std::vector<mac::ScreenRef> displays;
    mac::ScreenRef panelOn;
    std::string email;
    // Commands go in as the number of their enumerator, selections as "select 2" or "display DELL
    // U2720Q". One list for the three kinds also keeps the order in which they came.
    std::vector<std::string> performed;

    bool workspaceRunning() const override { return running; }
    bool stripMode() const override { return strip; }
    std::vector<ProgramMenuInstance> instances() const override { return all; }
    std::optional<std::uint64_t> currentInstance() const override { return current; }
    std::vector<mac::ScreenRef> screens() const override { return displays; }
    mac::ScreenRef panelScreen() const override { return panelOn; }
    std::string accountEmail() const override { return email; }
    void perform(ProgramMenuCommand command) override { performed.push_back(std::to_string(int(command))); }
    void selectInstance(std::uint64_t id) override { performed.push_back("select " + std::to_string(id)); }
    void selectDisplay(const mac::ScreenRef& screen) override { performed.push_back("display " + screen->localizedName); }

    // The reference points into all, so it holds only until that vector grows or shrinks; the
    // tests fetch it anew for each change. An unknown id throws, so a wrong number fails the test
    // instead of changing nothing.
    ProgramMenuInstance& instance(std::uint64_t id) {
        for (auto& each : all)
            if (each.instanceID == id) return each;
        throw std::out_of_range("no instance");
    }
};

// The number goes into the device description under AppKit's own key for it. Two screens may share
// a name, and then the number alone tells them apart.
mac::ScreenRef screenOf(std::uint32_t number, std::string name) {
    auto screen = std::make_shared<mac::Screen>();
    screen->deviceDescription.set(mac::kNSScreenNumber, mac::Value(static_cast<std::int64_t>(number)));
    screen->localizedName = std::move(name);
    return screen;
}

class ProgramMenusTest : public ::testing::Test {
public:
    // Shared by the test and the menus, so a field changed here is seen by the next update or
    // chosen item. It is declared before menus because members are initialised in that order and
    // menus is built from it.
    std::shared_ptr<RecordingMenuHost> host = std::make_shared<RecordingMenuHost>();
    ProgramMenus menus{host};
    MenuModel status;

    // The starting point is the panel shape: a running workspace, no strip mode, and one current
    // instance whose panel is on the first of two screens and can be minimised.
    ProgramMenusTest() {
        host->displays = {screenOf(1, "Built-in Retina Display"), screenOf(2, "DELL U2720Q")};
        host->panelOn = host->displays[0];
        host->all = {{.instanceID = 1, .screenName = "Built-in Retina Display", .canMinimizePanel = true}};
        host->current = 1;
    }

    // Finds the title at any depth, submenus included, and runs the item without updating the menu
    // first. A missing title ends only this helper, since ASSERT returns from the function it
    // stands in; the test goes on with the failure recorded.
    void choose(const MenuModel& menu, const std::string& title) {
        const auto path = menu.find(title);
        ASSERT_TRUE(path) << title;
        menu.perform(*path);
    }
};

TEST_F(ProgramMenusTest, ThePanelShapeListsInstancesOnlyWhenThereAreTwo) {
    ASSERT_TRUE(menus.update(ProgramMenuKind::statusItem, status));
    // One instance gives no list of instances and no command to close this one, and an empty email
    // gives no account line at the top. A submenu shows only as its title with an arrow, so its
    // entries are checked apart.
    const std::vector<std::string> single = {
        "Показать панель", "Свернуть панель", "Открыть ещё один экземпляр", "Экран панели ▸", "—",
        "Открыть Finder", "Собрать все окна", "Обновить список", "Поиск документов…", "—", "Настройки Zorlan…",
        "Аккаунт Zorlan…", "Настроить разрешения…", "Открыть настройки доступа…", "—", "О программе Zorlan",
        "Скрыть Zorlan", "Выйти из Zorlan"};
    EXPECT_EQ(menuLines(status.items), single);
    EXPECT_EQ(menuLines(menuEntry(status, "Экран панели").submenu),
              (std::vector<std::string>{"Built-in Retina Display on", "DELL U2720Q"}));

    // A second instance and an email add lines in two places: the account with its separator at
    // the top, and the list of instances with the close command before the screens. The first
    // eight lines cover both.
    host->all.push_back({.instanceID = 2, .screenName = "DELL U2720Q"});
    host->email = "anna@example.com";
    ASSERT_TRUE(menus.update(ProgramMenuKind::statusItem, status));
    const auto lines = menuLines(status.items);
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 8),
              (std::vector<std::string>{"Аккаунт: anna@example.com off", "—", "Показать панель", "Свернуть панель",
                                        "Открыть ещё один экземпляр", "Экземпляры Zorlan ▸", "Закрыть этот экземпляр",
                                        "Экран панели ▸"}));
    EXPECT_EQ(menuLines(menuEntry(status, "Экземпляры Zorlan").submenu),
              (std::vector<std::string>{"Экземпляр 1 — Built-in Retina Display on", "Экземпляр 2 — DELL U2720Q"}));
    EXPECT_EQ(menuEntry(status, "Поиск документов…").keyEquivalent, "f");
    EXPECT_EQ(menuEntry(status, "Выйти из Zorlan").keyEquivalent, "q");

    choose(status, "Экземпляр 2 — DELL U2720Q");
    // The whole title has to match: the entry of instance 2 stands earlier in the menu and ends in
    // the same words, yet the display is what gets recorded.
    choose(status, "DELL U2720Q");
    EXPECT_EQ(host->performed, (std::vector<std::string>{"select 2", "display DELL U2720Q"}));
}

TEST_F(ProgramMenusTest, AMenuIsRebuiltOnlyWhenWhatItShowsChanged) {
    host->all.push_back({.instanceID = 2, .screenName = "DELL U2720Q"});
    ASSERT_TRUE(menus.update(ProgramMenuKind::statusItem, status));
    // Reopened unchanged: the same items stay.
    const MenuItem* before = &status.items.front();
    EXPECT_FALSE(menus.update(ProgramMenuKind::statusItem, status));
    // Addresses are compared because a rebuilt list could carry the very same titles.
    EXPECT_EQ(&status.items.front(), before);
    // What the key leaves out does not rebuild: the current instance's minimise ability, another's busy flag.
    host->instance(1).canMinimizePanel = false;
    host->instance(2).mutatingDocuments = true;
    EXPECT_FALSE(menus.update(ProgramMenuKind::statusItem, status));
    // The item keeps the state of the last build although the host now says the panel cannot be
    // minimised. With an unchanged key nothing reads that fact again until some other change
    // causes a rebuild.
    EXPECT_TRUE(menuEntry(status, "Свернуть панель").enabled);
    // Another instance minimised: rebuilt, with its new title.
    host->instance(2).panelMinimized = true;
    EXPECT_TRUE(menus.update(ProgramMenuKind::statusItem, status));
    EXPECT_EQ(menuEntry(status, "Экземпляры Zorlan").submenu[1].title, "Экземпляр 2 — DELL U2720Q · свёрнута");
    // A rebuild reads all the facts afresh, so the minimise ability changed earlier shows only
    // now, brought in by a change to the other instance.
    EXPECT_FALSE(menuEntry(status, "Свернуть панель").enabled);
    EXPECT_FALSE(menuEntry(status, "Скрыть Zorlan").enabled);
    // The application menu keeps its own key.
    MenuModel application;
    // The first update of this kind builds, even though the status item was just built from the
    // same facts.
    EXPECT_TRUE(menus.update(ProgramMenuKind::application, application));
    // Forgetting the keys (the workspace started or stopped) rebuilds both.
    menus.forgetStates();
    EXPECT_TRUE(menus.update(ProgramMenuKind::statusItem, status));
    EXPECT_TRUE(menus.update(ProgramMenuKind::application, application));
}

TEST_F(ProgramMenusTest, ChoosesTheShapeFromTheWorkspaceAndTheMode) {
    const std::vector<std::string> signedOut = {"Войти в Zorlan…", "—", "О программе Zorlan", "Выйти из Zorlan"};
    const std::vector<std::string> withoutPanel = {"О программе Zorlan", "Выйти из Zorlan"};
    const struct {
        const char* name;
        bool running;
        bool strip;
        bool instance;
        // Two different menus share signedOut: a stopped workspace offers the sign-in, a running
        // one without an instance does not. Their keys, "signed-out" and "no-panel", keep one from
        // passing for the other.
        ProgramMenus::Shape shape;
        std::optional<std::vector<std::string>> lines;  // none: the first line only
        const char* first;
        std::optional<std::string> key;                 // none: the panel's key, or none for the strip
    } cases[] = {
        {"stopped", false, false, true, ProgramMenus::Shape::signedOut, signedOut, "", "signed-out"},
        {"stopped in strip mode", false, true, true, ProgramMenus::Shape::signedOut, signedOut, "", "signed-out"},
        {"strip", true, true, true, ProgramMenus::Shape::strip, std::nullopt, "Лента off", std::nullopt},
        // Signed in, on a desktop without a panel: nothing offers a sign-in.
        {"running, no instance", true, false, false, ProgramMenus::Shape::signedOut, withoutPanel, "", "no-panel"},
        {"panel", true, false, true, ProgramMenus::Shape::panel, std::nullopt, "Показать панель", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        host->running = c.running;
        host->strip = c.strip;
        // Only the current instance goes; host->all keeps its one entry. The shape thus depends on
        // there being a current instance, not on how many are listed.
        host->current = c.instance ? std::optional<std::uint64_t>(1) : std::nullopt;
        EXPECT_EQ(menus.shape(), c.shape);
        // The first two rows have the same key, "signed-out". Without forgetting it, the second
        // update would find nothing changed, return false and end the test.
        menus.forgetStates();
        ASSERT_TRUE(menus.update(ProgramMenuKind::statusItem, status));
        if (c.lines)
            EXPECT_EQ(menuLines(status.items), *c.lines);
        else
            EXPECT_EQ(menuLines(status.items).front(), c.first);
        // The strip has no key at all, so there is never a match that could spare a rebuild. The
        // panel's key is long and depends on the host, so it is compared with panelStateKey
        // instead of a literal.
        EXPECT_EQ(menus.stateKey(ProgramMenuKind::statusItem),
                  c.shape == ProgramMenus::Shape::panel ? std::optional<std::string>(menus.panelStateKey()) : c.key);
    }
    // The strip shape is built on every opening, and the panel shape after it is built afresh.
    host->strip = true;
    EXPECT_TRUE(menus.update(ProgramMenuKind::statusItem, status));
    EXPECT_TRUE(menus.update(ProgramMenuKind::statusItem, status));
    host->strip = false;
    // The loop ended on the panel shape with these same facts, so its key would match if it were
    // still kept. This returns true because the strip builds in between dropped it.
    EXPECT_TRUE(menus.update(ProgramMenuKind::statusItem, status));
    EXPECT_FALSE(menus.update(ProgramMenuKind::statusItem, status));
}

TEST_F(ProgramMenusTest, AMenuWithoutAPanelIsBuiltAgainWhenTheWorkspaceStartsOrStops) {
    // Nothing forgets the keys here: the menus tell the two states apart by their keys alone.
    host->all.clear();
    host->current.reset();
    MenuModel application;
    // The third step goes back to a state seen before and still has to rebuild: only the key of
    // the latest build is kept, not a set of known ones.
    for (const bool running : {false, true, false}) {
        SCOPED_TRACE(running ? "running" : "stopped");
        host->running = running;
        for (const auto kind : {ProgramMenuKind::statusItem, ProgramMenuKind::application}) {
            // Each kind needs a model of its own, because an update that returns false leaves the
            // model as it was and relies on it still holding the last build.
            MenuModel& menu = kind == ProgramMenuKind::statusItem ? status : application;
            EXPECT_TRUE(menus.update(kind, menu));
            EXPECT_EQ(menuLines(menu.items).front(), running ? "О программе Zorlan" : "Войти в Zorlan…");
            EXPECT_FALSE(menus.update(kind, menu)) << "reopened unchanged";
        }
    }
}

TEST_F(ProgramMenusTest, TheDockMenuFollowsTheWorkspace) {
    host->running = false;
    // A stopped workspace gives no Dock menu at all, unlike the status item, which then offers the
    // sign-in. The later calls may dereference the result only because the workspace runs.
    EXPECT_FALSE(menus.dockMenu());
    host->running = true;
    host->strip = true;
    EXPECT_EQ(menuLines(menus.dockMenu()->items).front(), "Лента off");
    host->strip = false;
    host->all.push_back({.instanceID = 2, .screenName = "DELL U2720Q", .panelMinimized = true});
    EXPECT_EQ(menuLines(menus.dockMenu()->items),
              (std::vector<std::string>{"Панель 1 — Built-in Retina Display", "Панель 2 — DELL U2720Q · свёрнута", "—",
                                        "Открыть ещё один экземпляр"}));
    host->all.clear();
    host->current.reset();
    // With no instances the separator still comes first, and opening another instance is offered
    // although none is current.
    EXPECT_EQ(menuLines(menus.dockMenu()->items), (std::vector<std::string>{"—", "Открыть ещё один экземпляр"}));
}

TEST_F(ProgramMenusTest, ItemsCheckTheirConditionsAgainWhenChosen) {
    // The command to close this instance exists only with two or more, so the second one has to be
    // there before the menu is built.
    host->all.push_back({.instanceID = 2, .screenName = "DELL U2720Q"});
    ASSERT_TRUE(menus.update(ProgramMenuKind::statusItem, status));
    // A save-and-close batch began after the menu was built: closing the instance and hiding do nothing.
    host->instance(1).mutatingDocuments = true;
    choose(status, "Закрыть этот экземпляр");
    choose(status, "Скрыть Zorlan");
    EXPECT_TRUE(host->performed.empty());
    // Once it ends they run.
    host->instance(1).mutatingDocuments = false;
    choose(status, "Закрыть этот экземпляр");
    choose(status, "Скрыть Zorlan");
    EXPECT_EQ(host->performed.size(), 2u);
    // An instance gone since the menu was built is not selected; the current one gone, its commands do nothing.
    host->performed.clear();
    // The menu is deliberately not updated after this, so the entry of instance 2 can still be
    // chosen and its action has to notice that the instance is gone.
    host->all.pop_back();
    choose(status, "Экземпляр 2 — DELL U2720Q");
    host->current.reset();
    choose(status, "Показать панель");
    choose(status, "Built-in Retina Display");
    // Quitting needs no current instance, so it is the only one of these four choices to reach the
    // host.
    choose(status, "Выйти из Zorlan");
    EXPECT_EQ(host->performed, (std::vector<std::string>{std::to_string(int(ProgramMenuCommand::quit))}));
}

TEST_F(ProgramMenusTest, TheStateKeyTellsScreensApartByNumber) {
    const std::string first = menus.panelStateKey();
    // The key opens with the screens, each as number and name, joined by commas. That is why
    // "2:DELL U2720Q" and "3:DELL U2720Q" give different keys below even though the names agree.
    EXPECT_EQ(first, "1:Built-in Retina Display,2:DELL U2720Q:1:1:false:1:Built-in Retina Display:false:");
    host->displays = {screenOf(1, "DELL U2720Q"), screenOf(2, "DELL U2720Q")};
    const std::string sameNames = menus.panelStateKey();
    host->displays = {screenOf(1, "DELL U2720Q"), screenOf(3, "DELL U2720Q")};
    EXPECT_NE(menus.panelStateKey(), sameNames);
    // Leaves one screen of the two, so a screen unplugged changes the key as well. The panel's
    // screen is untouched throughout, which leaves the list of displays as the only cause.
    host->displays.pop_back();
    EXPECT_NE(menus.panelStateKey(), sameNames);
}

TEST_F(ProgramMenusTest, TheMainMenusFixedPartsAndTheStatusItem) {
    const MenuItem edit = menus.editMenu();
    EXPECT_EQ(edit.title, "Правка");
    EXPECT_EQ(menuLines(edit.submenu), (std::vector<std::string>{"Вырезать", "Скопировать", "Вставить", "Выбрать всё"}));
    // The identifier is the name of the standard AppKit action, with its colon.
    EXPECT_EQ(edit.submenu[3].identifier, "selectAll:");
    EXPECT_EQ(edit.submenu[0].keyEquivalent, "x");
    MenuModel window;
    // windowMenu gives a single item, while choose and menuEntry search a model, so the item is
    // wrapped in one.
    window.items = {menus.windowMenu()};
    EXPECT_EQ(menuEntry(window, "Свернуть").keyEquivalent, "m");
    choose(window, "Свернуть");
    EXPECT_EQ(host->performed, (std::vector<std::string>{std::to_string(int(ProgramMenuCommand::minimizePanel))}));
    EXPECT_EQ(ProgramMenus::statusToolTip(), "Zorlan — документы на этом рабочем столе");
}

}  // namespace
}  // namespace zorlan
