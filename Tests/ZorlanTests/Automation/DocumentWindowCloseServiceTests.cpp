/*
 * Checks what a request to close a document window reports and what it really does to the window.
 * Each test arranges the simulated application, window 5 or its button, calls request() with the
 * window's element, and then asks the simulator whether the window still exists. The two are
 * checked separately because a result of `closing` does not prove that the window is gone.
 * Simulated time moves on through the executor when a late press is to take effect.
 */
#include <gtest/gtest.h>

#include "MacPlatform/Simulated/SimulatedMac.hpp"
#include "Zorlan/Automation/DocumentWindowCloseService.hpp"
#include "ZorlanFoundation/MainExecutor.hpp"

namespace zorlan {
namespace {

using Result = DocumentWindowCloseService::Result;

// TextEdit (pid 50) with window 5 and its close button.
class DocumentWindowCloseServiceTest : public ::testing::Test {
public:
    ManualExecutor executor;
    mac::SimulatedMac sim;
    mac::ScopedSystem installed{sim};

    DocumentWindowCloseServiceTest() {
        sim.addDisplay(1, {0, 0, 1440, 900}).addSpace(101);
        sim.addApplication(50, "com.apple.TextEdit", "TextEdit");
        sim.addWindow(5, 50, {101});
        sim.addChild(5, "AXButton", "AXCloseButton");
        // The button needs an explicit enabled state: without one the request would not press it,
        // as the "no enabled state" case shows.
        closeButton().enabled = true;
    }

    // Returns a reference, so tests change the simulated button in place. It relies on the button
    // being the first child of a window that still exists.
    mac::SimChild& closeButton() { return sim.window(5).children.front(); }
    bool windowExists() {
        try {
            sim.window(5);
            return true;
        } catch (const std::out_of_range&) {
            return false;
        }
    }
    // Throws when window 5 is gone, so a test must first assert that it exists.
    bool showsSheet() {
        for (const mac::SimChild& child : sim.window(5).children)
            if (child.role == "AXSheet") return true;
        return false;
    }
};

TEST_F(DocumentWindowCloseServiceTest, PressesAnEnabledCloseButtonAndTheWindowCloses) {
    EXPECT_EQ(DocumentWindowCloseService::request(sim.windowElement(5)), Result::closing);
    EXPECT_FALSE(windowExists());
}

TEST_F(DocumentWindowCloseServiceTest, AnApplicationWithUnsavedChangesAsksBeforeClosing) {
    sim.window(5).closeAsksToSave = true;
    // The result reports only that the press was accepted; the window stays open behind the
    // question about saving.
    EXPECT_EQ(DocumentWindowCloseService::request(sim.windowElement(5)), Result::closing);
    ASSERT_TRUE(windowExists());
    EXPECT_TRUE(showsSheet());
}

TEST_F(DocumentWindowCloseServiceTest, AnUnusableCloseButtonIsNotPressed) {
    const struct {
        const char* name;
        // Makes one change to a working button, so each case fails for a single reason.
        std::function<void(DocumentWindowCloseServiceTest&)> arrange;
    } cases[] = {
        {"no close button", [](auto& t) { t.closeButton().subrole = "AXZoomButton"; }},
        {"another role", [](auto& t) { t.closeButton().role = "AXImage"; }},
        {"disabled", [](auto& t) { t.closeButton().enabled = false; }},
        {"no enabled state", [](auto& t) { t.closeButton().enabled.reset(); }},
        {"close button of the wrong type",
         [](auto& t) { t.sim.window(5).attributeValues["AXCloseButton"] = mac::Value(std::string("AXButton")); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Undoes the previous case's change but keeps the same object, so the button stays the
        // same element throughout the loop.
        closeButton() = mac::SimChild{closeButton().object, "AXButton", "AXCloseButton", "", true, std::nullopt, {}, 0};
        // Drops the wrongly typed attribute that the last case sets in place of the real button.
        sim.window(5).attributeValues.clear();
        c.arrange(*this);
        EXPECT_EQ(DocumentWindowCloseService::request(sim.windowElement(5)), Result::notPressed);
        EXPECT_TRUE(windowExists());
    }
}

TEST_F(DocumentWindowCloseServiceTest, AnApplicationSlowerThanTheTimeOutLeavesThePressUnansweredButItLandsLater) {
    // Taken before the request, so that the time-outs set on this element can be looked up after
    // it.
    const auto button = sim.childElement(5, 0);
    // Every call takes 0.7 s: the reads wait under the system's longer default time-out, the press is bounded by
    // the half second.
    sim.application(50).answerLatency = 0.7;
    EXPECT_EQ(DocumentWindowCloseService::request(sim.windowElement(5)), Result::unanswered);
    EXPECT_EQ(sim.messagingTimeoutsSetOn(button), std::vector<double>{0.5});  // set on the handle it pressed
    EXPECT_TRUE(windowExists());
    // The press takes 0.7 s and the caller gave up after 0.5 s, which leaves 0.2 s. At 0.19 s the
    // window must still exist, and at 0.21 s it must be gone.
    executor.advance(0.19);
    EXPECT_TRUE(windowExists());
    executor.advance(0.02);
    EXPECT_FALSE(windowExists());
}

TEST_F(DocumentWindowCloseServiceTest, AnUnresponsiveApplicationsButtonCannotBeReadSoNothingIsPressed) {
    sim.application(50).unresponsive = true;
    // The reads time out first: there is no button to press.
    EXPECT_EQ(DocumentWindowCloseService::request(sim.windowElement(5)), Result::notPressed);
}

}  // namespace
}  // namespace zorlan
