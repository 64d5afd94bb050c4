#include "ZorlanApp/StandInShell.hpp"

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QObject>

#include <cctype>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "StandInDesktop/DesktopScene.hpp"
#include "StandInDesktop/InputSink.hpp"
#include "StandInDesktop/StandInDesktop.hpp"
#include "Zorlan/Program/ProgramInfo.hpp"
#include "ZorlanFoundation/Localization.hpp"
#include "ZorlanUI/Kit/AboutPanel.hpp"
#include "ZorlanUI/Kit/MenuPresenter.hpp"

namespace zorlan {

namespace {

// The editing items have no action of their own: they go to the focused control as their key equivalent, the
// control's standard shortcut, would.
void shellGiveEditingActions(MenuItem& edit) {
    for (auto& item : edit.submenu) {
        if (item.keyEquivalent.size() != 1 || item.keyEquivalent[0] < 'a' || item.keyEquivalent[0] > 'z') continue;
        const int key = Qt::Key_A + (item.keyEquivalent[0] - 'a');
        item.action = [key] {
            QWidget* focused = QApplication::focusWidget();
            if (!focused) return;
            QKeyEvent press(QEvent::KeyPress, key, Qt::ControlModifier);
            QApplication::sendEvent(focused, &press);
            QKeyEvent release(QEvent::KeyRelease, key, Qt::ControlModifier);
            QApplication::sendEvent(focused, &release);
        };
    }
}

// The first item, depth first, with `key` as its key equivalent.
std::optional<MenuPath> shellKeyEquivalentPath(const std::vector<MenuItem>& items, const std::string& key,
                                               const MenuPath& above = {}) {
    for (std::size_t i = 0; i < items.size(); ++i) {
        MenuPath path = above;
        path.push_back(i);
        if (!items[i].separator && items[i].keyEquivalent == key) return path;
        if (auto found = shellKeyEquivalentPath(items[i].submenu, key, path)) return found;
    }
    return std::nullopt;
}

}  // namespace

StandInShell::StandInShell(standin::StandInDesktop& desktop)
    : desktop_(desktop), connections_(std::make_unique<QObject>()) {}

StandInShell::~StandInShell() {
    desktop_.setStatusItem(std::nullopt);
    desktop_.setProgramMenuTitles({});
}

void StandInShell::connectDock(const std::shared_ptr<AppDelegate>& delegate) {
    delegate_ = delegate;
    QObject::connect(&desktop_, &standin::StandInDesktop::dockReopenRequested, connections_.get(), [this] {
        if (const auto owner = delegate_.lock()) owner->applicationShouldHandleReopen();
    });
    QObject::connect(&desktop_, &standin::StandInDesktop::dockMenuRequested, connections_.get(),
                     [this](QPoint global) { openDockMenu(global); });
}

void StandInShell::installMenus(ProgramMenus& menus) {
    menus_ = &menus;
    // The status item as the delegate sets up its button: its tooltip shows on hover, its label names it.
    desktop_.setStatusItem(standin::StatusItemLook{QString::fromStdString(ProgramMenus::statusToolTip()),
                                                   QString::fromUtf8(ProgramMenus::statusAccessibilityLabel)});
    QObject::connect(&desktop_, &standin::StandInDesktop::applicationMenuRequested, connections_.get(),
                     [this](QPoint global) { openMenu(ProgramMenuKind::application, global); });
    QObject::connect(&desktop_, &standin::StandInDesktop::statusMenuRequested, connections_.get(),
                     [this](QPoint global) { openMenu(ProgramMenuKind::statusItem, global); });
    // The main menu's other two menus stand in the band after the application's name, as on a Mac.
    desktop_.setProgramMenuTitles({QString::fromStdString(menus.editMenu().title),
                                   QString::fromStdString(menus.windowMenu().title)});
    QObject::connect(&desktop_, &standin::StandInDesktop::programMenuRequested, connections_.get(),
                     [this](int index, QPoint global) { openMainMenu(index, global); });
}

void StandInShell::openMenu(ProgramMenuKind kind, QPoint globalPosition) {
    if (!menus_) return;
    MenuModel& model = kind == ProgramMenuKind::application ? applicationMenu_ : statusMenu_;
    menus_->update(kind, model);
    ui::MenuPresenter::popUp(model, desktop_.popUpParent(), desktop_.popUpPoint(globalPosition));
}

void StandInShell::openMainMenu(int index, QPoint globalPosition) {
    if (!menus_ || index < 0 || index > 1) return;
    MenuItem holder = index == 0 ? menus_->editMenu() : menus_->windowMenu();
    if (index == 0) shellGiveEditingActions(holder);
    MenuModel shown;
    shown.items = std::move(holder.submenu);
    ui::MenuPresenter::popUp(std::move(shown), desktop_.popUpParent(), desktop_.popUpPoint(globalPosition));
}

void StandInShell::openDockMenu(QPoint globalPosition) {
    const auto owner = delegate_.lock();
    if (!owner) return;
    auto menu = owner->applicationDockMenu();
    if (!menu) return;
    QWidget& parent = desktop_.popUpParent();
    const QPoint tile = desktop_.popUpPoint(globalPosition);
    QMenu* shown = ui::MenuPresenter::popUp(std::move(*menu), parent, tile);
    // Above the tile, its middle over the tile's, as the Dock opens its menus; the parent's points are the scene's.
    shown->move(parent.mapToGlobal(tile - QPoint(shown->width() / 2, shown->height())));
}

bool StandInShell::performKeyEquivalent(const standin::KeyChord& chord) {
    if (!menus_ || !desktop_.scene().programInFront()) return false;
    if ((chord.modifiers & ~Qt::KeypadModifier) != Qt::MetaModifier) return false;
    if (chord.key <= ' ' || chord.key > '~') return false;
    const std::string key(1, static_cast<char>(std::tolower(chord.key)));
    menus_->update(ProgramMenuKind::application, applicationMenu_);
    MenuItem edit = menus_->editMenu();
    shellGiveEditingActions(edit);
    MenuModel editing;
    editing.items = std::move(edit.submenu);
    MenuModel window;
    window.items = menus_->windowMenu().submenu;
    for (const MenuModel* menu : {&applicationMenu_, &editing, &window}) {
        auto path = shellKeyEquivalentPath(menu->items, key);
        if (!path) continue;
        // After the key's own handling has returned, as a chosen menu item runs: the action may run a modal loop.
        QMetaObject::invokeMethod(
            connections_.get(), [shown = *menu, path = std::move(*path)] { shown.perform(path); },
            Qt::QueuedConnection);
        return true;
    }
    return false;
}

void StandInShell::showAbout() {
    // The standard About panel, one of the program's own windows; asked again while it is open, the same one comes
    // forward, and a new one once it was closed.
    if (!about_ || !about_->isVisible())
        about_ = std::make_unique<ui::AboutPanel>(
            QStringLiteral("Zorlan"), QString::fromStdString(ProgramInfo::version()),
            QString::fromStdString(ProgramInfo::text(ProgramInfo::copyrightKey).value_or(std::string())));
    about_->present();
}

void StandInShell::exit() {
    QApplication::quit();
}

}  // namespace zorlan
