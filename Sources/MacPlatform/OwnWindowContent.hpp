#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "MacPlatform/Geometry.hpp"

namespace mac {

// One element of an own window's content as Accessibility shows it: its role, its identifier ("AXIdentifier", the
// view's identifier), its frame in window-server coordinates (origin at the top left of the primary display) and
// the elements inside it, in order.
struct OwnWindowElement {
    std::string role = "AXGroup";
    std::string identifier;
    Rect frame;
    std::vector<OwnWindowElement> children;

    friend bool operator==(const OwnWindowElement&, const OwnWindowElement&) = default;
};

// What the program's own windows show to Accessibility clients, as AppKit asks a window's views at the moment a
// client reads them: one provider per own window, by its window-server number. Main thread only; a provider must not
// change what it is asked about.
namespace OwnWindowContent {

using Provider = std::function<std::vector<OwnWindowElement>()>;

// Installs the window's provider (an empty one removes it).
void set(std::uint32_t window, Provider provider);
void remove(std::uint32_t window);
// The window's elements now; none when it has no provider.
std::optional<std::vector<OwnWindowElement>> read(std::uint32_t window);

}  // namespace OwnWindowContent

}  // namespace mac
