/*
 * Opens an application card: finds or launches its application, waits for an ordinary window, and
 * places that window in the panel's target frame and desktop. show is the one coroutine that does
 * it, in the order card check, launch, wait, decide, claim, place, register; the helpers above it
 * read accessibility attributes and build results. It gives up quietly with stopped when the
 * opening is stale, and with a failed text when the user should know why. Because the world can
 * change at each suspension, the conditions are tested again after it. A claim on the window spans
 * placement and registration.
 */
#include "Zorlan/Opening/ApplicationCardLauncher.hpp"

#include <vector>

#include "MacPlatform/LaunchServices.hpp"
#include "MacPlatform/System.hpp"
#include "Zorlan/Windows/OfficeWindowService.hpp"
#include "ZorlanCore/DocumentGroup.hpp"
#include "ZorlanCore/SavedFileKind.hpp"
#include "ZorlanFoundation/BackgroundExecutor.hpp"
#include "ZorlanFoundation/Clock.hpp"
#include "ZorlanFoundation/FileServices.hpp"
#include "ZorlanFoundation/Localization.hpp"
#include "ZorlanSpaces/DesktopShim.hpp"
#include "ZorlanWindowPlatform/Panel/AXRead.hpp"
#include "ZorlanWindowPlatform/Panel/SpaceTransferService.hpp"
#include "ZorlanWindowPlatform/Panel/WindowCatalog.hpp"
#include "ZorlanWindowPlatform/Panel/WindowFrameMutation.hpp"
#include "ZorlanWindowPlatform/Panel/WindowSpacePlacement.hpp"

namespace zorlan::ApplicationCardLauncher {

namespace {

using Outcome = ApplicationCardResult::Outcome;

ApplicationCardResult stopped() {
    return {Outcome::stopped, {}, std::nullopt};
}
// text is a key for L, so the constants below stay untranslated until a failure is reported.
ApplicationCardResult failed(std::string_view text) {
    return {Outcome::failed, L(text), std::nullopt};
}
// registered is the window's number after a full placement, or empty when an existing window was
// just brought forward as it was.
ApplicationCardResult shown(std::optional<std::uint32_t> registered) {
    return {Outcome::shown, {}, registered};
}

constexpr std::string_view kNotOnDesktop = "Перейдите на обычный рабочий стол панели";
constexpr std::string_view kCannotLaunchThis = "Не удалось запустить эту программу";
constexpr std::string_view kLaunchFailed = "Не удалось запустить программу";
constexpr std::string_view kOtherCopy = "Работает другая копия программы";
constexpr std::string_view kFinishDialog = "Завершите диалог программы";
constexpr std::string_view kNoWindow = "Программа запущена · нет обычного окна";
constexpr std::string_view kFullScreen = "Окно программы в полном экране";
constexpr std::string_view kUnavailable = "Окно сейчас недоступно";
constexpr std::string_view kOtherPanel = "Открыто в другой панели";
constexpr std::string_view kCannotPlace = "Окно нельзя разместить · перенесите его через Mission Control";

// A missing attribute, a dead element and a timeout all come back as nullopt. Code that must tell
// these apart has to call copyAttributeValue itself, as windowStillUsable does.
std::optional<mac::Value> read(const mac::AXUIElement& element, std::string_view attribute) {
    mac::Value value;
    if (mac::System::current().accessibility().copyAttributeValue(element, attribute, &value) != mac::AXError::success)
        return std::nullopt;
    return value;
}

bool readFlag(const mac::AXUIElement& element, std::string_view attribute) {
    const auto value = read(element, attribute);
    return value && value->boolValue().value_or(false);
}

std::string readText(const mac::AXUIElement& element, std::string_view attribute) {
    const auto value = read(element, attribute);
    const std::string* text = value ? value->asString() : nullptr;
    return text ? *text : std::string();
}

std::vector<mac::AXUIElement> readElements(const mac::AXUIElement& element, std::string_view attribute) {
    std::vector<mac::AXUIElement> elements;
    const auto value = read(element, attribute);
    if (const mac::Array* items = value ? value->asArray() : nullptr)
        for (const mac::Value& item : *items)
            if (const mac::AXUIElement* found = item.asElement()) elements.push_back(*found);
    return elements;
}

// AXSheet is matched as the role of a direct child; a window whose children cannot be read counts
// as having no sheet.
bool hasSheetChild(const mac::AXUIElement& window) {
    for (const mac::AXUIElement& child : readElements(window, "AXChildren"))
        if (readText(child, "AXRole") == "AXSheet") return true;
    return false;
}

mac::AXUIElement applicationElement(std::int32_t pid) {
    const mac::AXUIElement element = mac::Accessibility::createApplication(pid);
    mac::System::current().accessibility().setMessagingTimeout(element, static_cast<float>(messagingTimeout));
    return element;
}

// Whether the running application shows a standard window already.
bool hasExistingWindow(const mac::RunningApplication& application) {
    // Neither size nor window number is tested here, unlike in readApplicationWindow: this only
    // decides between reusing the application and launching it.
    const mac::AXUIElement element = applicationElement(application.processIdentifier());
    for (const mac::AXUIElement& window : readElements(element, "AXWindows"))
        if (readText(window, "AXSubrole") == "AXStandardWindow") return true;
    return false;
}

// A standard window of at least 100 × 100 points that the window server knows by number; nothing otherwise.
std::optional<AXWindowRecord> readApplicationWindow(const mac::AXUIElement& window, const mac::RunningApplication& app,
                                                    const SavedFileReference& reference,
                                                    const std::optional<mac::AXUIElement>& focused) {
    if (readText(window, "AXSubrole") != "AXStandardWindow") return std::nullopt;
    const auto frame = AXRead::frame(window);
    if (!frame || frame->width < minimumWindowSide || frame->height < minimumWindowSide) return std::nullopt;
    // Number 0 means the window server gives none, and the later claim and placement go by number.
    if (VRNAXWindowID(window) == 0) return std::nullopt;
    AXWindowRecord record;
    record.element = window;
    record.pid = app.processIdentifier();
    record.kind = OfficeKind::applications;
    record.title = app.localizedName().value_or(reference.name);
    record.frame = *frame;
    record.minimized = readFlag(window, "AXMinimized");
    record.fullScreen = readFlag(window, "AXFullScreen");
    record.hasSheet = hasSheetChild(window);
    record.focused = focused && *focused == window;
    return record;
}

// What a card check off the main thread finds: the URL is an application bundle with the card's identifier.
bool bundleMatches(const FileUrl& url, const std::string& bundleID) {
    if (SavedFileKind::classify(url, std::nullopt) != OfficeKind::applications) return false;
    const auto identifier = mac::System::current().launchServices().bundleIdentifier(url.path());
    return identifier && *identifier == bundleID;
}

// stopped ends the opening without a text, unusable with kCannotPlace.
enum class Usability { usable, stopped, unusable };

// Releases the claim on every way out once taken, success included.
struct Claim {
    // Shared ownership keeps the context alive until the destructor has run, even if the panel
    // lets go of it during a wait.
    std::shared_ptr<ApplicationCardContext> context;
    std::uint32_t windowID = 0;
    bool held = false;
    ~Claim() {
        // The manager is asked for again, as it may have gone while the coroutine was suspended.
        if (held && context->hasManager()) context->releaseWindow(windowID);
    }
};

}  // namespace

Task<ApplicationCardResult> show(SavedFileReference reference, FileUrl url,
                                 std::shared_ptr<ApplicationCardContext> context, std::function<bool()> contextValid) {
    mac::System& system = mac::System::current();
    mac::Accessibility& ax = system.accessibility();

    // The panel's desktop: the one user desktop its window is on.
    std::optional<std::uint64_t> panelDesktop;
    {
        const auto list = SpaceTransferService::spaces(context->panelWindowNumber());
        const std::set<std::uint64_t> spaces(list.begin(), list.end());
        // A panel on several desktops, on none, or on one of another type leaves panelDesktop
        // empty, and the active desktop becomes the target below.
        if (spaces.size() == 1 && VRNSpaceType(*spaces.begin()) == 0) panelDesktop = *spaces.begin();
    }
    mac::ScreenRef screen = context->panelScreen();
    if (!screen) {
        const mac::Rect frame = context->panelFrame();
        for (const mac::ScreenRef& candidate : system.screens().screens())
            if (candidate && candidate->frame.intersectionArea(frame) > 0) {
                screen = candidate;
                break;
            }
    }
    const std::optional<std::uint32_t> screenNumber = screen ? mac::screenNumber(*screen) : std::nullopt;
    // A screen without a number matches only a panel whose screen has none either.
    const auto activeDesktop = [screenNumber]() -> std::optional<std::uint64_t> {
        for (const auto& location : SpaceTransferService::desktopLocations()) {
            if (!location.isActive) continue;
            const auto number = location.screen ? mac::screenNumber(*location.screen) : std::nullopt;
            if (number == screenNumber) return location.spaceID;
        }
        return std::nullopt;
    };
    const std::optional<std::uint64_t> active = activeDesktop();
    // When desktop functions are missing altogether the opening goes on even without a target, and
    // the frame is then written directly at the end.
    if (!panelDesktop && !active && VRNSpacesAvailable()) co_return failed(kNotOnDesktop);
    const std::optional<std::uint64_t> target = panelDesktop ? panelDesktop : active;

    const auto contextStillValid = [&] {
        if (!contextValid()) return false;
        // A panel tied to one desktop keeps its target while the user switches desktops. A target
        // taken from the active desktop holds only while that desktop stays active on the panel's
        // screen.
        return panelDesktop || !target || activeDesktop() == target;
    };
    const auto groupEnabled = [&] {
        // The rules and preferences are read at each call, so turning the group off during the
        // opening is noticed before placement.
        const DocumentGroup group =
            context->applicationGroupRules().group(reference.applicationBundleID, DocumentGroup::applications());
        return context->preferences().isEnabled(group);
    };

    // The card.
    if (!contextStillValid() || !groupEnabled() ||
        reference.applicationBundleID == system.workspace().ownBundleIdentifier() || !reference.applicationBundleID)
        co_return failed(kCannotLaunchThis);
    const std::string bundleID = *reference.applicationBundleID;
    // The lambda owns copies of the URL and identifier, so the background work refers to nothing
    // in this frame.
    auto checkBundle = [url, bundleID](const CancellationView&) { return bundleMatches(url, bundleID); };
    const bool matches = co_await runInBackground(std::move(checkBundle));
    // Staleness is tested before the outcome, so an opening nobody waits for ends quietly even
    // when its check failed.
    if (isCancelled() || !contextStillValid()) co_return stopped();
    if (!matches) co_return failed(kCannotLaunchThis);

    // Taken before the launch, so windows that the launch brings up are not in it; the claim below
    // is given this set.
    std::set<std::uint32_t> baseline;
    for (const CatalogWindow& window : WindowCatalog::windows(false)) baseline.insert(window.id);

    // A pinned card reuses its application when it runs from the card's path and shows a standard window.
    mac::RunningApplicationRef app;
    if (context->isPinnedOnAll(reference.id)) {
        const std::string wanted = url.standardized().path();
        for (const auto& candidate : system.workspace().runningApplications(bundleID)) {
            if (candidate->isTerminated()) continue;
            const auto bundle = mac::standardizedBundleURL(*candidate);
            if (!bundle || bundle->path() != wanted) continue;
            if (hasExistingWindow(*candidate)) app = candidate;
            // The first live copy at the card's path settles the question: without a standard
            // window it is not reused, and the launch below handles it.
            break;
        }
    }
    if (!app) {
        auto launching = context->launchApplication(url);
        app = co_await std::move(launching);
    }
    if (isCancelled() || !contextStillValid()) co_return stopped();
    if (!app || app->isTerminated() || app->bundleIdentifier() != reference.applicationBundleID)
        co_return failed(kLaunchFailed);
    {
        const FileServices& files = FileServices::current();
        // Identifiers can be shared by two copies, so the paths decide. Links are resolved on both
        // sides, so a card that reaches the same bundle through a link still matches.
        const auto bundle = mac::standardizedBundleURL(*app);
        if (!bundle || files.resolvingSymlinks(bundle->path()) != files.resolvingSymlinks(url.standardized().path()))
            co_return failed(kOtherCopy);
    }

    const mac::AXUIElement appElement = applicationElement(app->processIdentifier());
    OfficeWindowService office;
    Clock& clock = Clock::current();
    const double deadline =
        clock.uptime() +
        (app->activationPolicy() == mac::ActivationPolicy::regular ? regularWindowWait : otherWindowWait);

    // Waiting for a usable window.
    std::optional<AXWindowRecord> record;
    std::uint32_t windowID = 0;
    for (int pass = 0;; ++pass) {
        // Pass 0 skips the deadline, so the windows are read at least once however short the wait.
        if (pass > 0 && clock.uptime() >= deadline) break;
        if (!contextStillValid() || isCancelled()) co_return stopped();
        // An application that quits while awaited did not launch, whatever it showed before.
        if (app->isTerminated()) co_return failed(kLaunchFailed);
        std::vector<mac::AXUIElement> candidates;
        std::optional<mac::AXUIElement> focused;
        // The order is the preference: focused window, main window, then the rest. The same window
        // may appear more than once, which changes nothing because the first fit wins.
        if (const auto value = read(appElement, "AXFocusedWindow"); value && value->asElement()) {
            focused = *value->asElement();
            candidates.push_back(*focused);
        }
        if (const auto value = read(appElement, "AXMainWindow"); value && value->asElement())
            candidates.push_back(*value->asElement());
        for (const mac::AXUIElement& window : readElements(appElement, "AXWindows")) candidates.push_back(window);
        // Modal windows are looked for among all candidates before one is chosen, and the
        // application is activated so that the user sees the dialog to finish.
        for (const mac::AXUIElement& candidate : candidates) {
            const auto modal = read(candidate, "AXModal");
            if (modal && modal->boolValue().value_or(false)) {
                app->activate(mac::NSApplicationActivateIgnoringOtherApps);
                co_return failed(kFinishDialog);
            }
        }
        std::optional<AXWindowRecord> first;
        for (const mac::AXUIElement& candidate : candidates) {
            first = readApplicationWindow(candidate, *app, reference, focused);
            if (first) break;
        }
        // The window server must list it under the same process, on exactly one user desktop; otherwise this pass
        // chooses nothing and the next one reads everything again.
        if (first) {
            const std::uint32_t id = VRNAXWindowID(first->element);
            if (id != 0) {
                bool listed = false;
                for (const CatalogWindow& window : WindowCatalog::windows(false))
                    if (window.id == id && window.pid == first->pid) listed = true;
                if (!listed || (VRNSpacesAvailable() && !SpaceTransferService::desktop(id))) first.reset();
            }
            if (first) {
                record = first;
                windowID = id;
                break;
            }
        }
        const bool slept = co_await sleepFor(pollInterval);
        if (!slept) co_return stopped();
    }

    // Deciding about the window.
    if (!contextStillValid() || isCancelled()) co_return stopped();
    if (!record || VRNAXWindowID(record->element) == 0) {
        // The application did start, so it is brought forward even though there is no window to
        // place.
        app->activate(mac::NSApplicationActivateIgnoringOtherApps);
        co_return failed(kNoWindow);
    }
    if (record->fullScreen) {
        // A pinned card accepts a full-screen window as it is: activated, neither placed nor
        // registered, hence no number in the result.
        if (context->isPinnedOnAll(reference.id) && !record->hasSheet)
            co_return office.activateExisting(*record) ? shown(std::nullopt) : failed(kUnavailable);
        co_return failed(kFullScreen);
    }
    if (record->hasSheet) co_return failed(kFinishDialog);
    // Has to come before the claim: a pinned card brings another instance's window forward instead
    // of competing for it.
    if (context->isPinnedOnAll(reference.id) && context->hasManager() && context->belongsToAnotherInstance(windowID))
        co_return office.activateExisting(*record) ? shown(std::nullopt) : failed(kUnavailable);
    // Declared with held false, so a refused claim is not released; from held = true on, each
    // co_return below gives it back.
    Claim claim{context, windowID, false};
    if (context->hasManager()) {
        if (!context->claimSavedSetWindow(windowID, baseline)) co_return failed(kOtherPanel);
        claim.held = true;
    }
    const std::optional<mac::Rect> targetFrame = context->savedSetTargetFrame();
    if (!office.restoreForCollection(*record) || !targetFrame) co_return failed(kUnavailable);

    // Whether the window may still be placed: a stale opening stops without a word; a window the user holds,
    // that shows a sheet, went full screen or is gone cannot be placed and says so.
    const mac::AXUIElement element = record->element;
    // Captures locals by reference, so it may be called only while this coroutine's frame exists.
    // Staleness is tested first, so stopped wins when a window is also unusable.
    const std::function<Usability()> windowStillUsable = [&]() {
        if (!contextStillValid() || isCancelled() || !groupEnabled()) return Usability::stopped;
        if (app->isTerminated() || system.pointer().pressedMouseButtons() != 0) return Usability::unusable;
        // The number must still be the claimed one, because the claim and the placement refer to
        // windowID.
        const std::uint32_t id = VRNAXWindowID(element);
        if (id == 0 || id != windowID) return Usability::unusable;
        mac::Value role;
        // Just this error counts as gone; a timeout or other failure does not, which is why read
        // is not used.
        if (ax.copyAttributeValue(element, "AXRole", &role) == mac::AXError::invalidUIElement)
            return Usability::unusable;
        if (readFlag(element, "AXFullScreen") || hasSheetChild(element)) return Usability::unusable;
        return Usability::usable;
    };

    // Placing the window.
    if (target) {
        const std::function<bool()> setFrame = [element, frame = *targetFrame] {
            return WindowFrameMutation::setFrame(frame, element);
        };
        const std::function<bool()> usable = [&windowStillUsable] { return windowStillUsable() == Usability::usable; };
        auto placing = WindowSpacePlacement::place(windowID, *target, setFrame, usable);
        const bool placed = co_await std::move(placing);
        // Asked once more after the wait, so that a stale opening is reported as stopped even when
        // the placement failed for that reason.
        const Usability after = windowStillUsable();
        if (after == Usability::stopped) co_return stopped();
        if (after == Usability::unusable || !placed) co_return failed(kCannotPlace);
    } else {
        // Without desktop functions the frame is written directly: at once, then up to nine more times 0.1 s apart.
        int attempts = 0;
        Usability usability = windowStillUsable();
        while (usability == Usability::usable) {
            bool listed = false;
            for (const CatalogWindow& window : WindowCatalog::windows(true)) listed = listed || window.id == windowID;
            if (listed && WindowFrameMutation::setFrame(*targetFrame, element)) break;
            const bool slept = co_await sleepFor(frameRetryInterval);
            if (!slept) co_return stopped();
            // Counts failed attempts only: success on the tenth leaves attempts at 9, while a
            // tenth failure makes it 10 and equal to frameAttempts, which the test below takes as
            // failure.
            if (++attempts == frameAttempts) break;
            usability = windowStillUsable();
        }
        // Covers the way out by break, where the last test came before the frame was written.
        if (usability == Usability::usable) usability = windowStillUsable();
        if (usability == Usability::stopped) co_return stopped();
        if (usability == Usability::unusable || attempts == frameAttempts) co_return failed(kCannotPlace);
    }

    // Finishing.
    context->registerApplicationCard(*record, reference, url);
    // Window focus is set before the application is activated, and the panel is ordered front
    // after the raise, so that the raise does not come on top of it.
    ax.setAttributeValue(element, "AXMain", mac::Value(true));
    ax.setAttributeValue(appElement, "AXFocusedWindow", mac::Value(element));
    app->activate(mac::NSApplicationActivateIgnoringOtherApps);
    ax.performAction(element, "AXRaise");
    context->orderPanelFront();
    context->refresh();
    // The claim ends with this return, after the card has been registered, so there is no gap
    // between the two.
    co_return shown(windowID);
}

}  // namespace zorlan::ApplicationCardLauncher
