#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "WorkspaceControllerFixture.hpp"

namespace zorlan {

// One instance on display 1's desktop 101 (panel at the right edge, work area 0…1224 × 900) with Word windows a test
// adds; `start` lets the first passes make them cards and lay them out.
class DocumentWindowsWorld : public PanelWorld {
public:
    static constexpr std::int32_t word = 10, excel = 11;
    std::shared_ptr<WorkspaceController> instance;
    // Runs once, the next time the instance reads the document windows.
    std::function<void()> duringReading;

    DocumentWindowsWorld() {
        sim.addApplication(word, "com.microsoft.Word", "Microsoft Word");
        sim.addApplication(excel, "com.microsoft.Excel", "Microsoft Excel");
    }

    std::uint32_t window(std::uint32_t number, std::string title, std::int32_t pid = word) {
        mac::SimWindow window;
        window.number = number;
        window.ownerPID = pid;
        window.spaces = {101};
        window.title = std::move(title);
        window.frame = {0, 0, 1224, 900};
        sim.addWindow(window);
        return number;
    }
    void start(int columns = 1) {
        auto sources = collaborators();
        sources.office.activeProviders = [this] {
            if (auto once = std::exchange(duringReading, nullptr)) once();
            return OfficeDocumentProvider::supported();
        };
        instance = WorkspaceController::make(2, defaults, owner, true, sources, environment());
        instance->windowColumnCount = columns;
        instance->start(nullptr, std::nullopt);
        executor.runUntilIdle();
        executor.advance(3.0);
    }
    std::uint64_t idOf(std::uint32_t number) const { return cardIDOf(*instance, number); }
    // Lets passes run until none is pending, so a test sees only what it caused.
    void settle() {
        for (int turn = 0; turn < 20 && instance->refreshPending; ++turn) executor.advance(0.5);
        ASSERT_FALSE(instance->refreshPending);
    }
    // The windows raised from now on.
    std::vector<std::uint32_t> raisedSince(std::size_t before) const {
        const auto all = const_cast<mac::SimulatedMac&>(sim).raisedWindows();
        return {all.begin() + static_cast<std::ptrdiff_t>(before), all.end()};
    }
};

}  // namespace zorlan
