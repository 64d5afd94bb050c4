#pragma once

#include <functional>
#include <string>
#include <utility>

#include "ZorlanFoundation/Signal.hpp"

namespace zorlan {

// An observable value: views and controllers subscribe to it instead of polling. Every assignment is published, as
// the property wrappers the program was designed around do; use setIfChanged to skip equal values. A subscriber may
// destroy the value while it is being published: the remaining subscribers are then not called.
template <typename T>
class Published {
public:
    Published() = default;
    explicit Published(T value) : value_(std::move(value)) {}
    // `name` identifies the value in log lines (a subscriber that throws).
    Published(T value, std::string name) : value_(std::move(value)), changed_(std::move(name)) {}
    Published(const Published&) = delete;
    Published& operator=(const Published&) = delete;

    const T& get() const { return value_; }
    const T& operator*() const { return value_; }
    const T* operator->() const { return &value_; }

    void set(T value) {
        value_ = std::move(value);
        changed_.emit(value_);
    }
    Published& operator=(T value) {
        set(std::move(value));
        return *this;
    }
    // Returns whether the value changed (and was published).
    bool setIfChanged(T value) {
        if (value_ == value) return false;
        set(std::move(value));
        return true;
    }
    // Changes the value in place and publishes it once.
    template <typename Mutator>
    void modify(Mutator&& mutate) {
        mutate(value_);
        changed_.emit(value_);
    }

    // Calls `handler` with the current value now and with every value published after.
    [[nodiscard]] Subscription sink(std::function<void(const T&)> handler) const {
        handler(value_);
        return changed_.connect(std::move(handler));
    }
    // Calls `handler` with every value published from now on.
    [[nodiscard]] Subscription onChange(std::function<void(const T&)> handler) const {
        return changed_.connect(std::move(handler));
    }

private:
    T value_{};
    Signal<T> changed_;
};

}  // namespace zorlan
