/*
 * Merges touch packets into full sets of fingers, and judges from such sets whether a session of
 * fingers is a horizontal swipe. accept keeps the touches still down in a map, while sample keeps
 * the last positions, the summed motion and the ownership flags. A session starts pending and
 * turns horizontal or passed; an empty sample resets it. Its first sample must carry the
 * session-start flag, or the session is left to the system until every finger lifts.
 */
#include "ZorlanStripCore/StripContactFrames.hpp"

#include <algorithm>
#include <cmath>

namespace zorlan {

namespace {

const StripContactFrames::Frame fullLiftFrame{{}, false, true};

bool isUnitCoordinate(double value) {
    return std::isfinite(value) && value >= 0 && value <= 1;
}

}  // namespace

std::optional<StripContactFrames::Frame> StripContactFrames::accept(std::span<const StripTouchPoint> points,
                                                                    const std::set<std::uint64_t>& began,
                                                                    const std::set<std::uint64_t>& finished) {
    if (points.empty() && finished.empty()) return std::nullopt;

    // A packet that contradicts itself means the stream can no longer be trusted: treat it as every finger lifting.
    bool valid = points.size() <= maximumTouches;
    std::set<std::uint64_t> ids;
    for (const auto& point : points)
        if (valid && !ids.insert(point.id).second) valid = false;
    // Each begun id must be among the reported touches and no finished id may be, since a finger
    // cannot be down and lifted in one packet.
    if (valid)
        valid = std::ranges::all_of(began, [&](std::uint64_t id) { return ids.contains(id); }) &&
                std::ranges::none_of(finished, [&](std::uint64_t id) { return ids.contains(id); });
    if (!valid) {
        active_.clear();
        return fullLiftFrame;
    }

    // When every reported touch is new, leftovers in the map are dropped, so a touch whose end was
    // not reported cannot linger into the new session.
    const bool beginsSession = !ids.empty() && ids == began;
    if (beginsSession) active_.clear();
    // Counted before the erasing below, so that a real lift can be told from a packet that
    // finishes ids not held here.
    const std::size_t countBefore = active_.size();

    for (const auto id : finished) active_.erase(id);
    for (const auto& point : points) active_.insert_or_assign(point.id, point);

    // The packet alone is within the limit, but the merge can exceed it: 10 held touches plus a
    // packet with one of them and 8 new ones make 18.
    if (active_.size() > maximumTouches) {
        active_.clear();
        return fullLiftFrame;
    }
    if (active_.empty()) {
        if (countBefore != 0) return fullLiftFrame;
        return std::nullopt;
    }
    // Some fingers lifted and the rest were not reported; the smaller set shows in the next packet
    // that carries touches.
    if (points.empty()) return std::nullopt;

    Frame frame;
    frame.points.reserve(active_.size());
    for (const auto& [id, point] : active_) frame.points.push_back(point);
    frame.beginsSession = beginsSession;
    return frame;
}

void StripSwipeRecognizer::cancelUntilLift() {
    if (!isTrackingContacts_) {
        reset();
        return;
    }
    // Tracking stays on, so the passed state holds until an empty sample resets the recognizer.
    axis_ = Axis::passed;
    ownsGesture_ = false;
    ownsContactSession_ = false;
    previous_.clear();
}

StripSwipeRecognizer::Result StripSwipeRecognizer::sample(std::span<const StripTouchPoint> points,
                                                          StripSwipeFingers fingers, bool eligible, bool ended,
                                                          bool startsContactSession, double contactAge) {
    // Copied before any state changes, so a result can still report the end of a swipe whose
    // ownership is released in this same call.
    const bool oldOwnsSession = ownsContactSession_;
    const bool oldOwnsGesture = ownsGesture_;
    const Result standard{false, 0, oldOwnsGesture};

    if (points.empty()) {
        reset();
        return {oldOwnsSession && eligible, 0, oldOwnsGesture};
    }

    const bool wasTracking = isTrackingContacts_;
    isTrackingContacts_ = true;
    if (!wasTracking && !startsContactSession) {
        // Fingers already down when we started listening: that session is not ours to judge.
        cancelUntilLift();
        return standard;
    }

    const auto releaseOwnership = [this] {
        axis_ = Axis::passed;
        ownsGesture_ = false;
        ownsContactSession_ = false;
    };

    std::map<std::uint64_t, StripTouchPoint> current;
    bool malformed = points.size() > StripContactFrames::maximumTouches;
    for (const auto& point : points) {
        if (malformed) break;
        if (!isUnitCoordinate(point.x) || !isUnitCoordinate(point.y) || !current.emplace(point.id, point).second)
            malformed = true;
    }
    if (malformed) {
        releaseOwnership();
        previous_.clear();
        return standard;
    }

    // The setting is fixed by the session's first well-formed sample. Changing from three to four
    // fingers midway makes the counts differ below, which gives up the session.
    if (!configured_) configured_ = fingers;
    maximumFingers_ = std::max(maximumFingers_, points.size());

    const auto required = requiredFingerCount(fingers);
    if (!eligible || !required || requiredFingerCount(*configured_) != required) {
        releaseOwnership();
        return standard;
    }
    const std::size_t count = points.size();

    // The swipe ends with fingers still down. Session ownership is kept, so later samples are
    // swallowed through the passed branch without reporting a second end.
    if (ended) {
        axis_ = Axis::passed;
        ownsGesture_ = false;
        previous_.clear();
        return {oldOwnsSession, 0, oldOwnsGesture};
    }
    if (axis_ == Axis::passed) return {oldOwnsSession, 0, false};
    // A finger lifted during the swipe: keep swallowing the rest until every finger is up.
    if (oldOwnsGesture && count < *required) return {true, 0, false};
    if (maximumFingers_ > *required) {
        axis_ = Axis::passed;
        ownsGesture_ = false;
        return {oldOwnsSession, 0, oldOwnsGesture};
    }

    const bool withinAssembly = std::isfinite(contactAge) && contactAge >= 0 && contactAge <= contactAssemblyDuration;
    // Tested before the flag is cleared below: if fingers moved while landing, a last finger
    // arriving at 0.07 s is too late.
    if (assemblingMotion_ && !withinAssembly) {
        axis_ = Axis::passed;
        return standard;
    }
    const bool allDown = count == *required;
    if (allDown) assemblingMotion_ = false;

    const bool sameFingers = previous_.size() == current.size() &&
                             std::ranges::all_of(current, [this](const auto& entry) {
                                 return previous_.contains(entry.first);
                             });
    // A changed set of fingers has no common baseline, so the sums restart from here. It also
    // guarantees that the lookup of each previous position below succeeds.
    if (!sameFingers) {
        totalX_ = 0;
        totalY_ = 0;
        previous_ = std::move(current);
        return {false, 0, false};
    }

    double sumDX = 0;
    double sumDY = 0;
    for (const auto& [id, point] : current) {
        const auto& before = previous_.at(id);
        sumDX += before.x - point.x;
        sumDY += before.y - point.y;
    }
    // The mean keeps the delta independent of the finger count: shifts of 0.02, 0.02 and 0.05 give
    // 0.03.
    const double n = static_cast<double>(current.size());
    const double meanDX = sumDX / n;
    const double meanDY = sumDY / n;

    if (oldOwnsGesture) {
        previous_ = std::move(current);
        return {true, meanDX, false};
    }

    totalX_ += meanDX;
    totalY_ += meanDY;
    previous_ = std::move(current);
    const double ax = std::abs(totalX_);
    const double ay = std::abs(totalY_);
    // With totals of 0.010 vertical and 0.007 horizontal, 0.010 exceeds 0.00875 and the swipe is
    // passed; with 0.009 horizontal the limit is 0.01125 and it stays pending.
    if (ay > motionThreshold && ay > dominance * ax) {
        axis_ = Axis::passed;
        return {false, 0, false};
    }
    if (allDown && ax > motionThreshold && ax > dominance * ay) {
        axis_ = Axis::horizontal;
        ownsGesture_ = true;
        ownsContactSession_ = true;
        // The motion gathered before the decision is applied at once, so the strip does not lag behind the fingers.
        return {true, totalX_, false};
    }
    if (!allDown && std::max(ax, ay) > motionThreshold) {
        // Motion while fingers are still landing is allowed only inside the landing window.
        if (withinAssembly)
            assemblingMotion_ = true;
        else
            axis_ = Axis::passed;
    }
    return {false, 0, false};
}

bool StripSwipeRecognizer::requiresScopeCheck(std::int64_t contactCount, StripSwipeFingers fingers) const {
    const auto required = requiredFingerCount(fingers);
    if (!required) return false;
    // An owned session needs the check even at zero contacts, because the final empty sample is
    // consumed only if eligible.
    if (contactCount <= 0 && !ownsContactSession_) return false;
    if (!isTrackingContacts_ || ownsContactSession_) return true;
    return axis_ != Axis::passed && contactCount == static_cast<std::int64_t>(*required);
}

bool StripSwipeRecognizer::canClaimHorizontalFromSystem() const {
    if (axis_ == Axis::passed || !configured_) return false;
    // The highest count matters too: a fourth finger that touched and left still rules out a
    // three-finger claim.
    const auto required = requiredFingerCount(*configured_);
    return required && maximumFingers_ == *required && previous_.size() == *required;
}

bool StripSwipeRecognizer::claimHorizontalFromSystem() {
    if (!canClaimHorizontalFromSystem()) return false;
    // No motion threshold applies here; the next sample of the same fingers reports its motion
    // from the stored positions.
    axis_ = Axis::horizontal;
    ownsGesture_ = true;
    ownsContactSession_ = true;
    return true;
}

}  // namespace zorlan
