#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "ZorlanFoundation/Signal.hpp"
#include "ZorlanFoundation/TurnCoalescer.hpp"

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
    bool pending() const { return notice_.pending(); }

private:
    TurnCoalescer notice_;
    std::vector<Subscription> subscriptions_;  // let go before the notice
};

}  // namespace zorlan
