// The permission setup a panel instance walks the user through, its settings window and the privacy pane.
#include <algorithm>
#include <string>
#include <vector>

#include "MacPlatform/System.hpp"
#include "Zorlan/Panel/WorkspaceController.hpp"
#include "ZorlanFoundation/Json.hpp"
#include "ZorlanFoundation/Localization.hpp"

namespace zorlan {

namespace {

constexpr std::string_view finderBundleID = "com.apple.finder";
constexpr std::int32_t automationRefused = -1743;

// Null entries and processes that have already terminated don't count, so a bundle whose only
// listed instance has quit reads as not running.
bool isRunning(const std::string& bundleID) {
    for (const auto& application : mac::System::current().workspace().runningApplications(bundleID))
        if (application && !application->isTerminated()) return true;
    return false;
}

// The step's end when it is cancelled: the instance no longer waits for it. A step that runs to its end hands on
// instead (`handOn`), and the next step it starts then owns the handle and the text, which stay.
struct PermissionStepEnd {
    std::weak_ptr<WorkspaceController> owner;
    bool handedOn = false;
    // Runs on each early `co_return` and when the coroutine is destroyed before `handOn`. Clearing
    // the handle lets `continuePermissionSetup` start a step again, since it returns while the
    // handle isn't empty.
    ~PermissionStepEnd() {
        if (handedOn) return;
        const auto self = owner.lock();
        if (!self) return;
        self->permissionRequestDescription = std::nullopt;
        self->permissionTask.release();
    }

    // The order matters. `handedOn` goes first so the destructor can't wipe the text and handle of
    // the step started below. The handle is released before `continuePermissionSetup`, which would
    // otherwise see this step as still pending and return.
    void handOn(WorkspaceController& self) {
        handedOn = true;
        self.permissionRequestDescription = std::nullopt;
        self.permissionTask.release();
        self.refresh();
        self.continuePermissionSetup();
    }
};

// Strong references live only in the inner scopes, so the instance isn't kept alive by this step
// while the system's answer is pending. `request` stays invalid when nobody wants thumbnails any
// more; the wait is then skipped, but `handOn` still runs and the setup moves on.
Task<void> capturePermissionStep(std::weak_ptr<WorkspaceController> weak) {
    PermissionStepEnd end{weak};
    Task<bool> request;
    {
        const auto self = weak.lock();
        if (!self) co_return;
        const auto requester = self->capturePermissionRequester.lock();
        // A requester that went, stopped or went back to icons asks nothing.
        if (requester && !requester->stopped && requester->showsThumbnails()) {
            self->permissionLogger.notice("Screen capture requested from explicit thumbnail action");
            request = self->permissions.requestCapture();
        }
    }
    if (request.isValid()) {
        const bool granted = co_await request;
        (void)granted;  // the next pass reads the access afresh
        const auto self = weak.lock();
        if (!self) co_return;
        // Resets the thumbnail time before `handOn` refreshes, so the last refresh counts as long
        // past whatever the answer was.
        self->lastThumbnailRefresh = WorkspaceController::distantPast;
    }
    const auto self = weak.lock();
    if (!self) co_return;
    end.handOn(*self);
}

// `bundleID` is taken by value because the coroutine outlives the request object it was read from.
Task<void> automationPermissionStep(std::weak_ptr<WorkspaceController> weak, std::string bundleID) {
    PermissionStepEnd end{weak};
    Task<std::int32_t> request;
    {
        const auto self = weak.lock();
        if (!self) co_return;
        request = self->permissions.requestAutomation(bundleID);
    }
    const std::int32_t status = co_await request;
    const auto self = weak.lock();
    if (!self) co_return;
    self->permissionLogger.notice("Automation setup target=" + bundleID + " status=" + std::to_string(status));
    // Only a refusal leaves a message for the user. Any other status is just logged, and in each
    // case the setup goes on to the next request.
    if (status == automationRefused)
        self->message = L("Для команд сохранения и закрытия разрешите Zorlan доступ к приложениям в разделе «Автоматизация».");
    end.handOn(*self);
}

// Passes bytes 0x21 to 0x7E other than the listed punctuation. "Privacy_Automation" passes; "a b"
// fails on its space (0x20), and non-ASCII text fails because its UTF-8 bytes are 0x80 or higher.
// Empty text passes.
bool formsURL(std::string_view text) {
    return std::none_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte <= 0x20 || byte >= 0x7F || std::string_view("\"<>\\^`{|}").find(c) != std::string_view::npos;
    });
}

}  // namespace

// One instance runs the setup for all panels under a manager: the one the manager reports as
// lowest. Without a manager the instance owns its own setup; with a manager that reports no lowest
// instance, only instance 1 does.
bool WorkspaceController::isPermissionOwner() const {
    const auto owner = manager.lock();
    if (!owner) return true;
    if (const auto lowest = owner->lowestInstance()) return lowest.get() == this;
    return instanceID == 1;
}

// Never returns null: it falls back to this instance when there is no manager or no lowest
// instance, so callers use the result unchecked.
std::shared_ptr<WorkspaceController> WorkspaceController::permissionOwner() {
    const auto owner = manager.lock();
    if (!owner) return shared_from_this();
    if (auto lowest = owner->lowestInstance()) return lowest;
    return shared_from_this();
}

void WorkspaceController::enablePermissionSetupIfOwner() {
    if (stopped || !managesDocuments || !isPermissionOwner()) return;
    // The stored attempts are loaded once per instance. Later calls keep the queue's progress and
    // only try to continue it; a missing stored list counts as no attempts.
    if (!permissionSetupStarted) {
        const auto stored = standardDefaults_->stringArray(permissionAttemptsKey).value_or(std::vector<std::string>{});
        permissionQueue = PermissionSetupQueue(std::set<std::string>(stored.begin(), stored.end()));
        permissionQueue.start();
        permissionSetupStarted = true;
    }
    continuePermissionSetup();
}

// Can be called on any panel: the queue and task used are the owner's, while this panel is noted
// as the one whose thumbnail setting counts. A running step is left alone, requester included.
void WorkspaceController::requestPermissions() {
    const auto owner = permissionOwner();
    if (owner->permissionTask.isRunning()) return;
    owner->capturePermissionRequester = weak_from_this();
    owner->permissionQueue.retry(showsThumbnails());
    owner->continuePermissionSetup();
}

// Unlike `requestPermissions`, this queues the request even while a step runs;
// `continuePermissionSetup` then returns at once, and the running step's `handOn` picks the
// request up.
void WorkspaceController::requestThumbnailPermission() {
    const auto owner = permissionOwner();
    owner->capturePermissionRequester = weak_from_this();
    if (!owner->managesDocuments) return;
    owner->permissionQueue.requestScreenCapture();
    owner->continuePermissionSetup();
}

// Starts at most one step per call. A task step calls back here through `handOn`, so the queue
// advances one request at a time until `next` yields nothing.
void WorkspaceController::continuePermissionSetup() {
    if (stopped || !managesDocuments || !isPermissionOwner() || !permissionTask.isEmpty()) return;

    std::vector<std::string> targets;
    const auto kinds = enabledKinds();
    for (const auto& provider : providers) {
        if (!provider.automation) continue;
        if (std::find(kinds.begin(), kinds.end(), provider.kind) == kinds.end()) continue;
        targets.emplace_back(zorlan::bundleID(provider.kind));
    }
    targets.emplace_back(finderBundleID);
    // Finder was added without a provider check, but like the others it is dropped here unless it
    // is running.
    std::erase_if(targets, [](const std::string& bundle) { return !isRunning(bundle); });

    auto& system = mac::System::current();
    const bool trusted = system.accessibility().isProcessTrusted();
    const bool capture = system.screenCapture().preflightAccess();
    const auto requester = capturePermissionRequester.lock();
    // False until a panel has asked, and again once that panel is gone, stopped or no longer
    // showing thumbnails.
    const bool captureEnabled = requester && !requester->stopped && requester->showsThumbnails();
    const auto request = permissionQueue.next(trusted, capture, targets, captureEnabled);
    if (!request) return;

    const auto& attempted = permissionQueue.attempted();  // a set: already sorted
    Json stored = Json::array();
    for (const auto& key : attempted) stored.push_back(key);
    // Saved before the request is issued, so the stored list doesn't depend on the step finishing.
    standardDefaults_->set(permissionAttemptsKey, stored);

    const std::weak_ptr<WorkspaceController> weak = weak_from_this();
    switch (request->kind()) {
    case PermissionSetupRequest::Kind::accessibility:
        // The system shows its own prompt; the next pass sees the answer and continues the setup.
        system.accessibility().isProcessTrustedWithOptions(true);
        // This case spawns no task, so the handle stays empty and no `handOn` follows; the
        // scheduled refresh takes its place.
        scheduleRefresh(1.0);
        return;
    case PermissionSetupRequest::Kind::screenCapture:
        permissionRequestDescription = L("Доступ для миниатюр…");
        permissionTask = spawn(capturePermissionStep(weak), "permission setup: screen capture");
        return;
    case PermissionSetupRequest::Kind::automation:
        permissionRequestDescription = L("Доступ к приложениям…");
        permissionTask = spawn(automationPermissionStep(weak, request->bundleID()), "permission setup: automation");
        return;
    }
}

// Picks the first access still lacking, accessibility ahead of the rest. With accessibility
// granted and capture refused, a panel showing thumbnails gets the screen capture section, while
// one showing icons gets automation, since it needs no capture.
std::string WorkspaceController::permissionSettingsSection() const {
    if (!*accessibilityAllowed) return "Privacy_Accessibility";
    if (!showsThumbnails() || *captureAllowed) return "Privacy_Automation";
    return "Privacy_ScreenCapture";
}

void WorkspaceController::showSettings(std::optional<SettingsSection> section) {
    if (section) settingsSection = *section;
    if (const auto owner = manager.lock()) owner->setCurrentID(instanceID);
    if (settingsWindow) {
        settingsWindow->makeKeyAndOrderFront();
    } else if (environment_.makeSettingsWindow) {
        settingsWindow = environment_.makeSettingsWindow(*this, SettingsWindowConfiguration{});
        if (settingsWindow) {
            const mac::Rect frame = settingsWindow->frame();
            if (layout) {
                // Centres a new window on the panel's work area: with a middle x of 700 and a
                // width of 400, the origin is 500. An existing window isn't repositioned here.
                settingsWindow->setFrameOrigin(layout->workArea.midX() - frame.width / 2,
                                               layout->workArea.midY() - frame.height / 2);
            } else {
                settingsWindow->center();
            }
            settingsWindow->makeKeyAndOrderFront();
        }
    }
    prepareOpeningSettings();
    if (environment_.application) environment_.application->activate();
}

void WorkspaceController::closeSettings() {
    if (settingsWindow) settingsWindow->close();
}

void WorkspaceController::retryRemoteConnection() {
    if (const auto owner = manager.lock()) owner->retryRemoteConnection();
}

void WorkspaceController::openPrivacy(const std::string& anchor) {
    const std::string url = "x-apple.systempreferences:com.apple.preference.security?" + anchor;
    if (!formsURL(url)) return;
    mac::System::current().workspace().openURL(url);
}

// Shows the running program's own bundle in the file viewer; does nothing when the process has no
// application entry or no bundle URL.
void WorkspaceController::showApplication() {
    auto& workspace = mac::System::current().workspace();
    const auto own = workspace.runningApplication(workspace.ownProcessIdentifier());
    if (!own) return;
    if (const auto url = own->bundleURL()) workspace.activateFileViewerSelecting({*url});
}

}  // namespace zorlan
