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

// A published value that also reports each of its publications to its owner's change notice, before its own
// subscribers hear of it, so an observer of the owner as a whole follows every such value without naming them. The
// notice is a constructor argument so that such a value cannot be declared without one; it must outlive the value
// (declared before it in the same owner).
template <typename T>
class ReportingPublished : public Published<T> {
public:
    explicit ReportingPublished(const Signal<>& notice, T value = T{})
        : Published<T>(std::move(value)), report_(this->onChange([&notice](const T&) { notice.emit(); })) {}
    using Published<T>::operator=;

private:
    // The first connection, so the notice is told even when a later subscriber destroys the value.
    Subscription report_;
};

}  // namespace zorlan
