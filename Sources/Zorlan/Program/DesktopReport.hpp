#pragma once

#include <string>

namespace zorlan {

// What the window platform of the installed system sees, as text for a person: the displays with their desktops,
// then every window front to back with its application, where it is and whether it is minimised, hidden with its
// application or full screen. Desktops are named by display and number ("display 1 (main), desktop 2",
// "display 2, full screen (Microsoft Word)") rather than by the window server's ids; with one display list for all
// screens the display is left out. Reads only; ends in a newline.
std::string desktopReport();

}  // namespace zorlan
