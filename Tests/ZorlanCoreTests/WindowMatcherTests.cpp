/*
 * Checks when a live window counts as the wanted one. A title and frame go through a yes-or-no
 * comparison, and the same comparison then filters a list of candidates, minus the excluded ids,
 * down to one id or nothing. Where several candidates remain, an equal title beats an empty one,
 * and a tie that is still open gives no id. The tables share one wanted frame, so a row shows only
 * what differs from it.
 */
#include "ZorlanCore/WindowMatcher.hpp"

#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

namespace zorlan {
namespace {

const Rect wanted{100, 200, 800, 600};

TEST(WindowMatcherTest, FitsWithinThirtyTwoPointsOnEveryValue) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Position and size are compared value by value: 132 against 100 and 768 against 800 are both
    // 32 off and fit, while 32.5 in one value is enough to fail. The negative size covers the same
    // area from its far corner, as 900 - 800 = 100 and 800 - 600 = 200.
    const struct {
        const char* name;
        Rect frame;
        bool fits;
    } cases[] = {
        {"same frame", wanted, true},
        {"32 right and 32 narrower", {132, 200, 768, 600}, true},
        {"32.5 right", {132.5, 200, 800, 600}, false},
        {"32.5 narrower", {100, 200, 767.5, 600}, false},
        {"32 above and 32 taller", {100, 168, 800, 632}, true},
        {"32.5 lower", {100, 232.5, 800, 600}, false},
        {"32.5 shorter", {100, 200, 800, 567.5}, false},
        {"negative size compares standardised", {900, 800, -800, -600}, true},
        {"NaN origin", {nan, 200, 800, 600}, false},
        {"NaN width", {100, 200, nan, 600}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WindowMatcher::fits("Doc", wanted, "Doc", c.frame), c.fits);
    }
}

TEST(WindowMatcherTest, TitlesFitWhenEqualUnderCanonicalEquivalenceOrEitherIsEmpty) {
    // Both sides use the same frame here, so the title alone decides. The last row has different
    // bytes for the same letter, which a plain byte comparison would reject.
    const struct {
        const char* name;
        const char* wantedTitle;
        const char* title;
        bool fits;
    } cases[] = {
        {"equal", "Отчёт.docx", "Отчёт.docx", true},
        {"different", "A.docx", "B.docx", false},
        {"case matters", "report", "Report", false},
        {"candidate untitled", "A.docx", "", true},
        {"wanted untitled", "", "A.docx", true},
        {"composed and decomposed ё", "\xD1\x91", "\xD0\xB5\xCC\x88", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WindowMatcher::fits(c.wantedTitle, wanted, c.title, wanted), c.fits);
    }
}

TEST(WindowMatcherTest, MatchPicksTheOneFittingCandidateAndBreaksTiesOnlyByTitle) {
    // 10 points off in x and y, so it fits; far is 400 off in x and does not.
    const Rect near{110, 210, 800, 600};
    const Rect far{500, 200, 800, 600};
    // An exact frame gives no advantage over a near one: with two candidates titled A, the one at
    // the wanted frame is still not chosen.
    const struct {
        const char* name;
        const char* title;
        std::vector<WindowCandidate> candidates;
        std::set<std::uint32_t> excluding;
        std::optional<std::uint32_t> expected;
    } cases[] = {
        {"no candidates", "A", {}, {}, std::nullopt},
        {"one fits by frame", "A", {{1, "A", far}, {2, "A", near}}, {}, 2},
        {"one fits, untitled", "A", {{1, "", near}}, {}, 1},
        {"titled beats untitled", "A", {{1, "", near}, {2, "A", wanted}}, {}, 2},
        {"two with the wanted title: no guess", "A", {{1, "A", near}, {2, "A", wanted}}, {}, std::nullopt},
        {"two fitting, wanted untitled", "", {{1, "A", near}, {2, "B", wanted}}, {}, std::nullopt},
        {"excluded fitting candidate is ignored", "A", {{1, "A", wanted}, {2, "A", near}}, {1}, 2},
        {"all excluded", "A", {{1, "A", wanted}}, {1}, std::nullopt},
        {"title differs", "A", {{1, "B", wanted}}, {}, std::nullopt},
        {"decomposed title breaks the tie", "\xD1\x91", {{1, "", near}, {2, "\xD0\xB5\xCC\x88", wanted}}, {}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WindowMatcher::match(c.title, wanted, c.candidates, c.excluding), c.expected);
    }
}

}  // namespace
}  // namespace zorlan
