#pragma once

#include "Zorlan/Companion/RemoteSafeIconCache.hpp"

namespace zorlan::ui {

// The companion's icons drawn with Qt: the picture at 64 × 64 pixels with alpha (the pixels the platform hands out,
// or the theme icon or picture file it names), encoded as PNG. None when nothing can be drawn or encoded.
RemoteIconRenderer qtRemoteIconRenderer();

}  // namespace zorlan::ui
