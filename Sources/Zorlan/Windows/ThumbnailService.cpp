/*
 * Takes small window pictures in passes and keeps the latest one per window number in a state
 * shared with the running pass. A refresh turns documents into candidates, lets captureList choose
 * a few, asks the system for the shareable windows and then captures the chosen ones one after
 * another. Systems without the one-call screenshot go through SingleFrameCapture, which turns
 * stream callbacks into a single awaited result. The generation is noted when a pass starts and
 * compared after its waits, so a reset in between makes the pass stop storing.
 */
#include "Zorlan/Windows/ThumbnailService.hpp"

#include <algorithm>
#include <cmath>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <variant>

#include "MacPlatform/System.hpp"
#include "ZorlanFoundation/MainExecutor.hpp"

namespace zorlan {

namespace {

using ContentResult = std::expected<mac::ShareableContent, mac::CaptureError>;
using ImageResult = std::expected<mac::Image, mac::CaptureError>;

// One picture from a screen stream, for systems without the screenshot call: the first complete frame, a stream
// failure, the stream stopping on its own or the time-out ends it, whichever comes first; the stream is stopped
// afterwards in every case. One capture per object; the caller keeps the object alive while it runs.
class SingleFrameCapture : public std::enable_shared_from_this<SingleFrameCapture> {
public:
    static constexpr double timeout = 3.0;

    SingleFrameCapture(mac::ContentFilter filter, mac::StreamConfiguration configuration)
        : filter_(filter), configuration_(configuration) {}

    Task<ImageResult> capture() {
        // The strong hold lives as long as this flow. The stream's own callbacks get the weak one,
        // because the stream is kept in stream_ and a strong hold there would form a cycle.
        const std::shared_ptr<SingleFrameCapture> self = shared_from_this();
        const std::weak_ptr<SingleFrameCapture> weak = self;
        stream_ =
            mac::System::current().screenCapture().makeStream(filter_, configuration_, [weak](mac::CaptureError error) {
                if (const auto capture = weak.lock()) capture->finish(std::unexpected(error));
            });
        // A refused output means the stream was never started, so it is dropped without a stop.
        if (const auto refused = stream_->addOutput([weak](const mac::StreamSample& sample) {
                if (const auto capture = weak.lock()) capture->receive(sample);
            })) {
            stream_.reset();
            co_return std::unexpected(*refused);
        }
        TimerId timer{};
        // Cancelled while waiting for the frame: the stream must not keep running (nor keep this capture alive
        // through its callbacks) after the flow has unwound.
        struct StreamScope {
            SingleFrameCapture& capture;
            TimerId& timer;
            bool finished = false;
            // The destructor cannot wait for the stop, so the callback carries a hold on the
            // stream until it is answered or released.
            ~StreamScope() {
                if (finished) return;
                MainExecutor::current().cancel(timer);
                if (const auto stream = std::exchange(capture.stream_, nullptr))
                    stream->stopCapture([stream](std::optional<mac::CaptureError>) {});
            }
        } streamScope{*this, timer};
        const ImageResult result = co_await withCompletion<ImageResult>([&](Completion<ImageResult> done) {
            {
                // Stored before the stream starts, so that even a frame or failure arriving at
                // once finds somebody waiting.
                std::lock_guard guard(lock_);
                continuation_ = done;
            }
            // Starting without an error ends nothing; the wait goes on until a frame, a failure or
            // the time-out.
            stream_->startCapture([self](std::optional<mac::CaptureError> error) {
                if (error) self->finish(std::unexpected(*error));
            });
            timer = MainExecutor::current().schedule(timeout, [weak] {
                if (const auto capture = weak.lock())
                    capture->finish(std::unexpected(mac::CaptureError{"Zorlan.Snapshot", 1}));
            });
        });
        // Set before the second wait: a cancellation during the stop below must not ask for
        // another stop.
        streamScope.finished = true;
        MainExecutor::current().cancel(timer);
        const std::shared_ptr<mac::CaptureStream> stream = stream_;
        const std::monostate stopped = co_await withCompletion<std::monostate>([&](Completion<std::monostate> done) {
            stream->stopCapture([done](std::optional<mac::CaptureError>) { done(std::monostate{}); });
        });
        (void)stopped;  // a stream that will not stop changes nothing about the picture
        stream_.reset();
        co_return result;
    }

private:
    void receive(const mac::StreamSample& sample) {
        // Samples without a complete picture are passed over and the wait continues, with the
        // time-out as its limit.
        if (!sample.isScreen || !sample.isValid) return;
        if (sample.frameStatus != mac::SCFrameStatusComplete || !sample.image) return;
        finish(*sample.image);
    }

    // The first ending wins; later ones find nobody waiting.
    void finish(ImageResult result) {
        // The waiting completion is taken out under the lock but called after it is released, so
        // the code it resumes never runs with the lock held.
        std::optional<Completion<ImageResult>> waiting;
        {
            std::lock_guard guard(lock_);
            waiting.swap(continuation_);
        }
        if (waiting) (*waiting)(std::move(result));
    }

    mac::ContentFilter filter_;
    mac::StreamConfiguration configuration_;
    std::mutex lock_;
    std::optional<Completion<ImageResult>> continuation_;
    std::shared_ptr<mac::CaptureStream> stream_;
};

}  // namespace

ThumbnailService::ThumbnailService() : state_(std::make_shared<State>()) {}

// The busy flag is left alone: a pass still running keeps it until it unwinds, and a refresh asked
// for before then returns false.
void ThumbnailService::reset() {
    ++state_->generation;
    state_->images.clear();
    ++state_->revision;
    state_->lastCapturedIDs.clear();
    state_->cursor = 0;
}

// Dropping pictures here does not move the revision on.
void ThumbnailService::retain(const std::set<std::uint32_t>& ids) {
    std::erase_if(state_->images, [&](const auto& entry) { return !ids.contains(entry.first); });
}

std::vector<std::uint32_t> ThumbnailService::captureList(std::span<const Candidate> candidates, std::int64_t& cursor) {
    std::vector<std::uint32_t> list;
    const auto count = static_cast<std::int64_t>(candidates.size());
    if (count == 0) return list;
    // A window already listed is not added twice, so an active window whose turn it also is takes
    // one place and the list gets shorter.
    const auto add = [&](std::uint32_t id) {
        if (std::find(list.begin(), list.end(), id) == list.end()) list.push_back(id);
    };
    for (const Candidate& candidate : candidates)
        if (candidate.active) add(candidate.windowID);
    // The remainder on entry also covers a list that has shrunk since the last pass. With 5
    // candidates and the cursor at 4, candidates 4 and 0 are taken and the cursor becomes 1. With
    // a single candidate only that one is taken and the cursor returns to 0.
    const std::int64_t start = cursor % count;
    for (std::int64_t j = 0; j < 2 && j < count; ++j)
        add(candidates[static_cast<std::size_t>((start + j) % count)].windowID);
    cursor = (start + 2) % count;
    return list;
}

mac::StreamConfiguration ThumbnailService::configuration(const mac::Rect& frame) {
    mac::StreamConfiguration configuration;
    configuration.width = captureWidth;
    // A frame of 1200 by 800 gives 800 * 480 / 1200 = 320. One of 100 by 1000 gives 4800, which is
    // cut to 1920. A width below 1 counts as 1, which avoids dividing by zero.
    double height = frame.height * captureWidth / std::max(frame.width, 1.0);
    // Clamping does not remove a NaN, and converting one to an integer is undefined, so it becomes
    // 0 and then the minimum of 100. An infinite height is left for the clamp to bound.
    if (!std::isfinite(height)) height = std::isnan(height) ? 0 : height;
    height = std::clamp(std::trunc(height), double{minimumCaptureHeight}, double{maximumCaptureHeight});
    configuration.height = static_cast<std::int32_t>(height);
    configuration.showsCursor = false;
    configuration.capturesAudio = false;
    configuration.queueDepth = 1;
    return configuration;
}

Task<bool> ThumbnailService::refresh(std::vector<OfficeDocument> documents) {
    return pass(state_, std::move(documents));
}

Task<bool> ThumbnailService::pass(std::shared_ptr<State> state, std::vector<OfficeDocument> documents) {
    mac::ScreenCapture& capture = mac::System::current().screenCapture();
    if (!capture.preflightAccess()) co_return false;
    if (state->busy) co_return false;

    std::vector<Candidate> candidates;
    for (const OfficeDocument& document : documents) {
        if (!document.windowID || document.minimized || document.hasSheet) continue;
        candidates.push_back({*document.windowID, document.active});
    }
    if (candidates.empty()) co_return false;

    // No wait lies between the test of this flag and setting it, so on the main thread two passes
    // cannot overlap.
    state->busy = true;
    // A cancelled wait unwinds the pass from any suspension: the pass is over however it ends.
    struct BusyScope {
        State& state;
        ~BusyScope() { state.busy = false; }
    } busyScope{*state};
    state->lastCapturedIDs.clear();
    const std::int64_t generation = state->generation;
    // The cursor moves on before anything is captured, so a pass that fails does not hold up the
    // turn of the next windows.
    const std::vector<std::uint32_t> list = captureList(candidates, state->cursor);

    const ContentResult content = co_await withCompletion<ContentResult>([&](Completion<ContentResult> done) {
        capture.getShareableContent(true, true, [done](ContentResult result) { done(std::move(result)); });
    });
    if (!content) co_return false;

    // The one-call screenshot exists from macOS 14 on; before that a one-frame stream takes the picture.
    const bool screenshots = mac::System::current().processInfo().operatingSystemVersion().majorVersion >= 14;
    bool stored = false;
    for (const std::uint32_t id : list) {
        if (state->generation != generation) co_return false;
        const auto window = std::find_if(content->windows.begin(), content->windows.end(),
                                         [&](const mac::ShareableWindow& w) { return w.windowID == id; });
        // Off screen, on another desktop or gone: nothing to picture this time.
        if (window == content->windows.end()) continue;
        const mac::ContentFilter filter{id};
        const mac::StreamConfiguration settings = configuration(window->frame);
        ImageResult image;
        if (screenshots) {
            image = co_await withCompletion<ImageResult>([&](Completion<ImageResult> done) {
                capture.captureImage(filter, settings, [done](ImageResult result) { done(std::move(result)); });
            });
        } else {
            const auto single = std::make_shared<SingleFrameCapture>(filter, settings);
            image = co_await single->capture();
        }
        // The generation is compared again because a reset may have run during the capture, and
        // storing now would bring a forgotten picture back.
        if (!image || state->generation != generation) co_return false;
        state->lastCapturedIDs.insert(id);
        state->images[id] = *image;
        ++state->revision;
        stored = true;
    }
    co_return stored;
}

}  // namespace zorlan
