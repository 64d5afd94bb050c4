/*
 * Checks what a screen capture answers: on the host system a refusal given at once, on the
 * simulated Mac a window list, pictures or errors that come through an executor. The simulated
 * tests share a fixture whose helper sends a request, runs the executor and returns what the
 * callback stored. Later tests install a picture source and tell its bytes from those of the
 * generated picture. On the simulated Mac an answer can be read only after the executor has been
 * run or advanced.
 */
#include "MacPlatform/Simulated/SimulatedScreenCapture.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <tuple>
#include <vector>

#include "MacPlatform/HostSystem.hpp"
#include "MacPlatform/Simulated/SimulatedMac.hpp"
#include "ZorlanFoundation/MainExecutor.hpp"

namespace mac {
namespace {

using ImageResult = std::expected<Image, CaptureError>;
using ContentResult = std::expected<ShareableContent, CaptureError>;

TEST(HostScreenCaptureTest, NothingMayBeCaptured) {
    ScreenCapture& capture = HostSystem::shared().screenCapture();
    EXPECT_FALSE(capture.preflightAccess());
    std::optional<ContentResult> content;
    capture.getShareableContent(true, true, [&](ContentResult result) { content = std::move(result); });
    // No executor runs in this test, so the callback must have been called before
    // getShareableContent returned.
    ASSERT_TRUE(content.has_value());
    EXPECT_EQ(content->error(), (CaptureError{kSCStreamErrorDomain, kSCStreamErrorUserDeclined}));
    std::optional<ImageResult> image;
    capture.captureImage({7}, {}, [&](ImageResult result) { image = std::move(result); });
    ASSERT_TRUE(image.has_value());
    EXPECT_FALSE(image->has_value());
}

class SimulatedScreenCaptureTest : public ::testing::Test {
public:
    // Members are built in this order and destroyed in reverse: the executor outlives the
    // simulated Mac, and the reference below needs sim to exist already.
    zorlan::ManualExecutor executor;
    SimulatedMac sim;
    SimulatedScreenCapture& capture = sim.simulatedScreenCapture();

    SimulatedScreenCaptureTest() {
        sim.addDisplay(1, {0, 0, 1440, 900}).addSpace(101).addSpace(102);
        sim.addApplication(10, "com.microsoft.Word", "Microsoft Word");
        // Window 1 is on the desktop being shown, window 2 on the other one, so only window 1 can
        // be listed or captured.
        sim.addWindow(1, 10, {101}).addWindow(2, 10, {102});
        sim.window(1).title = "Report.docx";
    }

    // An empty outer optional means the callback never ran; the inner expected holds the picture
    // or the error. The callback writes to a local by reference, so the executor has to deliver
    // the answer before this returns.
    std::optional<ImageResult> shoot(std::uint32_t window, std::int32_t width, std::int32_t height) {
        std::optional<ImageResult> image;
        capture.captureImage({window}, {.width = width, .height = height},
                             [&](ImageResult result) { image = std::move(result); });
        EXPECT_FALSE(image.has_value());  // answers arrive later, on the main executor
        executor.runUntilIdle();
        return image;
    }
};

TEST_F(SimulatedScreenCaptureTest, TheShareableContentIsTheOnScreenWindowList) {
    EXPECT_TRUE(sim.screenCapture().preflightAccess());
    std::optional<ContentResult> content;
    sim.screenCapture().getShareableContent(true, true, [&](ContentResult result) { content = std::move(result); });
    executor.runUntilIdle();
    ASSERT_TRUE(content && content->has_value());
    ASSERT_EQ((*content)->windows.size(), 1u);
    // The fixture sets no frame, so 100, 100, 800, 600 is what addWindow gives by default.
    EXPECT_EQ((*content)->windows[0], (ShareableWindow{1, 10, "Report.docx", {100, 100, 800, 600}, true}));
}

TEST_F(SimulatedScreenCaptureTest, CapturesAnswerPicturesOfTheAskedSizeOrTheScriptedError) {
    const auto image = shoot(1, 4, 3);
    ASSERT_TRUE(image && image->has_value());
    EXPECT_EQ((*image)->width, 4);
    EXPECT_EQ((*image)->height, 3);
    // 4 × 3 pixels of 4 bytes each make 48.
    ASSERT_EQ((*image)->rgba.size(), 48u);
    const std::uint32_t colour = SimulatedScreenCapture::colourOf(1);
    // The top byte of colourOf is the red channel, first in each pixel; the fourth byte is alpha,
    // here opaque.
    EXPECT_EQ((*image)->rgba[0], colour >> 24);
    EXPECT_EQ((*image)->rgba[3], 0xFF);

    const struct {
        const char* name;
        std::uint32_t window;
        std::int32_t height;
        std::int64_t code;
    } failures[] = {
        {"another desktop", 2, 3, SimulatedScreenCapture::noCaptureSourceCode},
        {"no such window", 9, 3, SimulatedScreenCapture::noCaptureSourceCode},
        {"too tall", 1, SimulatedScreenCapture::maximumSide + 1, SimulatedScreenCapture::failedToStartCode},
    };
    // One side past maximumSide is enough to fail, and with a different code from that of a window
    // that cannot be seen.
    for (const auto& f : failures) {
        SCOPED_TRACE(f.name);
        const auto failed = shoot(f.window, 4, f.height);
        ASSERT_TRUE(failed && !failed->has_value());
        EXPECT_EQ(failed->error().code, f.code);
    }

    capture.setCaptureError(1, CaptureError{"test", 5});
    EXPECT_EQ(shoot(1, 4, 3)->error(), (CaptureError{"test", 5}));
    // The scripted error is lifted first, so the next failure can only come from the refused
    // access.
    capture.setCaptureError(std::nullopt);
    capture.setAccessGranted(false);
    EXPECT_EQ(shoot(1, 4, 3)->error().code, kSCStreamErrorUserDeclined);
    // One picture, three failures from the table, the scripted error and the refused access:
    // failed requests are recorded too.
    EXPECT_EQ(capture.captureRequests().size(), 6u);
}

TEST_F(SimulatedScreenCaptureTest, AnswersComeAfterTheScriptedDelay) {
    capture.setAnswerDelay(0.5);
    std::optional<ImageResult> image;
    capture.captureImage({1}, {.width = 2, .height = 2}, [&](ImageResult result) { image = std::move(result); });
    // 0.4 falls short of the 0.5 delay; the further 0.1 reaches it exactly, and the answer must
    // come then, not later.
    executor.advance(0.4);
    EXPECT_FALSE(image.has_value());
    executor.advance(0.1);
    EXPECT_TRUE(image.has_value());
}

// Draws the windows it is told to: every byte of a picture is the window's number, so an answer shows whose it is.
class NumberedPictures final : public WindowPictureSource {
public:
    // Windows missing from this set get no picture.
    std::set<std::uint32_t> draws;
    std::int32_t widthError = 0;  // answers a picture this much wider than asked
    std::vector<std::tuple<std::uint32_t, std::int32_t, std::int32_t>> asked;

    std::optional<Image> picture(std::uint32_t window, std::int32_t width, std::int32_t height) override {
        // Noted before the check below, so a request that gets no picture still counts as asked.
        asked.emplace_back(window, width, height);
        if (!draws.contains(window)) return std::nullopt;
        // Sized from the widened picture, so it stays consistent in itself: 4 × 3 with an error of
        // 1 gives 5 × 3 × 4 = 60 bytes.
        const auto bytes = static_cast<std::size_t>(width + widthError) * static_cast<std::size_t>(height) * 4;
        return Image{width + widthError, height, std::vector<std::uint8_t>(bytes, static_cast<std::uint8_t>(window))};
    }
};

TEST_F(SimulatedScreenCaptureTest, AnInstalledSourceDrawsTheCapturedWindowAtTheConfiguredSize) {
    const auto source = std::make_shared<NumberedPictures>();
    source->draws = {1};
    capture.setWindowPictureSource(source);
    // Window 1 is 800 × 600: a thumbnail of it is configured 480 × 360.
    const auto image = shoot(1, 480, 360);
    ASSERT_TRUE(image && image->has_value());
    EXPECT_EQ((*image)->width, 480);
    EXPECT_EQ((*image)->height, 360);
    EXPECT_EQ((*image)->rgba, std::vector<std::uint8_t>(480u * 360u * 4u, 1));
    EXPECT_EQ(source->asked, (std::vector<std::tuple<std::uint32_t, std::int32_t, std::int32_t>>{{1, 480, 360}}));

    // A one-frame stream's complete frame is the same picture.
    std::optional<Image> frame;
    const auto stream = capture.makeStream({1}, {.width = 480, .height = 360}, nullptr);
    EXPECT_FALSE(stream->addOutput([&](const StreamSample& sample) {
        // Other samples are passed over, so they cannot replace the complete frame.
        if (sample.isScreen && sample.frameStatus == SCFrameStatusComplete) frame = sample.image;
    }));
    stream->startCapture([](std::optional<CaptureError>) {});
    executor.runUntilIdle();
    ASSERT_TRUE(frame.has_value());
    EXPECT_EQ(*frame, **image);

    // A window the capture cannot see fails as before, without asking the source.
    source->asked.clear();
    EXPECT_EQ(shoot(2, 480, 360)->error().code, SimulatedScreenCapture::noCaptureSourceCode);
    EXPECT_TRUE(source->asked.empty());
}

TEST_F(SimulatedScreenCaptureTest, WithoutASourcesPictureTheCaptureAnswersTheGeneratedOne) {
    const struct {
        const char* name;
        bool installed;
        bool drawsWindow;
        std::int32_t widthError;
        bool sourceGone;
    } cases[] = {
        {"no source installed", false, false, 0, false},
        {"the source does not draw the window", true, false, 0, false},
        {"the source answers another size", true, true, 1, false},
        {"the source has gone", true, true, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto source = std::make_shared<NumberedPictures>();
        if (c.drawsWindow) source->draws = {1};
        // With an error of 1 the source answers 5 × 3 for 4 × 3, and that picture is dropped
        // rather than cropped or scaled.
        source->widthError = c.widthError;
        capture.setWindowPictureSource(c.installed ? source : nullptr);
        // Lets go of the test's only owning pointer. The generated picture then shows that the
        // capture does not keep a source alive: whoever installs one must hold it.
        if (c.sourceGone) source.reset();
        const auto image = shoot(1, 4, 3);
        ASSERT_TRUE(image && image->has_value());
        EXPECT_EQ((*image)->width, 4);
        ASSERT_EQ((*image)->rgba.size(), 48u);
        // The source would have filled every byte with 1; the generated picture starts with the
        // window's own colour.
        EXPECT_EQ((*image)->rgba[0], SimulatedScreenCapture::colourOf(1) >> 24);
    }
}

}  // namespace
}  // namespace mac
