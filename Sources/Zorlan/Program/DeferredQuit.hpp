#pragma once

#include <functional>
#include <memory>

#include "ZorlanFoundation/MainExecutor.hpp"
#include "ZorlanFoundation/Task.hpp"

namespace zorlan {

// The application's answer to a quit request while a strip session may still have windows out of place: quit at
// once when no strip runs; otherwise put the strip's windows back first and reply to the pending request when that
// is done, or after `limit` seconds of the continuous clock, whichever comes first (a strip that never finishes
// putting back must not keep the program from quitting). One deferred quit at a time: a request while one is under
// way answers "later" and starts nothing. Main thread only.
class DeferredQuit {
public:
    static constexpr double limit = 10;

    enum class Answer { terminateNow, terminateLater };

    DeferredQuit() = default;
    ~DeferredQuit();
    DeferredQuit(const DeferredQuit&) = delete;
    DeferredQuit& operator=(const DeferredQuit&) = delete;

    // `prepare` puts the strip back (the mode coordinator's `prepareToTerminate`); `reply` answers the pending quit
    // request, called at most once and always with true. Both are only used when the answer is `terminateLater`
    // and a new deferred quit starts.
    Answer request(bool modesRunning, bool stripRunning, std::function<Task<void>()> prepare,
                   std::function<void(bool)> reply);

    // A deferred quit has started (it is never cleared: the program is on its way out).
    bool started() const { return pending_ != nullptr; }
    // Its reply has been given.
    bool replied() const { return pending_ && pending_->replied; }

private:
    struct Pending {
        std::function<void(bool)> reply;
        bool replied = false;
        TimerId timer = 0;
        void answer();
    };
    static Task<void> putBackThenReply(std::shared_ptr<Pending> pending, std::function<Task<void>()> prepare);

    std::shared_ptr<Pending> pending_;
    AnyTask task_;
};

}  // namespace zorlan
