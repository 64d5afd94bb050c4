#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "MacPlatform/Geometry.hpp"

namespace mac {

// A picture: `width` × `height` pixels, four bytes (red, green, blue, alpha) per pixel, row by row — or, for the
// icons the platform hands out, a picture the views draw themselves: a named icon of the desktop's icon theme
// (`iconName`) or a picture file (`iconFile`, PNG or SVG). This layer cannot decode pictures, so it passes such
// sources on; both are empty for plain pixels.
struct Image {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::uint8_t> rgba;
    std::string iconName{};  // braced, so an aggregate initialiser may leave both out
    std::string iconFile{};

    static Image named(std::string name) {
        Image image;
        image.iconName = std::move(name);
        return image;
    }
    static Image file(std::string path) {
        Image image;
        image.iconFile = std::move(path);
        return image;
    }

    friend bool operator==(const Image&, const Image&) = default;
};

// An error of the capture framework (an NSError's domain and code).
struct CaptureError {
    std::string domain;
    std::int64_t code = 0;

    friend bool operator==(const CaptureError&, const CaptureError&) = default;
};

// One window of the shareable content (SCWindow).
struct ShareableWindow {
    std::uint32_t windowID = 0;
    std::int32_t ownerPID = 0;
    std::string title;
    Rect frame;  // window-server coordinates: top left of the first screen, y downwards
    bool onScreen = false;

    friend bool operator==(const ShareableWindow&, const ShareableWindow&) = default;
};

// SCShareableContent, as far as the program reads it.
struct ShareableContent {
    std::vector<ShareableWindow> windows;
};

// SCContentFilter for one window, independent of the desktop it is on.
struct ContentFilter {
    std::uint32_t windowID = 0;

    friend bool operator==(const ContentFilter&, const ContentFilter&) = default;
};

// SCStreamConfiguration, the parts the program sets.
struct StreamConfiguration {
    std::int32_t width = 0;  // pixels of the output picture
    std::int32_t height = 0;
    bool showsCursor = true;
    bool capturesAudio = false;
    std::int32_t queueDepth = 8;

    friend bool operator==(const StreamConfiguration&, const StreamConfiguration&) = default;
};

// ScreenCaptureKit's error domain, and its code for a capture the user has not allowed.
inline constexpr const char* kSCStreamErrorDomain = "com.apple.ScreenCaptureKit.SCStreamErrorDomain";
inline constexpr std::int64_t kSCStreamErrorUserDeclined = -3801;

// The frame status (SCFrameStatus) of a complete frame.
inline constexpr std::int64_t SCFrameStatusComplete = 0;

// One sample a stream hands its output (a CMSampleBuffer, as far as the program reads it).
struct StreamSample {
    bool isScreen = true;  // of the screen output type, not audio
    bool isValid = true;
    std::optional<std::int64_t> frameStatus;  // from the first attachment dictionary; none without one
    std::optional<Image> image;               // its image buffer as rendered; none when rendering yields nothing

    friend bool operator==(const StreamSample&, const StreamSample&) = default;
};

using StreamCompletion = std::function<void(std::optional<CaptureError>)>;

// A running screen stream of one content filter (SCStream). Samples and the stop notice may come on any thread.
class CaptureStream {
public:
    virtual ~CaptureStream() = default;
    // addStreamOutput:type:sampleHandlerQueue:error: for screen samples; an error when the output is refused.
    virtual std::optional<CaptureError> addOutput(std::function<void(const StreamSample&)> output) = 0;
    virtual void startCapture(StreamCompletion completion) = 0;
    virtual void stopCapture(StreamCompletion completion) = 0;
};

using ShareableContentCompletion = std::function<void(std::expected<ShareableContent, CaptureError>)>;
using ImageCompletion = std::function<void(std::expected<Image, CaptureError>)>;

// Screen capture (CoreGraphics' access check and ScreenCaptureKit). The completions are called once, later and
// possibly on another thread; the caller brings the result back to the main executor.
class ScreenCapture {
public:
    virtual ~ScreenCapture() = default;

    // CGPreflightScreenCaptureAccess: whether window contents may be captured; never prompts.
    virtual bool preflightAccess() = 0;
    // CGRequestScreenCaptureAccess: asks the user when access was never decided; blocks until answered, so never
    // from the main thread. Without a way to ask, the answer is the preflight's.
    virtual bool requestAccess() { return preflightAccess(); }
    // SCShareableContent getShareableContentExcludingDesktopWindows:onScreenWindowsOnly:completionHandler:.
    virtual void getShareableContent(bool excludeDesktopWindows, bool onScreenWindowsOnly,
                                     ShareableContentCompletion completion) = 0;
    // SCScreenshotManager captureImageWithFilter:configuration:completionHandler: (one picture of the filter's
    // window, scaled into the configured size).
    virtual void captureImage(const ContentFilter& filter, const StreamConfiguration& configuration,
                              ImageCompletion completion) = 0;
    // SCStream initWithFilter:configuration:delegate: (before macOS 14 the only way to one picture); the delegate
    // is told through `didStopWithError` when the stream stops on its own.
    virtual std::shared_ptr<CaptureStream> makeStream(const ContentFilter& filter,
                                                      const StreamConfiguration& configuration,
                                                      std::function<void(CaptureError)> didStopWithError) = 0;
};

}  // namespace mac
