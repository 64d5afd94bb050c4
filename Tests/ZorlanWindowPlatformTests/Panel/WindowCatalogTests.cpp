/*
 * Checks how WindowCatalog turns the window server's list of dictionaries into CatalogWindow
 * values, first for whole lists and then for one window by number. Tests change the server's
 * answer by registering an edit with the simulator, and later catalog calls read the edited rows.
 * Passing true to windows() keeps just what is on screen, which in this setup is window 7 alone,
 * so the front entry shows what became of an edited row.
 */
#include "ZorlanWindowPlatform/Panel/WindowCatalog.hpp"

#include "ZorlanWindowPlatformTests/WindowPlatformFixture.hpp"

namespace zorlan {
namespace {

class WindowCatalogTest : public WindowPlatformTest {
public:
    WindowCatalogTest() {
        // Window 8 shares desktop 101 with window 7, so being minimised is what keeps it off
        // screen. Window 2 is there to show that desktop elements are filtered out.
        sim.window(8).minimized = true;
        sim.window(8).spaces = {101};
        mac::SimWindow desktop;
        desktop.number = 2;
        desktop.desktopElement = true;
        desktop.spaces = {101};
        sim.addWindow(desktop);
    }

    static std::vector<std::uint32_t> ids(const std::vector<CatalogWindow>& windows) {
        std::vector<std::uint32_t> result;
        for (const auto& window : windows) result.push_back(window.id);
        return result;
    }

    // Applies `edit` to the row of window `number` in every list the window server gives.
    void editRow(std::uint32_t number, std::function<void(mac::Dictionary&)> edit) {
        // The lambda outlives this call, so it holds number and edit by value. The number is
        // compared before the edit runs, which lets an edit replace the number itself.
        sim.editWindowList([number, edit](mac::Value& list) {
            for (mac::Value& row : *list.asArray())
                if (row.asDictionary()->find(mac::kCGWindowNumber)->uint32Value() == number) edit(*row.asDictionary());
        });
    }
};

TEST_F(WindowCatalogTest, ListsWindowsFrontToBackWithoutDesktopElements) {
    EXPECT_EQ(ids(WindowCatalog::windows(false)), (std::vector<std::uint32_t>{7, 8, 9}));  // other desktop, minimised
    EXPECT_EQ(ids(WindowCatalog::windows(true)), (std::vector<std::uint32_t>{7}));
    EXPECT_EQ(WindowCatalog::windows(true).front(), (CatalogWindow{7, 42, "Window 7", {100, 100, 800, 600}, 0}));
}

TEST_F(WindowCatalogTest, EntriesWithoutNumberOwnerOrBoundsAreLeftOutOthersDefault) {
    const struct {
        const char* name;
        std::function<void(mac::Dictionary&)> edit;
        std::optional<CatalogWindow> listed;
    } cases[] = {
        {"no bounds", [](mac::Dictionary& row) { row.remove(mac::kCGWindowBounds); }, std::nullopt},
        {"bounds without a height",
         [](mac::Dictionary& row) {
             row.set(mac::kCGWindowBounds, mac::Dictionary{{"X", 0}, {"Y", 0}, {"Width", 5}});
         },
         std::nullopt},
        {"owner as text", [](mac::Dictionary& row) { row.set(mac::kCGWindowOwnerPID, "42"); }, std::nullopt},
        {"number too large", [](mac::Dictionary& row) { row.set(mac::kCGWindowNumber, 1ULL << 40); }, std::nullopt},
        {"no name", [](mac::Dictionary& row) { row.remove(mac::kCGWindowName); },
         CatalogWindow{7, 42, "", {100, 100, 800, 600}, 0}},
        {"layer as text", [](mac::Dictionary& row) { row.set(mac::kCGWindowLayer, "3"); },
         CatalogWindow{7, 42, "Window 7", {100, 100, 800, 600}, 0}},
        {"layer 3", [](mac::Dictionary& row) { row.set(mac::kCGWindowLayer, 3); },
         CatalogWindow{7, 42, "Window 7", {100, 100, 800, 600}, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each call has to replace the previous edit, not add to it: the "no name" case expects
        // the bounds that "no bounds" removed earlier.
        editRow(7, c.edit);
        const auto windows = WindowCatalog::windows(true);
        EXPECT_EQ(windows.empty() ? std::nullopt : std::optional(windows.front()), c.listed);
    }
}

TEST_F(WindowCatalogTest, AnswerThatIsNotAListOfDictionariesGivesNothing) {
    // One string among otherwise good rows empties the entire answer, window 7 included, whereas a
    // dictionary with missing keys costs just its own row.
    sim.editWindowList([](mac::Value& list) { list.asArray()->emplace_back("junk"); });
    EXPECT_TRUE(WindowCatalog::windows(false).empty());
    EXPECT_EQ(WindowCatalog::window(7), std::nullopt);
    sim.editWindowList([](mac::Value& list) { list = mac::Value(); });
    EXPECT_TRUE(WindowCatalog::windows(false).empty());
}

TEST_F(WindowCatalogTest, OneWindowByNumber) {
    const auto found = WindowCatalog::window(7);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->window.title, "Window 7");
    EXPECT_TRUE(found->onScreen);
    EXPECT_EQ(WindowCatalog::window(9)->onScreen, false);  // another desktop
    EXPECT_EQ(WindowCatalog::window(77), std::nullopt);

    // The first row with the number decides; a later good row is not tried.
    sim.editWindowList([](mac::Value& list) {
        mac::Array rows = *list.asArray();
        mac::Dictionary broken = *rows.front().asDictionary();
        broken.remove(mac::kCGWindowOwnerPID);
        // After both inserts the order is a row with no number, a number 7 row with no owner, then
        // the untouched rows. The first is passed over because it cannot match; the second matches
        // but cannot become a window.
        rows.insert(rows.begin(), mac::Value(mac::Dictionary{{mac::kCGWindowName, "no number"}}));
        rows.insert(rows.begin() + 1, mac::Value(broken));
        list = mac::Value(rows);
    });
    EXPECT_EQ(WindowCatalog::window(7), std::nullopt);
}

}  // namespace
}  // namespace zorlan
