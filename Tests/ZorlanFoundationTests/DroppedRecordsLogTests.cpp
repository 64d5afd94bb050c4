/*
 * Checks that a flood of dropped records becomes a few log lines that still account for each drop,
 * and that text from outside cannot forge or swell a line. Time moves only when a test advances
 * the manual executor, so the one-minute spacing is checked without waiting.
 */
#include "ZorlanFoundation/DroppedRecordsLog.hpp"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ZorlanFoundation/MainExecutor.hpp"

using namespace zorlan;

namespace {

using Lines = std::vector<std::string>;

TEST(DroppedRecordsLogTest, AFloodWritesALineAtOnceThenAtMostOneAMinuteWithTheCount) {
    ManualExecutor executor;
    LogCapture capture;
    std::optional<DroppedRecordsLog> drops(std::in_place, Logger("com.zorlan.app", "Hub"), "records dropped");
    // Drop 0 is written at once as "Even"; the other 199999 are counted silently, and the last of
    // them, n = 199999, is "Odd".
    for (int n = 0; n < 200'000; ++n) drops->dropped(n % 2 ? "Odd" : "Even");
    executor.runUntilIdle();
    EXPECT_EQ(capture.messages(), (Lines{"records dropped: 1, the last \"Even\""}));
    executor.advance(59.9);
    EXPECT_EQ(capture.messages().size(), 1u);
    executor.advance(0.1);
    EXPECT_EQ(capture.messages(),
              (Lines{"records dropped: 1, the last \"Even\"", "records dropped: 199999, the last \"Odd\""}));
    executor.advance(600);  // nothing untold, nothing written
    EXPECT_EQ(capture.messages().size(), 2u);

    // A minute after the last line a drop is told at once; one within the minute waits for it, or for the end.
    drops->dropped();
    executor.advance(30);
    drops->dropped();
    EXPECT_EQ(capture.messages().size(), 3u);
    // Destroying the log writes the drop still waiting, 30 seconds early. The advance that follows
    // shows that no second line comes from a timer left behind.
    drops.reset();
    executor.advance(60);
    EXPECT_EQ(capture.messages(), (Lines{"records dropped: 1, the last \"Even\"",
                                         "records dropped: 199999, the last \"Odd\"", "records dropped: 1",
                                         "records dropped: 1"}));
}

TEST(DroppedRecordsLogTest, ThePeersDetailIsEscapedAndCut) {
    ManualExecutor executor;
    LogCapture capture;
    DroppedRecordsLog drops(Logger("com.zorlan.app", "Hub"), "records dropped");
    // The text before the A's is 44 bytes, so 156 A's fill the 200 that are kept, and 44 + 1048576
    // gives the reported 1048620. The line break comes out as a backslash and n, so it cannot
    // start a line of its own.
    drops.dropped("x\nnotice [com.zorlan.app:Account] signed out" + std::string(1 << 20, 'A'));
    ASSERT_EQ(capture.messages().size(), 1u);
    EXPECT_EQ(capture.messages()[0], "records dropped: 1, the last \"x\\nnotice [com.zorlan.app:Account] signed out" +
                                         std::string(156, 'A') + "\u2026 (1048620 bytes in all)\"");
}

}  // namespace
