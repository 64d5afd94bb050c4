#pragma once

#include <expected>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace mac {
class SimulatedMac;
}

namespace zorlan {

// What the `zorlan` command line asks for.
struct ProgramOptions {
    bool help = false;
    bool diagnostics = false;             // "--diagnostics", a whole argument: the snapshot instead of the program
    std::optional<std::string> scenario{};  // the scenario file, as given
    // A "zorlan:" address (the desktop passes one when such a link is opened): the running copy's get-URL event.
    std::optional<std::string> url{};
    // Unknown options and stray arguments, each once, in order: a system may pass arguments of its own, so they
    // are named and otherwise ignored.
    std::vector<std::string> ignored{};

    friend bool operator==(const ProgramOptions&, const ProgramOptions&) = default;
};

// The usage text, ending in a newline.
std::string_view programUsage();

// Reads the arguments after the program name; fails with a one-line reason for `--scenario` without a file or
// given twice. "--diagnostics" anywhere wins over `--help`; otherwise `--help` wins over everything after it.
std::expected<ProgramOptions, std::string> parseProgramOptions(std::span<const std::string_view> arguments);

// Loads the scenario file into `simulated`; fails with the line the program prints about it ("zorlan: cannot read
// scenario …" or "zorlan: cannot load scenario …", without a newline).
std::expected<void, std::string> loadProgramScenario(mac::SimulatedMac& simulated, const std::string& path);

// What the command line settles before any window opens. Names each ignored argument on `err` once. Answers the
// exit status when the program ends here: 2 for a command line it refuses (with the usage), 0 for `--help`, and
// for `--diagnostics` the snapshot's status (of the scenario's simulated Mac with `--scenario`, 1 when the
// scenario cannot be read or loaded; of the installed system otherwise). None: the application runs.
std::optional<int> runProgram(std::span<const std::string_view> arguments, std::ostream& out, std::ostream& err);

}  // namespace zorlan
