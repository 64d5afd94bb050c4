/*
 * Shows how a visible window is traced back to an entry in the Finder's own list. select() walks
 * the visible windows in order, skips those without an area or with their centre off the screen,
 * and compares the frames of the others with the list. A single match decides at once, several are
 * settled by title, and an undecided window passes the question on. With no window left on the
 * screen the answer is to create one; with some left but none decided it is ambiguous.
 */
#include "ZorlanCore/FinderWindowSelector.hpp"

#include <vector>

#include <gtest/gtest.h>

namespace zorlan {
namespace {

// The left and top edges belong to the screen, the right and bottom ones do not. A window at x =
// -100 with width 200 has its centre at 0 and counts; one at x = 1340 has it at 1440 and does not.
const Rect screen{0, 0, 1440, 900};
const Rect frame{200, 100, 900, 650};

using Selection = FinderWindowSelection;

TEST(FinderWindowSelectorTest, ChoosesByScreenFrameAndTitle) {
    const std::vector<WindowCandidate> oneFinder = {{1, "Docs", frame}};
    // The second frame is 10 off in x and y, within the tolerance of 32, so both entries match by
    // frame and only the title can separate them.
    const std::vector<WindowCandidate> twoAlike = {{1, "Docs", frame}, {2, "Other", {210, 110, 900, 650}}};
    const struct {
        const char* name;
        std::vector<WindowCandidate> visible;
        std::vector<WindowCandidate> finder;
        Selection expected;
    } cases[] = {
        {"no visible window", {}, oneFinder, Selection::create()},
        {"every centre off the screen", {{70, "Docs", {1500, 100, 900, 650}}}, oneFinder, Selection::create()},
        {"a zero-width one on the screen", {{70, "Docs", {200, 100, 0, 650}}}, oneFinder, Selection::create()},
        {"centre on the left edge is on the screen", {{70, "", {-100, 100, 200, 400}}}, {}, Selection::ambiguous()},
        {"centre on the top edge is on the screen", {{70, "", {100, -200, 400, 400}}}, {}, Selection::ambiguous()},
        {"centre on the right edge is not", {{70, "", {1340, 100, 200, 400}}}, {}, Selection::create()},
        {"centre on the bottom edge is not", {{70, "", {100, 700, 400, 400}}}, {}, Selection::create()},
        {"one match off by 32 in every measure", {{70, "Docs", {232, 132, 932, 682}}}, oneFinder, Selection::reuse(1)},
        {"32.5 off in x", {{70, "Docs", {232.5, 100, 900, 650}}}, oneFinder, Selection::ambiguous()},
        {"32.5 off in y", {{70, "Docs", {200, 67.5, 900, 650}}}, oneFinder, Selection::ambiguous()},
        {"32.5 off in width", {{70, "Docs", {200, 100, 867.5, 650}}}, oneFinder, Selection::ambiguous()},
        {"32.5 off in height", {{70, "Docs", {200, 100, 900, 682.5}}}, oneFinder, Selection::ambiguous()},
        {"a single match is reused whatever its title", {{70, "Elsewhere", frame}}, oneFinder, Selection::reuse(1)},
        {"two matches, one titled alike", {{70, "Other", frame}}, twoAlike, Selection::reuse(2)},
        {"two matches, the title decomposed", {{70, "Caf\u00e9", frame}},
         {{1, "Docs", frame}, {2, "Cafe\u0301", frame}}, Selection::reuse(2)},
        {"two matches, both titled alike", {{70, "Docs", frame}}, {{1, "Docs", frame}, {2, "Docs", frame}},
         Selection::ambiguous()},
        {"two matches, neither titled alike", {{70, "Third", frame}}, twoAlike, Selection::ambiguous()},
        {"two matches and an untitled visible window", {{70, "", frame}}, twoAlike, Selection::ambiguous()},
        {"an undecided window hands over to a later one",
         {{70, "", frame}, {71, "Far", {900, 500, 300, 300}}},
         {{1, "Docs", frame}, {2, "Other", frame}, {3, "Far", {905, 505, 300, 300}}}, Selection::reuse(3)},
        {"the first deciding window wins", {{70, "Docs", frame}, {71, "Far", {900, 500, 300, 300}}},
         {{1, "Far", {905, 505, 300, 300}}, {2, "Docs", frame}}, Selection::reuse(2)},
        {"the answer carries the Finder list's id",
         {{4711, "Docs", frame}},
         {{1, "A", {0, 0, 300, 300}}, {2, "Docs", frame}, {3, "C", {1000, 500, 300, 300}}}, Selection::reuse(2)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // In the row that hands over, window 70 matches entries 1 and 2 but has no title, so it
        // settles nothing; window 71 lies 5 off entry 3 alone and gives reuse(3). In the next row
        // 70 already settles on 2, and the entry that 71 would find is never used. The id returned
        // comes from the second list, as the two lists may number a window differently.
        EXPECT_EQ(FinderWindowSelector::select(c.visible, c.finder, screen), c.expected);
    }
}

}  // namespace
}  // namespace zorlan
