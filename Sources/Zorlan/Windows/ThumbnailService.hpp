#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <span>
#include <vector>

#include "MacPlatform/Geometry.hpp"
#include "MacPlatform/ScreenCapture.hpp"
#include "ZorlanCore/OfficeDocument.hpp"
#include "ZorlanFoundation/Task.hpp"

namespace zorlan {

// Small pictures of the windows of a panel's cards, taken a few per pass: the active windows and two more in turn.
// One service per panel controller; main thread only. The latest picture of each window is kept by its number.
class ThumbnailService {
public:
    static constexpr std::int32_t captureWidth = 480;
    static constexpr std::int32_t minimumCaptureHeight = 100;
    // A very tall, narrow window would otherwise ask for a picture hundreds of thousands of pixels high.
    static constexpr std::int32_t maximumCaptureHeight = 4 * captureWidth;

    ThumbnailService();

    const std::map<std::uint32_t, mac::Image>& images() const { return state_->images; }
    // The windows captured by the latest pass; the owner updates only these cards.
    const std::set<std::uint32_t>& lastCapturedIDs() const { return state_->lastCapturedIDs; }
    bool busy() const { return state_->busy; }
    std::int64_t generation() const { return state_->generation; }
    std::int64_t cursor() const { return state_->cursor; }
    // Changes whenever a picture is stored or every picture forgotten, so a holder of copies knows when to renew them.
    std::uint64_t revision() const { return state_->revision; }

    // Forgets every picture; a running pass notices and gives up its results.
    void reset();
    // A running pass gives up its results; the pictures stay.
    void advanceGeneration() { ++state_->generation; }
    // Keeps only the pictures of these windows.
    void retain(const std::set<std::uint32_t>& ids);
    // One pass: true when it stored at least one new picture and was not superseded. Never fails outwardly.
    Task<bool> refresh(std::vector<OfficeDocument> documents);

    struct Candidate {
        std::uint32_t windowID = 0;
        bool active = false;  // the card's window is the focused window of the frontmost application
    };
    // The windows one pass asks for, in order: every active candidate, then the two candidates from `cursor` on;
    // moves `cursor` on by two.
    static std::vector<std::uint32_t> captureList(std::span<const Candidate> candidates, std::int64_t& cursor);
    // The picture size for a window frame: 480 wide, the frame's proportion high within the bounds above.
    static mac::StreamConfiguration configuration(const mac::Rect& frame);

private:
    struct State {
        std::map<std::uint32_t, mac::Image> images;
        std::set<std::uint32_t> lastCapturedIDs;
        bool busy = false;
        std::int64_t generation = 0;
        std::int64_t cursor = 0;
        std::uint64_t revision = 0;
    };
    // The pass keeps the state alive, so a service released during a capture leaves nothing dangling.
    static Task<bool> pass(std::shared_ptr<State> state, std::vector<OfficeDocument> documents);

    std::shared_ptr<State> state_;
};

}  // namespace zorlan
