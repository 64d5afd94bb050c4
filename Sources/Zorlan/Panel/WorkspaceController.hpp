#pragma once

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "MacPlatform/NotificationCenter.hpp"
#include "MacPlatform/Screens.hpp"
#include "Zorlan/Automation/ExtensionSettings.hpp"
#include "Zorlan/Companion/RemoteCardTarget.hpp"
#include "Zorlan/Controls/CardSelection.hpp"
#include "Zorlan/Controls/HostViewBuilder.hpp"
#include "Zorlan/Controls/MenuModel.hpp"
#include "Zorlan/Opening/ApplicationCatalog.hpp"
#include "Zorlan/Opening/OpeningDecision.hpp"
#include "Zorlan/Opening/SavedSetOpenService.hpp"
#include "Zorlan/Panel/RemoteCloseObservation.hpp"
#include "Zorlan/Panel/WorkspacePanel.hpp"
#include "Zorlan/Panel/WideWindowNoticeItem.hpp"
#include "Zorlan/Panel/WorkspaceSeams.hpp"
#include "Zorlan/Groups/GroupApplication.hpp"
#include "Zorlan/SavedSets/DropItem.hpp"
#include "Zorlan/SavedSets/SavedCardWindowSelection.hpp"
#include "Zorlan/SavedSets/SavedSetEditor.hpp"
#include "Zorlan/SavedSets/SavedSetTabRevealRequest.hpp"
#include "Zorlan/SavedSets/SavedSetsStore.hpp"
#include "Zorlan/Windows/AXWindowRecord.hpp"
#include "Zorlan/Windows/OfficeWindowService.hpp"
#include "Zorlan/Windows/ThumbnailService.hpp"
#include "ZorlanCore/DocumentGroup.hpp"
#include "ZorlanCore/DocumentSearch.hpp"
#include "ZorlanCore/DocumentWindowLayout.hpp"
#include "ZorlanCore/MembershipSnapshotGate.hpp"
#include "ZorlanCore/OfficeDocument.hpp"
#include "ZorlanCore/OfficeDocumentProvider.hpp"
#include "ZorlanCore/OperationNotice.hpp"
#include "ZorlanCore/PanelGeometry.hpp"
#include "ZorlanCore/PanelGestures.hpp"
#include "ZorlanCore/PermissionSetupQueue.hpp"
#include "ZorlanCore/RemoteCommand.hpp"
#include "ZorlanCore/RemoteConnectionStatus.hpp"
#include "ZorlanCore/RemoteWorkspaceModels.hpp"
#include "ZorlanCore/SaveCloseBatch.hpp"
#include "ZorlanCore/SavedFileReference.hpp"
#include "ZorlanCore/SavedSetsFile.hpp"
#include "ZorlanCore/SavedSetsRepository.hpp"
#include "ZorlanCore/WindowCardOrder.hpp"
#include "ZorlanCore/WindowMembershipResolver.hpp"
#include "ZorlanCore/WindowSizeConstraint.hpp"
#include "ZorlanCore/WorkspacePreferences.hpp"
#include "ZorlanFoundation/FileUrl.hpp"
#include "ZorlanFoundation/Logger.hpp"
#include "ZorlanFoundation/MainExecutor.hpp"
#include "ZorlanFoundation/Published.hpp"
#include "ZorlanFoundation/Signal.hpp"
#include "ZorlanFoundation/Task.hpp"
#include "ZorlanFoundation/UserDefaults.hpp"
#include "ZorlanFoundation/Uuid.hpp"
#include "ZorlanWindowPlatform/Panel/PermissionService.hpp"
#include "ZorlanWindowPlatform/Panel/PresentationWindowWriter.hpp"
#include "ZorlanWindowPlatform/Panel/WindowCatalog.hpp"

namespace zorlan {

class ApplicationCardContext;
class ApplicationGroupStore;
class ApplicationWindowDiscovery;
class SavedSetsStore;
class SelectionCloseConfirmation;
struct ApplicationGroupRules;

// One panel instance: its side panel window on one display and one desktop, the document windows it tracks there
// and the state its side panel shows. Made by the workspace manager, started once, stopped and possibly resumed.
// Main thread only. Every callback it registers holds it weakly, so it is always owned by a shared_ptr (`make`).
//
// Times it keeps (settle times, attempt times, when a window was last seen) are system uptime: a wall clock set
// back an hour would otherwise hold every pass at its settle check for that hour. The distant past is −∞.
class WorkspaceController final : public WorkspacePanelDelegate,
                                  public std::enable_shared_from_this<WorkspaceController> {
public:
    static constexpr double distantPast = -std::numeric_limits<double>::infinity();
    static constexpr double refreshInterval = 1.0;
    static constexpr double changeRefreshDelay = 0.25;
    static constexpr double desktopChangeSettle = 1.0;
    static constexpr double desktopChangeRefreshDelay = 1.1;
    static constexpr double moveSettle = 0.6;
    static constexpr double moveRefreshDelay = 0.7;
    static constexpr double fitTolerance = 0.5;

    // The stores and services an instance works with; a null member is the shared one of its kind.
    struct Collaborators {
        ApplicationCatalog* openingApplications = nullptr;
        ApplicationGroupStore* applicationGroups = nullptr;
        SavedSetsStore* savedSets = nullptr;
        ExtensionSettings* extensionSettings = nullptr;
        ApplicationWindowDiscovery* discovery = nullptr;
        OfficeWindowService::Sources office;
        // Where the permission setup's attempts are remembered: the program's standard defaults.
        UserDefaults* standardDefaults = nullptr;
    };

    // Makes an inert instance: no window, no timer, no observers; its subscriptions are made.
    static std::shared_ptr<WorkspaceController> make(int instanceID, std::shared_ptr<UserDefaults> defaults,
                                                     std::weak_ptr<WorkspaceOwner> manager, bool managesDocuments,
                                                     Collaborators collaborators, WorkspaceEnvironment environment);
    ~WorkspaceController() override;
    WorkspaceController(const WorkspaceController&) = delete;
    WorkspaceController& operator=(const WorkspaceController&) = delete;

    // Announced before observers are asked to read the instance again (a change of a store it shows).
    Signal<> objectWillChange{"WorkspaceController.objectWillChange"};

    // Announced on every publication of a `Published` member, before that member's own subscribers hear of it: the
    // side panel follows this one notice and so never falls behind a value. Inside the class `Published` is the
    // reporting kind, whose constructor takes this notice, so a member cannot be declared without it; the block
    // after this one alone spells out `zorlan::Published`.
    Signal<> publishedChanged{"WorkspaceController.publishedChanged"};
    template <typename T>
    using Published = ReportingPublished<T>;

    // ---- Published state the side panel never shows ----
    // The only members that report to no notice, so their changes never redraw the side panel: the settings window
    // alone reads them, and it follows each of them itself. A value belongs here only for that reason.
    // The section the settings window shows; it reopens on the last one.
    zorlan::Published<SettingsSection> settingsSection{SettingsSection::general};
    // What the settings' general section shows above everything else (the mode picker); null: nothing.
    zorlan::Published<std::shared_ptr<const HostViewBuilder>> hostSettingsHeader;
    // The companion link's state; the link writes it, `waiting` until it has tried.
    zorlan::Published<RemoteConnectionStatus> remoteConnectionStatus{RemoteConnectionStatus::waiting};

    // ---- Published state rendered by the side panel ----
    Published<std::vector<OfficeDocument>> documents{publishedChanged};
    Published<std::vector<OfficeDocument>> fullScreenDocuments{publishedChanged};
    Published<bool> accessibilityAllowed{publishedChanged, false};
    Published<bool> captureAllowed{publishedChanged, false};
    Published<std::optional<std::string>> permissionRequestDescription{publishedChanged};
    Published<bool> workspaceActive{publishedChanged, true};
    Published<std::string> screenName{publishedChanged};
    Published<std::optional<std::string>> message{publishedChanged};
    Published<std::optional<std::string>> discoveryNotice{publishedChanged};
    Published<bool> membershipStale{publishedChanged, false};
    // A pass has read this desktop's windows since start or resume (`documents` tell what is open there); until then
    // the panel claims nothing about them.
    Published<bool> desktopRead{publishedChanged, false};
    Published<std::set<std::uint64_t>> uncertainDocumentIDs{publishedChanged};
    Published<std::optional<OperationNotice>> operationNotice{publishedChanged};
    Published<std::string> collectionProgress{publishedChanged};
    Published<std::string> saveCloseProgress{publishedChanged};
    Published<bool> showsInstanceNumber{publishedChanged, false};
    Published<bool> workspaceAvailable{publishedChanged, true};
    Published<bool> panelMinimized{publishedChanged, false};

    // ---- Busy flags ----
    Published<bool> collectingWindows{publishedChanged, false};
    Published<bool> closingDocuments{publishedChanged, false};
    Published<bool> requestingDocumentClose{publishedChanged, false};
    Published<bool> openingSavedSet{publishedChanged, false};
    Published<bool> preparingSelectedFiles{publishedChanged, false};
    Published<bool> resizingPanel{publishedChanged, false};

    // ---- Layout and display ----
    Published<WorkspacePreferences> preferences{publishedChanged};
    Published<std::set<DocumentGroup>> collapsedGroups{publishedChanged};
    Published<int> columnCount{publishedChanged, 1};
    Published<int> windowColumnCount{publishedChanged, 1};
    Published<int> effectiveWindowColumnCount{publishedChanged, 1};
    std::optional<WorkspaceLayout> layout;
    std::optional<DocumentWindowLayout> windowLayout;
    DocumentWindowStacks windowStacks;
    bool needsWindowLayout = true;
    std::set<std::uint64_t> pendingWindowLayout;
    std::map<std::uint64_t, int> windowLayoutAttempts;
    std::map<std::uint64_t, double> lastLayoutAttempt;  // uptime
    std::map<std::uint64_t, mac::Rect> lastRequestedFrame;
    std::map<std::uint64_t, WindowSizeConstraint> sizeConstraints;
    std::optional<std::string> layoutFailureMessage;
    std::set<std::uint64_t> lastWideWindowIDs;
    bool applicationHidden = false;
    std::optional<std::uint64_t> presentationSpaceID;
    Uuid presentationGeneration = Uuid::random();
    ScopedTask presentationLayoutTask;
    bool presentationChanged = false;
    PresentationWindowWriter presentationWriter;

    // ---- Search and selection ----
    Published<std::string> searchQuery{publishedChanged};
    DocumentSearch cardSearch{""};
    Published<int> searchFocusRequest{publishedChanged, 0};
    Published<bool> searchVisible{publishedChanged, false};
    bool searchEditing = false;
    Published<std::set<DocumentGroup>> searchCollapsedGroups{publishedChanged};
    ScopedTask selectedFilesTask;
    Published<std::optional<DocumentGroup>> draggedGroup{publishedChanged};
    Published<std::optional<DocumentGroup>> groupDropTarget{publishedChanged};

    // ---- Folders (the saved sets) in this panel ----
    Published<std::optional<Uuid>> selectedSavedSetID{publishedChanged};
    ScopedTask savedSetOpenTask;
    Uuid savedSetOpenGeneration = Uuid::random();
    Published<std::map<std::uint64_t, std::string>> savedSetOpenNotes{publishedChanged};
    Published<std::vector<std::uint64_t>> allCardOrder{publishedChanged};
    std::map<std::uint64_t, std::uint32_t> applicationCardWindows;

    // ---- Collaborators ----
    std::weak_ptr<WorkspaceOwner> manager;
    ApplicationCatalog& openingApplications;
    ApplicationGroupStore& applicationGroups;
    SavedSetsStore& savedSets;
    ExtensionSettings& extensionSettings;
    ApplicationWindowDiscovery& discovery;
    OfficeWindowService office;
    ThumbnailService thumbnails;
    std::vector<OfficeDocumentProvider> providers;
    Subscription savedSetsSubscription;
    Subscription openingApplicationsSubscription;
    Subscription applicationGroupsSubscription;
    Subscription extensionSubscription;

    // ---- Identity and placement ----
    const int instanceID;
    const Uuid remotePanelIdentity = Uuid::random();
    const std::shared_ptr<UserDefaults> workspaceDefaults;
    const bool managesDocuments;
    std::shared_ptr<WorkspacePanel> panel;
    std::optional<std::uint32_t> screenID;
    std::optional<std::uint64_t> initialTargetSpace;
    ScopedTask panelReturnTask;
    bool hiddenForWorkspaceConflict = false;
    bool fittingPanel = false;
    bool stopped = false;

    // ---- Tracking (membership) ----
    std::map<std::uint64_t, AXWindowRecord> tracked;
    std::map<std::uint64_t, AXWindowRecord> currentRecords;
    std::map<std::uint64_t, AXWindowRecord> managed;
    std::map<std::uint64_t, double> lastSeen;  // uptime
    std::map<std::uint64_t, std::uint32_t> windowIDs;
    std::uint64_t nextDocumentID = 1;
    std::vector<std::uint64_t> documentOrder;
    MembershipSnapshotGate membershipGate;
    std::string lastWorkspaceState;
    bool discoveryNoticeDismissed = false;
    bool showingCollectionReport = false;
    std::optional<std::pair<std::uint64_t, double>> lastDocumentClose;  // card id, uptime

    // ---- Loop, timers, tasks and logging ----
    std::optional<TimerId> timer;
    std::vector<std::pair<mac::NotificationCenter*, mac::NotificationObserverToken>> observers;
    bool refreshPending = false;
    double settleUntil = distantPast;  // uptime
    std::optional<bool> previousActive;
    double lastThumbnailRefresh = distantPast;  // uptime
    ScopedTask activationTask;
    ScopedTask windowActivationTask;
    ScopedTask collectionTask;
    ScopedTask saveCloseTask;
    ScopedTask documentCloseTask;
    ScopedTask permissionTask;
    PermissionSetupQueue permissionQueue;
    std::weak_ptr<WorkspaceController> capturePermissionRequester;
    bool permissionSetupStarted = false;
    PermissionService permissions;
    std::shared_ptr<SettingsWindow> settingsWindow;
    // The panel/strip switch the host puts into the panel's header (regular width only); null: none yet.
    Published<std::shared_ptr<const HostViewBuilder>> hostModeSwitch{publishedChanged};
    Logger permissionLogger{"com.zorlan.app", "Permissions"};
    Logger workspaceLogger{"com.zorlan.app", "Workspace"};

    // ---- Derived ----
    bool mutatingDocuments() const;
    bool showsThumbnails() const;
    bool displayAccessAllowed() const;
    std::string instanceSubtitle() const;
    std::optional<std::uint64_t> workspaceSpaceID() const;
    bool canMinimizePanel() const;

    // ---- The group rule (Groups/WorkspaceGroupRule.cpp): every card and window of this panel is placed by it ----
    std::optional<std::string> bundleID(const OfficeDocument& card) const;
    std::optional<std::string> bundleID(const AXWindowRecord& record) const;
    DocumentGroup group(const OfficeDocument& card) const;
    DocumentGroup group(const AXWindowRecord& record) const;
    // The group of a window known only by its window-server number.
    DocumentGroup group(std::uint32_t window, OfficeKind kind) const;
    // Whether this panel shows and collects the window: its group is on and its application not excluded.
    bool recordEnabled(const AXWindowRecord& record) const;

    // ---- The card list ----
    // The groups the rules know, in this instance's order.
    std::vector<DocumentGroup> configurableGroups() const;
    std::set<DocumentGroup> enabledGroups() const;
    // The kinds whose windows this instance reads, in provider order; applications last, while any group is on.
    std::vector<OfficeKind> enabledKinds() const;
    // The cards of the switched-on groups, group by group in the instance's order.
    std::vector<OfficeDocument> shownDocuments() const;
    bool cardsAvailable() const;

    // ---- Membership (WorkspaceMembership.cpp) ----
    static constexpr double forgetTrackedAfter = 600;
    static constexpr double minimumWindowSide = 100;
    // Registers the records just read under their card ids and tells which cards stand on this panel's desktop.
    WindowMembershipResolution resolveMembership(const std::vector<AXWindowRecord>& records);
    // The same with the window list (`WindowCatalog::windows(false)`) the pass has already read.
    WindowMembershipResolution resolveMembership(const std::vector<AXWindowRecord>& records,
                                                 const std::vector<CatalogWindow>& windowList);
    // The current records that may be cards after `resolution`: local ones, and hidden or minimised windows that
    // were members before and stay on this desktop.
    std::map<std::uint64_t, AXWindowRecord> membershipCandidates(const WindowMembershipResolution& resolution) const;
    // Of the cards not read as members, those whose windows are certainly gone from this panel.
    std::set<std::uint64_t> confirmedDepartures(const std::set<std::uint64_t>& ids) const;
    std::set<std::uint64_t> confirmedDepartures(const std::set<std::uint64_t>& ids,
                                                const std::vector<CatalogWindow>& windowList) const;
    // Forgets the displayed membership and placement state; cards, tracking and window ids stay.
    void resetMembership();
    // Drops the cards whose windows now stand on a desktop another instance owns.
    void pruneTransferredDocuments();
    // Whether a window-server frame lies on the panel's display.
    bool belongsToCurrentScreen(const mac::Rect& frame) const;
    // Whether a tracked window is still this panel's to place, raise or close.
    bool ownsDocumentWindow(std::uint64_t id);

    // ---- Permission setup and settings (WorkspacePermissions.cpp) ----
    static constexpr std::string_view permissionAttemptsKey = "permissionSetupAttempts";
    // Starts the setup on the instance that drives it (the one under the lowest number).
    void enablePermissionSetupIfOwner();
    // The user asks again: every permission is asked once more, on the owner.
    void requestPermissions();
    // The user switched this instance to thumbnails: the owner asks for screen capture again.
    void requestThumbnailPermission();
    // Makes the next step of the setup, one at a time.
    void continuePermissionSetup();
    // The privacy pane's section for the permission that is missing.
    std::string permissionSettingsSection() const;
    void showSettings(std::optional<SettingsSection> section = std::nullopt);
    // Takes the settings window off the screen; it is kept for the next showSettings.
    void closeSettings();
    // Asks the companion link to connect anew; nothing while the link does not run.
    void retryRemoteConnection();
    // Opens the privacy pane of the system settings at `anchor`.
    void openPrivacy(const std::string& anchor);
    // Shows this running copy in a file viewer, so the user knows which copy to grant a permission to.
    void showApplication();

    // ---- Settings, search and outside changes (WorkspaceSettings.cpp, Groups/WorkspaceGroupOperations.cpp) ----
    // The settings below validate their argument, store it in this instance's defaults and ask for the re-layout
    // the change needs; a refused call changes nothing.
    void setGroupEnabled(const DocumentGroup& group, bool enabled);
    void setGroupCollapsed(const DocumentGroup& group, bool collapsed);
    void setCardDisplayMode(CardDisplayMode mode);
    void setColumnCount(std::int64_t count);
    void setWindowColumnCount(std::int64_t count);
    // During a width drag the panel follows at once but the width is stored, and the windows re-laid, only by
    // endPanelResize.
    void setPanelFraction(double fraction);
    // Starts a width drag (the grip's or the settings slider's): refused, changing nothing, while the panel is
    // stopped, busy with documents or already being resized; otherwise pending activations are cancelled.
    bool beginPanelResize();
    void endPanelResize();
    void setPanelEdge(PanelEdge edge);
    // Stores whether the group jump bar shows; the value already stored changes, publishes and saves nothing.
    void setShowsGroupNavigation(bool shows);
    // Sets the search text: a new text clears the selection; any setting forgets the sections collapsed while
    // searching.
    void setSearchQuery(std::string text);
    bool searchPresented() const;
    void focusSearch();
    // Hides a field left empty and not being edited.
    void hideUnusedSearch();
    bool isPinnedOnAll(std::uint64_t fileID) const;
    // Remembers the window opened for an application card; a window without a number is not remembered.
    void registerApplicationCard(const AXWindowRecord& window, const SavedFileReference& file, const FileUrl& url);
    // The shared group rules changed (delivered a main turn after the change).
    void applicationGroupsChanged(const ApplicationGroupRules& rules);
    // The extensions of these applications were switched (delivered with the change).
    void extensionsChanged(const std::set<std::string>& bundles);
    // Changes of the shared group rules; refused silently while stopped, busy, resizing or off the desktop.
    bool canChangeGroups() const;
    // True only when the assignment is stored (also when it changed nothing); false when refused or not saved.
    bool assignApplication(const std::string& bundleID, const std::optional<DocumentGroup>& group);
    void excludeApplication(const std::string& bundleID, bool excluded);
    // Only custom groups can be deleted.
    void deleteGroup(const DocumentGroup& group);

    // ---- The group editor and the application chooser (Groups/WorkspaceGroupEditor.cpp) ----
    // A custom group's name is cut to this many characters.
    static constexpr std::size_t groupNameLimit = 60;
    // Asks for a new group's name (none: a new group), or a custom group's new name, then stores it in one update
    // with `assigning` and `applications` moved into the group. Returns at once.
    void presentGroupEditor(const std::optional<DocumentGroup>& group, const std::optional<std::string>& assigning,
                            const std::vector<std::string>& applications);
    // Lets the user pick applications from the Applications folder and moves them into the group. Returns at once.
    void chooseApplication(const DocumentGroup& group);
    // The applications the group settings can show: running ones, the document applications, and those the rules
    // name; sorted by name.
    std::vector<GroupApplication> groupApplications() const;
    // The notice that a change of the groups was not stored.
    void groupStorageError();

    // ---- What the companion is shown (Companion/WorkspaceRemoteCatalog.cpp) ----
    // Every card of the panel once, folder tabs first in library order and «Все» last, each with the saved folders
    // that hold it.
    std::vector<RemoteCatalogEntry> remoteCatalog() const;
    // What the companion may offer for the card now, in a fixed order; empty while the panel cannot act.
    std::vector<RemoteAction> remoteActions(const OfficeDocument& card) const;

    // ---- Companion commands on this panel (Companion/RemoteWorkspaceActions.cpp) ----
    // A published card as a command names it: its item id and how it is reached again.
    using RemoteTarget = std::pair<std::string, RemoteCardTarget>;
    using RemotePermission = std::function<bool()>;
    using RemoteProgress = std::function<void(const CommandResult&)>;
    // How long the panel may take to come forward, and an activation to show, in checks this far apart.
    static constexpr int remotePanelChecks = 20;
    static constexpr int remoteActivationChecks = 15;
    static constexpr double remoteCheckInterval = 0.1;
    // The waits for the user at the Mac (wall clock) and their polls.
    static constexpr double remoteDialogWait = 120;
    static constexpr double remoteDialogPoll = 0.5;
    static constexpr double remoteDialogWatch = 1.0;
    static constexpr double remoteOpenLimit = 20;
    // Carries out one accepted command on this panel: checks every card again, brings the panel forward when the
    // action needs its desktop, acts, confirms each effect and answers one final result. Interim `needsMac`
    // results go through `progress`. `permitted` is the link's word on whether the command may still act here.
    Task<CommandResult> performRemote(RemoteCommand command, std::vector<RemoteTarget> targets,
                                      std::optional<Uuid> destination, RemotePermission permitted,
                                      RemoteProgress progress);
    // What became of one remote opening.
    enum class RemoteOpenOutcome { opened, notOpened, unconfirmed };
    // Opens a saved card (file, folder or application) on this desktop within 20 seconds, bound to the situation it
    // started in; `needsMac` is called at most once, when the opening waits for the user.
    Task<RemoteOpenOutcome> remoteOpen(RemoteCardTarget target, RemotePermission permitted,
                                       std::function<void()> needsMac);
    // Pins, unpins or adds the card to a folder (`destination`); true when the library edit was made.
    Task<bool> remoteSaveReference(RemoteCardTarget target, RemoteAction action, std::optional<Uuid> destination,
                                   RemotePermission permitted);
    // Whether the panel window stands on the active desktop, not minimised, with the program shown.
    bool remotePanelVisible() const;

    // ---- Folder tabs (SavedSets/WorkspaceSavedSetTabs.cpp) ----
    Published<std::optional<SavedSetTabRevealRequest>> savedSetTabRevealRequest{publishedChanged};
    // The tab shown: the chosen folder while the library has it, else "Все".
    std::optional<Uuid> activeSavedSetID() const;
    // Shows a tab (none: "Все"), ending a running opening; `revealTabAfterSwipe` when a swipe chose it.
    void selectSavedSet(std::optional<Uuid> id, bool revealTabAfterSwipe);
    // The neighbouring tab after a completed swipe; no wrap-around.
    void selectAdjacentSavedSet(FolderSwipeGesture::Direction direction);
    // Moves folder `id` onto the place of `target`; true when the library changed.
    bool reorderSavedSet(const Uuid& id, const Uuid& target);
    bool canEditSavedSets() const;
    // Whether a card may be clicked, selected or otherwise acted on now.
    bool cardAvailable(const OfficeDocument& card) const;
    // Shows a failed change of the folders as the operation notice.
    void savedSetError(const SavedSetsFailure& error);
    // The same for a saved reference that could not be made.
    void savedSetError(const SavedFileReferenceError& error);

    // ---- The folder editor sheet (SavedSets/WorkspaceSavedSetEditor.cpp) ----
    // The editor the panel's sheet shows; none: no sheet. A value with another id replaces the sheet by a fresh one.
    Published<std::optional<SavedSetEditor>> savedSetEditor{publishedChanged};
    // Opens the sheet: a new empty folder, a new name for `rename`, or (with `document`, `rename` then unused) a new
    // folder that receives the card's file. Refusals are silent; a file that cannot be remembered is a notice.
    void presentSavedSetEditor(const std::optional<SavedSet>& rename, const std::optional<OfficeDocument>& document);
    // Creates or renames as the editor says with the name as typed, publishes, and closes the sheet. On the
    // repository's error nothing changed: no publish, the selection and the sheet stay.
    SavedSetsRepository::Result<void> commitSavedSetEditor(const SavedSetEditor& editor, std::string_view name);
    // Asks on the panel whether to remove the folder; removes it only on "Удалить папку".
    void removeSavedSet(const SavedSet& folder);

    // ---- The card menu and the card's file actions (SavedSets/WorkspaceCardMenu.cpp, WorkspaceCardFiles.cpp) ----
    // The card's actions menu, built from the state of this moment; asks the catalog to prepare the file's type.
    DocumentActionsMenu cardActionsMenu(const OfficeDocument& document);
    // Shows the card's file in the file viewer, or says that it is gone. Returns at once.
    void revealCard(const OfficeDocument& document);
    // Lets the user find a moved or lost item again and points its saved reference there. Returns at once.
    void locateSavedCard(const OfficeDocument& document);
    // Adds the card's stored reference (or a new one for its file) to the folder.
    void addCard(const OfficeDocument& document, const Uuid& folder);
    // Removes the card from the folder shown; the file stays where it is.
    void removeSavedCard(const OfficeDocument& document);

    // ---- Card drags and drops into folders (SavedSets/WorkspaceSavedSetDrops.cpp) ----
    Logger savedSetDropLogger{"com.zorlan.app", "SavedSetDrop"};
    // The item a card drag carries: its title, its payload under the card type and again as plain text (left out
    // when it cannot be encoded) and its file URL when it has one, all for this process only. Never fails.
    DropItem cardDragProvider(const OfficeDocument& document) const;
    // Takes the dropped items into `folderID` (none: proposes a new folder holding them) or refuses the drop: false
    // when folders cannot be changed now, there are no items, a folder tab is among them or the folder is gone.
    // Taken items are read one at a time by a task of their own; those that cannot be remembered are counted in
    // one notice.
    bool acceptSavedSetDrop(std::vector<DropItem> items, std::optional<Uuid> folderID);

    // ---- Opening rules of saved cards (Opening/WorkspaceOpeningRules.cpp) ----
    // The card's own rule in `folder`, or its pin rule without a folder; defaults are not consulted.
    std::optional<SavedOpeningRule> openingRule(std::uint64_t fileID, const std::optional<Uuid>& folder) const;
    SavedCardOpeningConfiguration openingConfiguration(const SavedFileReference& reference,
                                                       const std::optional<Uuid>& folder) const;
    // Reads stored answers only: the library, the store's resolutions and the catalog's formats and locations.
    FileOpeningTarget openingTarget(const SavedFileReference& reference, const std::optional<SavedOpeningRule>& rule,
                                    const std::optional<ApplicationCatalog::Format>& formatOverride) const;
    std::optional<OfficeKind> managedOpeningKind(const OpeningApplication& application, OfficeKind kind) const;

    // ---- The saved-set opening context (Panel/WorkspaceSavedSetContext.cpp) ----
    static constexpr double contextFrameTolerance = 2.0;
    // The work area in window-server coordinates; none while windows are collected or closed or the panel resized.
    std::optional<Rect> savedSetTargetFrame() const;
    // Whether an opening started with this panel window, desktop (none: not on exactly one) and frame may go on.
    bool savedSetContextValid(std::uint32_t panelID, std::optional<std::uint64_t> space, const Rect& frame);
    // Selects a folder tab and remembers it in the instance's defaults.
    void updateSavedSetSelection(std::optional<Uuid> id, bool revealTabAfterSwipe);

    // ---- Finder (WorkspaceFinder.cpp) ----
    // A plain Finder window on this desktop, from the Finder button or the menu; the outcome goes to `message`.
    void openFinder();
    // Shows a saved folder in Finder on this desktop: none when shown, else the sentence saying why not.
    // `contextValid` is the caller's own check, asked until Finder acts.
    Task<std::optional<std::string>> openSavedDirectory(FileUrl folder, std::function<bool()> contextValid);
    // Where documents opened from Finder go on this desktop (the work area, window-server coordinates); none while
    // the instance cannot take them.
    std::optional<mac::Rect> finderOpenTargetFrame() const;
    // The common path of both: checks that the instance may act, captures where the panel stands and hands the
    // request to the Finder service with a check that the panel still stands there.
    void showFinder(std::optional<FileUrl> directory, std::function<bool()> contextValid,
                    std::function<void(std::optional<std::string>)> completion);

    // ---- Folder cards (SavedSets/WorkspaceSavedSetCards.cpp) ----
    // Windows opened or focused for the files of a folder, by folder and file id; and for the files pinned to «Все».
    Published<std::map<Uuid, std::map<std::uint64_t, SavedCardWindowSelection>>> savedSetOpenSelections{
        publishedChanged};
    Published<std::map<std::uint64_t, SavedCardWindowSelection>> pinnedOpenSelections{publishedChanged};
    // The cards of a tab in display order; none is «Все». Rebuilt from the published state on every call.
    std::vector<OfficeDocument> documentsInSavedSet(const std::optional<Uuid>& folder) const;
    // Cards for the references in their order, each bound to the window that shows it; no folder: the pins of «Все».
    std::vector<OfficeDocument> savedReferenceCards(const std::vector<SavedFileReference>& references,
                                                    const std::optional<Uuid>& folder) const;
    // The switched-on groups that have a card in the shown tab, in this instance's order.
    std::vector<DocumentGroup> presentedGroups() const;
    // The group's cards in the shown tab whose titles match the search, in the tab's order.
    std::vector<OfficeDocument> cardDocuments(const DocumentGroup& group) const;
    // The switched-on groups with at least one card in `cardDocuments`.
    std::vector<DocumentGroup> cardGroups() const;
    // The same, for the shown tab's cards already at hand.
    std::vector<DocumentGroup> cardGroups(const std::vector<OfficeDocument>& tabCards) const;

    // ---- Pinned cards and the order of «Все» (Groups/WorkspacePins.cpp) ----
    // The open-window cards of «Все» with the pins merged in, in the order of «Все».
    std::vector<OfficeDocument> allCardsWithPins(const std::vector<OfficeDocument>& cards) const;
    // The saved file the card is pinned under: its pin, or its saved file when that is pinned.
    std::optional<std::uint64_t> pinnedReferenceID(const OfficeDocument& card) const;
    // Pins an unpinned card or unpins a pinned one, in «Все» and while folders may change; failures become a notice.
    void togglePin(const OfficeDocument& card);
    // Stores the pin and gives it the card's place in «Все»; on an error nothing changed.
    SavedSetsRepository::Result<void> commitPin(const SavedFileReference& reference, const OfficeDocument& document,
                                                const std::optional<SavedOpeningRule>& rule);
    SavedSetsRepository::Result<void> commitUnpin(std::uint64_t fileID);
    // Moves a card in «Все» when pins exist and stores the new pin order.
    void reorderWithPins(std::uint64_t dragged, std::uint64_t target);

    // ---- Card selection (Controls/WorkspaceCardSelection.cpp) ----
    Published<std::set<CardSelectionKey>> selectedCardKeys{publishedChanged};
    // The key of a card by the one rule, with the tab shown now.
    CardSelectionKey selectionKey(const OfficeDocument& card) const;
    // The shown tab's cards that may be selected now: visible, matching the search, their section open.
    std::vector<OfficeDocument> selectableCards() const;
    std::vector<CardSelectionKey> selectableCardKeys() const;
    std::vector<OfficeDocument> selectedCards() const;
    bool isCardSelected(const OfficeDocument& card) const;
    void toggleCardSelection(const OfficeDocument& card);
    void clearCardSelection();
    // A Command-click on a card while another program is in front: the panel window comes forward as key and the
    // program becomes active (ignoring other programs) before the card is toggled, as the first click counts.
    void bringPanelForward();
    // Drops the keys of cards that can no longer be selected.
    void reconcileCardSelection();
    // Whether the tab and the selection are still those `cards` and `folder` were taken from.
    bool selectionMatches(const std::vector<OfficeDocument>& cards, const std::optional<Uuid>& folder) const;

    // ---- Actions on the selected cards (Controls/WorkspaceSelectionActions.cpp,
    //      SavedSets/WorkspaceSelectedFiles.cpp) ----
    // The question before the selected cards are closed without saving, while it is open; one at a time.
    std::shared_ptr<SelectionCloseConfirmation> selectionCloseConfirmation;
    // The actions every selected card supports, built fresh from the selection and the tab of this moment. Each
    // entry keeps that snapshot and acts only while the panel lives, the same cards are selected in the same tab and
    // the panel is free (not stopped, busy, resizing or unavailable); the share entry anchors at the menu's source
    // view.
    MenuModel selectedCardsMenu();
    // Moves every application into `group` (none: each its own group) in one save; a failure is a notice.
    void assignSelectedApplications(const std::set<std::string>& bundleIDs, const std::optional<DocumentGroup>& group);
    // Saves and closes the cards' windows at once, or closes them without saving once the user confirms; the
    // close happens only while exactly these cards are still selected in the same tab.
    void closeSelectedCards(const std::vector<OfficeDocument>& cards, DocumentCloseMode mode);
    // Adds the cards' files to `folder`, or (none) opens the new-folder sheet holding them. Returns at once: the
    // references are made off the main thread in `selectedFilesTask`, and the result is dropped when the tab, the
    // selection or the stored references changed meanwhile.
    void addSelectedCards(const std::vector<OfficeDocument>& cards, const std::optional<Uuid>& folder);

    // ---- Sharing card files (Finder/WorkspaceSharing.cpp) ----
    // The share flow of this instance: the environment's, else one of its own.
    std::shared_ptr<DocumentSharing> sharing;
    // Shares the files of `cards` through the sharing picker, anchored at `sourceView` when it lies in the panel
    // window (else at the middle of the panel). Refused silently when a card is an application or a folder, the
    // panel cannot act, or a card's saved file left the library. `validateSelection`: the share is dropped when
    // the selection no longer matches `cards` once the files are checked.
    void shareCards(const std::vector<OfficeDocument>& cards, const std::shared_ptr<MenuSourceView>& sourceView,
                    bool validateSelection);

    // ---- Window collection (WorkspaceCollection.cpp) ----
    // Gathers the document windows of the switched-on kinds from other desktops onto this panel's desktop, or says
    // in `message` why it cannot. Returns at once; the work runs in `collectionTask`.
    void collectAllWindows();

    // ---- Refresh pass, card order and window layout (WorkspaceRefresh.cpp, WorkspaceWindowLayout.cpp) ----
    static constexpr double activeFlipSettle = 0.6;
    static constexpr double pointerSettle = 0.5;
    static constexpr double interruptedReadingRetry = 0.25;
    static constexpr double staleMembershipRetry = 0.3;
    static constexpr double unconfirmedPlacementRetry = 0.45;
    static constexpr double panelFrameTolerance = 2.0;
    static constexpr double thumbnailInterval = 3.0;
    static constexpr double placementSpacing = 0.4;
    static constexpr int placementRequestLimit = 8;
    // The windows that do not fit their column; the side panel empties it when the user dismisses the notice.
    Published<std::vector<WideWindowNoticeItem>> wideWindowNotice{publishedChanged};
    // The picture of each card shown with thumbnails, by card id; the cards themselves carry none.
    Published<std::map<std::uint64_t, std::shared_ptr<const mac::Image>>> cardThumbnails{publishedChanged};
    ScopedTask thumbnailTask;
    // Shared copies of the thumbnail service's pictures by window, renewed when its revision changes.
    std::map<std::uint32_t, std::shared_ptr<const mac::Image>> thumbnailCopies;
    std::uint64_t thumbnailCopiesRevision = 0;
    // The shared copy of the service's picture of a window; null when it has none.
    std::shared_ptr<const mac::Image> thumbnailImage(std::uint32_t window);
    // What the refresh pass hands its layout step.
    struct LayoutPass {
        const std::map<std::uint64_t, AXWindowRecord>& candidates;
        const std::vector<std::uint64_t>& cardOrder;
        const std::vector<CatalogWindow>& windowList;  // read once per pass, front to back
        bool layoutAllowed = false;
        std::optional<std::int32_t> frontmost;
        WorkspaceLayout layout;
    };
    // Learns sizes, lays the members out in columns, places them, reports failures and raises the column fronts.
    void layoutWindows(const LayoutPass& pass);
    // The window-server frame the card's window should take.
    mac::Rect targetFrame(std::uint64_t id, const std::vector<std::uint64_t>& orderedIDs,
                          const WorkspaceLayout& layout) const;
    // Publishes the windows that do not fit their column, unless the user dismissed the same set.
    void updateWideWindowNotice(const std::vector<std::uint64_t>& ids,
                                const std::map<std::uint64_t, AXWindowRecord>& records);
    // The card that stands for a window several cards show.
    std::uint64_t layoutRepresentative(std::uint64_t id, const std::vector<std::uint64_t>& orderedIDs) const;
    // The file that identifies a window's document: the application bundle, the editor tab's file or "AXDocument".
    std::optional<std::string> documentPath(const AXWindowRecord& record) const;
    // The window cards of «Все» grouped by application.
    std::vector<WindowCardOrder::Item> windowCardItems(const std::vector<OfficeDocument>& cards) const;
    std::vector<OfficeDocument> orderedWindowCards(const std::vector<OfficeDocument>& cards) const;
    // The card of a member window; `applicationWindows` counts the members per application.
    OfficeDocument windowCard(std::uint64_t id, const AXWindowRecord& record, std::optional<std::int32_t> frontmost,
                              const std::map<std::string, int>& applicationWindows,
                              std::map<std::uint64_t, std::shared_ptr<const mac::Image>>& pictures);
    OfficeDocument fullScreenCard(std::uint64_t id, const AXWindowRecord& record);
    // The application a member window is counted under: its bundle id, else its process.
    std::string applicationIdentity(const AXWindowRecord& record) const;

    // ---- Card and group reordering, card drag rules (WorkspaceReordering.cpp) ----
    // One step of a card inside its group among the cards the search shows; a step past either end does nothing.
    void moveCard(std::uint64_t id, int by);
    // Drops card `source` onto card `target` in the tab shown: «Все» changes its window order (or the pin order when
    // files are pinned), a folder tab the folder's file order. A refused move changes nothing and logs nothing.
    void reorder(std::uint64_t source, std::uint64_t target);
    // Takes `order` as the new visible order of the open-window cards: the remembered order and `documents` follow.
    void reorderNativeCards(const std::vector<std::uint64_t>& order);
    bool beginGroupDrag(const DocumentGroup& group);
    // Stores the group order once, when the header is released; the header view clears the drag state.
    void reorderGroup(const DocumentGroup& source, const DocumentGroup& target);
    // What a card drag asks while it hovers: may it drop here, does the mark go below the target, and is the move
    // made only on release (not live under the pointer).
    bool canReorderCard(std::uint64_t dragged, std::uint64_t target) const;
    bool cardDropIsBelow(std::uint64_t dragged, std::uint64_t target) const;
    bool commitsCardMoveOnRelease(std::uint64_t dragged, std::uint64_t target) const;
    // Takes the selection keys of the group's cards in the current tab out of the selection, hidden ones too.
    void deselectCards(const DocumentGroup& group);

    // ---- Application cards (WorkspaceApplicationCards.cpp) ----
    // This instance as the application card launcher sees it; it holds the instance weakly, and once the instance
    // has gone it reports no panel, no manager and nothing launched.
    std::shared_ptr<ApplicationCardContext> applicationCardContext();

    // ---- Closing documents (WorkspaceClosing.cpp, WorkspaceRemoteClose.cpp) ----
    static constexpr double repeatedCloseInterval = 1.0;
    static constexpr double closeRefreshDelay = 0.25;
    // The close actions of a group's section: its closable cards in the shown tab that match the search, saved and
    // closed at once, or closed without saving after the user confirms.
    void closeGroup(const DocumentGroup& group, DocumentCloseMode mode);
    // Plans and starts one batch over distinct card ids; false (and nothing changed, no completion) when it cannot
    // start. No group: selected or remote cards. Expected cards: a target whose window no longer matches its card
    // is not touched. `completion` runs once, after the notice; `additionalValidation` before every driver step.
    bool runCloseGroup(const std::optional<DocumentGroup>& group, const std::vector<std::uint64_t>& ids,
                       DocumentCloseMode mode, bool filtered,
                       const std::optional<std::vector<OfficeDocument>>& expectedCards = std::nullopt,
                       std::function<void(const SaveCloseBatchResult&)> completion = {},
                       std::function<bool()> additionalValidation = {});
    // Whether a batch may touch the target now: asked before it is prepared and again before it is closed.
    bool canSaveClose(const SaveCloseTarget& target, OfficeKind kind, std::uint64_t spaceID);
    // The card's close button: asks the window's application to close that window, as a click on its own close
    // button would; nothing is saved or discarded here.
    void closeDocument(std::uint64_t id);
    // The card's window as read now, when a single close may still act on it.
    std::optional<AXWindowRecord> currentCloseRecord(std::uint64_t id, const AXWindowRecord& expected,
                                                     std::uint32_t nativeID);
    // Whether the card still designates exactly the window the companion saw.
    bool remoteWindowIsExact(const OfficeDocument& card);
    // A probe, called later any number of times, telling what became of each card's window; cards whose fate it
    // cannot tell have no entry.
    std::function<std::map<std::uint64_t, RemoteCloseObservation>()> remoteCloseObserver(
        const std::vector<OfficeDocument>& cards);
    // Runs one batch over the companion's cards and answers its result; none when no batch could start.
    Task<std::optional<SaveCloseBatchResult>> remoteClose(std::vector<OfficeDocument> cards, DocumentCloseMode mode);

    // ---- Presentation changes, desktop return and activation (WorkspacePresentation.cpp,
    //      WorkspacePanelReturn.cpp, WorkspaceActivation.cpp) ----
    static constexpr double presentationPassDelay = 0.1;
    static constexpr int panelReturnChecks = 50;
    static constexpr double panelReturnWait = 0.1;
    static constexpr double activationFrameTolerance = 2.0;
    // The two re-raises after an activation, each after the one before.
    static constexpr double activationConfirmationDelays[] = {0.2, 0.3};
    // WorkspacePanelDelegate: the panel goes to the Dock or comes back from it.
    void windowWillMiniaturize() override;
    void windowDidMiniaturize() override;
    void windowDidDeminiaturize() override;
    // The panel was minimised, restored, or the application hidden or shown: the work area changed, so the layout
    // is computed again and the windows are re-placed one by one in `presentationLayoutTask`.
    void changePanelPresentation();
    // The panel reached the desktop it was opened for.
    void finishInitialPlacement();
    // Stops waiting for the target desktop; the instance works where its panel is.
    void fallBackFromInitialPlacement();
    // The manager accepted the free desktop the panel was moved to.
    void didAcceptWorkspaceMove();
    // Moves the panel window back to `target`, checking every 0.1 s for about 5 s; one return at a time.
    void requestPanelReturn(std::uint64_t target);
    // Brings the card's window to the front in its slot beside the panel; refusals end in a refresh pass.
    void activate(std::uint64_t id);
    // Switches to a full-screen card's own desktop without moving its window.
    void activateFullScreenCard(const OfficeDocument& document);
    void activateWindow(std::uint64_t id);
    // Raises the activated window again twice unless the user or another application acted in between.
    void finishWindowActivation(std::uint64_t id, std::int32_t pid);
    // A window-server frame as the Accessibility frame to write for the card's window.
    mac::Rect accessibilityFrame(const mac::Rect& frame, std::uint64_t id) const;

    // ---- Changing opening rules and warming the catalog (Opening/WorkspaceOpeningRuleChanges.cpp) ----
    // Starts the catalog's refreshes for the shown tab's files: each file's format and the application its card
    // would use, so the cards can decide without waiting.
    void prepareOpeningApplications();
    // Starts the refreshes the opening settings show: each document group's probe format and its default.
    void prepareOpeningSettings();
    // Stores a document group's default (none: the system's application) and drops the bindings it may make wrong.
    void setOpeningDefault(const std::optional<OpeningApplication>& application, const DocumentGroup& group);
    // Stores the card's own application in the shown tab; none stores the empty rule, a rule is never removed here.
    void setCardOpeningApplication(const std::optional<OpeningApplication>& application,
                                   const OfficeDocument& document);
    // The rule a new reference made from this card carries; none for folders, applications and cards without one.
    std::optional<SavedOpeningRule> copiedOpeningRule(const OfficeDocument& document) const;

    // ---- Card activation, opening saved files and focusing what opened (WorkspaceSavedSetOpening.cpp,
    //      WorkspaceSavedSetFocus.cpp) ----
    // How long an opened window is awaited among the cards: this many looks, this far apart.
    static constexpr int savedFocusLooks = 20;
    static constexpr double savedFocusInterval = 0.1;
    // A click on any card: brings its window forward, opens the remembered item behind it, or says why it cannot.
    void activateCard(const OfficeDocument& card);
    // Opens the references in order onto this panel's desktop; `application` (none: each file's own rules) is used
    // for every file. Returns at once; the work runs in `savedSetOpenTask`. Refusals are silent.
    void openSavedFiles(std::vector<SavedFileReference> references,
                        std::optional<OpeningApplication> application = std::nullopt);
    // Opens the card's file once with `application`, storing nothing; only in a folder tab or for a pinned card.
    void openCard(const OfficeDocument& document, const OpeningApplication& application);
    // Return in the search field: the first card of the first group with cards, as a click would.
    void activateFirstSearchResult();
    // Brings forward the window an opening named: directly when the opening handed over its record, else once it
    // shows up as a card of this panel, which is then bound to the saved file. Ends quietly when `contextValid`
    // answers false, the task is cancelled or the window never shows up.
    Task<void> focusOpenedSavedWindow(SavedSetOpenService::FocusTarget target, std::optional<Uuid> folder,
                                      std::function<bool()> contextValid);
    // Ends a focusing that is under way; a running opening is left alone.
    void cancelPendingSavedSetFocus();

    // ---- Desktops read once per pass (WorkspaceRefresh.cpp) ----
    // The desktop of a window-server window (`SpaceTransferService::desktop`); during a refresh pass each window's
    // is asked once and kept until the pass ends, never the panel's own.
    std::optional<std::uint64_t> passWindowDesktop(std::uint32_t windowID) const;
    mutable std::optional<std::map<std::uint32_t, std::optional<std::uint64_t>>> passDesktops;

    // ---- Lifecycle ----
    void start(const mac::ScreenRef& screen, std::optional<std::uint64_t> targetSpace);
    void scheduleRefresh(double delay);
    void setWorkspaceAvailable(bool available);
    bool workspaceIsActive() const;
    // Also installs again what stop took away (window delegate, the reader's change callback, the subscriptions),
    // so a resumed panel closes through its manager and follows its stores as before.
    void resumeManagement();
    void stop();
    void observeSystem();
    // The refresh pass.
    void refresh();

    // ---- The side panel window ----
    void fitPanel(const mac::ScreenRef& screen);
    mac::ScreenRef panelScreen() const;
    void chooseScreen(const mac::ScreenRef& screen);
    void showPanel();
    void minimizePanel();
    void updateCloseButton();

    // WorkspacePanelDelegate
    void windowDidMove() override;
    void windowDidChangeScreen() override;
    bool windowShouldClose() override;
    void windowDidBecomeKey() override;

    // The display number under "NSScreenNumber"; 0 when missing or not a number.
    static std::uint32_t displayID(const mac::Screen& screen);
    // The top edge of the primary screen in screen coordinates; 0 without screens.
    static double primaryScreenTop();

private:
    class ExtensionClientLink;
    friend struct WorkspaceControllerTestAccess;

    WorkspaceController(int instanceID, std::shared_ptr<UserDefaults> defaults, std::weak_ptr<WorkspaceOwner> manager,
                        bool managesDocuments, Collaborators& collaborators, WorkspaceEnvironment environment);
    void initialize(UserDefaults& standardDefaults);
    void subscribeToStores();
    void createPanel();
    void startTimer();
    void removeObservers();
    double now() const;

    // The drop task and its steps: loads each item's data, makes references off the main thread, then adds them.
    static Task<void> receiveSavedSetDrop(std::weak_ptr<WorkspaceController> weak, std::vector<DropItem> items,
                                          std::optional<Uuid> folderID);
    // The item's data of the type; none when it has none or its loader failed.
    static Task<std::optional<std::string>> loadDropData(DropItem item, std::string type);
    // A new reference for the item at `url`; none when it is of no kind the folders hold or cannot be referenced.
    static Task<std::optional<SavedFileReference>> prepareDroppedFile(FileUrl url, std::optional<OfficeKind> preferred);
    // Offers the dropped references as a new folder in the folder editor.
    void proposeDroppedFiles(std::vector<SavedFileReference> references,
                             std::map<std::uint64_t, SavedOpeningRule> rules);
    // One selected card as the background step of addSelectedCards sees it.
    struct SelectedFileInput;
    static Task<void> prepareSelectedFiles(std::weak_ptr<WorkspaceController> weak,
                                           std::vector<SelectedFileInput> inputs, std::vector<OfficeDocument> cards,
                                           std::optional<Uuid> shownTab, std::optional<Uuid> folder);

    // Shows a failed pin change as the warning notice.
    void pinError(const std::string& description);
    // Makes the reference of a new pin off the main thread and stores it if «Все» may still take it.
    static Task<void> makePin(std::weak_ptr<WorkspaceController> weak, std::optional<SavedFileReference> existing,
                              OfficeDocument card, std::optional<SavedOpeningRule> rule);

    WorkspaceEnvironment environment_;
    std::shared_ptr<ExtensionClientLink> extensionClient_;
    std::size_t passCount_ = 0;
    UserDefaults* standardDefaults_ = nullptr;

    bool isPermissionOwner() const;
    // The owner, or this instance in its place while the manager has none.
    std::shared_ptr<WorkspaceController> permissionOwner();
};

}  // namespace zorlan
