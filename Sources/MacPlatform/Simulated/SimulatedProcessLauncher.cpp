/*
 * Pretends to run command-line tools: launch looks the executable up among the scripted ones,
 * records the start and sets a timer for its exit. The timer and Child::terminate both lead to
 * end, which marks the run finished and calls the caller's termination handler. A run is known by
 * its index, which is the same in runs_ and handlers_, so entries are added to both together and
 * never removed.
 */
#include "MacPlatform/Simulated/SimulatedProcessLauncher.hpp"

#include <cerrno>
#include <csignal>

#include "MacPlatform/Simulated/SimulatedMac.hpp"
#include "ZorlanFoundation/MainExecutor.hpp"

namespace mac {

class SimulatedProcessLauncher::Child final : public ChildProcess {
public:
    Child(std::weak_ptr<SimulatedProcessLauncher*> launcher, std::size_t run, std::int32_t pid)
        : launcher_(std::move(launcher)), run_(run), pid_(pid) {}

    std::int32_t processIdentifier() const override { return pid_; }

    void terminate() override {
        auto launcher = launcher_.lock();
        if (!launcher) return;
        {
            std::lock_guard lock((*launcher)->mutex_);
            // end looks at the flag again, since the tool can exit between this check and the
            // posted task.
            if (!(*launcher)->runs_.at(run_).running) return;
        }
        // The task gets copies instead of this, so the Child may be released before the task runs.
        std::weak_ptr<SimulatedProcessLauncher*> weak = launcher_;
        const std::size_t run = run_;
        zorlan::MainExecutor::current().post([weak, run] {
            if (auto held = weak.lock()) (*held)->end(run, {ProcessTermination::Reason::uncaughtSignal, SIGTERM}, true);
        });
    }

    bool isRunning() const override {
        auto launcher = launcher_.lock();
        if (!launcher) return false;
        std::lock_guard lock((*launcher)->mutex_);
        return (*launcher)->runs_.at(run_).running;
    }

private:
    std::weak_ptr<SimulatedProcessLauncher*> launcher_;
    std::size_t run_;
    std::int32_t pid_;
};

// Failed starts return before a pid is taken or a run recorded: two good starts with a failed one
// between them get pids 30000 and 30001 and runs 0 and 1.
std::expected<ChildProcessRef, int> SimulatedProcessLauncher::launch(const std::string& executable,
                                                                     const std::vector<std::string>& arguments,
                                                                     TerminationHandler onTermination) {
    SimTool tool;
    std::size_t run = 0;
    std::int32_t pid = 0;
    {
        std::lock_guard lock(mutex_);
        auto found = tools_.find(executable);
        if (found == tools_.end()) return std::unexpected(ENOENT);
        tool = found->second;
        if (tool.startError) return std::unexpected(*tool.startError);
        pid = nextPID_++;
        run = runs_.size();
        runs_.push_back(SimToolRun{executable, arguments, pid, false, true});
        handlers_.push_back(std::move(onTermination));
    }
    if (!tool.neverExits) {
        std::weak_ptr<SimulatedProcessLauncher*> weak = life_;
        // The exit status is copied now, so scripting the same path again leaves tools already
        // started as they were.
        zorlan::MainExecutor::current().schedule(tool.runSeconds, [weak, run, status = tool.exitStatus] {
            if (auto held = weak.lock()) (*held)->end(run, {ProcessTermination::Reason::exit, status}, false);
        });
    }
    return std::make_shared<Child>(life_, run, pid);
}

void SimulatedProcessLauncher::end(std::size_t run, ProcessTermination termination, bool terminated) {
    TerminationHandler handler;
    {
        std::lock_guard lock(mutex_);
        // This reference holds only under the lock, as a launch may grow runs_ and move its
        // elements.
        SimToolRun& record = runs_.at(run);
        if (!record.running) return;  // the end is delivered once
        record.running = false;
        record.terminated = terminated;
        handler = std::move(handlers_.at(run));
    }
    // Called with the lock released: the handler may start another tool or ask for runs(), and one
    // thread cannot take the mutex twice.
    if (handler) handler(termination);
}

SimulatedProcessLauncher& SimulatedProcessLauncher::addTool(const std::string& executable, SimTool tool) {
    std::lock_guard lock(mutex_);
    tools_[executable] = tool;
    return *this;
}

std::vector<SimToolRun> SimulatedProcessLauncher::runs() const {
    std::lock_guard lock(mutex_);
    return runs_;
}

std::size_t SimulatedProcessLauncher::runningCount() const {
    std::lock_guard lock(mutex_);
    std::size_t count = 0;
    for (const SimToolRun& run : runs_) count += run.running ? 1 : 0;
    return count;
}

// ---- SimulatedMac's accessors ----

ProcessLauncher& SimulatedMac::processLauncher() {
    return simulatedProcessLauncher();
}

SimulatedProcessLauncher& SimulatedMac::simulatedProcessLauncher() {
    std::lock_guard lock(mutex_);
    // Made on first use, under the lock so that two threads cannot each make one.
    if (!processLauncher_) processLauncher_ = std::make_shared<SimulatedProcessLauncher>();
    return *processLauncher_;
}

}  // namespace mac
