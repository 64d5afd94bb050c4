#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "MacPlatform/ProcessLauncher.hpp"

namespace mac {

// How a scripted tool of the simulated Mac behaves when started.
struct SimTool {
    int exitStatus = 0;
    double runSeconds = 0;          // it exits this long (main-executor time) after its start
    bool neverExits = false;        // it runs until terminated
    std::optional<int> startError;  // the start fails with this error number
};

// One start of a tool, as the launcher was asked for it.
struct SimToolRun {
    std::string executable;
    std::vector<std::string> arguments;
    std::int32_t pid = 0;
    bool terminated = false;  // terminate() reached it while it ran
    bool running = true;

    friend bool operator==(const SimToolRun&, const SimToolRun&) = default;
};

// Command-line tools of the simulated Mac, scripted by executable path; an executable nobody scripted does not
// exist (the start fails with ENOENT). Output goes nowhere. A tool's exit and the end of a terminated tool are
// delivered on the main executor (the exit after its run time, a termination on the next turn, as SIGTERM).
class SimulatedProcessLauncher final : public ProcessLauncher {
public:
    std::expected<ChildProcessRef, int> launch(const std::string& executable, const std::vector<std::string>& arguments,
                                               TerminationHandler onTermination) override;

    // ---- Scripting ----
    SimulatedProcessLauncher& addTool(const std::string& executable, SimTool tool);

    // ---- Looking ----
    std::vector<SimToolRun> runs() const;
    std::size_t runningCount() const;

private:
    class Child;
    void end(std::size_t run, ProcessTermination termination, bool terminated);

    mutable std::mutex mutex_;
    std::map<std::string, SimTool> tools_;
    std::vector<SimToolRun> runs_;
    std::vector<TerminationHandler> handlers_;  // by run
    std::int32_t nextPID_ = 30'000;
    // Timers and children hold this weakly: nothing reaches a launcher that went.
    std::shared_ptr<SimulatedProcessLauncher*> life_ = std::make_shared<SimulatedProcessLauncher*>(this);
};

}  // namespace mac
