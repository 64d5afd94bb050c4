#include <gtest/gtest.h>

#include <memory>

#include "Zorlan/Controls/WorkspaceObservation.hpp"
#include "ZorlanTests/Panel/WorkspaceControllerFixture.hpp"

namespace zorlan {
namespace {

class WorkspaceObservationTest : public PanelWorld {};

TEST_F(WorkspaceObservationTest, ChangesOfOneTurnAreToldOnceOnTheNextAndNothingAfterTheObservationGoes) {
    const auto instance = make();
    int told = 0;
    auto observation = std::make_unique<WorkspaceObservation>(*instance, [&] { ++told; });
    executor.runUntilIdle();
    EXPECT_EQ(told, 0);

    instance->searchQuery = std::string("отчёт");
    instance->selectedCardKeys = std::set<CardSelectionKey>{CardSelectionKey::window(1)};
    store->notice = std::string("Папки только для чтения");
    instance->objectWillChange.emit();
    EXPECT_EQ(told, 0);
    EXPECT_TRUE(observation->pending());
    executor.runUntilIdle();
    EXPECT_EQ(told, 1);

    instance->resizingPanel = true;
    observation.reset();
    executor.runUntilIdle();
    EXPECT_EQ(told, 1);
}

}  // namespace
}  // namespace zorlan
