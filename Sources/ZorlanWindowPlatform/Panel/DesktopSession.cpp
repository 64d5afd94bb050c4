/*
 * Reads the current session dictionary on each call, taking a failed read as locked but a missing
 * lock flag as unlocked.
 */
#include "ZorlanWindowPlatform/Panel/DesktopSession.hpp"

#include "MacPlatform/System.hpp"

namespace zorlan::DesktopSession {

bool isUnlocked() {
    const auto session = mac::System::current().session().copyCurrentDictionary();
    if (!session) return false;
    const mac::Dictionary* dictionary = session->asDictionary();
    if (!dictionary) return false;
    const auto locked = dictionary->boolean(mac::kCGSSessionScreenIsLocked);
    return locked ? !*locked : true;
}

}  // namespace zorlan::DesktopSession
