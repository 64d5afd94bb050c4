#include "ZorlanCompanionHub/QtHubSocket.hpp"

#include <QNetworkRequest>
#include <QUrl>
#include <QWebSocket>

#include <memory>

namespace zorlan::hub {

namespace {

// The UTF-8 bytes a piece of received text took on the wire. Qt has checked them, so a surrogate is always half
// of a four-byte character.
unsigned long long utf8Bytes(const QString& text) {
    unsigned long long bytes = 0;
    for (const QChar c : text) {
        const char16_t unit = c.unicode();
        bytes += unit < 0x80 ? 1 : unit < 0x800 || QChar::isSurrogate(unit) ? 2 : 3;
    }
    return bytes;
}

}  // namespace

QtHubSocket::QtHubSocket() = default;

QtHubSocket::~QtHubSocket() { close(); }

void QtHubSocket::open(const std::string& url, const std::string& bearerToken, Handlers handlers) {
    close();
    live_ = std::make_shared<bool>(true);
    socket_ = new QWebSocket();
    // Both limits: Qt reads a whole frame before the message limit looks at it, so without the frame limit one frame
    // announcing a gigabyte is buffered whole first. Qt's message limit counts UTF-16 units, up to three bytes each:
    // it bounds what Qt gathers, and the frames' bytes are counted below so that the limit holds in bytes.
    socket_->setMaxAllowedIncomingFrameSize(maximumMessageBytes);
    socket_->setMaxAllowedIncomingMessageSize(maximumMessageBytes);
    const std::shared_ptr<bool> live = live_;
    auto shared = std::make_shared<Handlers>(std::move(handlers));
    QWebSocket* socket = socket_;
    QObject::connect(socket, &QWebSocket::connected, socket, [live, shared] {
        if (*live && shared->opened) shared->opened();
    }, Qt::QueuedConnection);
    QObject::connect(socket, &QWebSocket::textMessageReceived, socket, [live, shared](const QString& text) {
        if (*live && shared->text) shared->text(text.toStdString());
    }, Qt::QueuedConnection);
    QObject::connect(socket, &QWebSocket::binaryMessageReceived, socket, [live, shared](const QByteArray&) {
        if (*live && shared->binary) shared->binary();
    }, Qt::QueuedConnection);
    // A failure is told once, whether Qt reports an error, a disconnection or both.
    auto closed = [live, shared, socket](const QString& reason) {
        if (!*live) return;
        *live = false;
        if (shared->closed) shared->closed(reason.toStdString());
    };
    // Each frame comes before its message (both queued, in order), so a message over the limit ends the socket before
    // it is handed on.
    auto gathered = std::make_shared<unsigned long long>(0);
    QObject::connect(socket, &QWebSocket::textFrameReceived, socket,
                     [live, gathered, closed, socket](const QString& frame, bool isLastFrame) {
        if (!*live) return;
        *gathered += utf8Bytes(frame);
        if (*gathered > maximumMessageBytes) {
            closed(QStringLiteral("the hub sent a message of more than %1 bytes").arg(maximumMessageBytes));
            socket->close(QWebSocketProtocol::CloseCodeTooMuchData);
            return;
        }
        if (isLastFrame) *gathered = 0;
    }, Qt::QueuedConnection);
    QObject::connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), socket, [closed, socket](QAbstractSocket::SocketError) {
        closed(socket->errorString());
    }, Qt::QueuedConnection);
    QObject::connect(socket, &QWebSocket::disconnected, socket, [closed, socket] {
        const QString reason = socket->closeReason();
        closed(reason.isEmpty() ? QStringLiteral("the socket was closed (code %1)").arg(int(socket->closeCode()))
                                : reason);
    }, Qt::QueuedConnection);
    QNetworkRequest request{QUrl(QString::fromStdString(url))};
    request.setRawHeader("Authorization", QByteArray("Bearer ") + QByteArray::fromStdString(bearerToken));
    socket->open(request);
}

void QtHubSocket::send(const std::string& text) {
    if (socket_ && *live_) socket_->sendTextMessage(QString::fromStdString(text));
}

void QtHubSocket::close() {
    *live_ = false;
    if (!socket_) return;
    QWebSocket* socket = socket_;
    socket_ = nullptr;
    socket->close();
    socket->deleteLater();
}

SocketFactory QtHubSocket::factory() {
    return [] { return std::make_unique<QtHubSocket>(); };
}

}  // namespace zorlan::hub
