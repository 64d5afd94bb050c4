#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace mac {

// How a child process ended: it exited with a status, or a signal it did not handle ended it.
struct ProcessTermination {
    enum class Reason { exit, uncaughtSignal };
    Reason reason = Reason::exit;
    int status = 0;  // the exit status, or the number of the signal

    bool succeeded() const { return reason == Reason::exit && status == 0; }
    friend bool operator==(const ProcessTermination&, const ProcessTermination&) = default;
};

// A child process started by the launcher (NSTask once launched).
class ChildProcess {
public:
    virtual ~ChildProcess() = default;
    virtual std::int32_t processIdentifier() const = 0;
    // Asks the process to end (SIGTERM); nothing once it has ended. Its termination handler still runs, once.
    virtual void terminate() = 0;
    virtual bool isRunning() const = 0;
};

using ChildProcessRef = std::shared_ptr<ChildProcess>;
using TerminationHandler = std::function<void(ProcessTermination)>;

// Starts command-line tools (NSTask): the executable is run directly with `arguments` as its argument list, so
// no shell reads them and a path with blanks or quotes stays one argument. Standard output and standard error go
// to the null device; standard input is inherited.
class ProcessLauncher {
public:
    virtual ~ProcessLauncher() = default;

    // Starts the tool. `onTermination` runs exactly once when it ends, on a thread of the launcher's choosing; it
    // never runs when the start fails, which answers the system's error number.
    virtual std::expected<ChildProcessRef, int> launch(const std::string& executable,
                                                       const std::vector<std::string>& arguments,
                                                       TerminationHandler onTermination) = 0;
};

// Real child processes through posix_spawn. The wait for each child's end runs on the background executor, so a
// child that never ends holds one of its threads until it is terminated.
class PosixProcessLauncher final : public ProcessLauncher {
public:
    std::expected<ChildProcessRef, int> launch(const std::string& executable, const std::vector<std::string>& arguments,
                                               TerminationHandler onTermination) override;
};

}  // namespace mac
