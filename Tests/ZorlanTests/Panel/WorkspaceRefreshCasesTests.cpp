#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "MacPlatform/Simulated/SimulatedScreenCapture.hpp"
#include "WorkspaceControllerFixture.hpp"

namespace zorlan {
namespace {

constexpr const char* discoveryText =
    "Часть окон пока не удалось отличить от окон на других столах. Проверьте доступ к записи экрана или временно "
    "сдвиньте такое окно.";

// The editor bridge as the panel sees it: whatever the plug-in last wrote for that process, while switched on.
class WrittenSublimeBridge final : public SublimeTabBridge {
public:
    bool enabled = true;
    std::optional<SublimeSnapshot> written;

    std::optional<SublimeSnapshot> snapshot(std::int32_t pid) override {
        if (!enabled || !written || written->pid != pid) return std::nullopt;
        return written;
    }
};

// One instance on display 1's desktop 101 with Word, an ordinary application and Sublime Text running; the editor
// bridge answers what a test writes.
class RefreshCasesTest : public PanelWorld {
public:
    static constexpr std::int32_t word = 10, notes = 12, sublime = 40;
    WrittenSublimeBridge editor;
    std::shared_ptr<WorkspaceController> instance;

    void SetUp() override {
        sim.addApplication(word, "com.microsoft.Word", "Microsoft Word");
        sim.addApplication(notes, "com.example.notes", "Заметки");
        sim.addApplication(sublime, "com.sublimetext.4", "Sublime Text");
    }

    std::uint32_t window(std::uint32_t number, std::int32_t pid, std::string title, mac::Rect frame = {0, 0, 1224, 900},
                         std::uint64_t space = 101) {
        mac::SimWindow window;
        window.number = number;
        window.ownerPID = pid;
        window.spaces = {space};
        window.title = std::move(title);
        window.frame = frame;
        sim.addWindow(window);
        return number;
    }
    // An instance reading through `editor`, started, past its first settle period and the discovery's first scan.
    void start(std::function<void(WorkspaceController&)> before = {}) {
        auto parts = collaborators();
        parts.office.bridge = &editor;
        instance = WorkspaceController::make(2, defaults, owner, true, parts, environment());
        if (before) before(*instance);
        instance->start(nullptr, std::nullopt);
        executor.runUntilIdle();
        executor.advance(2.0);
    }
    std::vector<std::uint32_t> cardWindows() const { return cardWindowsOf(*instance); }
    std::uint64_t idOf(std::uint32_t number) const { return cardIDOf(*instance, number); }
    const OfficeDocument* cardTitled(const std::string& title) const {
        for (const auto& each : *instance->documents)
            if (each.title == title) return &each;
        return nullptr;
    }
};

// ---- Discovery notice ----

TEST_F(RefreshCasesTest, AClosedDiscoveryNoticeStaysClosedWhileAWindowIsUnresolved) {
    // Word's window cannot name its number, and a window of the same title and frame sits on another desktop:
    // the window list cannot tell which of the two the panel read.
    window(1, word, "Отчёт", {100, 100, 600, 500});
    sim.window(1).windowNumberError = mac::AXError::cannotComplete;
    window(2, word, "Отчёт", {100, 100, 600, 500}, 102);
    start();
    EXPECT_EQ(*instance->discoveryNotice, std::optional<std::string>(discoveryText));
    EXPECT_TRUE(instance->documents->empty());  // not certainly here: no card

    // The user closes it; passes that still find the window unresolved keep it closed.
    instance->discoveryNoticeDismissed = true;
    instance->discoveryNotice = std::nullopt;
    executor.advance(3.0);
    EXPECT_EQ(*instance->discoveryNotice, std::nullopt);
    EXPECT_TRUE(instance->discoveryNoticeDismissed);

    // The other window closes: everything resolves, and the closing is forgotten.
    sim.removeWindow(2);
    executor.advance(1.0);
    EXPECT_EQ(cardWindows(), std::vector<std::uint32_t>{1});
    EXPECT_FALSE(instance->discoveryNoticeDismissed);
    EXPECT_EQ(*instance->discoveryNotice, std::nullopt);

    // So the next unresolved window shows it again.
    window(3, word, "Письмо", {200, 150, 600, 500});
    sim.window(3).windowNumberError = mac::AXError::cannotComplete;
    window(4, word, "Письмо", {200, 150, 600, 500}, 102);
    executor.advance(1.0);
    EXPECT_EQ(*instance->discoveryNotice, std::optional<std::string>(discoveryText));
}

// ---- Thumbnail task ----

SublimeViewReference tab(std::int64_t id, std::string name, bool active) {
    SublimeViewReference view;
    view.session = "S";
    view.windowID = 1;
    view.viewID = id;
    view.bufferID = id + 100;
    view.path = "/Users/anna/" + name;
    view.title = std::move(name);
    view.active = active;
    return view;
}

TEST_F(RefreshCasesTest, AnEditorTabTakesAPictureOnlyWhileTheEditorStillShowsIt) {
    struct Case {
        const char* name;
        std::function<void(WrittenSublimeBridge&)> whileCapturing;
        bool pictured;
    };
    const std::vector<Case> cases{
        {"tab still shown", [](WrittenSublimeBridge&) {}, true},
        {"editor switched to the other tab",
         [](WrittenSublimeBridge& editor) {
             auto& shown = editor.written->windows.front();
             shown.activePath = "/Users/anna/c.py";
             shown.activeName = "c.py";
             shown.views = {tab(11, "a.py", false), tab(12, "c.py", true)};
         },
         false},
        {"snapshot gone", [](WrittenSublimeBridge& editor) { editor.enabled = false; }, false},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        // Sublime Text's window 41 shows a.py; its tab c.py lies behind. Word's window 5 has nothing to check.
        window(41, sublime, "a.py", {100, 100, 600, 500});
        sim.window(41).document = mac::Value(mac::Url{"file:///Users/anna/a.py"});
        window(5, word, "Отчёт", {100, 100, 600, 500});
        SublimeSnapshot snapshot;
        snapshot.version = 1;
        snapshot.session = "S";
        snapshot.pid = sublime;
        snapshot.activeWindowID = 1;
        snapshot.windows = {{1, "/Users/anna/a.py", "a.py", {tab(11, "a.py", true), tab(12, "c.py", false)}}};
        editor.written = snapshot;
        editor.enabled = true;
        sim.simulatedScreenCapture().setAccessGranted(false).setAnswerDelay(0.1);
        start([](WorkspaceController& panel) {
            panel.preferences.modify([](WorkspacePreferences& p) { p.cardDisplayMode = CardDisplayMode::thumbnails; });
        });
        ASSERT_NO_FATAL_FAILURE(takeOverPasses(*instance));
        const OfficeDocument* shown = cardTitled("a.py");
        ASSERT_TRUE(shown);
        ASSERT_TRUE(shown->captureEligible);
        ASSERT_TRUE(cardTitled("c.py"));
        EXPECT_FALSE(cardTitled("c.py")->captureEligible);  // a tab behind shows nothing of its own
        const std::uint64_t shownID = shown->id;

        sim.simulatedScreenCapture().setAccessGranted(true);
        instance->refresh();  // starts the capture
        ASSERT_DOUBLE_EQ(instance->lastThumbnailRefresh, uptime());
        each.whileCapturing(editor);
        executor.advance(1.0);
        EXPECT_EQ(instance->cardThumbnails->contains(shownID), each.pictured);
        EXPECT_TRUE(instance->cardThumbnails->contains(idOf(5)));  // no editor tab: taken without the check

        instance->stop();
        sim.removeWindow(41);
        sim.removeWindow(5);
    }
}

// ---- Layout and cards ----

TEST_F(RefreshCasesTest, OnlyDepartedApplicationWindowsLetTheLayoutGoOn) {
    window(1, word, "Отчёт", {300, 200, 500, 400});
    window(2, notes, "Заметка", {300, 200, 500, 400});
    start();
    ASSERT_EQ(cardWindows(), (std::vector<std::uint32_t>{1, 2}));
    const std::uint64_t report = idOf(1), note = idOf(2);
    const mac::Rect target = instance->targetFrame(report, {report}, *instance->layout);
    ASSERT_EQ(sim.window(1).frame, target);

    // The application's window stops answering while the window server still shows it here; the user moves Word's.
    sim.window(2).windowNumberError = mac::AXError::cannotComplete;
    executor.advance(2.0);
    ASSERT_EQ(*instance->uncertainDocumentIDs, std::set<std::uint64_t>{note});
    sim.setWindowFrame(1, {10, 10, 400, 300});
    instance->needsWindowLayout = true;
    executor.advance(1.0);
    EXPECT_EQ(*instance->uncertainDocumentIDs, std::set<std::uint64_t>{note});
    EXPECT_TRUE(instance->tracked.contains(note));
    EXPECT_EQ(cardWindows(), (std::vector<std::uint32_t>{1, 2}));  // its card stays meanwhile
    EXPECT_EQ(sim.window(1).frame, target);
    EXPECT_FALSE(instance->needsWindowLayout);
}

TEST_F(RefreshCasesTest, AWindowOfAGroupThePanelDoesNotListGetsNoSlotAndNoCard) {
    DocumentGroup mine = DocumentGroup::applications();
    ASSERT_TRUE(groups->update([&](ApplicationGroupRules& rules) {
        const Uuid id = Uuid::random();
        rules.groups.push_back(NamedDocumentGroup{DocumentGroup::custom(id), "Мои"});
        mine = DocumentGroup::custom(id);
        rules.assign("com.example.notes", mine);
    }));
    window(1, word, "Отчёт", {40, 40, 600, 500});
    window(2, notes, "Заметка", {40, 40, 600, 500});
    // The panel's order lacks the group (as a store it could not vouch for leaves it), though nothing hides it.
    start([](WorkspaceController& panel) { panel.preferences = WorkspacePreferences{}; });
    ASSERT_TRUE(instance->preferences->isEnabled(mine));
    executor.advance(1.0);

    const std::uint64_t note = idOf(2);
    EXPECT_TRUE(instance->managed.contains(note));  // read and a member
    EXPECT_EQ(cardWindows(), std::vector<std::uint32_t>{1});
    ASSERT_TRUE(instance->windowLayout);
    EXPECT_EQ(instance->windowLayout->columnIDs, std::vector<std::uint64_t>{idOf(1)});
    EXPECT_NE(sim.window(1).frame, (mac::Rect{40, 40, 600, 500}));
    EXPECT_EQ(sim.window(2).frame, (mac::Rect{40, 40, 600, 500}));
}

TEST_F(RefreshCasesTest, AnApplicationWithoutABundleIdentifierIsKnownByItsProcess) {
    for (const std::int32_t pid : {30, 31}) {
        mac::SimApplication unnamed;
        unnamed.pid = pid;
        unnamed.name = "Без пакета";
        sim.addApplication(unnamed);
    }
    instance = started();
    struct Case {
        const char* name;
        std::int32_t pid;
        std::optional<std::string> recordBundle;
        std::string identity;
    };
    const Case cases[] = {
        {"the record's bundle", notes, "com.example.other", "com.example.other"},
        {"the running application's bundle", notes, std::nullopt, "com.example.notes"},
        {"no bundle anywhere", 30, std::nullopt, "pid:30"},
        {"another such process", 31, std::nullopt, "pid:31"},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        AXWindowRecord record;
        record.pid = each.pid;
        record.kind = OfficeKind::applications;
        record.applicationBundleID = each.recordBundle;
        EXPECT_EQ(instance->applicationIdentity(record), each.identity);
    }
}

}  // namespace
}  // namespace zorlan
