#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "MacPlatform/Geometry.hpp"
#include "MacPlatform/Screens.hpp"
#include "MacPlatform/Workspace.hpp"
#include "Zorlan/Windows/AXWindowRecord.hpp"
#include "ZorlanCore/ApplicationGroupRules.hpp"
#include "ZorlanCore/SavedFileReference.hpp"
#include "ZorlanCore/WorkspacePreferences.hpp"
#include "ZorlanFoundation/FileUrl.hpp"
#include "ZorlanFoundation/Task.hpp"

namespace zorlan {

// What the application card launcher needs of the panel it works for; the panel's controller provides it. Main
// thread only.
class ApplicationCardContext {
public:
    virtual ~ApplicationCardContext() = default;

    // The side panel window: its window number, its frame (AppKit coordinates) and its screen (null: on none).
    virtual std::uint32_t panelWindowNumber() = 0;
    virtual mac::Rect panelFrame() = 0;
    virtual mac::ScreenRef panelScreen() = 0;
    virtual void orderPanelFront() = 0;
    virtual ApplicationGroupRules applicationGroupRules() = 0;
    virtual WorkspacePreferences preferences() = 0;
    // The card is pinned and the tab "Все" is shown.
    virtual bool isPinnedOnAll(std::uint64_t fileID) = 0;
    // Where a window opened from a folder goes in the work area (Accessibility coordinates); none: nowhere.
    virtual std::optional<mac::Rect> savedSetTargetFrame() = 0;
    // The panel remembers the window as the card's.
    virtual void registerApplicationCard(const AXWindowRecord& record, const SavedFileReference& file,
                                         const FileUrl& url) = 0;
    virtual void refresh() = 0;
    // The workspace manager's window claims. Once the manager has gone nothing is claimed or released.
    virtual bool hasManager() = 0;
    virtual bool belongsToAnotherInstance(std::uint32_t windowID) = 0;
    virtual bool claimSavedSetWindow(std::uint32_t windowID, const std::set<std::uint32_t>& baseline) = 0;
    virtual void releaseWindow(std::uint32_t windowID) = 0;
    // Launch Services' launch of the bundle at `url` without activating it; null when it gave no application.
    virtual Task<mac::RunningApplicationRef> launchApplication(const FileUrl& url) = 0;
};

// How showing an application card ended.
struct ApplicationCardResult {
    enum class Outcome {
        shown,    // the application's window is shown (counted as opened)
        stopped,  // the opening went stale or was cancelled: no count and no note
        failed,   // `note` says why
    };
    Outcome outcome = Outcome::stopped;
    std::string note;
    // The window this call registered for the card; none when it showed a window without registering it (a
    // full-screen window or another panel's, brought forward where it is).
    std::optional<std::uint32_t> registeredWindow;

    friend bool operator==(const ApplicationCardResult&, const ApplicationCardResult&) = default;
};

// Opens or reuses the application of an application card and brings one of its standard windows onto the panel's
// desktop, placed in the work area, registered for the card and focused; or says in one sentence why it cannot.
namespace ApplicationCardLauncher {

inline constexpr double regularWindowWait = 8.0;  // seconds of uptime for an ordinary application's first window
inline constexpr double otherWindowWait = 0.5;    // and for an accessory or background one
inline constexpr double pollInterval = 0.2;
inline constexpr double frameRetryInterval = 0.1;
inline constexpr int frameAttempts = 10;
inline constexpr double messagingTimeout = 0.15;  // per Accessibility call to the application
inline constexpr double minimumWindowSide = 100;  // smaller windows are palettes, never the card's window

// `contextValid` is asked again after every wait; a false answer (or a cancelled task) ends the call as stopped.
Task<ApplicationCardResult> show(SavedFileReference reference, FileUrl url,
                                 std::shared_ptr<ApplicationCardContext> context, std::function<bool()> contextValid);

}  // namespace ApplicationCardLauncher

}  // namespace zorlan
