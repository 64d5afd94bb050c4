#pragma once

#include <concepts>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

namespace zorlan::WindowDiagnosticLog {

// Where the window platform's and the strip's diagnostic lines go: (category, message). Main thread only.
using Sink = std::function<void(const std::string& category, const std::string& message)>;

// The current sink; empty when none is installed, and lines are then dropped.
Sink sink();
// Replaces the sink; an empty one removes it. Takes effect for the next line.
void setSink(Sink sink);

// The sink the running application installs once: each line goes to the system log under the subsystem
// "com.zorlan.app" and the line's category, at the default level, the message unchanged.
Sink systemLogSink();

namespace detail {
bool hasSink();
void deliver(std::string_view category, std::string message);
}  // namespace detail

// Writes one line. The message is built only when a sink is installed, so a line costs one test otherwise.
template <typename MakeMessage>
requires std::invocable<MakeMessage&> && std::convertible_to<std::invoke_result_t<MakeMessage&>, std::string>
void note(std::string_view category, MakeMessage&& makeMessage) {
    if (!detail::hasSink()) return;
    detail::deliver(category, std::string(makeMessage()));
}

}  // namespace zorlan::WindowDiagnosticLog
