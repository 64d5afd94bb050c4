/*
 * Runs whole collections of windows into a strip against a simulated desktop and checks the
 * outcome. A test puts windows on the desktop, starts the strip, asks for a collection and lets
 * the executor run it, then compares the status texts, the window order, the frames and the busy
 * flag. Settings made through configureWorkspace come after the start and before the collection
 * that has to honour them. Tests that loop over cases clean up at the end of each round, because
 * the simulated desktop is shared between rounds.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "Support/StripModeRuntimeTestAccess.hpp"
#include "ZorlanModeContracts/WindowDiagnosticLog.hpp"
#include "ZorlanStripRuntime/StripModeRuntime.hpp"
#include "ZorlanStripRuntimeTests/StripRuntimeWorld.hpp"

namespace zorlan {
namespace {

using Access = StripModeRuntimeTestAccess;
using StripRuntimeCollectionTest = StripRuntimeWorld;
// Process id given to the simulated Preview, different from TextEdit's and from the 44 used for
// Notes.
constexpr std::int32_t collectionPreview = 43;
// Final status of a collection that succeeds but finds no window to place.
const std::string waitingText = "Лента ждёт новых обычных окон на этом экране.";

// The bare count, for a collection that skipped nothing. Texts with a second sentence about
// skipped windows or automatic updates are spelled out in the tests that expect them.
std::string collectedText(int windows) {
    return "Окон в ленте: " + std::to_string(windows) + ".";
}

// ---- Starting ----

TEST_F(StripRuntimeCollectionTest, AnEmptyDesktopArmsTheStripAndLaterWindowsJoinByThemselves) {
    ASSERT_TRUE(start());
    collect();
    EXPECT_EQ(texts, (std::vector<std::string>{readingText, waitingText}));
    EXPECT_EQ(runtime.windowCount(), 0);
    // Zero windows still count as a completed collection, unlike a failed read, which leaves this
    // false.
    EXPECT_TRUE(runtime.hasCollected());
    EXPECT_FALSE(runtime.controls().isBusy);
    EXPECT_EQ(Access::animator(runtime).position(), 0) << "nothing to scroll to";

    // Dropping the earlier texts lets the last check show that the join reported itself without a
    // second reading text.
    texts.clear();
    addWindow(7, {200, 100, 600, 500});
    executor.runUntilIdle();
    // Draining runs what is queued now; moving the clock on also lets delayed work come due.
    executor.advance(1);
    EXPECT_EQ(order(), std::vector<std::uint32_t>{7});
    EXPECT_EQ(runtime.windowCount(), 1);
    EXPECT_EQ(texts, std::vector<std::string>{"Окон в ленте: 1. Состав обновляется автоматически."});
}

TEST_F(StripRuntimeCollectionTest, WindowsAreLaidSideBySideAtTheirOwnSizesOneGapApart) {
    addWindow(7, {700, 300, 500, 400});
    addWindow(8, {100, 0, 600, 500});  // above the usable area: brought down to its top
    ASSERT_TRUE(start());
    collect();
    // Strip order follows x and not the window number: 8 stands at 100, 7 at 700.
    EXPECT_EQ(order(), (std::vector<std::uint32_t>{8, 7}));
    const auto& windows = Access::windows(runtime);
    ASSERT_EQ(windows.size(), 2u);
    EXPECT_EQ(windows[0].frameAtZeroOffset, (StripRect{0, 25, 600, 500}));
    // The second column starts at 0 + 600 + 12 = 612. Its y of 300 is kept because the window
    // already lies within the usable area vertically.
    EXPECT_EQ(windows[1].frameAtZeroOffset, (StripRect{612, 300, 500, 400}));
    EXPECT_EQ(texts, (std::vector<std::string>{readingText, collectedText(2)}));
    EXPECT_TRUE(runtime.controls().arrangementAvailable);
    EXPECT_EQ(runtime.controls().columns.size(), 2u);
}

TEST_F(StripRuntimeCollectionTest, ASecondRequestWhileOneRunsIsIgnored) {
    addWindow(7, {100, 100, 600, 500});
    ASSERT_TRUE(start());
    // The executor has not run yet, so this collection is still pending when the second request
    // arrives. The busy flag has to be up already at this point, before the task's first turn.
    runtime.collect(false);
    EXPECT_TRUE(runtime.controls().isBusy);
    runtime.collect(false);
    executor.runUntilIdle();
    executor.advance(1);
    // A second request that had been queued instead of dropped would have reported reading twice.
    EXPECT_EQ(std::count(texts.begin(), texts.end(), readingText), 1);
    EXPECT_EQ(order(), std::vector<std::uint32_t>{7});
    EXPECT_FALSE(runtime.controls().isBusy);
}

TEST_F(StripRuntimeCollectionTest, AStripStoppedMeanwhileEndsTheCollectionSilently) {
    const struct {
        const char* name;
        bool whileReading;  // stopped from the first status text, else before the task's first turn
    } cases[] = {{"before it ran", false}, {"while reading the windows", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim.addWindow(7, textEdit, {101});
        sim.setWindowFrame(7, {100, 100, 600, 500});
        ASSERT_TRUE(start());
        // Replaces the recording handler with one that can also stop the runtime from inside its
        // own callback, so the collection has to notice the stop as soon as the report returns.
        runtime.onStatus = [&](const std::string& text) {
            texts.push_back(text);
            if (c.whileReading) runtime.stop();
        };
        runtime.collect(false);
        if (!c.whileReading) runtime.stop();
        executor.runUntilIdle();
        executor.advance(1);
        // Stopped before its first turn, the task reports nothing at all. Stopped on the reading
        // text, it adds no result and no error after it.
        EXPECT_EQ(texts, c.whileReading ? std::vector<std::string>{readingText} : std::vector<std::string>{});
        EXPECT_FALSE(runtime.hasCollected());
        EXPECT_FALSE(runtime.controls().isBusy);
        // The window keeps its original frame, so the collection ended before it moved anything.
        EXPECT_EQ(frame(7), (mac::Rect{100, 100, 600, 500}));
        // Puts the plain recorder back, so the stopping handler does not outlive its case.
        runtime.onStatus = [this](const std::string& text) { texts.push_back(text); };
        sim.removeWindow(7);
        executor.runUntilIdle();
    }
}

TEST_F(StripRuntimeCollectionTest, MoreThan128ApplicationsEndTheCollectionWithAnError) {
    std::vector<StripCatalogProcess> many;
    // Process ids 1000 to 1128 make 129 applications, one over the limit. They share a bundle and
    // a name, so it is the number of processes that counts.
    for (std::int32_t pid = 1000; pid < 1129; ++pid)
        many.emplace_back(pid, *FileUrl::parse("file:///Applications/App.app/"), 1.7e9, "com.example.app", "App");
    // Passes the process list explicitly, where other tests give std::nullopt, so the limit can be
    // reached without simulating 129 applications.
    ASSERT_TRUE(runtime.start(lease, screen, many, nullptr, StripWindowPolicy()));
    texts.clear();
    collect();
    EXPECT_EQ(texts, (std::vector<std::string>{readingText, "Не удалось прочитать окна. Попробуйте обновить список."}));
    // A failed read is not taken for an empty desktop: the strip stays uncollected and the text
    // asks for another try.
    EXPECT_FALSE(runtime.hasCollected());
    EXPECT_FALSE(runtime.controls().isBusy);
}

// ---- Order and admission ----

TEST_F(StripRuntimeCollectionTest, MembersKeepTheirOrderAndNewcomersFollowByXThenWindowNumber) {
    addWindow(7, {700, 100, 500, 500});
    addWindow(8, {100, 100, 500, 500});
    ASSERT_TRUE(start());
    collect();
    // The first collection fixes the members as 8 then 7, with 8 selected. The second one must not
    // sort them again.
    ASSERT_EQ(order(), (std::vector<std::uint32_t>{8, 7}));

    // Newcomers left of both members, two of them at the same x.
    addWindow(10, {20, 100, 300, 500});
    addWindow(9, {20, 100, 300, 500});
    // Added last but furthest left, so it leads the newcomers. Windows 9 and 10 tie at x 20 and
    // fall back to their numbers, although 10 was added first.
    addWindow(11, {10, 100, 300, 500});
    collect();
    // New columns open right after the selected one, the first member.
    EXPECT_EQ(order(), (std::vector<std::uint32_t>{8, 11, 9, 10, 7}));
}

TEST_F(StripRuntimeCollectionTest, ANewWindowNeedsMostOfItsEdgeInsideTheViewportAMemberDoesNot) {
    // Each window is 100 wide, so x = -68.4 leaves 31.6 points in view and x = -68.6 leaves 31.4;
    // the limit for a new window lies between the two. The member at -400 is wholly out of view
    // and still stays.
    const struct {
        const char* name;
        double x;
        bool member;
        bool collected;
    } cases[] = {
        {"new, 31.6 inside", -68.4, false, true},
        {"new, 31.4 inside", -68.6, false, false},
        {"member, scrolled out of view", -400, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new runtime for each case, since membership left from an earlier one would change the
        // rule being tested.
        StripModeRuntime fresh{authority};
        sim.addWindow(7, textEdit, {101});
        // A future member starts fully in view so that the first collection admits it; only then
        // is it moved to the x under test.
        sim.setWindowFrame(7, {c.member ? 100.0 : c.x, 100, 100, 500});
        ASSERT_TRUE(fresh.start(lease, screen, std::nullopt, nullptr, StripWindowPolicy()));
        if (c.member) {
            fresh.collect(false);
            executor.runUntilIdle();
            executor.advance(1);
            ASSERT_EQ(fresh.windowCount(), 1);
            sim.setWindowFrame(7, {c.x, 100, 100, 500});
        }
        fresh.collect(false);
        executor.runUntilIdle();
        executor.advance(1);
        EXPECT_EQ(fresh.windowCount(), c.collected ? 1 : 0);
        // Stop the strip before its window goes, then drain the executor, so the next case finds
        // window number 7 free and no work left over.
        fresh.stop();
        sim.removeWindow(7);
        executor.runUntilIdle();
    }
}

TEST_F(StripRuntimeCollectionTest, OnlyTheFirst512CandidatesInStripOrderArePlaced) {
    // Two applications, since one with more than 512 windows is not read at all.
    sim.addApplication(44, "com.example.Notes", "Notes");
    // 300 windows go to TextEdit and 213 to Notes. All share one frame, so x never decides and the
    // window number alone settles who comes last.
    for (std::uint32_t n = 1; n <= 513; ++n) addWindow(n, {100, 100, 200, 300}, n <= 300 ? textEdit : 44);
    ASSERT_TRUE(start());
    collect();
    EXPECT_EQ(runtime.windowCount(), 512);
    const auto placed = order();
    EXPECT_EQ(std::count(placed.begin(), placed.end(), 513u), 0) << "the last by window number is left out";
    EXPECT_EQ(texts, (std::vector<std::string>{readingText, collectedText(512)}));
}

// ---- Fitting ----

TEST_F(StripRuntimeCollectionTest, OversizedWindowsAreFittedFirstAndFillHeightStretchesOnlyBeyondAPoint) {
    // The viewport is 1440 × 875. Larger windows are cut to it, and one that is too wide but
    // cannot be resized is left alone and not collected. With fill height on, 874 is near enough
    // to stay as it is, while 873 is stretched to 875.
    const struct {
        const char* name;
        mac::Rect frame;
        bool fillHeight;
        bool resizable;
        mac::Size expected;
        bool collected;
    } cases[] = {
        {"exactly viewport-wide", {0, 25, 1440, 600}, false, true, {1440, 600}, true},
        {"a point wider", {0, 25, 1441, 600}, false, true, {1440, 600}, true},
        {"a point wider, size fixed", {0, 25, 1441, 600}, false, false, {1441, 600}, false},
        {"taller than the viewport", {100, 25, 600, 900}, false, true, {600, 875}, true},
        {"fill height, a point short", {100, 25, 600, 874}, true, true, {600, 874}, true},
        {"fill height, two points short", {100, 25, 600, 873}, true, true, {600, 875}, true},
        {"fill height off, two points short", {100, 25, 600, 873}, false, true, {600, 873}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StripModeRuntime fresh{authority};
        fresh.setFillHeight(c.fillHeight);
        sim.addWindow(7, textEdit, {101});
        sim.setWindowFrame(7, c.frame);
        sim.window(7).sizeSettable = c.resizable;
        ASSERT_TRUE(fresh.start(lease, screen, std::nullopt, nullptr, StripWindowPolicy()));
        fresh.collect(false);
        executor.runUntilIdle();
        executor.advance(1);
        // Reads the size from the simulated screen, so the check covers the resize itself and not
        // only the strip's own record.
        EXPECT_EQ(sim.window(7).frame.width, c.expected.width);
        EXPECT_EQ(sim.window(7).frame.height, c.expected.height);
        EXPECT_EQ(fresh.windowCount(), c.collected ? 1 : 0);
        fresh.stop();
        sim.removeWindow(7);
        executor.runUntilIdle();
    }
}

// ---- Skips ----

TEST_F(StripRuntimeCollectionTest, AWindowVanishingDuringTheCollectionIsCountedAsSkipped) {
    addWindow(7, {100, 100, 500, 500});
    addWindow(8, {700, 100, 500, 500});
    addWindow(9, {300, 100, 500, 500});
    sim.window(9).minimized = true;  // gives a diagnostic line just before the windows are placed
    bool removed = false;
    // The sink serves as a hook: the line about window 9 comes after the windows were read, and
    // removing 8 at that moment makes it vanish in mid-collection.
    WindowDiagnosticLog::setSink([&](const std::string&, const std::string&) {
        // Later lines also reach the sink, but the window can be removed only once.
        if (removed) return;
        removed = true;
        sim.removeWindow(8);
    });
    ASSERT_TRUE(start());
    collect();
    // The sink is global and refers to this test's locals, so it has to be cleared before they go
    // out of scope.
    WindowDiagnosticLog::setSink(nullptr);
    EXPECT_EQ(order(), std::vector<std::uint32_t>{7});
    // Only the vanished window 8 counts as skipped. The minimized window 9 was ruled out
    // beforehand and is not in the number.
    EXPECT_EQ(texts, (std::vector<std::string>{readingText, "Окон в ленте: 1. Пропущено недоступных: 1."}));
}

TEST_F(StripRuntimeCollectionTest, DiagnosticLinesNameEveryWindowLeftOutAndWhy) {
    sim.addApplication(collectionPreview, "com.apple.Preview", "Preview");
    sim.application(textEdit).listsWindowsOnAllDesktops = true;
    addWindow(7, {100, 100, 500, 500});
    addWindow(8, {200, 100, 500, 500});
    sim.window(8).minimized = true;
    // Belongs to desktop 102 while the strip shows 101, which its line reports as space=102/101.
    addWindow(9, {300, 100, 500, 500}, textEdit, {102});
    addWindow(12, {400, 100, 500, 500}, collectionPreview);
    sim.addApplication(44, "com.example.Notes", "Notes");
    addWindow(13, {500, 110, 500, 500}, 44);
    std::vector<std::string> lines;
    WindowDiagnosticLog::setSink([&](const std::string& category, const std::string& line) {
        EXPECT_EQ(category, "Strip");
        lines.push_back(line);
    });
    // Makes Notes floating, so window 13 is left out by policy even though nothing blocks it.
    const std::vector<StripApplicationRule> rules{{"com.example.Notes", StripAppDisposition::floating}};
    ASSERT_TRUE(start(*StripWindowPolicy::make(rules)));
    // The scope keeps Preview's windows from this strip.
    runtime.configureWorkspace(
        std::nullopt, {},
        [](const NativeWindowSnapshot& snapshot, const NativePlacementContext&) {
            // Refusing Preview here gives it an application line with windows=0 catalog=1 and a
            // raw line for window 12, in place of a skip line.
            return snapshot.identity.processID != collectionPreview;
        },
        nullptr, nullptr);
    collect();
    WindowDiagnosticLog::setSink(nullptr);

    const std::string viewport = " viewport=0,25,1440x875";
    // Window 7 is collected and gets no line of its own. The closing line says skipped=0, as
    // windows left out on purpose are not counted there.
    const std::vector<std::string> expected{
        "collect app=com.apple.Preview windows=0 catalog=1",
        "collect raw app=com.apple.Preview window=12 block=none current=true space=101/101 movable=true "
        "frame=400,100,500x500",
        "collect skip app=com.apple.TextEdit window=8 block=minimized current=true disposition=managed space=101/101 "
        "movable=true resizable=true frame=200,100,500x500" +
            viewport,
        "collect skip app=com.apple.TextEdit window=9 block=none current=true disposition=managed space=102/101 "
        "movable=true resizable=true frame=300,100,500x500" +
            viewport,
        "collect skip app=com.example.Notes window=13 block=none current=true disposition=floating space=101/101 "
        "movable=true resizable=true frame=500,110,500x500" +
            viewport,
        "collect done display=1 space=101 windows=1 skipped=0",
    };
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(order(), std::vector<std::uint32_t>{7});

    // Without a sink nothing is composed at all; the collection is the same.
    lines.clear();
    // Repeats the collection with the sink cleared, to show that the result does not depend on
    // logging.
    collect();
    EXPECT_TRUE(lines.empty());
    EXPECT_EQ(order(), std::vector<std::uint32_t>{7});
}

// ---- A saved layout ----

TEST_F(StripRuntimeCollectionTest, AMatchingSavedLayoutIsRestoredInsteadOfAdoptedAndBringsItsSelection) {
    addWindow(7, {100, 100, 500, 500});
    addWindow(8, {700, 100, 500, 500});
    addWindow(9, {1300, 100, 500, 500});
    sim.window(7).document = mac::Value(std::string("file:///Users/me/a.txt"));
    sim.window(8).document = mac::Value(std::string("file:///Users/me/b.txt"));
    sim.window(9).document = mac::Value(std::string("file:///Users/me/c.txt"));
    std::optional<StripSavedLayout> published;
    // Each publication overwrites the one before, so the variable holds the latest layout.
    runtime.onSavedLayoutChanged = [&](const StripSavedLayout& layout) { published = layout; };
    ASSERT_TRUE(start());
    collect();
    ASSERT_TRUE(published);
    ASSERT_EQ(published->columns.size(), 3u);

    // The saved layout selects the last window; the desktop's strip starts again over the same windows.
    StripSavedLayout saved = *published;
    // Changes a copy, so layouts published later cannot alter what is handed back to the strip.
    saved.selected = saved.columns.back().windows.front().id;
    std::vector<Uuid> savedColumns;
    for (const auto& column : saved.columns) savedColumns.push_back(column.id);
    ASSERT_TRUE(start());
    runtime.configureWorkspace(saved, {}, nullptr, nullptr, nullptr);
    collect();
    std::vector<Uuid> columns;
    for (const auto& column : runtime.controls().columns) columns.push_back(column.id);
    EXPECT_EQ(columns, savedColumns) << "restored columns keep their saved ids; an adoption would make new ones";
    // Index 2 is window 9, the selection written into the saved copy above.
    EXPECT_EQ(runtime.selectedIndex(), 2);
    EXPECT_EQ(order(), (std::vector<std::uint32_t>{7, 8, 9}));
    // The last column is centred: 1024 + 250 − 720.
    EXPECT_EQ(Access::animator(runtime).position(), 554);
}

}  // namespace
}  // namespace zorlan
