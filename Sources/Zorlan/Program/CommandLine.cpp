/*
 * Turns the command line into options and settles what can be answered before any window opens.
 * runProgram parses first, names the ignored arguments, then handles help and the diagnostics
 * snapshot; an empty result tells the caller to go on and run the application. Parsing touches no
 * files, so a bad command line is refused before a scenario is read. Loading a scenario fills a
 * simulated Mac that the caller owns, and for diagnostics that Mac is installed as the current
 * system just while the snapshot is printed.
 */
#include "Zorlan/Program/CommandLine.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#include "MacPlatform/Simulated/ScenarioLoader.hpp"
#include "MacPlatform/Simulated/SimulatedMac.hpp"
#include "MacPlatform/System.hpp"
#include "Zorlan/Program/Diagnostics.hpp"
#include "Zorlan/Program/SingleCopy.hpp"

namespace zorlan {

namespace {

// Printed on standard output for help and on standard error after a refused command line.
constexpr std::string_view usage =
    "Usage: zorlan [--scenario FILE]\n"
    "       zorlan --diagnostics [--scenario FILE]\n"
    "       zorlan --help\n"
    "\n"
    "Opens the stand-in desktop: the simulated Mac of a scenario drawn in a window (the demo scenario without\n"
    "--scenario), where windows are dragged, raised, minimised and closed and desktops switched as on a Mac. It needs\n"
    "a display; without one, run it on a virtual display (xvfb-run -a zorlan), or on Qt's VNC platform\n"
    "(QT_QPA_PLATFORM=vnc zorlan) and look at it with a VNC viewer on port 5900.\n"
    "\n"
    "With --diagnostics it prints instead one JSON snapshot of what the program sees (permissions, its processes,\n"
    "screens and panel geometry, preferences, desktops and the windows it could manage) and exits: of the scenario's\n"
    "simulated Mac with --scenario, of this machine without.\n"
    "\n"
    "Options:\n"
    "  --scenario FILE   the scenario to load (JSON; see Resources/Scenarios/demo.json)\n"
    "  --diagnostics     print the diagnostics snapshot and exit\n"
    "  -h, --help        print this help and exit\n"
    "A \"zorlan:\" address goes to the running copy (Resources/Linux/zorlan.desktop makes the desktop pass them).\n"
    "Other arguments are named on standard error and ignored.\n";

// Scenario files are far smaller; reading stops one byte past this so the loader still sees an oversized file.
constexpr std::size_t readLimit = 4 * 1024 * 1024;

// The file's text, or the system's reason it cannot be read.
std::expected<std::string, std::string> readText(const std::string& path) {
    // The smart pointer closes the file on each way out, and does not call fclose when opening
    // failed.
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!file) return std::unexpected(std::string(std::strerror(errno)));
    std::string text(readLimit + 1, '\0');
    const std::size_t count = std::fread(text.data(), 1, text.size(), file.get());
    if (std::ferror(file.get())) return std::unexpected(std::string(std::strerror(errno)));  // a folder: EISDIR
    // The buffer starts at full size and is cut to what was read, so a 10-byte file gives a
    // 10-byte text and an empty file an empty one.
    text.resize(count);
    return text;
}

}  // namespace

std::string_view programUsage() {
    return usage;
}

// Reads from left to right and stops at the first error. The texts are copied into the options, so
// the result does not depend on the argument views staying alive.
std::expected<ProgramOptions, std::string> parseProgramOptions(std::span<const std::string_view> arguments) {
    ProgramOptions options;
    // The snapshot is asked for by the whole argument wherever it stands, also after `--help`.
    const bool wantsDiagnostics = std::ranges::find(arguments, std::string_view("--diagnostics")) != arguments.end();
    // Keeps the order of first appearance: "-x foo -x" leaves "-x" and "foo".
    const auto ignore = [&](std::string_view argument) {
        if (std::find(options.ignored.begin(), options.ignored.end(), argument) == options.ignored.end())
            options.ignored.emplace_back(argument);
    };
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string_view argument = arguments[i];
        if (argument == "--diagnostics") {
            options.diagnostics = true;
            continue;
        }
        if (argument == "--help" || argument == "-h") {
            // Help is skipped here, yet parsing goes on, so a faulty --scenario later in the line
            // is still refused.
            if (wantsDiagnostics) continue;
            options.help = true;
            // Nothing after help is examined: "--help --scenario" succeeds, while "--scenario
            // --help" fails because the option is missing its file.
            return options;
        }
        std::optional<std::string_view> file;
        if (argument == "--scenario") {
            // A following option is a forgotten file name far more often than a file named like an option.
            if (i + 1 == arguments.size() || arguments[i + 1].starts_with("-"))
                return std::unexpected(std::string("--scenario needs a file"));
            // Stepping over the file name keeps the loop from treating it as a stray argument in
            // the next round.
            file = arguments[++i];
        } else if (argument.starts_with("--scenario=")) {
            // This form accepts a file name that begins with a dash, which the two-argument form
            // takes for an option.
            file = argument.substr(std::string_view("--scenario=").size());
            if (file->empty()) return std::unexpected(std::string("--scenario needs a file"));
        } else if (!options.url && SingleCopy::isProgramURL(argument)) {
            // The first address is kept; a further one fails the condition above and lands among
            // the ignored arguments.
            options.url = std::string(argument);
            continue;
        } else {
            ignore(argument);
            continue;
        }
        // Both spellings arrive here, so a repeated scenario is refused even when the two are
        // written differently or name the same file.
        if (options.scenario) return std::unexpected(std::string("--scenario given more than once"));
        options.scenario = std::string(*file);
    }
    return options;
}

std::expected<void, std::string> loadProgramScenario(mac::SimulatedMac& simulated, const std::string& path) {
    const auto text = readText(path);
    if (!text) return std::unexpected("zorlan: cannot read scenario " + path + ": " + text.error());
    // The loader also receives the folder of the scenario file, which is empty when the path has
    // no folder part.
    if (const auto loaded = mac::loadScenario(simulated, *text, std::filesystem::path(path).parent_path()); !loaded)
        return std::unexpected("zorlan: cannot load scenario " + path + ": " + loaded.error().description());
    // This program is one of the simulated Mac's running applications, as a running program is on a Mac: its
    // snapshot lists it among its own processes and its windows have an application.
    if (auto& workspace = simulated.workspace(); !workspace.runningApplication(workspace.ownProcessIdentifier()))
        simulated.addApplication(workspace.ownProcessIdentifier(), workspace.ownBundleIdentifier(), "Zorlan");
    return {};
}

std::optional<int> runProgram(std::span<const std::string_view> arguments, std::ostream& out, std::ostream& err) {
    const auto options = parseProgramOptions(arguments);
    if (!options) {
        err << "zorlan: " << options.error() << "\n\n" << usage;
        return 2;
    }
    // Comes before the help and diagnostics branches, so ignored arguments are named in those
    // cases too.
    for (const auto& argument : options->ignored)
        err << "zorlan: ignoring " << (argument.starts_with("-") ? "unknown option " : "argument ") << argument
            << "\n";
    if (options->help) {
        out << usage;
        return 0;
    }
    // A scenario or address given without diagnostics is neither loaded nor delivered here; that
    // is left to the caller.
    if (!options->diagnostics) return std::nullopt;

    if (!options->scenario) return Diagnostics::printSnapshot(out, err);
    mac::SimulatedMac simulated;
    if (const auto loaded = loadProgramScenario(simulated, *options->scenario); !loaded) {
        err << loaded.error() << "\n";
        return 1;
    }
    // Installed after loading has succeeded and declared after the simulated Mac, so it is
    // destroyed first and the current system does not outlive the object behind it.
    const mac::ScopedSystem installed(simulated);
    return Diagnostics::printSnapshot(out, err);
}

}  // namespace zorlan
