#pragma once

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "ZorlanCore/AccountProtocol.hpp"
#include "ZorlanCore/RemoteCommand.hpp"
#include "ZorlanCore/RemoteConnectionStatus.hpp"
#include "ZorlanFoundation/Task.hpp"

namespace zorlan {

// What the hub relay tells the publisher: a companion command, the connection up or down, the session revoked.
struct RemoteRelayEvent {
    enum class Kind { command, connected, disconnected, sessionRevoked };
    Kind kind = Kind::disconnected;
    std::optional<RemoteCommand> command;  // only for `command`

    static RemoteRelayEvent received(RemoteCommand command) { return {Kind::command, std::move(command)}; }
    static RemoteRelayEvent connected() { return {Kind::connected, std::nullopt}; }
    static RemoteRelayEvent disconnected() { return {Kind::disconnected, std::nullopt}; }
    static RemoteRelayEvent sessionRevoked() { return {Kind::sessionRevoked, std::nullopt}; }

    friend bool operator==(const RemoteRelayEvent&, const RemoteRelayEvent&) = default;
};

std::string_view toString(RemoteRelayEvent::Kind kind);

// Why a relay operation failed. The message says what happened for a log line; it never holds the access token.
struct RemoteRelayError {
    enum class Kind {
        offline,            // no connection, or a base address the relay refuses
        invalidSnapshot,    // a payload over the link's limit, refused before sending
        serverUnavailable,  // the service does not offer the workspace hub (yet)
        accessUnavailable,  // the hub does not accept this account's session
        cancelled,          // a newer start or a stop overtook the operation
        failed,             // anything else: a network failure, a refused handshake, a hub error
    };
    Kind kind = Kind::failed;
    std::string message;

    static RemoteRelayError offline(std::string message = "offline") { return {Kind::offline, std::move(message)}; }
    static RemoteRelayError failure(RemoteRelayFailure failure);
    static RemoteRelayError failed(std::string message) { return {Kind::failed, std::move(message)}; }

    // The diagnosed failure this error stands for, if any.
    std::optional<RemoteRelayFailure> relayFailure() const;

    friend bool operator==(const RemoteRelayError&, const RemoteRelayError&) = default;
};

std::string toString(const RemoteRelayError& error);

template <typename T>
using RemoteRelayResult = std::expected<T, RemoteRelayError>;

// The publisher's hold on its hub connection. Every event goes to `event` on the main executor; without a callback
// events are dropped. Main executor only.
class RemoteWorkspaceRelay {
public:
    virtual ~RemoteWorkspaceRelay() = default;

    std::function<void(const RemoteRelayEvent&)> event;

    // Stops any previous connection (reporting `disconnected`), connects, reports `connected` and returns.
    virtual Task<RemoteRelayResult<void>> start() = 0;
    // Drops the connection; reports `disconnected` whether or not there was one. Never fails.
    virtual Task<void> stop() = 0;
    // Calls one hub method with the text as its one argument (none when absent) and awaits its completion; the
    // hub's text answer for "UploadIcon", absent for every other method.
    virtual Task<RemoteRelayResult<std::optional<std::string>>> invoke(std::string method,
                                                                      std::optional<std::string> json) = 0;

protected:
    void emit(const RemoteRelayEvent& value) const {
        if (event) event(value);
    }
};

// The access token for the hub, asked for whenever a connection needs one.
using RemoteTokenSupplier = std::function<Task<AccountResult<std::string>>()>;

// Whether a base address may carry the account's token: https anywhere, plain http only to this machine, and never
// with a user, a password or a query.
bool remoteRelayAcceptsBaseURL(std::string_view baseURL);

// The base address with a path appended ("hubs/workspace"), keeping the base's own path.
std::string remoteRelayURL(std::string_view baseURL, std::string_view path);

// A "WorkspaceCommand" text as the relay takes it: absent when longer than the link's limit or not a command.
std::optional<RemoteCommand> remoteRelayCommand(std::string_view text);

}  // namespace zorlan
