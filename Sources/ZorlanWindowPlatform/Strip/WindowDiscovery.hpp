#pragma once

#include <string_view>

namespace zorlan {

// Why discovering an application's windows failed. Hashing is std::hash of the enumeration.
enum class WindowDiscoveryError {
    locked,             // the console session is not unlocked
    permissionMissing,  // the Accessibility permission is not granted
    unexpectedProcess,  // this program itself, gone, quit, another bundle or another start time than expected
    unavailable,        // the window list cannot be read, is too long, or an element refuses its messaging timeout
};

// How much of each window discovery reads.
enum class WindowDiscoveryGeometry {
    current,   // read every window's geometry now
    deferred,  // a window read before keeps its remembered frame and is not read now
};

std::string_view toString(WindowDiscoveryError error);

}  // namespace zorlan
