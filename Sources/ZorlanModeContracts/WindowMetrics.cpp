/*
 * Checks a window's size limits and carries them to and from JSON. Decoding stops at the first key
 * that fails and passes that key's error on. It does not call isValid, so limits that make no
 * sense still decode and have to be judged separately.
 */
#include "ZorlanModeContracts/WindowMetrics.hpp"

#include <cmath>

namespace zorlan {

bool WindowMetrics::isValid() const {
    if (!std::isfinite(minimumWidth) || !(minimumWidth > 0)) return false;
    if (!std::isfinite(minimumHeight) || !(minimumHeight > 0)) return false;
    // An absent maximum passes, but an infinite one is refused, so "unbounded" has to be expressed
    // by absence. With a minimum of 300, a maximum of 300 passes and 200 fails.
    if (maximumWidth && (!std::isfinite(*maximumWidth) || !(*maximumWidth >= minimumWidth))) return false;
    if (maximumHeight && (!std::isfinite(*maximumHeight) || !(*maximumHeight >= minimumHeight))) return false;
    return true;
}

Json toJson(const WindowMetrics& metrics) {
    Json object = Json::object();
    object["minimumWidth"] = metrics.minimumWidth;
    object["minimumHeight"] = metrics.minimumHeight;
    putOptional(object, "maximumWidth", metrics.maximumWidth);
    putOptional(object, "maximumHeight", metrics.maximumHeight);
    object["resizable"] = metrics.resizable;
    return object;
}

Decoded<WindowMetrics> windowMetricsFromJson(const Json& value) {
    if (!value.is_object()) return decodeFailure("WindowMetrics: expected an object");
    auto minimumWidth = requireDouble(value, "minimumWidth");
    if (!minimumWidth) return std::unexpected(minimumWidth.error());
    auto minimumHeight = requireDouble(value, "minimumHeight");
    if (!minimumHeight) return std::unexpected(minimumHeight.error());
    // Two layers: the outer test catches a failed read, while a missing key succeeds with an empty
    // optional inside.
    auto maximumWidth = optionalDouble(value, "maximumWidth");
    if (!maximumWidth) return std::unexpected(maximumWidth.error());
    auto maximumHeight = optionalDouble(value, "maximumHeight");
    if (!maximumHeight) return std::unexpected(maximumHeight.error());
    auto resizable = requireBool(value, "resizable");
    if (!resizable) return std::unexpected(resizable.error());
    return WindowMetrics{*minimumWidth, *minimumHeight, *maximumWidth, *maximumHeight, *resizable};
}

}  // namespace zorlan
