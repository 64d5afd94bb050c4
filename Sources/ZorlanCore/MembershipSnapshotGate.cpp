#include "ZorlanCore/MembershipSnapshotGate.hpp"

namespace zorlan {

bool MembershipSnapshotGate::accepts(const IDs& ids, const IDs& displayed, const IDs& confirmedDepartures, double now) {
    bool departures = false;
    for (auto id : displayed) {
        if (ids.contains(id)) continue;
        if (!confirmedDepartures.contains(id)) {
            // A card leaves only on proof; until then the displayed set stands.
            clearCandidate();
            return false;
        }
        departures = true;
    }
    if (ids == displayed) {
        transitioning_ = false;
        clearCandidate();
        return true;
    }
    if (!transitioning_ && !departures) {
        clearCandidate();
        return true;
    }
    if (!candidate_ || *candidate_ != ids) {
        candidate_ = ids;
        candidateSince_ = now;
        samples_ = 1;
        return false;
    }
    ++samples_;
    // Written as "not yet at least" so that a time that is not a number never ends a wait.
    if (samples_ < 2 || !(now - candidateSince_ >= confirmationInterval)) return false;
    if (ids.empty() && !(now - transitionSince_ >= emptySetDelay)) return false;
    transitioning_ = false;
    clearCandidate();
    return true;
}

void MembershipSnapshotGate::invalidate(double now) {
    transitioning_ = true;
    clearCandidate();
    transitionSince_ = now;
}

}  // namespace zorlan
