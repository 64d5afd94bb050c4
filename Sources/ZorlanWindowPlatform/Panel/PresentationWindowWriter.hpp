#pragma once

#include <cstdint>
#include <optional>

#include "MacPlatform/AccessibilityTypes.hpp"
#include "MacPlatform/Geometry.hpp"
#include "ZorlanFoundation/BackgroundExecutor.hpp"
#include "ZorlanFoundation/Task.hpp"

namespace zorlan {

// One window the panel wants placed for a change of its presentation.
struct PresentationWindowRequest {
    mac::AXUIElement element;
    std::uint32_t windowID = 0;            // the window number the element must still have
    std::optional<std::uint64_t> spaceID;  // the one desktop the window must be on; none: no desktop test
    mac::Rect frame;                       // Accessibility coordinates

    friend bool operator==(const PresentationWindowRequest&, const PresentationWindowRequest&) = default;
};

// Applies presentation frames one window at a time, off the main executor; one writer per panel instance, so
// its writes never overlap.
class PresentationWindowWriter {
public:
    // `executor` null: the current background executor at each call.
    explicit PresentationWindowWriter(BackgroundExecutor* executor = nullptr) : queue_(executor) {}

    // True when the window passed every test and its frame was written. Refuses, writing nothing, a cancelled
    // task, an element that is no longer that window, a window off its desktop (or on several), a minimised or
    // modal window and a window with an open sheet.
    Task<bool> place(PresentationWindowRequest request);

    // The tests and the write, on the caller's thread.
    static bool placeNow(const PresentationWindowRequest& request, const CancellationView& cancellation);

private:
    SerialQueue queue_;
};

}  // namespace zorlan
