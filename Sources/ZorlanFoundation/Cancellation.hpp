#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace zorlan {

// The cancellation flag of one task (shared by the functions it awaits inline and visible to its background work).
// The flag may be read from any thread; handlers run on the thread that cancels (the main thread).
class CancellationState {
public:
    bool isCancelled() const { return cancelled_.load(std::memory_order_acquire); }
    // Sets the flag and runs the registered handlers once. Further calls do nothing.
    void cancel();
    // Registers a handler; returns 0 without registering when already cancelled.
    std::uint64_t onCancel(std::function<void()> handler);
    void removeHandler(std::uint64_t id);

private:
    std::atomic<bool> cancelled_{false};
    std::mutex mutex_;
    std::vector<std::pair<std::uint64_t, std::function<void()>>> handlers_;
    std::uint64_t nextId_ = 1;
};

// What background work sees of the task that awaits it.
class CancellationView {
public:
    CancellationView() = default;
    explicit CancellationView(std::shared_ptr<const CancellationState> state) : state_(std::move(state)) {}
    bool isCancelled() const { return state_ && state_->isCancelled(); }

private:
    std::shared_ptr<const CancellationState> state_;
};

}  // namespace zorlan
