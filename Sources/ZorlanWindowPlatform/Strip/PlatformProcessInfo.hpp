#pragma once

#include "ZorlanModeContracts/NativeProcessIdentity.hpp"

namespace zorlan {

// The process start-time reader over the installed platform (mac::System::current() at each read); tests install it
// for their scope with `NativeProcessIdentity::ScopedProcessInfoQuery{platformProcessInfoQuery()}`.
NativeProcessIdentity::ProcessInfoQuery platformProcessInfoQuery();

// Points the process start-time reader at the installed platform for the rest of the process.
void installPlatformProcessInfoQuery();

}  // namespace zorlan
