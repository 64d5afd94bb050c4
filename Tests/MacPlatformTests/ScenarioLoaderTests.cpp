/*
 * Tests the loader that turns JSON text into a simulated Mac with displays, desktops,
 * applications, windows and installed bundles. A test passes text or a file to the loader and then
 * asks the simulation's own services what they now hold. Good scenarios are checked for values,
 * defaults and follow-up behaviour such as reopening a document; bad ones for the exact message
 * and for a world left empty. Loading checks the whole text against itself before it builds, so a
 * faulty scenario leaves nothing behind. Conflicts with things already in the simulation surface
 * during building and come back as errors too.
 */
#include "MacPlatform/Simulated/ScenarioLoader.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "MacPlatform/Simulated/SimulatedAppleEvents.hpp"
#include "MacPlatform/Simulated/SimulatedLaunchServices.hpp"
#include "MacPlatform/Simulated/SimulatedWorldSnapshot.hpp"
#include "Support/FileTestSupport.hpp"
#include "ZorlanFoundation/FileUrl.hpp"
#include "ZorlanFoundation/MainExecutor.hpp"
#include "ZorlanFoundation/Resources.hpp"

namespace mac {
namespace {

// Worked out once, while the globals are initialised, from the folder that holds the program's
// resources.
const std::string demoPath = (zorlan::resourceFolder() / "Scenarios" / "demo.json").string();

// Reads the bytes unchanged. If the file cannot be opened the result is empty, which is not valid
// JSON, so the tests stop at their check of the load result.
std::string demoText() {
    std::ifstream file(demoPath, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

TEST(ScenarioLoaderTest, LoadsTheDemoScenario) {
    // Declared before the simulation, so it is destroyed after it and is there for as long as the
    // simulation may have work waiting.
    zorlan::ManualExecutor executor;
    SimulatedMac sim;
    // The last argument is the home folder that a leading "~/" in a document becomes. A fixed one
    // keeps the expected paths the same on whatever machine runs the test.
    const auto loaded = loadScenario(sim, demoText(), {}, "/home/demo");
    // An assertion, because the lookups below go by ids that exist only after a successful load.
    ASSERT_TRUE(loaded) << loaded.error().message;

    EXPECT_EQ(sim.screens().screens().size(), 2u);
    EXPECT_EQ(sim.display(2).currentSpace, 201u);
    EXPECT_EQ(sim.space(104).type, kSpaceTypeFullScreen);
    EXPECT_EQ(sim.workspace().runningApplications().size(), 5u);  // Finder, as on every Mac, and four others
    EXPECT_EQ(sim.workspace().runningApplications("com.apple.finder").size(), 1u);
    EXPECT_EQ(sim.workspace().frontmostApplication()->bundleIdentifier(), "com.microsoft.Word");
    // Applications show the pictures drawn for the demo (SimulatedIconsTests looks at every one).
    EXPECT_EQ(std::filesystem::path(sim.launchServices().iconForFile("/Applications/Microsoft Word.app")->iconFile)
                  .filename(),
              "word.svg");
    EXPECT_EQ(sim.workspace().ownProcessIdentifier(), 999);
    EXPECT_EQ(sim.spacesOf(1002), (std::vector<std::uint64_t>{201}));
    EXPECT_TRUE(sim.window(1102).fullScreen);
    EXPECT_EQ(sim.window(1301).children.size(), 2u);  // its close button and its sheet
    // The documents are files in the home folder of whoever runs the demo.
    EXPECT_EQ(sim.window(1001).document->asUrl()->absoluteString.substr(0, 27), "file:///home/demo/Documents");
    // A document written as a plain path stays text and does not turn into a URL, and its Cyrillic
    // name comes through unchanged.
    EXPECT_EQ(*sim.window(1201).document->asString(), "/home/demo/Downloads/Презентация.pdf");
    // Its document applications are scriptable and know their windows' documents; Finder is not.
    for (const std::int32_t pid : {501, 502, 503, 504})
        EXPECT_EQ(sim.simulatedAppleEvents().application(pid).documents.size(), 2u - (pid == 504)) << pid;
    // Asking for an application that has no scripting throws; it does not answer with an empty
    // record.
    EXPECT_THROW(sim.simulatedAppleEvents().application(510), std::out_of_range);
    // Launch Services knows the applications installed, and which opens what.
    auto& launchServices = sim.launchServices();
    EXPECT_EQ(launchServices.applicationToOpenContentType(contentTypeForExtension("docx")),
              "/Applications/Microsoft Word.app");
    // Two applications open this type, and the default found above is the first of them. The list
    // shows that being the default does not hide the other one.
    EXPECT_EQ(launchServices.applicationsToOpenContentType(contentTypeForExtension("docx")),
              (std::vector<std::string>{"/Applications/Microsoft Word.app", "/System/Applications/TextEdit.app"}));
    EXPECT_EQ(launchServices.applicationToOpenContentType(contentTypeForExtension("xlsx")),
              "/Applications/Microsoft Excel.app");
    EXPECT_EQ(launchServices.applicationToOpenContentType(contentTypeForExtension("pdf")),
              "/System/Applications/Preview.app");
    EXPECT_EQ(launchServices.applicationToOpenContentType(contentTypeForExtension("txt")),
              "/System/Applications/TextEdit.app");
    EXPECT_EQ(launchServices.applicationWithBundleIdentifier("com.apple.finder"),
              "/System/Library/CoreServices/Finder.app");
    // On screen: the current desktops' windows that are not minimised.
    EXPECT_TRUE(sim.isOnScreen(1001));
    // Window 1002 is on desktop 201, the current one of display 2, as checked above. Windows of a
    // second display therefore count as on screen as well.
    EXPECT_TRUE(sim.isOnScreen(1002));
    EXPECT_FALSE(sim.isOnScreen(1101));
    EXPECT_FALSE(sim.isOnScreen(1202));
}

// A document of the demo whose window was closed opens again as on a Mac: Launch Services hands the file to the
// system's application for its type, reusing the one that runs or launching it again, and that application shows
// the file in a new window titled with its name, whose "AXDocument" is the file and which its scripting knows.
TEST(ScenarioLoaderTest, TheDemosDocumentsOpenAgainInTheirApplications) {
    // Window 1001 appears twice so that one document goes both ways: to the running application,
    // and to one that has to be launched again. Window 1201 brings in a document given as a path,
    // where 1001 has a URL.
    const struct {
        std::uint32_t window;
        std::int32_t pid;
        const char* application;
        bool quitFirst;
    } cases[] = {
        {1001, 501, "/Applications/Microsoft Word.app", false},
        {1001, 501, "/Applications/Microsoft Word.app", true},
        {1101, 502, "/Applications/Microsoft Excel.app", false},
        {1201, 503, "/System/Applications/Preview.app", true},
        {1301, 504, "/System/Applications/TextEdit.app", false},
    };
    // A new simulation is loaded for each case, since a case closes a window and may quit its
    // application.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.window) + (c.quitFirst ? ", its application quit" : ", its application running"));
        zorlan::ManualExecutor executor;
        SimulatedMac sim;
        ASSERT_TRUE(loadScenario(sim, demoText(), {}, "/home/demo"));
        // The AXDocument read further down expects success, and macOS refuses such reads to a
        // process that is not trusted for accessibility.
        sim.setAccessibilityTrusted(true);
        // This is a reference into the window's own record. The URL, title and bundle identifier
        // are therefore copied out before the window is closed and its application may quit.
        const Value& document = *sim.window(c.window).document;
        // openURLs takes URLs, so a document given as a path is turned into a file URL first.
        const std::string url = document.asUrl() ? document.asUrl()->absoluteString
                                                 : zorlan::FileUrl::fromPath(*document.asString())->absoluteString();
        const std::string title = sim.window(c.window).title;
        const std::string bundleIdentifier = *sim.application(c.pid).bundleIdentifier;
        sim.pressWindowCloseButton(c.window);
        if (c.quitFirst) sim.terminateApplication(c.pid);

        LaunchServices& launchServices = sim.launchServices();
        // The route from document to application runs through the file's extension and the content
        // type that belongs to it. Nothing here depends on the application that had the window
        // before.
        const auto application = launchServices.applicationToOpenContentType(
            contentTypeForExtension(zorlan::FileUrl::parse(url)->pathExtension()));
        ASSERT_EQ(application, c.application);
        // Two levels of optional keep two answers apart. The outer one is empty until the handler
        // has been called; the inner one is the error, empty on success. With a single level,
        // success and a handler that was not called would look alike.
        std::optional<std::optional<LaunchError>> reported;
        launchServices.openURLs({url}, *application, OpenConfiguration{false, true},
                                [&](std::optional<LaunchError> error) { reported = error; });
        // Checked before the executor moves, so the handler must have been called by the time
        // openURLs returns. The new window may take longer, which is why a second is let pass
        // before looking for it.
        ASSERT_TRUE(reported);
        EXPECT_EQ(*reported, std::nullopt);
        executor.advance(1);

        const auto running = sim.workspace().runningApplications(bundleIdentifier);
        ASSERT_EQ(running.size(), 1u);
        const std::int32_t pid = running.front()->processIdentifier();
        // A running application is reused and keeps its process id; one that had quit comes back
        // under a different id. The comparison covers both cases.
        EXPECT_EQ(pid == c.pid, !c.quitFirst);
        const SimWorldSnapshot world = sim.worldSnapshot();
        // The number of the new window is not known beforehand, so the search goes by owner and
        // title.
        const auto shown = std::find_if(world.windows.begin(), world.windows.end(), [&](const SimWorldWindow& window) {
            return window.ownerPID == pid && window.title == title;
        });
        ASSERT_NE(shown, world.windows.end());
        EXPECT_NE(shown->number, c.window);
        // The document is now a URL even for window 1201, whose scenario gave a path, because the
        // file was handed over as a URL.
        EXPECT_EQ(sim.window(shown->number).document, Value(Url{url}));
        Value read;
        // Reads the attribute the way a client of the accessibility interface would, so the
        // window's record and its outside view are both checked.
        EXPECT_EQ(sim.accessibility().copyAttributeValue(sim.windowElement(shown->number), "AXDocument", &read),
                  AXError::success);
        EXPECT_EQ(read, Value(Url{url}));
        const auto& documents = sim.simulatedAppleEvents().application(pid).documents;
        // The list of windows has to match exactly: the document belongs to the new window alone,
        // not also to the number of the closed one.
        EXPECT_TRUE(std::any_of(documents.begin(), documents.end(), [&](const SimScriptDocument& known) {
            return known.windows == std::vector<std::uint32_t>{shown->number};
        }));
    }
}

// Every key the format knows, with values that differ from the defaults, so a key that is read wrongly or not at
// all shows.
TEST(ScenarioLoaderTest, AValidScenarioBuildsTheWorldItDescribes) {
    // The executor comes before the simulation here as well, for the sake of the order in which
    // they are destroyed.
    zorlan::ManualExecutor executor;
    SimulatedMac sim;
    // The text names things before it defines them: frontmost 12 comes ahead of the applications,
    // and the windows refer to desktops 102 and 201 ahead of the displays. References must
    // therefore be resolved against the whole scenario, not while reading from top to bottom.
    // currentSpace is 102 and not the first desktop, so that it differs from the default.
    const auto loaded = loadScenario(sim, R"({
        "ownProcess": {"pid": 900, "bundleIdentifier": "com.example.own"},
        "frontmost": 12,
        "applications": [
            {"pid": 11, "bundleIdentifier": "com.example.a", "name": "A", "bundleURL": "file:///A.app/",
             "icon": "accessories-text-editor", "launchDate": 1700000123.5, "hidden": true, "answerLatency": 0.2, "listsWindowsOnAllDesktops": true,
             "windows": [{"number": 7, "title": "Doc", "frame": [-20, 30.5, 640, 480], "spaces": [102, 201],
                          "document": "file:///doc.txt", "minimized": true, "fullScreen": true, "modal": true,
                          "subrole": "AXDialog", "sheets": 2}]},
            {"pid": 12, "launchDate": 0, "windows": [{"number": 8, "document": "/plain/path", "spaces": []},
                                                     {"number": 9, "title": null}]}
        ],
        "displaysShareSpaces": true,
        "displays": [
            {"id": 3, "frame": [0, 0, 1440, 900], "visibleFrame": [0, 0, 1440, 875], "name": "Main",
             "spaces": [{"id": 101}, {"id": 102, "type": 4}], "currentSpace": 102},
            {"id": 4, "frame": [1440, 0, 800, 600], "spaces": [{"id": 201}]}
        ]
    })");
    ASSERT_TRUE(loaded) << loaded.error().description();

    EXPECT_EQ(sim.display(3).visibleFrame, (Rect{0, 0, 1440, 875}));
    EXPECT_EQ(sim.display(3).name, "Main");
    EXPECT_EQ(sim.display(3).spaces, (std::vector<std::uint64_t>{101, 102}));
    EXPECT_EQ(sim.display(3).currentSpace, 102u);
    EXPECT_EQ(sim.space(102).type, kSpaceTypeFullScreen);
    EXPECT_EQ(sim.space(101).type, kSpaceTypeUser);
    EXPECT_EQ(sim.display(4).visibleFrame, (Rect{1440, 0, 800, 600}));  // defaults to the frame
    EXPECT_EQ(sim.display(4).currentSpace, 201u);                        // a display's first desktop
    EXPECT_EQ(sim.space(201).displayID, 4u);

    const SimApplication& a = sim.application(11);
    EXPECT_EQ(a.bundleIdentifier, "com.example.a");
    EXPECT_EQ(a.name, "A");
    EXPECT_EQ(a.bundleURL, "file:///A.app/");
    // An icon without a picture file's ending is taken as a theme name.
    EXPECT_EQ(a.icon, Image::named("accessories-text-editor"));
    // Exact comparison works for this date, because a half has an exact binary form and the double
    // has room for it beside the whole seconds.
    EXPECT_EQ(a.launchDate, 1700000123.5);
    EXPECT_TRUE(a.hidden);
    EXPECT_EQ(a.answerLatency, 0.2);
    EXPECT_TRUE(a.listsWindowsOnAllDesktops);
    // Zero is the lowest launch date that is accepted; the table of bad scenarios refuses -1. The
    // checks that follow use application 12 to show what the keys left out become.
    EXPECT_EQ(sim.application(12).launchDate, 0);
    EXPECT_FALSE(sim.application(12).hidden);
    EXPECT_EQ(sim.application(12).answerLatency, 0);
    EXPECT_FALSE(sim.application(12).listsWindowsOnAllDesktops);
    EXPECT_EQ(sim.application(12).bundleIdentifier, std::nullopt);
    EXPECT_EQ(sim.application(12).icon, std::nullopt);

    const SimWindow& w = sim.window(7);
    EXPECT_EQ(w.ownerPID, 11);
    EXPECT_EQ(w.title, "Doc");
    EXPECT_EQ(w.frame, (Rect{-20, 30.5, 640, 480}));
    EXPECT_EQ(w.spaces, (std::vector<std::uint64_t>{102, 201}));
    // The form of the text decides the type: a file URL becomes a Url value, while "/plain/path"
    // of window 8 stays a string.
    EXPECT_EQ(w.document, Value(Url{"file:///doc.txt"}));
    EXPECT_TRUE(w.minimized);
    EXPECT_TRUE(w.fullScreen);
    EXPECT_TRUE(w.modal);
    EXPECT_EQ(w.subrole, "AXDialog");
    EXPECT_EQ(w.children.size(), 2u);
    EXPECT_EQ(sim.window(8).document, Value(std::string("/plain/path")));
    // An empty list is kept as it is: the window lies on no desktop and is not given a default
    // one.
    EXPECT_TRUE(sim.window(8).spaces.empty());
    // Left out (or null) keys take the builder's defaults.
    const SimWindow& plain = sim.window(9);
    EXPECT_EQ(plain.title, "");
    // Compared with a default SimWindow and not with numbers, so the test still holds if the
    // builder's default frame changes.
    EXPECT_EQ(plain.frame, SimWindow{}.frame);
    EXPECT_FALSE(plain.minimized);
    EXPECT_EQ(plain.subrole, "AXStandardWindow");
    EXPECT_EQ(plain.document, std::nullopt);
    // A standard window has its enabled close button; the dialog above has none, only its sheets.
    ASSERT_EQ(plain.children.size(), 1u);
    EXPECT_EQ(plain.children.front().subrole, "AXCloseButton");
    EXPECT_EQ(plain.children.front().enabled, true);

    // Application 12 is listed second, so being in front comes from the frontmost key and not from
    // the order of the list.
    EXPECT_EQ(sim.workspace().frontmostApplication()->processIdentifier(), 12);
    EXPECT_EQ(sim.workspace().ownProcessIdentifier(), 900);
}

// An error begins with the place of the fault, written as keys joined by dots with indexes from
// zero, followed by a colon and the reason. "displays[0].frame[1]: expected a number" is the
// second coordinate of the first display's frame. Faults of the text as a whole, such as broken
// JSON, have no place in front.
TEST(ScenarioLoaderTest, RefusesBadScenariosNamingThePlace) {
    // A window of the second application, on a display whose desktops it can name.
    const auto withWindow = [](const std::string& window) {
        // The given window becomes the first one of the second application, so the errors of these
        // cases start with "applications[1].windows[0]". The index 1 also shows that applications
        // are really counted, which a lone application at index 0 could not.
        return R"({"displays": [{"id": 1, "frame": [0, 0, 1440, 900], "spaces": [{"id": 101}, {"id": 102}]}],
                   "applications": [{"pid": 5}, {"pid": 6, "windows": [)" + window + "]}]}";
    };
    // Several numbers lie just past the edge of their field: window number 4294967296 is 2^32,
    // Space id 18446744073709551616 is 2^64 and Space type 2147483648 is 2^31. Zero and negative
    // ids are refused too, as are a width or height that is not positive. The forty nested arrays
    // exceed the limit of 32 levels. Apart from the cases of unreadable text, the JSON itself is
    // well formed and the fault is in its meaning.
    const struct {
        // Shown by SCOPED_TRACE when a case fails, since the rows share the same checks.
        const char* name;
        // A std::string and not a literal, because some texts are assembled. The long icon path is
        // a slash, 4096 letters and ".png", 4101 characters against a limit of 4096; the long
        // theme name has 256 against 255.
        std::string text;
        // The complete description, compared word for word. Changing a message or the way a place
        // is written in the loader means changing it here too.
        const char* error;
    } cases[] = {
        // Not a scenario at all.
        {"not JSON", "{",
         "invalid JSON: parse error at line 1, column 2: syntax error while parsing object key - unexpected end of input; expected string literal"},
        {"not an object", "[]", "expected an object"},
        {"number overflowing a double", R"({"frontmost": 1e400})", "invalid JSON: number overflow parsing '1e400'"},
        {"too deep", std::string(40, '[') + std::string(40, ']'), "JSON nesting exceeds the limit of 32 levels"},

        // Unknown keys, at every level.
        {"unknown top-level key", R"({"display": []})", "display: unknown key"},
        {"unknown display key", R"({"displays": [{"id": 1, "frame": [0,0,10,10], "Frame": 1}]})",
         "displays[0].Frame: unknown key"},
        {"unknown Space key", R"({"displays": [{"id": 1, "frame": [0,0,10,10], "spaces": [{"id": 5, "kind": 4}]}]})",
         "displays[0].spaces[0].kind: unknown key"},
        {"unknown application key", R"({"applications": [{"pid": 5, "bundleId": "x"}]})",
         "applications[0].bundleId: unknown key"},
        {"misspelt window frame", withWindow(R"({"number": 9, "Frame": [0, 0, 10, 10]})"),
         "applications[1].windows[0].Frame: unknown key"},
        {"unknown ownProcess key", R"({"ownProcess": {"pid": 9, "bundle": "x"}})", "ownProcess.bundle: unknown key"},

        // Wrong types are refused, not defaulted.
        {"displays not an array", R"({"displays": {}})", "displays: expected an array"},
        {"display not an object", R"({"displays": [1]})", "displays[0]: expected an object"},
        {"display without frame", R"({"displays": [{"id": 1}]})", "displays[0].frame: missing"},
        {"frame with three numbers", R"({"displays": [{"id": 1, "frame": [0, 0, 10]}]})",
         "displays[0].frame: expected [x, y, width, height]"},
        {"frame as an object", withWindow(R"({"number": 9, "frame": {"x": 0}})"),
         "applications[1].windows[0].frame: expected [x, y, width, height]"},
        {"frame coordinate as text", R"({"displays": [{"id": 1, "frame": [0, "0", 10, 10]}]})",
         "displays[0].frame[1]: expected a number"},
        {"Space id as text", R"({"displays": [{"id": 1, "frame": [0,0,10,10], "spaces": [{"id": "x"}]}]})",
         "displays[0].spaces[0].id: expected an integer"},
        {"Space without id", R"({"displays": [{"id": 1, "frame": [0,0,10,10], "spaces": [{"type": 4}]}]})",
         "displays[0].spaces[0].id: missing"},
        {"window Spaces as text", withWindow(R"({"number": 9, "spaces": "101"})"),
         "applications[1].windows[0].spaces: expected an array"},
        {"window Space as text", withWindow(R"({"number": 9, "spaces": ["101"]})"),
         "applications[1].windows[0].spaces[0]: expected an integer"},
        {"window title as a number", withWindow(R"({"number": 9, "title": 3})"),
         "applications[1].windows[0].title: expected a string"},
        {"minimized as text", withWindow(R"({"number": 9, "minimized": "yes"})"),
         "applications[1].windows[0].minimized: expected a boolean"},
        {"fractional window number", withWindow(R"({"number": 9.5})"),
         "applications[1].windows[0].number: expected an integer"},
        {"negative answer latency", R"({"applications": [{"pid": 5, "answerLatency": -1}]})",
         "applications[0].answerLatency: out of range"},
        {"hidden as a number", R"({"applications": [{"pid": 5, "hidden": 1}]})",
         "applications[0].hidden: expected a boolean"},
        {"launch date as text", R"({"applications": [{"pid": 5, "launchDate": "today"}]})",
         "applications[0].launchDate: expected a number"},
        {"share flag as text", R"({"displaysShareSpaces": "false"})", "displaysShareSpaces: expected a boolean"},
        {"ownProcess not an object", R"({"ownProcess": 9})", "ownProcess: expected an object"},
        {"ownProcess without pid", R"({"ownProcess": {}})", "ownProcess.pid: missing"},
        {"icon as a number", R"({"applications": [{"pid": 5, "icon": 3}]})", "applications[0].icon: expected a string"},
        {"empty icon", R"({"applications": [{"pid": 5, "icon": ""}]})",
         "applications[0].icon: expected a theme name or a .png or .svg file"},
        {"icon name with a space", R"({"applications": [{"pid": 5, "icon": "text editor"}]})",
         "applications[0].icon: expected a theme name or a .png or .svg file"},
        {"icon file of another kind", R"({"applications": [{"pid": 5, "icon": "pictures/word.jpg"}]})",
         "applications[0].icon: expected a theme name or a .png or .svg file"},
        {"icon path with a control character", R"({"applications": [{"pid": 5, "icon": "/a\nb.png"}]})",
         "applications[0].icon: an icon path may not hold control characters"},
        {"icon name too long", R"({"applications": [{"pid": 5, "icon": ")" + std::string(256, 'a') + R"("}]})",
         "applications[0].icon: a theme name is at most 255 characters long"},
        {"icon path too long", R"({"applications": [{"pid": 5, "icon": "/)" + std::string(4096, 'a') + R"(.png"}]})",
         "applications[0].icon: an icon path is at most 4096 characters long"},

        // Numbers out of what their field holds.
        {"launch date far out", R"({"applications": [{"pid": 5, "launchDate": 1e30}]})",
         "applications[0].launchDate: out of range"},
        {"launch date before 1970", R"({"applications": [{"pid": 5, "launchDate": -1}]})",
         "applications[0].launchDate: out of range"},
        {"negative pid", R"({"applications": [{"pid": -3}]})", "applications[0].pid: out of range"},
        {"pid zero", R"({"applications": [{"pid": 0}]})", "applications[0].pid: out of range"},
        {"pid past int32", R"({"applications": [{"pid": 99999999999}]})", "applications[0].pid: out of range"},
        {"pid as a huge float", R"({"applications": [{"pid": 1e300}]})", "applications[0].pid: out of range"},
        {"window number past uint32", withWindow(R"({"number": 4294967296})"),
         "applications[1].windows[0].number: out of range"},
        {"window number zero", withWindow(R"({"number": 0})"), "applications[1].windows[0].number: out of range"},
        {"display id negative", R"({"displays": [{"id": -1, "frame": [0,0,10,10]}]})",
         "displays[0].id: out of range"},
        {"Space id past uint64", R"({"displays": [{"id": 1, "frame": [0,0,10,10], "spaces": [{"id": 18446744073709551616}]}]})",
         "displays[0].spaces[0].id: out of range"},
        {"Space type past int32", R"({"displays": [{"id": 1, "frame": [0,0,10,10], "spaces": [{"id": 5, "type": 2147483648}]}]})",
         "displays[0].spaces[0].type: out of range"},
        {"negative width", withWindow(R"({"number": 9, "frame": [0, 0, -10, 10]})"),
         "applications[1].windows[0].frame: width and height must be positive"},
        {"zero height", R"({"displays": [{"id": 1, "frame": [0, 0, 10, 0]}]})",
         "displays[0].frame: width and height must be positive"},
        {"negative sheet count", withWindow(R"({"number": 9, "sheets": -1})"),
         "applications[1].windows[0].sheets: out of range"},
        {"too many sheets", withWindow(R"({"number": 9, "sheets": 9})"),
         "applications[1].windows[0].sheets: out of range"},

        // Duplicates and dangling references.
        {"duplicate display", R"({"displays": [{"id": 1, "frame": [0,0,10,10]}, {"id": 1, "frame": [0,0,10,10]}]})",
         "displays[1].id: display 1 is already defined"},
        {"duplicate Space across displays",
         R"({"displays": [{"id": 1, "frame": [0,0,10,10], "spaces": [{"id": 5}]},
                              {"id": 2, "frame": [0,0,10,10], "spaces": [{"id": 5}]}]})",
         "displays[1].spaces[0].id: Space 5 is already defined"},
        {"current Space of another display",
         R"({"displays": [{"id": 1, "frame": [0,0,10,10], "spaces": [{"id": 5}]},
                          {"id": 2, "frame": [0,0,10,10], "spaces": [{"id": 6}], "currentSpace": 5}]})",
         "displays[1].currentSpace: no Space 5 on this display"},
        {"duplicate application", R"({"applications": [{"pid": 3}, {"pid": 3}]})",
         "applications[1].pid: application 3 is already defined"},
        {"duplicate window across applications",
         R"({"applications": [{"pid": 3, "windows": [{"number": 9}]}, {"pid": 4, "windows": [{"number": 9}]}]})",
         "applications[1].windows[0].number: window 9 is already defined"},
        {"window on an unknown desktop", withWindow(R"({"number": 9, "spaces": [101, 999]})"),
         "applications[1].windows[0].spaces[1]: no Space 999"},
        {"frontmost unknown", R"({"frontmost": 12})", "frontmost: no application 12"},

        // Scripting terms.
        {"scripting not an object", R"({"applications": [{"pid": 5, "scripting": true}]})",
         "applications[0].scripting: expected an object"},
        {"scripting code of three characters", R"({"applications": [{"pid": 5, "scripting": {"pathProperty": "abc"}}]})",
         "applications[0].scripting.pathProperty: expected a four-character code"},
        {"scripting unknown key", R"({"applications": [{"pid": 5, "scripting": {"path": "ppth"}}]})",
         "applications[0].scripting.path: unknown key"},

        // Bundles.
        {"bundles not an array", R"({"bundles": {}})", "bundles: expected an array"},
        {"bundle not an object", R"({"bundles": ["/Applications/A.app"]})", "bundles[0]: expected an object"},
        {"unknown bundle key", R"({"bundles": [{"path": "/Applications/A.app", "bundleIdentifier": "a", "types": []}]})",
         "bundles[0].types: unknown key"},
        {"bundle without path", R"({"bundles": [{"bundleIdentifier": "a"}]})", "bundles[0].path: missing"},
        {"bundle without identifier", R"({"bundles": [{"path": "/Applications/A.app"}]})",
         "bundles[0].bundleIdentifier: missing"},
        {"bundle identifier as a number", R"({"bundles": [{"path": "/Applications/A.app", "bundleIdentifier": 1}]})",
         "bundles[0].bundleIdentifier: expected a string"},
        {"relative bundle path", R"({"bundles": [{"path": "Applications/A.app", "bundleIdentifier": "a"}]})",
         "bundles[0].path: expected the absolute path of an application bundle, ending in .app"},
        {"bundle path of no application", R"({"bundles": [{"path": "/Applications/A", "bundleIdentifier": "a"}]})",
         "bundles[0].path: expected the absolute path of an application bundle, ending in .app"},
        {"bundle path with a control character",
         R"({"bundles": [{"path": "/Applications/A\tB.app", "bundleIdentifier": "a"}]})",
         "bundles[0].path: a bundle path may not hold control characters"},
        {"one bundle path spelt twice",
         R"({"bundles": [{"path": "/Applications/A.app", "bundleIdentifier": "a"},
                         {"path": "/Applications//A.app/", "bundleIdentifier": "b"}]})",
         "bundles[1].path: a bundle at /Applications/A.app is already defined"},
        {"opened types as text", R"({"bundles": [{"path": "/A.app", "bundleIdentifier": "a", "opens": "public.text"}]})",
         "bundles[0].opens: expected an array"},
        {"opened type as a number", R"({"bundles": [{"path": "/A.app", "bundleIdentifier": "a", "opens": [3]}]})",
         "bundles[0].opens[0]: expected a string"},
        {"opened type with a space",
         R"({"bundles": [{"path": "/A.app", "bundleIdentifier": "a", "opens": ["public.text", "plain text"]}]})",
         "bundles[0].opens[1]: expected a uniform type identifier"},
        {"empty default type", R"({"bundles": [{"path": "/A.app", "bundleIdentifier": "a", "defaultFor": [""]}]})",
         "bundles[0].defaultFor[0]: expected a uniform type identifier"},
        {"default for a type it does not open",
         R"({"bundles": [{"path": "/A.app", "bundleIdentifier": "a", "opens": ["public.image"],
                          "defaultFor": ["public.png", "com.adobe.pdf"]}]})",
         "bundles[0].defaultFor[1]: the bundle does not open com.adobe.pdf"},
        {"two defaults for one type",
         R"({"bundles": [{"path": "/A.app", "bundleIdentifier": "a", "opens": ["com.adobe.pdf"], "defaultFor": ["com.adobe.pdf"]},
                         {"path": "/B.app", "bundleIdentifier": "b", "opens": ["com.adobe.pdf"], "defaultFor": ["com.adobe.pdf"]}]})",
         "bundles[1].defaultFor[0]: com.adobe.pdf is already the default of bundles[0]"},
        {"document icons as a list",
         R"({"bundles": [{"path": "/A.app", "bundleIdentifier": "a", "documentIcons": ["pdf.svg"]}]})",
         "bundles[0].documentIcons: expected an object of uniform types and icons"},
        {"document icon for no uniform type",
         R"({"bundles": [{"path": "/A.app", "bundleIdentifier": "a", "opens": ["public.text"],
                          "documentIcons": {"plain text": "text.svg"}}]})",
         "bundles[0].documentIcons.plain text: expected a uniform type identifier"},
        {"document icon for a type it does not open",
         R"({"bundles": [{"path": "/A.app", "bundleIdentifier": "a", "opens": ["public.image"],
                          "documentIcons": {"public.png": "png.svg", "com.adobe.pdf": "pdf.svg"}}]})",
         "bundles[0].documentIcons.com.adobe.pdf: the bundle does not open com.adobe.pdf"},
        {"document icon of another kind of file",
         R"({"bundles": [{"path": "/A.app", "bundleIdentifier": "a", "opens": ["com.adobe.pdf"],
                          "documentIcons": {"com.adobe.pdf": "icons/pdf.jpg"}}]})",
         "bundles[0].documentIcons.com.adobe.pdf: expected a theme name or a .png or .svg file"},
        {"application from a bundle listed under another identifier",
         R"({"bundles": [{"path": "/Applications/A.app", "bundleIdentifier": "com.example.a"}],
             "applications": [{"pid": 5, "bundleIdentifier": "com.example.b", "bundleURL": "file:///Applications/A.app/"}]})",
         "applications[0].bundleIdentifier: the bundle at /Applications/A.app is com.example.a"},
        {"two applications from one bundle under two identifiers",
         R"({"applications": [{"pid": 5, "bundleIdentifier": "com.example.a", "bundleURL": "file:///A.app/"},
                              {"pid": 6, "bundleIdentifier": "com.example.b", "bundleURL": "file:///A.app"}]})",
         "applications[1].bundleIdentifier: the bundle at /A.app is com.example.a"},
    };
    // The rows on references hold to these rules: Space ids are unique across displays and window
    // numbers across applications, while currentSpace must name a desktop of its own display.
    // Bundle paths are compared in a normal form, so "/Applications//A.app/" counts as
    // "/Applications/A.app" again. A default type must be one the bundle opens: public.png passes
    // under public.image, which is why the error for com.adobe.pdf points at index 1.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        zorlan::ManualExecutor executor;
        // A new simulation for each case, so that the emptiness checks at the end speak for this
        // scenario alone.
        SimulatedMac sim;
        const auto loaded = loadScenario(sim, c.text);
        // Stops here if a bad scenario was accepted, because there is no error to describe then.
        ASSERT_FALSE(loaded);
        EXPECT_EQ(loaded.error().description(), c.error);
        // Refused before anything was built.
        EXPECT_TRUE(sim.screens().screens().empty());
        // Not even Finder runs: a refused scenario leaves the simulation without a single
        // application.
        EXPECT_TRUE(sim.workspace().runningApplications().empty());
        EXPECT_TRUE(sim.simulatedLaunchServices().bundles().empty());
    }
}

// "~/" names a file in the home folder of whoever runs the scenario; a scriptable application knows the documents
// its windows show by their files.
TEST(ScenarioLoaderTest, DocumentsInTheHomeFolderAndTheApplicationsThatScriptThem) {
    // "~/" is replaced in both forms of a document, but differently. In a path the home folder
    // goes in as it is; in a URL its space becomes %20, while the %20 already in the text is left
    // and not encoded a second time. A home folder that ends in a slash does not produce a double
    // one. "~other" means another user and stays, and so does "~/" when no home folder is given.
    const struct {
        const char* name;
        std::string document;
        std::string home;
        Value value;
    } cases[] = {
        {"a path", "~/Documents/a b.txt", "/home/my user", Value(std::string("/home/my user/Documents/a b.txt"))},
        {"a file URL", "file://~/Documents/a%20b.txt", "/home/my user",
         Value(Url{"file:///home/my%20user/Documents/a%20b.txt"})},
        {"a home with a trailing slash", "~/a.txt", "/home/me/", Value(std::string("/home/me/a.txt"))},
        {"another user's home stays as written", "~other/a.txt", "/home/me", Value(std::string("~other/a.txt"))},
        {"no home: as written", "~/a.txt", "", Value(std::string("~/a.txt"))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        zorlan::ManualExecutor executor;
        SimulatedMac sim;
        // Both applications have a window with a document, but application 5 alone has scripting
        // terms. This separates knowing a document through scripting from merely showing it in a
        // window.
        const auto loaded = loadScenario(
            sim,
            R"({"applications": [{"pid": 5, "scripting": {"pathProperty": "1500", "savedProperty": "1303",
                                                          "savedValue": true, "nestedWindows": true},
                                  "windows": [{"number": 9, "document": ")" + c.document + R"("}]},
                                 {"pid": 6, "windows": [{"number": 10, "document": "/b.txt"}]}]})",
            {}, c.home);
        ASSERT_TRUE(loaded) << loaded.error().description();
        // Compares the type as well as the text, since a Url and a string are different values.
        EXPECT_EQ(sim.window(9).document, c.value);

        SimScriptableApplication& scripted = sim.simulatedAppleEvents().application(5);
        EXPECT_EQ(scripted.terms.pathProperty, "1500");
        EXPECT_EQ(scripted.terms.savedProperty, "1303");
        EXPECT_TRUE(scripted.terms.savedValue);
        EXPECT_TRUE(scripted.terms.nestedWindows);
        EXPECT_EQ(scripted.terms.documentClass, "docu");  // the standard suite's, unless given
        // A document of a path it can name; an unexpanded "~" names none.
        const bool named = c.value.asUrl() || c.value.asString()->starts_with('/');
        // The first three cases name a file and give one scripting document. The last two keep
        // their tilde, so the window still shows the text but the application has no document to
        // offer.
        ASSERT_EQ(scripted.documents.size(), named ? 1u : 0u);
        if (named) {
            EXPECT_EQ(scripted.documents.front().windows, (std::vector<std::uint32_t>{9}));
            // The property named by the terms holds a path even when the window's document is a
            // URL. Eight characters of the home folder, "/home/my" or "/home/me", are enough to
            // show this, and they end before the space.
            EXPECT_TRUE(scripted.documents.front().properties.at("1500").stringValue()->starts_with(c.home.substr(0, 8)));
        }
        // Without scripting terms the application is not registered for Apple events, although its
        // window has a document.
        EXPECT_THROW(sim.simulatedAppleEvents().application(6), std::out_of_range);
    }
}

// Launch Services knows the bundles a scenario lists, in its order, and those its running applications come from;
// an application that opens documents shows each file in a window of its own, and a scriptable one stays
// scriptable when launched again.
TEST(ScenarioLoaderTest, BundlesAreInstalledAsListedOrAsTheirApplicationsTellThem) {
    zorlan::ManualExecutor executor;
    SimulatedMac sim;
    // Of the five running applications, 5 comes from a bundle that is listed, and 6 and 7 add one
    // each. Application 8 has no identifier and 9 has a web address for its bundle, so they add
    // none. Two listed and two added make the four paths expected below.
    const auto loaded = loadScenario(sim, R"({
        "bundles": [
            {"path": "/Applications/Pages.app/", "bundleIdentifier": "com.apple.iWork.Pages", "name": "Pages 14",
             "icon": "x-office-document", "opens": ["public.composite-content"], "defaultFor": ["com.microsoft.word.doc"]},
            {"path": "/Applications/Microsoft Word.app", "bundleIdentifier": "com.microsoft.Word",
             "opens": ["org.openxmlformats.wordprocessingml.document"]}
        ],
        "applications": [
            {"pid": 5, "bundleIdentifier": "com.microsoft.Word", "name": "Word", "icon": "accessories-text-editor",
             "bundleURL": "file:///Applications/Microsoft%20Word.app/", "scripting": {"pathProperty": "1500"}},
            {"pid": 6, "bundleIdentifier": "com.example.tool", "name": "Tool", "icon": "utilities-terminal",
             "bundleURL": "file:///Applications/Tools/Tool.app/"},
            {"pid": 7, "bundleIdentifier": "com.example.nameless", "bundleURL": "file:///Applications/Nameless.app/"},
            {"pid": 8, "bundleURL": "file:///Applications/Anonymous.app/"},
            {"pid": 9, "bundleIdentifier": "com.example.web", "bundleURL": "https://example.com/Web.app"}
        ]})");
    ASSERT_TRUE(loaded) << loaded.error().description();

    SimulatedLaunchServices& launchServices = sim.simulatedLaunchServices();
    std::vector<std::string> paths;
    // The paths come out in a normal form: the trailing slash of Pages.app is gone, and %20 in
    // Word's bundle URL has been decoded, or Word would turn up twice.
    for (const SimBundle& bundle : launchServices.bundles()) paths.push_back(bundle.path);
    // Listed ones first, then those of running applications that are not listed; an application without an
    // identifier or a file bundle URL comes from none.
    EXPECT_EQ(paths, (std::vector<std::string>{"/Applications/Pages.app", "/Applications/Microsoft Word.app",
                                               "/Applications/Tools/Tool.app", "/Applications/Nameless.app"}));

    const SimBundle pages = *launchServices.bundle("/Applications/Pages.app");
    EXPECT_EQ(pages.bundleIdentifier, "com.apple.iWork.Pages");
    EXPECT_EQ(pages.name, "Pages 14");
    EXPECT_EQ(pages.icon, Image::named("x-office-document"));
    EXPECT_EQ(pages.contentTypes, (std::vector<std::string>{"public.composite-content"}));
    // Pages does not list this type itself. It is accepted as a default because it falls under
    // public.composite-content, which Pages opens.
    EXPECT_EQ(launchServices.applicationToOpenContentType("com.microsoft.word.doc"), "/Applications/Pages.app");
    // A listed bundle without a name or icon: the name of its folder, the icon of its running application.
    EXPECT_EQ(launchServices.bundle("/Applications/Microsoft Word.app")->name, "Microsoft Word");
    // The listed entry has no icon, so the one of running application 5 fills the gap. The two are
    // matched by bundle path.
    EXPECT_EQ(launchServices.iconForFile("/Applications/Microsoft Word.app"), Image::named("accessories-text-editor"));
    // Pages comes in through the broader type it opens, Word through the exact one. The order is
    // that of the list of bundles, not how closely the type fits.
    EXPECT_EQ(launchServices.applicationsToOpenContentType("org.openxmlformats.wordprocessingml.document"),
              (std::vector<std::string>{"/Applications/Pages.app", "/Applications/Microsoft Word.app"}));
    // Two applications can open the type but neither was made its default, so there is no answer;
    // the first in the list is not taken instead.
    EXPECT_EQ(launchServices.applicationToOpenContentType("org.openxmlformats.wordprocessingml.document"),
              std::nullopt);
    // One a running application tells of: its identifier, name and icon, opening no documents.
    const SimBundle tool = *launchServices.bundle("/Applications/Tools/Tool.app");
    EXPECT_EQ(tool.bundleIdentifier, "com.example.tool");
    EXPECT_EQ(tool.name, "Tool");
    EXPECT_EQ(tool.icon, Image::named("utilities-terminal"));
    EXPECT_TRUE(tool.contentTypes.empty());
    // Application 7 gave no name either, so the name of the bundle's folder without ".app" is
    // used.
    EXPECT_EQ(launchServices.bundle("/Applications/Nameless.app")->name, "Nameless");

    // Document applications show the files they open; the others open none in a window.
    EXPECT_TRUE(launchServices.launchBehaviour("/Applications/Pages.app").documentWindowDelay);
    EXPECT_TRUE(launchServices.launchBehaviour("/Applications/Microsoft Word.app").documentWindowDelay);
    // Tool lists no types it opens, so launching it with a file brings up no document window.
    EXPECT_FALSE(launchServices.launchBehaviour("/Applications/Tools/Tool.app").documentWindowDelay);
    // The terms were given to the running application and are carried over to its bundle, where
    // the next launch finds them.
    EXPECT_EQ(launchServices.launchBehaviour("/Applications/Microsoft Word.app").scripting->pathProperty, "1500");
    EXPECT_FALSE(launchServices.launchBehaviour("/Applications/Pages.app").scripting);
}

// A theme name stays a name; a picture file is taken from beside the scenario unless its path is absolute.
TEST(ScenarioLoaderTest, IconFilesAreFoundBesideTheScenario) {
    // The scenario is placed one folder down, in "desk", so that "../b.SVG" still ends inside the
    // temporary folder.
    zorlan::testing::TemporaryDirectory dir;
    const std::filesystem::path scenario = dir.path() / "desk" / "scenario.json";
    std::filesystem::create_directories(scenario.parent_path());
    // The stream is a temporary and closes at the end of the statement, so the loader finds the
    // complete file. The pictures themselves are not created: loading works out where they would
    // be and does not need them to exist. The capital letters in "b.SVG" show that the ending is
    // recognised regardless of case.
    std::ofstream(scenario) << R"({"applications": [
        {"pid": 5, "bundleURL": "file:///Applications/A.app/", "icon": "pictures/a.png"},
        {"pid": 6, "bundleURL": "file:///Applications/B.app/", "icon": "../b.SVG"},
        {"pid": 7, "bundleURL": "file:///Applications/C.app/", "icon": "/usr/share/c.svg"},
        {"pid": 8, "bundleURL": "file:///Applications/D.app/", "icon": "x-office-spreadsheet"}],
        "bundles": [{"path": "/Applications/E.app", "bundleIdentifier": "e", "opens": ["public.text", "com.adobe.pdf"],
                     "defaultFor": ["com.adobe.pdf"],
                     "documentIcons": {"com.adobe.pdf": "icons/pdf.svg", "public.plain-text": "text-x-generic"}}]})";
    zorlan::ManualExecutor executor;
    SimulatedMac sim;
    // Loading from a file supplies the folder that relative pictures are looked up in.
    const auto loaded = loadScenarioFile(sim, scenario.string());
    ASSERT_TRUE(loaded) << loaded.error().description();
    // The expected paths are put into normal form because the loader resolves ".." and repeated
    // separators: "desk/../b.SVG" becomes "b.SVG" beside the "desk" folder.
    EXPECT_EQ(sim.application(5).icon, Image::file((dir.path() / "desk/pictures/a.png").lexically_normal().string()));
    EXPECT_EQ(sim.application(6).icon, Image::file((dir.path() / "b.SVG").lexically_normal().string()));
    // An absolute path is kept and not joined to the scenario's folder.
    EXPECT_EQ(sim.application(7).icon, Image::file("/usr/share/c.svg"));
    EXPECT_EQ(sim.application(8).icon, Image::named("x-office-spreadsheet"));
    // Launch Services answers for the applications' bundles with their icons.
    EXPECT_EQ(sim.launchServices().iconForFile("/Applications/D.app"), Image::named("x-office-spreadsheet"));
    // A bundle's document icons, in its order, are found the same way.
    EXPECT_EQ(sim.simulatedLaunchServices().bundle("/Applications/E.app")->documentIcons,
              (std::vector<std::pair<std::string, Image>>{
                  {"com.adobe.pdf", Image::file((dir.path() / "desk/icons/pdf.svg").lexically_normal().string())},
                  {"public.plain-text", Image::named("text-x-generic")}}));
}

TEST(ScenarioLoaderTest, RefusesFilesItCannotReadOrThatAreTooLarge) {
    // No executor is set up, since both loads fail before there is anything to build.
    SimulatedMac sim;
    const auto missing = loadScenarioFile(sim, "/nonexistent/scenario.json");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().description(), "scenario: cannot open /nonexistent/scenario.json");

    // One byte more than 1024 * 1024 = 1048576. The text is made of spaces, which would fail as
    // JSON too, so the message shows that the size is checked before parsing.
    const auto large = loadScenario(sim, std::string(1024 * 1024 + 1, ' '));
    ASSERT_FALSE(large);
    EXPECT_EQ(large.error().description(), "JSON text of 1048577 bytes exceeds the limit of 1048576 bytes");
}

// The scenario is checked against itself; ids a test already gave the simulated Mac are the builder's to refuse,
// and that is an error too, not an exception.
TEST(ScenarioLoaderTest, IdsTakenBeforeLoadingAreAnError) {
    zorlan::ManualExecutor executor;
    SimulatedMac sim;
    // Takes process id 5 first. The scenario below is valid by itself, so the clash comes to light
    // only when the builder is asked for the same id.
    sim.addApplication(5, "com.example.taken", "Taken");
    const auto loaded = loadScenario(sim, R"({"applications": [{"pid": 5}]})");
    ASSERT_FALSE(loaded);
    // The builder's own message is passed on behind "scenario:", because it does not belong to a
    // place in the text.
    EXPECT_EQ(loaded.error().description(), "scenario: addApplication: pid not positive or running: 5");
}

TEST(ScenarioLoaderTest, LaunchDatesTheProcessRecordCannotHoldAreRefusedByName) {
    // The dates are text, so that they reach the loader exactly as written and do not pass through
    // a C++ number first. Doubles just below 2^63 lie 1024 apart, so 9223372036854774784, which is
    // 2^63 - 1024, is the largest that is accepted and 2^63 itself is refused.
    const struct {
        const char* name;
        const char* date;
        bool accepted;
    } cases[] = {
        {"ordinary", "1700000000.5", true},
        {"before 1970", "-86400", false},
        {"largest whole second", "9223372036854774784", true},  // the last double below 2^63
        {"2^63", "9223372036854775808", false},
        {"far future", "1e30", false},
        {"far past", "-1e30", false},
        {"largest integer", "18446744073709551615", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SimulatedMac sim;
        // The date is placed into the JSON as a bare number, without quotes; as a string it would
        // be refused for its type and not for its range.
        const auto loaded =
            loadScenario(sim, std::string(R"({"applications": [{"pid": 7, "launchDate": )") + c.date + "}]}");
        EXPECT_EQ(loaded.has_value(), c.accepted);
        // The refused dates share one message, whether they are too early, too late or written as
        // an integer that no signed 64-bit value holds.
        if (!loaded) {
            EXPECT_EQ(loaded.error().description(), "applications[0].launchDate: out of range");
        }
    }
}

}  // namespace
}  // namespace mac
