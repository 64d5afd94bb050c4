#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "MacPlatform/AccessibilityTypes.hpp"
#include "MacPlatform/Geometry.hpp"
#include "MacPlatform/PlatformValue.hpp"

// Typed Accessibility reads for the panel side: any error, a missing value or a value of another type gives no
// value, never a default. Stateless; any thread. Each read blocks until the other application answers or the
// element's messaging time-out passes.
namespace zorlan::AXRead {

// Defined for bool, std::string, mac::Url, mac::AXUIElement and std::vector<mac::AXUIElement> (an array whose
// entries are all elements).
template <typename T>
std::optional<T> value(const mac::AXUIElement& element, std::string_view attribute);

template <>
std::optional<bool> value<bool>(const mac::AXUIElement& element, std::string_view attribute);
template <>
std::optional<std::string> value<std::string>(const mac::AXUIElement& element, std::string_view attribute);
template <>
std::optional<mac::Url> value<mac::Url>(const mac::AXUIElement& element, std::string_view attribute);
template <>
std::optional<mac::AXUIElement> value<mac::AXUIElement>(const mac::AXUIElement& element, std::string_view attribute);
template <>
std::optional<std::vector<mac::AXUIElement>> value<std::vector<mac::AXUIElement>>(const mac::AXUIElement& element,
                                                                                  std::string_view attribute);

// "AXPosition" and "AXSize" as one rectangle in Accessibility coordinates, as reported (no rounding, no check
// of the size). The size is not read when the position cannot be.
std::optional<mac::Rect> frame(const mac::AXUIElement& element);

// The file a document window shows, from "AXDocument" as a URL object or as text: a standardised, decoded
// absolute path; none for any other scheme, relative text or no value.
std::optional<std::string> documentPath(const mac::AXUIElement& element);
// The same from an "AXDocument" value already read (see `document`), so one read serves several questions.
std::optional<std::string> documentPath(const std::optional<mac::Value>& document);
// "AXDocument" as answered, of any type; none on an error or no value.
std::optional<mac::Value> document(const mac::AXUIElement& element);

}  // namespace zorlan::AXRead
