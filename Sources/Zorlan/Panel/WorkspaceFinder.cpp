// Finder windows opened from a panel instance onto its own desktop.
#include <set>

#include "MacPlatform/System.hpp"
#include "Zorlan/Finder/FinderService.hpp"
#include "Zorlan/Panel/WorkspaceController.hpp"
#include "ZorlanFoundation/Localization.hpp"
#include "ZorlanSpaces/DesktopShim.hpp"
#include "ZorlanWindowPlatform/Panel/DesktopSession.hpp"
#include "ZorlanWindowPlatform/Panel/SpaceTransferService.hpp"

namespace zorlan {

namespace {

// Given by showFinder when the panel cannot act at all: it is stopped, busy with its documents or
// a resize, refused by its manager, or the caller's context no longer holds.
constexpr std::string_view unavailableText = "Панель сейчас недоступна. Повторите открытие Finder.";
// Given when the panel could act but is not in view on the active desktop, or its layout or
// display cannot be told.
constexpr std::string_view notOnDesktopText = "Перейдите на рабочий стол панели и повторите открытие Finder.";
constexpr std::string_view foldersOffText = "Тип «Папки» отключён в настройках";

// The panel window's desktop when it stands on exactly one ordinary desktop.
std::optional<std::uint64_t> ordinaryDesktop(std::uint32_t windowID) {
    // A window can stand on several desktops or none, so the answer is a list; the set drops
    // repeats before the count is taken.
    const auto spaces = SpaceTransferService::spaces(windowID);
    const std::set<std::uint64_t> distinct(spaces.begin(), spaces.end());
    // The size test comes first, so the set is not empty when its first element is read. A list of
    // 7 and 7 collapses to one entry and gives 7 if its type is 0; a list of 7 and 9, or an empty
    // one, gives no desktop.
    if (distinct.size() != 1 || VRNSpaceType(*distinct.begin()) != 0) return std::nullopt;
    return *distinct.begin();
}

}  // namespace

// Opens a Finder window without a folder. The outcome goes into message, and a shown window
// reports no text, so success also clears whatever message stood there before.
void WorkspaceController::openFinder() {
    if (mutatingDocuments()) return;
    // Both callbacks may run after this call has returned, so they hold the instance weakly: they
    // neither keep a closed panel alive nor touch one that is gone.
    const std::weak_ptr<WorkspaceController> weak = weak_from_this();
    showFinder(
        std::nullopt,
        [weak] {
            const auto self = weak.lock();
            return self && !self->mutatingDocuments();
        },
        [weak](std::optional<std::string> result) {
            if (const auto self = weak.lock()) self->message = std::move(result);
        });
}

// Turns showFinder's completion into an awaitable result: a text when the folder could not be
// opened, none when the window was shown. Both arguments are taken by value because a coroutine
// may outlive the caller's own objects.
Task<std::optional<std::string>> WorkspaceController::openSavedDirectory(FileUrl folder,
                                                                        std::function<bool()> contextValid) {
    // Refuses before any panel work starts. The same setting is tested again in stillHere, as the
    // user can switch folders off while the opening is under way.
    if (!preferences->isEnabled(DocumentGroup::folders())) co_return L(foldersOffText);
    // The lambda is mutable so that the folder and the context test can be moved on into
    // showFinder; after one run its captures are spent.
    auto start = [this, folder = std::move(folder), contextValid = std::move(contextValid)](
                     Completion<std::optional<std::string>> done) mutable {
        showFinder(std::move(folder), std::move(contextValid),
                   [done](std::optional<std::string> result) { done(std::move(result)); });
    };
    // Nothing of the instance is touched after the wait: it may be gone by then.
    auto result = co_await withCompletion<std::optional<std::string>>(std::move(start));
    co_return result;
}

// Gives the whole work area in the window server's coordinates, or nothing while documents are
// changing, the panel is being resized or no layout exists yet.
std::optional<mac::Rect> WorkspaceController::finderOpenTargetFrame() const {
    if (mutatingDocuments() || *resizingPanel || !layout) return std::nullopt;
    return WorkspaceLayout::quartzFrame(layout->workArea, primaryScreenTop());
}

// Checks the panel, records where it stands, and hands FinderService the target frames with two
// callbacks: one that tests whether that state still holds and one that finishes the job. A
// refusal here calls completion at once, before this method returns.
void WorkspaceController::showFinder(std::optional<FileUrl> directory, std::function<bool()> contextValid,
                                     std::function<void(std::optional<std::string>)> completion) {
    const auto owner = manager.lock();
    // The order matters: validate may change which panels are available, so workspaceAvailable is
    // read after it. Without a manager the instance's own flags decide alone.
    if (stopped || *collectingWindows || *closingDocuments || *requestingDocumentClose || *resizingPanel ||
        (owner && !owner->validate(*this)) || !*workspaceAvailable || !contextValid())
        return completion(L(unavailableText));

    // Runs before the layout, desktop and panel frame are read, so the values stillHere compares
    // against are those after the fit, not before it.
    fitPanel(nullptr);

    mac::ScreenRef display;
    // The display stays null when no screen number is known or that screen is no longer connected;
    // the next test then refuses.
    if (screenID)
        for (const auto& screen : mac::System::current().screens().screens())
            if (mac::screenNumber(*screen) == *screenID) display = screen;
    if (!panel || !panel->isOnActiveSpace() || !layout || !display) return completion(L(notOnDesktopText));

    // One reading of the primary screen's top serves both conversions, so the window frame and the
    // screen frame share the same origin.
    const double top = primaryScreenTop();
    const mac::Rect frame = WorkspaceLayout::quartzFrame(layout->finderFrame(), top);
    const mac::Rect screenFrame = WorkspaceLayout::quartzFrame(display->frame, top);
    const std::uint32_t panelNumber = panel->windowNumber();
    const std::optional<std::uint64_t> desktop = ordinaryDesktop(panelNumber);
    const mac::Rect panelFrame = panel->frame();
    // Noted now because directory is moved away in the last line, while stillHere still has to
    // know whether a folder was asked for.
    const bool wantsFolder = directory.has_value();

    const std::weak_ptr<WorkspaceController> weak = weak_from_this();
    // Repeats the entry checks against the recorded values whenever it is called, so a panel that
    // closed, moved, changed display or lost its desktop meanwhile stops the opening. It captures
    // by value, as this method's locals are gone by then.
    auto stillHere = [weak, contextValid, panelNumber, display, desktop, panelFrame, wantsFolder] {
        const auto self = weak.lock();
        if (!self || !contextValid()) return false;
        if (self->stopped || !DesktopSession::isUnlocked()) return false;
        // A manager that no longer exists passes this test; a living one must still accept the
        // instance.
        if (const auto owner = self->manager.lock(); owner && !owner->validate(*self)) return false;
        if (*self->collectingWindows || *self->closingDocuments || *self->requestingDocumentClose ||
            *self->resizingPanel)
            return false;
        if (wantsFolder && !self->preferences->isEnabled(DocumentGroup::folders())) return false;
        if (!self->panel || self->panel->windowNumber() != panelNumber || self->panel->screen() != display)
            return false;
        // A panel on all desktops or a full-screen one passed no desktop, and must still stand on none.
        if (ordinaryDesktop(panelNumber) != desktop) return false;
        // Compared within a tolerance, so a tiny difference in the reported frame does not count
        // as the panel having moved.
        return WorkspaceLayout::approximatelyEqual(self->panel->frame(), panelFrame, panelFrameTolerance);
    };
    // Holds the manager rather than the instance, so the baseline is still taken when the panel
    // closed while the window was opening. An empty result means the window was shown.
    auto done = [owners = manager, completion = std::move(completion)](std::optional<std::string> result) {
        if (!result) {
            const auto owner = owners.lock();
            // Documents the user opens from the window just shown land on this desktop.
            if (owner && !owner->managementIsSuspended())
                if (auto* router = owner->finderRouter()) router->captureFinderBaseline(true);
        }
        // Called last, so the router's baseline is already in place when the caller learns of the
        // success.
        completion(std::move(result));
    };
    FinderService::show(frame, screenFrame, desktop, std::move(directory), std::move(stillHere), std::move(done));
}

}  // namespace zorlan
