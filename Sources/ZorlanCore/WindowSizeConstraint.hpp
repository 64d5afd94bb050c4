#pragma once

#include <limits>
#include <optional>

#include "ZorlanFoundation/Geometry.hpp"

namespace zorlan {

// What has been learnt about one dimension of a window: the smallest and largest value its application lets it
// take. A limit is learnt only from the same unmet request seen at least four times, each at least 0.35 s after the
// previous counted time, over at least 1.2 s, so a window that is still animating into place teaches nothing.
class WindowDimensionConstraint {
public:
    WindowDimensionConstraint() = default;

    std::optional<double> minimumValue() const { return minimumValue_; }
    std::optional<double> maximumValue() const { return maximumValue_; }

    void observe(double actualValue, double requestedValue, double now);
    // The maximum that applies to a request of `requested`, if any.
    std::optional<double> maximum(double requested) const;
    // Forgets the maximum and the watched request; the minimum stays.
    void invalidateMaximum();
    // Forgets only the watched request.
    void invalidateProbe();

    friend bool operator==(const WindowDimensionConstraint&, const WindowDimensionConstraint&) = default;

private:
    std::optional<double> minimumValue_;
    std::optional<double> maximumValue_;
    std::optional<double> maximumRequest_;
    std::optional<double> requestedValue_;
    std::optional<double> observedValue_;
    double firstObservation_ = 0;
    double lastObservation_ = -std::numeric_limits<double>::infinity();
    int confirmations_ = 0;
};

// The learnt difference between a window's Accessibility frame and its window-server frame, per edge. Positive
// insets mean the Accessibility frame lies inside the window-server frame.
class WindowFrameInsets {
public:
    WindowFrameInsets() = default;

    void observe(const Rect& accessibility, const Rect& windowServer, double now);
    // The Accessibility frame to request for a window-server frame; each size at least 1.
    Rect accessibilityFrame(const Rect& windowServer) const;
    // Whether the two readings describe the same size once the insets are taken off.
    bool sizesAgree(const Rect& accessibility, const Rect& windowServer) const;
    // Forgets the insets seen but not yet adopted.
    void invalidateProbe();

    friend bool operator==(const WindowFrameInsets&, const WindowFrameInsets&) = default;

private:
    struct Edges {
        double left = 0, top = 0, right = 0, bottom = 0;
        friend bool operator==(const Edges&, const Edges&) = default;
    };

    Edges edges_;
    std::optional<Edges> candidate_;
    int confirmations_ = 0;
    double lastSample_ = -std::numeric_limits<double>::infinity();
};

// What the panel has learnt about one tracked window's size limits and frame insets, and the frames it asks for
// in consequence.
class WindowSizeConstraint {
public:
    WindowSizeConstraint() = default;

    WindowFrameInsets frameInsets;

    std::optional<double> minimumWidth() const { return width_.minimumValue(); }
    std::optional<double> maximumWidth() const { return width_.maximumValue(); }
    std::optional<double> maximumHeight() const { return height_.maximumValue(); }

    void observe(Size actual, Size requested, double now);
    // `rect` with its size capped at the maxima that apply to it; the origin stays.
    Rect frame(const Rect& rect) const;
    // The size to request after the window overshot `target` by a little: asks for less than the target so that the
    // application's own rounding lands on it, and never for more than the previous attempt at the same target.
    Rect resizeRequest(const Rect& target, const Rect& observed);
    void invalidateProbe();
    void invalidateMaximums();

    friend bool operator==(const WindowSizeConstraint&, const WindowSizeConstraint&) = default;

private:
    WindowDimensionConstraint width_;
    WindowDimensionConstraint height_;
    std::optional<Rect> requestTarget_;
    std::optional<Rect> adjustedRequest_;
};

}  // namespace zorlan
