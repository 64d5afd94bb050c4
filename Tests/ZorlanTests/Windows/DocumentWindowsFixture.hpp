#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "MacPlatform/Simulated/SimulatedMac.hpp"
#include "Zorlan/Windows/ApplicationWindowDiscovery.hpp"
#include "Zorlan/Windows/KnownDocumentWindows.hpp"
#include "Zorlan/Windows/OfficeWindowService.hpp"
#include "Zorlan/Windows/SublimeTabBridge.hpp"
#include "ZorlanFoundation/BackgroundExecutor.hpp"
#include "ZorlanFoundation/Clock.hpp"
#include "ZorlanFoundation/Logger.hpp"
#include "ZorlanFoundation/MainExecutor.hpp"

namespace zorlan {

// The editor bridge as the window reader sees it: a snapshot the plug-in wrote, accepted by the bridge's rules
// (switched on, version 1, the asked-for process, written less than 3 s before or after now).
class FakeSublimeBridge final : public SublimeTabBridge {
public:
    bool enabled = true;
    std::optional<SublimeSnapshot> written;

    std::optional<SublimeSnapshot> snapshot(std::int32_t pid) override {
        if (!enabled || !written) return std::nullopt;
        if (written->version != 1 || written->pid != pid) return std::nullopt;
        if (std::abs(Clock::current().wallClock() - written->timestamp) >= 3.0) return std::nullopt;
        return written;
    }
};

// One display with user desktops 101 (current) and 102 and the full-screen space 104. Word (pid 10), Excel
// (pid 20), Preview (pid 30) and Sublime Text (pid 40) run; TextEdit (pid 50) too. Tests add the windows they need.
class DocumentWindowsTest : public ::testing::Test {
public:
    ManualExecutor executor;
    InlineBackgroundExecutor background;
    ScopedBackgroundExecutor installedBackground{background};
    mac::SimulatedMac sim;
    mac::ScopedSystem installed{sim};
    FakeSublimeBridge editor;
    ApplicationWindowDiscovery discovery{ApplicationWindowDiscovery::Sources{
        .activeProviders = [] { return OfficeDocumentProvider::supported(); },
        .rules = [] { return ApplicationGroupRules{}; },
    }};
    KnownDocumentWindows knownWindows;
    OfficeWindowService::Sources sources{
        .activeProviders = [] { return OfficeDocumentProvider::supported(); },
        .discovery = &discovery,
        .bridge = &editor,
        .knownWindows = &knownWindows,
    };

    DocumentWindowsTest() {
        sim.addDisplay(1, {0, 0, 1440, 900}).addSpace(101).addSpace(102).addFullScreenSpace(104);
        sim.addApplication(10, "com.microsoft.Word", "Microsoft Word");
        sim.addApplication(20, "com.microsoft.Excel", "Microsoft Excel");
        sim.addApplication(30, "com.apple.Preview", "Preview");
        sim.addApplication(40, "com.sublimetext.4", "Sublime Text");
        sim.addApplication(50, "com.apple.TextEdit", "TextEdit");
    }

    // A document window showing `path` (none: no "AXDocument"), on the given desktops.
    mac::SimWindow& addDocument(std::uint32_t number, std::int32_t pid, std::string title,
                                std::optional<std::string> path, std::vector<std::uint64_t> spaces = {101}) {
        mac::SimWindow window;
        window.number = number;
        window.ownerPID = pid;
        window.title = std::move(title);
        window.spaces = std::move(spaces);
        if (path) window.document = mac::Value(mac::Url{"file://" + *path});
        sim.addWindow(std::move(window));
        return sim.window(number);
    }

    // A record as a full read would make it, read now.
    AXWindowRecord recordOf(OfficeWindowService& service, std::uint32_t number, std::int32_t pid,
                            std::vector<OfficeKind> kinds) {
        const WindowLookup lookup = service.record(number, pid, kinds);
        EXPECT_EQ(lookup.outcome, WindowLookup::Case::found);
        return lookup.record.value_or(AXWindowRecord{});
    }

    static std::vector<std::string> titles(const std::vector<AXWindowRecord>& records) {
        std::vector<std::string> result;
        for (const AXWindowRecord& record : records) result.push_back(record.title);
        return result;
    }
};

}  // namespace zorlan
