#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ZorlanCompanionHub/HubProtocol.hpp"
#include "ZorlanCore/AccountProtocol.hpp"
#include "ZorlanFoundation/DroppedRecordsLog.hpp"
#include "ZorlanFoundation/MainExecutor.hpp"
#include "ZorlanFoundation/Task.hpp"

namespace zorlan::hub {

// One WebSocket to the hub, as the connection needs it. The Qt one lives beside this; tests script their own.
// Handlers are called on the main thread, never after `close()` and never from inside `open`, `send` or `close`.
class Socket {
public:
    struct Handlers {
        std::function<void()> opened;
        std::function<void(const std::string&)> text;
        std::function<void()> binary;  // a binary frame arrived; the hub never sends one
        std::function<void(const std::string&)> closed;  // the socket closed or failed, with a reason
    };

    virtual ~Socket() = default;
    // Opens the socket with the token as a bearer header of the upgrade request (never in the address).
    virtual void open(const std::string& url, const std::string& bearerToken, Handlers handlers) = 0;
    virtual void send(const std::string& text) = 0;
    virtual void close() = 0;
};

using SocketFactory = std::function<std::unique_ptr<Socket>()>;

// Why a start or a call failed. The message is for a log line and never holds the token.
struct Error {
    enum class Kind {
        notConnected,  // no connection (stopped, closed, or reconnecting)
        token,         // the token supplier failed; `account` says how
        transport,     // the socket failed or closed
        handshake,     // the hub refused or did not answer the handshake
        protocol,      // the hub sent what cannot be read; the connection was dropped
        hub,           // the hub answered the call with an error; `message` is its text
        timeout,       // no answer in time
        cancelled,     // a stop overtook the operation
    };
    Kind kind = Kind::transport;
    std::string message;
    std::optional<AccountError> account;
};

std::string toString(const Error& error);

// A client of the hub protocol (JSON over WebSockets, no negotiation): starts with a handshake, calls the hub's
// methods and awaits their completions, answers the hub's invocations through registered handlers, keeps the
// connection alive with pings and notices silence, and reconnects after a loss with the given waits before it
// closes for good. Timers run on the main executor. Shared, so that its tasks and socket callbacks hold it weakly.
class Connection final : public std::enable_shared_from_this<Connection> {
public:
    struct Options {
        std::string url;  // ws:// or wss://
        std::function<Task<AccountResult<std::string>>()> token;
        SocketFactory socket;
        std::vector<double> reconnectWaits{0, 1, 2, 5, 10, 30};
        double keepAliveInterval = 15;
        double serverTimeout = 30;
        double handshakeTimeout = 15;
        double callTimeout = 30;
    };

    // What a handler answers an invocation that wants an answer: a result, or an error text for the hub.
    using HandlerResult = std::expected<std::optional<Json>, std::string>;
    using Handler = std::function<HandlerResult(const std::vector<Json>& arguments)>;

    static std::shared_ptr<Connection> make(Options options);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Handlers for the hub's invocations and the connection's turns. Set them before `start()`.
    void on(std::string method, Handler handler);
    std::function<void(const Error&)> reconnecting;
    std::function<void()> reconnected;
    std::function<void(const Error&)> closed;  // the connection was lost and every reconnection failed

    // Opens the socket and completes the handshake. A failed start does not reconnect.
    Task<std::expected<void, Error>> start();
    // Closes the connection and ends every pending call with `cancelled`; no handler is called.
    Task<void> stop();
    // Calls a method and awaits its completion: its result (absent when the hub sent none).
    Task<std::expected<std::optional<Json>, Error>> invoke(std::string method, std::vector<Json> arguments);

    enum class State { stopped, connecting, connected, reconnecting, closed };
    State state() const { return state_; }

private:
    struct PendingCall {
        std::string method;
        Completion<std::expected<std::optional<Json>, Error>> done;
        TimerId timer = 0;
    };

    explicit Connection(Options options);

    static Task<std::expected<void, Error>> attempt(std::weak_ptr<Connection> weak, std::uint64_t generation);
    static Task<void> reconnectLoop(std::weak_ptr<Connection> weak, std::uint64_t generation, Error cause);
    void openSocket(const std::string& token);
    void onText(const std::string& text);
    void onClosed(const std::string& reason);
    void callTimedOut(const std::string& id);
    void onMessage(const Message& message);
    void finishAttempt(std::expected<void, Error> outcome);
    void becameConnected();
    // Drops the socket and the timers and fails every pending call with `error`.
    void dropSocket(const Error& error);
    // The connection was lost (a socket failure, silence, bad input, a close message).
    void lost(const Error& error, bool mayReconnect);
    void send(const std::string& record);
    void armServerTimeout();
    void cancelTimers();

    Options options_;
    MainExecutor* executor_;
    std::uint64_t socketSerial_ = 0;  // a new value per socket: callbacks of an older one are ignored
    std::map<std::string, Handler> handlers_;
    State state_ = State::stopped;
    std::uint64_t generation_ = 0;  // a new value per start and stop, and per socket
    std::unique_ptr<Socket> socket_;
    RecordSplitter splitter_;
    bool handshakeDone_ = false;
    std::optional<Completion<std::expected<void, Error>>> attemptDone_;
    TimerId handshakeTimer_ = 0;
    TimerId pingTimer_ = 0;
    TimerId silenceTimer_ = 0;
    std::uint64_t nextInvocationID_ = 0;
    std::map<std::string, PendingCall> calls_;
    AnyTask reconnectTask_;
    DroppedRecordsLog unknownInvocations_;
};

}  // namespace zorlan::hub
