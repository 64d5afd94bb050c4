/*
 * Checks the platform layer on a Linux host: process records read from a /proc tree and delivered
 * in the byte layout of the Mac's process record, the boot id offered as a sysctl value, and the
 * areas that have nothing to offer. FakeProcTest points LinuxProcessInfo at a temporary directory,
 * where exact start times and malformed files can be written. LinuxProcessInfoTest uses the real
 * /proc with this process and a child of it. Both go through read(), which picks the pid and start
 * time out of the raw record.
 */
#include "MacPlatform/HostSystem.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "MacPlatform/PrivateSpaces.hpp"
#include "ZorlanFoundation/Uuid.hpp"

namespace mac {
namespace {

// The member widths matter: read() copies sizeof each member out of the record, so changing a type
// changes how many bytes are taken.
struct StartTime {
    std::uint32_t pid = 0;
    std::int64_t seconds = 0;
    std::uint64_t microseconds = 0;
};

// Only an answer of the full record size counts as success; 0 or any other length becomes nullopt,
// and the record's bytes are not looked at.
std::optional<StartTime> read(const ProcessInfo& info, std::int32_t pid) {
    ProcBsdInfoRecord record{};
    if (info.procPidInfo(pid, PROC_PIDTBSDINFO, 0, record) != static_cast<int>(kProcBsdInfoSize)) return std::nullopt;
    StartTime time;
    // The record is a plain byte buffer, so the fields are copied out by offset rather than read
    // through a cast pointer, which could break alignment and aliasing rules.
    std::memcpy(&time.pid, record.data() + kProcBsdInfoPidOffset, sizeof time.pid);
    std::memcpy(&time.seconds, record.data() + kProcBsdInfoStartSecondsOffset, sizeof time.seconds);
    std::memcpy(&time.microseconds, record.data() + kProcBsdInfoStartMicrosecondsOffset, sizeof time.microseconds);
    return time;
}

TEST(LinuxProcessInfoTest, OwnProcessHasAStableStartTime) {
    LinuxProcessInfo info;
    const auto first = read(info, getpid());
    ASSERT_TRUE(first);
    EXPECT_EQ(first->pid, static_cast<std::uint32_t>(getpid()));
    // A billion seconds is more than 31 years, far beyond an ordinary uptime, so this tells time
    // since the epoch from time since boot.
    EXPECT_GT(first->seconds, 1'000'000'000);
    EXPECT_LT(first->microseconds, 1'000'000u);
    // A fresh reader must agree to the microsecond: a start time that drifted between readings
    // could not tell whether a pid still means the same process.
    const auto again = read(LinuxProcessInfo(), getpid());
    ASSERT_TRUE(again);
    EXPECT_EQ(again->seconds, first->seconds);
    EXPECT_EQ(again->microseconds, first->microseconds);
}

TEST(LinuxProcessInfoTest, NoRecordForExitedOrInvalidProcesses) {
    LinuxProcessInfo info;
    const pid_t child = fork();
    // _exit ends the child without running the test program's exit handlers or flushing the output
    // buffers copied by fork.
    if (child == 0) _exit(0);
    ASSERT_GT(child, 0);
    int status = 0;
    // Reaping the child removes its /proc entry; until then it would linger as a zombie, a case
    // tried separately with a written stat line.
    waitpid(child, &status, 0);
    EXPECT_EQ(read(info, child), std::nullopt);
    EXPECT_EQ(read(info, 0), std::nullopt);
    EXPECT_EQ(read(info, -5), std::nullopt);
    ProcBsdInfoRecord record{};
    EXPECT_EQ(info.procPidInfo(getpid(), 2, 0, record), 0);  // other flavours are not offered
}

// Builds a small /proc tree for each test and removes it afterwards. The pid in the directory name
// keeps test programs running at the same time apart, and the btime line is the boot time to which
// start times are added unless a test writes another.
class FakeProcTest : public ::testing::Test {
protected:
    std::filesystem::path root = std::filesystem::temp_directory_path() / ("zorlan-proc-" + std::to_string(getpid()));

    void SetUp() override {
        std::filesystem::create_directories(root / "sys/kernel/random");
        write("stat", "cpu  1 2 3\nbtime 1700000000\nprocesses 5\n");
    }
    void TearDown() override { std::filesystem::remove_all(root); }

    void write(const std::string& relative, const std::string& text) {
        // Creates missing parents, so "77/stat" needs no preparation. Opening the stream
        // truncates, so a second write replaces the file, as the loops over cases need.
        std::filesystem::create_directories((root / relative).parent_path());
        std::ofstream(root / relative) << text;
    }
    // A stat line with the start time (field 22) set and zeros elsewhere.
    static std::string stat(const std::string& command, char state, const std::string& ticks) {
        std::string text = "77 (" + command + ") " + state;
        // Pid, command and state are fields 1 to 3; eighteen zeros fill 4 to 21, which puts the
        // ticks at field 22.
        for (int field = 4; field <= 21; ++field) text += " 0";
        return text + " " + ticks + " 0 0\n";
    }
};

TEST_F(FakeProcTest, StartTimeIsBootTimePlusTicksAndSurvivesOddCommandNames) {
    const long hz = sysconf(_SC_CLK_TCK);
    // The command name itself holds ") (", so the fields must be counted from the last closing
    // parenthesis; cutting at the first would take "(b)" for the state.
    write("77/stat", stat("a) (b", 'S', std::to_string(hz * 12 + hz / 4)));
    const auto time = read(LinuxProcessInfo(root.string()), 77);
    ASSERT_TRUE(time);
    // With 100 ticks a second the file says 1200 + 25 = 1225 ticks, or 12.25 s after boot:
    // 1700000000 + 12 seconds and 250000 microseconds.
    EXPECT_EQ(time->seconds, 1'700'000'012);
    EXPECT_EQ(time->microseconds, 250'000u);
}

TEST_F(FakeProcTest, ZombiesAndMalformedRecordsGiveNothing) {
    // The zombie's line is well formed and is refused for its state alone; the other three cannot
    // be parsed as far as a start time.
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"zombie", stat("app", 'Z', "100")},
        {"no closing parenthesis", "77 (app S 0 0"},
        {"too few fields", "77 (app) S 0 0\n"},
        {"ticks not a number", stat("app", 'S', "x")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write("77/stat", c.text);
        EXPECT_EQ(read(LinuxProcessInfo(root.string()), 77), std::nullopt);
    }
}

TEST_F(FakeProcTest, StartTimesBeyondTheRecordsSecondsGiveNoRecord) {
    const long hz = sysconf(_SC_CLK_TCK);
    // `recorded` tells whether boot time plus ticks fits the signed 64-bit seconds. The first case
    // sits exactly on the maximum and adds 0; the second is 7 below it and adds 1000, which would
    // overflow. A negative boot time is no obstacle, as the sum stays in range.
    const struct {
        const char* name;
        std::string bootTime;
        std::string ticks;
        bool recorded;
    } cases[] = {
        {"boot time at the limit, started at boot", "9223372036854775807", "0", true},
        {"boot time near the limit", "9223372036854775800", std::to_string(hz * 1000), false},
        {"largest tick count late in time", "9223000000000000000", "18446744073709551615", false},
        {"negative boot time", "-9223372036854775807", std::to_string(hz * 10), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Replaces the fixture's stat file, so a btime line on its own must be enough.
        write("stat", "btime " + c.bootTime + "\n");
        write("77/stat", stat("app", 'S', c.ticks));
        EXPECT_EQ(read(LinuxProcessInfo(root.string()), 77).has_value(), c.recorded);
    }
}

TEST_F(FakeProcTest, BootIdIsOfferedAsTheBootSessionValue) {
    write("sys/kernel/random/boot_id", "0b0c5e1d-95c3-4f2e-9e1a-2d5b7c1f0a42\n");
    LinuxProcessInfo info(root.string());
    std::size_t size = 0;
    // A null buffer asks for the size alone: 36 characters and the terminating zero make 37, so
    // the file's newline is not counted.
    ASSERT_EQ(info.sysctlByName("kern.bootsessionuuid", nullptr, &size), 0);
    ASSERT_EQ(size, 37u);
    // Filled with 'x' so that the terminator has to come from the call; without it the text parsed
    // below would run on past the 36 characters.
    std::string value(size, 'x');
    ASSERT_EQ(info.sysctlByName("kern.bootsessionuuid", value.data(), &size), 0);
    // Both sides are parsed because the file holds lower-case digits; the comparison is of
    // identifiers, not of spelling.
    EXPECT_EQ(zorlan::Uuid::parse(value.c_str()), zorlan::Uuid::parse("0B0C5E1D-95C3-4F2E-9E1A-2D5B7C1F0A42"));
    EXPECT_EQ(info.sysctlByName("kern.hostname", nullptr, &size), -1);
}

TEST(HostSystemTest, OffersNoMacFacilities) {
    HostSystem& host = HostSystem::shared();
    EXPECT_TRUE(host.screens().screens().empty());
    EXPECT_EQ(host.session().copyCurrentDictionary(), std::nullopt);
    EXPECT_EQ(host.dynamicLoader().open(kSkyLightPath, 5), nullptr);
    EXPECT_EQ(host.objcRuntime().classFromString("NSObject"), nullptr);
    EXPECT_EQ(host.processInfo().operatingSystemVersion(), OperatingSystemVersion{});
}

// Linux shows no other applications' windows: Accessibility is untrusted, the window list is absent and the
// program is the only application; in-process notifications still work.
TEST(HostSystemTest, WindowAreasAnswerUnavailable) {
    HostSystem host;
    EXPECT_FALSE(host.accessibility().isProcessTrusted());
    Value value;
    EXPECT_EQ(
        host.accessibility().copyAttributeValue(Accessibility::createSystemWide(), "AXFocusedApplication", &value),
        kAXErrorAPIDisabled);
    EXPECT_FALSE(host.windowServer().copyWindowInfo(kCGWindowListOptionAll, kCGNullWindowID));
    EXPECT_TRUE(host.workspace().runningApplications().empty());
    EXPECT_EQ(host.workspace().ownProcessIdentifier(), static_cast<std::int32_t>(::getpid()));

    int delivered = 0;
    host.defaultNotificationCenter().addObserver("ZorlanApplicationWindowsChanged",
                                                 [&](const Notification&) { ++delivered; });
    host.defaultNotificationCenter().post({"ZorlanApplicationWindowsChanged", nullptr, {}});
    // A name without an observer must not raise the count, which therefore stays at 1.
    host.defaultNotificationCenter().post({"Other", nullptr, {}});
    EXPECT_EQ(delivered, 1);  // inline: no main executor installed
}

// The host's file viewer opens the folders that hold the items, as it cannot select inside one.
TEST(HostSystemTest, TheFileViewerOpensEachFolderHoldingTheItemsOnce) {
    // The two documents and the folder share one parent, listed once; the folder's trailing slash
    // does not make it its own container. The https address names no file and is skipped, while
    // the root, having no parent, stands for itself.
    EXPECT_EQ(containingFolders({"file:///home/me/Отчёт.docx", "file:///home/me/Проект/", "file:///home/me/Итоги.xlsx",
                                 "https://example.com/a", "file:///"}),
              (std::vector<std::string>{"/home/me", "/"}));
}

// The desktop's opener takes the address as its one argument: only an address that cannot read as an option or
// carry more than one word is handed on.
TEST(HostSystemTest, OnlyAnAddressWithASchemeGoesToTheDesktopsOpener) {
    const struct {
        const char* url;
        bool opened;
    } cases[] = {
        {"https://account.example/connect/authorize?a=1&b=2", true},
        {"http://127.0.0.1:8080/", true},
        {"mailto:anna@example.com", true},
        {"x-scheme+1.a-b:rest", true},
        {"", false},
        {"--help", false},
        {"-x:y", false},
        {"1http://a", false},
        {"noscheme", false},
        {"https:", false},
        {":path", false},
        {"https://a b", false},
        {"https://a\nb", false},
        {"https://a\tb", false},
        {"ht tp://a", false},
    };
    // The address is printed on failure, as the cases have no names.
    for (const auto& c : cases) EXPECT_EQ(isOpenableURL(c.url), c.opened) << c.url;
    EXPECT_FALSE(HostSystem().workspace().openURL("--version"));
}

}  // namespace
}  // namespace mac
