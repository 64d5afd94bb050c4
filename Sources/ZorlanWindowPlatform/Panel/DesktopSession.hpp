#pragma once

// The panel side's test of the login session: asked before it works with other applications' windows.
namespace zorlan::DesktopSession {

// Asks the window server every time: false without a session or with an unreadable one, false while the screen
// is locked; a missing or non-boolean lock flag counts as unlocked.
bool isUnlocked();

}  // namespace zorlan::DesktopSession
