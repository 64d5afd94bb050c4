#include "Zorlan/Windows/OfficeWindowService.hpp"

#include "DocumentWindowsFixture.hpp"

namespace zorlan {
namespace {

SublimeViewReference view(std::int64_t window, std::int64_t id, std::optional<std::string> path, std::string title,
                          bool active, std::string session = "S") {
    SublimeViewReference reference;
    reference.session = std::move(session);
    reference.windowID = window;
    reference.viewID = id;
    reference.bufferID = id + 100;
    reference.path = std::move(path);
    reference.title = std::move(title);
    reference.active = active;
    return reference;
}

// Sublime Text (pid 40) shows a.py in window 41 (its front window) and b.py in window 42; the editor's window 1
// holds the tabs a.py (active) and c.py, its window 2 the tab b.py.
class SublimeTabRecordsTest : public DocumentWindowsTest {
public:
    OfficeWindowService service{sources};

    SublimeTabRecordsTest() {
        addDocument(41, 40, "a.py", "/Users/anna/a.py");
        addDocument(42, 40, "b.py", "/Users/anna/b.py");
        SublimeSnapshot snapshot;
        snapshot.version = 1;
        snapshot.session = "S";
        snapshot.pid = 40;
        snapshot.activeWindowID = 1;
        snapshot.windows = {
            {1,
             "/Users/anna/a.py",
             "a.py",
             {view(1, 11, "/Users/anna/a.py", "a.py", true), view(1, 12, "/Users/anna/c.py", "c.py", false)}},
            {2, "/Users/anna/b.py", "b.py", {view(2, 21, "/Users/anna/b.py", "b.py", true)}},
        };
        editor.written = snapshot;
    }

    // Both windows untitled and without files on either side, the editor active: only the focus can pair them.
    void showUntitledWindows() {
        for (std::uint32_t number : {41u, 42u}) {
            sim.window(number).document.reset();
            sim.window(number).title = "untitled";
        }
        for (auto& window : editor.written->windows) {
            window.activePath.reset();
            window.activeName.reset();
        }
        sim.setFrontmostApplication(40);
    }

    void wallClock(double seconds) { executor.virtualClock().advance(seconds); }

    std::vector<AXWindowRecord> read() {
        editor.written->timestamp = Clock::current().wallClock();  // the plug-in keeps writing
        return service.records({OfficeKind::sublime});
    }
};

class SeparateSublimeTabRecordsWorld final : public SublimeTabRecordsTest {
    void TestBody() override {}
};

TEST_F(SublimeTabRecordsTest, WithoutASnapshotTheEditorContributesNothing) {
    editor.enabled = false;
    EXPECT_TRUE(read().empty());
    EXPECT_FALSE(service.sublimeSnapshotComplete());
    EXPECT_TRUE(service.sublimeViewIdentities().empty());

    editor.enabled = true;
    editor.written->pid = 41;  // another process's snapshot
    EXPECT_TRUE(read().empty());
    EXPECT_FALSE(service.sublimeSnapshotComplete());
}

TEST_F(SublimeTabRecordsTest, EveryTabOfAPairedWindowBecomesARecord) {
    const auto records = read();

    ASSERT_EQ(titles(records), (std::vector<std::string>{"a.py", "c.py", "b.py"}));
    EXPECT_TRUE(service.sublimeSnapshotComplete());
    EXPECT_EQ(service.sublimeViewIdentities(), (std::set<std::string>{"S:11", "S:12", "S:21"}));
    EXPECT_EQ(records[0].element, sim.windowElement(41));
    EXPECT_EQ(records[1].element, sim.windowElement(41));
    EXPECT_EQ(records[1].frame, records[0].frame);
    EXPECT_EQ(records[2].element, sim.windowElement(42));
    EXPECT_EQ(records[1].filePath, "/Users/anna/c.py");
    EXPECT_EQ(records[1].sublimeView->viewID, 12);
    EXPECT_EQ(records[0].kind, OfficeKind::sublime);
    EXPECT_TRUE(records[0].focused);   // the active tab of the focused window
    EXPECT_FALSE(records[1].focused);  // a background tab
    EXPECT_FALSE(records[2].focused);  // the active tab of another window
    EXPECT_EQ(editor.mappedSession(), "S");
    EXPECT_EQ(editor.mappedWindows(), (std::map<std::int64_t, std::uint32_t>{{1, 41}, {2, 42}}));
    EXPECT_EQ(knownWindows.windows().at(41).title, "a.py");  // the whole window is cached
}

TEST_F(SublimeTabRecordsTest, AFocusChangeCountsOnceItHasLastedAMoment) {
    showUntitledWindows();

    EXPECT_TRUE(read().empty());  // first seen
    wallClock(0.2);
    EXPECT_TRUE(read().empty());   // not long enough
    wallClock(0.11);               // (exactly 0.3 s cannot be hit on a wall clock in the billions of seconds)
    EXPECT_EQ(read().size(), 2u);  // editor window 1 is now window 41: its two tabs
    EXPECT_EQ(editor.mappedWindows(), (std::map<std::int64_t, std::uint32_t>{{1, 41}}));
}

TEST_F(SublimeTabRecordsTest, SettingTheClockNeitherHoldsNorHurriesTheFocusWait) {
    const struct {
        const char* name;
        double jump;  // the wall clock set this far, just after the pair was first seen
    } cases[] = {{"set back an hour", -3600}, {"set forward an hour", 3600}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SeparateSublimeTabRecordsWorld world;
        world.showUntitledWindows();
        EXPECT_TRUE(world.read().empty());  // first seen
        auto& clock = world.executor.virtualClock();
        clock.setWallClock(clock.wallClock() + c.jump);
        EXPECT_TRUE(world.read().empty());  // no time has passed
        world.wallClock(0.31);
        EXPECT_EQ(world.read().size(), 2u);
    }
}

TEST_F(SublimeTabRecordsTest, AFocusedPairWhosePathsDisagreeStartsTheWaitAgain) {
    showUntitledWindows();

    EXPECT_TRUE(read().empty());
    wallClock(0.2);
    editor.written->windows[0].activePath = "/Users/anna/new.py";  // the editor is ahead of Accessibility
    EXPECT_TRUE(read().empty());
    editor.written->windows[0].activePath.reset();
    wallClock(0.2);
    EXPECT_TRUE(read().empty());  // seen afresh: the wait starts over
    wallClock(0.31);
    EXPECT_EQ(read().size(), 2u);
}

TEST_F(SublimeTabRecordsTest, ANewEditorSessionStartsFromAnEmptyPairing) {
    ASSERT_EQ(read().size(), 3u);
    for (auto& window : editor.written->windows) {
        window.activePath.reset();
        window.activeName.reset();
    }
    editor.written->session = "T";
    EXPECT_TRUE(read().empty());  // the paths no longer pair, and nothing is remembered for T
    EXPECT_EQ(editor.mappedSession(), "T");
    EXPECT_TRUE(editor.mappedWindows().empty());
}

TEST_F(SublimeTabRecordsTest, PathsAreComparedNormalised) {
    sim.window(41).document = mac::Value(mac::Url{"file:///Users/anna/Caf%C3%A9.py"});
    editor.written->windows[0].activePath = "/Users/anna/x/../Cafe\u0301.py";
    const auto records = read();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(editor.mappedWindows().at(1), 41u);
}

TEST_F(SublimeTabRecordsTest, APairingWhosePathsDisagreeShowsNoTabsUnlessInFullScreen) {
    editor.setWindowMappings({{1, 41}, {2, 42}}, "S");
    editor.written->windows[0].activePath = "/Users/anna/z.py";
    EXPECT_EQ(titles(read()), (std::vector<std::string>{"b.py"}));

    sim.window(41).fullScreen = true;
    EXPECT_EQ(titles(read()), (std::vector<std::string>{"a.py", "c.py", "b.py"}));
}

}  // namespace
}  // namespace zorlan
