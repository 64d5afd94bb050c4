#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "MacPlatform/NotificationCenter.hpp"
#include "MacPlatform/Screens.hpp"
#include "Zorlan/Modes/AutomationURLReceiver.hpp"
#include "Zorlan/Modes/ModeSelectionStore.hpp"
#include "Zorlan/Modes/PanelModeAdapter.hpp"
#include "Zorlan/Modes/StripDesktopPreferences.hpp"
#include "Zorlan/Modes/StripHomePreferences.hpp"
#include "Zorlan/Modes/StripInputPreferences.hpp"
#include "Zorlan/Modes/StripInputRouter.hpp"
#include "Zorlan/Modes/StripOverlaySeams.hpp"
#include "Zorlan/Modes/StripRulePreferences.hpp"
#include "ZorlanFoundation/Published.hpp"
#include "ZorlanFoundation/Task.hpp"
#include "ZorlanFoundation/Uuid.hpp"
#include "ZorlanModeContracts/ModeAuthority.hpp"
#include "ZorlanModeContracts/ModeLease.hpp"
#include "ZorlanModeContracts/WorkspaceMode.hpp"
#include "ZorlanSpaces/NativeWorkspaceIdentity.hpp"
#include "ZorlanStripRuntime/StripExitPlacement.hpp"
#include "ZorlanStripRuntime/StripLayoutStore.hpp"
#include "ZorlanStripRuntime/StripModeRuntime.hpp"
#include "ZorlanStripRuntime/StripRuntimeControls.hpp"
#include "ZorlanStripRuntime/StripWorkspaceRuntime.hpp"

namespace zorlan {

class AccountAccess;
class ModeViewFactory;
class SettingsWindow;
class SublimeBridge;
class WorkspaceManager;

// Decides for every desktop (a Space on a display) whether the panel or the strip drives its windows, switches a
// desktop between them and hosts the strip session. It owns the mode authority and its leases, the mode and strip
// preference files, the strip workspace runtime and the strip's input router and overlays, and reaches the panel
// side through its `PanelModeAdapter`. One lives as long as the application; always owned by a shared_ptr (`make`),
// since its tasks and callbacks hold it weakly. Main thread only.
//
// Its members are split by concern: ModeCoordinator.cpp (construction, start, finish, revoke, quitting, the
// migration), ModeCoordinatorDesktops.cpp (which desktop runs which mode, reservations, screens) and
// ModeCoordinatorSwitching.cpp (mode requests, starting and stopping the strip session, collection, controls).
class ModeCoordinator final : public std::enable_shared_from_this<ModeCoordinator> {
public:
    // What the application hands in. `manager` and `overlays` are required; an absent store is made on its default
    // file (the layout and home files beside the mode selection file), an absent editor bridge is the shared one.
    struct Inputs {
        std::shared_ptr<WorkspaceManager> manager;
        std::shared_ptr<AccountAccess> account;  // may stay null: no account is known
        std::shared_ptr<StripOverlayFactory> overlays;
        std::unique_ptr<ModeSelectionStore> store;
        std::unique_ptr<StripInputPreferences> inputPreferences;
        std::unique_ptr<StripRulePreferences> rulePreferences;
        std::unique_ptr<StripLayoutStore> layoutStore;
        SublimeBridge* editorBridge = nullptr;
        // The settings window, the mode picker and the mode switch; none: the coordinator shows no view.
        std::shared_ptr<ModeViewFactory> views;
    };

    // The strip needs an ordinary desktop and the Accessibility permission.
    static constexpr const char* notReadyNotice =
        "Для Ленты нужен обычный рабочий стол и разрешение Zorlan «Универсальный доступ». Откройте обычный стол и "
        "проверьте разрешение.";
    static constexpr double recollectionDelay = 1.5;

    static std::shared_ptr<ModeCoordinator> make(Inputs inputs);
    ~ModeCoordinator();
    ModeCoordinator(const ModeCoordinator&) = delete;
    ModeCoordinator& operator=(const ModeCoordinator&) = delete;

    // The layout and home files beside a mode selection file: "StripLayouts.json" and "StripHome.json" beside
    // "ModeSelection.json", else the selection file's name followed by ".layouts.json" and ".home.json".
    static std::filesystem::path layoutURLBeside(const std::filesystem::path& modeSelectionFile);

    // ---- Published mode state (written only by the coordinator) ----

    Published<WorkspaceMode> mode{WorkspaceMode::panel};  // of the desktop the user looks at
    Published<bool> stripRunning{false};
    Published<bool> switching{false};  // a desktop switch is under way; requests are ignored meanwhile
    Published<bool> running{false};
    Published<bool> terminating{false};  // the quit path has begun; never reset
    Published<std::optional<std::uint32_t>> stripDisplayID;
    Published<std::string> stripScopeDescription;
    Published<int> stripSessionCount{0};
    Published<bool> stripWorkspaceEnabled{true};
    Published<bool> stripPersistenceAvailable{true};
    Published<std::string> status;
    Published<std::optional<std::string>> notice;
    Published<StripRuntimeControls> stripControls;

    // ---- Published strip settings of the current desktop ----

    Published<StripSwipeFingers> swipeFingers{StripSwipeFingers::system};
    Published<StripNavigationShortcut> navigationShortcut{StripNavigationShortcut::controlOptionCommand};
    Published<StripWindowPolicy> windowPolicy;
    Published<CentreMode> centreMode{CentreMode::always};
    Published<double> stripGap{12.0};
    Published<bool> focusBorder{false};
    Published<bool> dimInactive{false};
    Published<bool> fillHeight{false};
    Published<bool> alwaysShowIndicator{false};
    Published<bool> groupWindowsByType{false};
    Published<StripKeyBindings> keyBindings;
    Published<StripGlowStyle> glowStyle;
    Published<bool> launchAtLogin{false};

    // ---- Lifecycle ----

    // The launch sequence; nothing when already running.
    void start();
    // Gives the desktops back and stops everything; harmless when repeated or without a start.
    void finish();
    // A new epoch for pending work, every lease withdrawn, the strip session stopped, the settings window closed.
    void revoke();
    // The quit path: centres the strip's windows once, then finishes. A second call returns at once.
    Task<void> prepareToTerminate();

    // ---- Desktops ----

    // Recomputes `mode` from the desktop under the pointer.
    void refreshCurrentMode();
    // Makes the running strip use that display.
    void chooseStripDisplay(std::uint32_t displayID);

    // ---- Switching ----

    // Switches the desktop with that Space (none: the one under the pointer) to `mode`. The way to the strip ends
    // before the call returns; the way to the panel goes on in a task.
    void request(WorkspaceMode mode, std::optional<std::uint64_t> spaceID, bool openingSettings);
    // Gathers the windows of the strip's screen into the strip, bringing its first window forward.
    void collect() { collectWindows(true); }
    // Moves the selected strip's selection by `offset` columns.
    void navigate(int offset);

    // ---- Strip commands (ModeCoordinatorSettings.cpp) ----

    void arrange(const StripArrangementAction& action);
    void selectStripWindow(const WindowToken& token);
    // Groups the window with the selected window of the column `offset` columns away.
    void groupStripWindow(const WindowToken& token, int offset, ColumnPresentation presentation);
    void setStripWidth(const WidthPreference& width);
    // Stores an application's window rule and applies it live to the selected strip, then to the others.
    void setAppDisposition(const std::string& bundleIdentifier, StripAppDisposition disposition);
    void floatSelectedWindow();
    void rejoinFloatingWindow(const WindowToken& token);

    // ---- Settings of the selected desktop (ModeCoordinatorSettings.cpp); a refused change leaves them as they were

    void setDecoration(bool border, bool dim);
    void setCentreMode(CentreMode mode);
    void setStripGap(double gap);
    void setNavigationShortcut(StripNavigationShortcut value);
    void setSwipeFingers(StripSwipeFingers value);
    void setAlwaysShowIndicator(bool value);
    void setGroupWindowsByType(bool value);
    void setFillHeight(bool value);
    void resetBindings();
    void setGlow(const StripGlowStyle& style);
    // False when the chord already runs another command or the setting could not be stored.
    bool setBinding(const StripKeyCommand& command, const StripKeyChord& chord);

    // ---- Automation URLs (ModeCoordinatorAutomation.cpp) ----

    // At most one URL every 0.05 s; everything refused is dropped without a word.
    void performAutomation(std::string_view url);
    // Told of every settings request before it is acted on (none: nobody listens).
    std::function<void(bool accountSection, bool restoringPanelSelection)> onShowSettings;

    // ---- Settings window, panel headers and launch at login (ModeCoordinatorViews.cpp) ----

    // Shows the settings as the active desktop's mode wants them: a panel instance's settings window in panel mode
    // (the account section when asked, else the one shown last), the coordinator's own window in strip mode (a new
    // one every time, centred on the selected strip's display, else on the pointer's). Nothing before the start.
    void showSettings(bool accountSection, bool restoringPanelSelection);
    // Gives every panel instance the mode picker for its general settings and the mode switch for its header.
    void installSettingsHeaders();
    // Closes the coordinator's own settings window and forgets it.
    void closeSettings();
    // Registers or unregisters the program as a login item; `launchAtLogin` shows the status read afterwards, and a
    // change that did not take effect leaves a notice.
    void setLaunchAtLogin(bool enabled);
    // The coordinator's own settings window, null when none was opened since the last close.
    const std::shared_ptr<SettingsWindow>& settingsWindow() const { return settingsWindow_; }

    // ---- Read access for the views and for tests ----

    const ModeAuthority& authority() const { return authority_; }
    const PanelModeAdapter& panel() const { return panel_; }
    const ModeSelectionStore& store() const { return *store_; }
    const StripInputPreferences& inputPreferences() const { return *inputPreferences_; }
    const StripRulePreferences& rulePreferences() const { return *rulePreferences_; }
    const StripLayoutStore& layoutStore() const { return *layoutStore_; }
    const StripHomePreferences& homePreferences() const { return homePreferences_; }
    const std::optional<ModeLease>& panelLease() const { return panelLease_; }
    const Uuid& lifecycleEpoch() const { return lifecycleEpoch_; }
    bool openHelpNext() const { return openHelpNext_; }
    bool observesSpaces() const { return spaceObserver_.has_value(); }
    const std::unordered_set<std::uint64_t>& liveHomeSpaceIDs() const { return liveHomeSpaceIDs_; }
    const std::unordered_set<std::uint64_t>& reservedStripSpaces() const { return reservedStripSpaces_; }
    std::optional<std::uint32_t> requestedStripDisplayID() const { return requestedStripDisplayID_; }
    // Made on first use, as every user of them is.
    StripWorkspaceRuntime& workspaces();
    StripModeRuntime& fallbackStrip();
    StripDesktopPreferences& desktopPreferences();

private:
    friend struct ModeCoordinatorTestAccess;
    friend class ModeCoordinatorBench;

    explicit ModeCoordinator(Inputs inputs);

    // ---- Desktops (ModeCoordinatorDesktops.cpp) ----

    bool allowsStrip(const NativeWorkspaceIdentity& identity) const;
    std::optional<NativeWorkspaceIdentity> desktop(std::optional<std::uint64_t> spaceID);
    bool markStrip(const NativeWorkspaceIdentity& identity, bool strip);
    std::unordered_set<std::uint64_t> stripSpaceIDs();
    void syncStripReservations();
    void adoptPanelHomes();
    // Whether any desktop is a strip desktop, in the home file or for this run.
    bool stripDesktopExists() const;
    // The home set without the keys of desktops cleared this run.
    StripWorkspaceKeySet homesWithoutCleared() const;
    // Commits a home set; over the file's limit, keys of desktops gone for good are dropped first.
    bool commitHomes(StripWorkspaceKeySet keys);
    // Whether a key names a desktop removed for good: its display is connected and its Space is not live any more.
    std::function<bool(const StripWorkspaceKey&)> goneDesktopTest();
    mac::ScreenRef preferredStripScreen();
    mac::ScreenRef screen(std::uint32_t displayID) const;
    // The screen "panelDisplayUUID" names, else the main screen.
    mac::ScreenRef panelScreen() const;
    mac::ScreenRef screenUnderPointer() const;

    // ---- Switching and the strip session (ModeCoordinatorSwitching.cpp) ----

    StripModeRuntime& selectedRuntime();
    bool activateStrip();
    void stopStrip();
    void updateWorkspaceControls();
    void cancelPendingSwipe();
    void commitModeSelection();
    void switchToStrip(const NativeWorkspaceIdentity& identity, bool openingSettings);
    Task<StripExitResult> centerBeforeStopping();
    static Task<void> recollect(std::weak_ptr<ModeCoordinator> owner, NativeWorkspaceIdentity identity, Uuid epoch);
    static Task<void> releaseToPanel(std::weak_ptr<ModeCoordinator> owner, NativeWorkspaceIdentity identity,
                                     Uuid epoch, bool openingSettings);
    static Task<StripExitResult> centerForExit(std::weak_ptr<ModeCoordinator> owner);
    static Task<void> terminate(std::weak_ptr<ModeCoordinator> owner);

    // ---- The strip session's input, monitors and wake handling (ModeCoordinatorSession.cpp) ----

    void installWorkspaceCallbacks();
    void sessionStarted(StripModeRuntime& runtime, const NativeWorkspaceIdentity& identity);
    bool registerInput();
    void inputAction(const StripInputRouter::Action& action);
    void endSwipeOwner();
    void startModifierMonitor();
    void stopModifierMonitor();
    void modifiersChanged(std::uint64_t flags);
    void observeWake();
    void stopWakeObservers();
    void startInputRepairTimer();
    void repairInput();

    // ---- Per-desktop settings (ModeCoordinatorSettings.cpp) ----

    bool updateDesktopSettings(const std::function<void(StripDesktopSettings&)>& change);
    static std::optional<StripWorkspaceKey> desktopKey(const std::optional<NativeWorkspaceIdentity>& identity);
    StripDesktopSettings settings(const StripModeRuntime* runtime);
    StripDesktopSettings selectedDesktopSettings();
    // Stores one desktop's settings; at the file's limit the rows of desktops gone for good go in the same write.
    bool commitDesktopSettings(const StripDesktopSettings& settings, const std::optional<NativeWorkspaceIdentity>& identity);
    static void applyDesktopSettings(StripModeRuntime& runtime, const StripDesktopSettings& settings);
    void applyInputSettings();
    void publishDesktopSettings();
    void saveTypeGroupOrder(const StripModeRuntime& runtime, const NativeWorkspaceIdentity& identity,
                            const std::vector<std::string>& order);

    // ---- Overlays (ModeCoordinatorOverlays.cpp) ----

    StripMinimapSeam& minimap(StripModeRuntime& runtime);
    void refreshGlow();
    void refreshIndicators();
    void relayControls(StripModeRuntime& runtime, const StripRuntimeControls& controls);
    void relayMinimap(StripModeRuntime& runtime, const StripMinimap& minimap);
    void relayFocusFrame(StripModeRuntime& runtime, const std::optional<StripFocusFrame>& frame);
    void relayRetirement(StripModeRuntime& runtime);
    // Whether overlay work may run: the session is up and the program is not quitting.
    bool relaying() const { return *stripRunning && !*terminating; }

    // ---- Automatic placement (ModeCoordinatorAutomation.cpp) ----

    void scheduleAutomaticPlacement();
    void collectWindows(bool focus);
    // The gatherings that follow a session's start bring no window forward over the settings or help the program
    // shows: the user is reading them.
    bool settingsShown() const;
    static Task<void> placeAutomatically(std::weak_ptr<ModeCoordinator> owner, Uuid epoch);
    void installURLReceiver();
    void removeURLReceiver();

    // ---- Lifecycle (ModeCoordinator.cpp) ----

    void migrateToPerDesktopModes();
    void spaceChanged();
    void setNotice(std::string_view text);

    // Lifecycle fields.
    Uuid lifecycleEpoch_ = Uuid::random();
    ScopedTask automaticPlacement_;
    std::optional<Task<StripExitResult>> releaseTask_;
    std::optional<ModeLease> panelLease_;
    std::optional<mac::NotificationObserverToken> spaceObserver_;
    // The switch tasks of this coordinator: the way to the panel and the recollection after a switch to the strip.
    ScopedTask releaseSwitch_;
    ScopedTask recollection_;

    // Desktop bookkeeping.
    std::optional<std::uint32_t> requestedStripDisplayID_;
    std::unordered_set<std::uint64_t> liveHomeSpaceIDs_;
    std::unordered_set<std::uint64_t> reservedStripSpaces_;
    // Desktops returned to the panel this run, with their key when they have one: a key whose removal could not be
    // written stays in the home file, and must not make the desktop a strip desktop again until the next launch.
    std::unordered_map<std::uint64_t, std::optional<StripWorkspaceKey>> clearedHomeSpaces_;

    // Collaborators, kept for the coordinator's life. The authority and the stores outlive the runtimes made over
    // them: the destructor stops the strip session before any of them goes.
    ModeAuthority authority_{Uuid::random()};
    std::shared_ptr<StripOverlayFactory> overlays_;
    PanelModeAdapter panel_;
    std::shared_ptr<AccountAccess> account_;
    SublimeBridge* editorBridge_ = nullptr;
    std::unique_ptr<ModeSelectionStore> store_;
    std::unique_ptr<StripInputPreferences> inputPreferences_;
    std::unique_ptr<StripRulePreferences> rulePreferences_;
    std::unique_ptr<StripLayoutStore> layoutStore_;
    StripHomePreferences homePreferences_;
    StripInputRouter input_;
    std::unique_ptr<StripFocusDecorationSeam> decoration_;
    std::unique_ptr<StripScreenIndicatorSeam> indicator_;
    std::unique_ptr<StripWorkspaceRuntime> workspaces_;
    std::unique_ptr<StripModeRuntime> fallbackStrip_;
    std::unique_ptr<StripDesktopPreferences> desktopPreferences_;

    // Strip session state, kept as strips start and retire.
    std::unordered_map<const StripModeRuntime*, NativeWorkspaceIdentity> sessionDesktops_;
    std::optional<StripDesktopSettings> registeredInputSettings_;
    std::weak_ptr<StripModeRuntime> inputSwipeOwner_;
    std::unordered_map<const StripModeRuntime*, std::unique_ptr<StripTabHeaderSeam>> tabHeaders_;
    std::unordered_map<const StripModeRuntime*, std::pair<std::unique_ptr<StripMinimapSeam>, StripModeRuntime*>>
        minimaps_;
    // The strips whose glow is up: a glow is made only for a desktop shown on its screen, then kept up to date.
    std::unordered_set<const StripModeRuntime*> glowing_;
    std::vector<std::uint64_t> modifierMonitors_;
    std::vector<std::pair<mac::NotificationCenter*, mac::NotificationObserverToken>> wakeObservers_;
    std::vector<ScopedTask> wakeRecoveries_;
    double nextInputRepair_ = 0;
    std::optional<TimerId> inputRepairTimer_;
    std::function<void()> cancelInputRepairTimer_;
    double lastAutomation_ = 0;
    AutomationURLReceiver urlReceiver_;
    bool openHelpNext_ = false;
    std::shared_ptr<SettingsWindow> settingsWindow_;
    std::shared_ptr<ModeViewFactory> views_;
};

}  // namespace zorlan
