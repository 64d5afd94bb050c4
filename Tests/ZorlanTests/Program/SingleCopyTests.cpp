/*
 * Covers how a launch finds a copy that already runs and hands over to it. Each copy listens on a
 * Unix socket named by its process id in a private folder; copiesIn lists those copies with their
 * start times, handOffTarget picks one, and deliver sends it an InstanceMessage and tells how that
 * went. LaunchLock lets one launch at a time through, and removeStaleSocket clears what an ended
 * copy leaves behind. Sockets, links and locks are real ones in a temporary folder, while start
 * times and liveness come from functions the test passes in.
 */
#include "Zorlan/Program/SingleCopy.hpp"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <thread>
#include <vector>

#include "MacPlatform/ProcessInfo.hpp"
#include "MacPlatform/Simulated/SimulatedMac.hpp"
#include "Support/FileTestSupport.hpp"

namespace zorlan {
namespace {

using SingleCopy::Copy;

TEST(SingleCopyTest, HandsOverToTheEarliestRunningCopy) {
    // Each copy is a process id and a start time, and the launch itself is always 10. In the
    // second row the times are 50, 30 and 120, so 30 wins and the target is 21. A missing time
    // sorts before any other.
    const struct {
        const char* name;
        std::vector<Copy> copies;
        std::optional<std::int32_t> target;
    } cases[] = {
        {"alone", {}, std::nullopt},
        {"of several the earliest", {{20, 50}, {21, 30}, {22, 120}}, 21},
        // Its socket was there when this launch looked: it runs, having taken the launch lock first.
        {"a copy started after this launch", {{20, 150}, {21, 200}}, 20},
        {"a tie goes to the first listed", {{20, 30}, {21, 30}}, 20},
        {"a copy without a launch date counts first", {{20, 30}, {21, std::nullopt}}, 21},
        {"itself never", {{10, 1}}, std::nullopt},
        {"itself skipped", {{10, 1}, {20, 5}}, 20},
    };
    for (const auto& c : cases) {
        // Only the launch's own id is passed, not its start time, so a copy that started later
        // cannot be ruled out: times 150 and 200 still give 20.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SingleCopy::handOffTarget(10, c.copies), c.target);
    }
}

// A listening socket at the path, as a running copy keeps one; the test accepts its connections by hand.
class ListeningSocket {
public:
    // queue is the backlog for listen, the number of connections that may wait before one is
    // accepted. The bind check is an EXPECT because ASSERT returns from its function, which a
    // constructor does not allow.
    explicit ListeningSocket(const std::filesystem::path& path, int queue = 1)
        : fd_(::socket(AF_UNIX, SOCK_STREAM, 0)) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // One byte is held back and the structure starts zeroed, so the path always ends in a
        // null.
        std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
        EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0) << path;
        ::listen(fd_, queue);
    }
    // Closing a Unix socket does not remove its file. Tests below rely on this to leave a socket
    // behind with nobody listening.
    ~ListeningSocket() { ::close(fd_); }
    // A copy would close the same descriptor a second time.
    ListeningSocket(const ListeningSocket&) = delete;
    ListeningSocket& operator=(const ListeningSocket&) = delete;

    int fd() const { return fd_; }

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
    // The mask drops the file type, which st_mode carries as well, and leaves the permissions: the
    // owner alone may enter.
    EXPECT_EQ(status.st_mode & 0777, 0700u);

    // Of the entries made from here on, only 20, 30 and 40 count. 10 is the launch itself, 50 has
    // ended, 60 is a plain file, and the last two fail by name or by being a link.
    const ListeningSocket own(SingleCopy::socketPath(*folder, 10));
    const ListeningSocket first(SingleCopy::socketPath(*folder, 30));
    const ListeningSocket second(SingleCopy::socketPath(*folder, 20));
    const ListeningSocket undated(SingleCopy::socketPath(*folder, 40));
    const ListeningSocket ended(SingleCopy::socketPath(*folder, 50));
    std::ofstream(*folder / "60") << "not a socket";
    // Read as a number this would be 70, which the liveness function below calls running, so the
    // leading zero alone has to rule it out.
    const ListeningSocket oddName(*folder / "070");
    // A link to a copy's socket, named like one: a copy never makes one.
    std::filesystem::create_symlink(SingleCopy::socketPath(*folder, 30), SingleCopy::socketPath(*folder, 80));

    // The host's processes: start times for 20 and 30, none readable for 40; 50 has ended.
    const std::map<std::int32_t, std::int64_t> started = {{10, 1000}, {20, 900}, {30, 800}};
    const NativeProcessIdentity::ProcessInfoQuery query = [&](std::int32_t pid, int, std::uint64_t,
                                                              std::span<std::byte> buffer) {
        const auto found = started.find(pid);
        // Zero bytes means that nothing could be read. The copy stays in the list without a start
        // time, as 40 does.
        if (found == started.end()) return 0;
        const auto record = mac::encodeProcBsdInfo(static_cast<std::uint32_t>(pid), found->second, 0);
        std::memcpy(buffer.data(), record.data(), record.size());
        return static_cast<int>(record.size());
    };
    // Neither 40 nor 50 has a start time to read, so this answer alone separates a running copy
    // from one that has ended.
    const auto alive = [](std::int32_t pid) { return pid != 50; };

    // A simulated desktop listing copies of the program changes nothing: only the sockets count.
    mac::SimulatedMac sim;
    sim.addApplication(70, "com.zorlan.app", "Zorlan");
    const mac::ScopedSystem installed(sim);

    const auto copies = SingleCopy::copiesIn(*folder, 10, query, alive);
    // The sockets were made with 30 before 20, yet the list is ordered by process id. Since a tie
    // goes to the first listed, a fixed order keeps the choice the same from one launch to the
    // next.
    EXPECT_EQ(copies, (std::vector<Copy>{{20, 900}, {30, 800}, {40, std::nullopt}}));
    // 40 has no start time and so comes before 30, the earliest of the dated ones at 800.
    EXPECT_EQ(SingleCopy::handOffTarget(10, copies), 40);
}

TEST(SingleCopyTest, TrustsOnlyAFolderOfTheUsersOwn) {
    const testing::TemporaryDirectory runtime;
    const auto open = runtime.path() / "open";
    // A folder that others may read is refused as it stands; prepareFolder does not tighten the
    // permissions of one it finds.
    ASSERT_EQ(::mkdir(open.c_str(), 0755), 0);
    EXPECT_FALSE(SingleCopy::prepareFolder(open));
    const auto file = runtime.path() / "file";
    std::ofstream(file) << "";
    EXPECT_FALSE(SingleCopy::prepareFolder(file));
    const auto link = runtime.path() / "link";
    const auto target = runtime.path() / "target";
    // The target has the right permissions by itself, so the refusal below is due to the link.
    ASSERT_EQ(::mkdir(target.c_str(), 0700), 0);
    std::filesystem::create_directory_symlink(target, link);
    EXPECT_FALSE(SingleCopy::prepareFolder(link));
    // A null pointer is what getenv gives for an unset variable. A relative path would name a
    // different folder for each working directory, and two copies could miss each other.
    EXPECT_FALSE(SingleCopy::socketFolder(nullptr));
    EXPECT_FALSE(SingleCopy::socketFolder("relative"));
}

TEST(SingleCopyTest, RemovesOnlyTheUsersOwnSocketOfACopy) {
    const testing::TemporaryDirectory runtime;
    const auto folder = runtime.path() / "zorlan";
    ASSERT_TRUE(SingleCopy::prepareFolder(folder));
    { const ListeningSocket left(SingleCopy::socketPath(folder, 20)); }  // closed: the file stays, as a crash leaves it
    { const ListeningSocket elsewhere(runtime.path() / "other"); }
    // The link leads to a real socket, so a check that followed links would accept it; the entry
    // itself has to be a socket.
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
        // symlink_status looks at the link and not at its target. The entry must be absent if it
        // was removed, and for 50, which never had one.
        EXPECT_EQ(std::filesystem::symlink_status(SingleCopy::socketPath(folder, c.pid)).type() ==
                      std::filesystem::file_type::not_found,
                  c.removed || c.pid == 50);
    }
    EXPECT_TRUE(std::filesystem::exists(runtime.path() / "other"));
}

TEST(SingleCopyTest, DeliversAMessageToACopyThatTakesIt) {
    using SingleCopy::Delivery;
    const testing::TemporaryDirectory runtime;
    const auto socket = runtime.path() / "copy";
    const InstanceMessage message{InstanceMessage::Kind::openAnotherInstance, 4242, {}};
    // The copy at the socket; one that listens answers (or not) only once the launch has said it is waiting, as a
    // copy stopped for a while does when it runs again.
    enum class Found { nothing, leftByAnEndedCopy, queueFull, answers, answersOtherwise, hangsUp };
    const struct {
        const char* name;
        Found copy;
        Delivery delivery;
    } cases[] = {
        {"no socket", Found::nothing, Delivery::gone},
        {"a socket left by a copy that ended", Found::leftByAnEndedCopy, Delivery::refused},
        {"a copy whose queue is full", Found::queueFull, Delivery::busy},
        {"a copy that answers late", Found::answers, Delivery::taken},
        {"a copy that answers something else", Found::answersOtherwise, Delivery::dropped},
        {"a copy that hangs up", Found::hangsUp, Delivery::dropped},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // bind fails on a path that exists, and the socket file of the row before is still there.
        std::filesystem::remove(socket);
        if (c.copy == Found::leftByAnEndedCopy) {
            const ListeningSocket ended(socket);  // closed at once: the file stays, as a crash leaves it
        }
        std::optional<ListeningSocket> copy;
        // The order of the enumerators matters here and below: from queueFull on somebody listens,
        // and from answers on the launch gets as far as waiting for a reply.
        if (c.copy >= Found::queueFull) copy.emplace(socket, 0);
        // With no room for a waiting connection, one more is refused for now: the one waiting fills the queue.
        const int waiting = c.copy == Found::queueFull ? ::socket(AF_UNIX, SOCK_STREAM, 0) : -1;
        if (waiting >= 0) {
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            std::strncpy(address.sun_path, socket.c_str(), sizeof(address.sun_path) - 1);
            ASSERT_EQ(::connect(waiting, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        }

        int silences = 0;
        std::string received;
        // deliver calls this when no reply has come in time. By then it has connected and sent its
        // message, so accept and recv find both ready and one thread can play the two sides.
        const auto answer = [&] {
            ++silences;
            const int connection = ::accept(copy->fd(), nullptr, nullptr);
            ASSERT_GE(connection, 0);
            if (c.copy != Found::hangsUp) {
                char bytes[256];
                const auto read = ::recv(connection, bytes, sizeof bytes, 0);
                // recv gives -1 on an error, which must not become a huge length.
                received.assign(bytes, static_cast<std::size_t>(std::max<ssize_t>(read, 0)));
                // Both replies are six bytes long, so the words have to be compared, not just the
                // amount received.
                const std::string reply = c.copy == Found::answers ? "taken\n" : "kept!\n";
                ::send(connection, reply.data(), reply.size(), MSG_NOSIGNAL);
            }
            ::close(connection);
        };
        // A wait of zero brings the callback at once, and the reply sent from inside it still
        // counts.
        EXPECT_EQ(SingleCopy::deliver(socket, message, std::chrono::milliseconds(0), answer), c.delivery);
        EXPECT_EQ(silences, c.copy >= Found::answers ? 1 : 0);
        if (c.copy == Found::answers || c.copy == Found::answersOtherwise) {
            // The newline is added in delivery: encoded gives the message without one, and read
            // refuses a message that has it.
            EXPECT_EQ(received, "com.zorlan.app.openAnotherInstance 4242\n");
        }
        if (waiting >= 0) ::close(waiting);
    }
}

TEST(SingleCopyTest, LaunchesTakeTheLockInTurn) {
    const testing::TemporaryDirectory runtime;
    const auto folder = runtime.path() / "zorlan";
    ASSERT_TRUE(SingleCopy::prepareFolder(folder));
    // The lock is free, so a call to the waiting callback would be a failure.
    auto taken = SingleCopy::LaunchLock::take(folder, std::chrono::milliseconds(0), [] { ADD_FAILURE(); });
    ASSERT_TRUE(taken) << taken.error();
    // Held in an optional so that reset can release the lock at a chosen moment, before the end of
    // the scope.
    std::optional<SingleCopy::LaunchLock> first(std::move(*taken));

    std::atomic<bool> told = false;
    std::atomic<bool> tookIt = false;
    std::thread second([&] {
        // The zero wait only sets when the callback is told. take does not give up then but goes
        // on until the lock is free.
        const auto lock = SingleCopy::LaunchLock::take(folder, std::chrono::milliseconds(0), [&] { told = true; });
        tookIt = lock.has_value();
    });
    // Bounds the polling, so a callback that never comes fails the check on told instead of
    // looping for ever.
    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!told && std::chrono::steady_clock::now() < bound) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(told);
    EXPECT_FALSE(tookIt);
    // Must come before join: the second thread waits for this lock, and joining first would never
    // return.
    first.reset();
    second.join();
    EXPECT_TRUE(tookIt);
}

TEST(InstanceMessageTest, ReadsOnlyTheFixedMessagesAddressedToThisCopy) {
    const InstanceMessage handOff{InstanceMessage::Kind::openAnotherInstance, 4242, {}};
    const InstanceMessage address{InstanceMessage::Kind::openURL, 4242, "zorlan://strip/next"};
    EXPECT_EQ(handOff.encoded(), "com.zorlan.app.openAnotherInstance 4242");
    // The number in the message has to equal the one passed to read, so a message meant for
    // another process is dropped.
    EXPECT_EQ(InstanceMessage::read(handOff.encoded(), 4242), handOff);
    EXPECT_EQ(InstanceMessage::read(address.encoded(), 4242), address);

    // The seven characters of "zorlan:" take the URL just past maximumURL. It is otherwise well
    // formed, so its length alone is the reason to drop it.
    const std::string longURL = "zorlan:" + std::string(SingleCopy::maximumURL, 'a');
    // The number must be written exactly as encoded writes it: "04242" and "+4242" have the right
    // value and are still dropped, and so is any extra space, word or newline. A URL must be
    // present, use the zorlan scheme and hold no space or control byte.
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
