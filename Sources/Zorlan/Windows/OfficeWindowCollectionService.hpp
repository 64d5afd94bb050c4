#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "MacPlatform/Geometry.hpp"
#include "Zorlan/Windows/AXWindowRecord.hpp"
#include "ZorlanCore/OfficeDocumentProvider.hpp"
#include "ZorlanCore/OfficeKind.hpp"
#include "ZorlanCore/WindowCollectionPlan.hpp"
#include "ZorlanFoundation/Logger.hpp"
#include "ZorlanFoundation/Task.hpp"

namespace zorlan {

class ApplicationWindowDiscovery;
class OfficeWindowService;

// What one collection run did.
struct OfficeCollectionReport {
    std::int64_t collected = 0;       // on the target desktop with the centre inside the target frame
    std::int64_t failed = 0;          // claimed but not brought over or placed
    std::int64_t layoutFailures = 0;  // collected, but not at the exact frame (also counted in collected)
    std::map<CollectionExclusion, std::int64_t> excluded{};  // a reason is present once counted
    bool interrupted = false;
    bool captureAllowed = false;  // screen capture was granted when the run started

    // One line for the panel's status: the count collected, then a sentence per problem.
    std::string text() const;

    friend bool operator==(const OfficeCollectionReport&, const OfficeCollectionReport&) = default;
};

// Gathers the open document windows of the chosen kinds from every desktop and display onto one panel's desktop,
// each at the same frame beside the panel. A new service is made for every run; main thread only. Windows are
// handled one at a time, each reserved for the panel while it is handled; nothing is undone when a run stops.
// A run may outlive the service; it then ends without logging its finish line through it.
class OfficeWindowCollectionService {
public:
    static constexpr double pause = 0.05;
    static constexpr int waitTries = 50;
    static constexpr double settleAfterMove = 0.4;
    static constexpr int placeAttempts = 70;
    static constexpr int settledObservations = 5;
    static constexpr double frameTolerance = 4.0;

    struct Callbacks {
        std::function<bool(const AXWindowRecord&)> acceptsRecord;
        std::function<bool(std::uint32_t, OfficeKind)> mayCollect;  // never changes anything
        std::function<bool(std::uint32_t, OfficeKind)> claim;       // false: another panel holds the window
        std::function<void(std::uint32_t)> release;
        std::function<bool()> contextValid;
        std::function<void(std::int64_t done, std::int64_t total)> progress;
    };

    // `discovery` and `activeProviders` default to the application's shared ones.
    OfficeWindowCollectionService(OfficeWindowService& office, Logger logger,
                                  ApplicationWindowDiscovery* discovery = nullptr,
                                  std::function<std::vector<OfficeDocumentProvider>()> activeProviders = {});

    // `frame` is in window-server coordinates. Cancelling the task that awaits the run interrupts it.
    Task<OfficeCollectionReport> collect(std::vector<OfficeKind> kinds, std::uint64_t to, mac::Rect frame,
                                         Callbacks callbacks);

    // Writes the frame and watches the window until it has settled at it on the target desktop: (local, fitted).
    // `local` tells whether the window ended on the target desktop with its centre inside the frame; (false,
    // false) when placing was given up.
    Task<std::pair<bool, bool>> place(AXWindowRecord record, std::uint32_t windowID, std::uint64_t spaceID,
                                      mac::Rect frame, std::function<bool()> contextValid);

private:
    // What a run works with. Each run holds it, so a run that outlives the service (cancelled or not) never
    // reaches a released object.
    struct Core;

    std::shared_ptr<Core> core_;
};

}  // namespace zorlan
