/*
 * Plays the user at an open panel. present() records the request, takes the next line of the
 * script and either delivers an answer or parks the request until answerOpen() is called; script
 * and parked requests are both first in, first out. Both routes end in deliver(), which goes
 * through the main executor when there is one. SimulatedMac prefers an installed chooser and falls
 * back to this one, made on first use.
 */
#include "MacPlatform/Simulated/SimulatedFileChooser.hpp"

#include "MacPlatform/Simulated/SimulatedMac.hpp"
#include "ZorlanFoundation/MainExecutor.hpp"

namespace mac {

void SimulatedFileChooser::present(const FileChooserRequest& request,
                                   std::function<void(FileChooserAnswer)> completion) {
    // One optional carries three cases: an empty script leaves the cancelled answer, a scripted
    // answer replaces it, and a scripted nullopt empties it, so the request is parked.
    std::optional<FileChooserAnswer> answer = FileChooserAnswer::cancelled();
    {
        std::lock_guard lock(mutex_);
        requests_.push_back(request);
        if (!script_.empty()) {
            answer = std::move(script_.front());
            script_.pop_front();
        }
        if (!answer) {
            open_.push_back({request, std::move(completion)});
            return;
        }
    }
    // Delivery waits until the lock is released: without an executor the completion runs right
    // here, and one that calls present() again would deadlock on the non-recursive mutex.
    deliver(std::move(completion), std::move(*answer));
}

SimulatedFileChooser& SimulatedFileChooser::scriptAnswer(FileChooserAnswer answer) {
    std::lock_guard lock(mutex_);
    script_.push_back(std::move(answer));
    return *this;
}

SimulatedFileChooser& SimulatedFileChooser::scriptStaysOpen() {
    std::lock_guard lock(mutex_);
    script_.push_back(std::nullopt);
    return *this;
}

std::vector<FileChooserRequest> SimulatedFileChooser::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::vector<FileChooserRequest> SimulatedFileChooser::openRequests() const {
    std::lock_guard lock(mutex_);
    std::vector<FileChooserRequest> result;
    for (const auto& open : open_) result.push_back(open.request);
    return result;
}

bool SimulatedFileChooser::answerOpen(FileChooserAnswer answer) {
    std::function<void(FileChooserAnswer)> completion;
    {
        std::lock_guard lock(mutex_);
        if (open_.empty()) return false;
        // The entry leaves the queue before its completion can run, so a request is answered at
        // most once, even if the completion calls answerOpen() itself.
        completion = std::move(open_.front().completion);
        open_.pop_front();
    }
    deliver(std::move(completion), std::move(answer));
    return true;
}

void SimulatedFileChooser::deliver(std::function<void(FileChooserAnswer)> completion, FileChooserAnswer answer) {
    if (!completion) return;
    auto answerLater = [completion = std::move(completion), answer = std::move(answer)] { completion(answer); };
    // Without a current executor the completion runs before present() or answerOpen() returns.
    if (zorlan::MainExecutor::hasCurrent())
        zorlan::MainExecutor::current().post(std::move(answerLater));
    else
        answerLater();
}

// ---- SimulatedMac's accessors ----

FileChooser& SimulatedMac::fileChooser() {
    {
        // The lock ends with this block because simulatedFileChooser() takes the same mutex.
        std::lock_guard lock(mutex_);
        if (installedFileChooser_) return *installedFileChooser_;
    }
    return simulatedFileChooser();
}

void SimulatedMac::setFileChooser(std::shared_ptr<FileChooser> chooser) {
    std::lock_guard lock(mutex_);
    installedFileChooser_ = std::move(chooser);
}

SimulatedFileChooser& SimulatedMac::simulatedFileChooser() {
    std::lock_guard lock(mutex_);
    if (!fileChooser_) fileChooser_ = std::make_shared<SimulatedFileChooser>();
    return *fileChooser_;
}

}  // namespace mac
