#pragma once

#include <functional>
#include <memory>

#include <QNetworkInformation>

namespace zorlan {

// Tells the account controller on the main thread whether a usable network path exists.
class AccountConnectionMonitoring {
public:
    virtual ~AccountConnectionMonitoring() = default;
    // Begins watching; `onChange` runs on the main executor with every report, the current state first.
    virtual void start(std::function<void(bool)> onChange) = 0;
    virtual void cancel() = 0;
};

// Reads Qt's network information (reachability). Every report is forwarded, repeats included; the receiver
// filters them. Without a backend that can tell, the path counts as usable, reported once: the service's own
// answers then decide.
class AccountConnectionMonitor final : public AccountConnectionMonitoring {
public:
    AccountConnectionMonitor() = default;
    ~AccountConnectionMonitor() override;
    AccountConnectionMonitor(const AccountConnectionMonitor&) = delete;
    AccountConnectionMonitor& operator=(const AccountConnectionMonitor&) = delete;

    // A second start while watching is ignored, its handler too.
    void start(std::function<void(bool)> onChange) override;
    void cancel() override;
    bool isWatching() const { return watch_ != nullptr; }

    // Whether Qt's reachability counts as a usable path: every one but "disconnected", as any satisfied path does.
    static bool isUsable(QNetworkInformation::Reachability reachability);

private:
    struct Watch;
    std::shared_ptr<Watch> watch_;
};

}  // namespace zorlan
