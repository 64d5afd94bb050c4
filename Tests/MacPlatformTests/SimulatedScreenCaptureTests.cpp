#include "MacPlatform/Simulated/SimulatedScreenCapture.hpp"

#include <gtest/gtest.h>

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
    ASSERT_TRUE(content.has_value());
    EXPECT_EQ(content->error(), (CaptureError{kSCStreamErrorDomain, kSCStreamErrorUserDeclined}));
    std::optional<ImageResult> image;
    capture.captureImage({7}, {}, [&](ImageResult result) { image = std::move(result); });
    ASSERT_TRUE(image.has_value());
    EXPECT_FALSE(image->has_value());
}

class SimulatedScreenCaptureTest : public ::testing::Test {
public:
    zorlan::ManualExecutor executor;
    SimulatedMac sim;
    SimulatedScreenCapture& capture = sim.simulatedScreenCapture();

    SimulatedScreenCaptureTest() {
        sim.addDisplay(1, {0, 0, 1440, 900}).addSpace(101).addSpace(102);
        sim.addApplication(10, "com.microsoft.Word", "Microsoft Word");
        sim.addWindow(1, 10, {101}).addWindow(2, 10, {102});
        sim.window(1).title = "Report.docx";
    }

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
    EXPECT_EQ((*content)->windows[0], (ShareableWindow{1, 10, "Report.docx", {100, 100, 800, 600}, true}));
}

TEST_F(SimulatedScreenCaptureTest, CapturesAnswerPicturesOfTheAskedSizeOrTheScriptedError) {
    const auto image = shoot(1, 4, 3);
    ASSERT_TRUE(image && image->has_value());
    EXPECT_EQ((*image)->width, 4);
    EXPECT_EQ((*image)->height, 3);
    ASSERT_EQ((*image)->rgba.size(), 48u);
    const std::uint32_t colour = SimulatedScreenCapture::colourOf(1);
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
    for (const auto& f : failures) {
        SCOPED_TRACE(f.name);
        const auto failed = shoot(f.window, 4, f.height);
        ASSERT_TRUE(failed && !failed->has_value());
        EXPECT_EQ(failed->error().code, f.code);
    }

    capture.setCaptureError(1, CaptureError{"test", 5});
    EXPECT_EQ(shoot(1, 4, 3)->error(), (CaptureError{"test", 5}));
    capture.setCaptureError(std::nullopt);
    capture.setAccessGranted(false);
    EXPECT_EQ(shoot(1, 4, 3)->error().code, kSCStreamErrorUserDeclined);
    EXPECT_EQ(capture.captureRequests().size(), 6u);
}

TEST_F(SimulatedScreenCaptureTest, AnswersComeAfterTheScriptedDelay) {
    capture.setAnswerDelay(0.5);
    std::optional<ImageResult> image;
    capture.captureImage({1}, {.width = 2, .height = 2}, [&](ImageResult result) { image = std::move(result); });
    executor.advance(0.4);
    EXPECT_FALSE(image.has_value());
    executor.advance(0.1);
    EXPECT_TRUE(image.has_value());
}

}  // namespace
}  // namespace mac
