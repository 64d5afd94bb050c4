#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "MacPlatform/InputMonitors.hpp"
#include "ZorlanCore/PanelGestures.hpp"
#include "ZorlanFoundation/Uuid.hpp"

namespace zorlan {

class WorkspaceController;

// The live preview of a folder swipe, as the scroll routing drives it (the views' FolderSwipePresentation).
class FolderSwipePreviewing {
public:
    virtual ~FolderSwipePreviewing() = default;
    // Follows the fingers: the horizontal translation in points, negative leftwards.
    virtual void update(double translation) = 0;
    // The fingers lifted: slides to the neighbour in `direction` and shows it, or springs back without one;
    // `completion` runs when that is done (not when the preview is torn down first).
    virtual void finish(std::optional<FolderSwipeGesture::Direction> direction, std::function<void()> completion) = 0;
    // Tears down at once, switching nothing.
    virtual void cancel() = 0;
    // Switches to the tab the final slide heads for, if any, at once; then tears down.
    virtual void completeImmediately() = 0;
    // The final slide runs.
    virtual bool settling() const = 0;
};

// What the card list's scroll observer knows about one scroll-wheel event besides the event itself: whether the list
// is at its top, whether a mouse button is down, and the system's reduce-motion setting.
struct ScrollSearchFacts {
    bool atTop = false;
    bool mouseButtonDown = false;
    bool reduceMotion = false;
};

// What the scroll events that pass the card list's window checks do: a two-finger horizontal swipe moves to the
// neighbouring folder tab (with a live preview), and pulling the list down at its top reveals the search field while
// scrolling up hides an empty, idle one. Only swipe events are swallowed, and the rest of a finished swipe while it
// settles. Main thread only.
class ScrollSearchRouter {
public:
    // Makes the live preview of a swipe that is starting; null when there can be none (an empty list area).
    using PreviewFactory = std::function<std::shared_ptr<FolderSwipePreviewing>()>;

    explicit ScrollSearchRouter(PreviewFactory makePreview);
    ~ScrollSearchRouter();
    ScrollSearchRouter(const ScrollSearchRouter&) = delete;
    ScrollSearchRouter& operator=(const ScrollSearchRouter&) = delete;

    std::weak_ptr<WorkspaceController> controller;

    // The fed phase of an event's phase bits: began, ended, cancelled, any other bits changed, none without.
    static SearchPullGesture::Phase phaseOf(std::uint32_t bits);
    // The line-based wheel's lines count this many points for the pull.
    static constexpr double wheelLinePoints = 16;

    // Whether the event passes on (false: it is swallowed).
    bool receive(const mac::InputEvent& event, const ScrollSearchFacts& facts);
    // Ends a swipe in progress: its preview goes without switching, the start snapshot is forgotten. The pull is
    // left as it is.
    void resetFolderGesture();
    // Both gestures start afresh (monitoring stopped).
    void reset();

    const std::shared_ptr<FolderSwipePreviewing>& presentation() const { return presentation_; }
    const std::optional<Uuid>& startingFolder() const { return startingFolder_; }

private:
    bool receiveSwipe(WorkspaceController& panel, const mac::InputEvent& event, SearchPullGesture::Phase phase,
                      bool momentum, const ScrollSearchFacts& facts);

    PreviewFactory makePreview_;
    SearchPullGesture gesture_;
    FolderSwipeGesture folderGesture_;
    std::optional<Uuid> startingFolder_;
    std::vector<Uuid> startingOrder_;
    std::shared_ptr<FolderSwipePreviewing> presentation_;
    std::shared_ptr<ScrollSearchRouter*> self_;
};

}  // namespace zorlan
