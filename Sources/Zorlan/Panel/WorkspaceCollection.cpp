// Gathering the document windows of other desktops onto this panel's desktop: the checks before it starts, the
// rules the collection service is given, the context it must stay in, and the report it leaves.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "MacPlatform/System.hpp"
#include "Zorlan/Panel/WorkspaceController.hpp"
#include "Zorlan/Windows/OfficeWindowCollectionService.hpp"
#include "ZorlanFoundation/Localization.hpp"
#include "ZorlanSpaces/DesktopShim.hpp"
#include "ZorlanWindowPlatform/Panel/SpaceTransferService.hpp"

namespace zorlan {

namespace {

// What the collection stays bound to: taken when it starts, compared before every step.
struct CollectionContext {
    std::uint64_t targetSpace = 0;
    std::uint32_t display = 0;
    mac::Rect panelFrame;
    std::uint32_t panelWindow = 0;
};

// The tests read the live controller each time, so the answer is about this moment and not about
// the start. An expired manager blocks nothing; only a living one can veto here.
bool contextHolds(const std::weak_ptr<WorkspaceController>& weak, const CollectionContext& context) {
    const auto self = weak.lock();
    if (!self) return false;
    if (const auto owner = self->manager.lock(); owner && !owner->collectionContextValid()) return false;
    if (!*self->workspaceAvailable || !self->panel || !self->panel->isOnActiveSpace()) return false;
    if (self->screenID != context.display) return false;
    // The frame is compared with a tolerance, so a difference within panelFrameTolerance does not
    // end the run, while a moved or resized panel does.
    if (!WorkspaceLayout::approximatelyEqual(self->panel->frame(), context.panelFrame,
                                            WorkspaceController::panelFrameTolerance))
        return false;
    // screenID is a stored number and can outlive an unplugged display, so the current screen list
    // has to confirm that the display is still there.
    bool displayPresent = false;
    for (const auto& screen : mac::System::current().screens().screens())
        if (screen && mac::screenNumber(*screen) == context.display) displayPresent = true;
    if (!displayPresent) return false;
    const auto spaces = SpaceTransferService::spaces(context.panelWindow);
    // Exactly one desktop is required: a panel on none or on several has no clear target. The size
    // test comes first because front() on an empty list is undefined.
    return spaces.size() == 1 && VRNSpaceType(spaces.front()) == 0 && spaces.front() == context.targetSpace;
}

// Puts the instance back to idle however the run ends; a cancelled run leaves no report.
struct CollectionEnd {
    std::weak_ptr<WorkspaceController> owner;
    bool reported = false;
    // Runs when the coroutine leaves by an exception or an early return. After a normal finish,
    // reported is set and this does nothing, so the report stays on the panel.
    ~CollectionEnd() {
        const auto self = owner.lock();
        if (reported || !self) return;
        self->collectingWindows = false;
        self->updateCloseButton();
        self->collectionTask.release();
        self->collectionProgress = std::string();
    }
};

Task<void> runCollection(std::weak_ptr<WorkspaceController> weak, CollectionContext context, mac::Rect targetFrame) {
    // Declared before the other locals and so destroyed after them: the panel goes back to idle
    // once the service and its run are gone.
    CollectionEnd end{weak};
    // Both live outside the block because they are needed across the co_await. The strong
    // reference inside the block must not be, or a waiting run would keep the controller alive.
    Task<OfficeCollectionReport> run;
    std::unique_ptr<OfficeWindowCollectionService> service;
    {
        const auto self = weak.lock();
        if (!self) co_return;
        service = std::make_unique<OfficeWindowCollectionService>(self->office, Logger("com.zorlan.app", "Collection"),
                                                                  &self->discovery,
                                                                  [providers = self->providers] { return providers; });
        // The callbacks hold weak references and lock them on each call. A vanished controller
        // answers false to the questions, which refuses the window.
        OfficeWindowCollectionService::Callbacks callbacks{
            .acceptsRecord =
                [weak](const AXWindowRecord& record) {
                    const auto instance = weak.lock();
                    return instance && instance->recordEnabled(record);
                },
            .mayCollect =
                [weak](std::uint32_t window, OfficeKind kind) {
                    const auto instance = weak.lock();
                    if (!instance) return false;
                    const auto owner = instance->manager.lock();
                    // Without a manager there is nobody to ask, so the answer is yes; claim below
                    // follows the same rule.
                    return !owner || owner->canCollect(window, kind, *instance);
                },
            .claim =
                [weak](std::uint32_t window, OfficeKind kind) {
                    const auto instance = weak.lock();
                    if (!instance) return false;
                    const auto owner = instance->manager.lock();
                    return !owner || owner->claim(window, kind, *instance);
                },
            .release =
                [weak](std::uint32_t window) {
                    const auto instance = weak.lock();
                    if (!instance) return;
                    // With no manager, claim granted the window without recording it anywhere, so
                    // there is nothing to give back.
                    if (const auto owner = instance->manager.lock()) owner->release(window, *instance);
                },
            .contextValid = [weak, context] { return contextHolds(weak, context); },
            .progress =
                [weak](std::int64_t done, std::int64_t total) {
                    // With done 3 and total 12 the untranslated text reads "Сбор окон: 3 из 12".
                    if (const auto instance = weak.lock())
                        instance->collectionProgress =
                            L("Сбор окон: %1$@ из %2$@", std::to_string(done), std::to_string(total));
                },
        };
        // Kinds, desktop and frame are fixed by this call, whereas acceptsRecord asks the
        // controller anew for each record it is given.
        run = service->collect(self->enabledKinds(), context.targetSpace, targetFrame, std::move(callbacks));
    }
    const OfficeCollectionReport report = co_await run;

    // The controller may have been destroyed during the wait, so it is locked again instead of
    // being carried over.
    const auto self = weak.lock();
    if (!self) co_return;
    // From here the destructor stays out. The steps below do its cleanup themselves and then
    // publish the report.
    end.reported = true;
    self->collectingWindows = false;
    self->updateCloseButton();
    self->collectionTask.release();
    self->collectionProgress = std::string();
    self->message = report.text();
    self->showingCollectionReport = true;
    // The windows were just placed: the next pass may lay them out at once.
    self->settleUntil = WorkspaceController::distantPast;
    self->needsWindowLayout = true;
    self->refresh();
    // A second pass half a second later reads the desktop again. It is dropped if a refresh is
    // already pending.
    self->scheduleRefresh(0.5);
}

}  // namespace

void WorkspaceController::collectAllWindows() {
    const auto owner = manager.lock();
    // These refusals are silent, while the ones below leave a message. A second call during a run
    // ends here, since mutatingDocuments() includes collectingWindows.
    if (mutatingDocuments() || *resizingPanel || (owner && !owner->validate(*this)) || !*workspaceAvailable) return;

    if (enabledKinds().empty()) {
        message = L("Выберите типы документов в настройках Zorlan.");
        return;
    }
    if (!office.isTrusted()) {
        message = L("Разрешите управление окнами, чтобы собрать окна.");
        return;
    }
    if (owner && !owner->collectionContextValid()) {
        message = L("Дождитесь завершения переноса панелей Zorlan и повторите сбор.");
        return;
    }
    // Fitting comes before the snapshot: it can change screenID, layout and the panel's frame, and
    // a later change would make contextHolds fail.
    fitPanel(nullptr);
    const auto space = workspaceSpaceID();
    // The optionals and pointers dereferenced further down are all checked here.
    if (!panel || !panel->isOnActiveSpace() || !layout || !screenID || !space) {
        message = L("Откройте рабочий стол с панелью Zorlan и повторите сбор.");
        return;
    }
    if (!VRNSpacesAvailable()) {
        message =
            L("На этой версии macOS перенос между рабочими столами недоступен. Перенесите окна через Mission "
              "Control.");
        return;
    }

    // Raised before the task is spawned, so the buttons are already disabled and no second run can
    // start.
    collectingWindows = true;
    updateCloseButton();
    showingCollectionReport = false;
    message = std::nullopt;
    collectionProgress = L("Поиск документов…");

    const CollectionContext context{
        .targetSpace = *space,
        .display = *screenID,
        .panelFrame = panel->frame(),
        .panelWindow = panel->windowNumber(),
    };
    // Cocoa measures y upwards, Quartz downwards from the primary screen's top. With that top at
    // 1080, an area at y 100 and 900 high has Quartz y 1080 - 1000 = 80.
    const mac::Rect targetFrame = WorkspaceLayout::quartzFrame(layout->workArea, primaryScreenTop());
    collectionTask = spawn(runCollection(weak_from_this(), context, targetFrame), "window collection");
}

}  // namespace zorlan
