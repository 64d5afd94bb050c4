/*
 * Checks how the panel opens Finder windows, both from its button and for a saved folder, against
 * a simulated Finder. openSaved starts the opening as a coroutine, advances the clock and returns
 * its answer, while openFinder reports through the panel's message. The scripts sent to Finder
 * collect in sources(), so an empty list shows that a refusal came before Finder was asked. The
 * owner's router collects the baselines, which the tests expect only from an opening that
 * succeeded.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "MacPlatform/Simulated/SimulatedFinder.hpp"
#include "WorkspaceControllerFixture.hpp"
#include "Zorlan/Finder/FinderService.hpp"
#include "ZorlanFoundation/ScriptedFileServices.hpp"

namespace zorlan {
namespace {

using Result = std::optional<std::string>;

constexpr const char* finderUnavailable = "Панель сейчас недоступна. Повторите открытие Finder.";

// Two optionals are nested here: out stays empty until the opening ends, and the Result inside it
// is the message, nullopt on success. Folder and check are taken by value so that they survive
// suspension in the coroutine frame; out is a bare pointer and must outlive the task.
Task<void> openInto(std::shared_ptr<WorkspaceController> instance, FileUrl folder, std::function<bool()> check,
                    std::optional<Result>* out) {
    auto result = co_await instance->openSavedDirectory(std::move(folder), std::move(check));
    *out = result;
}

// A panel on display 1 (docked right, desktop 101) with Finder running and a saved folder on disk.
class FinderPanelTest : public PanelWorld {
public:
    ScriptedFileServices files;
    // Declared after files, so it is destroyed first, while the object it refers to still exists.
    ScopedFileServices installedFiles{files};
    static constexpr std::int32_t finderPID = 50;
    const FileUrl docs = *FileUrl::fromPath("/Users/a/Docs", true);

    FinderPanelTest() {
        sim.addApplication(finderPID, "com.apple.finder", "Finder");
        files.addDirectory("/Users/a/Docs");
    }

    mac::SimulatedFinder& finder() { return sim.simulatedFinder(); }

    // Runs the opening to its end; none when it never answered.
    std::optional<Result> openSaved(const std::shared_ptr<WorkspaceController>& instance,
                                    std::function<bool()> check = [] { return true; }) {
        // Declared before the task, so an opening that has not answered after ten seconds is
        // dropped before the variable it would write to.
        std::optional<Result> out;
        ScopedTask task = spawn(openInto(instance, docs, std::move(check), &out));
        executor.advance(10);
        return out;
    }
    // The number the tests expect for the window that Finder opens.
    std::uint32_t newWindow() const { return 9001; }
};

TEST_F(FinderPanelTest, OpensFinderInTheLayoutsFinderFrameOnThePanelsDesktop) {
    const auto instance = started();
    instance->message = "old";
    finder().createSpaces = std::vector<std::uint64_t>{102};  // Finder put it elsewhere; the panel brings it here
    instance->openFinder();
    executor.advance(10);

    EXPECT_EQ(*instance->message, std::nullopt);
    ASSERT_EQ(finder().sources().size(), 1u);
    // The script gives bounds as left, top, right, bottom, so the window is 900 by 650 and centred
    // in the 1224 by 900 work area: (1224 - 900) / 2 = 162 and (900 - 650) / 2 = 125.
    EXPECT_NE(finder().sources()[0].find("{162, 125, 1062, 775}"), std::string::npos);
    EXPECT_EQ(sim.spacesOf(newWindow()), (std::vector<std::uint64_t>{101}));
    EXPECT_EQ(owner->router.baselines, (std::vector<bool>{true}));
}

// One Finder window is one card that names the folder the window shows, and follows it to another folder.
TEST_F(FinderPanelTest, TheFinderWindowsCardNamesTheFolderItShows) {
    const auto instance = started();
    instance->openFinder();
    executor.advance(10);
    // Returns a copy, so the card is looked up again after each opening; a copy kept from the
    // first one would still name the home folder.
    const auto card = [&]() -> std::optional<OfficeDocument> {
        for (const auto& each : *instance->documents)
            if (each.windowID == newWindow()) return each;
        return std::nullopt;
    };
    ASSERT_TRUE(card());
    EXPECT_EQ(card()->title, lastPathComponent(homeDirectory()));
    EXPECT_EQ(card()->folderPath, FileUrl::fromPath(homeDirectory(), true)->path());

    // An outer optional holding an empty Result: the opening ended without a message. A plain
    // nullopt would mean that it never answered.
    EXPECT_EQ(openSaved(instance), std::make_optional<Result>());
    executor.advance(10);
    ASSERT_TRUE(card());
    EXPECT_EQ(card()->title, "Docs");
    EXPECT_EQ(card()->folderPath, "/Users/a/Docs");
    // The compact path leaves out the folder itself, which the title already names: /Users/a/Docs
    // becomes /Users/a, and with that given as the home it shortens to ~.
    EXPECT_EQ(card()->compactFolderPath("/Users/a"), "~");
}

TEST_F(FinderPanelTest, APanelOnAllDesktopsPassesNoDesktop) {
    const auto instance = started();
    // With both desktops listed the panel has no single desktop to bring the window to, so the
    // window stays on 102, where Finder made it.
    sim.window(instance->panel->windowNumber()).spaces = {101, 102};
    finder().createSpaces = std::vector<std::uint64_t>{102};
    EXPECT_EQ(openSaved(instance), std::make_optional<Result>());
    // Shown as soon as the script succeeded: nothing confirmed or moved it.
    EXPECT_EQ(sim.spacesOf(newWindow()), (std::vector<std::uint64_t>{102}));
}

TEST_F(FinderPanelTest, TheFoldersGroupOnlyGatesSavedFolders) {
    const auto instance = started();
    instance->preferences.modify([](WorkspacePreferences& p) { p.setEnabled(false, DocumentGroup::folders()); });
    EXPECT_EQ(openSaved(instance), std::optional<Result>("Тип «Папки» отключён в настройках"));
    EXPECT_TRUE(finder().sources().empty());

    // The same setting is still in force, but the button's opening does not depend on it.
    instance->openFinder();
    executor.advance(10);
    EXPECT_EQ(finder().sources().size(), 1u);
    EXPECT_EQ(*instance->message, std::nullopt);
}

TEST_F(FinderPanelTest, RefusesWhileItMayNotActWithoutAskingFinder) {
    const struct {
        const char* name;
        std::function<void(WorkspaceController&, FinderPanelTest&)> arrange;
        // Left null where the caller's check plays no part; the loop then puts in one that passes.
        std::function<bool()> check;
        Result result;
    } cases[] = {
        {"collecting windows", [](auto& i, auto&) { i.collectingWindows = true; }, nullptr, finderUnavailable},
        {"closing documents", [](auto& i, auto&) { i.closingDocuments = true; }, nullptr, finderUnavailable},
        {"closing one document", [](auto& i, auto&) { i.requestingDocumentClose = true; }, nullptr, finderUnavailable},
        {"resizing the panel", [](auto& i, auto&) { i.resizingPanel = true; }, nullptr, finderUnavailable},
        {"the manager refuses", [](auto&, auto& w) { w.owner->validation = false; }, nullptr, finderUnavailable},
        {"workspace finderUnavailable", [](auto& i, auto&) { i.workspaceAvailable = false; }, nullptr, finderUnavailable},
        {"the caller's check fails", [](auto&, auto&) {}, [] { return false; }, finderUnavailable},
        {"the panel's desktop is not shown", [](auto&, auto& w) { w.sim.setCurrentSpace(1, 102); }, nullptr,
         "Перейдите на рабочий стол панели и повторите открытие Finder."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Owner and desktop are shared by all cases, so what a case may have changed is put back
        // before the next panel starts.
        owner->validation = true;
        sim.setCurrentSpace(1, 101);
        const auto instance = started();
        c.arrange(*instance, *this);
        EXPECT_EQ(openSaved(instance, c.check ? c.check : [] { return true; }), std::optional<Result>(c.result));
        // The list is not cleared between rounds, so it also proves that no earlier case reached
        // Finder.
        EXPECT_TRUE(finder().sources().empty());
        instance->stop();
    }
    EXPECT_TRUE(owner->router.baselines.empty());
}

TEST_F(FinderPanelTest, TheFinderButtonDoesNothingWhileDocumentsChange) {
    const auto instance = started();
    instance->collectingWindows = true;
    instance->message = "old";
    instance->openFinder();
    executor.advance(10);
    // A refused button press leaves the old message standing, whereas a refused saved folder
    // answers with a reason.
    EXPECT_EQ(*instance->message, "old");
    EXPECT_TRUE(finder().sources().empty());
}

TEST_F(FinderPanelTest, APanelMovedBeforeFinderActsFailsTheContext) {
    // The shifts lie on either side of the tolerance: a panel moved by 1.5 still counts as being
    // in place, one moved by 2.5 does not.
    for (const double shift : {1.5, 2.5}) {
        SCOPED_TRACE(shift);
        const auto instance = started();
        owner->router.baselines.clear();
        // Takes away the window left by the first round, so that the second starts without one.
        sim.removeWindow(newWindow());
        std::optional<Result> out;
        // Holds the script back until runAll, which leaves a gap between the request and its
        // outcome in which the panel can be moved.
        ManualBackgroundExecutor scripts;
        ScopedBackgroundExecutor installedScripts{scripts};
        ScopedTask task = spawn(openInto(instance, docs, [] { return true; }, &out));
        executor.runUntilIdle();
        // The opening must have got as far as handing over its script; otherwise the move below
        // would come before the request and test something else.
        ASSERT_EQ(scripts.pendingCount(), 1u);
        // The script runs while the panel moves; its outcome comes back to a panel elsewhere.
        auto moved = sim.ownWindows().frame(instance->panel->windowNumber());
        moved.y += shift;
        sim.ownWindows().setFrame(instance->panel->windowNumber(), moved);
        scripts.runAll();
        executor.advance(10);
        ASSERT_TRUE(out);
        if (shift < 2) {
            EXPECT_EQ(*out, std::nullopt);
            EXPECT_EQ(owner->router.baselines.size(), 1u);
        } else {
            EXPECT_EQ(*out, "Рабочий стол панели изменился. Повторите открытие Finder.");
            // The script has run by now, but a failed context must not leave a baseline behind.
            EXPECT_TRUE(owner->router.baselines.empty());
        }
        instance->stop();
    }
}

TEST_F(FinderPanelTest, NoBaselineWhileManagementIsSuspended) {
    const auto instance = started();
    // Suspension does not stop the opening, which still ends without a message; only the baseline
    // is left out.
    owner->suspended = true;
    EXPECT_EQ(openSaved(instance), std::make_optional<Result>());
    EXPECT_TRUE(owner->router.baselines.empty());
}

TEST_F(FinderPanelTest, TheTargetFrameForDocumentsIsTheWorkAreaWhileIdle) {
    const auto instance = started();
    EXPECT_EQ(instance->finderOpenTargetFrame(), (mac::Rect{0, 0, 1224, 900}));
    // Each obstacle is tried alone, so a flag is lowered before the next one is raised. The layout
    // comes last because nothing here puts it back.
    instance->openingSavedSet = true;
    EXPECT_EQ(instance->finderOpenTargetFrame(), std::nullopt);
    instance->openingSavedSet = false;
    instance->resizingPanel = true;
    EXPECT_EQ(instance->finderOpenTargetFrame(), std::nullopt);
    instance->resizingPanel = false;
    instance->layout.reset();
    EXPECT_EQ(instance->finderOpenTargetFrame(), std::nullopt);
}

}  // namespace
}  // namespace zorlan
