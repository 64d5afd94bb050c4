#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "MacPlatform/FileChooser.hpp"

namespace mac {

// The open panel of the simulated Mac: every request is recorded, and the user's answers come from a script, one
// per request in order, each on a later turn of the main executor (as the real panel answers after present()
// returned). Once the script runs out the user cancels. A request can also stay open until the test answers it.
// Scripted paths are handed over as they are: the test answers for the user.
class SimulatedFileChooser final : public FileChooser {
public:
    void present(const FileChooserRequest& request, std::function<void(FileChooserAnswer)> completion) override;

    // The answer to the next request not answered by an earlier line of the script.
    SimulatedFileChooser& scriptAnswer(FileChooserAnswer answer);
    // The next request stays open until answerOpen() answers it.
    SimulatedFileChooser& scriptStaysOpen();

    // Every request, in order.
    std::vector<FileChooserRequest> requests() const;
    // The requests still open, oldest first.
    std::vector<FileChooserRequest> openRequests() const;
    // Answers the oldest open request, on a later turn of the main executor; false when none is open.
    bool answerOpen(FileChooserAnswer answer);

private:
    struct Open {
        FileChooserRequest request;
        std::function<void(FileChooserAnswer)> completion;
    };
    static void deliver(std::function<void(FileChooserAnswer)> completion, FileChooserAnswer answer);

    mutable std::mutex mutex_;
    std::vector<FileChooserRequest> requests_;
    std::deque<std::optional<FileChooserAnswer>> script_;  // none: the request stays open
    std::deque<Open> open_;
};

}  // namespace mac
