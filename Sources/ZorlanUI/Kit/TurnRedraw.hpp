#pragma once

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "ZorlanFoundation/Signal.hpp"
#include "ZorlanFoundation/TurnCoalescer.hpp"

namespace zorlan::ui {

// Follows sources (published values, signals) and redraws its view once on the main executor's coming turn after
// any of them changed, however many changed in this turn: the view then reads them all again, as the panel's root
// view does. On the main executor rather than Qt's queue, so the program and a test on the manual executor see the
// same order. Nothing is redrawn after it goes. Main thread only.
class TurnRedraw {
public:
    explicit TurnRedraw(std::function<void()> redraw);
    ~TurnRedraw();
    TurnRedraw(const TurnRedraw&) = delete;
    TurnRedraw& operator=(const TurnRedraw&) = delete;

    // Redraws on every change of `source` (anything with `onChange`, or a signal), until this goes.
    template <typename Source>
    void follow(const Source& source) {
        if constexpr (requires { source.onChange([](const auto&) {}); })
            subscriptions_.push_back(source.onChange([this](const auto&) { request(); }));
        else
            subscriptions_.push_back(source.connect([this](const auto&...) { request(); }));
    }
    // Keeps subscriptions made elsewhere (whose handlers call request()) for as long as this lives.
    void keep(Subscription subscription) { subscriptions_.push_back(std::move(subscription)); }
    void keep(std::vector<Subscription> subscriptions);
    // Drops every source followed so far.
    void unfollow() { subscriptions_.clear(); }

    // Redraws on the coming turn, once for all requests made before it.
    void request() { coalescer_.request(); }
    // Whether a redraw is queued for a coming turn.
    bool pending() const { return coalescer_.pending(); }
    // The view drew now of its own accord: a queued redraw has nothing left to do.
    void drawn() { coalescer_.ran(); }

private:
    TurnCoalescer coalescer_;
    std::vector<Subscription> subscriptions_;  // let go before the coalescer
};

}  // namespace zorlan::ui
