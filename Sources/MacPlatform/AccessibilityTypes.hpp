#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <variant>

#include "MacPlatform/Geometry.hpp"
#include "ZorlanFoundation/Hashing.hpp"

namespace mac {

// Result codes of the Accessibility API. Only the codes the program tells apart are named; any other code travels
// as its number (static_cast from the raw value).
enum class AXError : std::int32_t {
    success = 0,
    failure = -25200,
    illegalArgument = -25201,
    invalidUIElement = -25202,  // the element's object is gone
    cannotComplete = -25204,    // no answer within the messaging time-out
    attributeUnsupported = -25205,
    notificationUnsupported = -25207,
    notImplemented = -25208,
    notificationAlreadyRegistered = -25209,
    noValue = -25212,
};

// A handle to one Accessibility object of a process. Two handles are the same element when they are equal; an
// element keeps its identity for as long as its object lives. Object 0 is the application element of `processID`
// (or the system-wide element when the process id is 0 as well).
//
// Like the platform's element references, each newly made handle is a reference of its own: settings kept per
// reference (the messaging time-out) follow its copies, not other handles of the same element. `handle` tells the
// references apart; equality and hashing ignore it.
struct AXUIElement {
    std::int32_t processID = 0;
    std::uint64_t object = 0;
    std::uint64_t handle = nextHandle();

    friend bool operator==(const AXUIElement& a, const AXUIElement& b) {
        return a.processID == b.processID && a.object == b.object;
    }

    static std::uint64_t nextHandle() {
        static std::atomic<std::uint64_t> next{1};
        return next.fetch_add(1, std::memory_order_relaxed);
    }
};

// The types an AXValue can wrap, numbered as the platform numbers them.
enum class AXValueType : std::int32_t { cgPoint = 1, cgSize = 2, cgRect = 3, axError = 5 };

// A wrapped point, size, rectangle or error code, as Accessibility hands out positions and sizes.
struct AXValue {
    std::variant<Point, Size, Rect, AXError> value;

    AXValueType type() const {
        switch (value.index()) {
            case 0:
                return AXValueType::cgPoint;
            case 1:
                return AXValueType::cgSize;
            case 2:
                return AXValueType::cgRect;
            default:
                return AXValueType::axError;
        }
    }

    friend bool operator==(const AXValue&, const AXValue&) = default;
};

}  // namespace mac

template <>
struct std::hash<mac::AXUIElement> {
    std::size_t operator()(const mac::AXUIElement& element) const noexcept {
        std::size_t seed = std::hash<std::int32_t>{}(element.processID);
        zorlan::hashCombine(seed, std::hash<std::uint64_t>{}(element.object));
        return seed;
    }
};
