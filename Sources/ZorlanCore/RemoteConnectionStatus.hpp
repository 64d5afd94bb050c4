#pragma once

#include <array>
#include <string>
#include <string_view>

namespace zorlan {

// The companion link's state as the user sees it in the settings: a short title and an explanation.
enum class RemoteConnectionStatus { waiting, connecting, online, offline, serverUnavailable, catalogLimited };
inline constexpr std::array<RemoteConnectionStatus, 6> allRemoteConnectionStatuses = {
    RemoteConnectionStatus::waiting, RemoteConnectionStatus::connecting,        RemoteConnectionStatus::online,
    RemoteConnectionStatus::offline, RemoteConnectionStatus::serverUnavailable, RemoteConnectionStatus::catalogLimited};

std::string_view toString(RemoteConnectionStatus status);
// Through the string table. (`detail` would clash with the foundation's namespace of that name.)
std::string title(RemoteConnectionStatus status);
std::string detailText(RemoteConnectionStatus status);

// Why the hub relay gave up on the hub: the service does not offer it yet, or it does not accept this account's
// session. The publisher tells the user the first apart from any other failure.
enum class RemoteRelayFailure { serverUnavailable, accessUnavailable };

std::string_view toString(RemoteRelayFailure failure);

}  // namespace zorlan
