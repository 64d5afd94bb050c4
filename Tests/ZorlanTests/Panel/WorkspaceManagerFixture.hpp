#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Support/RecordingPanelSeams.hpp"
#include "WorkspaceControllerFixture.hpp"
#include "Zorlan/Panel/WorkspaceManager.hpp"
#include "ZorlanFoundation/Logger.hpp"
#include "ZorlanFoundation/UserDefaults.hpp"
#include "ZorlanWindowPlatform/Panel/SpaceTransferService.hpp"
#include "ZorlanTests/Panel/WorldManager.hpp"

namespace zorlan {

// The panel world with a workspace manager over it: the standard store and the instance suites live in memory,
// and the Finder router is a recording double. Display 2 has a second desktop, 202, so that three instances fit
// beside a free desktop.
class ManagerWorld : public PanelWorld {
public:
    ScopedStandardDefaults standardDefaults;
    LogCapture log;
    std::shared_ptr<testing::RecordingFinderRouter> router = std::make_shared<testing::RecordingFinderRouter>();
    std::shared_ptr<WorkspaceManager> manager = managerOver(*this, router);

    ManagerWorld() { sim.addSpace(202); }
    ~ManagerWorld() override { manager->stop(); }

    WorkspaceController& at(int number) { return *manager->controllers.at(number); }
    std::uint32_t panelNumber(int number) { return at(number).panel->windowNumber(); }
    // Puts the panel window of an instance on these desktops, as a drag in Mission Control would.
    void putPanel(int number, std::vector<std::uint64_t> spaces) {
        sim.window(panelNumber(number)).spaces = std::move(spaces);
    }
    std::optional<std::uint64_t> slotOf(int number) {
        const auto found = manager->registry.slots().find(number);
        if (found == manager->registry.slots().end()) return std::nullopt;
        return found->second.spaceID;
    }
    std::vector<int> numbers() {
        std::vector<int> result;
        for (const auto& [number, instance] : manager->controllers) result.push_back(number);
        return result;
    }

    // Instance 1 on desktop 101 (display 1), instance 2 on 201 (display 2), both placed.
    void startTwo() {
        manager->start(nullptr, std::nullopt);
        executor.runUntilIdle();
        manager->openAnotherInstance();
        executor.runUntilIdle();
        ASSERT_EQ(numbers(), (std::vector<int>{1, 2}));
    }
    // And instance 3 on 102, which its panel reaches after one return request.
    void startThree() {
        startTwo();
        manager->openAnotherInstance();
        executor.runUntilIdle();
        ASSERT_EQ(numbers(), (std::vector<int>{1, 2, 3}));
        manager->validate(at(3));
        ASSERT_TRUE(*at(3).workspaceAvailable);
    }
};

// A world of its own, for tables whose cases each need a fresh one.
class SeparateManagerWorld final : public ManagerWorld {
    void TestBody() override {}
};

}  // namespace zorlan
