#pragma once

#include <string_view>

namespace zorlan {

// Marks of the program's start-up, for the start-up benchmark: when the environment variable ZORLAN_STARTUP_TRACE
// names a file, each mark appends one line "NAME SECONDS" to it, SECONDS being the system's monotonic clock (the
// one every process on the machine shares), the first time that name is marked in this process. Without the variable
// nothing is written. A file that cannot be written is skipped without a word: tracing never changes what the program
// does. Any thread.
namespace StartupTrace {

inline constexpr const char* environmentVariable = "ZORLAN_STARTUP_TRACE";

void mark(std::string_view name);

// For tests: where the marks go from now on (empty: nowhere), with every name marked afresh.
void redirect(const char* path);

}  // namespace StartupTrace

}  // namespace zorlan
