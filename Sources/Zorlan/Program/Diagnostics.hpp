#pragma once

#include <expected>
#include <iosfwd>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace zorlan {

class UserDefaults;

// The command line's diagnostics snapshot: what the program sees of the installed system, gathered without starting
// a panel (permissions, its own processes, screens and panel geometry, the first panel's preferences, the enabled
// extensions, desktops, and the windows of the supported applications, of Word and of its own panels). Reads only.
namespace Diagnostics {

// The 21 values of the snapshot, with the preferences and extensions read from `defaults`.
nlohmann::json snapshot(const UserDefaults& defaults);

// The snapshot as JSON text: keys sorted at every level, indented, ending in a line feed. Fails with the reason
// when a value cannot be written faithfully: a number that is not finite (never written as null) or text that is
// not UTF-8.
std::expected<std::string, std::string> render(const nlohmann::json& snapshot);

// Prints a snapshot as `render` writes it; when it cannot be written, one line to `err` and nothing to `out`.
// Answers the exit status: 0, or 1 when it could not be written.
int print(const nlohmann::json& snapshot, std::ostream& out, std::ostream& err);

// Prints the snapshot of the standard preferences to `out`; when it cannot be written, one line to `err` and
// nothing to `out`. Answers the exit status: 0, or 1 when it could not be written.
int printSnapshot(std::ostream& out, std::ostream& err);

}  // namespace Diagnostics

}  // namespace zorlan
