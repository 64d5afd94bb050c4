#include "ZorlanApp/SingleCopyChannel.hpp"

#include <gtest/gtest.h>

#include <QLocalSocket>

#include <sys/stat.h>

#include <cstring>
#include <map>
#include <vector>

#include "MacPlatform/ProcessInfo.hpp"
#include "Support/FileTestSupport.hpp"
#include "Support/QtPump.hpp"
#include "ZorlanFoundation/MainExecutor.hpp"

namespace zorlan {
namespace {

// Copies of the program as processes 100 (started at 10) and 200 (started at 20), all running, sharing one folder.
class SingleCopyChannelTest : public ::testing::Test {
public:
    ManualExecutor executor;
    testing::TemporaryDirectory runtime;
    std::map<std::int32_t, std::int64_t> started{{100, 10}, {200, 20}, {300, 30}};
    std::vector<InstanceMessage> received;

    SingleCopyChannel::Sources sourcesOf(std::int32_t pid) {
        SingleCopyChannel::Sources sources;
        sources.ownPID = pid;
        sources.ownLaunch = static_cast<double>(started.at(pid));
        sources.folder = runtime.path() / "zorlan";
        sources.query = [this](std::int32_t asked, int, std::uint64_t, std::span<std::byte> buffer) {
            const auto found = started.find(asked);
            if (found == started.end()) return 0;
            const auto record = mac::encodeProcBsdInfo(static_cast<std::uint32_t>(asked), found->second, 0);
            std::memcpy(buffer.data(), record.data(), record.size());
            return static_cast<int>(record.size());
        };
        sources.alive = [](std::int32_t) { return true; };
        return sources;
    }

    std::unique_ptr<SingleCopyChannel> startFirst() {
        std::unique_ptr<SingleCopyChannel> listening;
        EXPECT_EQ(SingleCopyChannel::start(sourcesOf(100), std::nullopt,
                                           [this](const InstanceMessage& message) { received.push_back(message); },
                                           listening),
                  SingleCopyChannel::Launch::first);
        EXPECT_NE(listening, nullptr);
        return listening;
    }

    // Sends raw bytes to copy 100 as another local program could.
    void sendRaw(const QByteArray& bytes) {
        QLocalSocket socket;
        socket.connectToServer(QString::fromStdString((runtime.path() / "zorlan" / "100").string()));
        ASSERT_TRUE(socket.waitForConnected(1000));
        socket.write(bytes);
        socket.waitForBytesWritten(1000);
        socket.disconnectFromServer();
    }
};

TEST_F(SingleCopyChannelTest, ALaterLaunchHandsOverToTheEarliestCopyAndQuits) {
    const auto first = startFirst();
    struct stat status {};
    ASSERT_EQ(::stat((runtime.path() / "zorlan").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);

    std::unique_ptr<SingleCopyChannel> second;
    EXPECT_EQ(SingleCopyChannel::start(sourcesOf(200), std::nullopt, {}, second),
              SingleCopyChannel::Launch::handedOff);
    EXPECT_EQ(second, nullptr);  // a copy that hands over never listens
    ASSERT_TRUE(testing::pumpUntil(executor, [&] { return received.size() == 1; }));
    EXPECT_EQ(received[0], (InstanceMessage{InstanceMessage::Kind::openAnotherInstance, 100, {}}));

    // A launch with the program's address forwards it instead of the hand-off.
    std::unique_ptr<SingleCopyChannel> third;
    EXPECT_EQ(SingleCopyChannel::start(sourcesOf(300), "zorlan://strip/next", {}, third),
              SingleCopyChannel::Launch::handedOff);
    ASSERT_TRUE(testing::pumpUntil(executor, [&] { return received.size() == 2; }));
    EXPECT_EQ(received[1], (InstanceMessage{InstanceMessage::Kind::openURL, 100, "zorlan://strip/next"}));
}

TEST_F(SingleCopyChannelTest, DropsWhateverIsNotAFixedMessageForThisCopy) {
    const auto first = startFirst();
    sendRaw("com.zorlan.app.openAnotherInstance 200");  // addressed to another copy
    sendRaw("hello");
    sendRaw(QByteArray(static_cast<int>(InstanceMessage::maximumSize) + 10, 'a'));
    sendRaw("com.zorlan.app.getURL 100 https://example.com/");
    sendRaw("com.zorlan.app.openAnotherInstance 100");
    ASSERT_TRUE(testing::pumpUntil(executor, [&] { return !received.empty(); }));
    testing::pumpFor(executor, 0.2);
    EXPECT_EQ(received, (std::vector<InstanceMessage>{{InstanceMessage::Kind::openAnotherInstance, 100, {}}}));
}

TEST_F(SingleCopyChannelTest, AFolderOthersCanEnterIsNotUsed) {
    const auto folder = runtime.path() / "zorlan";
    ASSERT_EQ(::mkdir(folder.c_str(), 0777), 0);
    ::chmod(folder.c_str(), 0777);
    std::unique_ptr<SingleCopyChannel> listening;
    EXPECT_EQ(SingleCopyChannel::start(sourcesOf(200), std::nullopt, {}, listening),
              SingleCopyChannel::Launch::first);
    EXPECT_EQ(listening, nullptr);
    EXPECT_FALSE(std::filesystem::exists(folder / "200"));
}

}  // namespace
}  // namespace zorlan
