#include "MacPlatform/ProcessLauncher.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <mutex>

#include "ZorlanFoundation/BackgroundExecutor.hpp"

extern char** environ;

namespace mac {

namespace {

class PosixChildProcess final : public ChildProcess {
public:
    explicit PosixChildProcess(pid_t pid) : pid_(pid) {}

    std::int32_t processIdentifier() const override { return pid_; }

    void terminate() override {
        std::lock_guard lock(mutex_);
        // Once the child is reaped its process id may belong to somebody else: never signal it then.
        if (!reaped_) ::kill(pid_, SIGTERM);
    }

    bool isRunning() const override {
        std::lock_guard lock(mutex_);
        return !ended_;
    }

    // Blocks until the child ends, then reaps it. The end is first observed without reaping, so `terminate` can
    // never race a reaped (and perhaps reused) process id.
    ProcessTermination waitForEnd() {
        siginfo_t info{};
        for (;;) {
            if (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT) == 0) break;
            if (errno != EINTR) break;
        }
        std::lock_guard lock(mutex_);
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        reaped_ = true;
        ended_ = true;
        if (WIFSIGNALED(status)) return {ProcessTermination::Reason::uncaughtSignal, WTERMSIG(status)};
        return {ProcessTermination::Reason::exit, WIFEXITED(status) ? WEXITSTATUS(status) : 0};
    }

private:
    const pid_t pid_;
    mutable std::mutex mutex_;
    bool reaped_ = false;
    bool ended_ = false;
};

// Owns the spawn attributes for one call.
struct SpawnActions {
    posix_spawn_file_actions_t actions{};
    bool ready = false;
    SpawnActions() { ready = posix_spawn_file_actions_init(&actions) == 0; }
    ~SpawnActions() {
        if (ready) posix_spawn_file_actions_destroy(&actions);
    }
    SpawnActions(const SpawnActions&) = delete;
    SpawnActions& operator=(const SpawnActions&) = delete;
};

}  // namespace

std::expected<ChildProcessRef, int> PosixProcessLauncher::launch(const std::string& executable,
                                                                 const std::vector<std::string>& arguments,
                                                                 TerminationHandler onTermination) {
    SpawnActions spawn;
    if (!spawn.ready) return std::unexpected(ENOMEM);
    for (int descriptor : {STDOUT_FILENO, STDERR_FILENO}) {
        const int failed = posix_spawn_file_actions_addopen(&spawn.actions, descriptor, "/dev/null", O_WRONLY, 0);
        if (failed != 0) return std::unexpected(failed);
    }
    std::vector<std::string> argv0{executable};
    argv0.insert(argv0.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& argument : argv0) argv.push_back(argument.data());
    argv.push_back(nullptr);

    pid_t pid = 0;
    // posix_spawn, not posix_spawnp: the executable is a path, never looked up on PATH.
    const int failed = ::posix_spawn(&pid, executable.c_str(), &spawn.actions, nullptr, argv.data(), environ);
    if (failed != 0) return std::unexpected(failed);

    auto child = std::make_shared<PosixChildProcess>(pid);
    zorlan::BackgroundExecutor::current().submit([child, handler = std::move(onTermination)] {
        const ProcessTermination termination = child->waitForEnd();
        if (handler) handler(termination);
    });
    return child;
}

}  // namespace mac
