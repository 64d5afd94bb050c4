/*
 * Runs the relay on a `hub::Connection` that is replaced at every start. `start` goes to `run`,
 * which stops the former connection, draws a new `generation_`, sets the handlers and waits for
 * the connection; if that fails, `diagnoseFailure` looks for a clearer cause. `generation_` ties
 * it together: each start and stop changes it, so late events and overtaken starts see that they
 * are stale. `run` and `diagnoseFailure` hold the relay weakly while they wait and must lock it
 * again afterwards.
 */
#include "ZorlanCompanionHub/SignalRWorkspaceRelay.hpp"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

#include "ZorlanCompanionHub/QtHubSocket.hpp"
#include "ZorlanFoundation/DroppedRecordsLog.hpp"
#include "ZorlanFoundation/Logger.hpp"

namespace zorlan {

namespace {

const Logger relayLog("com.zorlan.app", "CompanionRelay");

// http → ws, https → wss: the hub is reached straight over a WebSocket.
std::string webSocketURL(const std::string& url) {
    // Only the scheme is replaced: `substr(6)` drops `https:` and keeps the slashes and the rest.
    // Any other scheme passes unchanged.
    if (url.starts_with("https:")) return "wss:" + url.substr(6);
    if (url.starts_with("http:")) return "ws:" + url.substr(5);
    return url;
}

// Cancellation and a missing connection keep their own kinds, and every other error becomes a
// general failure with its full text. `diagnoseFailure` falls back on this.
RemoteRelayError fromHub(const hub::Error& error) {
    if (error.kind == hub::Error::Kind::cancelled) return {RemoteRelayError::Kind::cancelled, error.message};
    if (error.kind == hub::Error::Kind::notConnected) return RemoteRelayError::offline(error.message);
    return RemoteRelayError::failed(hub::toString(error));
}

}  // namespace

std::shared_ptr<SignalRWorkspaceRelay> SignalRWorkspaceRelay::make(std::string baseURL, RemoteTokenSupplier token) {
    return make(std::move(baseURL), std::move(token), Seams{});
}

std::shared_ptr<SignalRWorkspaceRelay> SignalRWorkspaceRelay::make(std::string baseURL, RemoteTokenSupplier token,
                                                                   Seams seams) {
    // `std::make_shared` cannot reach the private constructor. The relay has to be owned by a
    // `shared_ptr`, or `weak_from_this` would give the handlers an empty pointer.
    return std::shared_ptr<SignalRWorkspaceRelay>(
        new SignalRWorkspaceRelay(std::move(baseURL), std::move(token), std::move(seams)));
}

SignalRWorkspaceRelay::SignalRWorkspaceRelay(std::string baseURL, RemoteTokenSupplier token, Seams seams)
    : baseURL_(std::move(baseURL)), token_(std::move(token)), seams_(std::move(seams)) {
    if (!seams_.socket) seams_.socket = hub::QtHubSocket::factory();
    if (!seams_.probe) seams_.probe = qtProbe();
}

// Passes a weak pointer to a static coroutine, so a pending start does not keep the relay alive.
Task<RemoteRelayResult<void>> SignalRWorkspaceRelay::start() { return run(weak_from_this()); }

Task<RemoteRelayResult<void>> SignalRWorkspaceRelay::run(std::weak_ptr<SignalRWorkspaceRelay> weak) {
    const auto gone = RemoteRelayError{RemoteRelayError::Kind::cancelled, "the relay is gone"};
    std::shared_ptr<hub::Connection> connection;
    Uuid generation;
    {
        auto self = weak.lock();
        if (!self) co_return std::unexpected(gone);
        auto stopping = self->stop();
        self.reset();
        co_await std::move(stopping);
        // The relay may have gone during the wait, so it is locked and checked anew.
        self = weak.lock();
        if (!self) co_return std::unexpected(gone);
        if (!remoteRelayAcceptsBaseURL(self->baseURL_))
            co_return std::unexpected(RemoteRelayError::offline("the account service's address cannot carry a token"));
        // Drawn after the stop above, which sets a generation of its own. The local copy is what
        // the handlers and the checks below compare with.
        generation = self->generation_ = Uuid::random();

        hub::Connection::Options options;
        options.url = webSocketURL(remoteRelayURL(self->baseURL_, "hubs/workspace"));
        options.token = self->token_;
        options.socket = self->seams_.socket;
        options.reconnectWaits = self->seams_.reconnectWaits;
        connection = hub::Connection::make(std::move(options));
        self->hub_ = connection;

        // Counted for the log while this connection lives, and told when it goes.
        auto unreadable =
            std::make_shared<DroppedRecordsLog>(relayLog, "companion commands dropped as too long or not readable");
        // The relay owns the connection and the connection holds these handlers, so a strong
        // pointer in them would form a cycle. `unreadable` is shared by the handler alone once
        // this block ends.
        connection->on("WorkspaceCommand", [weak, generation, unreadable](const std::vector<Json>& arguments) {
            // A text that is too long or not a command is dropped; the hub wants no answer.
            if (arguments.size() != 1 || !arguments[0].is_string()) {
                unreadable->dropped();
                return hub::Connection::HandlerResult{};
            }
            auto command = remoteRelayCommand(arguments[0].get_ref<const std::string&>());
            if (!command) {
                unreadable->dropped();
                return hub::Connection::HandlerResult{};
            }
            if (auto self = weak.lock()) self->emitLater(RemoteRelayEvent::received(std::move(*command)), generation);
            return hub::Connection::HandlerResult{};
        });
        connection->on("SessionRevoked", [weak, generation](const std::vector<Json>&) {
            if (auto self = weak.lock()) self->emitLater(RemoteRelayEvent::sessionRevoked(), generation);
            // Gives a value back, an empty text, unlike the command handler.
            return hub::Connection::HandlerResult{Json("")};
        });
        // A reconnection shows to listeners as disconnected and then, through `reconnected`, as
        // connected.
        connection->reconnecting = [weak, generation](const hub::Error&) {
            if (auto self = weak.lock()) self->emitLater(RemoteRelayEvent::disconnected(), generation);
        };
        connection->closed = [weak, generation](const hub::Error&) {
            if (auto self = weak.lock()) self->emitLater(RemoteRelayEvent::disconnected(), generation);
        };
        connection->reconnected = [weak, generation] {
            if (auto self = weak.lock()) self->emitLater(RemoteRelayEvent::connected(), generation);
        };
    }

    // From here only `connection` is held strongly: it stays alive through the wait even if a stop
    // empties `hub_` meanwhile.
    auto starting = connection->start();
    const std::expected<void, hub::Error> outcome = co_await std::move(starting);
    auto self = weak.lock();
    if (!self) co_return std::unexpected(gone);
    // Success counts only for the current generation. If a second start comes during the wait, its
    // stop changes `generation_`, and this one ends as cancelled without announcing a connection.
    if (outcome && self->generation_ == generation) {
        self->emit(RemoteRelayEvent::connected());
        co_return RemoteRelayResult<void>{};
    }
    const hub::Error cause =
        outcome ? hub::Error{hub::Error::Kind::cancelled, "a newer start or a stop came first", {}} : outcome.error();
    self.reset();
    auto diagnosing = diagnoseFailure(weak, cause);
    const RemoteRelayError diagnosed = co_await std::move(diagnosing);
    self = weak.lock();
    // With a newer generation `hub_` belongs to another start, and stopping here would tear that
    // one down.
    if (self && self->generation_ == generation) {
        auto stopping = self->stop();
        self.reset();
        co_await std::move(stopping);
    }
    co_return std::unexpected(diagnosed);
}

Task<RemoteRelayError> SignalRWorkspaceRelay::diagnoseFailure(std::weak_ptr<SignalRWorkspaceRelay> weak,
                                                              hub::Error error) {
    const RemoteRelayError given = fromHub(error);
    // A signed-out account is answered at once, as the probe needs a token.
    if (error.kind == hub::Error::Kind::token && error.account &&
        error.account->kind == AccountError::Case::signedOut)
        co_return RemoteRelayError::failure(RemoteRelayFailure::accessUnavailable);
    RemoteTokenSupplier token;
    Probe probe;
    std::string url;
    {
        // Copies what the probe needs and lets the relay go, so that neither wait below holds it.
        auto self = weak.lock();
        if (!self) co_return given;
        token = self->token_;
        probe = self->seams_.probe;
        url = remoteRelayURL(self->baseURL_, "hubs/workspace/negotiate");
    }
    if (!token || !probe) co_return given;
    auto asking = token();
    const AccountResult<std::string> bearer = co_await std::move(asking);
    if (!bearer || bearer->empty()) co_return given;
    auto probing = probe(url, *bearer);
    const std::optional<int> status = co_await std::move(probing);
    if (!status) co_return given;
    // Only these statuses replace the first error. Others, such as 200 or 500, say nothing clearer
    // and leave it as given.
    switch (*status) {
    case 404:
    case 405:
    case 501:
    case 503: co_return RemoteRelayError::failure(RemoteRelayFailure::serverUnavailable);
    case 401:
    case 403: co_return RemoteRelayError::failure(RemoteRelayFailure::accessUnavailable);
    default: co_return given;
    }
}

Task<void> SignalRWorkspaceRelay::stop() {
    // Changed before anything else, so events already posted by the old connection are dropped
    // when their turn comes.
    generation_ = Uuid::random();
    // Emptied before the event goes out: a listener that looks then finds no connection. The event
    // is sent even if there was none.
    auto connection = std::move(hub_);
    hub_.reset();
    emit(RemoteRelayEvent::disconnected());
    if (connection) {
        auto stopping = connection->stop();
        co_await std::move(stopping);
    }
}

Task<RemoteRelayResult<std::optional<std::string>>> SignalRWorkspaceRelay::invoke(std::string method,
                                                                                 std::optional<std::string> json) {
    // `hub_` is set before the connection is up, so passing this check does not mean that the hub
    // is reachable.
    if (!hub_) co_return std::unexpected(RemoteRelayError::offline("not connected to the hub"));
    std::vector<Json> arguments;
    // The JSON goes as one string argument, not as a parsed object. Moving the text out leaves
    // `json` engaged, so the test of `!json` further down still tells whether there was an
    // argument.
    if (json) arguments.emplace_back(std::move(*json));
    auto connection = hub_;
    auto calling = connection->invoke(method, std::move(arguments));
    const auto outcome = co_await std::move(calling);
    if (!outcome) {
        const hub::Error& error = outcome.error();
        if (error.kind == hub::Error::Kind::hub) {
            // The code is looked for anywhere in the hub's message, which may hold other text
            // around it.
            if (error.message.find("workspace_unavailable") != std::string::npos)
                co_return std::unexpected(RemoteRelayError::failure(RemoteRelayFailure::serverUnavailable));
            if (error.message.find("session_invalid") != std::string::npos)
                co_return std::unexpected(RemoteRelayError::failure(RemoteRelayFailure::accessUnavailable));
        }
        co_return std::unexpected(fromHub(error));
    }
    // Other methods' results are discarded; only "UploadIcon" called with an argument hands its
    // text back.
    if (method != "UploadIcon" || !json) co_return std::optional<std::string>{};
    if (!*outcome || !(*outcome)->is_string())
        co_return std::unexpected(RemoteRelayError::failed("the hub answered \"UploadIcon\" without a text"));
    co_return std::optional<std::string>((*outcome)->get<std::string>());
}

void SignalRWorkspaceRelay::emitLater(RemoteRelayEvent value, const Uuid& generation) {
    const std::weak_ptr<SignalRWorkspaceRelay> weak = weak_from_this();
    MainExecutor::current().post([weak, generation, value = std::move(value)] {
        // Compared when the event's turn comes, not when it is posted, so a stop in between
        // silences it.
        auto self = weak.lock();
        if (self && self->generation_ == generation) self->emit(value);
    });
}

SignalRWorkspaceRelay::Probe SignalRWorkspaceRelay::qtProbe() {
    // Captures nothing and takes both texts by value: a coroutine's frame keeps its parameters,
    // but not its lambda's captures.
    return [](std::string url, std::string bearerToken) -> Task<std::optional<int>> {
        // One manager per probe: nothing of it (cookies, cache, connections) outlives the question.
        auto manager = std::make_shared<QNetworkAccessManager>();
        // A redirect's own status is returned, and the token is not carried on to another address.
        manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
        manager->setTransferTimeout(static_cast<int>(probeTimeout * 1000));
        QNetworkRequest request{QUrl(QString::fromStdString(url))};
        request.setRawHeader("Authorization", QByteArray("Bearer ") + QByteArray::fromStdString(bearerToken));
        request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        request.setTransferTimeout(static_cast<int>(probeTimeout * 1000));
        std::optional<int> status = co_await withCompletion<std::optional<int>>([&](Completion<std::optional<int>> done) {
            QNetworkReply* reply = manager->post(request, QByteArray());
            // HTTP errors also end in `finished` with their status, so a 404 is an answer here. A
            // timeout or a failed connection without a status gives `nullopt`.
            QObject::connect(reply, &QNetworkReply::finished, reply, [reply, done] {
                // The reply is scheduled for deletion and read before `done`, after which it is
                // not touched.
                reply->deleteLater();
                const QVariant code = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
                done(code.isValid() ? std::optional<int>(code.toInt()) : std::nullopt);
            });
        });
        co_return status;
    };
}

}  // namespace zorlan
