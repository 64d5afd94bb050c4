#pragma once

#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "MacPlatform/AppleEvents.hpp"
#include "MacPlatform/Geometry.hpp"
#include "MacPlatform/NotificationCenter.hpp"
#include "MacPlatform/Workspace.hpp"
#include "Zorlan/Panel/WorkspaceSeams.hpp"
#include "Zorlan/Windows/AXWindowRecord.hpp"
#include "Zorlan/Windows/OfficeWindowService.hpp"
#include "ZorlanCore/OfficeKind.hpp"
#include "ZorlanFoundation/BackgroundExecutor.hpp"
#include "ZorlanFoundation/Logger.hpp"
#include "ZorlanFoundation/MainExecutor.hpp"
#include "ZorlanFoundation/Task.hpp"

namespace zorlan {

class WorkspaceController;
class WorkspaceManager;

// Reads the paths of the items selected in Finder, off the main thread, one read at a time. Any failure (Finder
// not running, Automation not granted or undecided, a script that fails or gives no list) is the empty list: the
// user is never asked for Automation here and nothing is logged.
class FinderSelectionReader {
public:
    // The one script it runs; items that cannot be made an alias are skipped by the script itself.
    static const std::string& script();

    // The script's result as paths: the text of each item of a list, in order; items without text are skipped and
    // anything but a list gives none.
    static std::vector<std::string> pathsFrom(const mac::AEDescriptor& result);
    // Blocking; runs on the reader's queue through `paths()`.
    static std::vector<std::string> readNow();
    // The selection in Finder's order, read on the reader's own serial queue.
    Task<std::vector<std::string>> paths();

private:
    SerialQueue queue_;
};

// Brings the windows of documents opened from a Finder window on a panel's desktop to that panel. While Finder is
// frontmost it keeps a baseline of the windows that exist and of the instance whose desktop the focused Finder
// window is on; when a document application becomes active shortly after, it reads Finder's selection and, for up
// to 20 s, claims the application's new windows that show selected files for that instance and places them in the
// panel's work area on its desktop. One router serves all instances of a manager. Main thread only; always owned by
// a shared_ptr (`make`), as its timer, observer and jobs hold it weakly.
//
// Every time it keeps is system uptime: a wall clock set back would otherwise keep a stale baseline valid for as
// long as it was set back, and a later activation would move windows to the wrong panel.
class FinderDocumentRouter final : public FinderDocumentRouting,
                                   public std::enable_shared_from_this<FinderDocumentRouter> {
public:
    static constexpr double captureInterval = 0.35;
    // An activation counts only when it comes less than this after the last baseline; a longer gap between two
    // captures also restarts the snapshot history.
    static constexpr double activationWindow = 2.0;
    static constexpr double snapshotWindow = 1.5;
    static constexpr double jobDuration = 20;
    static constexpr double passPause = 0.25;
    static constexpr double panelTolerance = 2.0;
    static constexpr double distantPast = -std::numeric_limits<double>::infinity();

    // `office` gives the sources of the router's own window reader.
    static std::shared_ptr<FinderDocumentRouter> make(std::weak_ptr<WorkspaceManager> manager,
                                                      OfficeWindowService::Sources office = {});
    ~FinderDocumentRouter() override;
    FinderDocumentRouter(const FinderDocumentRouter&) = delete;
    FinderDocumentRouter& operator=(const FinderDocumentRouter&) = delete;

    void start() override;
    void stop() override;
    void captureFinderBaseline(bool reset) override;

    // ---- What it holds now ----
    bool isStarted() const { return timer_.has_value(); }
    bool isObserving() const { return observer_.has_value(); }
    const std::set<std::uint32_t>& baseline() const { return baseline_; }
    double baselineAt() const { return baselineAt_; }
    std::size_t snapshotCount() const { return recentSnapshots_.size(); }
    bool hasOrigin() const { return capturedOrigin_.has_value(); }
    // Routing jobs that have not ended.
    std::size_t runningJobs() const;

private:
    // Where a Finder open comes from: the instance whose desktop the focused Finder window is on, and what it
    // looked like then.
    struct Origin {
        int instanceID = 0;
        std::uint32_t panelID = 0;
        mac::Rect panelFrame;  // screen coordinates
        std::uint32_t finderID = 0;
        std::uint64_t spaceID = 0;
        std::uint32_t displayID = 0;
        std::set<std::uint32_t> baseline;  // never empty
    };
    struct FocusedFinder {
        std::uint32_t id = 0;
        mac::Rect frame;  // window-server coordinates
    };
    FinderDocumentRouter(std::weak_ptr<WorkspaceManager> manager, OfficeWindowService::Sources office);

    void forget();
    void cancelJobs();
    void activated(const mac::RunningApplicationRef& application);
    std::optional<Origin> finderOrigin();
    std::shared_ptr<WorkspaceController> validController(const Origin& origin) const;
    std::optional<FocusedFinder> focusedFinderWindow() const;
    static Task<void> route(std::weak_ptr<FinderDocumentRouter> weak, Origin origin, std::vector<OfficeKind> kinds,
                            std::int32_t pid);
    static Task<bool> place(std::weak_ptr<FinderDocumentRouter> weak, AXWindowRecord record, std::uint32_t id,
                            Origin origin, mac::Rect frame, std::string path);

    std::weak_ptr<WorkspaceManager> manager_;
    std::shared_ptr<FinderSelectionReader> reader_;
    OfficeWindowService office_;
    Logger logger_{"com.zorlan.app", "FinderOpen"};
    std::optional<TimerId> timer_;
    std::optional<mac::NotificationObserverToken> observer_;
    mac::NotificationCenter* observerCenter_ = nullptr;  // the centre the observer is registered with
    std::set<std::uint32_t> baseline_;
    double baselineAt_ = distantPast;                                          // uptime
    std::vector<std::pair<double, std::set<std::uint32_t>>> recentSnapshots_;  // uptime, oldest first
    std::optional<std::uint32_t> baselineFinderID_;
    std::optional<Origin> capturedOrigin_;
    std::map<std::int32_t, ScopedTask> jobs_;
};

}  // namespace zorlan
