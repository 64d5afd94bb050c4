#pragma once

#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "ZorlanFoundation/Task.hpp"

namespace zorlan {

// Runs one main-executor operation against a time limit and stops waiting when the limit passes first.
namespace RemoteOperationDeadline {

inline constexpr double longestLimit = 30;

// The limit held to 0 … 30 seconds; a negative limit or one that is not a number is 0.
inline double heldLimit(double seconds) {
    if (!(seconds > 0)) return 0;
    return seconds > longestLimit ? longestLimit : seconds;
}

namespace detail {

template <typename T>
struct Race {
    bool finished = false;
    AnyTask timer;
    AnyTask operation;
};

template <typename T>
Task<void> runOperation(std::function<Task<T>()> operation, std::shared_ptr<Race<T>> race,
                        Completion<std::optional<T>> done) {
    std::optional<T> value;
    try {
        auto running = operation();
        value = co_await std::move(running);
    } catch (const CancelledError&) {
        co_return;  // the limit passed first; its value goes nowhere
    } catch (...) {
        // An operation that fails has no value; the caller is told at once rather than at the limit.
    }
    if (race->finished) co_return;
    race->finished = true;
    race->timer.cancel();
    done(std::move(value));
}

template <typename T>
Task<void> runTimer(double limit, std::shared_ptr<Race<T>> race, Completion<std::optional<T>> done) {
    const bool slept = co_await sleepFor(limit);  // the main executor's timers run on the continuous clock
    if (!slept || race->finished) co_return;
    race->finished = true;
    race->operation.cancel();
    done(std::nullopt);
}

// Cancels both tasks when the caller moves on, whichever way: the loser of the race, or both when the caller
// itself was cancelled. The handles go too: each task holds the race, and a race holding their handles would keep
// both alive for good.
template <typename T>
struct RaceGuard {
    std::shared_ptr<Race<T>> race;
    ~RaceGuard() {
        race->timer.cancel();
        race->operation.cancel();
        race->timer = AnyTask();
        race->operation = AnyTask();
    }
};

}  // namespace detail

// The operation's value, or absent when the limit passes first. Then the operation is cancelled but not waited
// for: it ends at its next check for cancellation and its value is dropped. The caller is resumed exactly once.
template <typename T>
Task<std::optional<T>> run(double seconds, std::function<Task<T>()> operation) {
    const double limit = heldLimit(seconds);
    auto race = std::make_shared<detail::Race<T>>();
    const detail::RaceGuard<T> guard{race};
    auto start = [&](Completion<std::optional<T>> done) {
        race->operation = spawn(detail::runOperation<T>(std::move(operation), race, done), "RemoteOperationDeadline");
        race->timer = spawn(detail::runTimer<T>(limit, race, done), "RemoteOperationDeadline timer");
    };
    std::optional<T> value = co_await withCompletion<std::optional<T>>(start);
    co_return value;
}

}  // namespace RemoteOperationDeadline

}  // namespace zorlan
