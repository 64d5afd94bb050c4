#include "ZorlanCompanionHub/QtHubSocket.hpp"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QTcpServer>
#include <QTcpSocket>
#include <QWebSocket>
#include <QWebSocketServer>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zorlan::hub {
namespace {

// A hub on loopback that accepts the WebSocket upgrade by hand and then sends the start of one text frame that
// announces `announced` payload bytes, followed by only `sent` of them: the rest never comes. A client that reads
// the whole frame before judging its size waits for it until its read time-out ends the connection.
class OversizedFrameHub {
public:
    OversizedFrameHub(std::uint64_t announced, std::size_t sent) : announced_(announced), sent_(sent) {
        EXPECT_TRUE(server_.listen(QHostAddress::LocalHost, 0));
        QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
            QTcpSocket* peer = server_.nextPendingConnection();
            auto request = std::make_shared<QByteArray>();
            QObject::connect(peer, &QTcpSocket::readyRead, peer, [this, peer, request] {
                if (answered_) return;
                request->append(peer->readAll());
                const auto end = request->indexOf("\r\n\r\n");
                if (end < 0) return;
                answered_ = true;
                answer(*peer, request->left(end));
            });
        });
    }

    std::string url() const { return "ws://127.0.0.1:" + std::to_string(server_.serverPort()) + "/hubs/workspace"; }

private:
    void answer(QTcpSocket& peer, const QByteArray& request) {
        QByteArray key;
        for (const QByteArray& line : request.split('\n'))
            if (line.toLower().startsWith("sec-websocket-key:")) key = line.mid(18).trimmed();
        const QByteArray accept =
            QCryptographicHash::hash(key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11", QCryptographicHash::Sha1).toBase64();
        peer.write("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                   "Sec-WebSocket-Accept: " + accept + "\r\n\r\n");
        QByteArray frame;
        frame.append(static_cast<char>(0x81));  // the last (only) frame of a text message
        frame.append(static_cast<char>(127));   // unmasked, a 64-bit length follows
        for (int shift = 56; shift >= 0; shift -= 8) frame.append(static_cast<char>((announced_ >> shift) & 0xff));
        frame.append(QByteArray(static_cast<qsizetype>(sent_), 'x'));
        peer.write(frame);
    }

    QTcpServer server_;
    std::uint64_t announced_;
    std::size_t sent_;
    bool answered_ = false;
};

TEST(QtHubSocketTest, AFrameAnnouncingMoreThanTheLimitClosesTheSocketBeforeItsPayloadIsRead) {
    // Just above the limit, and only a sliver of it sent.
    OversizedFrameHub hub(QtHubSocket::maximumMessageBytes + 1, 64 * 1024);
    QtHubSocket socket;
    bool opened = false;
    std::optional<std::string> closed;
    int texts = 0;
    Socket::Handlers handlers;
    handlers.opened = [&] { opened = true; };
    handlers.text = [&](const std::string&) { ++texts; };
    handlers.closed = [&](const std::string& reason) { closed = reason; };
    socket.open(hub.url(), "token", std::move(handlers));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!closed && std::chrono::steady_clock::now() < deadline)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_TRUE(opened);
    ASSERT_TRUE(closed);
    EXPECT_EQ(texts, 0);
    // Refused for its size at the header, not given up on after waiting in vain for the payload it announced.
    EXPECT_EQ(closed->find("Timeout"), std::string::npos) << *closed;
    EXPECT_NE(closed->find("framesize"), std::string::npos) << *closed;
}

// A hub on loopback that sends one text message, cut into frames of 1.5 MiB as a hub may fragment it (a multiple of
// three bytes, so three-byte characters are never cut: Qt refuses a character split over two frames as invalid).
class FragmentingHub {
public:
    explicit FragmentingHub(QString message) : server_(QStringLiteral("hub"), QWebSocketServer::NonSecureMode) {
        EXPECT_TRUE(server_.listen(QHostAddress::LocalHost, 0));
        QObject::connect(&server_, &QWebSocketServer::newConnection, &server_, [this, message] {
            peer_.reset(server_.nextPendingConnection());
            peer_->setOutgoingFrameSize(3 << 19);
            peer_->sendTextMessage(message);
        });
    }

    std::string url() const { return "ws://127.0.0.1:" + std::to_string(server_.serverPort()) + "/hubs/workspace"; }

private:
    QWebSocketServer server_;
    std::unique_ptr<QWebSocket> peer_;
};

TEST(QtHubSocketTest, AMessageInManyFramesIsLimitedByItsBytes) {
    constexpr auto limit = static_cast<qsizetype>(QtHubSocket::maximumMessageBytes);
    const QString euro(1, QChar(0x20AC));  // three bytes of UTF-8, one unit of UTF-16
    const struct {
        const char* name;
        QString message;
        bool delivered;
    } cases[] = {
        {"the limit in ASCII", QString(limit, QLatin1Char('a')), true},
        {"a byte over the limit in ASCII", QString(limit + 1, QLatin1Char('a')), false},
        {"the limit in three-byte characters and one more byte", euro.repeated(limit / 3) + QLatin1Char('a'), true},
        {"a byte over it", euro.repeated(limit / 3) + QStringLiteral("ab"), false},
        {"five mebibytes of three-byte characters", euro.repeated(5 * (1 << 20) / 3), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FragmentingHub hub(c.message);
        QtHubSocket socket;
        std::vector<std::size_t> texts;
        std::optional<std::string> closed;
        Socket::Handlers handlers;
        handlers.text = [&](const std::string& text) { texts.push_back(text.size()); };
        handlers.closed = [&](const std::string& reason) { closed = reason; };
        socket.open(hub.url(), "token", std::move(handlers));
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (texts.empty() && !closed && std::chrono::steady_clock::now() < deadline)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (c.delivered) {
            EXPECT_EQ(texts, std::vector<std::size_t>{static_cast<std::size_t>(c.message.toUtf8().size())});
            EXPECT_FALSE(closed) << *closed;
        } else {
            EXPECT_TRUE(texts.empty()) << closed.value_or("(open)");
            EXPECT_TRUE(closed);
        }
    }
}

}  // namespace
}  // namespace zorlan::hub
