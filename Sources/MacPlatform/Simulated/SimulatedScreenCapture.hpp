#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "MacPlatform/ScreenCapture.hpp"

namespace mac {

class SimulatedMac;

// What draws the simulated Mac's windows where a person sees them (the stand-in desktop): a window's picture as the
// screen shows it, for the simulated screen capture.
class WindowPictureSource {
public:
    virtual ~WindowPictureSource() = default;
    // The window scaled into exactly `width` × `height` pixels, as ScreenCaptureKit scales a window into its
    // configured size: proportions kept, centred. The framework fills the rest with the configuration's background
    // colour, which the program never sets and whose default is not known here: the simulation leaves it clear.
    // None when this source does not draw the window. Asked on the thread that asks for the capture, the main
    // thread in the program.
    virtual std::optional<Image> picture(std::uint32_t windowID, std::int32_t width, std::int32_t height) = 0;
};

// Screen capture of the simulated Mac. The shareable content is the window server's on-screen list; a capture
// answers the installed window-picture source's picture of the window at the configured size, or else (no source,
// or one that does not draw that window) a generated picture of that size filled with a colour derived from the
// window number (`colourOf`), or the error a test scripted. Answers arrive on the main executor `answerDelay`
// seconds after the request (posted when 0), so a test can act while a capture is in flight; without a main
// executor they come at once.
class SimulatedScreenCapture final : public ScreenCapture {
public:
    struct CaptureRequest {
        ContentFilter filter;
        StreamConfiguration configuration;
        friend bool operator==(const CaptureRequest&, const CaptureRequest&) = default;
    };

    // The largest picture side the simulated framework renders; larger requests fail to start.
    static constexpr std::int32_t maximumSide = 16384;
    // Codes of ScreenCaptureKit's error domain the simulation answers with.
    static constexpr std::int64_t failedToStartCode = -3802;
    static constexpr std::int64_t noCaptureSourceCode = -3815;

    explicit SimulatedScreenCapture(SimulatedMac& mac);

    bool preflightAccess() override;
    // Recorded and answered by the permissions (SimulatedPermissions.hpp).
    bool requestAccess() override;
    void getShareableContent(bool excludeDesktopWindows, bool onScreenWindowsOnly,
                             ShareableContentCompletion completion) override;
    void captureImage(const ContentFilter& filter, const StreamConfiguration& configuration,
                      ImageCompletion completion) override;
    // A started stream sends an audio sample, an incomplete frame and then the complete frame with the picture
    // `captureImage` would answer (or stops with its error), each as an answer of its own.
    std::shared_ptr<CaptureStream> makeStream(const ContentFilter& filter, const StreamConfiguration& configuration,
                                              std::function<void(CaptureError)> didStopWithError) override;

    // How the next streams behave.
    struct StreamScript {
        std::optional<CaptureError> addOutputError;
        std::optional<CaptureError> startError;
        std::optional<CaptureError> stopError;  // what stopping answers
        bool sendsCompleteFrame = true;         // false: only the audio sample and the incomplete frame come
    };

    // ---- Scripting ----
    SimulatedScreenCapture& setAccessGranted(bool granted);
    SimulatedScreenCapture& setShareableContentError(std::optional<CaptureError> error);
    // Every capture fails with `error` (none: captures succeed again).
    SimulatedScreenCapture& setCaptureError(std::optional<CaptureError> error);
    // Captures of one window fail with `error`.
    SimulatedScreenCapture& setCaptureError(std::uint32_t windowID, CaptureError error);
    SimulatedScreenCapture& setAnswerDelay(double seconds);
    SimulatedScreenCapture& setStreamScript(StreamScript script);
    // Where captured pictures come from, while the source lives; held weakly, so a source that goes leaves the
    // generated pictures in its place.
    SimulatedScreenCapture& setWindowPictureSource(std::weak_ptr<WindowPictureSource> source);

    // ---- Looking ----
    std::vector<CaptureRequest> captureRequests() const;
    std::size_t shareableContentRequestCount() const;
    std::size_t streamsStarted() const;
    std::size_t streamsStopped() const;
    // The colour of every pixel of a window's generated picture: red, green, blue, alpha.
    static std::uint32_t colourOf(std::uint32_t windowID);

private:
    class SimStream;
    std::expected<Image, CaptureError> picture(const ContentFilter& filter, const StreamConfiguration& configuration);
    template <typename Completion, typename Result>
    void answer(Completion completion, Result result);
    bool isOnScreen(std::uint32_t windowID);

    SimulatedMac& mac_;
    mutable std::mutex mutex_;
    bool accessGranted_ = true;
    std::optional<CaptureError> contentError_;
    std::optional<CaptureError> captureError_;
    std::map<std::uint32_t, CaptureError> windowErrors_;
    double answerDelay_ = 0;
    std::vector<CaptureRequest> captureRequests_;
    std::size_t contentRequests_ = 0;
    StreamScript streamScript_;
    std::weak_ptr<WindowPictureSource> pictureSource_;
    std::size_t streamsStarted_ = 0;
    std::size_t streamsStopped_ = 0;
};

}  // namespace mac
