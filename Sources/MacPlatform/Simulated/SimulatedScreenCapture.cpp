/*
 * Answers requests for window lists, still images and streams from scripted state and the
 * simulated window server. Captures and streams share picture, which checks access, scripted
 * errors, the size and the window's presence before it takes a drawing or fills in a plain colour.
 * Completions go through answer, which decides when they are called. mutex_ guards the script and
 * the counters, and is released before the window server, the picture source or a completion is
 * called, as those may come back here or take locks of their own.
 */
#include "MacPlatform/Simulated/SimulatedScreenCapture.hpp"

#include <algorithm>
#include <utility>

#include "MacPlatform/Simulated/SimulatedMac.hpp"
#include "MacPlatform/WindowServer.hpp"
#include "ZorlanFoundation/MainExecutor.hpp"

namespace mac {

SimulatedScreenCapture::SimulatedScreenCapture(SimulatedMac& mac) : mac_(mac) {}

// Asked of the window list, so a window that has gone (or never was) is simply not there.
bool SimulatedScreenCapture::isOnScreen(std::uint32_t windowID) {
    const auto list = mac_.windowServer().copyWindowInfo(kCGWindowListOptionOnScreenOnly, kCGNullWindowID);
    const Array* rows = list ? list->asArray() : nullptr;
    if (!rows) return false;
    return std::any_of(rows->begin(), rows->end(), [&](const Value& row) {
        const Dictionary* entry = row.asDictionary();
        const Number* number = entry ? entry->number(kCGWindowNumber) : nullptr;
        // A number that does not convert gives an empty optional, which equals no window number.
        return number && number->exactUInt32() == windowID;
    });
}

bool SimulatedScreenCapture::preflightAccess() {
    std::lock_guard lock(mutex_);
    return accessGranted_;
}

// The result is settled before it gets here; only its delivery waits. The delay is read once per
// answer, so a later setAnswerDelay does not move answers already scheduled.
template <typename Completion, typename Result>
void SimulatedScreenCapture::answer(Completion completion, Result result) {
    double delay = 0;
    {
        std::lock_guard lock(mutex_);
        delay = answerDelay_;
    }
    // The completion then runs inside the caller's own call, and the delay is ignored.
    if (!zorlan::MainExecutor::hasCurrent()) {
        completion(std::move(result));
        return;
    }
    // Mutable because the call moves the result out of the closure, which is therefore good for
    // one call.
    auto deliver = [completion = std::move(completion), result = std::move(result)]() mutable {
        completion(std::move(result));
    };
    if (delay > 0)
        zorlan::MainExecutor::current().schedule(delay, std::move(deliver));
    else
        zorlan::MainExecutor::current().post(std::move(deliver));
}

void SimulatedScreenCapture::getShareableContent(bool excludeDesktopWindows, bool onScreenWindowsOnly,
                                                 ShareableContentCompletion completion) {
    std::optional<CaptureError> error;
    {
        std::lock_guard lock(mutex_);
        ++contentRequests_;
        // Missing access wins over a scripted content error, and the request has been counted in
        // either case.
        if (!accessGranted_)
            error = CaptureError{kSCStreamErrorDomain, kSCStreamErrorUserDeclined};
        else
            error = contentError_;
    }
    if (error) {
        answer(std::move(completion), std::expected<ShareableContent, CaptureError>(std::unexpected(*error)));
        return;
    }
    std::uint32_t options = kCGWindowListOptionAll;
    if (onScreenWindowsOnly) options |= kCGWindowListOptionOnScreenOnly;
    if (excludeDesktopWindows) options |= kCGWindowListExcludeDesktopElements;
    ShareableContent content;
    if (const auto list = mac_.windowServer().copyWindowInfo(options, kCGNullWindowID)) {
        if (const Array* rows = list->asArray()) {
            for (const Value& row : *rows) {
                const Dictionary* entry = row.asDictionary();
                if (!entry) continue;
                const Number* number = entry->number(kCGWindowNumber);
                const Number* owner = entry->number(kCGWindowOwnerPID);
                const Dictionary* bounds = entry->dictionary(kCGWindowBounds);
                // A row without a number, an owner or bounds is left out, as is one whose values
                // do not convert below; the rest of the list still goes through.
                if (!number || !owner || !bounds) continue;
                const auto id = number->exactUInt32();
                const auto pid = owner->exactInt32();
                const auto frame = rectFromDictionary(*bounds);
                if (!id || !pid || !frame) continue;
                ShareableWindow window;
                window.windowID = *id;
                window.ownerPID = *pid;
                if (const std::string* title = entry->string(kCGWindowName)) window.title = *title;
                window.frame = *frame;
                // A row that does not carry the flag counts as off screen.
                window.onScreen = entry->boolean(kCGWindowIsOnscreen).value_or(false);
                content.windows.push_back(std::move(window));
            }
        }
    }
    answer(std::move(completion), std::expected<ShareableContent, CaptureError>(std::move(content)));
}

// The first check that fails decides the error: access, then the window's own scripted error, then
// the general one, then the size, then presence on screen. With a general error set and another
// for window 5, window 5 gets its own and the others get the general one.
std::expected<Image, CaptureError> SimulatedScreenCapture::picture(const ContentFilter& filter,
                                                                   const StreamConfiguration& configuration) {
    std::optional<CaptureError> error;
    {
        std::lock_guard lock(mutex_);
        if (!accessGranted_) {
            error = CaptureError{kSCStreamErrorDomain, kSCStreamErrorUserDeclined};
        } else if (auto found = windowErrors_.find(filter.windowID); found != windowErrors_.end()) {
            error = found->second;
        } else {
            error = captureError_;
        }
    }
    // A side of 16384 passes; 0 and 16385 fail. This comes before the window is looked up, so an
    // oversized request for a window that has gone answers failedToStartCode.
    if (!error && (configuration.width <= 0 || configuration.height <= 0 || configuration.width > maximumSide ||
                   configuration.height > maximumSide))
        error = CaptureError{kSCStreamErrorDomain, failedToStartCode};
    if (!error && !isOnScreen(filter.windowID)) error = CaptureError{kSCStreamErrorDomain, noCaptureSourceCode};
    if (error) return std::unexpected(*error);
    std::shared_ptr<WindowPictureSource> source;
    {
        std::lock_guard lock(mutex_);
        // The shared pointer keeps the source alive while it draws, even if its owner lets go
        // meanwhile.
        source = pictureSource_.lock();
    }
    // Asked outside the lock: drawing a window looks at the world, which takes locks of its own.
    if (source) {
        auto drawn = source->picture(filter.windowID, configuration.width, configuration.height);
        const auto bytes =
            static_cast<std::size_t>(configuration.width) * static_cast<std::size_t>(configuration.height) * 4;
        // The drawing must match the request exactly, with four bytes a pixel: 2 × 3 needs 24
        // bytes. Anything else is dropped in favour of the generated picture, so callers can rely
        // on the size they asked for.
        if (drawn && drawn->width == configuration.width && drawn->height == configuration.height &&
            drawn->rgba.size() == bytes)
            return std::move(*drawn);
    }
    Image image;
    image.width = configuration.width;
    image.height = configuration.height;
    const std::uint32_t colour = colourOf(filter.windowID);
    // Takes the colour apart from the top byte down, giving red, green, blue, alpha in memory.
    // Window 1 has 0x255B80FF, so its pixels are 37, 91, 128, 255.
    const std::uint8_t pixel[4] = {static_cast<std::uint8_t>(colour >> 24), static_cast<std::uint8_t>(colour >> 16),
                                   static_cast<std::uint8_t>(colour >> 8), static_cast<std::uint8_t>(colour)};
    const auto count = static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height);
    image.rgba.reserve(count * 4);
    for (std::size_t i = 0; i < count; ++i) image.rgba.insert(image.rgba.end(), pixel, pixel + 4);
    return image;
}

void SimulatedScreenCapture::captureImage(const ContentFilter& filter, const StreamConfiguration& configuration,
                                          ImageCompletion completion) {
    {
        std::lock_guard lock(mutex_);
        // Recorded before the checks, so captures that fail are in the list too.
        captureRequests_.push_back({filter, configuration});
    }
    // The picture is taken now, so a window that closes during the answer delay is still delivered
    // as it was at the request.
    answer(std::move(completion), picture(filter, configuration));
}

// Plays one stream from a script fixed when it was made. It holds its SimulatedScreenCapture by
// plain reference, so that object must outlive the stream, and it uses that object's lock,
// counters, picture and answer.
class SimulatedScreenCapture::SimStream final : public CaptureStream {
public:
    SimStream(SimulatedScreenCapture& capture, ContentFilter filter, StreamConfiguration configuration,
              std::function<void(CaptureError)> didStop, StreamScript script)
        : capture_(capture),
          filter_(filter),
          configuration_(configuration),
          didStop_(std::move(didStop)),
          script_(std::move(script)) {}

    std::optional<CaptureError> addOutput(std::function<void(const StreamSample&)> output) override {
        // With this error the callback is not stored, and a later startCapture sends no samples.
        if (script_.addOutputError) return script_.addOutputError;
        output_ = std::move(output);
        return std::nullopt;
    }

    void startCapture(StreamCompletion completion) override {
        // A start that fails is neither counted nor recorded as a capture request, and no samples
        // follow.
        if (script_.startError) {
            capture_.answer(std::move(completion), script_.startError);
            return;
        }
        {
            std::lock_guard lock(capture_.mutex_);
            ++capture_.streamsStarted_;
            capture_.captureRequests_.push_back({filter_, configuration_});
        }
        // Asked for ahead of the samples: without a main executor the completion runs right here,
        // before the first of them.
        capture_.answer(std::move(completion), std::optional<CaptureError>{});
        const auto picture = capture_.picture(filter_, configuration_);
        // answer takes its own copy of output_, so a sample already queued keeps its callback when
        // stopCapture clears the member.
        const auto send = [this](StreamSample sample) {
            if (output_) capture_.answer(output_, std::move(sample));
        };
        send(StreamSample{.isScreen = false, .isValid = true, .frameStatus = SCFrameStatusComplete, .image = {}});
        // A screen sample that is valid but not complete, with a single clear pixel: a receiver
        // that takes the first screen sample without looking at its status ends up with this 1 × 1
        // image.
        send(StreamSample{.isScreen = true, .isValid = true, .frameStatus = 1, .image = Image{1, 1, {0, 0, 0, 0}}});
        // A failed picture shows only after the first two samples, through didStop_, while the
        // start itself has been answered as a success.
        if (!picture) {
            if (didStop_) capture_.answer(didStop_, picture.error());
        } else if (script_.sendsCompleteFrame) {
            send(StreamSample{
                .isScreen = true, .isValid = true, .frameStatus = SCFrameStatusComplete, .image = *picture});
        }
    }

    void stopCapture(StreamCompletion completion) override {
        {
            std::lock_guard lock(capture_.mutex_);
            // Counts calls, whether or not the stream was started and even when the script answers
            // with an error.
            ++capture_.streamsStopped_;
        }
        output_ = nullptr;
        capture_.answer(std::move(completion), script_.stopError);
    }

private:
    SimulatedScreenCapture& capture_;
    ContentFilter filter_;
    StreamConfiguration configuration_;
    std::function<void(CaptureError)> didStop_;
    StreamScript script_;
    std::function<void(const StreamSample&)> output_;
};

std::shared_ptr<CaptureStream> SimulatedScreenCapture::makeStream(const ContentFilter& filter,
                                                                  const StreamConfiguration& configuration,
                                                                  std::function<void(CaptureError)> didStopWithError) {
    StreamScript script;
    {
        std::lock_guard lock(mutex_);
        // Copied here, so setStreamScript changes only streams made after it.
        script = streamScript_;
    }
    return std::make_shared<SimStream>(*this, filter, configuration, std::move(didStopWithError), std::move(script));
}

SimulatedScreenCapture& SimulatedScreenCapture::setStreamScript(StreamScript script) {
    std::lock_guard lock(mutex_);
    streamScript_ = std::move(script);
    return *this;
}

SimulatedScreenCapture& SimulatedScreenCapture::setWindowPictureSource(std::weak_ptr<WindowPictureSource> source) {
    std::lock_guard lock(mutex_);
    pictureSource_ = std::move(source);
    return *this;
}

std::size_t SimulatedScreenCapture::streamsStarted() const {
    std::lock_guard lock(mutex_);
    return streamsStarted_;
}

std::size_t SimulatedScreenCapture::streamsStopped() const {
    std::lock_guard lock(mutex_);
    return streamsStopped_;
}

SimulatedScreenCapture& SimulatedScreenCapture::setAccessGranted(bool granted) {
    std::lock_guard lock(mutex_);
    accessGranted_ = granted;
    return *this;
}

SimulatedScreenCapture& SimulatedScreenCapture::setShareableContentError(std::optional<CaptureError> error) {
    std::lock_guard lock(mutex_);
    contentError_ = std::move(error);
    return *this;
}

SimulatedScreenCapture& SimulatedScreenCapture::setCaptureError(std::optional<CaptureError> error) {
    std::lock_guard lock(mutex_);
    captureError_ = std::move(error);
    // Clearing the general error clears the errors of single windows too, whereas setting one
    // leaves them in place, where they still win over it.
    if (!captureError_) windowErrors_.clear();
    return *this;
}

SimulatedScreenCapture& SimulatedScreenCapture::setCaptureError(std::uint32_t windowID, CaptureError error) {
    std::lock_guard lock(mutex_);
    // A second error for the same window replaces the first.
    windowErrors_[windowID] = std::move(error);
    return *this;
}

SimulatedScreenCapture& SimulatedScreenCapture::setAnswerDelay(double seconds) {
    std::lock_guard lock(mutex_);
    answerDelay_ = seconds;
    return *this;
}

std::vector<SimulatedScreenCapture::CaptureRequest> SimulatedScreenCapture::captureRequests() const {
    std::lock_guard lock(mutex_);
    return captureRequests_;
}

std::size_t SimulatedScreenCapture::shareableContentRequestCount() const {
    std::lock_guard lock(mutex_);
    return contentRequests_;
}

// Red and green come from the low byte of a product, blue is fixed and alpha is opaque. Window 7
// gives 259, cut to 3, and 637, cut to 125, so 0x037D80FF. Windows whose numbers differ by a
// multiple of 256 share a colour.
std::uint32_t SimulatedScreenCapture::colourOf(std::uint32_t windowID) {
    return ((windowID * 37u) & 0xFFu) << 24 | ((windowID * 91u) & 0xFFu) << 16 | 0x80u << 8 | 0xFFu;
}

}  // namespace mac
