/*
 * Runs the client side of a hub connection as a state machine driven by socket callbacks, timers
 * and coroutines. An attempt asks for a token, opens a socket and waits on one completion, which
 * the handshake's answer, a failure or a stop fulfils. After that, received text is split into
 * records, and completions are matched to pending calls by id while invocations go to registered
 * handlers. Two counters keep stale work out: the generation ends coroutines that a stop or new
 * start overtook, and the socket serial silences callbacks of a replaced socket. A loss while
 * connected tears the socket down first, then either spawns the reconnection loop or closes.
 */
#include "ZorlanCompanionHub/HubConnection.hpp"

#include <utility>

#include "ZorlanFoundation/Logger.hpp"
#include "ZorlanFoundation/Text.hpp"

namespace zorlan::hub {

namespace {

const Logger hubLog("com.zorlan.app", "CompanionHub");

// The switch has no default, so a compiler can warn when a new kind lacks a name; the return after
// it covers a value outside the enumeration.
std::string_view kindName(Error::Kind kind) {
    switch (kind) {
    case Error::Kind::notConnected: return "notConnected";
    case Error::Kind::token: return "token";
    case Error::Kind::transport: return "transport";
    case Error::Kind::handshake: return "handshake";
    case Error::Kind::protocol: return "protocol";
    case Error::Kind::hub: return "hub";
    case Error::Kind::timeout: return "timeout";
    case Error::Kind::cancelled: return "cancelled";
    }
    return "unknown";
}

// Trims the fixed six decimals for messages: 0.5 goes from "0.500000" to "0.5", and 30 from
// "30.000000" to "30." and then "30". The point stops the trimming, so the zero of 30 itself
// stays.
std::string seconds(double value) {
    std::string text = std::to_string(value);
    text.erase(text.find_last_not_of('0') + 1);
    if (text.ends_with('.')) text.pop_back();
    return text;
}

}  // namespace

// The message may carry text from the hub or the socket and is not escaped here, so the log lines
// below pass the result through escapedForLog.
std::string toString(const Error& error) {
    std::string text = std::string(kindName(error.kind)) + ": " + error.message;
    if (error.account) text += " (" + zorlan::toString(*error.account) + ")";
    return text;
}

// The constructor is private, so std::make_shared could not call it; shared ownership is needed
// because weak_from_this() feeds the tasks and timers.
std::shared_ptr<Connection> Connection::make(Options options) {
    return std::shared_ptr<Connection>(new Connection(std::move(options)));
}

Connection::Connection(Options options)
    : options_(std::move(options)),
      executor_(&MainExecutor::current()),
      unknownInvocations_(hubLog, "invocations of unknown methods dropped") {}

Connection::~Connection() {
    reconnectTask_.cancel();
    cancelTimers();
    for (auto& [id, call] : calls_) executor_->cancel(call.timer);
    if (socket_) socket_->close();
}

// A second handler for the same method name replaces the first.
void Connection::on(std::string method, Handler handler) { handlers_[std::move(method)] = std::move(handler); }

Task<std::expected<void, Error>> Connection::start() {
    // A closed connection may be started again, as a stopped one may; while connecting, connected
    // or reconnecting, a start is refused and changes nothing.
    if (state_ != State::stopped && state_ != State::closed)
        co_return std::unexpected(Error{Error::Kind::notConnected, "the connection was started already", {}});
    state_ = State::connecting;
    const std::uint64_t generation = ++generation_;
    auto attempting = attempt(weak_from_this(), generation);
    auto outcome = co_await std::move(attempting);
    // A stop or another start during the wait has raised the generation, and the state now belongs
    // to it, so this start must leave the state alone.
    if (generation != generation_)
        co_return std::unexpected(Error{Error::Kind::cancelled, "the connection was stopped while starting", {}});
    if (!outcome) {
        state_ = State::stopped;
        co_return outcome;
    }
    co_return std::expected<void, Error>{};
}

Task<void> Connection::stop() {
    // Raised before anything is completed, so that a coroutine resumed by the steps below already
    // finds itself out of date and neither changes the state nor reports a reconnection.
    ++generation_;
    state_ = State::stopped;
    reconnectTask_.cancel();
    reconnectTask_ = AnyTask();
    const Error stopped{Error::Kind::cancelled, "the connection was stopped", {}};
    finishAttempt(std::unexpected(stopped));
    // The close record is a protocol message, so it goes out only once the handshake is done, and
    // before dropSocket, which takes the socket away.
    if (socket_ && handshakeDone_) send(closeRecord());
    dropSocket(stopped);
    unknownInvocations_.flush();
    co_return;
}

Task<std::expected<std::optional<Json>, Error>> Connection::invoke(std::string method, std::vector<Json> arguments) {
    using Outcome = std::expected<std::optional<Json>, Error>;
    // The socket is checked as well as the state: while lost() drops the socket and fails the
    // pending calls, the state still reads connected.
    if (state_ != State::connected || !socket_)
        co_return std::unexpected(Error{Error::Kind::notConnected, "not connected to the hub", {}});
    // The counter runs on across reconnections, so a late completion for an earlier call cannot
    // match a newer one.
    const std::string id = std::to_string(nextInvocationID_++);
    const std::weak_ptr<Connection> weak = weak_from_this();
    Outcome outcome = co_await withCompletion<Outcome>([&](Completion<Outcome> done) {
        const TimerId timer = executor_->schedule(options_.callTimeout, [weak, id] {
            if (auto self = weak.lock()) self->callTimedOut(id);
        });
        // The call is registered before its record is sent, so the entry is there whenever the
        // completion or the timeout looks for it.
        calls_.emplace(id, PendingCall{method, std::move(done), timer});
        send(invocationRecord(id, method, arguments));
    });
    co_return outcome;
}

// One try at a handshaken socket, shared by start() and the reconnection loop. It is static and
// locks the weak pointer only for short stretches, so waiting for a token or for the handshake
// does not itself keep the connection alive.
Task<std::expected<void, Error>> Connection::attempt(std::weak_ptr<Connection> weak, std::uint64_t generation) {
    using Outcome = std::expected<void, Error>;
    std::function<Task<AccountResult<std::string>>()> supplier;
    {
        auto self = weak.lock();
        if (!self) co_return std::unexpected(Error{Error::Kind::cancelled, "the connection is gone", {}});
        supplier = self->options_.token;
    }
    if (!supplier) co_return std::unexpected(Error{Error::Kind::token, "no access token supplier", {}});
    auto asking = supplier();
    const AccountResult<std::string> token = co_await std::move(asking);
    {
        // The token may have taken any time to arrive; without this check a stopped connection
        // would still open a socket.
        auto self = weak.lock();
        if (!self || self->generation_ != generation)
            co_return std::unexpected(Error{Error::Kind::cancelled, "the connection was stopped", {}});
    }
    if (!token) co_return std::unexpected(Error{Error::Kind::token, "no access token", token.error()});
    Outcome outcome = co_await withCompletion<Outcome>([&](Completion<Outcome> done) {
        auto self = weak.lock();
        if (!self) {
            done(std::unexpected(Error{Error::Kind::cancelled, "the connection is gone", {}}));
            return;
        }
        // There is one slot for the waiting completion, so an earlier waiter is answered before
        // the slot is taken over.
        self->finishAttempt(std::unexpected(Error{Error::Kind::cancelled, "a newer attempt began", {}}));
        self->attemptDone_ = std::move(done);
        self->openSocket(*token);
    });
    co_return outcome;
}

// Sleeps, then tries, once for each wait. With the default waits the first try follows at once,
// the second a second after the first has failed, and the connection closes after the sixth
// failure. The waits are copied so that no strong reference is held during a sleep.
Task<void> Connection::reconnectLoop(std::weak_ptr<Connection> weak, std::uint64_t generation, Error cause) {
    std::vector<double> waits;
    if (auto self = weak.lock()) waits = self->options_.reconnectWaits;
    // A hub that keeps failing the same way is logged once, not on every attempt; the loss itself was logged.
    std::string lastLogged = toString(cause);
    for (std::size_t index = 0; index < waits.size(); ++index) {
        const bool slept = co_await sleepFor(waits[index]);
        if (!slept) co_return;
        {
            auto self = weak.lock();
            if (!self || self->generation_ != generation) co_return;
        }
        auto attempting = attempt(weak, generation);
        const std::expected<void, Error> outcome = co_await std::move(attempting);
        auto self = weak.lock();
        if (!self || self->generation_ != generation) co_return;
        if (outcome) {
            self->reconnectTask_ = AnyTask();
            if (self->reconnected) self->reconnected();
            co_return;
        }
        cause = outcome.error();
        // Compared with the last logged text only: failures A, A, B, A after a loss with cause A
        // log B and then A again.
        if (toString(cause) == lastLogged) continue;
        lastLogged = toString(cause);
        hubLog.notice("reconnection attempt " + std::to_string(index + 1) + " failed: " + escapedForLog(lastLogged));
    }
    auto self = weak.lock();
    if (!self || self->generation_ != generation) co_return;
    self->state_ = State::closed;
    self->reconnectTask_ = AnyTask();
    hubLog.error("the hub connection closed after " + std::to_string(waits.size()) +
                 " failed reconnection attempts: " + escapedForLog(toString(cause)));
    if (self->closed) self->closed(cause);
}

void Connection::openSocket(const std::string& token) {
    dropSocket(Error{Error::Kind::cancelled, "a newer socket replaced this one", {}});
    if (!options_.socket) {
        finishAttempt(std::unexpected(Error{Error::Kind::transport, "no socket to open", {}}));
        return;
    }
    socket_ = options_.socket();
    const std::uint64_t serial = ++socketSerial_;
    const std::weak_ptr<Connection> weak = weak_from_this();
    // Yields the connection only while this very socket is in use, and holds it alive for the
    // length of the callback; otherwise the callback does nothing.
    auto current = [weak, serial]() -> std::shared_ptr<Connection> {
        auto self = weak.lock();
        return self && self->socketSerial_ == serial && self->socket_ ? self : nullptr;
    };
    Socket::Handlers handlers;
    handlers.opened = [current] {
        if (auto self = current()) self->send(handshakeRequest());
    };
    handlers.text = [current](const std::string& text) {
        if (auto self = current()) self->onText(text);
    };
    handlers.binary = [current] {
        if (auto self = current()) {
            const Error error{Error::Kind::protocol, "the hub sent a binary frame", {}};
            if (!self->handshakeDone_) {
                self->dropSocket(error);
                self->finishAttempt(std::unexpected(error));
            } else {
                self->lost(error, true);
            }
        }
    };
    handlers.closed = [current](const std::string& reason) {
        if (auto self = current()) self->onClosed(reason);
    };
    handshakeTimer_ = executor_->schedule(options_.handshakeTimeout, [current, this] {
        auto self = current();
        if (!self || handshakeDone_) return;
        // The timer has fired, so its id is cleared before dropSocket would cancel it.
        handshakeTimer_ = 0;
        const Error error{Error::Kind::handshake,
                          "the hub did not answer the handshake within " + seconds(options_.handshakeTimeout) +
                              " seconds",
                          {}};
        dropSocket(error);
        finishAttempt(std::unexpected(error));
    });
    // Opened last, once the serial, the handlers and the handshake timer are in place.
    socket_->open(options_.url, token, std::move(handlers));
}

// Before the handshake a closure fails the waiting attempt, and start() or the loop decides what
// follows; after it, it counts as a loss.
void Connection::onClosed(const std::string& reason) {
    const Error error{Error::Kind::transport, "the connection to the hub closed: " + reason, {}};
    if (!handshakeDone_) {
        dropSocket(error);
        finishAttempt(std::unexpected(error));
        return;
    }
    lost(error, true);
}

void Connection::onText(const std::string& text) {
    // One text can hold several records, and handling one may drop or replace the socket; the
    // remembered serial reveals that, so the rest are not applied to a different connection.
    const std::uint64_t serial = socketSerial_;
    auto records = splitter_.feed(text);
    if (!records) {
        const Error error{Error::Kind::protocol, records.error(), {}};
        if (!handshakeDone_) {
            dropSocket(error);
            finishAttempt(std::unexpected(error));
        } else {
            lost(error, true);
        }
        return;
    }
    // Any readable text counts as a sign of life, whatever its records say. Before the handshake
    // is done the handshake timer does the watching instead.
    if (handshakeDone_) armServerTimeout();
    for (const std::string& record : *records) {
        if (socketSerial_ != serial || !socket_) return;  // a record before this one ended the socket
        if (!handshakeDone_) {
            const auto answer = decodeHandshakeResponse(record);
            if (!answer) {
                const Error error{Error::Kind::handshake, answer.error(), {}};
                dropSocket(error);
                finishAttempt(std::unexpected(error));
                return;
            }
            // The state turns to connected before the waiter is answered, so a caller of start()
            // can invoke right away. Further records of the same text are then read as messages.
            becameConnected();
            finishAttempt({});
            continue;
        }
        const auto message = decodeMessage(record);
        if (!message) {
            lost(Error{Error::Kind::protocol, message.error(), {}}, true);
            return;
        }
        onMessage(*message);
    }
}

void Connection::onMessage(const Message& message) {
    switch (message.kind) {
    case Message::Kind::invocation: {
        const auto handler = handlers_.find(message.target);
        if (handler == handlers_.end()) {
            // Dropped; the log only counts them, so a hub cannot fill it. The name is the hub's text: escaped and
            // cut, in the log and in the answer alike.
            unknownInvocations_.dropped(message.target);
            if (message.invocationID)
                send(completionErrorRecord(*message.invocationID,
                                           "the client has no method \"" + escapedForLog(message.target) + "\""));
            return;
        }
        const std::uint64_t serial = socketSerial_;
        const HandlerResult result = handler->second(message.arguments);
        // The handler may itself have ended or replaced the socket; its answer belongs to the old
        // one and is then not sent.
        if (!message.invocationID || socketSerial_ != serial || !socket_) return;
        if (result) send(completionRecord(*message.invocationID, *result));
        else send(completionErrorRecord(*message.invocationID, result.error()));
        return;
    }
    case Message::Kind::completion: {
        const auto call = calls_.find(*message.invocationID);
        if (call == calls_.end()) return;  // unknown, finished or timed out: its caller has moved on
        // Moved out and erased before it is completed, so the call is answered once and whatever
        // the completion does to the map cannot touch this entry.
        PendingCall pending = std::move(call->second);
        calls_.erase(call);
        executor_->cancel(pending.timer);
        if (message.error) pending.done(std::unexpected(Error{Error::Kind::hub, *message.error, {}}));
        else pending.done(message.result);
        return;
    }
    // Needs no reply: its arrival has already restarted the silence timer in onText.
    case Message::Kind::ping: return;
    case Message::Kind::close:
        lost(Error{Error::Kind::transport,
                   "the hub closed the connection" + (message.error ? ": " + *message.error : std::string()),
                   {}},
             message.allowReconnect);
        return;
    case Message::Kind::other: return;
    }
}

// Does nothing when no attempt waits, so failure paths may call it freely. The slot is emptied
// before the completion runs, which leaves it free for a new attempt.
void Connection::finishAttempt(std::expected<void, Error> outcome) {
    if (!attemptDone_) return;
    auto done = std::move(*attemptDone_);
    attemptDone_.reset();
    done(std::move(outcome));
}

void Connection::becameConnected() {
    handshakeDone_ = true;
    state_ = State::connected;
    if (handshakeTimer_) executor_->cancel(handshakeTimer_);
    handshakeTimer_ = 0;
    const std::weak_ptr<Connection> weak = weak_from_this();
    // The pings do not restart the silence timer; only text from the hub does.
    pingTimer_ = executor_->scheduleRepeating(options_.keepAliveInterval, [weak] {
        if (auto self = weak.lock(); self && self->socket_ && self->handshakeDone_) self->send(pingRecord());
    });
    armServerTimeout();
}

// Restarts the countdown. With the default 30 seconds, texts at seconds 10 and 25 put the loss at
// second 55 unless more arrives.
void Connection::armServerTimeout() {
    if (silenceTimer_) executor_->cancel(silenceTimer_);
    const std::weak_ptr<Connection> weak = weak_from_this();
    silenceTimer_ = executor_->schedule(options_.serverTimeout, [weak] {
        auto self = weak.lock();
        if (!self) return;
        self->silenceTimer_ = 0;
        self->lost(Error{Error::Kind::timeout,
                         "the hub sent nothing for " + seconds(self->options_.serverTimeout) + " seconds",
                         {}},
                   true);
    });
}

void Connection::cancelTimers() {
    // An id of 0 means no timer is set, so calling this twice is harmless.
    for (TimerId* timer : {&handshakeTimer_, &pingTimer_, &silenceTimer_}) {
        if (*timer) executor_->cancel(*timer);
        *timer = 0;
    }
}

void Connection::callTimedOut(const std::string& id) {
    const auto call = calls_.find(id);
    if (call == calls_.end()) return;
    PendingCall pending = std::move(call->second);
    calls_.erase(call);
    pending.done(std::unexpected(Error{Error::Kind::timeout,
                                       "the hub did not answer \"" + pending.method + "\" within " +
                                           seconds(options_.callTimeout) + " seconds",
                                       {}}));
}

void Connection::dropSocket(const Error& error) {
    cancelTimers();
    handshakeDone_ = false;
    splitter_ = RecordSplitter();
    if (socket_) {
        // The serial moves on before the close, so callbacks of this socket are ignored from here.
        ++socketSerial_;
        auto socket = std::move(socket_);
        socket->close();
    }
    // The calls are taken out of the member first, so a completion that reaches back into the
    // connection cannot disturb the loop.
    auto calls = std::move(calls_);
    calls_.clear();
    for (auto& [id, call] : calls) {
        executor_->cancel(call.timer);
        call.done(std::unexpected(error));
    }
}

void Connection::lost(const Error& error, bool mayReconnect) {
    // Only the first report of a loss counts; a second one finds another state and cannot start a
    // second loop.
    if (state_ != State::connected) return;
    hubLog.error("the hub connection was lost: " + escapedForLog(toString(error)));
    dropSocket(error);
    if (mayReconnect && !options_.reconnectWaits.empty()) {
        // State and task are set before the callback, which may therefore read the state or stop
        // the connection.
        state_ = State::reconnecting;
        reconnectTask_ = spawn(reconnectLoop(weak_from_this(), generation_, error), "hub reconnection");
        if (reconnecting) reconnecting(error);
        return;
    }
    state_ = State::closed;
    if (closed) closed(error);
}

void Connection::send(const std::string& record) {
    if (socket_) socket_->send(record);
}

}  // namespace zorlan::hub
