#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "MacPlatform/AccessibilityTypes.hpp"
#include "MacPlatform/PlatformValue.hpp"

namespace mac {

// The private desktop (Spaces) functions of the window server and the private Accessibility window-number
// function, with the names and images under which the run-time loader finds them. None of them is guaranteed to
// exist; callers look them up through the DynamicLoader and cope with every one missing.

inline constexpr const char* kSkyLightPath = "/System/Library/PrivateFrameworks/SkyLight.framework/SkyLight";
inline constexpr const char* kApplicationServicesPath =
    "/System/Library/Frameworks/ApplicationServices.framework/ApplicationServices";

inline constexpr const char* kSLSMainConnectionID = "SLSMainConnectionID";
inline constexpr const char* kSLSCopySpacesForWindows = "SLSCopySpacesForWindows";
inline constexpr const char* kSLSCopyManagedDisplaySpaces = "SLSCopyManagedDisplaySpaces";
inline constexpr const char* kSLSSpaceGetType = "SLSSpaceGetType";
inline constexpr const char* kSLSMoveWindowsToManagedSpace = "SLSMoveWindowsToManagedSpace";
inline constexpr const char* kAXUIElementGetWindow = "_AXUIElementGetWindow";

// The system class that moves windows between desktops on recent systems, and its two methods.
inline constexpr const char* kBridgedMoveClassName = "SLSBridgedMoveWindowsToManagedSpaceOperation";
inline constexpr const char* kBridgedMoveInitSelector = "initWithWindows:spaceID:";
inline constexpr const char* kBridgedMovePerformSelector = "performWithWMBridgeDelegate";

using CGSConnectionID = std::int32_t;

// Signatures of the entry points. Window ids travel as an array of numbers (unsigned 32-bit), Space ids as
// unsigned 64-bit. The "copy" functions hand over a new value or none; the move may raise NSException.
using SLSMainConnectionIDFunction = CGSConnectionID();
using SLSCopySpacesForWindowsFunction = std::optional<Value>(CGSConnectionID, std::int32_t selectorMask,
                                                             const Array& windowIDs);
using SLSCopyManagedDisplaySpacesFunction = std::optional<Value>(CGSConnectionID);
using SLSSpaceGetTypeFunction = std::int32_t(CGSConnectionID, std::uint64_t spaceID);
using SLSMoveWindowsToManagedSpaceFunction = void(CGSConnectionID, const Array& windowIDs, std::uint64_t spaceID);
// Writes the window-server number of a window element into `windowID`; answers an Accessibility error code.
using AXUIElementGetWindowFunction = AXError(const AXUIElement& element, std::uint32_t* windowID);

// Space types as the window server reports them.
inline constexpr std::int32_t kSpaceTypeUser = 0;
inline constexpr std::int32_t kSpaceTypeFullScreen = 4;

}  // namespace mac
