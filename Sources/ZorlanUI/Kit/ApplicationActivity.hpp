#pragma once

#include <functional>

#include "ZorlanFoundation/Signal.hpp"

namespace zorlan::ui {

// Calls `handler` whenever the program stops being the active application. The platform posts nothing of its own
// for that, so it is read as the workspace activating another application (the same truth OwnApplication acts on);
// the program activating itself is not told. The handler runs on the main thread; observing ends with the
// subscription.
[[nodiscard]] Subscription observeResignActive(std::function<void()> handler);

}  // namespace zorlan::ui
