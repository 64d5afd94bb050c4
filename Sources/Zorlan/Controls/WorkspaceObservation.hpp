#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "ZorlanFoundation/Signal.hpp"

namespace zorlan {

class WorkspaceController;

// Watches everything a panel instance publishes for its side panel (its `publishedChanged`, which every published
// member the panel shows reports to, its `objectWillChange` and the saved-sets store's values it shows) and tells
// the view once per main-executor turn, after the changes of that turn: a view reads the panel again then, as a
// declarative view is re-evaluated. Nothing is told after the observation goes or once the panel has gone. Main
// thread only.
class WorkspaceObservation {
public:
    WorkspaceObservation(WorkspaceController& controller, std::function<void()> changed);
    ~WorkspaceObservation();
    WorkspaceObservation(const WorkspaceObservation&) = delete;
    WorkspaceObservation& operator=(const WorkspaceObservation&) = delete;

    // Whether a notice is queued for a coming turn.
    bool pending() const { return state_->pending; }

private:
    struct State {
        std::function<void()> changed;
        bool pending = false;
    };
    void schedule();

    std::shared_ptr<State> state_;
    std::vector<Subscription> subscriptions_;
};

}  // namespace zorlan
