#pragma once

#include <functional>
#include <memory>

namespace zorlan {

// Runs its action once on the main executor's coming turn, however many times it was asked to in this one, so the
// changes of one turn give one run after all of them; never after it goes. Main thread only.
class TurnCoalescer {
public:
    explicit TurnCoalescer(std::function<void()> action);
    ~TurnCoalescer();
    TurnCoalescer(const TurnCoalescer&) = delete;
    TurnCoalescer& operator=(const TurnCoalescer&) = delete;

    // Runs the action on the coming turn, once for all requests made before it.
    void request();
    // Whether a run is queued for a coming turn.
    bool pending() const { return state_->pending; }
    // The action ran now of its own accord: a queued run has nothing left to do.
    void ran() { state_->pending = false; }

private:
    struct State {
        std::function<void()> action;
        bool pending = false;
    };

    std::shared_ptr<State> state_;
};

}  // namespace zorlan
