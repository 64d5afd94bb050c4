#pragma once

#include <QCoreApplication>
#include <QEventLoop>

#include <chrono>
#include <functional>

#include "ZorlanFoundation/MainExecutor.hpp"

namespace zorlan::testing {

// Runs Qt's events and the manual executor's due work together until `done` holds or `seconds` of real time
// have passed; returns whether `done` held. The default is generous: a wait that holds returns at once, and a
// sanitized build on a loaded two-core machine can take seconds over a local socket or a child process.
inline bool pumpUntil(ManualExecutor& executor, const std::function<bool()>& done, double seconds = 20) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (true) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        executor.runUntilIdle();
        if (done()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
    }
}

inline void pumpFor(ManualExecutor& executor, double seconds) {
    pumpUntil(executor, [] { return false; }, seconds);
}

}  // namespace zorlan::testing
