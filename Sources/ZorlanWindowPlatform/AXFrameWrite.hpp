#pragma once

#include <optional>
#include <string_view>
#include <utility>

#include "MacPlatform/AccessibilityTypes.hpp"

namespace zorlan {

// How one Accessibility write to a window ended, in the terms the window stacks tell apart.
enum class AXWriteOutcome {
    written,      // the call succeeded
    elementGone,  // the element's object no longer exists
    noAnswer,     // the application did not answer in time; the write may or may not have landed
    rejected,     // any other failure
};

AXWriteOutcome axWriteOutcome(mac::AXError error);

// The two attributes that make up a window's frame.
enum class AXFrameAttribute { position, size };

// "AXPosition" or "AXSize".
std::string_view toString(AXFrameAttribute attribute);

// A window position or size, checked and converted once, ready to be written to any window. Every frame written to
// another application's window goes through it, by the panel and the strip alike, so a rule about frame writes is
// kept in one place. No read-back: callers that need to know where the window went read it again.
class AXFrameWrite {
public:
    // None unless both coordinates are finite.
    static std::optional<AXFrameWrite> position(double x, double y);
    // None unless both lengths are finite (callers add their own lower bound).
    static std::optional<AXFrameWrite> size(double width, double height);

    AXFrameAttribute attribute() const { return attribute_; }
    AXWriteOutcome writeTo(const mac::AXUIElement& window) const;

    // Whether the window lets `attribute` be written; none when it does not answer the question.
    static std::optional<bool> isSettable(const mac::AXUIElement& window, AXFrameAttribute attribute);

private:
    AXFrameWrite(AXFrameAttribute attribute, mac::AXValue value) : attribute_(attribute), value_(std::move(value)) {}

    AXFrameAttribute attribute_;
    mac::AXValue value_;
};

}  // namespace zorlan
