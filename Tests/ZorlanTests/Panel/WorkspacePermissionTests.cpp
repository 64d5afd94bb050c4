/*
 * Covers how the controller asks for Accessibility, Automation and screen capture, and how it
 * opens the privacy and settings windows. The setup runs as a chain of steps in permissionTask: a
 * prompt is answered on the background executor, the main executor takes up the answer, and the
 * next target follows. While a prompt is open, permissionRequestDescription holds the text for the
 * user. Attempts are stored in the standard defaults, which outlive an instance, so a later start
 * does not ask again.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "MacPlatform/Simulated/SimulatedPermissions.hpp"
#include "MacPlatform/Simulated/SimulatedScreenCapture.hpp"
#include "WorkspaceControllerFixture.hpp"
#include "ZorlanFoundation/BackgroundExecutor.hpp"
#include "ZorlanFoundation/Logger.hpp"

namespace zorlan {
namespace {

// The instance the manager names as the lowest: the one that walks through the permission setup.
class PermissionTest : public PanelWorld {
public:
    // Starts an instance that the owner already names as the lowest, because start() and the work
    // it queues run the setup straight away. The hook runs between construction and start, which
    // is the moment to subscribe without missing the first value.
    std::shared_ptr<WorkspaceController> owning(std::function<void(WorkspaceController&)> beforeStart = {}) {
        auto instance = make();
        owner->lowest = instance;
        if (beforeStart) beforeStart(*instance);
        instance->start(nullptr, std::nullopt);
        executor.runUntilIdle();
        return instance;
    }
};
using AutomationRequest = mac::SimulatedPermissions::AutomationRequest;

// Every value the published description took, in order.
struct DescriptionLog {
    std::vector<std::optional<std::string>> values;
    Subscription subscription;
    // The callback captures this, so a log has to stay at the address where it was built. The
    // tests therefore construct it in place with optional::emplace.
    explicit DescriptionLog(WorkspaceController& instance)
        : subscription(instance.permissionRequestDescription.onChange(
              [this](const std::optional<std::string>& value) { values.push_back(value); })) {}
};

TEST_F(PermissionTest, AccessibilityIsAskedOnceThenAPassFollowsASecondLater) {
    sim.setAccessibilityTrusted(false);
    const auto instance = owning();
    EXPECT_EQ(sim.trustPromptCount(), 1u);
    // Without the periodic timer, only the pass the prompt scheduled runs.
    executor.cancel(*instance->timer);
    const auto before = passes(*instance);
    // The follow-up pass is due a full second after the prompt: nothing at 0.5 s, one pass at 1.0
    // s.
    executor.advance(0.5);
    EXPECT_EQ(passes(*instance), before);
    executor.advance(0.5);
    EXPECT_EQ(passes(*instance), before + 1);
    // Access is still missing here, yet further seconds bring no second prompt.
    executor.advance(5);
    EXPECT_EQ(sim.trustPromptCount(), 1u);
}

TEST_F(PermissionTest, AutomationIsAskedPerRunningTargetThenFinderAndNotAgainNextLaunch) {
    sim.setAccessibilityTrusted(true);
    sim.addApplication(10, "com.microsoft.Word", "Microsoft Word");
    sim.addApplication(11, "com.microsoft.Excel", "Microsoft Excel");
    sim.addApplication(12, "com.apple.finder", "Finder");
    // One target answers with a nonzero status. The chain must still go on to Finder, and the
    // message must appear at the end.
    sim.simulatedPermissions().setAutomationStatus("com.microsoft.Excel", -1743);
    LogCapture log;
    std::optional<DescriptionLog> descriptions;
    // Subscribes before the start, since the description is set and cleared again by the time
    // owning() returns.
    auto instance = owning([&](WorkspaceController& made) { descriptions.emplace(made); });

    EXPECT_EQ(sim.simulatedPermissions().automationRequests(),
              (std::vector<AutomationRequest>{{"com.microsoft.Word", true},
                                              {"com.microsoft.Excel", true},
                                              {"com.apple.finder", true}}));
    EXPECT_EQ(sim.simulatedPermissions().captureRequestCount(), 0u);  // icons: no requester
    EXPECT_EQ(*instance->message,
              "Для команд сохранения и закрытия разрешите Zorlan доступ к приложениям в разделе «Автоматизация».");
    const auto lines = log.messages("Permissions");
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Automation setup target=com.microsoft.Excel status=-1743"),
              lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Automation setup target=com.microsoft.Word status=0"),
              lines.end());
    ASSERT_FALSE(descriptions->values.empty());
    EXPECT_EQ(descriptions->values.front(), "Доступ к приложениям…");
    descriptions.reset();
    EXPECT_EQ(*instance->permissionRequestDescription, std::nullopt);

    const auto stored = standard->stringArray(WorkspaceController::permissionAttemptsKey);
    ASSERT_TRUE(stored);
    // Three entries for three targets: Excel's attempt is recorded although it failed, so a
    // refusal is not asked about again.
    EXPECT_EQ(stored->size(), 3u);
    EXPECT_TRUE(std::is_sorted(stored->begin(), stored->end()));

    instance->stop();
    executor.runUntilIdle();
    // The second instance reads the same stored attempts, so after three more seconds the total is
    // still the first run's three requests.
    const auto next = owning();
    executor.advance(3);
    EXPECT_EQ(sim.simulatedPermissions().automationRequests().size(), 3u);
}

TEST_F(PermissionTest, APromptWhileItIsOpenKeepsItsTextAndHoldsBackTheNext) {
    sim.setAccessibilityTrusted(true);
    sim.addApplication(10, "com.microsoft.Word", "Microsoft Word");
    sim.addApplication(11, "com.microsoft.Excel", "Microsoft Excel");
    sim.addApplication(13, "com.microsoft.Powerpoint", "Microsoft PowerPoint");
    // Each prompt stays open until the test lets the user answer it.
    ManualBackgroundExecutor prompts;
    // Installed before the instance starts, so that even the first prompt waits in this queue.
    ScopedBackgroundExecutor promptsInstalled{prompts};
    const auto asked = [&] {
        std::vector<std::string> targets;
        for (const auto& request : sim.simulatedPermissions().automationRequests()) targets.push_back(request.bundleID);
        return targets;
    };
    const auto instance = owning();
    const std::optional<std::string> asking = "Доступ к приложениям…";
    EXPECT_EQ(*instance->permissionRequestDescription, asking);

    prompts.runAll();         // Word's answer
    executor.runUntilIdle();  // its step ends and starts Excel's
    EXPECT_EQ(*instance->permissionRequestDescription, asking);
    EXPECT_FALSE(instance->permissionTask.isEmpty());
    executor.advance(2.5);  // refresh passes while Excel's prompt is open
    // runAll would also run a prompt that a refresh pass had queued in the meantime, and the list
    // would then hold three names. Two names show that PowerPoint waits until the main executor
    // has handled Excel's answer.
    prompts.runAll();
    EXPECT_EQ(asked(), (std::vector<std::string>{"com.microsoft.Word", "com.microsoft.Excel"}));

    executor.runUntilIdle();
    EXPECT_EQ(*instance->permissionRequestDescription, asking);
    prompts.runAll();
    executor.runUntilIdle();
    EXPECT_EQ(asked(),
              (std::vector<std::string>{"com.microsoft.Word", "com.microsoft.Excel", "com.microsoft.Powerpoint"}));
    // The text goes away together with the task, once no target is left to ask.
    EXPECT_EQ(*instance->permissionRequestDescription, std::nullopt);
    EXPECT_TRUE(instance->permissionTask.isEmpty());
}

TEST_F(PermissionTest, ScreenCaptureIsAskedOnlyForAThumbnailsRequester) {
    sim.setAccessibilityTrusted(true);
    sim.simulatedScreenCapture().setAccessGranted(false);
    LogCapture log;
    const auto instance = owning();
    // In icon mode even an explicit request is ignored, so the zero below covers both the start
    // and this call.
    instance->requestThumbnailPermission();  // icons: nothing to ask
    executor.runUntilIdle();
    EXPECT_EQ(sim.simulatedPermissions().captureRequestCount(), 0u);

    instance->preferences.modify([](WorkspacePreferences& p) { p.cardDisplayMode = CardDisplayMode::thumbnails; });
    // Set to now so that the reset to distantPast after the request can be seen.
    instance->lastThumbnailRefresh = uptime();
    std::optional<DescriptionLog> descriptions;
    // Subscribed after the start, so the first value in the log comes from this request and not
    // from the setup.
    descriptions.emplace(*instance);
    instance->requestThumbnailPermission();
    executor.runUntilIdle();
    EXPECT_EQ(sim.simulatedPermissions().captureRequestCount(), 1u);
    ASSERT_FALSE(descriptions->values.empty());
    EXPECT_EQ(descriptions->values.front(), "Доступ для миниатюр…");
    EXPECT_EQ(*instance->permissionRequestDescription, std::nullopt);
    EXPECT_EQ(instance->lastThumbnailRefresh, WorkspaceController::distantPast);
    const auto lines = log.messages("Permissions");
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Screen capture requested from explicit thumbnail action"),
              lines.end());
}

// Accessibility comes first, even when capture is missing too. Missing capture counts only in
// thumbnails mode, and whatever remains leads to the Automation section.
TEST_F(PermissionTest, TheSettingsSectionNamesTheFirstMissingAccess) {
    const struct {
        const char* name;
        CardDisplayMode mode;
        bool accessibility, capture;
        const char* section;
    } cases[] = {
        {"no Accessibility", CardDisplayMode::thumbnails, false, false, "Privacy_Accessibility"},
        {"icons without capture", CardDisplayMode::icons, true, false, "Privacy_Automation"},
        {"thumbnails with capture", CardDisplayMode::thumbnails, true, true, "Privacy_Automation"},
        {"thumbnails without capture", CardDisplayMode::thumbnails, true, false, "Privacy_ScreenCapture"},
    };
    // This instance is made but not started, so no pass of its own overwrites the two flags set by
    // hand below.
    const auto instance = make();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        instance->preferences.modify([&](WorkspacePreferences& p) { p.cardDisplayMode = c.mode; });
        instance->accessibilityAllowed = c.accessibility;
        instance->captureAllowed = c.capture;
        EXPECT_EQ(instance->permissionSettingsSection(), c.section);
    }
}

TEST_F(PermissionTest, PrivacyPaneOpensByItsExactAddressAndBadAnchorsOpenNothing) {
    const auto instance = make();
    instance->openPrivacy("Privacy_Accessibility");
    // A space and a quotation mark are both refused. The whole list of opened addresses is
    // compared, so an address opened for either of them would fail the test.
    instance->openPrivacy("Privacy Accessibility");
    instance->openPrivacy("a\"b");
    EXPECT_EQ(sim.simulatedPermissions().openedURLs(),
              std::vector<std::string>{"x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility"});
}

TEST_F(PermissionTest, SettingsWindowIsMadeOnceAndCentred) {
    const auto instance = started();
    owner->currentIDs.clear();  // the panel becoming key at the start made it current already
    // Without a layout there is no work area to aim at, so the window's own centring is used; on
    // display 1 that gives 1440 / 2 = 720.
    instance->layout = std::nullopt;
    instance->showSettings();
    instance->showSettings();
    ASSERT_EQ(settingsWindows.size(), 1u);
    const auto& window = *settingsWindows.front();
    EXPECT_EQ(instance->settingsWindow, settingsWindows.front());
    // The second call brings the existing window forward and makes the instance current again
    // instead of building another window.
    EXPECT_EQ(window.fronts, 2);
    EXPECT_TRUE(window.centred);
    EXPECT_EQ(window.currentFrame.midX(), 720);
    EXPECT_EQ(owner->currentIDs, (std::vector<int>{2, 2}));
}

TEST_F(PermissionTest, SettingsWindowIsCentredOnTheWorkAreaWhenThereIsALayout) {
    const auto instance = started();
    ASSERT_TRUE(instance->layout);
    instance->showSettings();
    ASSERT_EQ(settingsWindows.size(), 1u);
    const auto& window = *settingsWindows.front();
    // With a layout the frame is computed from the work area, and the window's own centring is
    // left out.
    EXPECT_FALSE(window.centred);
    EXPECT_DOUBLE_EQ(window.currentFrame.midX(), instance->layout->workArea.midX());
    EXPECT_DOUBLE_EQ(window.currentFrame.midY(), instance->layout->workArea.midY());
}

}  // namespace
}  // namespace zorlan
