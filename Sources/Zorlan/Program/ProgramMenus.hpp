#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "MacPlatform/Screens.hpp"
#include "Zorlan/Controls/MenuModel.hpp"

namespace zorlan {

// What a menu item asks the application to do. The application carries them out: the current panel instance's
// operations, the workspace manager's and the mode coordinator's, the sign-in window, the About panel, quitting.
enum class ProgramMenuCommand {
    showPanel,
    minimizePanel,
    openAnotherInstance,
    closeInstance,
    openFinder,
    collectAllWindows,
    refresh,
    searchDocuments,
    settings,
    account,
    permissions,
    permissionSettings,
    hideApplication,
    stripCollect,
    stripPrevious,
    stripNext,
    panelMode,
    showSignIn,
    about,
    quit,
};

// One panel instance as the menus show it.
struct ProgramMenuInstance {
    std::uint64_t instanceID = 0;
    std::string screenName{};
    bool panelMinimized = false;
    bool canMinimizePanel = false;
    bool mutatingDocuments = false;  // busy: collecting, closing, opening a folder or preparing files
};

// What the menus read when they are built and when an item is chosen, and where the chosen command goes.
class ProgramMenuHost {
public:
    virtual ~ProgramMenuHost() = default;

    virtual bool workspaceRunning() const = 0;
    // The active desktop runs the strip.
    virtual bool stripMode() const = 0;
    // Every panel instance, in ascending instance number.
    virtual std::vector<ProgramMenuInstance> instances() const = 0;
    virtual std::optional<std::uint64_t> currentInstance() const = 0;
    // The system's screens in its order, and the one holding the current instance's panel window (none when the
    // window is on no screen).
    virtual std::vector<mac::ScreenRef> screens() const = 0;
    virtual mac::ScreenRef panelScreen() const = 0;
    // The account's e-mail, empty when there is none.
    virtual std::string accountEmail() const = 0;

    // Carries out a command whose own conditions the menus have checked.
    virtual void perform(ProgramMenuCommand command) = 0;
    // Makes the instance current and shows its panel.
    virtual void selectInstance(std::uint64_t instanceID) = 0;
    // Moves the current instance's panel to the screen.
    virtual void selectDisplay(const mac::ScreenRef& screen) = 0;
};

// Which of the two menus that fill themselves before they open: the application menu and the status item's.
enum class ProgramMenuKind { application, statusItem };

// The application's menus, built as models for the menu presenter: the application menu and the status item's menu
// in one of three shapes (the panel's while an instance is current, the strip's while the active desktop runs it,
// the signed-out one while the workspace is stopped or no instance is current; while the workspace runs, that one
// offers no sign-in), rebuilt only when what they show has changed, and the Dock menu made anew on every request.
// Items hold the host weakly. Main thread only.
class ProgramMenus {
public:
    enum class Shape { signedOut, strip, panel };

    // The status item's look: a template image of 18 × 18 points, its accessibility label and tooltip.
    static constexpr const char* statusImageName = "ZorlanMenuTemplate";
    static constexpr double statusImageSize = 18;
    static constexpr const char* statusAccessibilityLabel = "Zorlan";
    static std::string statusToolTip();

    explicit ProgramMenus(std::weak_ptr<ProgramMenuHost> host);

    Shape shape() const;
    // Fills the menu before it opens (menuNeedsUpdate): leaves it untouched when its state key is the one it was
    // last built with, otherwise replaces its items. The strip shape is built every time. Answers whether it built.
    bool update(ProgramMenuKind kind, MenuModel& menu);
    // Forgets every menu's state key, so each is built afresh when it next opens (on every start and stop of the
    // workspace).
    void forgetStates() { states_.clear(); }
    std::optional<std::string> stateKey(ProgramMenuKind kind) const;

    // The state key of the panel shape: screens, the panel's display, the current instance and whether it is busy,
    // every instance's number, screen name and minimised state, and the account's e-mail.
    std::string panelStateKey() const;

    // The Dock menu: none while the workspace is stopped; the strip shape in strip mode; otherwise one item per
    // panel instance and "Открыть ещё один экземпляр".
    std::optional<MenuModel> dockMenu() const;

    // The fixed menus of the main menu: "Правка" (its four items go to the focused control; each names its
    // standard action in its identifier: "cut:", "copy:", "paste:", "selectAll:") and "Окно" with "Свернуть".
    MenuItem editMenu() const;
    MenuItem windowMenu() const;

private:
    bool workspaceRunning() const;
    std::vector<MenuItem> signedOutItems(bool workspaceRunning) const;
    std::vector<MenuItem> stripItems() const;
    std::vector<MenuItem> panelItems() const;
    MenuItem command(const char* title, ProgramMenuCommand command, std::string key = {}) const;

    std::weak_ptr<ProgramMenuHost> host_;
    std::map<ProgramMenuKind, std::string> states_;
};

// Whether a command may run now, the check every item makes again when it is chosen: closing an instance needs a
// second one and a current instance that is not busy; hiding the application needs every instance idle; the
// commands that act on the current instance need one.
bool programMenuCommandAllowed(const ProgramMenuHost& host, ProgramMenuCommand command);

}  // namespace zorlan
