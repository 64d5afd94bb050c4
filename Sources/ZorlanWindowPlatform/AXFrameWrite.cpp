/*
 * Wraps a window's new position or size as an accessibility value, writes it to a window element
 * and reduces the platform's error code to four outcomes. The attribute and its value are paired
 * by the two factories, so writeTo() cannot send a size under the position's name.
 */
#include "ZorlanWindowPlatform/AXFrameWrite.hpp"

#include "MacPlatform/Accessibility.hpp"
#include "MacPlatform/System.hpp"

namespace zorlan {

AXWriteOutcome axWriteOutcome(mac::AXError error) {
    switch (error) {
        case mac::AXError::success:
            return AXWriteOutcome::written;
        case mac::AXError::invalidUIElement:
            return AXWriteOutcome::elementGone;
        // Kept apart from a refusal: the call could not be completed, which says nothing about the
        // value itself.
        case mac::AXError::cannotComplete:
            return AXWriteOutcome::noAnswer;
        default:
            return AXWriteOutcome::rejected;
    }
}

std::string_view toString(AXFrameAttribute attribute) {
    switch (attribute) {
        case AXFrameAttribute::position:
            return "AXPosition";
        case AXFrameAttribute::size:
            return "AXSize";
    }
    // Reached just for a value outside the enumeration.
    return {};
}

// Empty when the platform value cannot be created, so an existing AXFrameWrite holds a value.
std::optional<AXFrameWrite> AXFrameWrite::position(double x, double y) {
    auto value = mac::AXValueCreate(mac::Point{x, y});
    if (!value) return std::nullopt;
    return AXFrameWrite(AXFrameAttribute::position, std::move(*value));
}

std::optional<AXFrameWrite> AXFrameWrite::size(double width, double height) {
    auto value = mac::AXValueCreate(mac::Size{width, height});
    if (!value) return std::nullopt;
    return AXFrameWrite(AXFrameAttribute::size, std::move(*value));
}

AXWriteOutcome AXFrameWrite::writeTo(const mac::AXUIElement& window) const {
    return axWriteOutcome(
        mac::System::current().accessibility().setAttributeValue(window, toString(attribute_), value_));
}

// An empty result means the question failed, which differs from false, a clear answer that the
// attribute cannot be set.
std::optional<bool> AXFrameWrite::isSettable(const mac::AXUIElement& window, AXFrameAttribute attribute) {
    bool settable = false;
    if (mac::System::current().accessibility().isAttributeSettable(window, toString(attribute), &settable) !=
        mac::AXError::success)
        return std::nullopt;
    return settable;
}

}  // namespace zorlan
