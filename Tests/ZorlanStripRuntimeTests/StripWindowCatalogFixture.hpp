#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ZorlanStripRuntime/StripWindowCatalog.hpp"

namespace zorlan::testing {

// A scripted platform for the window catalog: discoveries, inspections and event sources answer what the test put
// in, every call is recorded, and each discovery or inspection costs `cost` seconds of uptime.
struct ScriptedCatalogPlatform {
    static constexpr double startedAt = 1'700'000'000;

    double now = 1000;
    double cost = 0;
    std::map<std::int32_t, StripWindowCatalog::Discovery> discoveries;         // absent: an empty list
    std::map<std::uint32_t, std::optional<NativeWindowSnapshot>> inspections;  // by window number; absent: as stored
    std::map<std::int32_t, WindowDiscoveryError> observeFailures;
    std::map<std::int32_t, WindowObserverCoverage> coverages;  // what each started source reports
    std::map<std::int32_t, StripWindowCatalog::EventCallback> callbacks;

    std::vector<std::int32_t> discovered;
    std::vector<std::uint32_t> inspected;
    std::vector<std::int32_t> observed;
    std::vector<std::int32_t> unobserved;
    int stopObservingCalls = 0;

    static WindowToken token(std::uint8_t n) {
        Uuid::Bytes bytes{};
        bytes[15] = n;
        return WindowToken{Uuid(bytes)};
    }
    static StripCatalogProcess process(std::int32_t pid, std::optional<double> started = startedAt,
                                       std::string name = "App") {
        return {pid, *FileUrl::parse("file:///Applications/" + name + ".app/"), started, "com.example." + name, name};
    }
    // Window `number` of `pid`, token `number`, current and movable.
    static NativeWindowSnapshot window(std::int32_t pid, std::uint8_t number, StripRect frame = {100, 100, 800, 600}) {
        return {{token(number), pid, number, startedAt}, frame, 101, true, true, std::nullopt, true};
    }

    // How a discovery with deferred geometry lists a window it has read before: its last frame, not current.
    static NativeWindowSnapshot placeholder(std::int32_t pid, std::uint8_t number,
                                            WindowBlockReason reason = WindowBlockReason::unavailable) {
        auto snapshot = window(pid, number, {0, 0, 10, 10});
        snapshot.geometryIsCurrent = false;
        snapshot.blockReason = reason;
        return snapshot;
    }

    StripWindowCatalog::Closures closures() {
        return {
            [this](const StripCatalogProcess& process) -> StripWindowCatalog::Discovery {
                discovered.push_back(process.processID);
                now += cost;
                const auto found = discoveries.find(process.processID);
                if (found == discoveries.end()) return std::vector<NativeWindowSnapshot>{};
                return found->second;
            },
            [this](const NativeWindowIdentity& identity) -> std::optional<NativeWindowSnapshot> {
                inspected.push_back(identity.windowID);
                now += cost;
                if (const auto found = inspections.find(identity.windowID); found != inspections.end())
                    return found->second;
                for (const auto& [pid, listed] : discoveries)
                    if (listed)
                        for (const auto& snapshot : *listed)
                            if (snapshot.identity == identity) return snapshot;
                return std::nullopt;
            },
            [this](const StripCatalogProcess& process,
                   StripWindowCatalog::EventCallback callback) -> StripWindowCatalog::Observation {
                observed.push_back(process.processID);
                callbacks[process.processID] = std::move(callback);
                if (const auto failure = observeFailures.find(process.processID); failure != observeFailures.end())
                    return std::unexpected(failure->second);
                auto [coverage, inserted] =
                    coverages.try_emplace(process.processID, WindowObserverCoverage{Uuid::random(), 3, 0, 0});
                if (!inserted) coverage->second.observationID = Uuid::random();  // a new source, a new run
                return coverage->second;
            },
            [this](std::int32_t pid) -> std::optional<WindowObserverCoverage> {
                if (observeFailures.contains(pid) || !coverages.contains(pid)) return std::nullopt;
                return coverages.at(pid);
            },
            [this] { ++stopObservingCalls; },
            [this](std::int32_t pid) { unobserved.push_back(pid); },
            [this] { return now; },
        };
    }

    // Raises an event through the callback the catalog gave the source of `pid`, under that source's observation.
    void raise(std::int32_t pid, NativeWindowEventKind kind, std::optional<WindowToken> token = std::nullopt) {
        const Uuid observation = coverages.contains(pid) ? coverages.at(pid).observationID : Uuid::random();
        callbacks.at(pid)(NativeWindowEvent{observation, pid, token, kind});
    }
};

}  // namespace zorlan::testing
