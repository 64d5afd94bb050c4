/*
 * Checks how tracked records are assigned to live windows when several records may fit several
 * windows. A record is tied to a window by a known id or, failing that, by title and frame, and no
 * two records may share a window. The result separates records that surely stand on a local
 * window, records whose exact window is certain, and records that may or may not be local. Small
 * tables cover the rules one by one; the last two tests cover full ambiguity and a long chain of
 * displaced records.
 */
#include "ZorlanCore/WindowMembershipResolver.hpp"

#include <vector>

#include <gtest/gtest.h>

namespace zorlan {
namespace {

// Windows at x = 0, 100, 200 … are far enough apart (more than 32 points) that a record placed at one of those x
// values fits only the windows at the same x, unless titles decide otherwise.
Rect at(double x) {
    return {x, 50, 500, 400};
}

WindowCandidate resolverWindow(std::uint32_t id, std::string title, double x) {
    return {id, std::move(title), at(x)};
}

// Without a known id the record depends on title and frame alone. With one, the id counts only
// while a window with that id is live and no other record names it too.
TrackedWindowCandidate record(std::uint64_t id, std::string title, double x,
                              std::optional<std::uint32_t> known = std::nullopt) {
    return {id, std::move(title), at(x), known};
}

TEST(WindowMembershipResolverTest, ResolvesRecordsToLiveWindows) {
    // The expected value lists the local record ids, then the record-to-window pairs, then the
    // unresolved record ids, so {{1}, {{1, 5}}, {}} means that record 1 is local and stands on
    // window 5. The first two parts are independent: twins with two local windows are surely local
    // although neither has a certain window, and a record on a window elsewhere has a certain
    // window but is not local.
    const struct {
        const char* name;
        std::vector<TrackedWindowCandidate> records;
        std::vector<WindowCandidate> windows;
        std::set<std::uint32_t> local;
        WindowMembershipResolution expected;
    } cases[] = {
        {"nothing", {}, {}, {}, {}},
        {"a record that fits no window stands nowhere", {record(1, "A", 0)}, {resolverWindow(5, "A", 200)}, {5}, {}},
        {"one record, one local window", {record(1, "A", 0)}, {resolverWindow(5, "A", 0)}, {5}, {{1}, {{1, 5}}, {}}},
        {"one record, one window elsewhere", {record(1, "A", 0)}, {resolverWindow(5, "A", 0)}, {}, {{}, {{1, 5}}, {}}},
        {"a known live window is the record's only candidate and closed to others",
         {record(1, "A", 0, 5), record(2, "A", 0)},
         {resolverWindow(5, "A", 0), resolverWindow(6, "A", 0)},
         {5},
         {{1}, {{1, 5}, {2, 6}}, {}}},
        {"a known window wins over a better fit",
         {record(1, "A", 200, 5)},
         {resolverWindow(5, "Other", 0), resolverWindow(6, "A", 200)},
         {6},
         {{}, {{1, 5}}, {}}},
        {"a known window that is not live is ignored",
         {record(1, "A", 0, 9)},
         {resolverWindow(5, "A", 0)},
         {5},
         {{1}, {{1, 5}}, {}}},
        {"a window named by two records is claimed by neither: both matched by title",
         {record(1, "A", 0, 5), record(2, "B", 0, 5)},
         {resolverWindow(5, "A", 0), resolverWindow(6, "B", 0)},
         {5, 6},
         {{1, 2}, {{1, 5}, {2, 6}}, {}}},
        {"a window named by two records is open to a third record",
         {record(1, "A", 0, 5), record(2, "A", 0, 5), record(3, "", 0)},
         {resolverWindow(5, "A", 0)},
         {5},
         {{}, {}, {1, 2, 3}}},
        {"twins with two local windows: local, undetermined",
         {record(1, "A", 0), record(2, "A", 0)},
         {resolverWindow(5, "A", 0), resolverWindow(6, "A", 0)},
         {5, 6},
         {{1, 2}, {}, {}}},
        {"twins with one of two windows local: unresolved",
         {record(1, "A", 0), record(2, "A", 0)},
         {resolverWindow(5, "A", 0), resolverWindow(6, "A", 0)},
         {5},
         {{}, {}, {1, 2}}},
        {"R1 fits W1 and W2, R2 only W2",
         {record(1, "", 0), record(2, "B", 0)},
         {resolverWindow(5, "A", 0), resolverWindow(6, "B", 0)},
         {5},
         {{1}, {{1, 5}, {2, 6}}, {}}},
        {"two records for one local window: unresolved",
         {record(1, "A", 0), record(2, "A", 0)},
         {resolverWindow(5, "A", 0)},
         {5},
         {{}, {}, {1, 2}}},
        {"two records for one window elsewhere: nothing",
         {record(1, "A", 0), record(2, "A", 0)},
         {resolverWindow(5, "A", 0)},
         {},
         {}},
        {"a window one record must have is ruled out for the others",
         // Records 1 and 2 fit windows 5 and 6; record 3 fits 6 and 7, but 6 is needed by records 1 and 2.
         {record(1, "A", 0), record(2, "A", 0), record(3, "C", 0)},
         {resolverWindow(5, "A", 0), resolverWindow(6, "", 0), resolverWindow(7, "C", 0)},
         {5, 6},
         {{1, 2}, {{3, 7}}, {}}},
        {"separate groups are judged separately",
         {record(1, "A", 0), record(2, "A", 0), record(3, "B", 200)},
         {resolverWindow(5, "A", 0), resolverWindow(6, "B", 200)},
         {5, 6},
         {{3}, {{3, 6}}, {1, 2}}},
        {"a repeated record id counts once",
         {record(1, "A", 0), record(1, "A", 0)},
         {resolverWindow(5, "A", 0)},
         {5},
         {{1}, {{1, 5}}, {}}},
        {"a live window listed twice is one candidate",
         {record(1, "A", 0)},
         {resolverWindow(5, "A", 0), resolverWindow(5, "A", 0)},
         {5},
         {{1}, {{1, 5}}, {}}},
    };
    // Where records outnumber the windows they fit, one of them must go without, and it could be
    // either. Two records for one local window are therefore both unresolved, whereas two records
    // for one window elsewhere are left out of all three results, as neither can be local.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto resolution = WindowMembershipResolver::resolve(c.records, c.windows, c.local);
        // Comparing the three parts separately shows in a failure which of them went wrong.
        EXPECT_EQ(resolution.localIDs, c.expected.localIDs);
        EXPECT_EQ(resolution.windowIDs, c.expected.windowIDs);
        EXPECT_EQ(resolution.unresolvedLocalIDs, c.expected.unresolvedLocalIDs);
    }
}

TEST(WindowMembershipResolverTest, ARecordWithSomeLocalOptionsIsUnresolvedNeverBoth) {
    // Three interchangeable records compete for three windows, two of them local.
    const std::vector records{record(1, "A", 0), record(2, "A", 0), record(3, "A", 0)};
    const std::vector windows{resolverWindow(5, "A", 0), resolverWindow(6, "A", 0), resolverWindow(7, "A", 0)};
    // Window 7 is live but not local. Of the six ways to seat three records on three windows, each
    // record gets window 7 in two and a local window in four, so none is surely local and none
    // surely elsewhere.
    const auto resolution = WindowMembershipResolver::resolve(records, windows, {5, 6});
    EXPECT_TRUE(resolution.localIDs.empty());
    // No record has the same window in all six seatings, so no pair may be reported.
    EXPECT_TRUE(resolution.windowIDs.empty());
    EXPECT_EQ(resolution.unresolvedLocalIDs, (std::set<std::uint64_t>{1, 2, 3}));
}

TEST(WindowMembershipResolverTest, ALongChainResolvesThroughAugmentingPaths) {
    // Windows 40 points apart; record i sits between windows i and i + 1 and fits both, the last record fits only
    // window 0. Taken greedily, record i holds window i, so seating the last record moves every earlier record one
    // window along: the only assignment, and the deepest path the search can meet.
    constexpr std::uint32_t count = 100;
    std::vector<WindowCandidate> windows;
    std::vector<TrackedWindowCandidate> records;
    std::set<std::uint32_t> local;
    for (std::uint32_t i = 0; i <= count; ++i) {
        windows.push_back({1000 + i, "", {40.0 * i, 0, 500, 400}});
        local.insert(1000 + i);
    }
    // With empty titles only the frames decide. Record i is 20 points from windows i and i + 1 and
    // 60 from the next ones on either side, which is beyond the 32 allowed.
    for (std::uint32_t i = 0; i < count; ++i) records.push_back({i + 1, "", {40.0 * i + 20, 0, 500, 400}, {}});
    // At -20 this record is 20 points from window 0 but 60 from window 1. It comes last in the
    // list, so that window 0 can already be taken when its turn comes.
    records.push_back({count + 1, "", {-20, 0, 500, 400}, {}});

    const auto resolution = WindowMembershipResolver::resolve(records, windows, local);
    std::map<std::uint64_t, std::uint32_t> expected{{count + 1, 1000}};
    // Record ids start at 1 and window ids at 1000: the record built with i = 0 has id 1 and must
    // end on window 1001, having given up window 1000.
    for (std::uint32_t i = 0; i < count; ++i) expected[i + 1] = 1000 + i + 1;
    EXPECT_EQ(resolution.windowIDs, expected);
    // Each window is in the local set, so every seated record must be reported as local.
    EXPECT_EQ(resolution.localIDs.size(), count + 1);
    EXPECT_TRUE(resolution.unresolvedLocalIDs.empty());
}

}  // namespace
}  // namespace zorlan
