// Until the application exists, `zorlan` loads a simulated desktop from a scenario file and shows what the window
// platform sees of it: the desktops of each window and the window list, front to back.
#include <cstdio>
#include <iostream>
#include <string>
#include <string_view>

#include "MacPlatform/Simulated/ScenarioLoader.hpp"
#include "MacPlatform/Simulated/SimulatedMac.hpp"
#include "MacPlatform/System.hpp"
#include "ZorlanFoundation/AtomicFile.hpp"
#include "ZorlanFoundation/Localization.hpp"
#include "ZorlanSpaces/DesktopShim.hpp"
#include "ZorlanWindowPlatform/Panel/WindowCatalog.hpp"

namespace {

std::string describeSpaces(std::uint32_t windowID) {
    const auto spaces = zorlan::VRNWindowSpaces(windowID);
    if (!spaces) return "?";
    std::string text;
    for (const auto& space : *spaces) {
        if (!text.empty()) text += ",";
        if (const auto id = space.int64Value()) text += std::to_string(*id);
    }
    return text.empty() ? "-" : text;
}

}  // namespace

int main(int argc, char** argv) {
    std::string scenario;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--scenario" && i + 1 < argc) scenario = argv[++i];
    }
    zorlan::loadDefaultStringTable();
    std::cout << "Zorlan\nApplication Support: " << zorlan::applicationSupportDirectory().string() << "\n";
    if (scenario.empty()) {
        std::cout << "No scenario given (--scenario FILE); nothing to show.\n";
        return 0;
    }

    mac::SimulatedMac simulated;
    if (auto loaded = mac::loadScenarioFile(simulated, scenario); !loaded) {
        std::cerr << "zorlan: cannot load " << scenario << ": " << loaded.error().description() << "\n";
        return 1;
    }
    mac::ScopedSystem installed(simulated);

    std::cout << "Desktop functions: " << (zorlan::VRNSpacesAvailable() ? "available" : "unavailable") << "\n"
              << "Windows, front to back (number, owner pid, desktops, frame, title):\n";
    for (const auto& window : zorlan::WindowCatalog::windows(false)) {
        char frame[96];
        std::snprintf(frame, sizeof frame, "%.0f,%.0f %.0fx%.0f", window.frame.x, window.frame.y, window.frame.width,
                      window.frame.height);
        std::cout << "  " << window.id << "  " << window.pid << "  [" << describeSpaces(window.id) << "]  " << frame
                  << "  " << window.title << "\n";
    }
    return 0;
}
