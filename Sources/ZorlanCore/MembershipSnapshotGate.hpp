#pragma once

#include <cstdint>
#include <optional>
#include <set>

namespace zorlan {

// Debounces the set of tracked records a panel displays. A set that only adds records is taken at once while no
// desktop change is in progress; a set that drops records is taken only when every dropped record is a confirmed
// departure and the same set has been read twice at least 0.15 s apart; a set that drops an unconfirmed record is
// never taken. Right after a desktop change the window server briefly reports nothing, so an empty set also waits
// until 1.5 s after the change. Times are seconds on one clock of the caller's choosing.
class MembershipSnapshotGate {
public:
    using IDs = std::set<std::uint64_t>;

    static constexpr double confirmationInterval = 0.15;
    static constexpr double emptySetDelay = 1.5;

    MembershipSnapshotGate() = default;

    // Whether `ids` may replace `displayed` now.
    bool accepts(const IDs& ids, const IDs& displayed, const IDs& confirmedDepartures, double now);
    // A desktop change began at `now`.
    void invalidate(double now);

    friend bool operator==(const MembershipSnapshotGate&, const MembershipSnapshotGate&) = default;

private:
    void clearCandidate() {
        candidate_.reset();
        samples_ = 0;
    }

    bool transitioning_ = false;
    std::optional<IDs> candidate_;
    double candidateSince_ = 0;
    double transitionSince_ = 0;
    int samples_ = 0;
};

}  // namespace zorlan
