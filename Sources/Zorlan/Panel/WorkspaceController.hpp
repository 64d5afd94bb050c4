#pragma once

#include <cmath>
#include <cstdint>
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
#include "Zorlan/Panel/WorkspacePanel.hpp"
#include "Zorlan/Panel/WideWindowNoticeItem.hpp"
#include "Zorlan/Panel/WorkspaceSeams.hpp"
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
#include "ZorlanCore/PermissionSetupQueue.hpp"
#include "ZorlanCore/WindowCardOrder.hpp"
#include "ZorlanCore/WindowMembershipResolver.hpp"
#include "ZorlanCore/WindowSizeConstraint.hpp"
#include "ZorlanCore/WorkspacePreferences.hpp"
#include "ZorlanFoundation/Logger.hpp"
#include "ZorlanFoundation/MainExecutor.hpp"
#include "ZorlanFoundation/Published.hpp"
#include "ZorlanFoundation/Signal.hpp"
#include "ZorlanFoundation/Task.hpp"
#include "ZorlanFoundation/UserDefaults.hpp"
#include "ZorlanFoundation/Uuid.hpp"
#include "ZorlanWindowPlatform/Panel/PermissionService.hpp"
#include "ZorlanWindowPlatform/Panel/PresentationWindowWriter.hpp"

namespace zorlan {

class ApplicationCatalog;
class ApplicationGroupStore;
class ApplicationWindowDiscovery;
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

    // ---- Published state rendered by the side panel ----
    Published<std::vector<OfficeDocument>> documents;
    Published<std::vector<OfficeDocument>> fullScreenDocuments;
    Published<bool> accessibilityAllowed{false};
    Published<bool> captureAllowed{false};
    Published<std::optional<std::string>> permissionRequestDescription;
    Published<bool> workspaceActive{true};
    Published<std::string> screenName;
    Published<std::optional<std::string>> message;
    Published<std::optional<std::string>> discoveryNotice;
    Published<bool> membershipStale{false};
    Published<std::set<std::uint64_t>> uncertainDocumentIDs;
    Published<std::optional<OperationNotice>> operationNotice;
    Published<std::string> collectionProgress;
    Published<std::string> saveCloseProgress;
    Published<bool> showsInstanceNumber{false};
    Published<bool> workspaceAvailable{true};
    Published<bool> panelMinimized{false};

    // ---- Busy flags ----
    Published<bool> collectingWindows{false};
    Published<bool> closingDocuments{false};
    Published<bool> requestingDocumentClose{false};
    Published<bool> openingSavedSet{false};
    Published<bool> preparingSelectedFiles{false};
    Published<bool> resizingPanel{false};

    // ---- Layout and display ----
    Published<WorkspacePreferences> preferences;
    Published<std::set<DocumentGroup>> collapsedGroups;
    Published<int> columnCount{1};
    Published<int> windowColumnCount{1};
    Published<int> effectiveWindowColumnCount{1};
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
    Published<std::string> searchQuery;
    DocumentSearch cardSearch{""};
    Published<int> searchFocusRequest{0};
    Published<bool> searchVisible{false};
    bool searchEditing = false;
    Published<std::set<DocumentGroup>> searchCollapsedGroups;
    ScopedTask selectedFilesTask;
    Published<std::optional<DocumentGroup>> draggedGroup;
    Published<std::optional<DocumentGroup>> groupDropTarget;

    // ---- Saved sets (folders) in this panel ----
    Published<std::optional<Uuid>> selectedSavedSetID;
    ScopedTask savedSetOpenTask;
    Uuid savedSetOpenGeneration = Uuid::random();
    Published<std::map<std::uint64_t, std::string>> savedSetOpenNotes;
    Published<std::vector<std::uint64_t>> allCardOrder;
    std::map<std::uint64_t, std::uint32_t> applicationCardWindows;

    // ---- Collaborators ----
    std::weak_ptr<WorkspaceOwner> manager;
    ApplicationCatalog& openingApplications;
    ApplicationGroupStore& applicationGroups;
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
    std::optional<SettingsSection> settingsSection;
    std::shared_ptr<SettingsWindow> settingsWindow;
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
    // The current records that may be cards after `resolution`: local ones, and hidden or minimised windows that
    // were members before and stay on this desktop.
    std::map<std::uint64_t, AXWindowRecord> membershipCandidates(const WindowMembershipResolution& resolution) const;
    // Of the cards not read as members, those whose windows are certainly gone from this panel.
    std::set<std::uint64_t> confirmedDepartures(const std::set<std::uint64_t>& ids) const;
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
    // Opens the privacy pane of the system settings at `anchor`.
    void openPrivacy(const std::string& anchor);
    // Shows this running copy in a file viewer, so the user knows which copy to grant a permission to.
    void showApplication();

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
    Published<std::vector<WideWindowNoticeItem>> wideWindowNotice;
    // The picture of each card shown with thumbnails, by card id; the cards themselves carry none.
    Published<std::map<std::uint64_t, std::shared_ptr<const mac::Image>>> cardThumbnails;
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
    std::vector<WindowCardOrder::Item> windowCardItems(const std::vector<OfficeDocument>& cards) const;
    std::vector<OfficeDocument> orderedWindowCards(const std::vector<OfficeDocument>& cards) const;
    // The card of a member window; `applicationWindows` counts the members per application.
    OfficeDocument windowCard(std::uint64_t id, const AXWindowRecord& record, std::optional<std::int32_t> frontmost,
                              const std::map<std::string, int>& applicationWindows,
                              std::map<std::uint64_t, std::shared_ptr<const mac::Image>>& pictures);
    OfficeDocument fullScreenCard(std::uint64_t id, const AXWindowRecord& record);
    // The application a member window is counted under: its bundle id, else its process.
    std::string applicationIdentity(const AXWindowRecord& record) const;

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

    // Entry points of the parts built later; they are called from here already so that the order of steps holds.
    void endPanelResize() {}
    void runPresentationChange() {}
    void prepareOpeningApplications() {}
    void applicationGroupsChanged(const ApplicationGroupRules&) {}
    void extensionsChanged(const std::set<std::string>&) {}

    WorkspaceEnvironment environment_;
    std::shared_ptr<ExtensionClientLink> extensionClient_;
    std::size_t passCount_ = 0;
    UserDefaults* standardDefaults_ = nullptr;

    bool isPermissionOwner() const;
    // The owner, or this instance in its place while the manager has none.
    std::shared_ptr<WorkspaceController> permissionOwner();
};

}  // namespace zorlan
