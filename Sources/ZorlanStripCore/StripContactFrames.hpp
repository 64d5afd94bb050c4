#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <vector>

#include "ZorlanStripCore/StripInputPolicy.hpp"

namespace zorlan {

// One finger on the trackpad: an id stable while the finger stays down and a position normalised to 0…1.
struct StripTouchPoint {
    std::uint64_t id = 0;
    double x = 0;
    double y = 0;

    friend bool operator==(const StripTouchPoint&, const StripTouchPoint&) = default;
};

// Turns the system's touch packets (the touches reported plus the ids that began and finished) into complete frames
// of every finger that is down. Anything inconsistent is treated as all fingers lifting.
class StripContactFrames {
public:
    static constexpr std::size_t maximumTouches = 16;

    struct Frame {
        std::vector<StripTouchPoint> points;  // every active touch, by id ascending; empty on a full lift
        bool beginsSession = false;
        bool fullLift = false;

        friend bool operator==(const Frame&, const Frame&) = default;
    };

    void reset() { active_.clear(); }

    // None when the packet changes nothing worth a frame (no touches and nothing finished, or fingers lifted while
    // others stay down).
    std::optional<Frame> accept(std::span<const StripTouchPoint> points, const std::set<std::uint64_t>& began,
                                const std::set<std::uint64_t>& finished);

    const std::map<std::uint64_t, StripTouchPoint>& active() const { return active_; }

private:
    std::map<std::uint64_t, StripTouchPoint> active_;  // sorted by id, so frames come out in id order
};

// Decides, for one contact session at a time, whether the fingers form a horizontal swipe of the configured count.
// Once the strip owns the swipe it reports horizontal motion and asks the caller to swallow the touches, so that the
// system's own gestures do not act on them too.
class StripSwipeRecognizer {
public:
    enum class Axis {
        pending,     // no decision yet
        horizontal,  // the strip owns a horizontal swipe
        passed,      // left to the system until every finger lifts
    };

    // All fingers of a swipe must have landed within this time.
    static constexpr double contactAssemblyDuration = 0.06;
    static constexpr double motionThreshold = 0.007;  // trackpad widths
    static constexpr double dominance = 1.25;

    struct Result {
        bool consume = false;  // the touches belong to the strip, not to the system
        double delta = 0;      // trackpad widths; positive when the fingers moved towards smaller x
        bool ended = false;    // a swipe the strip owned has ended

        friend bool operator==(const Result&, const Result&) = default;
    };

    void reset() { *this = StripSwipeRecognizer(); }
    // Nothing is claimed until every finger lifts.
    void cancelUntilLift();

    // `contactAge`: seconds since the session's first finger landed; infinity when unknown.
    Result sample(std::span<const StripTouchPoint> points, StripSwipeFingers fingers, bool eligible, bool ended,
                  bool startsContactSession, double contactAge);

    // Whether the caller must ask the strip under the pointer for eligibility before sampling.
    bool requiresScopeCheck(std::int64_t contactCount, StripSwipeFingers fingers) const;
    bool canClaimHorizontalFromSystem() const;
    // Takes over a horizontal swipe the system itself started; false (and nothing changed) when it may not.
    bool claimHorizontalFromSystem();

    Axis axis() const { return axis_; }
    std::size_t maximumFingers() const { return maximumFingers_; }
    bool isTrackingContacts() const { return isTrackingContacts_; }
    bool ownsGesture() const { return ownsGesture_; }
    bool ownsContactSession() const { return ownsContactSession_; }

private:
    Axis axis_ = Axis::pending;
    std::map<std::uint64_t, StripTouchPoint> previous_;
    double totalX_ = 0;
    double totalY_ = 0;
    std::size_t maximumFingers_ = 0;
    std::optional<StripSwipeFingers> configured_;
    bool assemblingMotion_ = false;
    bool isTrackingContacts_ = false;
    bool ownsGesture_ = false;
    bool ownsContactSession_ = false;
};

}  // namespace zorlan
