/*
 * Takes one browser callback on a loopback port and passes its address to a waiting task, keeping
 * that connection open until the task supplies a redirect. Bytes go from accept() through
 * receive() to handle(), where callbackURL() decides between a 404 and complete(). A timeout and
 * cancel() also end in complete(), which stops the listener and then wakes the waiter or stores
 * the result for waitForCallback(). A connection with a null socket is closed; a held one waits
 * for its finish function. start() comes first, since requests are judged against the port it
 * stores.
 */
#include "Zorlan/Account/LoopbackCallbackServer.hpp"

#include <QHostAddress>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "ZorlanCore/AccountProtocol.hpp"
#include "ZorlanFoundation/MainExecutor.hpp"
#include "ZorlanFoundation/Text.hpp"

namespace zorlan {

namespace {

constexpr qint64 readChunk = 8192;
constexpr qsizetype judgeAt = 16384;  // a request without its blank line is judged once this much has arrived

// Besides CR and LF, the vertical tab, form feed and Unicode separators end a line, so a request
// target containing one of them raw is cut there.
bool isLineBreak(char32_t c) {
    return c == U'\n' || c == U'\v' || c == U'\f' || c == U'\r' || c == U'\u0085' || c == U'\u2028' ||
           c == U'\u2029';
}

// The request's lines, CR LF counting as one break; empty lines are kept so the header block's end is seen.
std::vector<std::u32string> lines(std::string_view request) {
    const std::u32string text =
        QString::fromUtf8(request.data(), static_cast<qsizetype>(request.size())).toStdU32String();
    // Starting with one empty line keeps back() valid; "a\r\n\r\nb" becomes "a", "" and "b".
    std::vector<std::u32string> result(1);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (!isLineBreak(text[i])) {
            result.back() += text[i];
            continue;
        }
        if (text[i] == U'\r' && i + 1 < text.size() && text[i + 1] == U'\n') ++i;
        result.emplace_back();
    }
    return result;
}

// Splits on spaces alone and drops empty pieces, so two spaces after GET still give three pieces;
// a tab stays inside its piece.
std::vector<std::u32string> pieces(const std::u32string& line) {
    std::vector<std::u32string> result;
    std::u32string current;
    for (const char32_t c : line) {
        if (c == U' ') {
            if (!current.empty()) result.push_back(std::exchange(current, {}));
        } else {
            current += c;
        }
    }
    if (!current.empty()) result.push_back(std::move(current));
    return result;
}

}  // namespace

struct LoopbackCallbackServer::Connection {
    // Qt lets go of a connection's descriptor as soon as it reads the peer's end of data, before anybody can answer;
    // a second descriptor of our own keeps the connection open long enough to send that peer its 404.
    explicit Connection(QTcpSocket* socket) : socket(socket), spare(::dup(static_cast<int>(socket->socketDescriptor()))) {}
    ~Connection() { shut(); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Sends what is queued, then closes; the socket goes once it is disconnected.
    void shut() {
        stopIdleTimer();
        if (spare >= 0) ::close(std::exchange(spare, -1));
        QTcpSocket* closing = std::exchange(socket, nullptr);
        if (!closing) return;
        // This has to precede the connect below: the other order would remove the deleteLater
        // handler too, and the parentless socket would never be freed.
        closing->disconnect();
        if (closing->state() == QAbstractSocket::UnconnectedState) {
            closing->deleteLater();
            return;
        }
        QObject::connect(closing, &QAbstractSocket::disconnected, closing, &QObject::deleteLater);
        closing->disconnectFromHost();
    }
    // Once Qt has let the socket go, the answer is written to the spare descriptor. MSG_NOSIGNAL
    // prevents a SIGPIPE from a vanished peer, MSG_DONTWAIT keeps the main thread from blocking,
    // and the ignored result makes delivery best effort.
    void send(std::string_view bytes) const {
        if (!socket) return;
        if (socket->isValid() && socket->state() == QAbstractSocket::ConnectedState) {
            socket->write(bytes.data(), static_cast<qint64>(bytes.size()));
            socket->flush();
        } else if (spare >= 0) {
            (void)!::send(spare, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        }
    }

    void stopIdleTimer() {
        if (idleTimer != 0 && MainExecutor::hasCurrent()) MainExecutor::current().cancel(idleTimer);
        idleTimer = 0;
    }

    QTcpSocket* socket;
    int spare;
    QByteArray buffer;
    bool held = false;  // carries the accepted callback, answered only by its finish
    TimerId idleTimer = 0;
    std::uint64_t lastHeard = 0;  // the server's activity count when this connection was last heard from
};

std::string LoopbackCallbackServer::redirect(std::string_view location) {
    return "HTTP/1.1 302 Found\r\nContent-Length: 0\r\nCache-Control: no-store\r\nReferrer-Policy: no-referrer\r\n"
           "Connection: close\r\nLocation: " +
           std::string(location) + "\r\n\r\n";
}

// The private constructor is out of reach for make_shared; shared ownership is needed because the
// callbacks get their weak pointers from weak_from_this().
std::shared_ptr<LoopbackCallbackServer> LoopbackCallbackServer::create() {
    return std::shared_ptr<LoopbackCallbackServer>(new LoopbackCallbackServer());
}

LoopbackCallbackServer::LoopbackCallbackServer() = default;

LoopbackCallbackServer::~LoopbackCallbackServer() {
    stop();
    // An accepted connection is also owned by its finish function, so it can outlive this and
    // closes when that function is destroyed.
    connections_.clear();
}

bool LoopbackCallbackServer::isListening() const { return listener_ != nullptr; }

std::expected<std::uint16_t, LoopbackCallbackServer::Failure> LoopbackCallbackServer::start() {
    listener_ = std::make_unique<QTcpServer>();
    if (!listener_->listen(QHostAddress(QHostAddress::LocalHost), 0)) return std::unexpected(Failure::unavailable);
    const auto port = static_cast<std::uint16_t>(listener_->serverPort());
    if (port == 0) {
        stop();
        return std::unexpected(Failure::unavailable);
    }
    port_ = port;
    QObject::connect(listener_.get(), &QTcpServer::newConnection, listener_.get(),
                     [weak = weak_from_this()] {
                         if (auto self = weak.lock()) self->accept();
                     });
    return port;
}

void LoopbackCallbackServer::accept() {
    // The listener is tested again each round because receive() can accept a callback, after which
    // complete() has released it.
    while (listener_ && listener_->hasPendingConnections()) {
        QTcpSocket* socket = listener_->nextPendingConnection();
        socket->setParent(nullptr);  // a connection may outlive the listener (the callback's waits for finish)
        makeRoom();
        auto connection = std::make_shared<Connection>(socket);
        connections_[socket] = connection;
        heard(connection);
        const auto weak = weak_from_this();
        const std::weak_ptr<Connection> weakConnection = connection;
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [weak, weakConnection] {
            auto self = weak.lock();
            auto c = weakConnection.lock();
            if (self && c) self->receive(c);
        });
        // The peer ended its side or the connection failed: the request is judged on what arrived.
        const auto ended = [weak, weakConnection] {
            auto self = weak.lock();
            auto c = weakConnection.lock();
            if (!self || !c || !c->socket || c->held) return;
            self->receive(c);
            if (c->socket && !c->held) self->handle(c, true);
        };
        QObject::connect(socket, &QTcpSocket::readChannelFinished, socket, ended);
        QObject::connect(socket, &QTcpSocket::errorOccurred, socket, ended);
        // Data may have arrived before readyRead was connected, so it is read here without waiting
        // for a signal.
        receive(connection);
    }
}

void LoopbackCallbackServer::makeRoom() {
    std::shared_ptr<Connection> quietest;
    std::size_t open = 0;
    for (const auto& [socket, connection] : connections_) {
        // A held connection takes no place in the count, so eight others may be open beside it.
        if (connection->held) continue;
        ++open;
        if (!quietest || connection->lastHeard < quietest->lastHeard) quietest = connection;
    }
    if (open >= maxConnections) close(quietest);
}

void LoopbackCallbackServer::heard(const std::shared_ptr<Connection>& connection) {
    // A counter orders the connections without a clock: one last heard at 7 is quieter than one at
    // 9.
    connection->lastHeard = ++activity_;
    connection->stopIdleTimer();
    const std::weak_ptr<LoopbackCallbackServer> weak = weak_from_this();
    const std::weak_ptr<Connection> weakConnection = connection;
    connection->idleTimer = MainExecutor::current().schedule(idleTimeout, [weak, weakConnection] {
        auto self = weak.lock();
        auto c = weakConnection.lock();
        if (!self || !c || c->held) return;
        // The timer has fired, so its id is cleared before close() reaches stopIdleTimer(), which
        // would otherwise cancel a spent timer.
        c->idleTimer = 0;
        self->close(c);
    });
}

// Taken by value so the connection outlives its removal from the map; erasing comes first because
// shut() nulls the socket that serves as the key.
void LoopbackCallbackServer::close(std::shared_ptr<Connection> connection) {
    connections_.erase(connection->socket);
    connection->shut();
}

void LoopbackCallbackServer::receive(const std::shared_ptr<Connection>& connection) {
    if (connection->socket && !connection->held && connection->socket->bytesAvailable() > 0) heard(connection);
    // The conditions are rechecked because handle() can close or hold the connection. Without a
    // blank line, two full chunks of 8192 bytes reach 16384 and are judged; after a 404 to a
    // complete request, reading goes on.
    while (connection->socket && !connection->held && connection->socket->bytesAvailable() > 0) {
        connection->buffer += connection->socket->read(std::min(readChunk, connection->socket->bytesAvailable()));
        if (connection->buffer.contains("\r\n\r\n") || connection->buffer.size() >= judgeAt)
            handle(connection, false);
    }
}

void LoopbackCallbackServer::handle(const std::shared_ptr<Connection>& connection, bool ended) {
    const QByteArray request = std::exchange(connection->buffer, {});
    const std::string_view text(request.constData(), static_cast<std::size_t>(request.size()));
    const auto url = isListening() ? callbackURL(text, port_) : std::nullopt;
    if (url) {
        // Set before complete(), since the waiter may call finish at once; from here makeRoom()
        // and further reads pass this connection by.
        connection->held = true;
        connection->stopIdleTimer();
        // Owns the connection but not the server: once the server is gone or the socket is closed,
        // as after a first call, it does nothing.
        auto finish = [weak = weak_from_this(), connection](const std::string& location) {
            auto self = weak.lock();
            if (!self || !connection->socket) return;
            connection->send(redirect(location));
            self->close(connection);
        };
        complete(Callback{*url, std::move(finish)});
        return;
    }
    connection->send(notFound);
    // A request cut short (end of data, an error, no blank line) is not followed by another: reading such a
    // connection again would find it ended at once, forever. A stopped server takes no further requests either.
    if (ended || !request.contains("\r\n\r\n") || !isListening()) close(connection);
}

std::optional<std::string> LoopbackCallbackServer::callbackURL(std::string_view request, std::uint16_t port) {
    const auto all = lines(request);
    auto line = std::find_if(all.begin(), all.end(), [](const auto& l) { return !l.empty(); });
    if (line == all.end()) return std::nullopt;
    const auto parts = pieces(*line);
    // The method is case-sensitive, the question mark is required, and the third piece may be
    // anything.
    if (parts.size() != 3 || parts[0] != U"GET" || !parts[1].starts_with(U"/oauth/callback?")) return std::nullopt;
    const std::string portText = std::to_string(port);
    // Each Host header before the blank line must match, and having none is accepted. At port
    // 50000, "localhost:50000" passes while plain "localhost" is refused.
    for (auto header = line + 1; header != all.end() && !header->empty(); ++header) {
        const std::string text = toUtf8(*header);
        if (text.size() < 5 || !equalsCaseInsensitive(text.substr(0, 5), "host:")) continue;
        const std::string host = trimmed(text.substr(5));
        if (host != "127.0.0.1:" + portText && host != "localhost:" + portText) return std::nullopt;
    }
    std::string url = "http://127.0.0.1:" + portText + toUtf8(parts[1]);
    if (!UrlComponents::parse(url)) return std::nullopt;
    return url;
}

Task<LoopbackCallbackServer::Result> LoopbackCallbackServer::waitForCallback(double timeout) {
    if (pending_) {
        Result result = std::move(*pending_);
        pending_.reset();
        co_return result;
    }
    // Captures nothing on purpose: arguments are copied into the coroutine's frame, while captures
    // would vanish with the lambda during the sleep. The weak pointer lets the server be destroyed
    // meanwhile.
    const auto expire = [](std::weak_ptr<LoopbackCallbackServer> weak, double seconds) -> Task<void> {
        const bool slept = co_await sleepFor(seconds);
        if (!slept) co_return;
        if (auto self = weak.lock()) self->complete(std::unexpected(Failure::timedOut));
    };
    timeout_ = spawn(expire(weak_from_this(), timeout), "LoopbackCallbackServer.timeout");
    co_return co_await withCompletion<Result>([this](Completion<Result> done) {
        waiter_ = [done](Result result) { done(std::move(result)); };
    });
}

void LoopbackCallbackServer::stop() {
    timeout_.cancel();
    // Stopping may happen inside the listener's own signal (a callback on a new connection): it goes later.
    if (QTcpServer* listener = listener_.release()) {
        // The release above already makes isListening() false, although the object itself lives
        // until the event loop deletes it.
        listener->disconnect();
        listener->close();
        listener->deleteLater();
    }
}

void LoopbackCallbackServer::cancel() { complete(std::unexpected(Failure::cancelled)); }

void LoopbackCallbackServer::complete(Result result) {
    stop();
    if (waiter_) {
        auto waiter = std::move(*waiter_);
        // Cleared before the call, so a waiter that leads back into complete() is not called
        // twice.
        waiter_.reset();
        waiter(std::move(result));
    } else if (!pending_) {
        // The first early result is kept: if a callback arrives before anyone waits, a later
        // cancel() does not replace it.
        pending_ = std::move(result);
    }
}

}  // namespace zorlan
