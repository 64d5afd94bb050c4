#include "Zorlan/Program/DeferredQuit.hpp"

#include <utility>

namespace zorlan {

void DeferredQuit::Pending::answer() {
    if (replied) return;
    replied = true;
    if (timer != 0 && MainExecutor::hasCurrent()) MainExecutor::current().cancel(timer);
    timer = 0;
    if (reply) std::exchange(reply, nullptr)(true);
}

// The pending request is answered also when putting back fails or is cancelled: the user asked to quit.
Task<void> DeferredQuit::putBackThenReply(std::shared_ptr<Pending> pending, std::function<Task<void>()> prepare) {
    try {
        if (prepare) {
            Task<void> putBack = prepare();
            co_await putBack;
        }
    } catch (...) {
    }
    pending->answer();
}

DeferredQuit::~DeferredQuit() = default;  // the task and the timer keep what they need; the reply still comes

DeferredQuit::Answer DeferredQuit::request(bool modesRunning, bool stripRunning,
                                           std::function<Task<void>()> prepare, std::function<void(bool)> reply) {
    if (!modesRunning || !stripRunning) return Answer::terminateNow;
    if (pending_) return Answer::terminateLater;
    pending_ = std::make_shared<Pending>();
    pending_->reply = std::move(reply);
    pending_->timer = MainExecutor::current().schedule(limit, [pending = pending_] {
        pending->timer = 0;
        pending->answer();
    });
    task_ = spawn(putBackThenReply(pending_, std::move(prepare)), "DeferredQuit");
    return Answer::terminateLater;
}

}  // namespace zorlan
