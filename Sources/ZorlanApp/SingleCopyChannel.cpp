#include "ZorlanApp/SingleCopyChannel.hpp"

#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <iostream>

#include <unistd.h>

#include "MacPlatform/HostSystem.hpp"

namespace zorlan {

std::optional<SingleCopyChannel::Sources> SingleCopyChannel::hostSources() {
    const auto folder = SingleCopy::socketFolder(std::getenv("XDG_RUNTIME_DIR"));
    if (!folder) return std::nullopt;
    // The host's own processes, even while a simulated Mac stands in for the desktop.
    const auto processes = std::make_shared<mac::LinuxProcessInfo>();
    Sources sources;
    sources.ownPID = static_cast<std::int32_t>(::getpid());
    sources.folder = *folder;
    sources.query = [processes](std::int32_t pid, int flavor, std::uint64_t argument, std::span<std::byte> buffer) {
        return processes->procPidInfo(pid, flavor, argument, buffer);
    };
    sources.ownLaunch = NativeProcessIdentity::startedAt(sources.ownPID, sources.query);
    sources.alive = [](std::int32_t pid) { return ::kill(pid, 0) == 0 || errno == EPERM; };
    return sources;
}

SingleCopyChannel::SingleCopyChannel(std::int32_t ownPID, std::filesystem::path socket,
                                     std::function<void(const InstanceMessage&)> onMessage)
    : ownPID_(ownPID), socket_(std::move(socket)), onMessage_(std::move(onMessage)) {}

SingleCopyChannel::~SingleCopyChannel() {
    if (server_) {
        server_->close();
        QLocalServer::removeServer(QString::fromStdString(socket_.string()));
    }
}

SingleCopyChannel::Launch SingleCopyChannel::start(const Sources& sources, const std::optional<std::string>& url,
                                                   std::function<void(const InstanceMessage&)> onMessage,
                                                   std::unique_ptr<SingleCopyChannel>& listening) {
    if (const auto prepared = SingleCopy::prepareFolder(sources.folder); !prepared) {
        // Nothing in a folder others can reach is trusted: run alone, without a socket.
        std::cerr << "zorlan: not checking for another running copy: " << prepared.error() << "\n";
        return Launch::first;
    }
    const auto copies = SingleCopy::copiesIn(sources.folder, sources.ownPID, sources.query, sources.alive);
    if (const auto target = SingleCopy::handOffTarget(sources.ownPID, sources.ownLaunch, copies)) {
        InstanceMessage message{InstanceMessage::Kind::openAnotherInstance, *target, {}};
        if (url && SingleCopy::isProgramURL(*url)) message = {InstanceMessage::Kind::openURL, *target, *url};
        // Fire and forget, as the hand-off is: this copy quits whether or not the message arrived.
        send(SingleCopy::socketPath(sources.folder, *target), message);
        return Launch::handedOff;
    }
    listening.reset(new SingleCopyChannel(sources.ownPID, SingleCopy::socketPath(sources.folder, sources.ownPID),
                                          std::move(onMessage)));
    if (!listening->listen()) listening.reset();
    return Launch::first;
}

bool SingleCopyChannel::listen() {
    const QString name = QString::fromStdString(socket_.string());
    // A socket of this process id is left from a copy that ended: this process now owns the id.
    QLocalServer::removeServer(name);
    server_ = std::make_unique<QLocalServer>();
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(name)) {
        std::cerr << "zorlan: cannot listen for later launches on " << socket_.string() << ": "
                  << server_->errorString().toStdString() << "\n";
        server_.reset();
        return false;
    }
    QObject::connect(server_.get(), &QLocalServer::newConnection, server_.get(), [this] {
        while (QLocalSocket* socket = server_->nextPendingConnection()) {
            // Read to the sender's end, never more than a message can be; a sender that stalls is cut off and what
            // it sent is dropped.
            struct Reading {
                QByteArray bytes;
                bool done = false;
            };
            const auto reading = std::make_shared<Reading>();
            const auto drop = [socket, reading] {
                reading->done = true;
                socket->abort();
            };
            QObject::connect(socket, &QLocalSocket::readyRead, socket, [socket, reading, drop] {
                reading->bytes.append(socket->read(static_cast<qint64>(InstanceMessage::maximumSize + 1)));
                if (static_cast<std::size_t>(reading->bytes.size()) > InstanceMessage::maximumSize) drop();
            });
            QObject::connect(socket, &QLocalSocket::disconnected, socket, [this, socket, reading] {
                socket->deleteLater();
                if (reading->done) return;
                reading->done = true;
                reading->bytes.append(socket->readAll());
                const auto message = InstanceMessage::read(
                    std::string_view(reading->bytes.constData(), static_cast<std::size_t>(reading->bytes.size())),
                    ownPID_);
                if (message && onMessage_) onMessage_(*message);
            });
            QTimer::singleShot(timeoutMilliseconds, socket, drop);
        }
    });
    return true;
}

bool SingleCopyChannel::send(const std::filesystem::path& socketPath, const InstanceMessage& message) {
    QLocalSocket socket;
    socket.connectToServer(QString::fromStdString(socketPath.string()));
    if (!socket.waitForConnected(timeoutMilliseconds)) return false;
    const std::string bytes = message.encoded();
    socket.write(bytes.data(), static_cast<qint64>(bytes.size()));
    const bool written = socket.waitForBytesWritten(timeoutMilliseconds);
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(timeoutMilliseconds);
    return written;
}

}  // namespace zorlan
