#include "ZorlanApp/SingleCopyChannel.hpp"

#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <thread>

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
    // Held to the end of this call: no other launch looks between this one's look and its listening.
    const auto lock = SingleCopy::LaunchLock::take(sources.folder, sources.patience, [] {
        std::cerr << "zorlan: another launch of the program is deciding which copy runs; waiting for it\n";
    });
    if (!lock)
        std::cerr << "zorlan: launching without the lock (" << lock.error()
                  << "); a launch at the same moment might start a second copy\n";

    auto copies = SingleCopy::copiesIn(sources.folder, sources.ownPID, sources.query, sources.alive);
    // A copy that closes the connection without an answer has ended or would not take the message: looking again
    // tells which (an ended copy refuses, or its socket is gone). One that keeps doing it runs and is left alone.
    constexpr int attemptsAtADroppingCopy = 3;
    while (const auto target = SingleCopy::handOffTarget(sources.ownPID, copies)) {
        InstanceMessage message{InstanceMessage::Kind::openAnotherInstance, *target, {}};
        if (url && SingleCopy::isProgramURL(*url)) message = {InstanceMessage::Kind::openURL, *target, *url};
        const auto socket = SingleCopy::socketPath(sources.folder, *target);
        bool told = false;
        const std::function<void()> silent = [&told, pid = *target] {
            if (std::exchange(told, true)) return;
            std::cerr << "zorlan: the running copy (process " << pid
                      << ") is not answering; waiting for it to take over this launch\n";
        };
        const auto stillWaiting = std::chrono::steady_clock::now() + sources.patience;
        int dropped = 0;
        bool next = false;
        while (!next) {
            switch (SingleCopy::deliver(socket, message, sources.patience, silent)) {
                case SingleCopy::Delivery::taken:
                    return Launch::handedOff;
                case SingleCopy::Delivery::refused:
                    // Left by a copy that ended: its process id may since belong to any other process, so the id
                    // alone says nothing. Nobody would ever take a message sent there again.
                    SingleCopy::removeStaleSocket(sources.folder, *target);
                    next = true;
                    break;
                case SingleCopy::Delivery::gone:
                case SingleCopy::Delivery::unreachable:
                    next = true;
                    break;
                case SingleCopy::Delivery::busy:
                    // It runs but accepts nothing now: try again shortly.
                    if (std::chrono::steady_clock::now() >= stillWaiting) silent();
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
                    break;
                case SingleCopy::Delivery::dropped:
                    if (++dropped < attemptsAtADroppingCopy) break;
                    std::cerr << "zorlan: the running copy (process " << *target
                              << ") does not take this launch over; not starting a second copy beside it\n";
                    return Launch::notTaken;
            }
        }
        std::erase_if(copies, [&](const SingleCopy::Copy& copy) { return copy.pid == *target; });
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
            // Read to the sender's terminator (or its end), never more than a message can be; a sender that stalls
            // is cut off and what it sent is dropped.
            struct Reading {
                QByteArray bytes;
                bool done = false;
            };
            const auto reading = std::make_shared<Reading>();
            const auto drop = [socket, reading] {
                reading->done = true;
                socket->abort();
            };
            QObject::connect(socket, &QLocalSocket::readyRead, socket, [this, socket, reading, drop] {
                if (reading->done) return;
                reading->bytes.append(socket->read(static_cast<qint64>(InstanceMessage::maximumSize + 2)));
                const auto end = reading->bytes.indexOf(InstanceMessage::terminator);
                if (end < 0) {
                    if (static_cast<std::size_t>(reading->bytes.size()) > InstanceMessage::maximumSize) drop();
                    return;
                }
                // A terminated message is answered, so that its sender knows this copy took it; nothing may follow.
                const auto message = InstanceMessage::read(
                    std::string_view(reading->bytes.constData(), static_cast<std::size_t>(end)), ownPID_);
                if (!message || end + 1 != reading->bytes.size()) return drop();
                reading->done = true;
                socket->write(InstanceMessage::acknowledgement.data(),
                              static_cast<qint64>(InstanceMessage::acknowledgement.size()));
                socket->disconnectFromServer();
                if (onMessage_) onMessage_(*message);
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

}  // namespace zorlan
