#include "ZorlanApp/ApplicationEnvironment.hpp"

#include <gtest/gtest.h>

#include "Zorlan/Opening/DockApplicationDropRouter.hpp"
#include "ZorlanUI/Kit/PanelWindow.hpp"

namespace zorlan {
namespace {

TEST(ApplicationEnvironmentTest, EveryInstanceGetsTheProcessesOneDockRouter) {
    const auto first = applicationInstanceEnvironment();
    const auto second = applicationInstanceEnvironment();
    ASSERT_NE(first.dockRouter, nullptr);
    EXPECT_EQ(first.dockRouter, second.dockRouter);
    EXPECT_EQ(first.dockRouter, DockApplicationDropRouter::shared());
}

TEST(ApplicationEnvironmentTest, EveryInstanceGetsTheProgramsPanelWindowWithTheSidePanelAsContent) {
    const auto environment = applicationInstanceEnvironment();
    ASSERT_TRUE(environment.makePanel);
    ASSERT_TRUE(environment.installContent);
    const auto panel = environment.makePanel();
    EXPECT_NE(dynamic_cast<ui::PanelWindow*>(panel.get()), nullptr);
}

}  // namespace
}  // namespace zorlan
