#include "Zorlan/Program/CommandLine.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#include "MacPlatform/Simulated/ScenarioLoader.hpp"
#include "MacPlatform/Simulated/SimulatedMac.hpp"
#include "MacPlatform/System.hpp"
#include "Zorlan/Program/DesktopReport.hpp"
#include "ZorlanFoundation/AtomicFile.hpp"

namespace zorlan {

namespace {

constexpr std::string_view usage =
    "Usage: zorlan [--scenario FILE]\n"
    "       zorlan --print [--scenario FILE]\n"
    "       zorlan --help\n"
    "\n"
    "Opens the stand-in desktop: the simulated Mac of a scenario drawn in a window (the demo scenario without\n"
    "--scenario), where windows are dragged, raised, minimised and closed and desktops switched as on a Mac. It needs\n"
    "a display; without one, run it on a virtual display (xvfb-run -a zorlan), or on Qt's VNC platform\n"
    "(QT_QPA_PLATFORM=vnc zorlan) and look at it with a VNC viewer on port 5900.\n"
    "\n"
    "With --print it shows instead what the window platform sees of the scenario: the displays and their desktops,\n"
    "and every window, front to back.\n"
    "\n"
    "Options:\n"
    "  --scenario FILE   the scenario to load (JSON; see Resources/Scenarios/demo.json)\n"
    "  --print           print what the window platform sees and exit\n"
    "  -h, --help        print this help and exit\n";

// Scenario files are far smaller; reading stops one byte past this so the loader still sees an oversized file.
constexpr std::size_t readLimit = 4 * 1024 * 1024;

// The file's text, or the system's reason it cannot be read.
std::expected<std::string, std::string> readText(const std::string& path) {
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!file) return std::unexpected(std::string(std::strerror(errno)));
    std::string text(readLimit + 1, '\0');
    const std::size_t count = std::fread(text.data(), 1, text.size(), file.get());
    if (std::ferror(file.get())) return std::unexpected(std::string(std::strerror(errno)));  // a folder: EISDIR
    text.resize(count);
    return text;
}

}  // namespace

std::string_view programUsage() {
    return usage;
}

std::expected<ProgramOptions, std::string> parseProgramOptions(std::span<const std::string_view> arguments) {
    ProgramOptions options;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string_view argument = arguments[i];
        if (argument == "--help" || argument == "-h") {
            options.help = true;
            return options;
        }
        if (argument == "--print") {
            if (options.print) return std::unexpected(std::string("--print given more than once"));
            options.print = true;
            continue;
        }
        std::optional<std::string_view> file;
        if (argument == "--scenario") {
            // A following option is a forgotten file name far more often than a file named like an option.
            if (i + 1 == arguments.size() || arguments[i + 1].starts_with("-"))
                return std::unexpected(std::string("--scenario needs a file"));
            file = arguments[++i];
        } else if (argument.starts_with("--scenario=")) {
            file = argument.substr(std::string_view("--scenario=").size());
            if (file->empty()) return std::unexpected(std::string("--scenario needs a file"));
        } else if (argument.starts_with("-")) {
            return std::unexpected("unknown option " + std::string(argument));
        } else {
            return std::unexpected("unexpected argument " + std::string(argument));
        }
        if (options.scenario) return std::unexpected(std::string("--scenario given more than once"));
        options.scenario = std::string(*file);
    }
    return options;
}

std::expected<void, std::string> loadProgramScenario(mac::SimulatedMac& simulated, const std::string& path) {
    const auto text = readText(path);
    if (!text) return std::unexpected("zorlan: cannot read scenario " + path + ": " + text.error());
    if (const auto loaded = mac::loadScenario(simulated, *text, std::filesystem::path(path).parent_path()); !loaded)
        return std::unexpected("zorlan: cannot load scenario " + path + ": " + loaded.error().description());
    return {};
}

int runProgram(std::span<const std::string_view> arguments, std::ostream& out, std::ostream& err) {
    const auto options = parseProgramOptions(arguments);
    if (!options) {
        err << "zorlan: " << options.error() << "\n\n" << usage;
        return 2;
    }
    if (options->help) {
        out << usage;
        return 0;
    }

    // Everything that can fail happens before the first line of output.
    mac::SimulatedMac simulated;
    if (options->scenario) {
        if (const auto loaded = loadProgramScenario(simulated, *options->scenario); !loaded) {
            err << loaded.error() << "\n";
            return 1;
        }
    }

    out << "Zorlan\nApplication Support: " << applicationSupportDirectory().string() << "\n";
    if (!options->scenario) {
        out << "No scenario given (--scenario FILE); nothing to show.\n";
        return 0;
    }
    const mac::ScopedSystem installed(simulated);
    out << desktopReport();
    return 0;
}

}  // namespace zorlan
