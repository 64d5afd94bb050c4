/*
 * Names each discovery error by its enumerator; the return after the switch catches values outside
 * the enumeration and reads them as the general failure, "unavailable".
 */
#include "ZorlanWindowPlatform/Strip/WindowDiscovery.hpp"

namespace zorlan {

std::string_view toString(WindowDiscoveryError error) {
    switch (error) {
        case WindowDiscoveryError::locked:
            return "locked";
        case WindowDiscoveryError::permissionMissing:
            return "permissionMissing";
        case WindowDiscoveryError::unexpectedProcess:
            return "unexpectedProcess";
        case WindowDiscoveryError::unavailable:
            return "unavailable";
    }
    return "unavailable";
}

}  // namespace zorlan
