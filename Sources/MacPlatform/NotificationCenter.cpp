/*
 * Keeps observers by token and hands each posted notification to those whose name matches or is
 * empty. Delivery is queued on the main executor when one is current, else it happens before
 * post() returns.
 */
#include "MacPlatform/NotificationCenter.hpp"

#include <vector>

#include "ZorlanFoundation/MainExecutor.hpp"

namespace mac {

NotificationObserverToken NotificationCenter::addObserver(std::string name,
                                                          std::function<void(const Notification&)> handler) {
    std::lock_guard lock(mutex_);
    // Tokens only grow and the map is ordered by them, so handlers run in the order they were
    // added.
    const NotificationObserverToken token = nextToken_++;
    observers_.emplace(token, std::make_pair(std::move(name), std::move(handler)));
    return token;
}

void NotificationCenter::removeObserver(NotificationObserverToken token) {
    std::lock_guard lock(mutex_);
    observers_.erase(token);
}

std::size_t NotificationCenter::observerCount() const {
    std::lock_guard lock(mutex_);
    return observers_.size();
}

void NotificationCenter::post(Notification notification) {
    std::vector<std::function<void(const Notification&)>> handlers;
    {
        // Handlers are copied under the lock but called after its release, so one may add or
        // remove observers without deadlocking.
        std::lock_guard lock(mutex_);
        for (const auto& [token, observer] : observers_)
            if (observer.first.empty() || observer.first == notification.name) handlers.push_back(observer.second);
    }
    if (handlers.empty()) return;
    auto deliver = [handlers = std::move(handlers), notification = std::move(notification)] {
        for (const auto& handler : handlers) handler(notification);
    };
    if (zorlan::MainExecutor::hasCurrent())
        zorlan::MainExecutor::current().post(std::move(deliver));
    else
        deliver();
}

}  // namespace mac
