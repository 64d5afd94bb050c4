/*
 * Exercises a process-wide diagnostic log whose lines go to a replaceable sink. A caller passes a
 * category and a function that builds the message, and that function runs only if a sink is
 * installed. The tests install a recording sink, a sink that replaces itself, and the one that
 * forwards to the system log. Because the sink is shared state, it is cleared after each test.
 */
#include "ZorlanModeContracts/WindowDiagnosticLog.hpp"

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "ZorlanFoundation/Logger.hpp"

namespace zorlan {
namespace {

class WindowDiagnosticLogTest : public ::testing::Test {
protected:
    // The recording sink captures the fixture by pointer, so leaving it installed would let a
    // later note write into a destroyed object.
    void TearDown() override { WindowDiagnosticLog::setSink({}); }

    WindowDiagnosticLog::Sink recorder() {
        return
            [this](const std::string& category, const std::string& message) { lines.emplace_back(category, message); };
    }

    std::vector<std::pair<std::string, std::string>> lines;
};

TEST_F(WindowDiagnosticLogTest, WithoutASinkTheMessageIsNeverBuilt) {
    // Counts how often the message function runs: 0 times without a sink, then once after one is
    // installed.
    int built = 0;
    WindowDiagnosticLog::note("StripWindows", [&] {
        ++built;
        return std::string("discover skip app=1");
    });
    EXPECT_EQ(built, 0);
    EXPECT_FALSE(WindowDiagnosticLog::sink());

    WindowDiagnosticLog::setSink(recorder());
    WindowDiagnosticLog::note("StripWindows", [&] {
        ++built;
        return std::string("discover skip app=1");
    });
    EXPECT_EQ(built, 1);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], (std::pair<std::string, std::string>{"StripWindows", "discover skip app=1"}));
}

TEST_F(WindowDiagnosticLogTest, AReplacedSinkTakesTheNextLine) {
    std::vector<std::string> second;
    // The first sink handles "one" and installs its successor during that very call, so "two"
    // reaches only the successor. The log has to keep the running sink alive until it returns.
    WindowDiagnosticLog::setSink([&](const std::string&, const std::string& message) {
        lines.emplace_back("first", message);
        // Replacing the sink from inside a line must not pull the running sink out from under itself.
        WindowDiagnosticLog::setSink([&](const std::string&, const std::string& next) { second.push_back(next); });
    });
    WindowDiagnosticLog::note("Strip", [] { return std::string("one"); });
    WindowDiagnosticLog::note("Strip", [] { return std::string("two"); });
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].second, "one");
    EXPECT_EQ(second, std::vector<std::string>{"two"});

    WindowDiagnosticLog::setSink({});
    WindowDiagnosticLog::note("Strip", [] { return std::string("three"); });
    // Clearing the sink drops "three", so the count stays at 1.
    EXPECT_EQ(second.size(), 1u);
}

TEST_F(WindowDiagnosticLogTest, TheSystemLogSinkWritesPublicLinesAtTheDefaultLevel) {
    // Created before the line is written, so that the record is there to inspect.
    LogCapture capture;
    WindowDiagnosticLog::setSink(WindowDiagnosticLog::systemLogSink());
    WindowDiagnosticLog::note("StripWindows", [] { return std::string("skip pid=501 reason=hidden %d %{public}s"); });
    ASSERT_EQ(capture.records().size(), 1u);
    const auto& record = capture.records()[0];
    EXPECT_EQ(record.subsystem, "com.zorlan.app");
    EXPECT_EQ(record.category, "StripWindows");
    EXPECT_EQ(record.level, LogLevel::notice);
    EXPECT_EQ(record.message, "skip pid=501 reason=hidden %d %{public}s");  // taken as text, never as a format
}

}  // namespace
}  // namespace zorlan
