/*
 * Helpers around the link to the hub: names for events and errors, a base URL check, the joining
 * of request URLs and the decoding of command text. They keep no state. The URL check and the join
 * are separate steps: the join validates nothing, so a base should pass the check first.
 */
#include "ZorlanCore/RemoteWorkspaceRelay.hpp"

#include "ZorlanFoundation/Text.hpp"

namespace zorlan {

std::string_view toString(RemoteRelayEvent::Kind kind) {
    switch (kind) {
    case RemoteRelayEvent::Kind::command: return "command";
    case RemoteRelayEvent::Kind::connected: return "connected";
    case RemoteRelayEvent::Kind::disconnected: return "disconnected";
    case RemoteRelayEvent::Kind::sessionRevoked: return "sessionRevoked";
    }
    return "unknown";
}

// Any value other than serverUnavailable becomes accessUnavailable; relayFailure() maps both kinds
// back, and gives nullopt for the other kinds.
RemoteRelayError RemoteRelayError::failure(RemoteRelayFailure failure) {
    return failure == RemoteRelayFailure::serverUnavailable
               ? RemoteRelayError{Kind::serverUnavailable, "the service does not offer the workspace hub"}
               : RemoteRelayError{Kind::accessUnavailable, "the hub does not accept this account's session"};
}

std::optional<RemoteRelayFailure> RemoteRelayError::relayFailure() const {
    if (kind == Kind::serverUnavailable) return RemoteRelayFailure::serverUnavailable;
    if (kind == Kind::accessUnavailable) return RemoteRelayFailure::accessUnavailable;
    return std::nullopt;
}

std::string toString(const RemoteRelayError& error) {
    std::string_view kind;
    switch (error.kind) {
    case RemoteRelayError::Kind::offline: kind = "offline"; break;
    case RemoteRelayError::Kind::invalidSnapshot: kind = "invalidSnapshot"; break;
    case RemoteRelayError::Kind::serverUnavailable: kind = "serverUnavailable"; break;
    case RemoteRelayError::Kind::accessUnavailable: kind = "accessUnavailable"; break;
    case RemoteRelayError::Kind::cancelled: kind = "cancelled"; break;
    case RemoteRelayError::Kind::failed: kind = "failed"; break;
    }
    return std::string(kind) + ": " + error.message;
}

bool remoteRelayAcceptsBaseURL(std::string_view baseURL) {
    const auto url = UrlComponents::parse(baseURL);
    // A query is refused because remoteRelayURL appends the path at the end of the text, where it
    // would land inside the query.
    if (!url || !url->host || url->host->empty() || url->user || url->query) return false;
    if (url->scheme == "https") return true;
    if (url->scheme != "http") return false;
    const std::string host = asciiLowercased(*url->host);
    return host == "127.0.0.1" || host == "localhost" || host == "[::1]";
}

std::string remoteRelayURL(std::string_view baseURL, std::string_view path) {
    std::string url(baseURL);
    if (const auto hash = url.find('#'); hash != std::string::npos) url.erase(hash);
    if (!url.ends_with('/')) url += '/';
    while (path.starts_with('/')) path.remove_prefix(1);
    return url + std::string(path);
}

std::optional<RemoteCommand> remoteRelayCommand(std::string_view text) {
    // The decoder's own limit is 2,097,152 bytes, so this check is what holds commands to 65,536.
    // Oversized and malformed text both give nullopt, without the reason.
    if (text.size() > RemoteLimits::commandBytes) return std::nullopt;
    auto command = RemoteJSON::decode(text, remoteCommandFromJson);
    if (!command) return std::nullopt;
    return std::move(*command);
}

}  // namespace zorlan
