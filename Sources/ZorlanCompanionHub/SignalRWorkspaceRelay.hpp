#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ZorlanCompanionHub/HubConnection.hpp"
#include "ZorlanCore/RemoteWorkspaceRelay.hpp"
#include "ZorlanFoundation/Uuid.hpp"

namespace zorlan {

// The companion link's connection to the account service's workspace hub (the hub protocol in JSON over a
// WebSocket, no negotiation): calls the hub's methods with JSON text, turns the hub's calls and the connection's
// ups and downs into relay events, and when a start fails asks the service once in plain HTTP whether the hub is
// not there yet or does not accept this session. Main executor only; shared, so that its handlers hold it weakly.
class SignalRWorkspaceRelay final : public RemoteWorkspaceRelay,
                                    public std::enable_shared_from_this<SignalRWorkspaceRelay> {
public:
    // The status of one POST to the negotiation address with the token as a bearer header, no redirect followed;
    // absent when no HTTP answer came.
    using Probe = std::function<Task<std::optional<int>>(std::string url, std::string bearerToken)>;

    struct Seams {
        hub::SocketFactory socket;  // Qt's WebSocket when empty
        Probe probe;                // Qt's network access when empty
        std::vector<double> reconnectWaits{0, 1, 2, 5, 10, 30};
    };

    static constexpr double probeTimeout = 6;

    static std::shared_ptr<SignalRWorkspaceRelay> make(std::string baseURL, RemoteTokenSupplier token);
    static std::shared_ptr<SignalRWorkspaceRelay> make(std::string baseURL, RemoteTokenSupplier token, Seams seams);

    Task<RemoteRelayResult<void>> start() override;
    Task<void> stop() override;
    Task<RemoteRelayResult<std::optional<std::string>>> invoke(std::string method,
                                                              std::optional<std::string> json) override;

    const std::string& baseURL() const { return baseURL_; }
    bool hasConnection() const { return hub_ != nullptr; }

    // The probe over Qt Network: an ephemeral manager, no cookies, no cache, no redirect, 6 seconds at most.
    static Probe qtProbe();

private:
    SignalRWorkspaceRelay(std::string baseURL, RemoteTokenSupplier token, Seams seams);

    static Task<RemoteRelayResult<void>> run(std::weak_ptr<SignalRWorkspaceRelay> weak);
    static Task<RemoteRelayError> diagnoseFailure(std::weak_ptr<SignalRWorkspaceRelay> weak, hub::Error error);
    // Hands an event on from a later turn, unless the connection it came from is no longer the current one.
    void emitLater(RemoteRelayEvent value, const Uuid& generation);

    std::string baseURL_;
    RemoteTokenSupplier token_;
    Seams seams_;
    std::shared_ptr<hub::Connection> hub_;
    Uuid generation_ = Uuid::random();
};

}  // namespace zorlan
