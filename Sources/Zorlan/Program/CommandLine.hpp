#pragma once

#include <expected>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>

namespace mac {
class SimulatedMac;
}

namespace zorlan {

// What the `zorlan` command line asks for.
struct ProgramOptions {
    bool help = false;
    std::optional<std::string> scenario;  // the scenario file, as given
    bool print = false;                   // the report instead of the stand-in desktop

    friend bool operator==(const ProgramOptions&, const ProgramOptions&) = default;
};

// The usage text, ending in a newline.
std::string_view programUsage();

// Reads the arguments after the program name; fails with a one-line reason for an unknown option, a stray
// argument, a repeated option or `--scenario` without a file. `--help` wins over everything after it.
std::expected<ProgramOptions, std::string> parseProgramOptions(std::span<const std::string_view> arguments);

// Loads the scenario file into `simulated`; fails with the line the program prints about it ("zorlan: cannot read
// scenario …" or "zorlan: cannot load scenario …", without a newline).
std::expected<void, std::string> loadProgramScenario(mac::SimulatedMac& simulated, const std::string& path);

// The report (`--print`; the application entry opens the stand-in desktop otherwise): checks the arguments and
// loads the scenario before printing anything, so an error is the only output; then prints the header and what the
// window platform sees of the simulated desktop. Answers the exit status: 0, 1 for a scenario that cannot be read
// or loaded, 2 for a command line it refuses.
int runProgram(std::span<const std::string_view> arguments, std::ostream& out, std::ostream& err);

}  // namespace zorlan
