#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Support/RecordingPanelSeams.hpp"
#include "Zorlan/Companion/RemoteWorkspacePublisher.hpp"
#include "Zorlan/Panel/WorkspaceManager.hpp"
#include "ZorlanFoundation/UserDefaults.hpp"
#include "ZorlanTests/Panel/WorldManager.hpp"
#include "ZorlanTests/SavedSets/SavedCardWorld.hpp"

namespace zorlan {

// A relay the test scripts: each start reports `disconnected` first, as the real one does, then answers the next
// scripted outcome (unreachable once the script is used up); calls answer `invokeOutcome`, or wait until a stop
// while `callsHang` is set.
class ScriptedRelay final : public RemoteWorkspaceRelay {
public:
    std::deque<RemoteRelayResult<void>> startOutcomes;
    RemoteRelayResult<std::optional<std::string>> invokeOutcome = std::optional<std::string>();
    bool callsHang = false;
    // Answers a call in place of `invokeOutcome` when it gives a value.
    std::function<std::optional<RemoteRelayResult<std::optional<std::string>>>(const std::string& method)> answer;
    std::vector<double> starts;  // when each start began
    std::vector<std::string> calls;
    std::vector<double> stops;

    Task<RemoteRelayResult<void>> start() override {
        emit(RemoteRelayEvent::disconnected());
        starts.push_back(Clock::current().continuous());
        RemoteRelayResult<void> outcome = std::unexpected(RemoteRelayError::failed("unreachable"));
        if (!startOutcomes.empty()) {
            outcome = startOutcomes.front();
            startOutcomes.pop_front();
        }
        if (outcome) emit(RemoteRelayEvent::connected());
        co_return outcome;
    }
    Task<void> stop() override {
        stops.push_back(Clock::current().continuous());
        emit(RemoteRelayEvent::disconnected());
        for (auto& waiting : hanging_) waiting(std::unexpected(RemoteRelayError::offline("stopped")));
        hanging_.clear();
        co_return;
    }
    Task<RemoteRelayResult<std::optional<std::string>>> invoke(std::string method,
                                                              std::optional<std::string> json) override {
        using Outcome = RemoteRelayResult<std::optional<std::string>>;
        calls.push_back(method + (json ? " " + *json : std::string()));
        if (answer)
            if (auto scripted = answer(method)) co_return *scripted;
        if (!callsHang) co_return invokeOutcome;
        Outcome outcome = co_await withCompletion<Outcome>([this](Completion<Outcome> done) {
            hanging_.push_back(std::move(done));
        });
        co_return outcome;
    }
    // The hub connection changes by itself.
    void report(const RemoteRelayEvent& event) const { emit(event); }

private:
    std::vector<Completion<RemoteRelayResult<std::optional<std::string>>>> hanging_;
};

// Panel instances (made, not started) in a workspace manager, and a publisher over a scripted relay.
class CompanionWorld : public SavedCardWorld {
public:
    ScopedStandardDefaults standardDefaults;
    std::shared_ptr<testing::RecordingFinderRouter> router = std::make_shared<testing::RecordingFinderRouter>();
    std::shared_ptr<WorkspaceManager> manager = managerOver(*this, router);
    std::shared_ptr<ScriptedRelay> relay = std::make_shared<ScriptedRelay>();
    std::vector<RemoteConnectionStatus> statuses;
    int drawnIcons = 0;
    std::shared_ptr<RemoteWorkspacePublisher> publisher = makePublisher();

    std::shared_ptr<RemoteWorkspacePublisher> makePublisher() {
        return RemoteWorkspacePublisher::make({
            .manager = manager,
            .installationID = *Uuid::parse("6F9619FF-8B86-D011-B42D-00C04FC964FF"),
            .relay = relay,
            .accessHint = []() -> Task<bool> { co_return true; },
            .statusChanged = [this](RemoteConnectionStatus status) {
                statuses.push_back(status);
                for (const auto& [number, controller] : manager->controllers)
                    if (*controller->remoteConnectionStatus != status) controller->remoteConnectionStatus = status;
            },
            // Each application's own picture, so that icons of different applications differ.
            .iconRenderer = [this](const mac::Image& image) -> std::optional<std::string> {
                return "png " + image.iconName + image.iconFile + " " + std::to_string(++drawnIcons);
            },
        });
    }

    ~CompanionWorld() override {
        publisher->stop();
        executor.advance(10);
        manager->controllers.clear();
    }

    // An inert panel instance under `number`.
    WorkspaceController& addPanel(int number) {
        auto controller = make(true, number);
        manager->controllers[number] = controller;
        return *controller;
    }

    // Starts the publisher with a hub that answers at once.
    void startConnected() {
        relay->startOutcomes.push_back({});
        publisher->start();
        executor.runUntilIdle();
        ASSERT_TRUE(publisher->connected());
    }

    const RemoteDevice& device() const { return *publisher->state().device(); }
};

}  // namespace zorlan
