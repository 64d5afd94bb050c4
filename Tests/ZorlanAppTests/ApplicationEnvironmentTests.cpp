#include "ZorlanApp/ApplicationEnvironment.hpp"

#include <gtest/gtest.h>

#include "Zorlan/Opening/DockApplicationDropRouter.hpp"

namespace zorlan {
namespace {

TEST(ApplicationEnvironmentTest, EveryInstanceGetsTheProcessesOneDockRouter) {
    const auto first = applicationInstanceEnvironment();
    const auto second = applicationInstanceEnvironment();
    ASSERT_NE(first.dockRouter, nullptr);
    EXPECT_EQ(first.dockRouter, second.dockRouter);
    EXPECT_EQ(first.dockRouter, DockApplicationDropRouter::shared());
}

}  // namespace
}  // namespace zorlan
