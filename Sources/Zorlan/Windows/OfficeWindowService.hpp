#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "MacPlatform/Accessibility.hpp"
#include "MacPlatform/Workspace.hpp"
#include "Zorlan/Windows/AXWindowRecord.hpp"
#include "ZorlanCore/OfficeDocumentProvider.hpp"
#include "ZorlanCore/OfficeKind.hpp"
#include "ZorlanFoundation/FileUrl.hpp"
#include "ZorlanFoundation/Logger.hpp"

namespace zorlan {

class ApplicationWindowDiscovery;
class KnownDocumentWindows;
class SublimeTabBridge;

// The answer of a single-window read.
struct WindowLookup {
    enum class Case { found, absent, unreadable };
    Case outcome = Case::absent;
    std::optional<AXWindowRecord> record;  // set exactly when found

    static WindowLookup found(AXWindowRecord record) { return {Case::found, std::move(record)}; }
    static WindowLookup absent() { return {Case::absent, std::nullopt}; }
    static WindowLookup unreadable() { return {Case::unreadable, std::nullopt}; }
};

// Reads the open windows of the supported document applications through Accessibility, decides which show a
// document, and describes those as window records; on request adds the ordinary windows of other applications
// from the application window discovery. It also keeps one Accessibility observer per document application it
// last read (while `onChange` is set), brings windows forward and prepares them for collection.
//
// Every owner keeps an instance of its own; all instances share one cache of known document windows (given in the
// sources), which keeps a window that went into full screen (and so left its application's window list) visible. Main thread only; reads
// never fail outwardly: failures give fewer records, `absent`, `unreadable` or false.
class OfficeWindowService {
public:
    static constexpr float applicationTimeout = 0.25f;
    static constexpr float windowTimeout = 0.15f;
    static constexpr float systemWideTimeout = 0.2f;
    // Requests on an application element while bringing one of its windows forward.
    static constexpr float activationTimeout = 0.15f;
    // A focus change between editor windows counts once it has been seen unchanged this long, in uptime: a clock set
    // back or forward must neither hold the pairing nor hurry it.
    static constexpr double focusDebounce = 0.3;
    static constexpr const char* sublimeBundleID = "com.sublimetext.4";

    // Where the service learns the active document providers, the other applications' windows and the editor
    // bridge, and the cache of document windows it shares; the defaults are the application's shared ones.
    struct Sources {
        std::function<std::vector<OfficeDocumentProvider>()> activeProviders;
        ApplicationWindowDiscovery* discovery = nullptr;
        SublimeTabBridge* bridge = nullptr;
        KnownDocumentWindows* knownWindows = nullptr;
    };

    OfficeWindowService();
    explicit OfficeWindowService(Sources sources);
    ~OfficeWindowService();
    OfficeWindowService(const OfficeWindowService&) = delete;
    OfficeWindowService& operator=(const OfficeWindowService&) = delete;

    // Called on a later main-executor turn for every notification of the observed applications. While it is
    // unset, full reads keep no observers.
    std::function<void()> onChange;

    // After a full read: true only when Accessibility was trusted, every window list was readable and no window
    // was unreadable. Owners test it before relying on a window's absence.
    bool snapshotComplete() const { return snapshotComplete_; }
    // Windows of the document applications that the last full read found to show no document.
    const std::set<std::uint32_t>& nonDocumentWindowIDs() const { return nonDocumentWindowIDs_; }
    bool sublimeSnapshotComplete() const { return sublimeSnapshotComplete_; }
    // "session:viewID" of every editor tab of the last read's snapshot.
    const std::set<std::string>& sublimeViewIdentities() const { return sublimeViewIdentities_; }
    std::set<std::int32_t> observedPIDs() const;

    bool isTrusted() const;
    // Every document window of the requested kinds, application by application; other applications' windows last
    // when `applications` is requested.
    std::vector<AXWindowRecord> records(const std::vector<OfficeKind>& kinds);
    WindowLookup record(std::uint32_t windowID, std::int32_t pid, const std::vector<OfficeKind>& kinds);
    std::optional<FileUrl> applicationURL(const AXWindowRecord& record) const;

    void stopObserving();

    // Places the window at `frame` (Accessibility coordinates) and brings it forward; never a full-screen window.
    bool activate(const AXWindowRecord& record, const mac::Rect& frame);
    // Brings the window and its application forward where it is.
    bool activateExisting(const AXWindowRecord& record);
    // Switches to a window that lives in full screen; false for an ordinary window.
    bool activateFullScreen(const AXWindowRecord& record);
    // Un-minimises the window and unhides its application; false for a window that must not be moved.
    bool restoreForCollection(const AXWindowRecord& record);
    // Whether an application of the kind shows a modal dialog or a sheet in its focused window.
    bool hasModalWindow(OfficeKind kind);
    // The editor bridge the reader asks for editor tabs.
    SublimeTabBridge& bridge() const;
    // What this reader was made over, for a reader of its own elsewhere.
    const Sources& sources() const { return sources_; }

private:
    enum class Classification { document, unreadable, service, ignored };
    struct Classified {
        Classification outcome = Classification::ignored;
        std::optional<AXWindowRecord> record;
    };
    // An application's observer, and whether the application has taken its notifications yet.
    struct Observed {
        mac::AXObserverRef observer;
        bool registered = false;
    };
    struct Life {
        OfficeWindowService* service = nullptr;
    };

    std::vector<OfficeDocumentProvider> providers() const;
    ApplicationWindowDiscovery& discovery() const;
    std::map<std::uint32_t, AXWindowRecord>& knownWindows() const;
    std::vector<OfficeKind> applicationKinds(const mac::RunningApplication& application,
                                             const std::vector<OfficeDocumentProvider>& providers) const;
    std::vector<AXWindowRecord> readApplication(const mac::RunningApplicationRef& application,
                                                const std::vector<OfficeDocumentProvider>& providers,
                                                const std::set<OfficeKind>& requested);
    Classified classify(const mac::AXUIElement& window, const mac::RunningApplication& application,
                        const std::vector<OfficeKind>& appKinds, const std::set<OfficeKind>& requestedKinds,
                        const std::optional<mac::AXUIElement>& focused, bool modalFocused) const;
    std::vector<AXWindowRecord> otherApplicationWindows(const std::vector<AXWindowRecord>& gathered);
    std::vector<AXWindowRecord> sublimeRecords(const std::vector<AXWindowRecord>& records,
                                               const mac::RunningApplication& application,
                                               const std::optional<mac::AXUIElement>& focused);
    void logRead(std::int32_t pid, std::size_t raw, std::size_t accepted, std::int32_t error);
    void updateObservers(const std::set<std::int32_t>& pids);
    void registerNotifications(std::int32_t pid, const mac::AXUIElement& applicationElement);
    void removeObservers();
    bool frontmostFallback(std::int32_t pid) const;

    Sources sources_;
    std::map<std::int32_t, Observed> observers_;
    bool snapshotComplete_ = true;
    std::set<std::uint32_t> nonDocumentWindowIDs_;
    bool sublimeSnapshotComplete_ = false;
    std::set<std::string> sublimeViewIdentities_;
    std::optional<std::string> sublimeFocusedPair_;
    double sublimeFocusedSince_ = -1e300;  // the distant past
    Logger logger_{"com.zorlan.app", "OfficeWindows"};
    std::map<std::int32_t, std::string> previousReadState_;
    // Queued change signals hold this weakly, so none reaches a released service.
    std::shared_ptr<Life> life_;
};

}  // namespace zorlan
