#pragma once

#include <memory>

#include "Zorlan/Controls/MenuModel.hpp"
#include "ZorlanApp/AppDelegate.hpp"

class QObject;

namespace zorlan::standin {
class StandInDesktop;
struct KeyChord;
}

namespace zorlan {

namespace ui {
class AboutPanel;
}

// The application object's part on the stand-in desktop: the program's menus open from the stand-in's menu band
// (its name, while it is in front, opens the application menu with "Правка" and "Окно" after it; the "Z" mark at the
// band's right end is the status item), its Dock tile's click is the reopen and a secondary click the Dock menu,
// and an accepted quit ends Qt's event loop. The desktop must outlive it.
class StandInShell final : public ApplicationShell {
public:
    explicit StandInShell(standin::StandInDesktop& desktop);
    ~StandInShell() override;
    StandInShell(const StandInShell&) = delete;
    StandInShell& operator=(const StandInShell&) = delete;

    // The delegate whose Dock answers the Dock tile gives; held weakly.
    void connectDock(const std::shared_ptr<AppDelegate>& delegate);

    void installMenus(ProgramMenus& menus) override;
    // A key typed with Command alone (the Super key) while the program is the active application: the item of its
    // menus with that key equivalent is chosen, the application menu (filled as before it opens) first, then
    // "Правка" and "Окно", as a Mac's main menu looks them up; the choice runs on the next turn of the event loop.
    // Answers whether an item took the key.
    bool performKeyEquivalent(const standin::KeyChord& chord);
    void showAbout() override;
    void exit() override;

private:
    // Fills and opens one of the two menus at a global position, as a press on the band does; their models are kept
    // while their state key holds, as the menus are.
    void openMenu(ProgramMenuKind kind, QPoint globalPosition);
    // The editing menu (0) or the window menu (1), opened from their titles in the band.
    void openMainMenu(int index, QPoint globalPosition);
    // The Dock tile's menu at a global position; nothing while the delegate has none.
    void openDockMenu(QPoint globalPosition);

    standin::StandInDesktop& desktop_;
    ProgramMenus* menus_ = nullptr;
    std::weak_ptr<AppDelegate> delegate_;
    MenuModel applicationMenu_;
    MenuModel statusMenu_;
    std::unique_ptr<QObject> connections_;
    std::unique_ptr<ui::AboutPanel> about_;  // made when first shown
};

}  // namespace zorlan
