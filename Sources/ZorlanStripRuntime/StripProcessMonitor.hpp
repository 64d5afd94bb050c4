#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "ZorlanFoundation/Uuid.hpp"
#include "ZorlanStripRuntime/StripCatalogProcess.hpp"

namespace zorlan {

// Tells a strip's window catalog which applications run: a fresh list at the first call after the system reports
// an application launched, quit, was hidden, shown or activated, and otherwise at most every 2 seconds of uptime
// while the owner keeps asking. A strip makes a new monitor each time it collects its windows. Main thread only.
class StripProcessMonitor final {
public:
    using Provider = std::function<std::vector<StripCatalogProcess>()>;
    using Handler = std::function<void()>;
    using Cancel = std::function<void()>;
    // Starts observing application changes with the handler and answers how to end that observation.
    using Subscribe = std::function<Cancel(Handler)>;

    static constexpr double pollingInterval = 2;

    // Observes the workspace's application notifications.
    explicit StripProcessMonitor(Provider provider);
    StripProcessMonitor(Provider provider, Subscribe subscribe);
    // Ends an observation still open, so the observers go even without a stop.
    ~StripProcessMonitor();
    StripProcessMonitor(const StripProcessMonitor&) = delete;
    StripProcessMonitor& operator=(const StripProcessMonitor&) = delete;

    bool isRunning() const { return running_; }
    // Begins observing; a second start replaces the first observation.
    void start();
    void stop();
    // A fresh list when one is due at uptime `now`, else none (also when stopped or for a time that is not finite or
    // is negative).
    std::optional<std::vector<StripCatalogProcess>> reconcile(double now);

    // Called on every reported change; the owner schedules a reconciliation.
    std::function<void()> onWorkAvailable;

    // The standard provider: the regular running applications other than this program, with a bundle and a
    // readable start time, ordered by process identifier.
    static std::vector<StripCatalogProcess> runningApplications();
    // The standard subscription: the workspace's launch, terminate, activate, hide and unhide notifications.
    static Subscribe workspaceNotifications();

private:
    struct Relay {
        StripProcessMonitor* monitor = nullptr;
    };

    Provider provider_;
    Subscribe subscribe_;
    Cancel cancel_;
    Uuid epoch_ = Uuid::random();
    bool running_ = false;
    bool dirty_ = false;
    double nextPoll_ = 0;
    std::shared_ptr<Relay> relay_;
};

}  // namespace zorlan
