/*
 * Runs one side panel from its stored settings to its shutdown: it builds the window, fits it to a
 * display, follows system and store changes, and takes all that down again. make() constructs and
 * initializes the controller, then start() adds the panel, the observers and the repeating timer.
 * Most change handlers hold a weak reference and end in scheduleRefresh(), which folds a burst of
 * events into one refresh. Events that disturb the desktop also reset membership and push
 * settleUntil forward. stop() undoes the wiring but keeps the panel object, which
 * resumeManagement() needs to start again.
 */
#include "Zorlan/Panel/WorkspaceController.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "MacPlatform/System.hpp"
#include "Zorlan/Finder/DocumentSharingController.hpp"
#include "Zorlan/Groups/ApplicationGroupStore.hpp"
#include "Zorlan/Opening/ApplicationCatalog.hpp"
#include "Zorlan/Panel/OwnApplication.hpp"
#include "Zorlan/SavedSets/SavedSetsStore.hpp"
#include "Zorlan/Windows/ApplicationWindowDiscovery.hpp"
#include "ZorlanFoundation/Clock.hpp"
#include "ZorlanFoundation/Localization.hpp"
#include "ZorlanWindowPlatform/Panel/SpaceTransferService.hpp"

namespace zorlan {

namespace {

// A null collaborator means the shared instance. The result is a reference, so an object passed in
// has to outlive the controller.
template <typename T>
T& orShared(T* given) {
    return given ? *given : T::shared();
}

}  // namespace

// The extension settings ask attached panels whether they are busy; the panel's own flags carry the same names, so
// a small object of its own answers for it.
class WorkspaceController::ExtensionClientLink final : public ExtensionClient {
public:
    explicit ExtensionClientLink(std::weak_ptr<WorkspaceController> owner) : owner_(std::move(owner)) {}

    bool collectingWindows() const override { return flag(&WorkspaceController::collectingWindows); }
    bool closingDocuments() const override { return flag(&WorkspaceController::closingDocuments); }
    bool requestingDocumentClose() const override { return flag(&WorkspaceController::requestingDocumentClose); }
    bool openingSavedSet() const override { return flag(&WorkspaceController::openingSavedSet); }
    bool preparingSelectedFiles() const override { return flag(&WorkspaceController::preparingSelectedFiles); }

private:
    // One reader serves all five flags through a member pointer. A controller that is gone counts
    // as not busy.
    bool flag(Published<bool> WorkspaceController::*member) const {
        const auto owner = owner_.lock();
        return owner && ((*owner).*member).get();
    }

    // Weak, because the controller owns this link through extensionClient_; a strong reference
    // back would keep both alive for good.
    std::weak_ptr<WorkspaceController> owner_;
};

std::shared_ptr<WorkspaceController> WorkspaceController::make(int instanceID, std::shared_ptr<UserDefaults> defaults,
                                                               std::weak_ptr<WorkspaceOwner> manager,
                                                               bool managesDocuments, Collaborators collaborators,
                                                               WorkspaceEnvironment environment) {
    UserDefaults& standard =
        collaborators.standardDefaults ? *collaborators.standardDefaults : UserDefaults::standard();
    std::shared_ptr<WorkspaceController> instance(new WorkspaceController(
        instanceID, std::move(defaults), std::move(manager), managesDocuments, collaborators, std::move(environment)));
    // A separate step after construction, because initialize() calls weak_from_this(), which
    // yields nothing until a shared_ptr owns the object.
    instance->initialize(standard);
    return instance;
}

WorkspaceController::WorkspaceController(int instanceID, std::shared_ptr<UserDefaults> defaults,
                                         std::weak_ptr<WorkspaceOwner> manager, bool managesDocuments,
                                         Collaborators& collaborators, WorkspaceEnvironment environment)
    : manager(std::move(manager)),
      openingApplications(orShared(collaborators.openingApplications)),
      applicationGroups(orShared(collaborators.applicationGroups)),
      savedSets(orShared(collaborators.savedSets)),
      extensionSettings(orShared(collaborators.extensionSettings)),
      discovery(orShared(collaborators.discovery)),
      office(collaborators.office),
      providers(OfficeDocumentProvider::supported()),
      instanceID(instanceID),
      workspaceDefaults(std::move(defaults)),
      managesDocuments(managesDocuments),
      environment_(std::move(environment)) {
    if (!environment_.application) environment_.application = std::make_shared<OwnApplication>();
    // A sharing controller passed in the environment wins; otherwise one is made from the
    // environment's system and presenter.
    sharing = environment_.sharing
                  ? environment_.sharing
                  : DocumentSharingController::make(environment_.sharingSystem, environment_.sharingPresenter);
}

WorkspaceController::~WorkspaceController() {
    // The timer would only find the instance gone; the observers stay, as the launch observer keeps marking the
    // shared discovery dirty for the instances that remain.
    if (timer) MainExecutor::current().cancel(*timer);
    // attach() was given a raw pointer, so it must be withdrawn before the memory goes. This also
    // runs after stop() and for panels that never attached, so detach() has to accept a panel it
    // does not know.
    discovery.detach(this);
}

void WorkspaceController::initialize(UserDefaults& standardDefaults) {
    // Stored state is read first and the stores are subscribed to afterwards, so their handlers
    // find the preferences already filled.
    standardDefaults_ = &standardDefaults;
    UserDefaults& defaults = *workspaceDefaults;
    if (const auto stored = defaults.string("selectedSavedSetID")) {
        // Text that does not parse as an identifier leaves the selection empty.
        if (const auto id = Uuid::parse(*stored)) selectedSavedSetID = *id;
    }
    if (const auto attempts = standardDefaults.stringArray("permissionSetupAttempts"))
        permissionQueue = PermissionSetupQueue(std::set<std::string>(attempts->begin(), attempts->end()));

    // The preferences are read and reconciled in a local copy and assigned once, so no
    // half-reconciled state is published.
    WorkspacePreferences read(defaults);
    // A read-only store holds no rules it could vouch for: the stored order and hidden groups stay as they are.
    if (applicationGroups.writable()) read.reconcileGroups(applicationGroups.rules->allGroups());
    preferences = std::move(read);

    // A missing value goes in as 0, and normalized() turns it into the count to use.
    columnCount = ColumnCount::normalized(defaults.integer("documentColumns").value_or(0));
    windowColumnCount = ColumnCount::normalized(defaults.integer("windowColumns").value_or(0));
    effectiveWindowColumnCount = windowColumnCount.get();
    collapsedGroups =
        DocumentGroup::restoring(defaults.stringArray("collapsedDocumentGroups").value_or(std::vector<std::string>{}));

    // The stored set may have been deleted since, so an identifier the library does not know is
    // dropped.
    if (selectedSavedSetID.get() && !savedSets.library->folder(*selectedSavedSetID)) selectedSavedSetID = std::nullopt;

    // The link has to exist before attach() below, and the same object is used again for detach()
    // in stop() and attach() in resumeManagement().
    extensionClient_ = std::make_shared<ExtensionClientLink>(weak_from_this());
    subscribeToStores();
    extensionSettings.attach(extensionClient_);
    prepareOpeningApplications();
}

void WorkspaceController::subscribeToStores() {
    // Called at initialization and again on resume. The handlers keep only weak references, so a
    // subscription does not prolong the controller's life.
    const std::weak_ptr<WorkspaceController> weak = weak_from_this();
    // The store publishes its library, resolutions and images apart; each is a change the panel shows.
    const auto savedSetsChanged = [weak] {
        const auto self = weak.lock();
        if (!self) return;
        self->objectWillChange.emit();
        // The panel is told at once, but the preparation waits for a later turn, outside the
        // store's own notification. The controller may stop in between, hence the second check.
        MainExecutor::current().post([weak] {
            const auto later = weak.lock();
            if (later && !later->stopped) later->prepareOpeningApplications();
        });
    };
    // The three subscriptions are held together so that savedSetsSubscription can end them as one.
    // The shared pointer keeps them alive inside its closure.
    auto savedSetsParts = std::make_shared<std::array<Subscription, 3>>(std::array<Subscription, 3>{
        savedSets.library.onChange([savedSetsChanged](const SavedSetsLibrary&) { savedSetsChanged(); }),
        savedSets.resolutions.onChange(
            [savedSetsChanged](const std::map<std::uint64_t, SavedFileResolution>&) { savedSetsChanged(); }),
        savedSets.images.onChange(
            [savedSetsChanged](const std::map<std::uint64_t, mac::Image>&) { savedSetsChanged(); }),
    });
    savedSetsSubscription = Subscription([savedSetsParts] {
        for (auto& part : *savedSetsParts) part.reset();
    });
    openingApplicationsSubscription = openingApplications.revision.onChange([weak](const std::int64_t&) {
        if (const auto self = weak.lock()) self->objectWillChange.emit();
    });
    applicationGroupsSubscription = applicationGroups.rules.onChange([weak](const ApplicationGroupRules& rules) {
        // The rules are captured by value, since the reference belongs to the notification and the
        // posted turn runs after it. Two quick changes give two calls, each with its own rules.
        MainExecutor::current().post([weak, rules] {
            const auto self = weak.lock();
            if (self && !self->stopped) self->applicationGroupsChanged(rules);
        });
    });
    extensionSubscription = extensionSettings.changed.connect([weak](const std::set<std::string>& bundles) {
        const auto self = weak.lock();
        if (self && !self->stopped) self->extensionsChanged(bundles);
    });
}

// ---- Derived ----

bool WorkspaceController::mutatingDocuments() const {
    // The common busy state: any one flag blocks minimizing, closing and a new collection. The
    // buttons do not follow the flags by themselves, so code that changes one calls
    // updateCloseButton() afterwards.
    return *collectingWindows || *closingDocuments || *requestingDocumentClose || *openingSavedSet ||
           *preparingSelectedFiles;
}

bool WorkspaceController::showsThumbnails() const {
    return preferences->cardDisplayMode == CardDisplayMode::thumbnails;
}

bool WorkspaceController::displayAccessAllowed() const {
    if (!*accessibilityAllowed) return false;
    // Screen capture is needed only for thumbnails; accessibility is needed in either mode.
    return !showsThumbnails() || *captureAllowed;
}

std::string WorkspaceController::instanceSubtitle() const {
    // Instance 2 on a screen named "Studio" gives "2 · Studio", or just "Studio" when numbers are
    // not shown.
    if (*showsInstanceNumber) return std::to_string(instanceID) + " · " + *screenName;
    return *screenName;
}

std::optional<std::uint64_t> WorkspaceController::workspaceSpaceID() const {
    // A presentation desktop takes precedence over the one the window reports. The result is empty
    // when there is no panel either, so callers must check it.
    if (presentationSpaceID) return presentationSpaceID;
    if (!panel) return std::nullopt;
    return SpaceTransferService::desktop(panel->windowNumber());
}

bool WorkspaceController::canMinimizePanel() const {
    // A panel still bound for its initial target desktop cannot be minimized, nor can a busy or
    // resizing one.
    return !stopped && !mutatingDocuments() && !*resizingPanel && *workspaceAvailable && !initialTargetSpace;
}

double WorkspaceController::now() const {
    // Uptime does not jump when the wall clock is set, so deadlines such as settleUntil keep their
    // length.
    return Clock::current().uptime();
}

// ---- Lifecycle ----

void WorkspaceController::start(const mac::ScreenRef& screen, std::optional<std::uint64_t> targetSpace) {
    if (managesDocuments) {
        extensionSettings.synchronizeRuntime();
        discovery.attach(this);
        // Marking the discovery dirty after attaching makes the first refresh below read the
        // windows afresh.
        discovery.invalidate();
    }
    initialTargetSpace = targetSpace;
    // A panel with a target desktop starts as unavailable, and the operations that check this flag
    // refuse until setWorkspaceAvailable(true).
    workspaceAvailable = !targetSpace.has_value();

    mac::ScreenRef display = screen;
    if (!display) {
        // The first screen is the main one here: the simulated and the Qt screens both list it first.
        const auto screens = mac::System::current().screens().screens();
        if (!screens.empty()) display = screens.front();
    }
    // Without any display there is nowhere to put a panel: the instance stays without window and timer until it is
    // stopped.
    if (!display) return;
    screenID = displayID(*display);

    createPanel();
    if (!panel) return;
    if (environment_.installContent) environment_.installContent(*this, *panel);
    // Fitted before it is ordered in, so the panel first appears at its proper frame.
    fitPanel(display);
    if (!targetSpace) {
        panel->makeKeyAndOrderFront();
        if (environment_.application) environment_.application->activate();
    } else {
        // Ordered in fully transparent and without activating the application, so the panel is not
        // seen on the current desktop before it reaches its target.
        panel->setAlphaValue(0);
        panel->orderFrontRegardless();
    }
    if (const auto owner = manager.lock()) owner->validate(*this);

    const std::weak_ptr<WorkspaceController> weak = weak_from_this();
    office.onChange = [weak] {
        if (const auto self = weak.lock()) self->scheduleRefresh(changeRefreshDelay);
    };
    if (managesDocuments) {
        observeSystem();
        if (environment_.dockRouter) environment_.dockRouter->attach(shared_from_this());
    }
    // The repeating timer first fires after a full interval, so refresh() is also called directly
    // for the first reading.
    startTimer();
    refresh();
    enablePermissionSetupIfOwner();
}

void WorkspaceController::createPanel() {
    if (!environment_.makePanel) return;
    panel = environment_.makePanel();
    if (!panel) return;
    panel->configure(WorkspacePanelConfiguration{});
    // The panel gets a weak delegate: the controller holds the panel, and a strong link back would
    // form a cycle.
    panel->setDelegate(weak_from_this());
    const std::weak_ptr<WorkspaceController> weak = weak_from_this();
    // The panel asks at the moment of the attempt, so the answer reflects the present state and
    // not the one at creation.
    panel->permitsMiniaturize = [weak] {
        const auto self = weak.lock();
        return self && self->canMinimizePanel();
    };
    panel->beforeRestore = [weak] {
        const auto self = weak.lock();
        if (!self) return;
        // Either the controller's flag or the window itself may say that the panel is minimized,
        // so one of them is enough. The flag is cleared first so that changePanelPresentation()
        // sees the panel as shown.
        if (*self->panelMinimized || (self->panel && self->panel->isMiniaturized())) {
            self->panelMinimized = false;
            self->changePanelPresentation();
        }
    };
    updateCloseButton();
}

void WorkspaceController::startTimer() {
    // An earlier timer is cancelled, so calling this twice still leaves one.
    if (timer) MainExecutor::current().cancel(*timer);
    const std::weak_ptr<WorkspaceController> weak = weak_from_this();
    timer = MainExecutor::current().scheduleRepeating(refreshInterval, [weak] {
        if (const auto self = weak.lock()) self->refresh();
    });
}

void WorkspaceController::scheduleRefresh(double delay) {
    // The first request wins: with one pending at 0.5 s, a new one for 0.1 s is dropped and the
    // refresh still comes at 0.5 s.
    if (stopped || refreshPending) return;
    refreshPending = true;
    const std::weak_ptr<WorkspaceController> weak = weak_from_this();
    MainExecutor::current().schedule(delay, [weak] {
        const auto self = weak.lock();
        if (!self) return;
        // Cleared before refresh(), so that a refresh can schedule the next one.
        self->refreshPending = false;
        self->refresh();
    });
}

void WorkspaceController::observeSystem() {
    // Observers are appended without a check for earlier ones, so this may run only while the list
    // is empty. A second call without removeObservers() would handle each event twice.
    const std::weak_ptr<WorkspaceController> weak = weak_from_this();
    auto& system = mac::System::current();
    auto& defaultCenter = system.defaultNotificationCenter();
    auto& workspaceCenter = system.workspace().notificationCenter();
    // Captured as a plain pointer because the launch handlers use it even after the controller is
    // gone. The discovery therefore has to outlive these observers.
    ApplicationWindowDiscovery* sharedDiscovery = &discovery;

    observers.emplace_back(&defaultCenter,
                           defaultCenter.addObserver(ApplicationWindowDiscovery::changed, [weak](const auto&) {
                               if (const auto self = weak.lock()) self->scheduleRefresh(changeRefreshDelay);
                           }));
    for (const char* name :
         {mac::NSWorkspaceDidLaunchApplicationNotification, mac::NSWorkspaceDidTerminateApplicationNotification,
          mac::NSWorkspaceDidActivateApplicationNotification}) {
        observers.emplace_back(&workspaceCenter,
                               workspaceCenter.addObserver(name, [weak, sharedDiscovery](const auto&) {
                                   // The extension settings are synchronized before the discovery
                                   // is invalidated and a refresh scheduled, so the new reading
                                   // works with the current set of running applications.
                                   const auto self = weak.lock();
                                   if (self) self->extensionSettings.synchronizeRuntime();
                                   // The shared discovery serves every panel: the next read must be fresh even when
                                   // this one is gone.
                                   sharedDiscovery->invalidate();
                                   if (self) self->scheduleRefresh(changeRefreshDelay);
                               }));
    }
    observers.emplace_back(&workspaceCenter, workspaceCenter.addObserver(
                                                 mac::NSWorkspaceActiveSpaceDidChangeNotification, [weak](const auto&) {
                                                     const auto self = weak.lock();
                                                     if (!self) return;
                                                     // A close in progress belongs to the desktop just
                                                     // left, so it is cancelled before membership is
                                                     // reset.
                                                     self->documentCloseTask.cancel();
                                                     self->settleUntil = self->now() + desktopChangeSettle;
                                                     self->resetMembership();
                                                     self->scheduleRefresh(desktopChangeRefreshDelay);
                                                 }));
    observers.emplace_back(
        &defaultCenter,
        defaultCenter.addObserver(mac::NSApplicationDidChangeScreenParametersNotification, [weak](const auto&) {
            const auto self = weak.lock();
            if (!self) return;
            // Same handling as a desktop change, except that a running close is not cancelled.
            self->resetMembership();
            self->settleUntil = self->now() + desktopChangeSettle;
            self->scheduleRefresh(desktopChangeRefreshDelay);
        }));
}

void WorkspaceController::removeObservers() {
    // Tokens are numbered per centre, so each is removed from the centre that issued it.
    for (const auto& [center, token] : observers) center->removeObserver(token);
    // Emptied so that a repeated stop() removes no token twice and a resume can register again.
    observers.clear();
}

void WorkspaceController::setWorkspaceAvailable(bool available) {
    // Acts only on a real change; a repeated call neither cancels tasks nor resets membership.
    if (*workspaceAvailable == available) return;
    workspaceAvailable = available;
    updateCloseButton();
    if (!available) {
        // Losing the desktop ends what depends on it: a resize, a group drag, and the activation,
        // close, collection, save and opening tasks.
        endPanelResize();
        activationTask.cancel();
        windowActivationTask.cancel();
        documentCloseTask.cancel();
        collectionTask.cancel();
        saveCloseTask.cancel();
        draggedGroup = std::nullopt;
        groupDropTarget = std::nullopt;
        savedSetOpenGeneration = Uuid::random();
        savedSetOpenTask.cancel();
        openingSavedSet = false;
        // Needed a second time: the call above ran while openingSavedSet could still be set, and
        // would have left the buttons disabled.
        updateCloseButton();
        // The membership is only marked stale while the desktop is away; the reset comes when it
        // is available again.
        membershipStale = true;
        return;
    }
    if (hiddenForWorkspaceConflict) {
        // Only a panel that manages documents becomes visible again; another keeps an alpha of 0.
        if (panel) panel->setAlphaValue(managesDocuments ? 1.0 : 0.0);
        hiddenForWorkspaceConflict = false;
    }
    resetMembership();
}

bool WorkspaceController::workspaceIsActive() const {
    // A panel shown normally can answer for itself. A minimized, hidden or presented one cannot,
    // so its desktop is looked up in the list of locations, and an unknown desktop counts as
    // inactive.
    if (!presentationSpaceID && !*panelMinimized && !applicationHidden) return panel && panel->isOnActiveSpace();
    const auto space = workspaceSpaceID();
    if (!space) return false;
    const auto locations = SpaceTransferService::desktopLocations();
    return std::any_of(locations.begin(), locations.end(),
                       [&](const auto& location) { return location.spaceID == *space && location.isActive; });
}

void WorkspaceController::resumeManagement() {
    // Works only after stop(), which closes the panel but keeps the object.
    if (!stopped || !panel) return;
    // Cleared before the rest, because scheduleRefresh() and the store handlers do nothing while
    // it is set.
    stopped = false;
    extensionSettings.attach(extensionClient_);
    // Stop took these away; without them a resumed panel's close button would close it behind its manager's back
    // and the panel would no longer follow its reader and stores.
    subscribeToStores();
    panel->setDelegate(weak_from_this());
    const std::weak_ptr<WorkspaceController> weak = weak_from_this();
    office.onChange = [weak] {
        if (const auto self = weak.lock()) self->scheduleRefresh(changeRefreshDelay);
    };
    if (managesDocuments) {
        extensionSettings.synchronizeRuntime();
        discovery.attach(this);
        discovery.invalidate();
        // stop() emptied the observer list, so registering again creates no duplicates.
        observeSystem();
        if (environment_.dockRouter) environment_.dockRouter->attach(shared_from_this());
    }
    resetMembership();
    // The desktop went on without the panel: what it showed is not a reading of it now.
    desktopRead.setIfChanged(false);
    settleUntil = now() + moveSettle;
    // A panel that was minimized, or whose application is hidden, is not brought forward by
    // resuming.
    if (!*panelMinimized && !applicationHidden) panel->orderFrontRegardless();
    startTimer();
    if (const auto owner = manager.lock()) owner->validate(*this);
    updateCloseButton();
    scheduleRefresh(moveRefreshDelay);
    enablePermissionSetupIfOwner();
}

void WorkspaceController::stop() {
    // A preparation cancelled before its first turn never runs its completion, which alone ends the busy state.
    if (!selectedFilesTask.isEmpty()) {
        preparingSelectedFiles = false;
        updateCloseButton();
    }
    // Assigning an empty task lets go of the old one, which is why the check for a task in place
    // comes before it.
    selectedFilesTask = ScopedTask();
    // Let go, the confirmation closes its window without an answer: nothing it would close happens.
    selectionCloseConfirmation.reset();
    clearCardSelection();
    if (sharing) sharing->stop();
    extensionSettings.detach(*extensionClient_);
    extensionSubscription.reset();
    if (environment_.dockRouter) environment_.dockRouter->detach(*this);
    discovery.detach(this);
    // Posted handlers that are already queued check this flag, so they end without touching the
    // stopped panel.
    stopped = true;
    presentationGeneration = Uuid::random();
    presentationLayoutTask = ScopedTask();
    endPanelResize();
    draggedGroup = std::nullopt;
    groupDropTarget = std::nullopt;
    if (timer) MainExecutor::current().cancel(*timer);
    timer.reset();
    removeObservers();
    // The handler is removed before observation ends, so nothing the reader still reports
    // schedules a refresh.
    office.onChange = nullptr;
    office.stopObserving();
    activationTask.cancel();
    windowActivationTask.cancel();
    collectionTask.cancel();
    saveCloseTask.cancel();
    documentCloseTask.cancel();
    permissionTask.cancel();
    panelReturnTask.cancel();
    // An opening cancelled before its first turn never runs, so it cannot end the busy state it was started under.
    if (!savedSetOpenTask.isEmpty() && !savedSetOpenTask.task().isStarted()) openingSavedSet = false;
    // Replaced only after the test above, which has to ask the old task whether it started.
    savedSetOpenTask = ScopedTask();
    savedSetOpenSelections.setIfChanged({});
    savedSetsSubscription.reset();
    openingApplicationsSubscription.reset();
    applicationGroupsSubscription.reset();
    thumbnails.reset();
    if (settingsWindow) settingsWindow->close();
    if (panel) {
        // With the delegate removed, closing the window does not call back into the controller.
        // The panel pointer is kept for resumeManagement().
        panel->setDelegate({});
        panel->close();
    }
}

// ---- The side panel window ----

std::uint32_t WorkspaceController::displayID(const mac::Screen& screen) {
    // A screen without a number becomes 0, so two such screens cannot be told apart by this
    // identifier.
    return mac::screenNumber(screen).value_or(0);
}

double WorkspaceController::primaryScreenTop() {
    const auto screens = mac::System::current().screens().screens();
    if (screens.empty()) return 0;
    // The first screen is the reference for Quartz coordinates, so its upper edge is used
    // whichever screen holds the panel. A primary frame at y 0 and 1080 high gives 1080.
    return screens.front()->frame.maxY();
}

mac::ScreenRef WorkspaceController::panelScreen() const {
    // The remembered display comes first, then the window's own screen. The result can be null, as
    // when no display matches and the panel has no screen.
    if (screenID) {
        for (const auto& screen : mac::System::current().screens().screens())
            if (displayID(*screen) == *screenID) return screen;
    }
    return panel ? panel->screen() : nullptr;
}

void WorkspaceController::fitPanel(const mac::ScreenRef& screen) {
    // setFrame() can call back while a fit is running; the flag stops a nested fit, and the move
    // handlers ignore such events too.
    if (!panel || fittingPanel) return;
    const auto screens = mac::System::current().screens().screens();
    std::vector<Rect> frames;
    frames.reserve(screens.size());
    for (const auto& each : screens) frames.push_back(each->frame);
    // The frames were collected in the order of screens, so the index found here is valid for both
    // lists.
    const auto frameIndex = WorkspaceLayout::screenIndex(panel->frame(), frames);

    // Falls back in order: the window's own screen, the one matched by its frame, the remembered
    // display, then the first screen. It gives null only when there are no screens and the panel
    // names none.
    const auto shownChain = [&]() -> mac::ScreenRef {
        if (auto on = panel->screen()) return on;
        if (frameIndex) return screens[*frameIndex];
        if (screenID) {
            for (const auto& each : screens)
                if (displayID(*each) == *screenID) return each;
        }
        return screens.empty() ? nullptr : screens.front();
    };
    mac::ScreenRef chosen = screen;
    if (!chosen) {
        // A visible panel is where its window is. A minimized or hidden one is better placed by
        // the remembered display, so that is tried first.
        if (!*panelMinimized && !applicationHidden) {
            chosen = shownChain();
        } else {
            chosen = panelScreen();
            if (!chosen) chosen = shownChain();
        }
    }
    if (!chosen) return;

    const std::uint32_t id = displayID(*chosen);
    // Compared before screenID is overwritten, otherwise a change of display would go unnoticed.
    if (!screenID || *screenID != id) resetMembership();
    screenID = id;
    screenName = chosen->localizedName;

    if (managesDocuments) {
        if (const auto uuid = SpaceTransferService::displayUUID(*chosen)) {
            // Written only when it differs, so repeated fits do not touch the store.
            if (workspaceDefaults->string("panelDisplayUUID") != uuid)
                workspaceDefaults->set("panelDisplayUUID", *uuid);
        }
    }

    // A minimized panel, or one whose application is hidden, takes up no room, so the layout is
    // told not to reserve any.
    const bool reserves = !*panelMinimized && !applicationHidden;
    const WorkspaceLayout next(chosen->visibleFrame, preferences->panelFraction(), preferences->panelEdge, reserves);
    // Size maximums and requested frames relate to the old work area. They are dropped only when
    // that area changes, so a routine fit keeps them.
    if (!layout || layout->workArea != next.workArea) {
        for (auto& [card, constraint] : sizeConstraints) constraint.invalidateMaximums();
        lastRequestedFrame.clear();
    }
    layout = next;

    if (!panel->isMiniaturized() && !WorkspaceLayout::approximatelyEqual(panel->frame(), next.panel, fitTolerance)) {
        // The flag is raised around setFrame(), so the controller's own move is not taken for one
        // by the user.
        fittingPanel = true;
        panel->setFrame(next.panel);
        fittingPanel = false;
    }
}

void WorkspaceController::chooseScreen(const mac::ScreenRef& screen) {
    if (!screen) return;
    if (const auto owner = manager.lock(); owner && !owner->canChooseScreen(screen, *this)) {
        message = L("На рабочем столе этого экрана уже есть экземпляр Zorlan. Выберите свободный стол.");
        return;
    }
    // Reset here in any case, because fitPanel() does so only when the display differs from the
    // remembered one.
    resetMembership();
    fitPanel(screen);
    // Set by hand, since windowDidMove() ignores the move that fitPanel() makes.
    settleUntil = now() + moveSettle;
    if (panel) panel->orderFrontRegardless();
    scheduleRefresh(moveRefreshDelay);
}

void WorkspaceController::showPanel() {
    if (stopped) return;
    if (const auto owner = manager.lock()) owner->setCurrentID(instanceID);
    const auto& application = environment_.application;
    // The application is unhidden and the window restored before it is made key.
    if (application && application->isHidden()) application->unhide();
    if (!panel) return;
    if (panel->isMiniaturized()) panel->deminiaturize();
    panel->makeKeyAndOrderFront();
    if (application) application->activate();
}

void WorkspaceController::minimizePanel() {
    // Repeats the test behind the button, so other callers are held to the same rule.
    if (!canMinimizePanel() || !panel) return;
    panel->miniaturize();
}

void WorkspaceController::updateCloseButton() {
    // Despite the name, this also informs the extension settings and sets the minimize button. The
    // announcement comes before the panel check, so it is made without a window too.
    extensionSettings.announceChange();
    if (!panel) return;
    panel->setButtonEnabled(WorkspacePanel::Button::close, !stopped && !mutatingDocuments());
    panel->setButtonEnabled(WorkspacePanel::Button::miniaturize, canMinimizePanel());
}

void WorkspaceController::windowDidMove() {
    if (fittingPanel || *panelMinimized || (panel && panel->isMiniaturized())) return;
    // Each move pushes the deadline on, while a pending refresh keeps its time. Moves at 10.0 and
    // 10.2 settle at 10.2 plus moveSettle.
    settleUntil = now() + moveSettle;
    scheduleRefresh(moveRefreshDelay);
}

void WorkspaceController::windowDidChangeScreen() {
    if (fittingPanel || *panelMinimized || (panel && panel->isMiniaturized())) return;
    // A new screen can mean a different desktop, so membership is reset here, unlike after a plain
    // move.
    resetMembership();
    settleUntil = now() + moveSettle;
    scheduleRefresh(moveRefreshDelay);
}

bool WorkspaceController::windowShouldClose() {
    if (!stopped && !mutatingDocuments()) {
        if (const auto owner = manager.lock()) owner->requestClose(*this);
    }
    // The answer is no in every case: the manager decides on the request, and the window goes away
    // through close() in stop(). Without a manager the button has no effect.
    return false;
}

void WorkspaceController::windowDidBecomeKey() {
    // The panel that takes the keyboard becomes the manager's current one, just as showPanel()
    // sets it.
    if (const auto owner = manager.lock()) owner->setCurrentID(instanceID);
}

}  // namespace zorlan
