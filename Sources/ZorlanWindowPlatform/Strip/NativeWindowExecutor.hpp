#pragma once

#include <functional>
#include <memory>

#include "ZorlanFoundation/Task.hpp"
#include "ZorlanModeContracts/ModeAuthority.hpp"
#include "ZorlanModeContracts/ModeLease.hpp"
#include "ZorlanModeContracts/NativeWindowModels.hpp"
#include "ZorlanModeContracts/StripRect.hpp"
#include "ZorlanModeContracts/WindowWriteOutcomes.hpp"
#include "ZorlanWindowPlatform/Strip/NativeWindowBackend.hpp"

namespace zorlan {

// The only way the strip changes other applications' windows. Before and during every write it checks that the
// strip still holds its lease, that the session is unlocked and Accessibility granted, that the displays are those
// the placement context was made for, that the strip's desktop is shown, that the window is still the same window
// with a usable fresh reading, and that the target frame passes the placement policy. It never fails: every
// operation answers what was written and, when it stopped, why.
//
// Main thread only. The state lives in a shared core so that a `focus` still running when the executor goes away
// finishes against the core it started with instead of a destroyed object.
class NativeWindowExecutor {
public:
    // The time base of leases: seconds of system uptime.
    using Uptime = std::function<double()>;

    // Points by which a coordinate may differ from its target and still count as reached.
    static constexpr double tolerance = 0.5;
    // Seconds for which a snapshot verified by a scrolling write may be reused.
    static constexpr double verifiedLifetime = 0.1;

    // An empty `uptime` reads Clock::current().uptime(). `authority` is the application's one mode authority and
    // must outlive the executor.
    NativeWindowExecutor(std::shared_ptr<NativeWindowBackend> backend, ModeAuthority& authority, Uptime uptime = {});
    NativeWindowExecutor(const NativeWindowExecutor&) = delete;
    NativeWindowExecutor& operator=(const NativeWindowExecutor&) = delete;

    // Runs `body` as one display frame: the session state, the permission and the displays are read once for the
    // outermost scope, however many windows it moves. Nested scopes share the outermost scope's facts.
    void frameScoped(const std::function<void()>& body);

    // A position-only write made once per display frame while the strip scrolls. A window verified less than
    // 0.1 s ago is moved without reading it again.
    WindowFrameSubmission submitScrollFrame(const NativeWindowIdentity& identity, const StripRect& frame,
                                            const NativePlacementContext& context, const ModeLease& lease);
    // After a scroll came to rest: reads the window and says whether it stands at the (rounded) frame.
    WindowMutationResult confirmScrollFrame(const NativeWindowIdentity& identity, const StripRect& frame,
                                            const NativePlacementContext& context, const ModeLease& lease);
    // Puts a window back on its desktop when the strip ends; allowed while the strip's desktop is not the shown
    // one. The frame is used as given, not rounded, and must lie wholly inside the viewport.
    WindowFrameSubmission releaseToDesktop(const NativeWindowIdentity& identity, const StripRect& frame,
                                           const NativePlacementContext& context, const ModeLease& lease);
    bool confirmDesktopRelease(const NativeWindowIdentity& identity, const StripRect& frame,
                               const NativePlacementContext& context, const ModeLease& lease);

    // Gives a window its exact (rounded) frame: size, then position, then size once more, each only when needed,
    // each checked before and read back after.
    WindowMutationResult place(const NativeWindowIdentity& identity, const StripRect& frame,
                               const NativePlacementContext& context, const ModeLease& lease);
    // Carries a window to the strip of another display. Every check and write runs against the source context;
    // the destination decides only the placement test and the final centre test.
    WindowMutationResult moveToDisplay(const NativeWindowIdentity& identity, const StripRect& frame,
                                       const NativePlacementContext& source, const NativePlacementContext& destination,
                                       const ModeLease& lease);
    // Makes the window the focused window of the frontmost application and confirms it, waiting in 20 ms steps.
    Task<WindowMutationResult> focus(const NativeWindowIdentity& identity, const NativePlacementContext& context,
                                     const ModeLease& lease);

    struct Core;

private:
    std::shared_ptr<Core> core_;
};

}  // namespace zorlan
