/*
 * Runs Finder's window scripts by matching their text line by line instead of interpreting
 * AppleScript. A source is recorded, offered to the selection responder, parsed into a Script,
 * checked against the scripted faults and only then carried out by create() or retarget() on the
 * simulated Mac's windows. reveal() reaches the same windows without a script. The mutex guards
 * the sources, faults and targets, and is held just for short steps, not across calls into the
 * simulated Mac.
 */
#include "MacPlatform/Simulated/SimulatedFinder.hpp"

#include <algorithm>
#include <charconv>
#include <stdexcept>
#include <string_view>

#include "MacPlatform/Simulated/SimulatedFinderSelection.hpp"
#include "MacPlatform/Simulated/SimulatedMac.hpp"
#include "MacPlatform/Simulated/SimulatedWorldSnapshot.hpp"
#include "ZorlanFoundation/FileUrl.hpp"
#include "ZorlanFoundation/MainExecutor.hpp"

namespace mac {

namespace {

constexpr std::int64_t syntaxError = -2741;  // errOSASyntaxError
constexpr std::int64_t noSuchObject = -1728;  // errAENoSuchObject

// The pieces are views into the text and live no longer than it does. Text after the last newline
// counts as a line even when empty, so "a\n" gives "a" and "", and a script with a trailing
// newline fails the "end tell" check in parse().
std::vector<std::string_view> lines(std::string_view text) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    while (true) {
        const auto end = text.find('\n', start);
        out.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) return out;
        start = end + 1;
    }
}

// The view is advanced only on a match; on a mismatch it is left as it was.
bool consume(std::string_view& text, std::string_view prefix) {
    if (!text.starts_with(prefix)) return false;
    text.remove_prefix(prefix.size());
    return true;
}

// The whole text must be one decimal number: "12" and "-5" pass, while "12 ", "+5" and values
// beyond 64 bits give none.
std::optional<std::int64_t> integer(std::string_view text) {
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

// `(POSIX file "…" as alias)` with AppleScript's string escapes: \\ and \" only.
std::optional<std::string> posixFile(std::string_view text) {
    // The prefix is cut off before the ending is looked for, so the two cannot share the same
    // quote.
    if (!consume(text, "(POSIX file \"") || !text.ends_with("\" as alias)")) return std::nullopt;
    text.remove_suffix(std::string_view("\" as alias)").size());
    std::string path;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // A bare quote would have ended the AppleScript string early, so it makes the source
        // invalid. For the same reason a path ending in a single backslash is refused: that
        // backslash would escape the closing quote.
        if (c == '"') return std::nullopt;
        if (c != '\\') {
            path.push_back(c);
            continue;
        }
        if (i + 1 >= text.size() || (text[i + 1] != '\\' && text[i + 1] != '"')) return std::nullopt;
        // The increment skips the escaped character, so it is not read again as a quote or the
        // start of another escape: \\\" gives one backslash and one quote.
        path.push_back(text[++i]);
    }
    return path;
}

AppleScriptOutcome failure(std::optional<std::int64_t> number) {
    AppleScriptOutcome outcome;
    outcome.failed = true;
    outcome.errorNumber = number;
    return outcome;
}

}  // namespace

// The parsed form of either script. A create script fills frame and perhaps folder; a retarget
// script fills window and always folder, which is why retarget() can dereference it unchecked. The
// path is an own copy, so nothing here points into the source.
struct SimulatedFinder::Script {
    SimFinderScriptFault::Script kind = SimFinderScriptFault::Script::create;
    std::optional<std::string> folder;  // none: the home folder
    Rect frame;
    std::uint32_t window = 0;

    static std::optional<Script> parse(std::string_view source) {
        const auto text = lines(source);
        if (text.empty() || text.front() != "tell application \"Finder\"" || text.back() != "end tell")
            return std::nullopt;
        Script script;
        std::string_view line;
        // The line count alone picks the script: seven lines for a new window, five for a
        // retarget, and each line must then match to the character, indentation included.
        if (text.size() == 7) {
            line = text[1];
            if (!consume(line, "    set zorlanWindow to make new Finder window to ")) return std::nullopt;
            if (line != "home") {
                script.folder = posixFile(line);
                if (!script.folder) return std::nullopt;
            }
            line = text[2];
            if (!consume(line, "    set bounds of zorlanWindow to {") || !line.ends_with("}")) return std::nullopt;
            line.remove_suffix(1);
            std::vector<std::int64_t> edges;
            // Without a further comma, find() returns npos and substr() takes the rest, so the
            // last edge is read before the loop ends.
            while (true) {
                const auto comma = line.find(", ");
                const auto edge = integer(line.substr(0, comma));
                if (!edge) return std::nullopt;
                edges.push_back(*edge);
                if (comma == std::string_view::npos) break;
                line.remove_prefix(comma + 2);
            }
            if (edges.size() != 4) return std::nullopt;
            // The bounds are left, top, right and bottom, while Rect takes a size: {100, 80, 900,
            // 600} becomes x 100, y 80, width 800, height 520.
            script.frame = Rect{double(edges[0]), double(edges[1]), double(edges[2] - edges[0]),
                                double(edges[3] - edges[1])};
            if (text[3] != "    set index of zorlanWindow to 1" || text[4] != "    activate" ||
                text[5] != "    return id of zorlanWindow")
                return std::nullopt;
            return script;
        }
        if (text.size() == 5) {
            script.kind = SimFinderScriptFault::Script::retarget;
            line = text[1];
            if (!consume(line, "    set zorlanWindow to window id ")) return std::nullopt;
            const auto id = integer(line);
            // The range is checked while the id still has 64 bits; the cast below would otherwise
            // wrap 4294967296 to window 0.
            if (!id || *id < 0 || *id > 0xFFFFFFFF) return std::nullopt;
            script.window = static_cast<std::uint32_t>(*id);
            line = text[2];
            if (!consume(line, "    set target of zorlanWindow to ")) return std::nullopt;
            script.folder = posixFile(line);
            if (!script.folder || text[3] != "    return POSIX path of (target of zorlanWindow as alias)")
                return std::nullopt;
            return script;
        }
        return std::nullopt;
    }
};

SimulatedFinder& SimulatedFinder::addFault(SimFinderScriptFault fault) {
    std::lock_guard lock(mutex_);
    faults_.push_back(fault);
    return *this;
}

std::vector<std::string> SimulatedFinder::sources() const {
    std::lock_guard lock(mutex_);
    return sources_;
}

std::optional<std::string> SimulatedFinder::target(std::uint32_t window) const {
    std::lock_guard lock(mutex_);
    const auto found = targets_.find(window);
    if (found == targets_.end()) return std::nullopt;
    return found->second;
}

// The result has three meanings for run(): none when the source does not become a script object, a
// failed outcome when the run fails, and an outcome that has not failed when no fault applies.
std::optional<AppleScriptOutcome> SimulatedFinder::fault(SimFinderScriptFault::Script script) {
    std::lock_guard lock(mutex_);
    for (auto& fault : faults_) {
        // The first matching fault in the order added wins. One with times at 0 is used up and
        // lets later ones through; a negative count is never lowered, so that fault stays.
        if (fault.script != script || fault.times == 0) continue;
        if (fault.times > 0) --fault.times;
        if (fault.noScriptObject) return std::nullopt;
        return failure(fault.errorNumber);
    }
    return AppleScriptOutcome{};  // no fault: the caller goes on
}

std::optional<std::int32_t> SimulatedFinder::finderProcess() {
    for (const auto& app : mac_.workspace().runningApplications("com.apple.finder"))
        if (!app->isTerminated()) return app->processIdentifier();
    return std::nullopt;
}

// Sources are recorded before anything can fail, those for the selection included. Faults are
// looked up after parsing, so a source with a syntax error does not use one up, and before the
// check for a running Finder, so a fault hides that error.
std::optional<AppleScriptOutcome> SimulatedFinder::run(const std::string& source) {
    {
        std::lock_guard lock(mutex_);
        sources_.push_back(source);
    }
    // Finder's selection is read by a script of its own, answered apart from the window scripts.
    if (auto selection = mac_.simulatedFinderSelection().answer(source)) return selection;
    const auto script = Script::parse(source);
    if (!script) return failure(syntaxError);
    const auto faulted = fault(script->kind);
    if (!faulted) return std::nullopt;
    if (faulted->failed) return faulted;
    return script->kind == SimFinderScriptFault::Script::create ? create(*script) : retarget(*script);
}

namespace {

// A Finder window tells Accessibility the folder it shows as its document. (Whether every macOS release does is not
// known; the program shows the folder's name and place on the window's card when it does.)
std::optional<Value> folderDocument(const std::string& folder) {
    const auto url = zorlan::FileUrl::fromPath(folder, true);
    if (!url) return std::nullopt;
    return Value(Url{url->absoluteString()});
}

}  // namespace

// Number, frame, title and desktop are all decided now, even if the window shows later, because
// the script's result has to name the window at once.
AppleScriptOutcome SimulatedFinder::create(const Script& script) {
    const auto pid = finderProcess();
    if (!pid) return failure(procNotFound);

    std::uint32_t number = firstWindowNumber;
    while (true) {
        // window() throws for a number not in use, and that exception ends the search: with 9001
        // and 9002 taken, the new window gets 9003.
        try {
            (void)mac_.window(number);
            ++number;
        } catch (const std::out_of_range&) {
            break;
        }
    }

    SimWindow window;
    window.number = number;
    window.ownerPID = *pid;
    window.frame = script.frame;
    window.title = script.folder ? zorlan::lastPathComponent(*script.folder)
                                 : zorlan::lastPathComponent(zorlan::homeDirectory());
    window.document = folderDocument(script.folder.value_or(zorlan::homeDirectory()));
    if (createSpaces) {
        window.spaces = *createSpaces;
    } else {
        // The desktop shown now on the display under the window's centre (the first display as a last resort).
        const auto screens = mac_.screens().screens();
        const double top = screens.empty() ? 0 : screens.front()->frame.maxY();
        // Script bounds run down from the top of the first display, screen frames run upwards, so
        // y is flipped. With a top of 1000, the frame x 100, y 80, width 800, height 520 has its
        // centre at 500 and 1000 - 340 = 660.
        const Point centre{script.frame.midX(), top - script.frame.midY()};
        for (const auto& screen : screens) {
            const auto id = screenNumber(*screen);
            if (!id) continue;
            // The first display with a number fills the empty list as a fallback; a later one that
            // contains the centre replaces it and ends the loop.
            if (screen->frame.contains(centre) || window.spaces.empty()) window.spaces = {mac_.display(*id).currentSpace};
            if (screen->frame.contains(centre)) break;
        }
    }
    {
        std::lock_guard lock(mutex_);
        targets_[number] = script.folder.value_or("home");
    }

    // Finder makes the window its front one and comes forward itself ("set index … to 1", "activate").
    auto show = [weak = weak_from_this(), window, pid = *pid] {
        auto self = weak.lock();
        if (!self) return;
        // The window is added first, as the next call looks up its element by number.
        self->mac_.addWindow(window);
        self->mac_.accessibility().setAttributeValue(self->mac_.windowElement(window.number), "AXMain", true);
        self->mac_.setFrontmostApplication(pid);
    };
    // Without a current main executor there is nothing to wait on, so the window shows at once
    // whatever the delay.
    if (createDelay > 0 && zorlan::MainExecutor::hasCurrent())
        zorlan::MainExecutor::current().schedule(createDelay, show);
    else
        show();

    AppleScriptOutcome outcome;
    outcome.result = createResult ? *createResult : AEDescriptor::int32(static_cast<std::int32_t>(number));
    return outcome;
}

// The first address decides the folder, and the call does nothing if that one cannot be parsed.
// Later addresses only add to the selection, and those that cannot be parsed are passed over.
void SimulatedFinder::reveal(const std::vector<std::string>& urls) {
    const auto pid = finderProcess();
    if (!pid || urls.empty()) return;
    const auto first = zorlan::FileUrl::parse(urls.front());
    if (!first) return;
    const zorlan::FileUrl folder = first->standardized().deletingLastPathComponent();
    const std::optional<Value> document = folderDocument(folder.path());

    // The items of that folder, as Finder's selection reads them: a folder's path ends with "/".
    std::vector<SimFinderItem> selection;
    for (const std::string& text : urls) {
        const auto url = zorlan::FileUrl::parse(text);
        if (!url) continue;
        const zorlan::FileUrl item = url->standardized();
        // One window shows one folder, so items from elsewhere are left out: for /a/x, /b/y and
        // /a/z the selection is x and z.
        if (item.deletingLastPathComponent() != folder) continue;
        // The root's path already is "/", so it gets no second slash.
        selection.push_back({item.path() + (item.isDirectory() && item.path() != "/" ? "/" : ""), true});
    }

    const SimWorldSnapshot world = mac_.worldSnapshot();
    std::optional<std::uint32_t> shown;
    for (const SimWorldWindow& window : world.windows)  // front to back: the front one of several
        if (window.ownerPID == *pid && mac_.window(window.number).document == document) {
            shown = window.number;
            break;
        }
    if (shown) {
        const AXUIElement element = mac_.windowElement(*shown);
        mac_.accessibility().setAttributeValue(element, "AXMinimized", false);
        // The system shows the desktop of the window that comes forward.
        const auto spaces = mac_.spacesOf(*shown);
        // Only a window on exactly one desktop tells which one to switch to; with none or several,
        // the display keeps its current desktop.
        if (spaces.size() == 1) {
            const std::uint32_t display = mac_.space(spaces.front()).displayID;
            if (mac_.display(display).currentSpace != spaces.front()) mac_.setCurrentSpace(display, spaces.front());
        }
    } else if (!world.displays.empty()) {
        const SimDisplay& main = world.displays.front();
        const Rect visible = main.visibleFrame;
        const double top = main.frame.maxY();  // the first display's top: window-server y runs down from it
        SimWindow window;
        std::uint32_t number = firstWindowNumber;
        // Counts up from firstWindowNumber to the first number that no window in the snapshot has.
        while (std::any_of(world.windows.begin(), world.windows.end(),
                           [&](const SimWorldWindow& each) { return each.number == number; }))
            ++number;
        window.number = number;
        window.ownerPID = *pid;
        // The window is at most 920 by 560 and shrinks to leave 20 points free on each side: a
        // visible width of 800 gives 760.
        const double width = std::min(920.0, visible.width - 40), height = std::min(560.0, visible.height - 40);
        // Centred in the visible frame, with y flipped. For a visible frame from 0 to 1440 across
        // and 0 to 875 up on a display 900 high, x is 720 - 460 = 260 and y is 900 - 437.5 - 280 =
        // 182.5.
        window.frame = Rect{visible.midX() - width / 2, top - visible.midY() - height / 2, width, height};
        window.title = folder.path() == "/" ? "/" : folder.lastPathComponent();
        window.document = document;
        window.spaces = {main.currentSpace};
        mac_.addWindow(window);
        mac_.addCloseButton(number);
        {
            std::lock_guard lock(mutex_);
            targets_[number] = folder.path();
        }
        shown = number;
    }
    // The selection is set even when there is no display to open a window on; in that case Finder
    // does not come forward.
    mac_.simulatedFinderSelection().setSelection(std::move(selection));
    if (!shown) return;
    mac_.accessibility().setAttributeValue(mac_.windowElement(*shown), "AXMain", true);
    mac_.setFrontmostApplication(*pid);
}

AppleScriptOutcome SimulatedFinder::retarget(const Script& script) {
    const auto pid = finderProcess();
    if (!pid) return failure(procNotFound);
    try {
        // An unknown window and one of another process give the same error, so a script can only
        // point Finder's own windows.
        if (mac_.window(script.window).ownerPID != *pid) return failure(noSuchObject);
    } catch (const std::out_of_range&) {
        return failure(noSuchObject);
    }
    mac_.window(script.window).title = zorlan::lastPathComponent(*script.folder);
    mac_.window(script.window).document = folderDocument(*script.folder);
    {
        std::lock_guard lock(mutex_);
        targets_[script.window] = *script.folder;
    }
    AppleScriptOutcome outcome;
    // The default answer adds a slash to the path from the script: /Users/a is answered as
    // /Users/a/.
    outcome.result = retargetResult ? *retargetResult : AEDescriptor::text(*script.folder + "/");
    return outcome;
}

AppleScript& SimulatedMac::appleScript() {
    return simulatedFinder();
}

SimulatedFinder& SimulatedMac::simulatedFinder() {
    // Made on first use and owned by a shared_ptr, which create() needs for its weak reference.
    std::lock_guard lock(mutex_);
    if (!finder_) finder_ = std::make_shared<SimulatedFinder>(*this);
    return *finder_;
}

}  // namespace mac
