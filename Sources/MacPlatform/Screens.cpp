/*
 * Looks up a screen's display id; none when absent or not fitting.
 */
#include "MacPlatform/Screens.hpp"

namespace mac {

std::optional<std::uint32_t> screenNumber(const Screen& screen) {
    const Value* value = screen.deviceDescription.find(kNSScreenNumber);
    return value ? value->uint32Value() : std::nullopt;
}

}  // namespace mac
