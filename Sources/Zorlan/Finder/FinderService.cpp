/*
 * Shows a Finder window on a panel's desktop, either by bringing forward one that is already
 * there, pointed first at a folder if one is given, or by having Finder make a new one. `show`
 * admits one request at a time, narrows the window server's list to Finder windows on the wanted
 * desktop, and goes to `create` when none is on the panel's screen and to `chooseAndShow`
 * otherwise. Scripts run in the background and answer on the main executor, with a shared
 * `Request` carrying the context check and the completion along. A path must end in
 * `Request::finish`, or later requests stay answered as busy.
 */
#include "Zorlan/Finder/FinderService.hpp"

#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <string_view>
#include <vector>

#include "MacPlatform/System.hpp"
#include "ZorlanCore/FinderWindowSelector.hpp"
#include "ZorlanCore/PanelGeometry.hpp"
#include "ZorlanFoundation/BackgroundExecutor.hpp"
#include "ZorlanFoundation/FileServices.hpp"
#include "ZorlanFoundation/Localization.hpp"
#include "ZorlanFoundation/Logger.hpp"
#include "ZorlanFoundation/MainExecutor.hpp"
#include "ZorlanFoundation/Task.hpp"
#include "ZorlanFoundation/Text.hpp"
#include "ZorlanSpaces/DesktopShim.hpp"
#include "ZorlanWindowPlatform/Panel/AXRead.hpp"
#include "ZorlanWindowPlatform/Panel/SpaceTransferService.hpp"
#include "ZorlanWindowPlatform/Panel/WindowCatalog.hpp"
#include "ZorlanWindowPlatform/Panel/WindowFrameMutation.hpp"
#include "ZorlanWindowPlatform/Panel/WindowSpacePlacement.hpp"

namespace zorlan::FinderService {

namespace {

constexpr std::string_view finderServiceBundleID = "com.apple.finder";
// The script error that both `retarget` and `create` answer with the text about allowing
// Automation; other errors get a general failure text.
constexpr std::int64_t automationRefused = -1743;
// Both sides must reach this, so a 100 by 100 window counts and a 400 by 99 one does not, neither
// for reuse nor as the new window.
constexpr double minimumSide = 100;
// Slack for accepting a focused window whose number is not the one the script gave: its frame is
// compared with the requested one instead.
constexpr double frameTolerance = 32;
// Finder's application element, while one of its windows is brought forward: a Finder that stops answering costs
// this per request, not the system's six seconds.
constexpr float focusTimeout = 0.15f;
// With the pause below, `confirm` sleeps up to 80 times 0.1 s, so it gives up after about 8 s plus
// whatever its Accessibility reads take.
constexpr int confirmationAttempts = 80;
constexpr double confirmationInterval = 0.1;
// Bounds are whole points written as integers; anything past this is no place on any display.
constexpr double largestEdge = 1'000'000;

// The texts go through `L` when they are handed to a completion. Until then they travel as string
// views, so they must keep static storage.
constexpr std::string_view busyText = "Finder уже открывается. Попробуйте ещё раз.";
constexpr std::string_view contextChangedText = "Рабочий стол панели изменился. Откройте Finder ещё раз.";
constexpr std::string_view folderUnavailableText = "Папка недоступна. Найдите её заново через меню карточки.";
constexpr std::string_view accessibilityText =
    "Разрешите «Универсальный доступ», чтобы показать открытое окно Finder.";
constexpr std::string_view ambiguousText =
    "Finder уже открыт здесь, но его окно не удалось однозначно определить. Новое окно не создано.";
constexpr std::string_view noScriptText = "Finder не удалось открыть.";
constexpr std::string_view createFailedText = "Finder не удалось открыть. Попробуйте ещё раз.";
constexpr std::string_view automationText = "Разрешите управление Finder в настройках «Автоматизация».";
constexpr std::string_view createContextText = "Рабочий стол панели изменился. Повторите открытие Finder.";
constexpr std::string_view unconfirmedText = "Не удалось подтвердить новое окно Finder. Повторите открытие.";
constexpr std::string_view placementText =
    "Finder не удалось разместить на столе панели. Перенесите его через Mission Control.";
constexpr std::string_view windowMovedText = "Окно Finder изменило рабочий стол. Повторите открытие папки.";
constexpr std::string_view sheetText = "Сначала завершите диалог Finder.";
constexpr std::string_view retargetFailedText = "Папку не удалось открыть в Finder. Попробуйте ещё раз.";
constexpr std::string_view windowUnavailableText = "Окно Finder сейчас недоступно. Попробуйте ещё раз.";

const Logger& logger() {
    static const Logger log("com.zorlan.app", "Finder");
    return log;
}

// The flag lives with the installed platform, as everything the program keeps once per process does.
struct ProcessState {
    // Mutable, so that writing through the reference from `state()` is defined even if the stored
    // object is const.
    mutable bool actionInProgress = false;
};
const mac::ProcessWideKey stateKey{"FinderService.state"};

// The local shared pointer is gone when this returns, so the reference relies on the platform
// holding the state for itself.
ProcessState& state() {
    const auto shared = mac::System::current().processWide<ProcessState>(stateKey, [] { return ProcessState{}; });
    return const_cast<ProcessState&>(*shared);
}

// What one `show` call needs through its script, waits and window steps. It is shared because the
// callbacks and the task outlive `show`. No `spaceID` means that any desktop will do; no
// `directory` means a new window opens at home and an existing one is only raised.
struct Request {
    mac::Rect frame;
    mac::Rect screenFrame;
    std::optional<std::uint64_t> spaceID;
    std::optional<FileUrl> directory;
    std::function<bool()> contextValid;
    Completion completion;

    // The flag is down before the completion runs, so a completion may start the next request at once.
    void finish(std::optional<std::string_view> message) {
        state().actionInProgress = false;
        // Moving the function out and clearing the member leaves a second `finish` nothing to
        // call. It would still lower the flag, which may by then belong to the next request, so
        // steps return as soon as they have finished one.
        auto done = std::move(completion);
        completion = nullptr;
        if (done) done(message ? std::optional<std::string>(L(*message)) : std::nullopt);
    }
};
using RequestRef = std::shared_ptr<Request>;

struct FinderWindow {
    mac::AXUIElement element;
    mac::RunningApplicationRef app;
    WindowCandidate candidate;  // id: position in this request's list, from 1
};

mac::Accessibility& ax() {
    return mac::System::current().accessibility();
}

// Keeps the workspace's order, which matters because `focusedWindow`, `window` and `finishPlaced`
// use only the first process.
std::vector<mac::RunningApplicationRef> finderProcesses() {
    std::vector<mac::RunningApplicationRef> out;
    for (auto& app : mac::System::current().workspace().runningApplications(std::string(finderServiceBundleID)))
        if (app && !app->isTerminated()) out.push_back(app);
    return out;
}

bool bigEnough(const mac::Rect& frame) {
    return frame.normalizedWidth() >= minimumSide && frame.normalizedHeight() >= minimumSide;
}

// On exactly one desktop, an ordinary one.
std::optional<std::uint64_t> singleOrdinaryDesktop(std::uint32_t windowID) {
    // The set folds repeated entries: a list of 5, 5 counts as desktop 5 if its type is 0, while
    // 5, 7 or an empty list gives none.
    const auto spaces = SpaceTransferService::spaces(windowID);
    const std::set<std::uint64_t> distinct(spaces.begin(), spaces.end());
    if (distinct.size() != 1 || VRNSpaceType(*distinct.begin()) != 0) return std::nullopt;
    return *distinct.begin();
}

// When a desktop is wanted, an empty answer from `singleOrdinaryDesktop` never equals it, so a
// window on several desktops or on none is refused too.
bool onPanelDesktop(std::uint32_t windowID, std::optional<std::uint64_t> spaceID) {
    if (!spaceID) return true;
    return singleOrdinaryDesktop(windowID) == spaceID;
}

// The finite test is needed beside the limit because NaN compares false with any number and would
// pass. `boundsText` later converts these edges to integers, which is undefined for values that do
// not fit.
bool usableFrame(const mac::Rect& frame) {
    for (const double edge : {frame.minX(), frame.minY(), frame.maxX(), frame.maxY()})
        if (!std::isfinite(edge) || std::fabs(edge) > largestEdge) return false;
    return true;
}

// The log's own formats, with the number filled in.
std::string withCode(std::string_view message, std::int64_t code) {
    return std::string(message) + std::to_string(code);
}

// AppleScript's string escapes: backslashes first, then double quotes.
std::string escaped(const std::string& path) {
    // One pass over the characters, so an added backslash is not escaped again: a"b\c becomes
    // a\"b\\c. Without this, a quote in a folder name would end the script's string early.
    std::string out;
    for (const char c : path) {
        if (c == '\\' || c == '"') out.push_back('\\');
        out.push_back(c);
    }
    return out;
}

// The alias coercion needs an item that exists, so a folder that has vanished since it was checked
// makes the script fail instead of opening something else.
std::string posixFile(const FileUrl& folder) {
    return "(POSIX file \"" + escaped(folder.path()) + "\" as alias)";
}

std::string boundsText(const mac::Rect& frame) {
    std::string out;
    // AppleScript takes bounds as left, top, right, bottom, not as a size: an 800 by 600 frame at
    // 100, 50 becomes "100, 50, 900, 650".
    for (const double edge : {frame.minX(), frame.minY(), frame.maxX(), frame.maxY()}) {
        if (!out.empty()) out += ", ";
        out += std::to_string(static_cast<std::int64_t>(std::round(edge)));  // halves away from zero
    }
    return out;
}

// Runs the source off the main thread and hands its outcome back to the main executor.
void runScript(std::string source, std::function<void(std::optional<mac::AppleScriptOutcome>)> done) {
    // Both are looked up on the calling thread and captured by reference, so they must outlive the
    // script. `done` is always posted and never runs inside this call.
    MainExecutor& main = MainExecutor::current();
    mac::System& system = mac::System::current();
    BackgroundExecutor::current().submit([&main, &system, source = std::move(source), done = std::move(done)] {
        auto outcome = system.appleScript().run(source);
        main.post([done, outcome = std::move(outcome)] { done(outcome); });
    });
}

// A window element is a reference of its own: it gets the short time-out of its application's read, or a hung
// Finder would hold each of its reads for the system's default.
std::optional<FocusedWindow> qualifying(const mac::AXUIElement& element, float timeout) {
    ax().setMessagingTimeout(element, timeout);
    if (AXRead::value<std::string>(element, "AXSubrole") != "AXStandardWindow") return std::nullopt;
    const auto frame = AXRead::frame(element);
    if (!frame || !bigEnough(*frame)) return std::nullopt;
    // Only a definite true rejects the window; one that does not answer the question counts as not
    // minimised.
    if (AXRead::value<bool>(element, "AXMinimized") == true) return std::nullopt;
    // Callers identify windows by number, so an element that gives none is of no use to them.
    const std::uint32_t id = VRNAXWindowID(element);
    if (id == 0) return std::nullopt;
    return FocusedWindow{id, *frame, element};
}

// ---- Bringing an existing window forward ----

void raise(const RequestRef& request, const FinderWindow& window) {
    if (!request->contextValid()) return request->finish(contextChangedText);
    const auto appElement = mac::Accessibility::createApplication(window.app->processIdentifier());
    ax().setMessagingTimeout(appElement, focusTimeout);
    // Run before and after the activation, since activating an application can bring its own
    // choice of window to the front. The results of these writes are ignored; success is judged by
    // `activate` and by the raise.
    auto focus = [&] {
        ax().setAttributeValue(window.element, "AXMain", true);
        ax().setAttributeValue(appElement, "AXFocusedWindow", window.element);
    };
    focus();
    if (!window.app->activate(mac::NSApplicationActivateIgnoringOtherApps)) return request->finish(windowUnavailableText);
    focus();
    const mac::AXError raised = ax().performAction(window.element, "AXRaise");
    if (raised != mac::AXError::success) {
        logger().error(withCode("Finder AX raise failed. code=", static_cast<std::int32_t>(raised)));
        return request->finish(windowUnavailableText);
    }
    logger().notice("Existing Finder window raised via Accessibility.");
    request->finish(std::nullopt);
}

// ---- Pointing an existing window at the folder ----

bool stillInPlace(const RequestRef& request, const FinderWindow& window, std::uint32_t number) {
    // Reads the desktop and the frame afresh, as both may have changed since the window was
    // chosen. A frame that cannot be read counts as having moved.
    if (!onPanelDesktop(number, request->spaceID)) return false;
    const auto frame = AXRead::frame(window.element);
    return frame && WorkspaceLayout::belongsToScreen(*frame, request->screenFrame);
}

void retarget(const RequestRef& request, const FinderWindow& window) {
    // The script addresses the window by this number, so an element without one cannot be
    // retargeted, even if it was matched by title and frame.
    const std::uint32_t number = VRNAXWindowID(window.element);
    if (number == 0 || !request->contextValid() || !stillInPlace(request, window, number))
        return request->finish(windowMovedText);
    // A window with an open sheet is left alone and the user is told to finish the dialog.
    // Children that cannot be read count as no sheet.
    for (const auto& child : AXRead::value<std::vector<mac::AXUIElement>>(window.element, "AXChildren").value_or(
             std::vector<mac::AXUIElement>{}))
        if (AXRead::value<std::string>(child, "AXRole") == "AXSheet") return request->finish(sheetText);

    const std::string folder = request->directory->path();
    std::string source = "tell application \"Finder\"\n";
    source += "    set zorlanWindow to window id " + std::to_string(number) + "\n";
    source += "    set target of zorlanWindow to " + posixFile(*request->directory) + "\n";
    // Asking Finder for the target afterwards lets `answerShowsFolder` check what the window
    // really shows; a script that merely ends without an error is not enough.
    source += "    return POSIX path of (target of zorlanWindow as alias)\n";
    source += "end tell";
    runScript(std::move(source), [request, window, number, folder](std::optional<mac::AppleScriptOutcome> outcome) {
        const bool shown = outcome && !outcome->failed && answerShowsFolder(outcome->result, folder);
        if (shown) {
            // The user may have moved the window or changed the panel's desktop while the script
            // ran, so the checks made before it are repeated before anything is raised.
            if (!request->contextValid() || !stillInPlace(request, window, number))
                return request->finish(windowMovedText);
            return raise(request, window);
        }
        if (outcome && outcome->failed && outcome->errorNumber == automationRefused)
            return request->finish(automationText);
        request->finish(retargetFailedText);
    });
}

// ---- Making a new window ----

void finishPlaced(const RequestRef& request, const FocusedWindow& candidate) {
    // The window is already in place by now, so the results of the focus calls are ignored and the
    // request succeeds even if Finder does not take the focus.
    ax().setAttributeValue(candidate.element, "AXMain", true);
    const auto finders = finderProcesses();
    if (!finders.empty()) {
        const auto appElement = mac::Accessibility::createApplication(finders.front()->processIdentifier());
        ax().setMessagingTimeout(appElement, focusTimeout);
        ax().setAttributeValue(appElement, "AXFocusedWindow", candidate.element);
        finders.front()->activate(mac::NSApplicationActivateIgnoringOtherApps);
        ax().performAction(candidate.element, "AXRaise");
    }
    request->finish(std::nullopt);
}

// Nobody keeps this task: it ends by itself, with exactly one call of the completion.
Task<void> confirm(RequestRef request, std::uint32_t number, std::set<std::uint32_t> existing) {
    // The parameters are taken by value because the coroutine outlives its caller's arguments.
    // `request->spaceID` must be set, as it is dereferenced below; `create` ends the request
    // earlier when it is not.
    try {
        for (int attempt = 0;; ++attempt) {
            if (!request->contextValid() || isCancelled()) co_return request->finish(unconfirmedText);
            // A number of 0 finds nothing here, so the search falls back to the focused window.
            auto candidate = window(number);
            if (!candidate) candidate = focusedWindow();
            // A window that existed before the script is never accepted, even under the right
            // number. If the script gave 0 and window 57 is focused, 57 is taken only if it is new
            // and its frame is close to the requested one.
            const bool accepted = candidate && !existing.contains(candidate->id) &&
                                  (candidate->id == number ||
                                   WorkspaceLayout::approximatelyEqual(candidate->frame, request->frame, frameTolerance));
            // A window Finder put on a full-screen space or on several desktops is not one it can be moved from.
            if (accepted && singleOrdinaryDesktop(candidate->id)) {
                // Copies for the two callbacks, which are moved into `place` and used while this
                // coroutine is suspended.
                const mac::AXUIElement element = candidate->element;
                const mac::Rect frame = request->frame;
                auto setFrame = [element, frame] { return WindowFrameMutation::setFrame(frame, element); };
                auto valid = [request, element] {
                    return request->contextValid() && AXRead::value<std::string>(element, "AXRole") == "AXWindow";
                };
                // Placement is tried once: whatever it returns, the request ends here and the loop
                // does not go round again.
                const bool placed = co_await WindowSpacePlacement::place(candidate->id, *request->spaceID,
                                                                         std::move(setFrame), std::move(valid));
                if (placed && request->contextValid()) co_return finishPlaced(request, *candidate);
                co_return request->finish(placementText);
            }
            const bool slept = co_await sleepFor(confirmationInterval);
            (void)slept;  // an interrupted sleep counts as a finished one; the next attempt sees the cancellation
            if (attempt == confirmationAttempts - 1) co_return request->finish(unconfirmedText);
        }
    } catch (const CancelledError&) {
        // A cancellation thrown out of a wait must still finish the request before it travels on,
        // or the flag would stay up and the caller would hear nothing.
        request->finish(unconfirmedText);
        throw;
    }
}

void create(const RequestRef& request) {
    // Must be collected before the script runs, since `confirm` tells the new window by its
    // absence from this set. Windows of every application are included, which does no harm as
    // numbers are only looked up.
    std::set<std::uint32_t> existing;
    for (const auto& entry : WindowCatalog::windows(false)) existing.insert(entry.id);

    const std::string target = request->directory ? posixFile(*request->directory) : "home";
    std::string source = "tell application \"Finder\"\n";
    source += "    set zorlanWindow to make new Finder window to " + target + "\n";
    source += "    set bounds of zorlanWindow to {" + boundsText(request->frame) + "}\n";
    source += "    set index of zorlanWindow to 1\n";
    source += "    activate\n";
    // The returned id is what `confirm` looks for among the Accessibility windows.
    source += "    return id of zorlanWindow\n";
    source += "end tell";

    runScript(std::move(source), [request, existing = std::move(existing)](std::optional<mac::AppleScriptOutcome> outcome) {
        if (!outcome) return request->finish(noScriptText);
        std::optional<std::string_view> failure;
        std::uint32_t number = 0;
        if (outcome->failed) {
            // A failure without a number is logged as 1 and gets the general text.
            const std::int64_t code = outcome->errorNumber.value_or(1);
            logger().error(withCode("Finder creation failed. code=", code));
            failure = code == automationRefused ? automationText : createFailedText;
        } else {
            logger().notice("New Finder window created.");
            // Only an integer answer is a window number.
            if (outcome->result.descriptorType() == mac::fourCC("long")) {
                const auto value = outcome->result.int32Value();
                // The sign is tested before the cast, as a negative answer would turn into a
                // large, false window number. Without a usable answer the number stays 0 and
                // `confirm` goes by focus and frame.
                if (value && *value > 0) number = static_cast<std::uint32_t>(*value);
            }
        }
        // Checked ahead of the script's own failure, so a changed desktop is the message the user
        // gets when both happened.
        if (!request->contextValid()) return request->finish(createContextText);
        if (failure) return request->finish(*failure);
        // With no desktop asked for there is nothing to place, so the window counts as done where
        // the script put it.
        if (!request->spaceID) return request->finish(std::nullopt);
        (void)spawn(confirm(request, number, existing), "FinderService.confirm");
    });
}

// ---- Choosing ----

void chooseAndShow(const RequestRef& request, const std::vector<WindowCandidate>& visible,
                   const std::vector<mac::RunningApplicationRef>& finders) {
    // `visible` comes from the window server and this list from Accessibility. The code below
    // pairs them, by window number first and otherwise through `FinderWindowSelector`.
    std::vector<FinderWindow> windows;
    for (const auto& app : finders) {
        const auto appElement = mac::Accessibility::createApplication(app->processIdentifier());
        ax().setMessagingTimeout(appElement, 0.25f);
        mac::Value value;
        const mac::AXError error = ax().copyAttributeValue(appElement, "AXWindows", &value);
        // Points into `value`, which must therefore stay alive until the loop over the items is
        // done.
        const mac::Array* list = error == mac::AXError::success ? value.asArray() : nullptr;
        // An empty list is usable, but one item that is not an element spoils the whole answer. A
        // single unreadable Finder process ends the request, so no choice is made from a partial
        // list.
        bool usable = list != nullptr;
        if (list)
            for (const auto& item : *list) usable = usable && item.asElement() != nullptr;
        if (!usable) {
            logger().error(withCode("Finder AX read failed. code=", static_cast<std::int32_t>(error)));
            return request->finish(accessibilityText);
        }
        for (const auto& item : *list) {
            const mac::AXUIElement& element = *item.asElement();
            ax().setMessagingTimeout(element, 0.25f);  // as its application's, for the same reason as `qualifying`
            if (AXRead::value<std::string>(element, "AXRole") != "AXWindow" ||
                AXRead::value<std::string>(element, "AXSubrole") != "AXStandardWindow")
                continue;
            const auto frame = AXRead::frame(element);
            if (!frame || !bigEnough(*frame) || AXRead::value<bool>(element, "AXMinimized") == true) continue;
            // Counts only the windows kept, so the first gets 1 and sits at index 0; the
            // selector's answer is turned back by subtracting 1.
            const auto id = static_cast<std::uint32_t>(windows.size() + 1);
            windows.push_back({element, app, {id, AXRead::value<std::string>(element, "AXTitle").value_or(""), *frame}});
        }
    }

    // A window whose element gives its number is known for certain; the first read of a number wins.
    std::map<std::uint32_t, std::size_t> byNumber;
    for (std::size_t index = 0; index < windows.size(); ++index)
        if (const std::uint32_t number = VRNAXWindowID(windows[index].element); number != 0)
            byNumber.emplace(number, index);
    // Points into `windows`, which must not grow from here on.
    const FinderWindow* chosen = nullptr;
    // The first window in the catalog's order that is on the panel's screen and has a known number
    // wins.
    for (const auto& candidate : visible) {
        if (!WorkspaceLayout::belongsToScreen(candidate.frame, request->screenFrame)) continue;
        if (const auto found = byNumber.find(candidate.id); found != byNumber.end()) {
            chosen = &windows[found->second];
            break;
        }
    }
    if (!chosen) {
        std::vector<WindowCandidate> finderCandidates;
        for (const auto& window : windows) finderCandidates.push_back(window.candidate);
        const auto selection = FinderWindowSelector::select(visible, finderCandidates, request->screenFrame);
        // Only a clear reuse answer within the list's range is taken; anything else leaves
        // `chosen` null and the request ends without a window being made.
        if (selection.kind == FinderWindowSelection::Kind::reuse && selection.id >= 1 && selection.id <= windows.size())
            chosen = &windows[selection.id - 1];
    }
    if (!chosen) {
        logger().notice("Finder window match is ambiguous; no window created.");
        return request->finish(ambiguousText);
    }
    const FinderWindow window = *chosen;
    if (request->directory)
        retarget(request, window);
    else
        raise(request, window);
}

}  // namespace

bool actionInProgress() {
    return state().actionInProgress;
}

void show(const mac::Rect& frame, const mac::Rect& screenFrame, std::optional<std::uint64_t> spaceID,
          std::optional<FileUrl> directory, std::function<bool()> contextValid, Completion completion) {
    if (state().actionInProgress) {
        if (completion) completion(L(busyText));
        return;
    }
    // Raised before the first check that can end the request, because each of those goes through
    // `finish`, which lowers it.
    state().actionInProgress = true;
    auto request = std::make_shared<Request>(Request{frame, screenFrame, spaceID, std::move(directory),
                                                     std::move(contextValid), std::move(completion)});
    // Called without a null test here and in later steps, so callers must pass a real function.
    if (!request->contextValid()) return request->finish(contextChangedText);
    // A frame that is not a place on any display would become garbage bounds.
    if (!usableFrame(frame)) return request->finish(noScriptText);

    if (request->directory) {
        const auto values = FileServices::current().resourceValues(request->directory->path());
        // A package is a directory on disk that Finder presents as a single file, so it is
        // refused. Unknown directory status refuses as well, while unknown package status does
        // not.
        if (!values || values->isDirectory != true || values->isPackage == true)
            return request->finish(folderUnavailableText);
    }

    const auto finders = finderProcesses();
    std::set<std::int32_t> pids;
    for (const auto& app : finders) pids.insert(app->processIdentifier());
    std::vector<WindowCandidate> visible;
    for (const auto& entry : WindowCatalog::windows(true)) {
        // Layer 0 is where ordinary windows live; Finder's desktop and other special surfaces are
        // on different layers.
        if (!pids.contains(entry.pid) || entry.layer != 0 || !bigEnough(entry.frame)) continue;
        if (!onPanelDesktop(entry.id, spaceID)) continue;
        visible.push_back({entry.id, entry.title, entry.frame});
    }
    // One window on the panel's screen is enough to rule out making a new one. Finder windows that
    // are all on other screens do not count, and `create` runs.
    bool onScreen = false;
    for (const auto& candidate : visible)
        onScreen = onScreen || WorkspaceLayout::belongsToScreen(candidate.frame, screenFrame);
    if (!onScreen) return create(request);
    chooseAndShow(request, visible, finders);
}

std::optional<FocusedWindow> focusedWindow() {
    const auto finders = finderProcesses();
    if (finders.empty()) return std::nullopt;
    const auto appElement = mac::Accessibility::createApplication(finders.front()->processIdentifier());
    ax().setMessagingTimeout(appElement, 0.2f);
    // If the focused element is a dialog or otherwise fails `qualifying`, the main window gets its
    // chance.
    for (const char* attribute : {"AXFocusedWindow", "AXMainWindow"}) {
        const auto element = AXRead::value<mac::AXUIElement>(appElement, attribute);
        if (!element) continue;
        if (auto found = qualifying(*element, 0.2f)) return found;
    }
    return std::nullopt;
}

std::optional<FocusedWindow> window(std::uint32_t nativeID) {
    if (nativeID == 0) return std::nullopt;
    const auto finders = finderProcesses();
    if (finders.empty()) return std::nullopt;
    const auto appElement = mac::Accessibility::createApplication(finders.front()->processIdentifier());
    ax().setMessagingTimeout(appElement, 0.35f);
    const auto elements =
        AXRead::value<std::vector<mac::AXUIElement>>(appElement, "AXWindows").value_or(std::vector<mac::AXUIElement>{});
    // Each element is asked in turn until the number matches; a list that could not be read is
    // treated as empty and gives none.
    for (const auto& element : elements) {
        auto found = qualifying(element, 0.35f);
        if (found && found->id == nativeID) return found;
    }
    return std::nullopt;
}

bool answerShowsFolder(const mac::AEDescriptor& answer, const std::string& folderPath) {
    if (answer.descriptorType() != mac::fourCC("utf8")) return false;
    const auto text = answer.stringValue();
    // Only an absolute path can be compared; anything else counts as not showing the folder.
    if (!text || text->empty() || text->front() != '/') return false;
    // Both sides get the same treatment, because Finder's answer may differ in spelling only: a
    // trailing slash, a resolved link, or an accented letter stored as one character rather than
    // two.
    auto normalised = [](const std::string& path) {
        return nfc(FileServices::current().resolvingSymlinks(standardizedPath(path)));
    };
    return normalised(*text) == normalised(folderPath);
}

}  // namespace zorlan::FinderService
