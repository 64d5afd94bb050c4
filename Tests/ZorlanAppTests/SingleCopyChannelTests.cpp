/*
 * Launches SingleCopyChannel next to other copies and checks whether the launch becomes the first
 * copy, hands itself over or is not taken. Copies find each other through sockets named by process
 * id in a shared runtime folder, with start times deciding which copy is the earliest. The
 * fixture's tests answer process queries from a map and put the other copy on a thread, or put a
 * bare socket in its place. The process tests start real copies and read what these print. In
 * both, the other copy or socket has to be in place before the launch under test, because that
 * launch blocks until it has its result.
 */
#include "ZorlanApp/SingleCopyChannel.hpp"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QLocalSocket>
#include <QProcess>
#include <QThread>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <iostream>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "MacPlatform/ProcessInfo.hpp"
#include "Support/FileTestSupport.hpp"
#include "Support/QtPump.hpp"
#include "ZorlanFoundation/MainExecutor.hpp"

namespace zorlan {

namespace testing {

// A const variable at namespace scope has internal linkage by default; this declaration gives the
// definition below external linkage, so another source file of the test program can name it.
extern const char* const singleCopyProbeVariable;
const char* const singleCopyProbeVariable = "ZORLAN_TEST_SINGLE_COPY_PROBE";

// A bare copy of the program: the launch on the host's processes and runtime folder, then, as the first copy, an
// event loop until a signal ends it. It says on standard output what it became ("listening", "alone", "handed off")
// and every message it receives.
int runSingleCopyProbe(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const auto sources = SingleCopyChannel::hostSources();
    // Nothing has been printed yet at this point, so a parent waiting for the first line sees the
    // process end with empty output.
    if (!sources) return 2;
    std::unique_ptr<SingleCopyChannel> listening;
    // Each line ends in std::endl because standard output is a pipe here: without the flush the
    // text would stay in the buffer while the event loop runs.
    const auto launch = SingleCopyChannel::start(
        *sources, std::nullopt,
        [](const InstanceMessage& message) { std::cout << "received " << message.encoded() << std::endl; }, listening);
    // Both outcomes that do not run exit with 0, so the parent tells them apart by the printed
    // word and not by the exit code.
    if (launch != SingleCopyChannel::Launch::first) {
        std::cout << (launch == SingleCopyChannel::Launch::handedOff ? "handed off" : "not taken") << std::endl;
        return 0;
    }
    // A launch can be the first copy and still have no channel, as when the runtime folder is
    // refused; that copy runs on as "alone".
    std::cout << (listening ? "listening" : "alone") << std::endl;
    return QCoreApplication::exec();
}

}  // namespace testing

namespace {

// A copy of the program listening on a thread of its own, as another process would: a launch waits, blocking, for
// its answer.
class ListeningCopy {
public:
    explicit ListeningCopy(const SingleCopyChannel::Sources& sources) {
        // The loop and the channel are created inside the thread so that their events are
        // delivered there. The channel is declared after the loop and is therefore destroyed
        // first, still on this thread.
        thread_.reset(QThread::create([this, sources] {
            QEventLoop loop;
            std::unique_ptr<SingleCopyChannel> listening;
            const auto launch = SingleCopyChannel::start(
                sources, std::nullopt,
                [this](const InstanceMessage& message) {
                    const std::lock_guard lock(mutex_);
                    received_.push_back(message);
                },
                listening);
            {
                // A non-null loop_ doubles as the ready flag. It is set even when the launch did
                // not become the first copy, so the constructor returns and listening() reports
                // the failure instead of the test hanging.
                const std::lock_guard lock(mutex_);
                listening_ = launch == SingleCopyChannel::Launch::first && listening;
                loop_ = &loop;
            }
            ready_.notify_all();
            loop.exec();
        }));
        thread_->start();
        std::unique_lock lock(mutex_);
        // The predicate covers a thread that got ready before this wait began: its notification is
        // gone by then, but loop_ is already set.
        ready_.wait(lock, [this] { return loop_ != nullptr; });
    }
    ~ListeningCopy() {
        // Quitting is queued because the loop belongs to the other thread and may not have entered
        // exec() yet. A direct quit() before exec() would be lost, while the queued call is run
        // once the loop starts.
        QMetaObject::invokeMethod(loop_, &QEventLoop::quit, Qt::QueuedConnection);
        // The thread uses the mutex and the received messages, so it must have ended before the
        // members are destroyed.
        thread_->wait();
    }
    ListeningCopy(const ListeningCopy&) = delete;
    ListeningCopy& operator=(const ListeningCopy&) = delete;

    bool listening() const {
        const std::lock_guard lock(mutex_);
        return listening_;
    }
    std::vector<InstanceMessage> received() const {
        const std::lock_guard lock(mutex_);
        return received_;
    }

private:
    std::unique_ptr<QThread> thread_;
    mutable std::mutex mutex_;
    std::condition_variable ready_;
    QEventLoop* loop_ = nullptr;
    bool listening_ = false;
    std::vector<InstanceMessage> received_;
};

// Copies of the program as processes 100 (started at 10) and 200 (started at 20), all running, sharing one folder.
class SingleCopyChannelTest : public ::testing::Test {
public:
    ManualExecutor executor;
    testing::TemporaryDirectory runtime;
    // Maps process id to start time. Queries read it through the fixture, also from a
    // ListeningCopy's thread, so a test adds its entries before it starts a copy.
    std::map<std::int32_t, std::int64_t> started{{100, 10}, {200, 20}, {300, 30}};
    SingleCopyChannel::Sources sourcesOf(std::int32_t pid) {
        SingleCopyChannel::Sources sources;
        sources.ownPID = pid;
        sources.folder = runtime.path() / "zorlan";
        // Stands in for the kernel's process query: it writes the record and returns its size in
        // bytes, or returns 0 for a process id that is not in the map. It captures the fixture, so
        // the sources must not outlive the test.
        sources.query = [this](std::int32_t asked, int, std::uint64_t, std::span<std::byte> buffer) {
            const auto found = started.find(asked);
            if (found == started.end()) return 0;
            const auto record = mac::encodeProcBsdInfo(static_cast<std::uint32_t>(asked), found->second, 0);
            std::memcpy(buffer.data(), record.data(), record.size());
            return static_cast<int>(record.size());
        };
        // Each process id counts as alive here; a test that needs the kernel's real answer
        // replaces this function.
        sources.alive = [](std::int32_t) { return true; };
        return sources;
    }

    // The copy's constructor waits until its launch is decided, so the caller can launch the next
    // copy straight away.
    std::unique_ptr<ListeningCopy> startFirst() {
        auto first = std::make_unique<ListeningCopy>(sourcesOf(100));
        EXPECT_TRUE(first->listening());
        return first;
    }

    // Sends raw bytes to copy 100 as another local program could.
    void sendRaw(const QByteArray& bytes) {
        // Each call opens a connection of its own, so the bytes of two calls never run together.
        // The blocking waits are needed because the test's thread runs no event loop here.
        QLocalSocket socket;
        socket.connectToServer(QString::fromStdString((runtime.path() / "zorlan" / "100").string()));
        ASSERT_TRUE(socket.waitForConnected(1000));
        socket.write(bytes);
        socket.waitForBytesWritten(1000);
        socket.disconnectFromServer();
    }
};

// Copy 100 started at 10, before 200 at 20 and 300 at 30, so both later launches go to it. The
// number in the expected messages is the receiver's process id, not the sender's.
TEST_F(SingleCopyChannelTest, ALaterLaunchHandsOverToTheEarliestCopyAndQuits) {
    const auto first = startFirst();
    struct stat status {};
    ASSERT_EQ(::stat((runtime.path() / "zorlan").c_str(), &status), 0);
    // st_mode also holds the file type; the mask leaves the permission bits, which must admit the
    // owner alone.
    EXPECT_EQ(status.st_mode & 0777, 0700u);

    std::unique_ptr<SingleCopyChannel> second;
    EXPECT_EQ(SingleCopyChannel::start(sourcesOf(200), std::nullopt, {}, second), SingleCopyChannel::Launch::handedOff);
    EXPECT_EQ(second, nullptr);  // a copy that hands over never listens
    // The message is stored on the other copy's thread, possibly after the launch has returned, so
    // the test polls for it.
    ASSERT_TRUE(testing::pumpUntil(executor, [&] { return first->received().size() == 1; }));
    EXPECT_EQ(first->received()[0], (InstanceMessage{InstanceMessage::Kind::openAnotherInstance, 100, {}}));

    // A launch with the program's address forwards it instead of the hand-off.
    std::unique_ptr<SingleCopyChannel> third;
    EXPECT_EQ(SingleCopyChannel::start(sourcesOf(300), "zorlan://strip/next", {}, third),
              SingleCopyChannel::Launch::handedOff);
    ASSERT_TRUE(testing::pumpUntil(executor, [&] { return first->received().size() == 2; }));
    EXPECT_EQ(first->received()[1], (InstanceMessage{InstanceMessage::Kind::openURL, 100, "zorlan://strip/next"}));
}

TEST_F(SingleCopyChannelTest, DropsWhateverIsNotAFixedMessageForThisCopy) {
    const auto first = startFirst();
    sendRaw("com.zorlan.app.openAnotherInstance 200");  // addressed to another copy
    sendRaw("hello");
    // Ten bytes over the longest message allowed.
    sendRaw(QByteArray(static_cast<int>(InstanceMessage::maximumSize) + 10, 'a'));
    // Well formed and addressed to this copy, but the address does not have the program's own
    // zorlan scheme.
    sendRaw("com.zorlan.app.getURL 100 https://example.com/");
    sendRaw("com.zorlan.app.openAnotherInstance 100");
    ASSERT_TRUE(testing::pumpUntil(executor, [&] { return !first->received().empty(); }));
    // The messages came over separate connections, so the valid one arriving does not prove that
    // the others were dealt with. The extra time lets a wrongly accepted one show up.
    testing::pumpFor(executor, 0.2);
    EXPECT_EQ(first->received(), (std::vector<InstanceMessage>{{InstanceMessage::Kind::openAnotherInstance, 100, {}}}));
}

// A socket as a copy that ended leaves it: bound and closed (connections are refused), or still listening in a copy
// that hangs and never answers.
class LeftSocket {
public:
    // Binding creates the socket's file and closing the descriptor does not remove it, which is
    // how a file without a listener comes about.
    LeftSocket(const std::filesystem::path& path, bool listens) : fd_(::socket(AF_UNIX, SOCK_STREAM, 0)) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The address starts zeroed and at most its size less one is copied, so the path stays
        // terminated; a longer path would be cut short.
        std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
        EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0) << path;
        if (listens) {
            ::listen(fd_, 4);
        } else {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~LeftSocket() {
        // The descriptor is -1 when the constructor already closed it. The file stays behind for
        // the launch, or the folder's removal, to deal with.
        if (fd_ >= 0) ::close(fd_);
    }
    LeftSocket(const LeftSocket&) = delete;
    LeftSocket& operator=(const LeftSocket&) = delete;

private:
    int fd_;
};

TEST_F(SingleCopyChannelTest, ASocketThatRefusesIsRemovedAndTheLaunchGoesOn) {
    // A process of the test's now has the process id that a copy which ended left its socket under: to the kernel
    // it runs, and it started before this launch.
    QProcess holder;
    holder.start(QStringLiteral("sleep"), {QStringLiteral("600")});
    ASSERT_TRUE(holder.waitForStarted());
    const auto stale = static_cast<std::int32_t>(holder.processId());
    ASSERT_EQ(::kill(stale, 0), 0);
    // Start time 5 makes this process look older than copy 100 (10) and the launch 200 (20), so
    // its socket looks like that of the earliest copy.
    started[stale] = 5;
    const auto folder = runtime.path() / "zorlan";

    const struct {
        const char* name;
        bool copyRunning;  // copy 100 runs and listens
        SingleCopyChannel::Launch launch;
    } cases[] = {
        {"no other copy: runs", false, SingleCopyChannel::Launch::first},
        {"then the running copy takes it", true, SingleCopyChannel::Launch::handedOff},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the sockets of the previous case, among them the one that launch 200 made when it
        // became the first copy.
        std::filesystem::remove_all(folder);
        ASSERT_TRUE(SingleCopy::prepareFolder(folder));
        // The running copy starts before the stale socket is placed, so that its own launch does
        // not come upon that socket; the launch of 200 is the one that has to remove it.
        const auto copy = c.copyRunning ? startFirst() : nullptr;
        const LeftSocket left(SingleCopy::socketPath(folder, stale), false);

        auto sources = sourcesOf(200);
        // Signal 0 only asks whether a process exists, so the stale id gets the kernel's true
        // answer. Copy 100 is a thread of this test with an invented id and has to be named alive.
        sources.alive = [](std::int32_t pid) { return ::kill(pid, 0) == 0 || pid == 100; };
        std::unique_ptr<SingleCopyChannel> listening;
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(SingleCopyChannel::start(sources, std::nullopt, {}, listening), c.launch);
        // Removing a dead socket is routine and prints nothing, unlike a copy that runs but does
        // not answer.
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");

        EXPECT_FALSE(std::filesystem::exists(SingleCopy::socketPath(folder, stale)));
        if (c.launch == SingleCopyChannel::Launch::first) {
            EXPECT_NE(listening, nullptr);
            EXPECT_TRUE(std::filesystem::exists(SingleCopy::socketPath(folder, 200)));
        } else {
            EXPECT_EQ(listening, nullptr);
            ASSERT_TRUE(testing::pumpUntil(executor, [&] { return !copy->received().empty(); }));
            EXPECT_EQ(copy->received(),
                      (std::vector<InstanceMessage>{{InstanceMessage::Kind::openAnotherInstance, 100, {}}}));
        }
    }
    holder.kill();
    holder.waitForFinished();
}

// The socket accepts each connection and closes it at once. Since something is listening, the
// launch must neither remove the socket nor run beside it, and it ends as not taken.
TEST_F(SingleCopyChannelTest, ARunningCopyThatKeepsHangingUpIsLeftAloneAndNoSecondCopyStarts) {
    const auto folder = runtime.path() / "zorlan";
    ASSERT_TRUE(SingleCopy::prepareFolder(folder));
    const int copy = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, SingleCopy::socketPath(folder, 100).c_str(), sizeof(address.sun_path) - 1);
    ASSERT_EQ(::bind(copy, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(::listen(copy, 4), 0);
    std::atomic<int> hungUp = 0;
    // Only EXPECT checks stand between here and the join: an ASSERT would return early and destroy
    // a joinable std::thread, which terminates the program.
    std::thread hangingUp([&] {
        // The loop ends when accept fails, which the shutdown at the end of the test brings about.
        // The counter is atomic because the test's thread reads it while this one may still be
        // counting.
        for (int connection; (connection = ::accept(copy, nullptr, nullptr)) >= 0; ++hungUp) ::close(connection);
    });

    std::unique_ptr<SingleCopyChannel> listening;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(SingleCopyChannel::start(sourcesOf(200), std::nullopt, {}, listening),
              SingleCopyChannel::Launch::notTaken);
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("(process 100) does not take this launch over"), std::string::npos) << said;
    EXPECT_EQ(listening, nullptr);
    EXPECT_TRUE(std::filesystem::exists(SingleCopy::socketPath(folder, 100)));
    EXPECT_FALSE(std::filesystem::exists(SingleCopy::socketPath(folder, 200)));
    EXPECT_GE(hungUp, 1);

    ::shutdown(copy, SHUT_RDWR);
    // Joining comes after the shutdown, which wakes the blocked accept, and before the close, so
    // the thread never uses a descriptor that is already closed.
    hangingUp.join();
    ::close(copy);
}

TEST_F(SingleCopyChannelTest, ALinkNamedLikeACopysSocketIsNoCopy) {
    // The link leads to a socket that listens but never answers: a launch that took it for a copy would wait.
    const auto folder = runtime.path() / "zorlan";
    ASSERT_TRUE(SingleCopy::prepareFolder(folder));
    // The kernel completes connections to a listening socket before anyone accepts them, so
    // connecting through the link would succeed and then bring no answer.
    const LeftSocket elsewhere(runtime.path() / "elsewhere", true);
    std::filesystem::create_symlink(runtime.path() / "elsewhere", SingleCopy::socketPath(folder, 100));

    std::unique_ptr<SingleCopyChannel> listening;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(SingleCopyChannel::start(sourcesOf(200), std::nullopt, {}, listening), SingleCopyChannel::Launch::first);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_NE(listening, nullptr);
    // is_symlink looks at the link itself and not at its target: the launch passes the link over
    // and leaves it in place.
    EXPECT_TRUE(std::filesystem::is_symlink(SingleCopy::socketPath(folder, 100)));
}

TEST_F(SingleCopyChannelTest, AFolderOthersCanEnterIsNotUsed) {
    const auto folder = runtime.path() / "zorlan";
    // The mode given to mkdir is reduced by the process's umask, so the chmod that follows is what
    // really opens the folder to others.
    ASSERT_EQ(::mkdir(folder.c_str(), 0777), 0);
    ::chmod(folder.c_str(), 0777);
    std::unique_ptr<SingleCopyChannel> listening;
    // The program still runs as the first copy, but without a channel and without putting a socket
    // into the folder.
    EXPECT_EQ(SingleCopyChannel::start(sourcesOf(200), std::nullopt, {}, listening), SingleCopyChannel::Launch::first);
    EXPECT_EQ(listening, nullptr);
    EXPECT_FALSE(std::filesystem::exists(folder / "200"));
}

// A copy of the program as a process of its own (this test binary started again as a bare copy, see
// runSingleCopyProbe), on the host's processes and in the given runtime folder.
class CopyProcess {
public:
    explicit CopyProcess(const std::filesystem::path& runtime) {
        auto environment = QProcessEnvironment::systemEnvironment();
        // A runtime folder of the test's own keeps these copies away from a copy that the user is
        // running.
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString::fromStdString(runtime.string()));
        environment.insert(QString::fromLatin1(testing::singleCopyProbeVariable), QStringLiteral("1"));
        process_.setProcessEnvironment(environment);
        process_.start(QCoreApplication::applicationFilePath(), {});
        EXPECT_TRUE(process_.waitForStarted());
    }
    ~CopyProcess() {
        // A QProcess that is not running reports process id 0, and kill with 0 would signal the
        // test's whole process group.
        if (process_.state() == QProcess::NotRunning) return;
        ::kill(static_cast<pid_t>(process_.processId()), SIGCONT);
        process_.kill();
        process_.waitForFinished();
    }
    CopyProcess(const CopyProcess&) = delete;
    CopyProcess& operator=(const CopyProcess&) = delete;

    std::int32_t pid() const { return static_cast<std::int32_t>(process_.processId()); }
    bool ended() const { return process_.state() == QProcess::NotRunning; }
    int exitCode() const { return process_.exitCode(); }
    const std::string& output() const { return output_; }
    const std::string& errors() const { return errors_; }

    // Reads what the copy says until `done` holds or a generous bound passes (a sanitized build on a loaded machine
    // is slow to start); whether `done` held.
    bool waitFor(const std::function<bool()>& done) {
        const QDeadlineTimer deadline(60'000);
        for (;;) {
            // Output is collected and tested before the deadline and the process's end are looked
            // at, so the last words of a copy that has just ended still count.
            collect();
            if (done()) return true;
            if (deadline.hasExpired() || ended()) return false;
            // This wakes for standard output only; the short limit lets conditions on the error
            // text be tested again as well.
            process_.waitForReadyRead(50);
        }
    }
    bool waitForOutput(const std::string& text) {
        return waitFor([&] { return output_.find(text) != std::string::npos; });
    }
    // The first line the copy says: what it became.
    std::string became() {
        waitFor([&] { return output_.find('\n') != std::string::npos; });
        // Later lines are cut off: "listening" followed by received messages gives "listening". If
        // no full line came, the result is whatever was read, possibly nothing.
        return output_.substr(0, output_.find('\n'));
    }
    bool waitForEnd() {
        const bool ended = process_.waitForFinished(60'000);
        // Picks up what the copy wrote between the last read and its end.
        collect();
        return ended;
    }

private:
    void collect() {
        // Reading takes the text out of QProcess, so it is appended here and searches see all that
        // was collected since the start.
        output_ += process_.readAllStandardOutput().toStdString();
        errors_ += process_.readAllStandardError().toStdString();
    }

    QProcess process_;
    std::string output_;
    std::string errors_;
};

std::string handOffTo(std::int32_t pid) {
    // Matches a whole line as the probe prints it; the newline keeps a half-read line from
    // counting.
    return "received " + InstanceMessage{InstanceMessage::Kind::openAnotherInstance, pid, {}}.encoded() + "\n";
}

TEST(SingleCopyProcessTest, ALaunchWaitsForAStoppedCopyAndHandsOverOnceItRunsAgain) {
    const testing::TemporaryDirectory runtime;
    CopyProcess first(runtime.path());
    // The copy must be listening before it is stopped, or the second launch would find no socket
    // to wait at.
    ASSERT_EQ(first.became(), "listening");
    const auto socket = SingleCopy::socketPath(runtime.path() / "zorlan", first.pid());
    ASSERT_EQ(::kill(first.pid(), SIGSTOP), 0);  // as a debugger stops it

    CopyProcess second(runtime.path());
    ASSERT_TRUE(second.waitFor([&] {
        // Any output ends the wait too, so a launch that wrongly went ahead fails at the next
        // check instead of using up the time limit.
        return second.errors().find("is not answering") != std::string::npos || !second.output().empty();
    })) << second.errors();
    ASSERT_EQ(second.output(), "") << "a launch started beside a stopped copy";
    EXPECT_NE(second.errors().find("(process " + std::to_string(first.pid()) + ") is not answering"), std::string::npos)
        << second.errors();
    EXPECT_TRUE(std::filesystem::exists(socket));
    EXPECT_FALSE(std::filesystem::exists(SingleCopy::socketPath(runtime.path() / "zorlan", second.pid())));

    ASSERT_EQ(::kill(first.pid(), SIGCONT), 0);
    ASSERT_TRUE(second.waitForEnd());
    // Comparing the whole output shows that the launch said nothing else before it handed over.
    EXPECT_EQ(second.output(), "handed off\n");
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(first.waitForOutput(handOffTo(first.pid()))) << first.output();
}

TEST(SingleCopyProcessTest, OfLaunchesAtTheSameMomentExactlyOneRuns) {
    // A few rounds: launches this close together raced, and one round alone would seldom show it.
    constexpr int rounds = 3;
    constexpr int launches = 5;
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE(round);
        const testing::TemporaryDirectory runtime;
        std::vector<std::unique_ptr<CopyProcess>> copies;
        // The constructor waits only until the process has started, not for what it becomes, so
        // the launches overlap.
        for (int i = 0; i < launches; ++i) copies.push_back(std::make_unique<CopyProcess>(runtime.path()));
        CopyProcess* running = nullptr;
        for (const auto& copy : copies) {
            const std::string became = copy->became();
            if (became == "listening") {
                EXPECT_EQ(running, nullptr) << "two copies run";
                running = copy.get();
                // The running copy is not waited for, as it ends only when its CopyProcess is
                // destroyed at the end of the round.
                continue;
            }
            EXPECT_EQ(became, "handed off") << copy->errors();
            EXPECT_TRUE(copy->waitForEnd());
            EXPECT_EQ(copy->exitCode(), 0);
        }
        ASSERT_NE(running, nullptr);
        EXPECT_TRUE(running->waitFor([&] {
            std::size_t received = 0;
            // Counts the hand-offs by searching on from one character past the last match. With 5
            // launches and one copy running, 4 such lines must arrive.
            for (auto at = running->output().find(handOffTo(running->pid())); at != std::string::npos;
                 at = running->output().find(handOffTo(running->pid()), at + 1))
                ++received;
            return received == launches - 1;
        })) << running->output();
    }
}

}  // namespace
}  // namespace zorlan
