/*
 * Checks that log records reach the sink in force when the line is logged, even if the logger was
 * made before it. A LogCapture puts itself in as the process-wide sink for its lifetime, collects
 * records in order and puts the previous sink back when it ends, so nested captures must end in
 * reverse order of creation. With no other sink set, lines go to standard error.
 */
#include "ZorlanFoundation/Logger.hpp"

#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

using namespace zorlan;

TEST(LoggerTest, CapturesRecordsWithTheirSource) {
    const Logger discovery("com.zorlan.app", "Discovery");
    const Logger permissions("com.zorlan.app", "Permissions");
    LogCapture capture;
    discovery.info("discover skip app=42");
    permissions.notice("AX permission changed. allowed=true trustedQuery=false");
    discovery.error("ax-windows-empty");

    // An assertion that ends the test, since records()[1] below needs the element to exist.
    ASSERT_EQ(capture.records().size(), 3u);
    const LogRecord expected{LogLevel::notice, "com.zorlan.app", "Permissions",
                             "AX permission changed. allowed=true trustedQuery=false"};
    const auto& second = capture.records()[1];
    EXPECT_EQ(second.level, expected.level);
    EXPECT_EQ(second.subsystem, expected.subsystem);
    EXPECT_EQ(second.category, expected.category);
    EXPECT_EQ(second.message, expected.message);
    EXPECT_EQ(capture.messages(), (std::vector<std::string>{"discover skip app=42",
                                                            "AX permission changed. allowed=true trustedQuery=false",
                                                            "ax-windows-empty"}));
    // The filter goes by category; both loggers share one subsystem.
    EXPECT_EQ(capture.messages("Discovery"), (std::vector<std::string>{"discover skip app=42", "ax-windows-empty"}));
    EXPECT_TRUE(capture.messages("Other").empty());
}

TEST(LoggerTest, NamesEveryLevel) {
    const struct { LogLevel level; const char* text; } cases[] = {
        {LogLevel::debug, "debug"}, {LogLevel::info, "info"},   {LogLevel::notice, "notice"},
        {LogLevel::error, "error"}, {LogLevel::fault, "fault"},
    };
    const Logger logger("s", "c");
    LogCapture capture;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(toString(c.level), c.text);
        logger.log(c.level, c.text);
        EXPECT_EQ(capture.records().back().level, c.level);
    }
}

TEST(LoggerTest, CapturesNestAndRestoreThePreviousSink) {
    const Logger logger("com.zorlan.app", "Test");
    LogCapture outer;
    logger.info("one");
    {
        // While it lives, the inner capture takes the lines away from the outer one instead of
        // sharing them.
        LogCapture inner;
        logger.info("two");
        EXPECT_EQ(inner.messages(), std::vector<std::string>{"two"});
    }
    logger.info("three");
    EXPECT_EQ(outer.messages(), (std::vector<std::string>{"one", "three"}));
}

TEST(LoggerTest, DefaultSinkWritesOneLinePerRecordToStandardError) {
    const Logger logger("com.zorlan.app", "Strip");
    // No LogCapture here: it would take the lines before they reach standard error.
    testing::internal::CaptureStderr();
    logger.notice("focus moved");
    logger.fault("лента потеряна");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "notice [com.zorlan.app:Strip] focus moved\nfault [com.zorlan.app:Strip] лента потеряна\n");
}

TEST(LoggerTest, AnEmptySinkDropsLinesAndASinkMayLogItself) {
    const Logger logger("s", "c");
    LogCapture capture;
    // Returns the capture's sink, kept so that the sink below can put it back.
    const auto previous = Logger::setSink({});
    logger.info("dropped");
    // A sink that logs while it runs must not deadlock: the inner line goes to the sink it finds then.
    Logger::setSink([&](const LogRecord& record) {
        // Restoring first sends the echo to the capture; otherwise it would come back to this same
        // function without end. The logger must also keep the running function alive after the
        // swap, as it still uses its captures.
        Logger::setSink(previous);
        logger.info("echo " + record.message);
    });
    logger.info("first");
    EXPECT_EQ(capture.messages(), std::vector<std::string>{"echo first"});
}

TEST(LoggerTest, ManyThreadsLogIntoOneCapture) {
    const Logger logger("s", "c");
    LogCapture capture;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 500; ++i) logger.debug("line");
        });
    // Joined before reading, so that all 4 x 500 = 2000 lines are in. Only the count is checked,
    // as the lines are identical.
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(capture.messages().size(), 2000u);
}
