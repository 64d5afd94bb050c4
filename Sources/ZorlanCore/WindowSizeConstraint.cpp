/*
 * Learns a window's size limits and frame insets from repeated readings and shapes later requests
 * by them. WindowSizeConstraint feeds width and height to separate WindowDimensionConstraint
 * objects, caps frames by the maxima they found, and lowers a request after a small overshoot.
 * WindowFrameInsets learns the edge differences between two frame readings on its own. Time is
 * passed in by the caller and has to advance between calls for confirmations to build up.
 */
#include "ZorlanCore/WindowSizeConstraint.hpp"

#include <algorithm>
#include <cmath>

namespace zorlan {

namespace {

constexpr double metTolerance = 0.5;
constexpr double heightTolerance = 1;
constexpr double sampleInterval = 0.35;
constexpr double learningPeriod = 1.2;
constexpr int limitConfirmations = 4;
constexpr int insetConfirmations = 3;
constexpr double maximumInset = 4;
// A maximum found from a shortfall this small may be the application rounding one request, not a real limit.
constexpr double smallShortfall = 16;

bool differ(double a, double b, double tolerance) {
    // Negating the comparison makes a NaN on either side count as a difference.
    return !(std::fabs(a - b) <= tolerance);
}

// Whether at least `interval` has passed; a time that is not a number never counts as enough.
bool elapsed(double now, double since, double interval) {
    return now - since >= interval;
}

double atLeastOne(double value) {
    return std::isnan(value) || value < 1 ? 1 : value;
}

// The size to ask for when the window came out a little larger than `target`.
double reduced(double target, double observed) {
    const double excess = observed - target;
    // Asks for less by twice the excess, and by at least 8. For a target of 600, an observed 603
    // gives 592 and an observed 610 gives 580; an observed 620 is beyond the small shortfall, so
    // the target stays 600.
    if (excess > metTolerance && excess <= smallShortfall) return std::max(target - std::max(2 * excess, 8.0), 1.0);
    return target;
}

}  // namespace

// ---- WindowDimensionConstraint ----

void WindowDimensionConstraint::observe(double actual, double requested, double now) {
    if (!std::isfinite(actual) || !std::isfinite(requested) || actual <= 0 || requested <= 0) return;

    // A reading that breaks a learnt limit by more than half a point disproves it. This runs
    // before the met-request return below, so a successful resize can also clear an outdated
    // limit.
    if (minimumValue_ && *minimumValue_ - actual > metTolerance) minimumValue_.reset();
    if (maximumValue_ && actual - *maximumValue_ > metTolerance) {
        maximumValue_.reset();
        maximumRequest_.reset();
    }

    if (!differ(actual, requested, metTolerance)) {
        invalidateProbe();
        return;
    }
    // requestedValue_ and observedValue_ are set and reset together, so testing the first also
    // covers the dereference of the second.
    if (!requestedValue_ || differ(requested, *requestedValue_, metTolerance) ||
        differ(actual, *observedValue_, metTolerance)) {
        requestedValue_ = requested;
        observedValue_ = actual;
        firstObservation_ = now;
        lastObservation_ = now;
        confirmations_ = 1;
        return;
    }
    // A sample that comes too early leaves lastObservation_ alone; moving it would keep frequent
    // callers from ever reaching the interval.
    if (!elapsed(now, lastObservation_, sampleInterval)) return;
    lastObservation_ = now;
    // Both the count and the period must be met. With samples at 0, 0.36, 0.72 and 1.08 the fourth
    // reaches the count but not 1.2 s, so the limit is learnt at 1.44.
    if (++confirmations_ < limitConfirmations || !elapsed(now, firstObservation_, learningPeriod)) return;

    if (actual > requested) {
        minimumValue_ = actual;  // the window refuses to become smaller
    } else {
        maximumValue_ = actual;  // the window refuses to become larger
        maximumRequest_ = requested;
    }
}

std::optional<double> WindowDimensionConstraint::maximum(double requested) const {
    if (!maximumValue_) return std::nullopt;
    // A request of 810 that yielded 800 fell short by only 10, so the cap applies just to requests
    // within half a point of 810. Had 900 yielded 800, the cap would apply to every request.
    if (maximumRequest_ && *maximumRequest_ - *maximumValue_ <= smallShortfall &&
        differ(requested, *maximumRequest_, metTolerance))
        return std::nullopt;
    return maximumValue_;
}

void WindowDimensionConstraint::invalidateMaximum() {
    maximumValue_.reset();
    maximumRequest_.reset();
    invalidateProbe();
}

void WindowDimensionConstraint::invalidateProbe() {
    requestedValue_.reset();
    observedValue_.reset();
    confirmations_ = 0;
    lastObservation_ = -std::numeric_limits<double>::infinity();
}

// ---- WindowFrameInsets ----

void WindowFrameInsets::observe(const Rect& a, const Rect& w, double now) {
    const Edges insets{a.minX() - w.minX(), a.minY() - w.minY(), w.maxX() - a.maxX(), w.maxY() - a.maxY()};
    const double all[] = {insets.left, insets.top, insets.right, insets.bottom};
    // One negative, oversized or non-finite edge rejects the whole reading and restarts the count,
    // but insets already adopted stay in force.
    if (std::ranges::any_of(all, [](double v) { return !std::isfinite(v) || v < 0 || v > maximumInset; })) {
        candidate_.reset();
        confirmations_ = 0;
        return;
    }
    // Identical frames are adopted at once, without confirmation, and replace any insets learnt
    // earlier.
    if (std::ranges::all_of(all, [](double v) { return v == 0; })) {
        edges_ = Edges{};
        candidate_.reset();
        confirmations_ = 0;
        return;
    }
    if (!candidate_ || *candidate_ != insets) {
        candidate_ = insets;
        confirmations_ = 1;
        lastSample_ = now;
        return;
    }
    if (!elapsed(now, lastSample_, sampleInterval)) return;
    lastSample_ = now;
    // The candidate is kept after adoption, so later equal samples simply adopt it again.
    if (++confirmations_ >= insetConfirmations) edges_ = *candidate_;
}

Rect WindowFrameInsets::accessibilityFrame(const Rect& w) const {
    return {w.minX() + edges_.left, w.minY() + edges_.top, atLeastOne(w.normalizedWidth() - edges_.left - edges_.right),
            atLeastOne(w.normalizedHeight() - edges_.top - edges_.bottom)};
}

bool WindowFrameInsets::sizesAgree(const Rect& accessibility, const Rect& windowServer) const {
    const Rect expected = accessibilityFrame(windowServer);
    return !differ(accessibility.normalizedWidth(), expected.width, metTolerance) &&
           !differ(accessibility.normalizedHeight(), expected.height, heightTolerance);
}

void WindowFrameInsets::invalidateProbe() {
    candidate_.reset();
    confirmations_ = 0;
    lastSample_ = -std::numeric_limits<double>::infinity();
}

// ---- WindowSizeConstraint ----

void WindowSizeConstraint::observe(Size actual, Size requested, double now) {
    // Width goes in unchanged, so a width one point off is an unmet request, unlike a height.
    width_.observe(actual.width, requested.width, now);
    // Applications often round heights to a whole line or a pixel row; a point off is a met request.
    const double height = differ(actual.height, requested.height, heightTolerance) ? actual.height : requested.height;
    height_.observe(height, requested.height, now);
}

Rect WindowSizeConstraint::frame(const Rect& rect) const {
    Rect result = rect;
    if (auto maximum = width_.maximum(rect.width)) result.width = std::min(rect.width, *maximum);
    if (auto maximum = height_.maximum(rect.height)) result.height = std::min(rect.height, *maximum);
    return result;
}

Rect WindowSizeConstraint::resizeRequest(const Rect& target, const Rect& observed) {
    double width = reduced(target.width, observed.width);
    double height = reduced(target.height, observed.height);
    // Keeps the request from bouncing back. For a target of 600, an observed 604 leads to 592; if
    // the window then reads 600, reduced alone would return 600 and could bring the overshoot
    // back, but the minimum holds 592. A new target starts afresh.
    if (requestTarget_ && *requestTarget_ == target && adjustedRequest_) {
        width = std::min(width, adjustedRequest_->width);
        height = std::min(height, adjustedRequest_->height);
    }
    const Rect request{target.x, target.y, width, height};
    requestTarget_ = target;
    adjustedRequest_ = request;
    return request;
}

// Learnt limits and adopted insets survive; only unfinished observations and the memory of the
// last resize attempt go.
void WindowSizeConstraint::invalidateProbe() {
    width_.invalidateProbe();
    height_.invalidateProbe();
    frameInsets.invalidateProbe();
    requestTarget_.reset();
    adjustedRequest_.reset();
}

void WindowSizeConstraint::invalidateMaximums() {
    width_.invalidateMaximum();
    height_.invalidateMaximum();
    frameInsets.invalidateProbe();
    requestTarget_.reset();
    adjustedRequest_.reset();
}

}  // namespace zorlan
