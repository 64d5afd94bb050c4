#include "Zorlan/Account/AccountConnectionMonitor.hpp"

#include <QNetworkInformation>
#include <QObject>

#include "ZorlanFoundation/MainExecutor.hpp"

namespace zorlan {

// One start's watch: its handler and the connection to Qt's reports. Reports already posted when it is cancelled
// find it inactive and are dropped, so a later start's handler never hears an older watch.
struct AccountConnectionMonitor::Watch {
    std::function<void(bool)> onChange;
    QMetaObject::Connection connection;
    bool active = true;

    static void report(const std::shared_ptr<Watch>& watch, bool usable) {
        MainExecutor::current().post([weak = std::weak_ptr<Watch>(watch), usable] {
            auto alive = weak.lock();
            if (alive && alive->active) alive->onChange(usable);
        });
    }
};

bool AccountConnectionMonitor::isUsable(QNetworkInformation::Reachability reachability) {
    // Any path that reaches something counts, as a satisfied path does: behind a captive portal or a failed
    // internet check ("local", "site") the service may still answer, and its answers decide. Unknown means the
    // backend cannot tell: nothing speaks against trying.
    return reachability != QNetworkInformation::Reachability::Disconnected;
}

AccountConnectionMonitor::~AccountConnectionMonitor() { cancel(); }

void AccountConnectionMonitor::start(std::function<void(bool)> onChange) {
    if (watch_) return;
    auto watch = std::make_shared<Watch>();
    watch->onChange = std::move(onChange);
    watch_ = watch;
    QNetworkInformation* information = nullptr;
    if (QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability))
        information = QNetworkInformation::instance();
    if (!information) {
        Watch::report(watch, true);
        return;
    }
    watch->connection = QObject::connect(information, &QNetworkInformation::reachabilityChanged, information,
                                         [weak = std::weak_ptr<Watch>(watch)](auto reachability) {
                                             if (auto alive = weak.lock()) Watch::report(alive, isUsable(reachability));
                                         });
    Watch::report(watch, isUsable(information->reachability()));
}

void AccountConnectionMonitor::cancel() {
    if (!watch_) return;
    watch_->active = false;
    QObject::disconnect(watch_->connection);
    watch_.reset();
}

}  // namespace zorlan
