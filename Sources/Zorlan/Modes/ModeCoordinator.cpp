/*
 * Runs the launch, desktop changes and shutdown of a program that shows either a panel or a strip,
 * desktop by desktop. make() builds the coordinator and start() takes a lease from the authority,
 * brings up the panel or holds it back, and then activates the strip if some desktop uses it. A
 * change of desktop refreshes the mode and what depends on it. prepareToTerminate() centres a
 * running strip and then calls finish(), which gives back the reserved desktops and goes through
 * revoke(). The strip runtimes are built on first use and share the one authority.
 */
#include "Zorlan/Modes/ModeCoordinator.hpp"

#include <limits>
#include <ranges>
#include <stdexcept>
#include <utility>

#include "MacPlatform/System.hpp"
#include "MacPlatform/Workspace.hpp"
#include "Zorlan/Automation/SublimeBridge.hpp"
#include "Zorlan/Panel/WorkspaceManager.hpp"
#include "Zorlan/Panel/WorkspaceSeams.hpp"
#include "ZorlanCore/AccountAccess.hpp"
#include "ZorlanFoundation/Clock.hpp"
#include "ZorlanFoundation/Localization.hpp"
#include "ZorlanModeContracts/WindowDiagnosticLog.hpp"

namespace zorlan {

namespace {

// A given store is used as it is and the path is ignored; the path matters only when the caller
// supplied none.
template <typename T>
std::unique_ptr<T> modeStoreOrDefault(std::unique_ptr<T> given, const std::filesystem::path& url) {
    return given ? std::move(given) : std::make_unique<T>(url);
}

// The inputs a coordinator cannot do without; checked before any member is built over them.
ModeCoordinator::Inputs checkedModeInputs(ModeCoordinator::Inputs inputs) {
    if (!inputs.manager) throw std::invalid_argument("ModeCoordinator needs the workspace manager");
    if (!inputs.overlays) throw std::invalid_argument("ModeCoordinator needs the strip overlay factory");
    // Filled in here because the constructor derives the paths of the layouts and the homes from
    // store_->url(), which needs a store that exists.
    inputs.store = modeStoreOrDefault(std::move(inputs.store), ModeSelectionStore::defaultURL());
    return inputs;
}

}  // namespace

// weak_from_this() gives nothing until a shared_ptr owns the object, so the URL receiver is
// installed as a second step, after construction.
std::shared_ptr<ModeCoordinator> ModeCoordinator::make(Inputs inputs) {
    auto coordinator = std::shared_ptr<ModeCoordinator>(new ModeCoordinator(checkedModeInputs(std::move(inputs))));
    coordinator->installURLReceiver();
    return coordinator;
}

// Ties the layouts to their selection file, so two differently named selection files in one folder
// do not share layouts: "Work.json" gets "Work.json.layouts.json" beside it.
std::filesystem::path ModeCoordinator::layoutURLBeside(const std::filesystem::path& modeSelectionFile) {
    const std::string name = modeSelectionFile.filename().string();
    return modeSelectionFile.parent_path() /
           (name == "ModeSelection.json" ? std::string("StripLayouts.json") : name + ".layouts.json");
}

// Members are initialised in the order the class declares them, whatever the order here, and
// several depend on it. panel_ must copy the account before account_ moves it away; store_ must
// exist before layoutStore_ and homePreferences_ ask for its path; overlays_ must exist before the
// decoration and the indicator are made.
ModeCoordinator::ModeCoordinator(Inputs inputs)
    : overlays_(std::move(inputs.overlays)),
      panel_(inputs.manager, inputs.account),
      account_(std::move(inputs.account)),
      editorBridge_(inputs.editorBridge),
      store_(std::move(inputs.store)),
      inputPreferences_(modeStoreOrDefault(std::move(inputs.inputPreferences), StripInputPreferences::defaultURL())),
      rulePreferences_(modeStoreOrDefault(std::move(inputs.rulePreferences), StripRulePreferences::defaultURL())),
      layoutStore_(modeStoreOrDefault(std::move(inputs.layoutStore), layoutURLBeside(store_->url()))),
      homePreferences_(StripHomePreferences::urlBeside(store_->url())),
      decoration_(overlays_->makeFocusDecoration()),
      indicator_(overlays_->makeScreenIndicator()),
      views_(std::move(inputs.views)) {
    // Asked of the system rather than read from a preferences file, so a change made outside the
    // program shows at the next launch. A status other than enabled counts as off.
    launchAtLogin = mac::System::current().loginItems().status() == mac::LoginItemStatus::enabled;
    windowPolicy = rulePreferences_->policy();
    const StripInputPreferences& stored = *inputPreferences_;
    swipeFingers = stored.fingers();
    navigationShortcut = stored.shortcut();
    centreMode = stored.centreMode();
    stripGap = stored.gap();
    keyBindings = stored.bindings();
    focusBorder = stored.focusBorder();
    dimInactive = stored.dimInactive();
    fillHeight = stored.fillHeight();
    // The strip runtime's diagnostic lines (category "Strip" and others) go to the system log.
    WindowDiagnosticLog::setSink(WindowDiagnosticLog::systemLogSink());
}

ModeCoordinator::~ModeCoordinator() {
    // The workspace runtime and the fallback strip hold the authority and the layout store by reference, and
    // stopping them saves and retires strips: they go first, while everything they use is still here. Their
    // callbacks hold this coordinator weakly, which no longer locks, so nothing reaches back in.
    releaseSwitch_ = ScopedTask();
    recollection_ = ScopedTask();
    automaticPlacement_ = ScopedTask();
    if (releaseTask_) releaseTask_->cancel();
    // finish() may have removed the observer already and reset the id, hence the test.
    if (spaceObserver_) mac::System::current().workspace().notificationCenter().removeObserver(*spaceObserver_);
    stopModifierMonitor();
    stopWakeObservers();
    removeURLReceiver();
    for (auto& [overlay, runtime] : minimaps_ | std::views::values) overlay->hide(false);
    minimaps_.clear();
    input_.stop();
    // Tests the pointer instead of calling workspaces(), which would build a runtime just to stop
    // it.
    if (workspaces_) workspaces_->stop();
    tabHeaders_.clear();
    workspaces_.reset();
    fallbackStrip_.reset();
    // The cancel function is moved into the posted closure, which holds nothing else of this
    // coordinator, so it can run after the destructor has returned.
    if (cancelInputRepairTimer_) {
        // The timer belongs to the main executor; it is cancelled there, on a later turn.
        MainExecutor::current().post([cancel = std::move(cancelInputRepairTimer_)] { cancel(); });
    }
}

// Built on first use. The runtime refers to authority_ and *layoutStore_, so neither may be
// replaced or destroyed while it exists.
StripWorkspaceRuntime& ModeCoordinator::workspaces() {
    if (!workspaces_) workspaces_ = std::make_unique<StripWorkspaceRuntime>(authority_, *layoutStore_);
    return *workspaces_;
}

// Unlike workspaces(), this runtime is given the authority but no layout store.
StripModeRuntime& ModeCoordinator::fallbackStrip() {
    if (!fallbackStrip_) fallbackStrip_ = std::make_unique<StripModeRuntime>(authority_);
    return *fallbackStrip_;
}

StripDesktopPreferences& ModeCoordinator::desktopPreferences() {
    if (!desktopPreferences_) {
        // The closure reads the global preferences when it is called, not when it is made, so
        // later global changes are seen. It captures this directly, which holds because the
        // coordinator owns the object that keeps it.
        desktopPreferences_ = std::make_unique<StripDesktopPreferences>(
            StripDesktopPreferences::urlBeside(store_->url()), [this] {
                const StripInputPreferences& global = *inputPreferences_;
                StripDesktopSettings settings;
                settings.centreMode = global.centreMode();
                settings.fillHeight = global.fillHeight();
                settings.focusBorder = global.focusBorder();
                settings.dimInactive = global.dimInactive();
                settings.gap = global.gap();
                settings.fingers = global.fingers();
                settings.shortcut = global.shortcut();
                // Passes on the overrides alone, not the full set of bindings.
                settings.bindings = global.bindings().overrides();
                return settings;
            });
    }
    return *desktopPreferences_;
}

void ModeCoordinator::setNotice(std::string_view text) {
    notice = L(text);
}

// ---- Launch ----

void ModeCoordinator::start() {
    // A second call while running does nothing; finish() clears the flag, after which start() can
    // run again.
    if (*running) return;
    // Comes before the current desktop's mode is looked at below, as it may rewrite the stored
    // homes.
    migrateToPerDesktopModes();

    auto lease = authority_.grant(WorkspaceMode::panel, Clock::current().uptime(), std::numeric_limits<double>::max());
    // Without a lease nothing is started and running stays false, so a later call can try again.
    if (!lease) return;
    panelLease_ = *lease;

    WorkspaceManager& manager = panel_.manager();
    const mac::ScreenRef screen = panelScreen();
    std::optional<NativeWorkspaceIdentity> identity;
    if (screen) identity = workspaces().activeIdentity(*screen);
    // No screen, or no identity for its desktop, takes the other branch and starts the panel
    // normally.
    if (identity && allowsStrip(*identity)) {
        // The panel waits until a desktop is switched to it; opening a panel later needs the side hosted.
        if (manager.controllers.empty()) {
            manager.hostActive = true;
            manager.managementSuspended = true;
            manager.startRemoteWorkspaceIfEnabled(account_);
        }
    } else {
        panel_.start();
    }
    syncStripReservations();
    running = true;
    installSettingsHeaders();

    // The order of the tests matters: activation is not tried unless a strip desktop exists, and
    // windows are placed automatically only once activation has succeeded.
    if (stripDesktopExists() && activateStrip()) scheduleAutomaticPlacement();

    auto& centre = mac::System::current().workspace().notificationCenter();
    // An observer left from an earlier start is removed first, or one desktop change would be
    // handled twice.
    if (spaceObserver_) centre.removeObserver(*spaceObserver_);
    // Held weakly, so the registration does not keep the coordinator alive and a late notification
    // finds nothing to call.
    spaceObserver_ = centre.addObserver(mac::NSWorkspaceActiveSpaceDidChangeNotification,
                                        [weak = weak_from_this()](const mac::Notification&) {
                                            if (const auto self = weak.lock()) self->spaceChanged();
                                        });
    refreshCurrentMode();
    // A selection file that cannot be written does not stop the launch; the notice tells the user
    // that the choice lasts until the restart.
    if (!store_->writable()) setNotice("Файл выбора режима нельзя обновить. Выбор действует только до перезапуска.");
}

void ModeCoordinator::spaceChanged() {
    refreshCurrentMode();
    syncStripReservations();
    refreshGlow();
    refreshIndicators();
}

void ModeCoordinator::finish() {
    // Removed first, because spaceChanged() syncs the reservations and could otherwise take some
    // again while they are being released.
    if (spaceObserver_) {
        mac::System::current().workspace().notificationCenter().removeObserver(*spaceObserver_);
        spaceObserver_.reset();
    }
    WorkspaceManager& manager = panel_.manager();
    // The reservations go back while the manager is still running; it is stopped further down,
    // after revoke().
    for (const std::uint64_t id : reservedStripSpaces_) manager.registry.releaseForeign(id);
    reservedStripSpaces_.clear();
    revoke();
    manager.stop();
    (editorBridge_ ? *editorBridge_ : SublimeBridge::shared()).stop();
    running = false;
}

void ModeCoordinator::revoke() {
    if (releaseTask_) releaseTask_->cancel();
    releaseTask_.reset();
    // Work that kept the earlier value can tell by comparing that a revoke came in between.
    lifecycleEpoch_ = Uuid::random();
    automaticPlacement_ = ScopedTask();
    // The authority is withdrawn before the strip is stopped, and the panel's lease is dropped
    // with it. The panel's manager is left alone here; finish() stops it.
    authority_.revoke();
    panelLease_.reset();
    stopStrip();
    if (settingsWindow_) {
        settingsWindow_->close();
        settingsWindow_.reset();
    }
}

Task<void> ModeCoordinator::prepareToTerminate() {
    // Passes a weak pointer, so a suspended shutdown does not keep the coordinator alive.
    return terminate(weak_from_this());
}

Task<void> ModeCoordinator::terminate(std::weak_ptr<ModeCoordinator> owner) {
    // Declared outside the block so that the strong reference inside it is released before the
    // wait. Held across the co_await, it would keep the coordinator alive until the centring
    // ended.
    Task<StripExitResult> centring;
    {
        const auto self = owner.lock();
        // terminating is not cleared here again, so a second request returns at once and does not
        // centre twice.
        if (!self || *self->terminating) co_return;
        self->terminating = true;
        self->automaticPlacement_ = ScopedTask();
        // Strip input stops before the centring begins, so it does not compete with it.
        self->input_.stop();
        if (!*self->stripRunning) {
            self->finish();
            co_return;
        }
        centring = self->centerBeforeStopping();
    }
    try {
        const StripExitResult centred = co_await std::move(centring);
        (void)centred;  // the counts are not used on the way out
    } catch (const CancelledError&) {
        // A finish or revoke under way ended the centring; the desktops are still given back below.
    }
    // Locked afresh, since the coordinator may have gone during the wait. If finish() already ran
    // then, the observer and the reservations are cleared and those steps do nothing.
    if (const auto self = owner.lock()) self->finish();
}

// ---- The one-time move to a mode per desktop ----

void ModeCoordinator::migrateToPerDesktopModes() {
    if (inputPreferences_->perDesktopModes()) return;
    // A stored strip choice keeps the homes already recorded and adopts the panel's homes if there
    // are none. Any other choice empties a list that has entries. The flag is committed last,
    // after the homes are settled.
    if (store_->mode() == WorkspaceMode::strip) {
        if (homePreferences_.workspaces().empty()) adoptPanelHomes();
    } else if (!homePreferences_.workspaces().empty()) {
        homePreferences_.commit({});
    }
    // A failure leaves the flag unset, so the move is tried again at the next launch.
    (void)inputPreferences_->commitPerDesktopModes();
}

}  // namespace zorlan
