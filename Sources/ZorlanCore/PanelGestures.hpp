#pragma once

#include <limits>
#include <optional>

namespace zorlan {

// Pulling the card list down while it is scrolled to its top reveals the search field.
class SearchPullGesture {
public:
    // The gesture phase of a scroll event; phases the platform reports besides these arrive as `changed`. Both
    // recognisers use it.
    enum class Phase { none, began, changed, ended, cancelled };
    enum class Intent { reveal, scrollUp };

    // How far a pull must go before the search field appears, in points.
    static constexpr double revealDistance = 36;
    // Wheel events without phases belong to one gesture while they follow each other this closely, in seconds.
    static constexpr double wheelGestureGap = 0.3;

    // `vertical` is positive when the content is pulled downwards, towards the top of the list. Each gesture gives
    // at most one intent.
    std::optional<Intent> receive(double vertical, double horizontal, bool atTop, Phase phase, bool momentum,
                                  double timestamp);

    friend bool operator==(const SearchPullGesture&, const SearchPullGesture&) = default;

private:
    double distance_ = 0;
    bool eligible_ = false;
    bool inGesture_ = false;
    bool triggered_ = false;
    double lastTime_ = -std::numeric_limits<double>::infinity();
};

// A two-finger horizontal swipe over the card list switches to the previous or next folder tab.
class FolderSwipeGesture {
public:
    using Phase = SearchPullGesture::Phase;
    enum class Direction { previous, next };
    enum class Axis { undecided, horizontal, vertical };

    struct Result {
        bool consumesScroll = false;         // the event must not scroll the list
        std::optional<Direction> direction;  // a completed swipe switches the folder tab this way
        std::optional<double> translation;   // the live horizontal translation while a horizontal swipe runs

        friend bool operator==(const Result&, const Result&) = default;
    };

    // The movement after which a gesture commits to an axis, and the translation that completes a swipe, in points.
    static constexpr double commitDistance = 8;
    static constexpr double completionDistance = 60;

    // `precise`: the device reports precise deltas (a trackpad); `momentum`: the event follows the lifted fingers.
    Result receive(double horizontal, double vertical, Phase phase, bool precise, bool momentum);

    friend bool operator==(const FolderSwipeGesture&, const FolderSwipeGesture&) = default;

private:
    void reset();

    Axis axis_ = Axis::undecided;
    bool active_ = false;
    double x_ = 0;
    double y_ = 0;
    bool consumesMomentum_ = false;
};

}  // namespace zorlan
