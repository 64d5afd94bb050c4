#include "ZorlanModeContracts/WindowDiagnosticLog.hpp"

#include <memory>

#include "ZorlanFoundation/Logger.hpp"

namespace zorlan::WindowDiagnosticLog {

namespace {

// Held through a shared pointer so that a sink which replaces the sink while it runs is not destroyed under itself.
std::shared_ptr<const Sink> installedSink;

}  // namespace

Sink sink() {
    return installedSink ? *installedSink : Sink{};
}

void setSink(Sink sink) {
    installedSink = sink ? std::make_shared<const Sink>(std::move(sink)) : nullptr;
}

Sink systemLogSink() {
    return [](const std::string& category, const std::string& message) {
        Logger("com.zorlan.app", category).notice(message);
    };
}

namespace detail {

bool hasSink() {
    return installedSink != nullptr;
}

void deliver(std::string_view category, std::string message) {
    const auto current = installedSink;  // read at the moment of the call
    if (!current) return;
    (*current)(std::string(category), message);
}

}  // namespace detail

}  // namespace zorlan::WindowDiagnosticLog
