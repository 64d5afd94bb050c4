#pragma once

#include <optional>

#include "ZorlanFoundation/Json.hpp"

namespace zorlan {

// A window's size limits as the strip layout planner honours them. Values are stored as given; `isValid` judges them.
struct WindowMetrics {
    double minimumWidth = 0;
    double minimumHeight = 0;
    std::optional<double> maximumWidth;   // absent: unbounded
    std::optional<double> maximumHeight;  // absent: unbounded
    bool resizable = false;

    // Positive finite minima; a present maximum is finite and not below its minimum. `resizable` plays no part.
    bool isValid() const;

    friend bool operator==(const WindowMetrics&, const WindowMetrics&) = default;
};

// Keys "minimumWidth", "minimumHeight", "maximumWidth", "maximumHeight", "resizable"; an absent maximum is left
// out when writing and read as absent when its key is missing.
Json toJson(const WindowMetrics& metrics);
Decoded<WindowMetrics> windowMetricsFromJson(const Json& value);

}  // namespace zorlan
