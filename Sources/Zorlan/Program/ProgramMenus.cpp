/*
 * Builds the items of the program's menus from the host's present state. For menus that are kept,
 * a text key of that state is stored per menu kind, and the items are rebuilt only when the key
 * changes. Each command item holds the host weakly and asks again at the click whether its command
 * is allowed, since the state may have moved on after the menu was built. The Dock, edit and
 * window menus are built anew on each call and use no key.
 */
#include "Zorlan/Program/ProgramMenus.hpp"

#include <algorithm>
#include <functional>
#include <utility>

#include "ZorlanFoundation/Localization.hpp"

namespace zorlan {

namespace {

// A command not listed here falls to the default and is allowed without an instance, so a new
// command that acts on the current panel has to be added.
bool needsCurrentInstance(ProgramMenuCommand command) {
    switch (command) {
        case ProgramMenuCommand::showPanel:
        case ProgramMenuCommand::minimizePanel:
        case ProgramMenuCommand::closeInstance:
        case ProgramMenuCommand::openFinder:
        case ProgramMenuCommand::collectAllWindows:
        case ProgramMenuCommand::refresh:
        case ProgramMenuCommand::searchDocuments:
        case ProgramMenuCommand::permissions:
        case ProgramMenuCommand::permissionSettings: return true;
        default: return false;
    }
}

// The host may name a current instance that its list does not hold; that counts as having none.
// The result is a copy, taken at the moment of the call.
std::optional<ProgramMenuInstance> currentOf(const ProgramMenuHost& host) {
    const auto current = host.currentInstance();
    if (!current) return std::nullopt;
    for (const auto& instance : host.instances())
        if (instance.instanceID == *current) return instance;
    return std::nullopt;
}

bool anyBusy(const ProgramMenuHost& host) {
    const auto instances = host.instances();
    return std::ranges::any_of(instances, &ProgramMenuInstance::mutatingDocuments);
}

// Gives 0 both for a null screen and for one without a number, so the state key always has a
// number in this place.
std::uint32_t displayNumber(const mac::ScreenRef& screen) {
    return screen ? mac::screenNumber(*screen).value_or(0) : 0;
}

std::string boolText(bool value) { return value ? "true" : "false"; }

// Disabled and without an action, so it serves as a line of text in the menu.
MenuItem heading(std::string title) {
    return MenuItem{.title = std::move(title), .enabled = false};
}

// Brings an instance forward, when the host and the instance are still there.
std::function<void()> selectingInstance(const std::weak_ptr<ProgramMenuHost>& host, std::uint64_t id) {
    // Captures the instance's number rather than the instance, and looks it up at the click, as a
    // menu can stay open longer than the instance lives.
    return [host, id] {
        const auto owner = host.lock();
        if (!owner) return;
        const auto all = owner->instances();
        if (std::ranges::any_of(all, [&](const auto& each) { return each.instanceID == id; })) owner->selectInstance(id);
    };
}

}  // namespace

bool programMenuCommandAllowed(const ProgramMenuHost& host, ProgramMenuCommand command) {
    // Decided before the current instance is looked up, so hiding works without one. A single
    // instance that is changing documents, current or not, is enough to refuse it.
    if (command == ProgramMenuCommand::hideApplication) return !anyBusy(host);
    if (!needsCurrentInstance(command)) return true;
    const auto current = currentOf(host);
    if (!current) return false;
    // The last instance cannot be closed: with one the answer is no, with two it is yes unless the
    // current one is changing documents.
    if (command == ProgramMenuCommand::closeInstance)
        return host.instances().size() >= 2 && !current->mutatingDocuments;
    return true;
}

std::string ProgramMenus::statusToolTip() {
    return L("Zorlan — документы на этом рабочем столе");
}

ProgramMenus::ProgramMenus(std::weak_ptr<ProgramMenuHost> host) : host_(std::move(host)) {}

// The order of the tests matters. A workspace that is not running wins over strip mode, and strip
// mode is settled before the current instance is asked for, because it needs none. signedOut also
// covers a running workspace without a current panel.
ProgramMenus::Shape ProgramMenus::shape() const {
    const auto host = host_.lock();
    if (!host || !host->workspaceRunning()) return Shape::signedOut;
    if (host->stripMode()) return Shape::strip;
    if (!currentOf(*host)) return Shape::signedOut;
    return Shape::panel;
}

// None before the first update of that kind and after one in strip mode, which drops the key.
std::optional<std::string> ProgramMenus::stateKey(ProgramMenuKind kind) const {
    const auto found = states_.find(kind);
    if (found == states_.end()) return std::nullopt;
    return found->second;
}

// The text is only compared, never parsed. With display 1 named "Main" holding the panel, instance
// 3 current, idle and not minimised, and no email, it is "1:Main:1:3:false:3:Main:false:". What
// panelItems draws from the host and this key does not hold will not by itself cause a rebuild.
std::string ProgramMenus::panelStateKey() const {
    const auto host = host_.lock();
    if (!host) return {};
    std::string key;
    const auto screens = host->screens();
    for (std::size_t index = 0; index < screens.size(); ++index) {
        if (index > 0) key += ",";
        key += std::to_string(displayNumber(screens[index])) + ":" +
               (screens[index] ? screens[index]->localizedName : std::string());
    }
    key += ":" + std::to_string(displayNumber(host->panelScreen()));
    const auto current = currentOf(*host);
    key += ":" + std::to_string(current ? current->instanceID : 0) + ":" +
           boolText(current && current->mutatingDocuments) + ":";
    const auto instances = host->instances();
    for (std::size_t index = 0; index < instances.size(); ++index) {
        if (index > 0) key += ",";
        key += std::to_string(instances[index].instanceID) + ":" + instances[index].screenName + ":" +
               boolText(instances[index].panelMinimized);
    }
    key += ":" + host->accountEmail();
    return key;
}

// The stored key belongs to the kind, not to the model passed in. The caller has to hand over the
// same model for a kind each time, since on false the model is left untouched.
bool ProgramMenus::update(ProgramMenuKind kind, MenuModel& menu) {
    const Shape current = shape();
    if (current == Shape::strip) {
        // Forgetting the key forces a rebuild on leaving the strip. Otherwise a panel state equal
        // to the one before the strip would match its old key, and the strip's items would stay in
        // the menu.
        states_.erase(kind);
        menu.items = stripItems();
        return true;
    }
    const bool running = workspaceRunning();
    // The shape without a panel differs while the workspace runs (no sign-in offered), so its key does too: a menu
    // built before a sign-in or a sign-out is never kept across it.
    std::string key = current == Shape::panel ? panelStateKey() : running ? "no-panel" : "signed-out";
    if (const auto found = states_.find(kind); found != states_.end() && found->second == key) return false;
    states_[kind] = std::move(key);
    menu.items = current == Shape::signedOut ? signedOutItems(running) : panelItems();
    return true;
}

bool ProgramMenus::workspaceRunning() const {
    const auto host = host_.lock();
    return host && host->workspaceRunning();
}

// The title is the source text that L looks up. The action captures the weak host and not this
// object, so it works even if the object is gone, and does nothing once the host is. Items come
// out enabled by default, and callers switch them off where needed.
MenuItem ProgramMenus::command(const char* title, ProgramMenuCommand command, std::string key) const {
    return MenuItem{
        .title = L(title),
        .keyEquivalent = std::move(key),
        .action =
            [weak = host_, command] {
                const auto host = weak.lock();
                if (host && programMenuCommandAllowed(*host, command)) host->perform(command);
            },
    };
}

std::vector<MenuItem> ProgramMenus::signedOutItems(bool workspaceRunning) const {
    std::vector<MenuItem> items;
    // Signed in on a desktop that has no panel: signing in is no choice to offer.
    if (!workspaceRunning) {
        items.push_back(command("Войти в Zorlan…", ProgramMenuCommand::showSignIn));
        items.push_back(MenuItem::separatorItem());
    }
    items.push_back(command("О программе Zorlan", ProgramMenuCommand::about));
    items.push_back(command("Выйти из Zorlan", ProgramMenuCommand::quit, "q"));
    return items;
}

// None of these commands needs a current instance, so they all pass the check at the click
// although strip mode may have none.
std::vector<MenuItem> ProgramMenus::stripItems() const {
    return {
        heading(L("Лента")),
        command("Разместить окна на этом экране", ProgramMenuCommand::stripCollect),
        command("Предыдущее окно", ProgramMenuCommand::stripPrevious),
        command("Следующее окно", ProgramMenuCommand::stripNext),
        MenuItem::separatorItem(),
        command("Настройки Zorlan…", ProgramMenuCommand::settings, ","),
        command("Аккаунт Zorlan…", ProgramMenuCommand::account),
        command("Вернуться в режим «Панель»", ProgramMenuCommand::panelMode),
        MenuItem::separatorItem(),
        command("О программе Zorlan", ProgramMenuCommand::about),
        command("Выйти из Zorlan", ProgramMenuCommand::quit, "q"),
    };
}

std::vector<MenuItem> ProgramMenus::panelItems() const {
    const auto host = host_.lock();
    // The host can vanish between the caller's shape test and this lock, so it is checked again.
    if (!host) return {};
    const auto current = currentOf(*host);
    const auto instances = host->instances();
    const std::string email = host->accountEmail();
    std::vector<MenuItem> items;
    if (!email.empty()) {
        items.push_back(heading(L("Аккаунт: %1$@", email)));
        items.push_back(MenuItem::separatorItem());
    }
    items.push_back(command("Показать панель", ProgramMenuCommand::showPanel));
    MenuItem minimize = command("Свернуть панель", ProgramMenuCommand::minimizePanel);
    // Fixed when the menu is built. The check at the click asks only for a current instance, so
    // the panel's ability to minimise and its present state are considered here.
    minimize.enabled = current && current->canMinimizePanel && !current->panelMinimized;
    items.push_back(std::move(minimize));
    items.push_back(command("Открыть ещё один экземпляр", ProgramMenuCommand::openAnotherInstance));
    // The list and the close item appear from two instances on, the same limit
    // programMenuCommandAllowed sets for closing.
    if (instances.size() >= 2) {
        MenuItem list{.title = L("Экземпляры Zorlan")};
        for (const auto& instance : instances) {
            const std::string number = std::to_string(instance.instanceID);
            // The numbered placeholders let a translation change the order: instance 2 on "Main"
            // reads "Экземпляр 2 — Main", with "· свёрнута" added when it is minimised.
            list.submenu.push_back(MenuItem{
                .title = instance.panelMinimized ? L("Экземпляр %1$@ — %2$@ · свёрнута", number, instance.screenName)
                                                 : L("Экземпляр %1$@ — %2$@", number, instance.screenName),
                .checked = current && current->instanceID == instance.instanceID,
                .action = selectingInstance(host_, instance.instanceID),
            });
        }
        items.push_back(std::move(list));
        MenuItem close = command("Закрыть этот экземпляр", ProgramMenuCommand::closeInstance);
        // Matches the rule in programMenuCommandAllowed; the count of instances is already settled
        // by the enclosing test.
        close.enabled = current && !current->mutatingDocuments;
        items.push_back(std::move(close));
    }
    MenuItem displays{.title = L("Экран панели")};
    const auto panelScreen = host->panelScreen();
    for (const auto& screen : host->screens()) {
        if (!screen) continue;
        // The check mark compares screen references and not names, so two displays with the same
        // name are told apart. The action holds its screen weakly: the menu does not keep a
        // removed display alive, and choosing it then does nothing.
        displays.submenu.push_back(MenuItem{
            .title = screen->localizedName,
            .checked = panelScreen && screen == panelScreen,
            .action =
                [weak = host_, target = std::weak_ptr<const mac::Screen>(screen)] {
                    const auto owner = weak.lock();
                    const auto chosen = target.lock();
                    // This action does not pass through programMenuCommandAllowed, so it makes its
                    // own test for a current instance.
                    if (owner && chosen && currentOf(*owner)) owner->selectDisplay(chosen);
                },
        });
    }
    items.push_back(std::move(displays));
    items.push_back(MenuItem::separatorItem());
    items.push_back(command("Открыть Finder", ProgramMenuCommand::openFinder));
    items.push_back(command("Собрать все окна", ProgramMenuCommand::collectAllWindows));
    items.push_back(command("Обновить список", ProgramMenuCommand::refresh));
    items.push_back(command("Поиск документов…", ProgramMenuCommand::searchDocuments, "f"));
    items.push_back(MenuItem::separatorItem());
    items.push_back(command("Настройки Zorlan…", ProgramMenuCommand::settings, ","));
    items.push_back(command("Аккаунт Zorlan…", ProgramMenuCommand::account));
    items.push_back(command("Настроить разрешения…", ProgramMenuCommand::permissions));
    items.push_back(command("Открыть настройки доступа…", ProgramMenuCommand::permissionSettings));
    items.push_back(MenuItem::separatorItem());
    items.push_back(command("О программе Zorlan", ProgramMenuCommand::about));
    MenuItem hide = command("Скрыть Zorlan", ProgramMenuCommand::hideApplication, "h");
    // Looks at all instances, not just the current one, because hiding affects the whole
    // application.
    hide.enabled = !anyBusy(*host);
    items.push_back(std::move(hide));
    items.push_back(command("Выйти из Zorlan", ProgramMenuCommand::quit, "q"));
    return items;
}

// None means there is nothing to add while the workspace is not running. No current instance is
// needed, so the menu still offers another instance on a desktop without a panel.
std::optional<MenuModel> ProgramMenus::dockMenu() const {
    const auto host = host_.lock();
    if (!host || !host->workspaceRunning()) return std::nullopt;
    MenuModel menu;
    if (host->stripMode()) {
        menu.items = stripItems();
        return menu;
    }
    // Lists even a single instance, while the panel menu starts its list at two.
    for (const auto& instance : host->instances()) {
        const std::string number = std::to_string(instance.instanceID);
        menu.items.push_back(MenuItem{
            .title = instance.panelMinimized ? L("Панель %1$@ — %2$@ · свёрнута", number, instance.screenName)
                                             : L("Панель %1$@ — %2$@", number, instance.screenName),
            .action = selectingInstance(host_, instance.instanceID),
        });
    }
    menu.items.push_back(MenuItem::separatorItem());
    menu.items.push_back(command("Открыть ещё один экземпляр", ProgramMenuCommand::openAnotherInstance));
    return menu;
}

MenuItem ProgramMenus::editMenu() const {
    MenuItem edit{.title = L("Правка")};
    const std::pair<const char*, const char*> entries[] = {
        {"Вырезать", "x"}, {"Скопировать", "c"}, {"Вставить", "v"}, {"Выбрать всё", "a"}};
    // Paired with the entries by index, so both arrays must keep the same order and the loop's
    // count of four. The items have no action of their own; they carry the names of AppKit's
    // standard editing selectors as identifiers.
    const char* identifiers[] = {"cut:", "copy:", "paste:", "selectAll:"};
    for (std::size_t index = 0; index < 4; ++index)
        edit.submenu.push_back(MenuItem{.title = L(entries[index].first),
                                        .keyEquivalent = entries[index].second,
                                        .identifier = identifiers[index]});
    return edit;
}

MenuItem ProgramMenus::windowMenu() const {
    MenuItem window{.title = L("Окно")};
    // Runs the panel's minimise command, so it does nothing at the click when there is no current
    // instance.
    window.submenu.push_back(command("Свернуть", ProgramMenuCommand::minimizePanel, "m"));
    return window;
}

}  // namespace zorlan
