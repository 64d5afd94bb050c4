#pragma once

#include <functional>
#include <string>

namespace zorlan {

// The `zorlan` executable: the stand-in desktop showing the scenario (the demo's without --scenario) in a window;
// the command line of Zorlan/Program for --diagnostics, --help and a command line it refuses. Answers the exit status: 1 for a
// scenario it cannot load or when there is no display to open the window on.
//
// With ZORLAN_STAND_IN_STATE naming a folder, the stand-in writes what it shows there (StandInState.hpp) when it
// gets SIGUSR1 and when it quits (a SIGUSR1 that comes once it has begun to end is ignored); SIGINT and SIGTERM quit
// it.
int runZorlan(int& argc, char** argv);

// Whether a window can be opened: a Qt platform chosen by QT_QPA_PLATFORM, an X display or a Wayland one.
bool hasDisplay(const std::function<const char*(const char*)>& environment);

// What the program says when it has no display, ending in a newline.
std::string noDisplayMessage();

// The demo scenario among the program's resources ($ZORLAN_RESOURCES overrides their folder).
std::string demoScenarioPath();

}  // namespace zorlan
