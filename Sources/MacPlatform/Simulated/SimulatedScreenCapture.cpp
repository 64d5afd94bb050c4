#include "MacPlatform/Simulated/SimulatedScreenCapture.hpp"

#include <utility>

#include "MacPlatform/Simulated/SimulatedMac.hpp"
#include "MacPlatform/WindowServer.hpp"
#include "ZorlanFoundation/MainExecutor.hpp"

namespace mac {

SimulatedScreenCapture::SimulatedScreenCapture(SimulatedMac& mac) : mac_(mac) {}

bool SimulatedScreenCapture::preflightAccess() {
    std::lock_guard lock(mutex_);
    return accessGranted_;
}

template <typename Completion, typename Result>
void SimulatedScreenCapture::answer(Completion completion, Result result) {
    double delay = 0;
    {
        std::lock_guard lock(mutex_);
        delay = answerDelay_;
    }
    if (!zorlan::MainExecutor::hasCurrent()) {
        completion(std::move(result));
        return;
    }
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
                window.onScreen = entry->boolean(kCGWindowIsOnscreen).value_or(false);
                content.windows.push_back(std::move(window));
            }
        }
    }
    answer(std::move(completion), std::expected<ShareableContent, CaptureError>(std::move(content)));
}

void SimulatedScreenCapture::captureImage(const ContentFilter& filter, const StreamConfiguration& configuration,
                                          ImageCompletion completion) {
    std::optional<CaptureError> error;
    {
        std::lock_guard lock(mutex_);
        captureRequests_.push_back({filter, configuration});
        if (!accessGranted_) {
            error = CaptureError{kSCStreamErrorDomain, kSCStreamErrorUserDeclined};
        } else if (auto found = windowErrors_.find(filter.windowID); found != windowErrors_.end()) {
            error = found->second;
        } else {
            error = captureError_;
        }
    }
    if (!error && (configuration.width <= 0 || configuration.height <= 0 || configuration.width > maximumSide ||
                   configuration.height > maximumSide))
        error = CaptureError{kSCStreamErrorDomain, failedToStartCode};
    if (!error && !mac_.isOnScreen(filter.windowID)) error = CaptureError{kSCStreamErrorDomain, noCaptureSourceCode};
    if (error) {
        answer(std::move(completion), std::expected<Image, CaptureError>(std::unexpected(*error)));
        return;
    }
    Image image;
    image.width = configuration.width;
    image.height = configuration.height;
    const std::uint32_t colour = colourOf(filter.windowID);
    const std::uint8_t pixel[4] = {static_cast<std::uint8_t>(colour >> 24), static_cast<std::uint8_t>(colour >> 16),
                                   static_cast<std::uint8_t>(colour >> 8), static_cast<std::uint8_t>(colour)};
    const auto count = static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height);
    image.rgba.reserve(count * 4);
    for (std::size_t i = 0; i < count; ++i) image.rgba.insert(image.rgba.end(), pixel, pixel + 4);
    answer(std::move(completion), std::expected<Image, CaptureError>(std::move(image)));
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
    if (!captureError_) windowErrors_.clear();
    return *this;
}

SimulatedScreenCapture& SimulatedScreenCapture::setCaptureError(std::uint32_t windowID, CaptureError error) {
    std::lock_guard lock(mutex_);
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

std::uint32_t SimulatedScreenCapture::colourOf(std::uint32_t windowID) {
    return ((windowID * 37u) & 0xFFu) << 24 | ((windowID * 91u) & 0xFFu) << 16 | 0x80u << 8 | 0xFFu;
}

}  // namespace mac
