#pragma once

namespace zorlan {

// Points the process start-time reader at the installed platform (mac::System::current() at each read).
void installPlatformProcessInfoQuery();

}  // namespace zorlan
