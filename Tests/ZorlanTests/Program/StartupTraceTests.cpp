/*
 * Redirects the trace to a file in a temporary folder, marks names and reads the file back as
 * pairs of name and seconds. The target outlives each call, so the order of the redirects decides
 * where a mark goes, and the last one, with null, leaves tracing off.
 */
#include "Zorlan/Program/StartupTrace.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Support/FileTestSupport.hpp"

namespace zorlan {
namespace {

TEST(StartupTraceTest, EachNameIsMarkedOnceOnARisingClockAndNothingWithoutAFile) {
    testing::TemporaryDirectory folder;
    const auto trace = folder.path() / "trace";
    StartupTrace::redirect(trace.c_str());
    StartupTrace::mark("main");
    StartupTrace::mark("panel-shown");
    StartupTrace::mark("main");
    std::ifstream file(trace);
    std::vector<std::pair<std::string, double>> lines;
    std::string name;
    double seconds = 0;
    while (file >> name >> seconds) lines.emplace_back(name, seconds);
    ASSERT_EQ(lines.size(), 2u) << "a name comes once, the first time";
    EXPECT_EQ(lines[0].first, "main");
    EXPECT_EQ(lines[1].first, "panel-shown");
    EXPECT_GT(lines[0].second, 0);
    EXPECT_LE(lines[0].second, lines[1].second);

    // A file that cannot be written is passed over; with no file nothing is written anywhere.
    StartupTrace::redirect((folder.path() / "missing" / "trace").c_str());
    StartupTrace::mark("main");
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "missing"));
    // The size is taken before the null redirect, and "later" is a name not marked before, so an
    // equal size cannot be put down to the rule that drops repeats.
    const auto size = std::filesystem::file_size(trace);
    StartupTrace::redirect(nullptr);
    StartupTrace::mark("later");
    EXPECT_EQ(std::filesystem::file_size(trace), size);
}

}  // namespace
}  // namespace zorlan
