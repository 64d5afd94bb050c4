/*
 * Describes when a window counts as the result of opening a selected document. canonicalPath()
 * brings a path into one comparable spelling, and matches() compares the window's path in that
 * form with the selected ones. The window must also be absent from the set that existed before,
 * and be in a normal state.
 */
#include "ZorlanCore/FinderOpenPolicy.hpp"

#include <filesystem>
#include <optional>
#include <set>
#include <string>

#include <gtest/gtest.h>

namespace zorlan {
namespace {

TEST(FinderOpenPolicyTest, CanonicalPathStandardisesWithoutTouchingCaseOrLinks) {
    const struct {
        const char* path;
        const char* expected;
    } cases[] = {
        {"/Users/a/Docs/./x/../Report.txt", "/Users/a/Docs/Report.txt"},
        {"/Users/a/Docs/", "/Users/a/Docs"},
        {"//Users//a///Docs", "/Users/a/Docs"},
        {"/Users/A/Docs/Report.TXT", "/Users/A/Docs/Report.TXT"},
        {"/", "/"},
    };
    // Dots, doubled slashes and a trailing slash go, but the root keeps its only slash. Letter
    // case stays, which is why "report.txt" does not match "Report.txt" in the next test.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(FinderOpenPolicy::canonicalPath(c.path), c.expected);
    }
    // é as one code point and as e with a combining accent are different bytes. Without one common
    // form, a comparison of strings would miss the same file.
    EXPECT_EQ(FinderOpenPolicy::canonicalPath("/Users/a/Caf\u00e9.txt"),
              FinderOpenPolicy::canonicalPath("/Users/a/Cafe\u0301.txt"));
    // A relative path is resolved against the working directory. The expected value takes that
    // directory as the system reports it, so it must already be in canonical form.
    EXPECT_EQ(FinderOpenPolicy::canonicalPath("Docs/../Report.txt"),
              (std::filesystem::current_path() / "Report.txt").string());
}

TEST(FinderOpenPolicyTest, MatchesOnlyANewNormalWindowOfASelectedDocument) {
    // Already in canonical form, the form in which the window's path is compared.
    const std::set<std::string> selected = {"/Users/a/Docs/Report.txt"};
    const std::set<std::uint32_t> baseline = {1, 2};
    const struct {
        const char* name;
        std::uint32_t window;
        // An empty set matches nothing: window 9 is refused although the set does not contain it.
        std::set<std::uint32_t> existing;
        // Must be absolute. A relative path is refused, although canonicalPath() alone would
        // resolve it.
        std::optional<std::string> path;
        bool minimized = false, fullScreen = false, sheet = false;
        bool expected;
    } cases[] = {
        {"a new window of the selected file", 9, baseline, "/Users/a/Docs/Report.txt", false, false, false, true},
        {"the path through ..", 9, baseline, "/Users/a/Docs/../Docs/Report.txt", false, false, false, true},
        {"window id 0", 0, baseline, "/Users/a/Docs/Report.txt", false, false, false, false},
        {"an empty baseline", 9, {}, "/Users/a/Docs/Report.txt", false, false, false, false},
        {"a window from the baseline", 2, baseline, "/Users/a/Docs/Report.txt", false, false, false, false},
        {"minimised", 9, baseline, "/Users/a/Docs/Report.txt", true, false, false, false},
        {"full screen", 9, baseline, "/Users/a/Docs/Report.txt", false, true, false, false},
        {"with a sheet", 9, baseline, "/Users/a/Docs/Report.txt", false, false, true, false},
        {"no path", 9, baseline, std::nullopt, false, false, false, false},
        {"a relative path", 9, baseline, "Docs/Report.txt", false, false, false, false},
        {"another letter case", 9, baseline, "/Users/a/Docs/report.txt", false, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // From the third row on, each row changes one thing in the first, so that a refusal can be
        // put down to that one condition.
        EXPECT_EQ(FinderOpenPolicy::matches(c.window, c.existing, c.path, selected, c.minimized, c.fullScreen, c.sheet),
                  c.expected);
    }
}

}  // namespace
}  // namespace zorlan
