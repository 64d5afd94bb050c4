#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace zorlan {

// Keeps a connection to a Signal or Published value open while it lives; destroying or resetting it disconnects, and
// a disconnected handler is never called again, even by an emission already under way. Main thread only.
class Subscription {
public:
    Subscription() = default;
    explicit Subscription(std::function<void()> disconnect) : disconnect_(std::move(disconnect)) {}
    Subscription(Subscription&& other) noexcept : disconnect_(std::exchange(other.disconnect_, nullptr)) {}
    Subscription& operator=(Subscription&& other) noexcept {
        if (this != &other) {
            reset();
            disconnect_ = std::exchange(other.disconnect_, nullptr);
        }
        return *this;
    }
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    ~Subscription() { reset(); }

    void reset() {
        if (auto disconnect = std::exchange(disconnect_, nullptr)) disconnect();
    }
    bool isConnected() const { return disconnect_ != nullptr; }

private:
    std::function<void()> disconnect_;
};

// A list of handlers called in the order they connected.
template <typename... Args>
class Signal {
public:
    using Handler = std::function<void(const Args&...)>;

    Signal() : slots_(std::make_shared<Slots>()) {}
    Signal(const Signal&) = delete;
    Signal& operator=(const Signal&) = delete;

    [[nodiscard]] Subscription connect(Handler handler) const {
        auto slot = std::make_shared<Slot>(Slot{std::move(handler), true});
        slots_->list.push_back(slot);
        std::weak_ptr<Slots> weakSlots = slots_;
        std::weak_ptr<Slot> weakSlot = slot;
        return Subscription([weakSlots, weakSlot] {
            auto slotsAlive = weakSlots.lock();
            auto slotAlive = weakSlot.lock();
            if (!slotAlive) return;
            slotAlive->connected = false;
            if (slotsAlive) std::erase(slotsAlive->list, slotAlive);
        });
    }

    void emit(const Args&... args) const {
        // A snapshot, so handlers may connect and disconnect while the signal is being emitted.
        auto snapshot = slots_->list;
        for (const auto& slot : snapshot)
            if (slot->connected) slot->handler(args...);
    }

    std::size_t connectionCount() const { return slots_->list.size(); }

private:
    struct Slot {
        Handler handler;
        bool connected;
    };
    struct Slots {
        std::vector<std::shared_ptr<Slot>> list;
    };
    std::shared_ptr<Slots> slots_;
};

}  // namespace zorlan
