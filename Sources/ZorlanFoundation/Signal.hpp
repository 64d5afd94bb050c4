#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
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

namespace detail {
// Logs an exception that escaped a handler of the named signal (category "Signal").
void reportHandlerException(const std::string& signalName, const std::exception_ptr& error);
}  // namespace detail

// A list of handlers called in the order they connected.
//
// A handler may connect and disconnect handlers, and may even destroy the signal (or the value that owns it): the
// emission then stops and touches nothing of it again. An exception escaping a handler is logged with the signal's
// name and goes no further; the remaining handlers still run.
template <typename... Args>
class Signal {
public:
    using Handler = std::function<void(const Args&...)>;

    Signal() : slots_(std::make_shared<Slots>()) {}
    // `name` identifies the signal in log lines.
    explicit Signal(std::string name) : slots_(std::make_shared<Slots>()) { slots_->name = std::move(name); }
    Signal(const Signal&) = delete;
    Signal& operator=(const Signal&) = delete;
    ~Signal() { slots_->alive = false; }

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

    // The arguments must not live in what a handler may destroy unless they are the signal's own values (as a
    // Published value's are): the emission stops as soon as the signal is gone.
    void emit(const Args&... args) const {
        // The list is shared, so it outlives the signal being destroyed by a handler; the snapshot lets handlers
        // connect and disconnect while the signal is being emitted.
        const auto slots = slots_;
        const auto snapshot = slots->list;
        for (const auto& slot : snapshot) {
            if (!slots->alive) return;
            if (!slot->connected) continue;
            try {
                slot->handler(args...);
            } catch (...) {
                detail::reportHandlerException(slots->name, std::current_exception());
            }
        }
    }

    std::size_t connectionCount() const { return slots_->list.size(); }

private:
    struct Slot {
        Handler handler;
        bool connected;
    };
    struct Slots {
        std::vector<std::shared_ptr<Slot>> list;
        std::string name;
        bool alive = true;
    };
    std::shared_ptr<Slots> slots_;
};

}  // namespace zorlan
