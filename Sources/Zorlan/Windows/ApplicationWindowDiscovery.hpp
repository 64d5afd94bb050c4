#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "MacPlatform/Accessibility.hpp"
#include "MacPlatform/ScreenCapture.hpp"
#include "Zorlan/Windows/AXWindowRecord.hpp"
#include "ZorlanCore/ApplicationGroupRules.hpp"
#include "ZorlanCore/OfficeDocumentProvider.hpp"
#include "ZorlanFoundation/FileUrl.hpp"
#include "ZorlanFoundation/Task.hpp"
#include "ZorlanFoundation/Uuid.hpp"

namespace zorlan {

// One application to scan.
struct DiscoveryApplication {
    std::int32_t pid = 0;
    std::string bundleID;
    std::string name;  // localized name, else the bundle's file name without its extension
    FileUrl url;       // the application bundle
};

// What one scan found: the windows in reading order, and the processes that could not be read completely.
struct DiscoveredWindows {
    std::vector<AXWindowRecord> records;
    std::set<std::int32_t> failedPIDs;
};

// Finds the ordinary windows of every other running application for the panels' application tiles. One shared
// instance keeps the last scan's records for all panels and starts a new scan in the background when one is due;
// it remembers the element of every window it has read, watches each candidate process with an Accessibility
// observer, keeps each candidate application's icon for the application tiles and posts "ZorlanApplicationWindowsChanged" after every scan it applies. Main thread only, except the
// scan itself, which gets values and returns a value.
//
// Throttle, cache age and cooldowns run on system uptime: a wall clock set back would otherwise stall scanning
// and serve old records as fresh.
class ApplicationWindowDiscovery {
public:
    static constexpr const char* changed = "ZorlanApplicationWindowsChanged";
    static constexpr double dirtyInterval = 0.12;
    static constexpr double cleanInterval = 0.85;
    static constexpr double cacheAge = 2.5;
    static constexpr double failureCooldown = 4;
    static constexpr double applicationBudget = 0.3;
    static constexpr double sheetSearchBudget = 0.075;
    static constexpr float elementTimeout = 0.025f;

    // Where the discovery learns which applications are document providers and which the user excluded; the
    // shared instance reads the shared extension settings and group store.
    struct Sources {
        std::function<std::vector<OfficeDocumentProvider>()> activeProviders;
        std::function<ApplicationGroupRules()> rules;
    };

    ApplicationWindowDiscovery();
    explicit ApplicationWindowDiscovery(Sources sources);
    ~ApplicationWindowDiscovery();
    ApplicationWindowDiscovery(const ApplicationWindowDiscovery&) = delete;
    ApplicationWindowDiscovery& operator=(const ApplicationWindowDiscovery&) = delete;

    static ApplicationWindowDiscovery& shared();

    // Clients are the panel controllers; they must detach before they go away.
    void attach(const void* client);
    // The last client leaving resets everything but the adapter generation.
    void detach(const void* client);
    void invalidate() { dirty_ = true; }
    // The set of document providers changed: their applications' windows leave at once, and the next refresh
    // scans without throttle or cooldown.
    void adaptersChanged();

    // The previous scan's records while they are younger than 2.5 s, else nothing; may start a scan, never waits.
    std::vector<AXWindowRecord> currentRecords();
    // Waits for a running scan, forces a new one, waits for it, and answers the records.
    Task<std::vector<AXWindowRecord>> refreshed();
    std::optional<mac::AXUIElement> knownElement(std::uint32_t windowID, std::int32_t pid) const;
    // The icon of a candidate application, fetched once when a scan first lists it and kept while it stays a
    // candidate; none for an application it does not keep (no bundle identifier given is the empty one).
    std::optional<mac::Image> icon(const std::optional<std::string>& bundleID) const;

    // Reads the windows of the applications in order; of `previous` only the records are used, whose elements are
    // tried again for windows the window server still lists under the same process. Any thread.
    static DiscoveredWindows scan(const std::vector<DiscoveryApplication>& applications,
                                  const DiscoveredWindows& previous);
    // One ordinary window (standard, not modal, at least 100 × 100, with a window number), or nothing. `focused`
    // is the application's focused window and `modal` whether that one is modal. Any thread.
    static std::optional<AXWindowRecord> readWindow(const mac::AXUIElement& element, std::int32_t pid,
                                                    const std::string& name,
                                                    const std::optional<mac::AXUIElement>& focused, bool modal);

    // For tests and diagnostics.
    bool isScanning() const { return task_.isValid(); }
    bool isDirty() const { return dirty_; }
    const std::set<std::int32_t>& observedPIDs() const { return observedPIDs_; }
    std::set<std::int32_t> observerPIDs() const;
    std::size_t knownCount() const { return known_.size(); }

private:
    bool refreshIfNeeded(bool force);  // whether it started a scan
    void updateObservers(const std::set<std::int32_t>& pids);
    void removeObservers();
    std::set<std::string> excludedProviderBundleIDs() const;
    Task<void> runScan(std::vector<DiscoveryApplication> applications, std::vector<AXWindowRecord> previous,
                       Uuid generation, std::set<std::int32_t> candidates);
    void apply(DiscoveredWindows result, const std::set<std::int32_t>& candidates);

    Sources sources_;
    std::set<const void*> clients_;
    Task<void> task_;
    std::optional<double> lastRead_;  // uptime; none is the distant past
    bool dirty_ = true;
    std::vector<AXWindowRecord> cached_;
    std::map<std::uint32_t, AXWindowRecord> known_;
    std::map<std::int32_t, mac::AXObserverRef> observers_;
    std::map<std::string, mac::Image> icons_;  // by bundle identifier
    std::map<std::int32_t, double> cooldown_;  // uptime before which the process is skipped
    std::set<std::int32_t> observedPIDs_;
    Uuid adapterGeneration_ = Uuid::random();
    // Observer callbacks outlive nothing: they check this before touching the instance.
    std::shared_ptr<ApplicationWindowDiscovery*> life_;
};

}  // namespace zorlan
