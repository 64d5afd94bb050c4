#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "MacPlatform/AppleScript.hpp"

namespace mac {

class SimulatedMac;

// A scripted failure of one of Finder's two scripts.
struct SimFinderScriptFault {
    enum class Script { create, retarget };
    Script script = Script::create;
    bool noScriptObject = false;              // the source does not become a script object
    std::optional<std::int64_t> errorNumber;  // the run fails with this number (none: without a number)
    int times = -1;                           // how many runs it hits; -1: all
};

// Finder ("com.apple.finder") as the program scripts it: it understands exactly the two scripts that make a new
// folder window and that point an existing one at a folder, parsing the escaped path, the bounds and the window
// id; any other source fails with a syntax error (−2741). Its windows are the simulated Mac's windows of the first
// running Finder process. Every source is recorded. Tests set the public fields between calls; runs may come
// from any thread.
class SimulatedFinder final : public AppleScript, public std::enable_shared_from_this<SimulatedFinder> {
public:
    explicit SimulatedFinder(SimulatedMac& mac) : mac_(mac) {}

    // ---- A new window ----
    // Seconds of uptime until the new window shows (on the main executor); 0 shows it before the script returns.
    double createDelay = 0;
    // The desktops the new window lands on; none: the desktop its display shows now. A full-screen space or two
    // desktops are what Finder does when the user's active desktop is not an ordinary one.
    std::optional<std::vector<std::uint64_t>> createSpaces;
    // Answered instead of the new window's number (another number, text, nothing …).
    std::optional<AEDescriptor> createResult;
    // Numbers handed to new windows start here, skipping numbers in use.
    std::uint32_t firstWindowNumber = 9001;

    // ---- Pointing a window at a folder ----
    // What "POSIX path of (target …)" answers; none: the folder's own path with a trailing slash. A path through a
    // symbolic link, in decomposed Unicode, or of another folder is what a real Finder may answer.
    std::optional<AEDescriptor> retargetResult;

    SimulatedFinder& addFault(SimFinderScriptFault fault);
    std::vector<std::string> sources() const;
    // What a window shows: "home" or a folder's path; none for a window no script made or pointed.
    std::optional<std::string> target(std::uint32_t window) const;

    std::optional<AppleScriptOutcome> run(const std::string& source) override;

    // ---- Showing items (the workspace's activateFileViewerSelecting) ----
    // Finder comes forward with a window of the folder holding the first item, the items in that folder selected
    // (its selection, SimulatedFinderSelection). A Finder window that shows the folder already is brought back
    // (restored from the Dock, its desktop shown) and to the front; otherwise a new one opens at the middle of the
    // main display's visible frame, on the desktop that display shows. Without a running Finder or a file address
    // nothing happens. Main thread.
    void reveal(const std::vector<std::string>& urls);

private:
    struct Script;
    std::optional<AppleScriptOutcome> fault(SimFinderScriptFault::Script script);
    AppleScriptOutcome create(const Script& script);
    AppleScriptOutcome retarget(const Script& script);
    std::optional<std::int32_t> finderProcess();

    SimulatedMac& mac_;
    mutable std::mutex mutex_;
    std::vector<std::string> sources_;
    std::vector<SimFinderScriptFault> faults_;
    std::map<std::uint32_t, std::string> targets_;
};

}  // namespace mac
