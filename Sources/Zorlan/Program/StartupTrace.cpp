/*
 * Appends a line with the monotonic time to a trace file the first time each name is marked. The
 * path is read from the environment at the first mark unless redirect has set it before; an empty
 * path turns tracing off. Both functions work on one state under its mutex.
 */
#include "Zorlan/Program/StartupTrace.hpp"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <optional>
#include <set>
#include <string>

namespace zorlan::StartupTrace {

namespace {

struct TraceState {
    std::mutex mutex;
    std::optional<std::string> path;  // none: not read from the environment yet
    std::set<std::string, std::less<>> marked;
};

TraceState& traceState() {
    static TraceState state;
    return state;
}

}  // namespace

void mark(std::string_view name) {
    // Taken before the lock, so waiting for another thread does not shift the time.
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    auto& state = traceState();
    const std::lock_guard lock(state.mutex);
    if (!state.path) {
        const char* value = std::getenv(environmentVariable);
        state.path = value ? value : "";
    }
    if (state.path->empty() || state.marked.contains(name)) return;
    // Noted before the file is opened, so a failed open is not tried again for this name.
    state.marked.emplace(name);
    if (std::FILE* file = std::fopen(state.path->c_str(), "a")) {
        std::fprintf(file, "%.*s %lld.%09ld\n", static_cast<int>(name.size()), name.data(),
                     static_cast<long long>(now.tv_sec), static_cast<long>(now.tv_nsec));
        std::fclose(file);
    }
}

void redirect(const char* path) {
    auto& state = traceState();
    const std::lock_guard lock(state.mutex);
    state.path = path ? path : "";
    // Lets each name be written once more, to the new path.
    state.marked.clear();
}

}  // namespace zorlan::StartupTrace
