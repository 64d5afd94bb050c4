#include "Zorlan/Program/SingleCopy.hpp"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <vector>

#include "MacPlatform/ProcessInfo.hpp"
#include "MacPlatform/Simulated/SimulatedMac.hpp"
#include "Support/FileTestSupport.hpp"

namespace zorlan {
namespace {

using SingleCopy::Copy;

TEST(SingleCopyTest, HandsOverToTheEarliestOfTheEarlierCopies) {
    const struct {
        const char* name;
        std::optional<double> own;
        std::vector<Copy> copies;
        std::optional<std::int32_t> target;
    } cases[] = {
        {"alone", 100, {}, std::nullopt},
        {"only later copies", 100, {{20, 150}, {21, 200}}, std::nullopt},
        {"the same instant is not earlier", 100, {{20, 100}}, std::nullopt},
        {"of two earlier copies the earlier", 100, {{20, 50}, {21, 30}, {22, 120}}, 21},
        {"a tie goes to the first listed", 100, {{20, 30}, {21, 30}}, 20},
        {"a copy without a launch date counts first", 100, {{20, 30}, {21, std::nullopt}}, 21},
        {"without a date of its own every other copy is earlier", std::nullopt, {{20, 500}, {21, 400}}, 21},
        {"itself never", 100, {{10, 1}}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SingleCopy::handOffTarget(10, c.own, c.copies), c.target);
    }
}

// A listening socket at the path, as a running copy keeps one.
class ListeningSocket {
public:
    explicit ListeningSocket(const std::filesystem::path& path) : fd_(::socket(AF_UNIX, SOCK_STREAM, 0)) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
        EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0) << path;
        ::listen(fd_, 1);
    }
    ~ListeningSocket() { ::close(fd_); }
    ListeningSocket(const ListeningSocket&) = delete;
    ListeningSocket& operator=(const ListeningSocket&) = delete;

private:
    int fd_;
};

TEST(SingleCopyTest, FindsTheCopiesByTheirSocketsAndTheKernelsStartTimes) {
    const testing::TemporaryDirectory runtime;
    const auto folder = SingleCopy::socketFolder(runtime.path().c_str());
    ASSERT_TRUE(folder);
    ASSERT_TRUE(SingleCopy::prepareFolder(*folder));
    struct stat status {};
    ASSERT_EQ(::stat(folder->c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);

    const ListeningSocket own(SingleCopy::socketPath(*folder, 10));
    const ListeningSocket first(SingleCopy::socketPath(*folder, 30));
    const ListeningSocket second(SingleCopy::socketPath(*folder, 20));
    const ListeningSocket undated(SingleCopy::socketPath(*folder, 40));
    const ListeningSocket ended(SingleCopy::socketPath(*folder, 50));
    std::ofstream(*folder / "60") << "not a socket";
    const ListeningSocket oddName(*folder / "070");
    // A link to a copy's socket, named like one: a copy never makes one.
    std::filesystem::create_symlink(SingleCopy::socketPath(*folder, 30), SingleCopy::socketPath(*folder, 80));

    // The host's processes: start times for 20 and 30, none readable for 40; 50 has ended.
    const std::map<std::int32_t, std::int64_t> started = {{10, 1000}, {20, 900}, {30, 800}};
    const NativeProcessIdentity::ProcessInfoQuery query = [&](std::int32_t pid, int, std::uint64_t,
                                                              std::span<std::byte> buffer) {
        const auto found = started.find(pid);
        if (found == started.end()) return 0;
        const auto record = mac::encodeProcBsdInfo(static_cast<std::uint32_t>(pid), found->second, 0);
        std::memcpy(buffer.data(), record.data(), record.size());
        return static_cast<int>(record.size());
    };
    const auto alive = [](std::int32_t pid) { return pid != 50; };

    // A simulated desktop listing copies of the program changes nothing: only the sockets count.
    mac::SimulatedMac sim;
    sim.addApplication(70, "com.zorlan.app", "Zorlan");
    const mac::ScopedSystem installed(sim);

    const auto copies = SingleCopy::copiesIn(*folder, 10, query, alive);
    EXPECT_EQ(copies, (std::vector<Copy>{{20, 900}, {30, 800}, {40, std::nullopt}}));
    EXPECT_EQ(SingleCopy::handOffTarget(10, 1000, copies), 40);
}

TEST(SingleCopyTest, TrustsOnlyAFolderOfTheUsersOwn) {
    const testing::TemporaryDirectory runtime;
    const auto open = runtime.path() / "open";
    ASSERT_EQ(::mkdir(open.c_str(), 0755), 0);
    EXPECT_FALSE(SingleCopy::prepareFolder(open));
    const auto file = runtime.path() / "file";
    std::ofstream(file) << "";
    EXPECT_FALSE(SingleCopy::prepareFolder(file));
    const auto link = runtime.path() / "link";
    const auto target = runtime.path() / "target";
    ASSERT_EQ(::mkdir(target.c_str(), 0700), 0);
    std::filesystem::create_directory_symlink(target, link);
    EXPECT_FALSE(SingleCopy::prepareFolder(link));
    EXPECT_FALSE(SingleCopy::socketFolder(nullptr));
    EXPECT_FALSE(SingleCopy::socketFolder("relative"));
}

TEST(SingleCopyTest, RemovesOnlyTheUsersOwnSocketOfACopy) {
    const testing::TemporaryDirectory runtime;
    const auto folder = runtime.path() / "zorlan";
    ASSERT_TRUE(SingleCopy::prepareFolder(folder));
    { const ListeningSocket left(SingleCopy::socketPath(folder, 20)); }  // closed: the file stays, as a crash leaves it
    { const ListeningSocket elsewhere(runtime.path() / "other"); }
    std::filesystem::create_symlink(runtime.path() / "other", SingleCopy::socketPath(folder, 30));
    std::ofstream(SingleCopy::socketPath(folder, 40)) << "not a socket";

    const struct {
        const char* name;
        std::int32_t pid;
        bool removed;
    } cases[] = {
        {"a socket", 20, true},
        {"a link to a socket", 30, false},
        {"a plain file", 40, false},
        {"nothing there", 50, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SingleCopy::removeStaleSocket(folder, c.pid), c.removed);
        EXPECT_EQ(std::filesystem::symlink_status(SingleCopy::socketPath(folder, c.pid)).type() ==
                      std::filesystem::file_type::not_found,
                  c.removed || c.pid == 50);
    }
    EXPECT_TRUE(std::filesystem::exists(runtime.path() / "other"));
}

TEST(InstanceMessageTest, ReadsOnlyTheFixedMessagesAddressedToThisCopy) {
    const InstanceMessage handOff{InstanceMessage::Kind::openAnotherInstance, 4242, {}};
    const InstanceMessage address{InstanceMessage::Kind::openURL, 4242, "zorlan://strip/next"};
    EXPECT_EQ(handOff.encoded(), "com.zorlan.app.openAnotherInstance 4242");
    EXPECT_EQ(InstanceMessage::read(handOff.encoded(), 4242), handOff);
    EXPECT_EQ(InstanceMessage::read(address.encoded(), 4242), address);

    const std::string longURL = "zorlan:" + std::string(SingleCopy::maximumURL, 'a');
    const char* dropped[] = {
        "",
        "com.zorlan.app.openAnotherInstance",
        "com.zorlan.app.openAnotherInstance 4243",
        "com.zorlan.app.openAnotherInstance 04242",
        "com.zorlan.app.openAnotherInstance +4242",
        "com.zorlan.app.openAnotherInstance 4242 ",
        "com.zorlan.app.openAnotherInstance  4242",
        "com.zorlan.app.openAnotherInstance 4242 extra",
        "com.zorlan.app.openAnotherInstance 4242\n",
        "com.zorlan.app.other 4242",
        "com.zorlan.app.getURL 4242",
        "com.zorlan.app.getURL 4242 https://example.com",
        "com.zorlan.app.getURL 4242 zorlan://a\x01b",
        "com.zorlan.app.getURL 4242 zorlan://a b",
    };
    for (const char* bytes : dropped) EXPECT_FALSE(InstanceMessage::read(bytes, 4242)) << bytes;
    EXPECT_FALSE(InstanceMessage::read("com.zorlan.app.getURL 4242 " + longURL, 4242));
}

}  // namespace
}  // namespace zorlan
