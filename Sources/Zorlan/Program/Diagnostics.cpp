/*
 * Gathers one JSON object about displays, processes, preferences and windows, then writes it as
 * text. The window lists supply numbers, process ids and frames, and the accessibility reader
 * supplies kinds and states. The two are joined by window number, while process ids decide whether
 * a window belongs to a supported application, to Word or to this program. Printing goes through
 * one rendering step that finishes before anything reaches the output, so a failure leaves no
 * partial JSON. Nothing is kept between calls.
 */
#include "Zorlan/Program/Diagnostics.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <ostream>
#include <set>
#include <vector>

#include <nlohmann/json.hpp>

#include "MacPlatform/ScreenCapture.hpp"
#include "MacPlatform/Screens.hpp"
#include "MacPlatform/System.hpp"
#include "MacPlatform/Workspace.hpp"
#include "Zorlan/Program/ProgramInfo.hpp"
#include "Zorlan/Windows/OfficeWindowService.hpp"
#include "ZorlanCore/OfficeDocumentProvider.hpp"
#include "ZorlanCore/PanelGeometry.hpp"
#include "ZorlanCore/WorkspacePreferences.hpp"
#include "ZorlanCore/ZorlanExtension.hpp"
#include "ZorlanFoundation/Text.hpp"
#include "ZorlanFoundation/UserDefaults.hpp"
#include "ZorlanSpaces/DesktopShim.hpp"
#include "ZorlanWindowPlatform/Panel/SpaceTransferService.hpp"
#include "ZorlanWindowPlatform/Panel/WindowCatalog.hpp"

namespace zorlan::Diagnostics {

namespace {

using nlohmann::json;

constexpr std::string_view wordBundleID = "com.microsoft.Word";
// Least side, inclusive, of a window that may count as a document: 100 by 100 passes, 99 by 800
// does not.
constexpr double eligibleSide = 100;

json rectJSON(const Rect& rect) {
    return {{"x", rect.minX()}, {"y", rect.minY()}, {"width", rect.width}, {"height", rect.height}};
}

// Empty when the application is not running. Several copies of one application each add their own
// process id, so later tests ask for membership rather than equality.
std::set<std::int32_t> processesOf(mac::Workspace& workspace, const std::string& bundleID) {
    std::set<std::int32_t> pids;
    for (const auto& application : workspace.runningApplications(bundleID))
        if (application) pids.insert(application->processIdentifier());
    return pids;
}

// The path of the first number that is not finite, none when all are.
std::optional<std::string> nonFiniteNumber(const json& value, const std::string& path) {
    // The path is empty only for the root value, so a bare non-finite number is reported as "/"
    // rather than as empty text.
    if (value.is_number_float() && !std::isfinite(value.get<double>())) return path.empty() ? "/" : path;
    if (value.is_object()) {
        // Searches depth first and stops at the first hit. For {"screens": [{"frame": {"x":
        // NaN}}]} the path grows through "/screens", "/screens/0" and "/screens/0/frame" to
        // "/screens/0/frame/x".
        for (const auto& [key, member] : value.items())
            if (auto found = nonFiniteNumber(member, path + "/" + key)) return found;
    } else if (value.is_array()) {
        for (std::size_t index = 0; index < value.size(); ++index)
            if (auto found = nonFiniteNumber(value[index], path + "/" + std::to_string(index))) return found;
    }
    return std::nullopt;
}

}  // namespace

// Reads the sources first, builds the lookup tables from them, then walks the window lists to fill
// the arrays. The tables must be complete before the walk, because the lambdas capture them by
// reference and look windows up in them.
nlohmann::json snapshot(const UserDefaults& defaults) {
    auto& system = mac::System::current();
    auto& workspace = system.workspace();

    // 1. The reader, the first panel's preferences and the windows on screen.
    OfficeWindowService service;
    const WorkspacePreferences preferences(defaults);
    const ExtensionPreferences extensions(defaults);
    const auto onScreen = WindowCatalog::windows(true);

    // 2, 3. This program's processes and Word's.
    std::string ownBundleID = workspace.ownBundleIdentifier();
    // Falls back twice when the workspace gives an empty identifier: to the program's own Info
    // value, then to a literal. The result selects the panel windows below and also the process
    // list.
    if (ownBundleID.empty()) ownBundleID = ProgramInfo::text(ProgramInfo::bundleIdentifierKey).value_or("com.zorlan.app");
    const auto ownPIDs = processesOf(workspace, ownBundleID);
    const auto wordPIDs = processesOf(workspace, std::string(wordBundleID));

    // 4. The kinds each process could show, in the providers' order (Preview serves two).
    std::map<std::int32_t, std::vector<std::string>> possibleKinds;
    std::vector<OfficeKind> supportedKinds;
    for (const auto& provider : OfficeDocumentProvider::supported()) {
        // Recorded before the bundle test, so a kind without a bundle identifier is still asked of
        // the reader and only its process lookup is skipped.
        supportedKinds.push_back(provider.kind);
        const std::string bundle(bundleID(provider.kind));
        if (bundle.empty()) continue;
        // Appends rather than assigns, so a process that serves two kinds ends with both in its
        // list, in provider order.
        for (const auto& application : workspace.runningApplications(bundle))
            if (application)
                possibleKinds[application->processIdentifier()].emplace_back(toString(provider.kind));
    }

    // 5. The kind of each window the reader recognises; the first record of a window number wins.
    const auto records = service.records(supportedKinds);
    std::map<std::uint32_t, std::string> windowKinds;
    for (const auto& record : records) {
        // Zero stands for no window number. Such records are left out of the map, since they would
        // all share the key 0, but they stay in the records used for Word below.
        const std::uint32_t number = VRNAXWindowID(record.element);
        if (number != 0) windowKinds.emplace(number, std::string(toString(record.kind)));
    }

    // 6, 7. All windows, and which of them could be documents.
    const auto all = WindowCatalog::windows(false);
    // The two window lists are taken at different moments. A window that opens in between is in
    // the full list but not in this set, so it is reported with onScreen false.
    std::set<std::uint32_t> onScreenNumbers;
    for (const auto& window : onScreen) onScreenNumbers.insert(window.id);
    // Must hold before supportedEntry is called for a window: the at() there throws for a process
    // id that is not in possibleKinds.
    const auto eligible = [&](const CatalogWindow& window) {
        return possibleKinds.contains(window.pid) && window.layer == 0 && window.frame.width >= eligibleSide &&
               window.frame.height >= eligibleSide;
    };
    const auto supportedEntry = [&](const CatalogWindow& window) {
        // An unrecognised window keeps its entry with an empty kind. Its possibleKinds still tell
        // which kinds its process could have shown.
        const auto kind = windowKinds.find(window.id);
        return json{{"id", window.id},
                    {"kind", kind == windowKinds.end() ? std::string() : kind->second},
                    {"possibleKinds", possibleKinds.at(window.pid)},
                    {"frame", rectJSON(window.frame)}};
    };
    const auto spacesOf = [](std::uint32_t number) {
        return json{{"windowID", number}, {"spaces", SpaceTransferService::spaces(number)}};
    };
    const auto wordEntry = [](const CatalogWindow& window) {
        return json{{"id", window.id}, {"frame", rectJSON(window.frame)}};
    };

    json visibleSupported = json::array();
    for (const auto& window : onScreen)
        if (eligible(window)) visibleSupported.push_back(supportedEntry(window));
    json supported = json::array();
    json panelSpaces = json::array();
    json panelWindows = json::array();
    json wordWindowSpaces = json::array();
    json allWordWindows = json::array();
    // One pass sorts each window into the groups it fits. The tests are independent, so a Word
    // document window can land in both the supported list and the Word lists.
    for (const auto& window : all) {
        const bool shown = onScreenNumbers.contains(window.id);
        if (eligible(window)) {
            auto entry = supportedEntry(window);
            entry["spaces"] = SpaceTransferService::spaces(window.id);
            entry["onScreen"] = shown;
            supported.push_back(std::move(entry));
        }
        // Own windows are taken at any layer. The width limit applies to the desktop list alone: a
        // window 300 wide and 40 high enters both arrays, one 80 wide enters panelWindows only.
        if (ownPIDs.contains(window.pid)) {
            if (window.frame.width >= eligibleSide) panelSpaces.push_back(spacesOf(window.id));
            panelWindows.push_back({{"id", window.id}, {"frame", rectJSON(window.frame)}, {"onScreen", shown}});
        }
        // Small Word windows on layer 0 stay visible in allWordWindows, while the desktop list
        // takes only those with both sides at least 100.
        if (wordPIDs.contains(window.pid) && window.layer == 0) {
            if (window.frame.width >= eligibleSide && window.frame.height >= eligibleSide)
                wordWindowSpaces.push_back(spacesOf(window.id));
            allWordWindows.push_back(wordEntry(window));
        }
    }
    // Same test as allWordWindows but over the on-screen list, so the difference between the two
    // arrays shows Word's windows that are off screen.
    json wordWindows = json::array();
    for (const auto& window : onScreen)
        if (wordPIDs.contains(window.pid) && window.layer == 0) wordWindows.push_back(wordEntry(window));
    // Taken from the accessibility records instead of the window list, so it is a second view of
    // Word with states the other arrays lack.
    json wordAccessibility = json::array();
    for (const auto& record : records)
        if (record.kind == OfficeKind::word)
            wordAccessibility.push_back({{"frame", rectJSON(record.frame)},
                                         {"minimized", record.minimized},
                                         {"fullScreen", record.fullScreen},
                                         {"hasSheet", record.hasSheet}});

    json processes = json::array();
    for (const auto& application : workspace.runningApplications()) {
        if (!application) continue;
        const auto name = application->localizedName();
        const auto bundle = application->bundleIdentifier();
        const bool named = name && lowercased(*name).find("zorlan") != std::string::npos;
        // Wider than ownPIDs: a process also counts when its name contains "zorlan" in any letter
        // case. A missing bundle identifier compares unequal to the text, so an unnamed process
        // without one is skipped.
        if (!named && bundle != ownBundleID) continue;
        processes.push_back({{"pid", application->processIdentifier()},
                             {"bundleID", bundle.value_or("")},
                             {"name", name.value_or("")}});
    }

    const auto screens = system.screens().screens();
    // Quartz measures y downwards from the top of the primary display, AppKit upwards from its
    // bottom, so converting a frame on any screen needs the primary's top edge. It is 0 when there
    // is no first screen.
    const double primaryTop = screens.empty() || !screens.front() ? 0 : screens.front()->frame.maxY();
    json screenEntries = json::array();
    for (const auto& screen : screens) {
        if (!screen) continue;
        // Computed from the preferences for each screen, so the panel frame is where a panel would
        // go, whether or not one is there.
        const WorkspaceLayout layout(screen->visibleFrame, preferences.panelFraction(), preferences.panelEdge, true);
        screenEntries.push_back({{"name", screen->localizedName},
                                 {"frame", rectJSON(screen->frame)},
                                 {"visibleFrame", rectJSON(screen->visibleFrame)},
                                 {"panel", rectJSON(layout.panel)},
                                 {"wordTargetQuartz", rectJSON(WorkspaceLayout::quartzFrame(layout.workArea, primaryTop))}});
    }

    std::vector<std::string> disabled;
    for (const auto& group : preferences.disabledGroups()) disabled.push_back(group.rawValue());
    // Sorted so that the same set of groups gives the same text. The group order below is not
    // sorted, because there the sequence is the value.
    std::sort(disabled.begin(), disabled.end());
    std::vector<std::string> order;
    for (const auto& group : preferences.groupOrder()) order.push_back(group.rawValue());

    std::string frontmost;
    // Stays empty both when no application is in front and when the front one has no bundle
    // identifier.
    if (const auto application = workspace.frontmostApplication())
        frontmost = application->bundleIdentifier().value_or("");

    return json{
        {"system", system.processInfo().operatingSystemVersionString()},
        {"accessibilityAllowed", service.isTrusted()},
        {"captureAllowed", system.screenCapture().preflightAccess()},
        {"frontmostBundleID", frontmost},
        {"zorlanProcesses", std::move(processes)},
        {"screens", std::move(screenEntries)},
        {"panelEdge", std::string(toString(preferences.panelEdge))},
        {"panelFraction", preferences.panelFraction()},
        {"cardDisplayMode", std::string(toString(preferences.cardDisplayMode))},
        {"disabledGroups", std::move(disabled)},
        {"documentGroupOrder", std::move(order)},
        {"enabledExtensions", std::vector<std::string>(extensions.enabledIDs.begin(), extensions.enabledIDs.end())},
        {"spaceTransferAvailable", VRNSpacesAvailable()},
        {"visibleSupportedWindows", std::move(visibleSupported)},
        {"supportedWindows", std::move(supported)},
        {"panelSpaces", std::move(panelSpaces)},
        {"panelWindows", std::move(panelWindows)},
        {"wordWindowSpaces", std::move(wordWindowSpaces)},
        {"wordWindows", std::move(wordWindows)},
        {"allWordWindows", std::move(allWordWindows)},
        {"wordAccessibilityWindows", std::move(wordAccessibility)},
    };
}

std::expected<std::string, std::string> render(const nlohmann::json& snapshot) {
    // Has to come before dump, which would write NaN or infinity as null without an error.
    if (const auto path = nonFiniteNumber(snapshot, ""))
        return std::unexpected("a number is not finite at " + *path);
    try {
        // With its default error handler dump throws on text that is not UTF-8, and the catch
        // turns that into the error value.
        return snapshot.dump(2) + "\n";  // nlohmann::json keeps every object's keys sorted
    } catch (const nlohmann::json::exception& error) {
        return std::unexpected(std::string(error.what()));
    }
}

int print(const nlohmann::json& snapshot, std::ostream& out, std::ostream& err) {
    // The whole text exists before either stream is touched, which is what keeps `out` empty on
    // failure.
    const auto text = render(snapshot);
    if (!text) {
        err << "zorlan: cannot write the diagnostics snapshot: " << text.error() << "\n";
        return 1;
    }
    out << *text << std::flush;
    return 0;
}

int printSnapshot(std::ostream& out, std::ostream& err) {
    return print(snapshot(UserDefaults::standard()), out, err);
}

}  // namespace zorlan::Diagnostics
