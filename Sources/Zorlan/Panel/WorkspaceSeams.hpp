#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "MacPlatform/Geometry.hpp"
#include "MacPlatform/Screens.hpp"
#include "Zorlan/Finder/DocumentShareRequest.hpp"
#include "Zorlan/Windows/AXWindowRecord.hpp"
#include "ZorlanCore/DocumentGroup.hpp"
#include "ZorlanCore/OfficeKind.hpp"
#include "ZorlanCore/OperationNotice.hpp"
#include "ZorlanCore/SaveCloseBatch.hpp"
#include "ZorlanCore/SublimeViewReference.hpp"
#include "ZorlanFoundation/Signal.hpp"
#include "ZorlanFoundation/Uuid.hpp"

namespace zorlan {

class WorkspaceController;
class WorkspacePanel;
class SharingPresenter;
class SharingSystem;
class SelectionCloseConfirmation;

// The router of documents opened from Finder, one for all panel instances.
class FinderDocumentRouting {
public:
    virtual ~FinderDocumentRouting() = default;
    virtual void start() = 0;
    virtual void stop() = 0;
    // Records which windows exist now, so only windows opened later count as opened from Finder; `reset` forgets
    // what was recorded before.
    virtual void captureFinderBaseline(bool reset) = 0;
};

// What a panel instance asks of the workspace manager that owns it.
class WorkspaceOwner {
public:
    virtual ~WorkspaceOwner() = default;
    // Whether the instance may act now; decides its placement as a side effect.
    virtual bool validate(WorkspaceController& instance) = 0;
    virtual void setCurrentID(int instanceID) = 0;
    virtual void requestClose(WorkspaceController& instance) = 0;
    // Whether the display's active desktop is free for this instance.
    virtual bool canChooseScreen(const mac::ScreenRef& screen, WorkspaceController& instance) = 0;
    // How many instances run now.
    virtual std::size_t instanceCount() const = 0;
    // The registry: whether an instance other than `instanceID` holds the window, and which instance owns a
    // desktop for a group.
    virtual bool isReservedElsewhere(std::uint32_t windowID, int instanceID) const = 0;
    virtual std::optional<int> owner(std::optional<std::uint64_t> spaceID, const DocumentGroup& group) const = 0;
    // The instance under the smallest number, which drives the permission setup; null while none is registered.
    virtual std::shared_ptr<WorkspaceController> lowestInstance() = 0;
    // Tells the registry which groups the instance shows now.
    virtual void updateGroups(const std::set<DocumentGroup>& groups, int instanceID) = 0;
    // Whether management is suspended for every instance (no Finder baseline is taken then).
    virtual bool managementIsSuspended() const = 0;
    // The manager's router of documents opened from Finder; none when the manager has no router.
    virtual FinderDocumentRouting* finderRouter() = 0;
    // The instance's panel did not reach the desktop it was opened for.
    virtual void failInitialPlacement(WorkspaceController& instance) = 0;
    // Every instance stands where it may and each has its desktop: windows may be gathered now.
    virtual bool collectionContextValid() = 0;
    // Window claims of a collection: whether the instance may take the window, taking it, and giving it up.
    virtual bool canCollect(std::uint32_t windowID, OfficeKind kind, WorkspaceController& instance) = 0;
    virtual bool claim(std::uint32_t windowID, OfficeKind kind, WorkspaceController& instance) = 0;
    virtual void release(std::uint32_t windowID, WorkspaceController& instance) = 0;
    // Claims a window a saved-set opening produced (`baseline`: the windows there before it); false claims nothing.
    virtual bool claimSavedSetWindow(std::uint32_t windowID, OfficeKind kind, const std::set<std::uint32_t>& baseline,
                                     WorkspaceController& instance) = 0;
    // Whether another instance holds the window.
    virtual bool belongsToAnotherInstance(std::uint32_t windowID, OfficeKind kind,
                                          const WorkspaceController& instance) const = 0;
    // The companion link connects anew (the settings' retry button); a manager whose link does not run does nothing.
    virtual void retryRemoteConnection() = 0;
};

// The Dock's drop router: panel instances that manage documents take applications dragged out of the Dock.
class DockDropRouting {
public:
    virtual ~DockDropRouting() = default;
    virtual void attach(const std::shared_ptr<WorkspaceController>& instance) = 0;
    virtual void detach(const WorkspaceController& instance) = 0;
    // A panel took a drop through its own drag and drop: a hand-off of the same gesture still waiting must not
    // deliver it a second time.
    virtual void dropAccepted() = 0;
};

// The share flow of one panel.
class DocumentSharing {
public:
    virtual ~DocumentSharing() = default;
    // Checks the requests' files away from the main thread, then, when `contextValid` still holds and `panel`'s
    // window is visible, not minimised and on the active desktop, shows the sharing picker at `anchor` (content
    // coordinates of the panel window) or reports why the files cannot be shared. A newer call supersedes this
    // one. Both functions are kept after the call returns. Main thread.
    virtual void present(std::vector<DocumentShareRequest> requests, std::weak_ptr<WorkspacePanel> panel,
                         const mac::Rect& anchor, std::function<bool()> contextValid,
                         std::function<void(OperationNotice)> report) = 0;
    // Ends the running check, if any, so that nothing it finds is shown.
    virtual void cancelPreparation() = 0;
    // Ends the check and every share of the panel without a word.
    virtual void stop() = 0;
};

// The program itself as the panel moves it to the front.
class PanelApplication {
public:
    virtual ~PanelApplication() = default;
    virtual bool isHidden() const = 0;
    virtual void unhide() = 0;
    // Activates the program, ignoring other applications.
    virtual void activate() = 0;
};

// The sections of the settings window.
enum class SettingsSection { general, documentTypes, opening, extensions, account };

// How an instance's settings window is made: a titled, closable, buffered window (not deferred) of 470 × 460
// points, above the floating side panel, kept (not released) when closed so it can be shown again.
struct SettingsWindowConfiguration {
    std::string title = "Настройки Zorlan";
    double contentWidth = 470;
    double contentHeight = 460;
    std::uint64_t styleMask = 0x3;  // titled, closable
    int level = 4;
    bool releasedWhenClosed = false;
};

// An instance's settings window, its content the settings view of that instance, sized to the view's fitting size
// when made. Frames are in screen coordinates. Main thread only.
class SettingsWindow {
public:
    virtual ~SettingsWindow() = default;
    virtual mac::Rect frame() const = 0;
    virtual void setFrameOrigin(double x, double y) = 0;
    // Centres the window on its screen, slightly above the middle as the system does.
    virtual void center() = 0;
    virtual void makeKeyAndOrderFront() = 0;
    // Takes the window off the screen; it is kept and may be shown again.
    virtual void close() = 0;
    // Whether it is ordered in (closing it, by the program or with its close button, orders it out).
    virtual bool isShown() const = 0;
};

// A question put to the user as a sheet on the side panel window (or in a window of its own). The first button
// answers 1000, the next 1001, and so on; a sheet that ends any other way answers something else.
struct PanelAlert {
    enum class Style { warning, informational, critical };
    // The key that answers a button; a default button that cancels answers both.
    enum class Key { none, returnKey, escape, returnAndEscape };
    // A line the user types into, under the texts; the sheet starts with the cursor in it.
    struct TextField {
        std::string text;
        std::string placeholder;
        double width = 280;
        double height = 24;

        friend bool operator==(const TextField&, const TextField&) = default;
    };

    Style style = Style::warning;
    std::string messageText;
    std::string informativeText;
    std::vector<std::string> buttons;
    std::optional<std::size_t> destructiveButton;  // index into `buttons`
    // The key of each button, by index (a button past the end has none). Left empty, the platform's alerts decide:
    // Return answers the first button and no button answers Escape.
    std::vector<Key> buttonKeys;
    std::optional<TextField> textField;

    static constexpr long firstButtonResponse = 1000;
    // What a sheet or window answers when it ends without a button (closed, or its window went).
    static constexpr long closedResponse = -1000;

    Key keyOf(std::size_t button) const {
        if (button >= buttons.size()) return Key::none;
        if (buttonKeys.empty()) return button == 0 ? Key::returnKey : Key::none;
        return button < buttonKeys.size() ? buttonKeys[button] : Key::none;
    }
    // The button `key` answers; none when no button has it.
    std::optional<std::size_t> buttonFor(Key key) const {
        if (key == Key::none) return std::nullopt;
        for (std::size_t i = 0; i < buttons.size(); ++i)
            if (const Key own = keyOf(i); own == key || own == Key::returnAndEscape) return i;
        return std::nullopt;
    }
};

// How a sheet ended: its response and, when it had a text field, the field's text at that moment.
struct PanelAlertAnswer {
    long response = PanelAlert::closedResponse;
    std::string text;

    friend bool operator==(const PanelAlertAnswer&, const PanelAlertAnswer&) = default;
};

// Shows alerts on a panel window (or another of the program's windows); the completion runs once, on the main
// thread, after beginSheet has returned.
class PanelAlerts {
public:
    virtual ~PanelAlerts() = default;
    virtual void beginSheet(WorkspacePanel& panel, PanelAlert alert,
                            std::function<void(PanelAlertAnswer answer)> completion) = 0;
    // The same on another of the program's own windows, by its number: the window the user works in (the key
    // window) when that is not the panel, as the settings window is.
    virtual void beginSheet(std::uint32_t windowNumber, PanelAlert alert,
                            std::function<void(PanelAlertAnswer answer)> completion) = 0;
    // The same, for a question whose answer is the button alone.
    void beginSheet(WorkspacePanel& panel, PanelAlert alert, std::function<void(long response)> completion) {
        beginSheet(panel, std::move(alert),
                   std::function<void(PanelAlertAnswer)>([completion = std::move(completion)](PanelAlertAnswer answer) {
                       if (completion) completion(answer.response);
                   }));
    }
};

// Makes the question before selected cards are closed without saving, for `count` cards; `completion` answers
// whether to close and runs at most once. Not shown until the panel shows it.
using SelectionCloseConfirmationFactory = std::function<std::shared_ptr<SelectionCloseConfirmation>(
    std::size_t count, std::function<void(bool confirmed)> completion)>;

// Makes the save-and-close driver of one kind for one batch: the Apple-event driver of a document application, or
// for `sublime` the editor bridge's driver over the batch's tabs (card id → tab). None: the kind has no driver.
using SaveCloseDriverFactory = std::function<std::shared_ptr<SaveCloseDriver>(
    OfficeKind kind, const std::map<std::uint64_t, SublimeViewReference>& tabs)>;

// One request to the Sublime Text plug-in ("focus", "close" …) about one tab: the answer's ticket, or why not.
using SublimeTabRequest =
    std::function<Task<SaveCloseOutcome<std::optional<std::string>>>(std::string action, SublimeViewReference tab)>;

// Everything a panel instance is wired to beyond its stores. Members left empty are not used (a panel without a
// window factory never shows a window).
struct WorkspaceEnvironment {
    std::function<std::shared_ptr<WorkspacePanel>()> makePanel;
    // Puts the side panel's content into a new window.
    std::function<void(WorkspaceController&, WorkspacePanel&)> installContent;
    std::shared_ptr<DockDropRouting> dockRouter;
    std::shared_ptr<DocumentSharing> sharing;            // none: a share flow of the instance's own over the two below
    std::shared_ptr<SharingSystem> sharingSystem;        // none: nothing can be shared
    std::shared_ptr<SharingPresenter> sharingPresenter;  // none: nothing is shown
    std::shared_ptr<PanelApplication> application;       // none: the program's own running application
    // Makes the settings window with the settings view of the instance as its content.
    std::function<std::shared_ptr<SettingsWindow>(WorkspaceController&, const SettingsWindowConfiguration&)>
        makeSettingsWindow;
    std::shared_ptr<PanelAlerts> alerts;         // none: no question can be asked, so nothing that needs one happens
    SaveCloseDriverFactory makeSaveCloseDriver;  // none: the program's own drivers
    SublimeTabRequest sublimeRequest;            // none: the shared editor bridge
    // None: no discarding close of selected cards can start, as nobody could be asked.
    SelectionCloseConfirmationFactory makeSelectionCloseConfirmation;
};

}  // namespace zorlan
