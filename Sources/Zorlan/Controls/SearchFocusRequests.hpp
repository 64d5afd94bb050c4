#pragma once

namespace zorlan {

// The search field's memory of focus requests. The panel counts its requests up; the field takes focus once per new
// positive value, and only while it is presented. The focus itself is taken on a later turn, and only if no newer
// request came meanwhile. Starts at 0, so a field made while the counter is already above 0 takes focus on its first
// update.
class SearchFocusRequests {
public:
    // The field's update with the panel's counter: whether to queue a focus for this value.
    bool update(int request, bool presented) {
        if (request == seen_) return false;
        seen_ = request;
        return request > 0 && presented;
    }
    // Whether a queued focus for `request` is still the latest.
    bool isCurrent(int request) const { return request == seen_; }
    int seen() const { return seen_; }

private:
    int seen_ = 0;
};

}  // namespace zorlan
