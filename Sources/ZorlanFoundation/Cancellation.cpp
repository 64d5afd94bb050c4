/*
 * Keeps the handlers of a cancellation and hands them over exactly once.
 */
#include "ZorlanFoundation/Cancellation.hpp"

namespace zorlan {

void CancellationState::cancel() {
    std::vector<std::pair<std::uint64_t, std::function<void()>>> handlers;
    {
        std::lock_guard lock(mutex_);
        if (cancelled_.exchange(true, std::memory_order_acq_rel)) return;
        handlers.swap(handlers_);
    }
    // Run with the mutex released, so a handler may call removeHandler.
    for (auto& [id, handler] : handlers) handler();
}

std::uint64_t CancellationState::onCancel(std::function<void()> handler) {
    std::lock_guard lock(mutex_);
    // Tested under the mutex cancel() holds, so no handler slips in after the swap.
    if (isCancelled()) return 0;
    const auto id = nextId_++;
    handlers_.emplace_back(id, std::move(handler));
    return id;
}

void CancellationState::removeHandler(std::uint64_t id) {
    std::lock_guard lock(mutex_);
    std::erase_if(handlers_, [id](const auto& entry) { return entry.first == id; });
}

}  // namespace zorlan
