#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "MacPlatform/Simulated/SimulatedMac.hpp"
#include "RecordingAccessibility.hpp"
#include "ZorlanFoundation/FileUrl.hpp"
#include "ZorlanFoundation/MainExecutor.hpp"
#include "ZorlanModeContracts/NativeProcessIdentity.hpp"
#include "ZorlanModeContracts/WindowDiagnosticLog.hpp"
#include "ZorlanWindowPlatform/Strip/MacWindowBackend.hpp"
#include "ZorlanWindowPlatform/Strip/PlatformProcessInfo.hpp"

namespace zorlan {

// Display 1 (primary, 1440×900) shows user desktop 101 and has 102 and a full-screen space 104; display 2 shows
// 201. TextEdit (pid 42) has standard window 7 on 101 and window 8 on 201 (both shown, so TextEdit lists both).
// Log lines are captured.
class BackendWorld {
public:
    ManualExecutor executor;
    mac::SimulatedMac sim;
    RecordingSystem system{sim};
    mac::ScopedSystem installed{system};
    NativeProcessIdentity::ScopedProcessInfoQuery processes{platformProcessInfoQuery()};
    std::vector<std::string> logLines;
    MacWindowBackend backend;

    static constexpr std::int32_t textEdit = 42;
    static constexpr double textEditStart = 1'700'000'000;

    BackendWorld() {
        sim.addDisplay(1, {0, 0, 1440, 900}).addSpace(101).addSpace(102).addFullScreenSpace(104);
        sim.addDisplay(2, {1440, 0, 1920, 1080}).addSpace(201);
        sim.addApplication(textEdit, "com.apple.TextEdit", "TextEdit");
        sim.addWindow(7, textEdit, {101}).addWindow(8, textEdit, {201});
        sim.window(8).frame = {1540, 100, 800, 600};
        WindowDiagnosticLog::setSink([this](const std::string& category, const std::string& message) {
            logLines.push_back(category + " " + message);
        });
    }
    ~BackendWorld() { WindowDiagnosticLog::setSink(nullptr); }
    BackendWorld(const BackendWorld&) = delete;
    BackendWorld& operator=(const BackendWorld&) = delete;

    std::vector<std::string>& calls() { return system.front().calls; }

    static FileUrl bundle(const std::string& name) { return *FileUrl::parse("file:///Applications/" + name + ".app/"); }

    std::expected<std::vector<NativeWindowSnapshot>, WindowDiscoveryError> discover(
        std::int32_t pid = textEdit, WindowDiscoveryGeometry geometry = WindowDiscoveryGeometry::current,
        std::optional<double> start = std::nullopt, const std::string& name = "TextEdit") {
        return backend.discover(pid, bundle(name), geometry, start);
    }

    // The snapshot of window `number` in a discovery's answer; fails the test when it is not there.
    static NativeWindowSnapshot snapshotOf(const std::vector<NativeWindowSnapshot>& snapshots, std::uint32_t number) {
        const auto it = std::find_if(snapshots.begin(), snapshots.end(),
                                     [&](const auto& s) { return s.identity.windowID == number; });
        if (it == snapshots.end()) {
            ADD_FAILURE() << "window " << number << " was not answered";
            return {};
        }
        return *it;
    }

    // Discovers TextEdit and answers the identity of window `number`.
    NativeWindowIdentity registeredIdentity(std::uint32_t number) {
        const auto found = discover();
        if (!found) {
            ADD_FAILURE() << "discovery failed: " << toString(found.error());
            return {};
        }
        return snapshotOf(*found, number).identity;
    }

    // Replaces one key of window `number`'s window-list row (or removes it with no value).
    void editRow(std::uint32_t number, std::string key, std::optional<mac::Value> value) {
        sim.editWindowList([number, key, value](mac::Value& list) {
            for (mac::Value& row : *list.asArray()) {
                mac::Dictionary& dictionary = *row.asDictionary();
                if (dictionary.find(mac::kCGWindowNumber)->uint32Value() != number) continue;
                if (value)
                    dictionary.set(key, *value);
                else
                    dictionary.remove(key);
            }
        });
    }
};

class MacWindowBackendTest : public ::testing::Test, public BackendWorld {};

}  // namespace zorlan
