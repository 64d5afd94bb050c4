#pragma once

#include <cstdint>
#include <string>

#include "ZorlanStripCore/StripInputPolicy.hpp"

namespace zorlan {

// The words the shortcut editor shows for the strip's key vocabulary: the Russian name of each command, and a short
// name for a virtual key code that follows the user's current keyboard layout.
namespace StripKeyLabels {

std::string title(const StripKeyCommand& command);
// A fixed name for the named keys (arrows, Return, F1…F10 …); otherwise the text the current layout gives the key,
// in upper case; "#" and the key code for a key that gives no text (a dead key).
std::string key(std::int64_t keyCode);

}  // namespace StripKeyLabels

}  // namespace zorlan
