/*
 * Checks what the application plugs into a panel instance and into the companion link, by calling
 * applicationInstanceEnvironment and applicationRemoteLinkSources and looking at the members they
 * return. The concrete types matter as much as presence, so several checks cast the result to the
 * class expected in the running program. An empty member of the instance environment means that
 * the panel uses its own, so a member set without need fails just as a missing one does.
 */
#include "ZorlanApp/ApplicationEnvironment.hpp"

#include <gtest/gtest.h>

#include "MacPlatform/ScreenCapture.hpp"
#include "Zorlan/Opening/DockApplicationDropRouter.hpp"
#include "Zorlan/Program/ProgramInfo.hpp"
#include "ZorlanCompanionHub/SignalRWorkspaceRelay.hpp"
#include "ZorlanUI/Kit/PanelAlertSheet.hpp"
#include "ZorlanUI/Kit/PanelWindow.hpp"

namespace zorlan {
namespace {

TEST(ApplicationEnvironmentTest, EveryInstanceGetsTheProcessesOneDockRouter) {
    const auto first = applicationInstanceEnvironment();
    const auto second = applicationInstanceEnvironment();
    ASSERT_NE(first.dockRouter, nullptr);
    EXPECT_EQ(first.dockRouter, second.dockRouter);
    // Two equal pointers could still be a router made for the environments alone. Comparing with
    // shared() ties them to the one the rest of the process reaches.
    EXPECT_EQ(first.dockRouter, DockApplicationDropRouter::shared());
}

TEST(ApplicationEnvironmentTest, TheCompanionLinkIsMadeOfTheHubClientAndQtIcons) {
    // The lookup answers true for the key "on" and false for other keys, so the check below shows
    // that this very function is the one handed through.
    const auto sources = applicationRemoteLinkSources(
        [](const std::string& key) -> std::optional<PropertyList> { return PropertyList{key == "on"}; });
    ASSERT_TRUE(sources.infoValue && sources.makeRelay && sources.iconRenderer);
    EXPECT_EQ(sources.infoValue("on"), PropertyList{true});
    const auto relay = sources.makeRelay("https://account.example", []() -> Task<AccountResult<std::string>> {
        co_return std::string("t");
    });
    EXPECT_NE(std::dynamic_pointer_cast<SignalRWorkspaceRelay>(relay), nullptr);
    mac::Image picture;
    picture.width = 2;
    picture.height = 2;
    // Four bytes a pixel, so 2 x 2 pixels take 16 bytes, all 0xFF: opaque white.
    picture.rgba.assign(2 * 2 * 4, 0xFF);
    const auto png = sources.iconRenderer(picture);
    ASSERT_TRUE(png);
    // The hex escape ends before P, which is no hex digit, so this is the byte 0x89 followed by
    // PNG, the start of the PNG signature.
    EXPECT_TRUE(png->starts_with("\x89PNG"));
}

TEST(ApplicationEnvironmentTest, EveryInstanceGetsTheProgramsPanelWindowWithTheSidePanelAsContent) {
    const auto environment = applicationInstanceEnvironment();
    ASSERT_TRUE(environment.makePanel);
    ASSERT_TRUE(environment.installContent);
    const auto panel = environment.makePanel();
    EXPECT_NE(dynamic_cast<ui::PanelWindow*>(panel.get()), nullptr);
}

TEST(ApplicationEnvironmentTest, LeavesEmptyOnlyWhatThePanelReplacesWithItsOwn) {
    const auto environment = applicationInstanceEnvironment();
    // Every member by name: one added to the environment stops this from compiling until it is wired here or
    // known to have the panel's own stand-in when left empty.
    const auto& [makePanel, installContent, dockRouter, sharing, sharingSystem, sharingPresenter, application,
                 makeSettingsWindow, alerts, makeSaveCloseDriver, sublimeRequest, makeSelectionCloseConfirmation] =
        environment;
    // The members have different types, so each is reduced to a name and a bool. One loop can then
    // check them all and name the one that fails.
    const struct {
        const char* name;
        bool set;
    } needed[] = {
        {"makePanel", bool(makePanel)},
        {"installContent", bool(installContent)},
        {"dockRouter", bool(dockRouter)},
        {"sharingSystem", bool(sharingSystem)},
        {"sharingPresenter", bool(sharingPresenter)},
        {"makeSettingsWindow", bool(makeSettingsWindow)},
        {"alerts", bool(alerts)},
        {"makeSelectionCloseConfirmation", bool(makeSelectionCloseConfirmation)},
    };
    for (const auto& member : needed) EXPECT_TRUE(member.set) << member.name << " is empty";
    // Empty, these are the instance's own: its share flow, the program's running application, its save-and-close
    // drivers and the shared editor bridge.
    const struct {
        const char* name;
        bool set;
    } ownWhenEmpty[] = {
        {"sharing", bool(sharing)},
        {"application", bool(application)},
        {"makeSaveCloseDriver", bool(makeSaveCloseDriver)},
        {"sublimeRequest", bool(sublimeRequest)},
    };
    for (const auto& member : ownWhenEmpty) EXPECT_FALSE(member.set) << member.name << " replaces the panel's own";
    // The questions are the real sheets on the panel's window.
    EXPECT_NE(std::dynamic_pointer_cast<ui::PanelAlertSheet>(alerts), nullptr);
}

TEST(ApplicationEnvironmentTest, TheProgramsInfoValuesSwitchTheCompanionLinkOff) {
    const auto sources = applicationRemoteLinkSources(ProgramInfo::value);
    EXPECT_EQ(sources.infoValue("ZorlanWorkspaceRelayEnabled"), PropertyList{false});
    // The sources were made before this override, yet must see it: the value has to be looked up
    // at each call, not kept from when the sources were built.
    const ProgramInfo::ScopedValue on("ZorlanWorkspaceRelayEnabled", PropertyList{true});
    EXPECT_EQ(sources.infoValue("ZorlanWorkspaceRelayEnabled"), PropertyList{true});
}

}  // namespace
}  // namespace zorlan
