/*
 * Builds a plain-text report of the displays, their desktops and the windows on them. It first
 * collects a row per window from the window catalog, the private desktop functions and
 * Accessibility, then uses those rows to find which application owns each full-screen space. Namer
 * combines these owners with the display list and turns space ids into words, which both the
 * display section and the window section use. Data that cannot be read is mostly shown as unknown
 * or left at a default, so one silent application does not stop the report.
 */
#include "Zorlan/Program/DesktopReport.hpp"

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <vector>

#include "MacPlatform/PrivateSpaces.hpp"
#include "MacPlatform/System.hpp"
#include "ZorlanSpaces/DesktopShim.hpp"
#include "ZorlanWindowPlatform/Panel/WindowCatalog.hpp"

namespace zorlan {

namespace {

// One display of the managed-display list, with the number a person would use for it.
struct DisplayDesktops {
    std::string name;                       // "display 1 (main)"; empty when one list serves all screens
    std::string screenName;                 // the screen's own name, when it is known
    std::vector<std::uint64_t> desktops;    // user desktops, in the order the window server keeps them
    std::vector<std::uint64_t> fullScreen;  // full-screen spaces
    std::vector<std::uint64_t> other;       // spaces of any other kind
    // Empty when the entry has no current space or its id cannot be read; the report then leaves
    // out what the display is showing.
    std::optional<std::uint64_t> current;
};

// Tries the two keys in order. A key that is missing or whose value is not a usable number leads
// on to the next, and a space with neither has no id.
std::optional<std::uint64_t> spaceIDOf(const mac::Value& space) {
    const mac::Dictionary* dictionary = space.asDictionary();
    if (!dictionary) return std::nullopt;
    for (const char* key : {"ManagedSpaceID", "id64"})
        if (const auto* value = dictionary->find(key))
            if (const auto id = value->uint64Value()) return id;
    return std::nullopt;
}

// The screen a managed-display entry names: the primary one for "Main", else the one whose display UUID matches.
std::optional<std::size_t> screenIndexFor(const std::string& identifier, const std::vector<mac::ScreenRef>& screens) {
    // Must come before the "Main" case, which answers index 0 without looking and would otherwise
    // point past an empty list.
    if (screens.empty()) return std::nullopt;
    if (identifier == "Main") return 0;
    for (std::size_t i = 0; i < screens.size(); ++i) {
        const auto number = mac::screenNumber(*screens[i]);
        if (!number) continue;
        const auto uuid = mac::System::current().screens().displayUUID(*number);
        if (uuid && uuid->uuidString() == identifier) return i;
    }
    return std::nullopt;
}

// The result is empty when the list cannot be read, and the report says so. Entries that are not
// dictionaries are skipped.
std::vector<DisplayDesktops> readDisplays() {
    std::vector<DisplayDesktops> result;
    const auto list = VRNManagedDisplays();
    if (!list) return result;
    const auto screens = mac::System::current().screens().screens();
    for (const mac::Value& entry : *list) {
        const mac::Dictionary* display = entry.asDictionary();
        if (!display) continue;
        DisplayDesktops desktops;
        const std::string* identifier = display->string("Display Identifier");
        const auto screen = identifier ? screenIndexFor(*identifier, screens) : std::nullopt;
        if (screen) {
            // Screens are counted from 1 for the reader, so index 0 becomes "display 1 (main)" and
            // index 1 becomes "display 2".
            desktops.name = "display " + std::to_string(*screen + 1) + (*screen == 0 ? " (main)" : "");
            desktops.screenName = screens[*screen]->localizedName;
        } else {
            // No screen matches, so the raw identifier is shown, or a question mark when the entry
            // has none.
            desktops.name = "display " + (identifier ? *identifier : std::string("?"));
        }
        if (const mac::Dictionary* current = display->dictionary("Current Space"))
            desktops.current = spaceIDOf(mac::Value(*current));
        if (const mac::Array* spaces = display->array("Spaces")) {
            for (const mac::Value& space : *spaces) {
                const auto id = spaceIDOf(space);
                // A space without an id is dropped before it reaches a list, so it does not take
                // up a desktop number.
                if (!id) continue;
                const std::int64_t type = VRNSpaceType(*id);
                auto& bucket = type == mac::kSpaceTypeUser         ? desktops.desktops
                               : type == mac::kSpaceTypeFullScreen ? desktops.fullScreen
                                                                   : desktops.other;
                // Appending preserves the order of the list, and Namer derives desktop numbers
                // from these positions.
                bucket.push_back(*id);
            }
        }
        result.push_back(std::move(desktops));
    }
    // One list for every screen: its spaces span all displays, so naming one would mislead.
    if (result.size() == 1) result.front().name.clear();
    return result;
}

// The flag separates two kinds of empty result: a window that is on no desktop, and one whose
// desktops could not be read.
std::vector<std::uint64_t> spacesOf(std::uint32_t windowID, bool& readable) {
    std::vector<std::uint64_t> result;
    const auto list = VRNWindowSpaces(windowID);
    readable = list.has_value();
    if (!list) return result;
    for (const mac::Value& space : *list)
        if (const auto id = space.uint64Value()) result.push_back(*id);
    return result;
}

// Prefers the localized name, then the bundle identifier, then the process number; empty names are
// passed over, so the column is not blank.
std::string applicationName(std::int32_t pid) {
    const auto application = mac::System::current().workspace().runningApplication(pid);
    if (application) {
        if (auto name = application->localizedName(); name && !name->empty()) return *name;
        if (auto bundle = application->bundleIdentifier(); bundle && !bundle->empty()) return *bundle;
    }
    return "pid " + std::to_string(pid);
}

bool applicationHidden(std::int32_t pid) {
    const auto application = mac::System::current().workspace().runningApplication(pid);
    return application && application->isHidden();
}

// An application that does not answer holds the report up this long per request, not the system's six seconds.
constexpr float applicationTimeout = 0.25f;
// Kept shorter because it applies to each request for each window: ten windows that answer neither
// of their two flags would hold the report up for about 3 seconds (10 × 2 × 0.15).
constexpr float windowTimeout = 0.15f;

// The defaults also stand for windows that Accessibility does not report, so a missing answer
// reads as neither minimised nor full screen.
struct WindowState {
    bool minimised = false;
    bool fullScreen = false;
};

// What Accessibility says of each window of the application, by window number; empty when it cannot be read.
std::map<std::uint32_t, WindowState> accessibilityStates(std::int32_t pid) {
    std::map<std::uint32_t, WindowState> result;
    auto& accessibility = mac::System::current().accessibility();
    mac::Value windows;
    const auto application = mac::Accessibility::createApplication(pid);
    // Set before the first request, since the list of windows is itself a question the application
    // may leave unanswered.
    accessibility.setMessagingTimeout(application, applicationTimeout);
    if (accessibility.copyAttributeValue(application, "AXWindows", &windows) != mac::AXError::success) return result;
    const mac::Array* elements = windows.asArray();
    if (!elements) return result;
    for (const mac::Value& value : *elements) {
        const mac::AXUIElement* element = value.asElement();
        if (!element) continue;
        // Each window is an element of its own and needs its own limit before its attributes are
        // read.
        accessibility.setMessagingTimeout(*element, windowTimeout);
        const std::uint32_t number = VRNAXWindowID(*element);
        // Zero means that no window number was found, and without one the state could not be
        // matched to a catalog window.
        if (number == 0) continue;
        // An attribute that fails, is missing or is not a boolean counts as false.
        const auto flag = [&](std::string_view attribute) {
            mac::Value answer;
            if (accessibility.copyAttributeValue(*element, attribute, &answer) != mac::AXError::success) return false;
            const bool* on = answer.asBool();
            return on && *on;
        };
        result[number] = WindowState{flag("AXMinimized"), flag("AXFullScreen")};
    }
    return result;
}

// Relies on desktops being numbered from 1 without gaps, as Namer numbers them: a count of 3 gives
// "desktops 1-3".
std::string rangeOfDesktops(std::size_t count) {
    if (count == 0) return "no desktops";
    if (count == 1) return "desktop 1";
    return "desktops 1-" + std::to_string(count);
}

// Owns the display list and the owners of full-screen spaces, so names can be asked for after the
// sources they were built from are gone.
class Namer {
public:
    Namer(std::vector<DisplayDesktops> displays, std::map<std::uint64_t, std::string> fullScreenOwners)
        : displays_(std::move(displays)), owners_(std::move(fullScreenOwners)) {}

    const std::vector<DisplayDesktops>& displays() const { return displays_; }

    // "display 1 (main), desktop 2"; the space's id only where no display lists it.
    std::string name(std::uint64_t space) const {
        // The first display that lists the space decides. Its prefix is left off when its name was
        // cleared because one list serves all screens.
        for (const auto& display : displays_) {
            if (auto local = nameOn(display, space))
                return display.name.empty() ? *local : display.name + ", " + *local;
        }
        return "unknown desktop " + std::to_string(space);
    }

    // The name within one display, without the display's own name; empty when this display does
    // not list the space, which lets name move on to the next.
    std::optional<std::string> nameOn(const DisplayDesktops& display, std::uint64_t space) const {
        // The number is the position in the list, not the id: with desktops 4 and 9, space 9 is
        // "desktop 2".
        for (std::size_t i = 0; i < display.desktops.size(); ++i)
            if (display.desktops[i] == space) return "desktop " + std::to_string(i + 1);
        for (const std::uint64_t id : display.fullScreen) {
            if (id != space) continue;
            const auto owner = owners_.find(space);
            // A full-screen space on which no catalog window was found has no known owner and is
            // named without one.
            return owner == owners_.end() ? std::string("full screen") : "full screen (" + owner->second + ")";
        }
        for (const std::uint64_t id : display.other)
            if (id == space) return "other space " + std::to_string(space);
        return std::nullopt;
    }

private:
    std::vector<DisplayDesktops> displays_;
    std::map<std::uint64_t, std::string> owners_;
};

}  // namespace

// Gathers the rows, derives the owners, and writes text last, because the name of a full-screen
// space in the first section can depend on a window that appears far down the list.
std::string desktopReport() {
    const auto windows = WindowCatalog::windows(false);

    // Read everything first: a full-screen space is named after the application whose window fills it.
    struct Row {
        // Points into the catalog result above, which must stay alive and unchanged until the last
        // row is written.
        const CatalogWindow* window;
        std::string application;
        std::vector<std::uint64_t> spaces;
        bool spacesReadable = false;
        WindowState state;
        bool hidden = false;
    };
    std::vector<Row> rows;
    // Accessibility is asked once per process and the answer shared by its windows, so a slow
    // application costs its timeouts once rather than for each window.
    std::map<std::int32_t, std::map<std::uint32_t, WindowState>> statesByPID;
    for (const auto& window : windows) {
        Row row{&window, applicationName(window.pid), {}, false, {}, applicationHidden(window.pid)};
        row.spaces = spacesOf(window.id, row.spacesReadable);
        auto states = statesByPID.find(window.pid);
        if (states == statesByPID.end())
            states = statesByPID.emplace(window.pid, accessibilityStates(window.pid)).first;
        // A window missing from the answer keeps the default state.
        if (const auto found = states->second.find(window.id); found != states->second.end()) row.state = found->second;
        rows.push_back(std::move(row));
    }
    std::map<std::uint64_t, std::string> owners;
    // When several applications have windows on one full-screen space, the first row that lists it
    // gives the name, because emplace leaves an existing entry alone.
    for (const auto& row : rows)
        for (const std::uint64_t space : row.spaces)
            if (VRNSpaceType(space) == mac::kSpaceTypeFullScreen) owners.emplace(space, row.application);
    const Namer namer(readDisplays(), std::move(owners));

    std::string text = "Desktop functions: ";
    text += VRNSpacesAvailable() ? "available\n" : "unavailable\n";
    text += "Displays:\n";
    if (namer.displays().empty()) text += "  (the desktop list cannot be read)\n";
    for (const auto& display : namer.displays()) {
        // An empty name is the mark readDisplays leaves when a single list covers the screens.
        text += "  " + (display.name.empty() ? std::string("all displays") : display.name);
        if (!display.screenName.empty()) text += " \"" + display.screenName + "\"";
        text += ": " + rangeOfDesktops(display.desktops.size());
        if (!display.fullScreen.empty()) text += ", " + std::to_string(display.fullScreen.size()) + " full screen";
        if (display.current) {
            // The display is already named at the start of this line, so the short form is enough;
            // a current space that the display does not list is shown by its id.
            const auto shown = namer.nameOn(display, *display.current);
            text += "; showing " + shown.value_or("unknown desktop " + std::to_string(*display.current));
        }
        text += "\n";
    }

    text += "Windows, front to back (number, application, title, where, frame):\n";
    for (const auto& row : rows) {
        const CatalogWindow& window = *row.window;
        std::string where;
        // When reading failed, the row has no spaces, so the loop below adds nothing, and this
        // text keeps the row from being reported as on no desktop.
        if (!row.spacesReadable) where = "desktops unknown";
        // A window on several desktops names each of them, as in "desktop 1 and desktop 2".
        for (const std::uint64_t space : row.spaces) where += (where.empty() ? "" : " and ") + namer.name(space);
        if (where.empty()) where = "no desktop";

        char frame[96];
        // The coordinates are rounded to whole numbers, and snprintf cuts the text at the buffer's
        // end rather than writing past it.
        std::snprintf(frame, sizeof frame, "%.0f,%.0f %.0fx%.0f", window.frame.x, window.frame.y, window.frame.width,
                      window.frame.height);
        std::vector<std::string> marks;
        if (row.state.minimised) marks.emplace_back("minimised");
        if (row.hidden) marks.emplace_back("hidden");
        // The check for an empty list is needed because all_of is true for no elements, which
        // would mark a window without known desktops as full screen.
        const bool onFullScreenSpace =
            !row.spaces.empty() && std::all_of(row.spaces.begin(), row.spaces.end(), [](std::uint64_t space) {
                return VRNSpaceType(space) == mac::kSpaceTypeFullScreen;
            });
        // Either source is enough: Accessibility may give no answer while the window's spaces
        // still show it, or the other way round.
        if (row.state.fullScreen || onFullScreenSpace) marks.emplace_back("full screen");

        text += "  " + std::to_string(window.id) + "  " + row.application + "  \"" + window.title + "\"  " + where +
                "  " + frame;
        // The first mark opens the bracket and later ones follow a comma, giving "[minimised,
        // hidden]"; a row without marks gets no bracket.
        for (std::size_t i = 0; i < marks.size(); ++i) text += (i == 0 ? "  [" : ", ") + marks[i];
        if (!marks.empty()) text += "]";
        text += "\n";
    }
    return text;
}

}  // namespace zorlan
