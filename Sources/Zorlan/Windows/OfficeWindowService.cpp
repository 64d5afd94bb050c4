/*
 * Reads the windows of document applications through Accessibility, separates documents from
 * service windows and brings single windows forward. records() is the full read: it clears the
 * state of the previous one, forgets windows of ended processes, adjusts the observers and runs
 * readApplication for each application, which classifies the listed windows and adds full-screen
 * ones remembered from earlier reads. The completeness flags, the non-document numbers and the
 * editor view identities describe the latest full read. record() reads one window afresh and
 * leaves that state alone. Observer signals take a turn on the main executor before they reach
 * onChange.
 */
#include "Zorlan/Windows/OfficeWindowService.hpp"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "MacPlatform/PrivateSpaces.hpp"
#include "MacPlatform/System.hpp"
#include "Zorlan/Automation/ExtensionSettings.hpp"
#include "Zorlan/Windows/ApplicationWindowDiscovery.hpp"
#include "Zorlan/Windows/KnownDocumentWindows.hpp"
#include "Zorlan/Windows/SublimeTabBridge.hpp"
#include "ZorlanCore/DocumentTypeFilter.hpp"
#include "ZorlanCore/EditorWindowMapping.hpp"
#include "ZorlanFoundation/Clock.hpp"
#include "ZorlanFoundation/Localization.hpp"
#include "ZorlanFoundation/MainExecutor.hpp"
#include "ZorlanFoundation/Text.hpp"
#include "ZorlanSpaces/DesktopShim.hpp"
#include "ZorlanWindowPlatform/Panel/AXRead.hpp"
#include "ZorlanWindowPlatform/Panel/SpaceTransferService.hpp"
#include "ZorlanWindowPlatform/Panel/WindowCatalog.hpp"
#include "ZorlanWindowPlatform/Panel/WindowFrameMutation.hpp"

namespace zorlan {

namespace {

// The notifications each observed application is asked for.
constexpr const char* kObservedNotifications[] = {
    "AXWindowCreated", "AXUIElementDestroyed", "AXFocusedWindowChanged", "AXWindowMoved",
    "AXWindowResized", "AXWindowMiniaturized", "AXWindowDeminiaturized", "AXTitleChanged",
};

// Asked for at each use instead of being stored, so the service works with whichever system is
// current at the time of the call.
mac::Accessibility& accessibility() {
    return mac::System::current().accessibility();
}

mac::Workspace& workspace() {
    return mac::System::current().workspace();
}

// Copies an attribute only for its error code.
mac::AXError probe(const mac::AXUIElement& element, std::string_view attribute) {
    // The value is thrown away. Callers look for invalidUIElement, the answer for an element whose
    // window no longer exists; other errors, such as a timeout, prove nothing about the window.
    mac::Value value;
    return accessibility().copyAttributeValue(element, attribute, &value);
}

// "AXWindows" of an application element: the elements and the copy's code (0 when it answered something else).
struct WindowList {
    // Unset when the list could not be read, whereas an empty vector is a real answer: the
    // application has no windows. record() reports the first as unreadable and the second, for a
    // document application, as absent.
    std::optional<std::vector<mac::AXUIElement>> elements;
    std::int32_t error = 0;
};

WindowList copyWindows(const mac::AXUIElement& application) {
    mac::Value value;
    const mac::AXError error = accessibility().copyAttributeValue(application, "AXWindows", &value);
    WindowList list;
    list.error = static_cast<std::int32_t>(error);
    if (error != mac::AXError::success) return list;
    const mac::Array* array = value.asArray();
    if (!array) return list;
    std::vector<mac::AXUIElement> elements;
    for (const mac::Value& entry : *array) {
        const mac::AXUIElement* element = entry.asElement();
        // All or nothing: one entry of another type discards the whole list, so a part of it is
        // not taken for a complete answer.
        if (!element) return list;
        elements.push_back(*element);
    }
    list.elements = std::move(elements);
    return list;
}

// One file always gives one text on both sides of the editor pairing: standardised, links resolved, composed.
std::string normalizedPath(const std::string& path) {
    // On macOS /tmp is a link, so /tmp/a.txt and /private/tmp/a.txt come out as one text.
    // weakly_canonical also accepts a path whose last parts do not exist, as with a file deleted
    // while open; on an error the standardised text is kept. The composed form matters because an
    // accented letter can be spelled as one code point or as two.
    std::string standard = standardizedPath(path);
    std::error_code error;
    const std::filesystem::path resolved = std::filesystem::weakly_canonical(standard, error);
    if (!error && !resolved.empty()) standard = resolved.string();
    return nfc(standard);
}

// Agreement means that both windows are in their maps with the same text, or that neither is
// there. An empty text stands for a window without a path, so two such windows agree, while a
// listed window and an unlisted one do not.
bool samePresence(const std::map<std::int64_t, std::string>& editorPaths, std::int64_t editor,
                  const std::map<std::uint32_t, std::string>& nativePaths, std::uint32_t number) {
    const auto editorPath = editorPaths.find(editor);
    const auto nativePath = nativePaths.find(number);
    if (editorPath == editorPaths.end() || nativePath == nativePaths.end())
        return editorPath == editorPaths.end() && nativePath == nativePaths.end();
    return editorPath->second == nativePath->second;
}

}  // namespace

// ---- Construction ----

OfficeWindowService::OfficeWindowService() : OfficeWindowService(Sources{}) {}

// Life carries a pointer back to the service. Observer callbacks hold it weakly, which lets them
// find out that the service has gone.
OfficeWindowService::OfficeWindowService(Sources sources)
    : sources_(std::move(sources)), life_(std::make_shared<Life>(Life{this})) {}

// The pointer is cleared first, so a turn that can still reach Life finds no service. The
// observers must go as well, because their registrations carry `this` as context.
OfficeWindowService::~OfficeWindowService() {
    life_->service = nullptr;
    removeObservers();
}

std::vector<OfficeDocumentProvider> OfficeWindowService::providers() const {
    return sources_.activeProviders ? sources_.activeProviders() : activeDocumentProviders();
}

ApplicationWindowDiscovery& OfficeWindowService::discovery() const {
    return sources_.discovery ? *sources_.discovery : ApplicationWindowDiscovery::shared();
}

SublimeTabBridge& OfficeWindowService::bridge() const {
    return sources_.bridge ? *sources_.bridge : SublimeTabBridge::shared();
}

// The map belongs to the source object, not to this service, so what one service stores or erases
// is seen by the others that share it.
std::map<std::uint32_t, AXWindowRecord>& OfficeWindowService::knownWindows() const {
    return (sources_.knownWindows ? *sources_.knownWindows : KnownDocumentWindows::shared()).windows();
}

std::set<std::int32_t> OfficeWindowService::observedPIDs() const {
    std::set<std::int32_t> pids;
    for (const auto& [pid, observer] : observers_) pids.insert(pid);
    return pids;
}

// Empty for an application without a bundle identifier and for one that no provider names;
// record() takes an empty list as the sign of an ordinary application.
std::vector<OfficeKind> OfficeWindowService::applicationKinds(
    const mac::RunningApplication& application, const std::vector<OfficeDocumentProvider>& providers) const {
    std::vector<OfficeKind> kinds;
    const auto identifier = application.bundleIdentifier();
    if (!identifier) return kinds;
    for (const OfficeDocumentProvider& provider : providers)
        if (bundleID(provider.kind) == *identifier) kinds.push_back(provider.kind);
    return kinds;
}

// ---- Trust ----

bool OfficeWindowService::isTrusted() const {
    if (accessibility().isProcessTrusted()) return true;
    // When the trust flag says no, a real read decides: if the system answers with a focused
    // application, Accessibility works for this process. The timeout bounds how long the question
    // may take.
    const mac::AXUIElement systemWide = mac::Accessibility::createSystemWide();
    accessibility().setMessagingTimeout(systemWide, systemWideTimeout);
    mac::Value value;
    if (accessibility().copyAttributeValue(systemWide, "AXFocusedApplication", &value) != mac::AXError::success)
        return false;
    return value.asElement() != nullptr;
}

// ---- The full read ----

std::vector<AXWindowRecord> OfficeWindowService::records(const std::vector<OfficeKind>& kinds) {
    // Cleared before the trust check, so a read without trust leaves empty sets and false flags
    // instead of the results of the previous read.
    nonDocumentWindowIDs_.clear();
    sublimeViewIdentities_.clear();
    sublimeSnapshotComplete_ = false;

    snapshotComplete_ = isTrusted();
    if (!snapshotComplete_) return {};

    const std::set<OfficeKind> requested(kinds.begin(), kinds.end());
    const std::vector<OfficeDocumentProvider> active = providers();
    std::set<std::string> bundleIDs;  // ordered by code points, so Preview is read once and in a fixed place
    for (const OfficeKind kind : kinds) {
        const bool provided =
            std::any_of(active.begin(), active.end(), [&](const OfficeDocumentProvider& p) { return p.kind == kind; });
        if (provided) bundleIDs.insert(std::string(bundleID(kind)));
    }
    std::vector<mac::RunningApplicationRef> applications;
    for (const std::string& identifier : bundleIDs)
        for (auto& application : workspace().runningApplications(identifier))
            if (application) applications.push_back(application);

    std::set<std::int32_t> live;
    // Takes in all running applications, not just the requested ones, so that known windows of
    // kinds left out of this read survive it.
    for (const auto& application : workspace().runningApplications())
        if (application) live.insert(application->processIdentifier());
    std::erase_if(knownWindows(), [&](const auto& entry) { return !live.contains(entry.second.pid); });

    std::set<std::int32_t> pids;
    // With no listener the set stays empty, and updateObservers then releases the observers that
    // exist. This has to precede the reading, since readApplication registers notifications on the
    // observers made here.
    if (onChange)
        for (const auto& application : applications) pids.insert(application->processIdentifier());
    updateObservers(pids);

    std::vector<AXWindowRecord> result;
    for (const auto& application : applications) {
        std::vector<AXWindowRecord> read = readApplication(application, active, requested);
        result.insert(result.end(), std::make_move_iterator(read.begin()), std::make_move_iterator(read.end()));
    }
    if (requested.contains(OfficeKind::applications)) {
        // The records gathered so far are passed in so that a window already read as a document is
        // not listed a second time as an application window.
        std::vector<AXWindowRecord> others = otherApplicationWindows(result);
        result.insert(result.end(), std::make_move_iterator(others.begin()), std::make_move_iterator(others.end()));
    }
    return result;
}

// Works in three passes: classify the listed windows, add full-screen windows from the cache, then
// write what was kept back to the cache. The editor's split into tabs comes after that, so the
// cache holds windows and not tabs.
std::vector<AXWindowRecord> OfficeWindowService::readApplication(const mac::RunningApplicationRef& application,
                                                                 const std::vector<OfficeDocumentProvider>& providers,
                                                                 const std::set<OfficeKind>& requested) {
    const std::int32_t pid = application->processIdentifier();
    const std::vector<OfficeKind> appKinds = applicationKinds(*application, providers);
    const mac::AXUIElement applicationElement = mac::Accessibility::createApplication(pid);
    accessibility().setMessagingTimeout(applicationElement, applicationTimeout);
    const WindowList list = copyWindows(applicationElement);
    // An application that did not answer is asked nothing more in this read: its observer stays, and is
    // registered on a read that it answers.
    if (list.error != static_cast<std::int32_t>(mac::AXError::cannotComplete))
        registerNotifications(pid, applicationElement);

    std::optional<mac::AXUIElement> focused;
    bool modalFocused = false;
    if (list.elements) {
        focused = AXRead::value<mac::AXUIElement>(applicationElement, "AXFocusedWindow");
        modalFocused = focused && AXRead::value<bool>(*focused, "AXModal") == true;
    } else {
        // Marks the read as incomplete but goes on: full-screen windows from the cache can still
        // be returned for an application that gave no list.
        snapshotComplete_ = false;
        logRead(pid, 0, 0, list.error);
    }
    const std::vector<mac::AXUIElement> windows = list.elements.value_or(std::vector<mac::AXUIElement>{});

    std::vector<AXWindowRecord> kept;
    for (const mac::AXUIElement& window : windows) {
        Classified classified = classify(window, *application, appKinds, requested, focused, modalFocused);
        // One unreadable window is enough to make the whole read incomplete, which stops the
        // collection from judging windows by title. Numbers of service windows are noted so that
        // the collection can pass over them in the catalog. An ignored window leaves no trace.
        switch (classified.outcome) {
            case Classification::document:
                kept.push_back(std::move(*classified.record));
                break;
            case Classification::unreadable:
                snapshotComplete_ = false;
                break;
            case Classification::service:
                if (const std::uint32_t number = VRNAXWindowID(window); number != 0)
                    nonDocumentWindowIDs_.insert(number);
                break;
            case Classification::ignored:
                break;
        }
    }

    // A window that went into full screen may have left "AXWindows"; the cache still knows it.
    auto& known = knownWindows();
    std::set<std::uint32_t> docIDs;
    for (const AXWindowRecord& record : kept)
        if (const std::uint32_t number = VRNAXWindowID(record.element); number != 0) docIDs.insert(number);
    // Copied out of the map because entries are erased from it in the loop below.
    std::vector<std::pair<std::uint32_t, AXWindowRecord>> candidates;
    for (const auto& [number, record] : known)
        if (record.pid == pid && !docIDs.contains(number)) candidates.emplace_back(number, record);
    const std::vector<CatalogWindow> catalog =
        candidates.empty() ? std::vector<CatalogWindow>{} : WindowCatalog::windows(false);
    for (const auto& [number, cached] : candidates) {
        if (!requested.contains(cached.kind)) continue;
        // Number and pid must both match, so a number now used by another process does not revive
        // the cached record.
        const bool listed = std::any_of(catalog.begin(), catalog.end(), [&](const CatalogWindow& entry) {
            return entry.id == number && entry.pid == cached.pid;
        });
        if (listed) {
            // The attribute is asked for only if the application answered in this read; otherwise
            // a hung application could cost another timeout for each cached window. The desktops
            // come from the window server and need no answer from it.
            const bool fullScreen = SpaceTransferService::onlyOnFullScreenSpaces(number) ||
                                    (list.elements && AXRead::value<bool>(cached.element, "AXFullScreen") == true);
            // The window exists but is neither in the list nor in full screen. It is left out of
            // this result yet stays in the cache, where a later read can still find it.
            if (!fullScreen) continue;
            if (probe(cached.element, "AXRole") == mac::AXError::invalidUIElement) continue;
            AXWindowRecord record = cached;
            record.fullScreen = true;
            kept.push_back(std::move(record));
            // The number may have been noted as a service window in the pass above; the cached
            // record shows that it holds a document.
            nonDocumentWindowIDs_.erase(number);
        } else if (probe(cached.element, "AXRole") == mac::AXError::invalidUIElement) {
            // Forgotten only when both sources agree: the catalog does not list the window and its
            // element is invalid. An application that merely fails to answer keeps its entry.
            known.erase(number);
        }
    }

    for (AXWindowRecord& record : kept) {
        const std::uint32_t number = VRNAXWindowID(record.element);
        if (number == 0) continue;
        record.fullScreen = record.fullScreen || SpaceTransferService::onlyOnFullScreenSpaces(number);
        if (record.fullScreen && !record.filePath) {
            // A full-screen window often stops reporting its document; the cached record still has it.
            const auto cached = known.find(number);
            // Comparing the elements guards against a number that has passed to another window,
            // whose path would be wrong here.
            if (cached != known.end() && cached->second.element == record.element)
                record.filePath = cached->second.filePath;
        }
        // Stored after the path has been filled in, so the path is carried on from read to read
        // while the window stays in full screen.
        known[number] = record;
    }

    const std::size_t raw = windows.size();
    if (application->bundleIdentifier() == sublimeBundleID) kept = sublimeRecords(kept, *application, focused);
    logRead(pid, raw, kept.size(), list.elements ? 0 : list.error);
    return kept;
}

// The first test that applies decides. A window is unreadable when role, subrole, frame or title
// gives no answer, service when it cannot show a wanted document, and ignored when it is too small
// or its kind is unknown or not requested. No state of the service changes, so the full read and
// record() can share it.
OfficeWindowService::Classified OfficeWindowService::classify(const mac::AXUIElement& window,
                                                              const mac::RunningApplication& application,
                                                              const std::vector<OfficeKind>& appKinds,
                                                              const std::set<OfficeKind>& requestedKinds,
                                                              const std::optional<mac::AXUIElement>& focused,
                                                              bool modalFocused) const {
    accessibility().setMessagingTimeout(window, windowTimeout);
    const auto role = AXRead::value<std::string>(window, "AXRole");
    const auto subrole = AXRead::value<std::string>(window, "AXSubrole");
    // No answer must not pass for a service window: its number would join the non-document ones,
    // and the collection would skip a window that may well hold a document.
    if (!role || !subrole) return {Classification::unreadable, std::nullopt};
    const std::string identifier = AXRead::value<std::string>(window, "AXIdentifier").value_or("");
    if (*role != "AXWindow" || *subrole != "AXStandardWindow") return {Classification::service, std::nullopt};
    // These panels pass the role and subrole test above, so only the identifier tells them from
    // documents.
    if (identifier == "DocStage" || identifier == "open-panel" || identifier == "save-panel")
        return {Classification::service, std::nullopt};

    const auto frame = AXRead::frame(window);
    const auto title = AXRead::value<std::string>(window, "AXTitle");
    if (!frame || !title) return {Classification::unreadable, std::nullopt};
    if (frame->width < 100 || frame->height < 100) return {Classification::ignored, std::nullopt};

    const auto document = AXRead::document(window);
    // True as soon as the attribute holds text, even if no path can be made of it. A window that
    // reports such a document is therefore not mistaken for a start window below.
    const bool hasDocument = document && document->asString();
    const std::optional<std::string> path = AXRead::documentPath(document);
    if (!hasDocument && !path) {
        // A start window titled like its application, or a window without a title, shows no document.
        std::set<std::string> names = {"", application.localizedName().value_or("")};
        for (const OfficeKind kind : appKinds) names.insert(zorlan::title(kind));
        if (names.contains(*title)) return {Classification::service, std::nullopt};
    }

    std::vector<DocumentTypeRule<OfficeKind>> rules;
    for (const OfficeKind kind : appKinds) rules.push_back({kind, allowedExtensions(kind)});
    const auto resolution = DocumentTypeFilter::resolve(path, *title, rules);
    using Outcome = DocumentTypeResolution<OfficeKind>::Outcome;
    // In a full read a rejected window joins the non-document numbers, and the collection leaves
    // it alone. An unknown or unrequested one is merely left out of the records.
    if (resolution.outcome == Outcome::rejected) return {Classification::service, std::nullopt};
    if (resolution.outcome == Outcome::unknown || !requestedKinds.contains(*resolution.kind))
        return {Classification::ignored, std::nullopt};
    const OfficeKind kind = *resolution.kind;

    bool hasSheet = modalFocused;  // a modal focused window blocks every window of its application
    // Modality is settled first because it spares the reading of the children, which takes one
    // more call for each child until a sheet turns up.
    if (!hasSheet) {
        const auto children = AXRead::value<std::vector<mac::AXUIElement>>(window, "AXChildren")
                                  .value_or(std::vector<mac::AXUIElement>{});
        for (const mac::AXUIElement& child : children) {
            if (AXRead::value<std::string>(child, "AXRole") == "AXSheet") {
                hasSheet = true;
                break;
            }
        }
    }

    AXWindowRecord record;
    record.element = window;
    record.pid = application.processIdentifier();
    record.kind = kind;
    // Only a window that reports a document gets here with an empty title, since other untitled
    // windows were sorted out as service windows above.
    record.title = title->empty() ? L("Документ %1$@", zorlan::title(kind)) : *title;
    record.frame = *frame;
    // Comparing the optional with true makes an attribute that cannot be read count as false, here
    // and in the next line.
    record.minimized = AXRead::value<bool>(window, "AXMinimized") == true;
    record.fullScreen = AXRead::value<bool>(window, "AXFullScreen") == true;
    record.hasSheet = hasSheet;
    record.focused = focused && *focused == window;
    record.filePath = path;
    return {Classification::document, std::move(record)};
}

// Takes the discovery's records as they are and does not refresh them; the collection awaits
// refreshed() beforehand for that reason. Only the full-screen flag is brought up to date. A
// window without a number is dropped, since it could not be compared with those already gathered.
std::vector<AXWindowRecord> OfficeWindowService::otherApplicationWindows(const std::vector<AXWindowRecord>& gathered) {
    std::set<std::uint32_t> taken;
    for (const AXWindowRecord& record : gathered)
        if (const std::uint32_t number = VRNAXWindowID(record.element); number != 0) taken.insert(number);
    std::vector<AXWindowRecord> result;
    for (const AXWindowRecord& cached : discovery().currentRecords()) {
        const std::uint32_t number = VRNAXWindowID(cached.element);
        if (number == 0 || taken.contains(number)) continue;
        AXWindowRecord record = cached;
        record.fullScreen = record.fullScreen || SpaceTransferService::onlyOnFullScreenSpaces(number);
        result.push_back(std::move(record));
    }
    return result;
}

void OfficeWindowService::logRead(std::int32_t pid, std::size_t raw, std::size_t accepted, std::int32_t error) {
    const std::string line = "pid=" + std::to_string(pid) + " AXWindows=" + std::to_string(raw) +
                             " documents=" + std::to_string(accepted) + " error=" + std::to_string(error);
    // A line is logged when it is the first for its pid or differs from the one before, so
    // repeated reads that find 3 windows and 2 documents log once, and a change to 4 windows logs
    // again.
    auto [slot, inserted] = previousReadState_.try_emplace(pid, line);
    if (!inserted) {
        if (slot->second == line) return;
        slot->second = line;
    }
    logger_.notice(line);
}

// ---- Editor tabs ----

std::vector<AXWindowRecord> OfficeWindowService::sublimeRecords(const std::vector<AXWindowRecord>& records,
                                                                const mac::RunningApplication& application,
                                                                const std::optional<mac::AXUIElement>& focused) {
    // Turns records of native windows into one record per open tab. The editor names windows by
    // its own ids and Accessibility by window numbers, so the two are paired first; the pairing is
    // stored under the editor's session and serves as the starting point of the next read.
    SublimeTabBridge& editor = bridge();
    const std::int32_t pid = application.processIdentifier();
    const std::optional<SublimeSnapshot> snapshot = editor.snapshot(pid);
    // Without a snapshot the editor gives no records at all, not even plain windows.
    // sublimeSnapshotComplete_ stays false, which tells this apart from an editor that has no tabs
    // open.
    if (!snapshot) return {};
    sublimeSnapshotComplete_ = true;
    // Takes in views of windows that remain unpaired below as well. The session is part of the
    // key: view 12 of session s1 becomes "s1:12".
    for (const SublimeSnapshot::Window& window : snapshot->windows)
        for (const SublimeViewReference& view : window.views)
            sublimeViewIdentities_.insert(view.session + ":" + std::to_string(view.viewID));

    const std::map<std::int64_t, std::uint32_t> known = editor.windowMappings(snapshot->session);
    // Points into `records`, which must therefore stay unchanged while this map is in use.
    std::map<std::uint32_t, const AXWindowRecord*> byNumber;
    for (const AXWindowRecord& record : records)
        if (const std::uint32_t number = VRNAXWindowID(record.element); number != 0)
            byNumber.try_emplace(number, &record);
    // A window without a path is entered with an empty text and not left out, so that a window
    // without a file differs from one that is not there.
    std::map<std::int64_t, std::string> editorPaths;
    for (const SublimeSnapshot::Window& window : snapshot->windows)
        editorPaths.try_emplace(window.id, window.activePath ? normalizedPath(*window.activePath) : std::string());
    std::map<std::uint32_t, std::string> nativePaths;
    for (const auto& [number, record] : byNumber)
        nativePaths.emplace(number, record->filePath ? normalizedPath(*record->filePath) : std::string());
    std::set<std::uint32_t> live;
    for (const CatalogWindow& entry : WindowCatalog::windows(false))
        if (entry.pid == pid) live.insert(entry.id);

    // The focused pair counts only once it has stayed the same for a moment: while the user switches tabs the
    // editor and Accessibility report the change at different times.
    std::optional<std::pair<std::int64_t, std::uint32_t>> focusedPair;
    const std::uint32_t focusedNumber = focused ? VRNAXWindowID(*focused) : 0;
    const bool considered = application.isActive() && focused && snapshot->activeWindowID && focusedNumber != 0 &&
                            byNumber.contains(focusedNumber);
    // `considered` has to be tested first, because activeWindowID may be dereferenced only when it
    // holds. If the paths of the two active windows disagree, the wait starts over.
    if (!considered || !samePresence(editorPaths, *snapshot->activeWindowID, nativePaths, focusedNumber)) {
        sublimeFocusedPair_.reset();
    } else {
        const std::string key =
            snapshot->session + ":" + std::to_string(*snapshot->activeWindowID) + ":" + std::to_string(focusedNumber);
        const double now = Clock::current().uptime();
        // A new pair only starts the clock. It is handed on by a later read that finds the same
        // pair at least focusDebounce after the first, so a single read cannot confirm what it has
        // just seen.
        if (sublimeFocusedPair_ != key) {
            sublimeFocusedPair_ = key;
            sublimeFocusedSince_ = now;
        } else if (now - sublimeFocusedSince_ >= focusDebounce) {
            focusedPair = std::pair{*snapshot->activeWindowID, focusedNumber};
        }
    }

    std::map<std::int64_t, std::string> editorNames;
    for (const SublimeSnapshot::Window& window : snapshot->windows)
        if (window.activeName) editorNames.try_emplace(window.id, *window.activeName);
    std::map<std::uint32_t, std::string> nativeNames;
    for (const auto& [number, record] : byNumber) nativeNames.emplace(number, record->title);

    const std::map<std::int64_t, std::uint32_t> mapping =
        EditorWindowMapping::reconcile(known, editorPaths, nativePaths, live, focusedPair, editorNames, nativeNames);
    editor.setWindowMappings(mapping, snapshot->session);

    std::vector<AXWindowRecord> result;
    for (const SublimeSnapshot::Window& window : snapshot->windows) {
        const auto mapped = mapping.find(window.id);
        if (mapped == mapping.end()) continue;
        const auto native = byNumber.find(mapped->second);
        if (native == byNumber.end()) continue;
        const AXWindowRecord& record = *native->second;
        // Differing paths suggest that the two sides were read at different moments, so the window
        // is left out this time. A full-screen window is exempt: its path can come from the cache
        // and lag behind the editor's active tab.
        if (!samePresence(editorPaths, window.id, nativePaths, mapped->second) && !record.fullScreen) continue;
        for (const SublimeViewReference& view : window.views) {
            // The copies keep the window's element, so the tabs of one window share its number,
            // frame and flags. Title and path come from the view.
            AXWindowRecord tab = record;
            tab.title = view.title;
            // Of the focused window's tabs only the active one counts as focused; with three tabs
            // open, the other two stay false.
            tab.focused = record.focused && view.active;
            tab.sublimeView = view;
            tab.filePath = view.path;
            tab.applicationBundleID.reset();
            tab.applicationURL.reset();
            result.push_back(std::move(tab));
        }
    }
    return result;
}

// ---- The single-window read ----

WindowLookup OfficeWindowService::record(std::uint32_t windowID, std::int32_t pid,
                                         const std::vector<OfficeKind>& kinds) {
    // `absent` means that the window is gone or is not a wanted document, `unreadable` that the
    // application or the window did not answer. An editor window comes back as one plain record,
    // not split into tabs.
    const mac::RunningApplicationRef application = workspace().runningApplication(pid);
    if (!application || application->isTerminated()) return WindowLookup::absent();
    const std::vector<OfficeKind> appKinds = applicationKinds(*application, providers());
    const mac::AXUIElement applicationElement = mac::Accessibility::createApplication(pid);
    accessibility().setMessagingTimeout(applicationElement, applicationTimeout);
    const WindowList list = copyWindows(applicationElement);
    if (!list.elements) return WindowLookup::unreadable();

    // The window is treated as an application window only if no provider claims the bundle; a
    // document application goes through classify() even when `applications` was asked for too.
    const bool asApplicationWindow =
        appKinds.empty() && std::find(kinds.begin(), kinds.end(), OfficeKind::applications) != kinds.end();
    std::optional<mac::AXUIElement> element;
    for (const mac::AXUIElement& candidate : *list.elements) {
        const std::uint32_t number = VRNAXWindowID(candidate);
        // An element without a number gives 0, which must not match a caller's windowID of 0.
        if (number != 0 && number == windowID) {
            element = candidate;
            break;
        }
    }
    // "AXWindows" can leave out a window on another desktop. The element kept by the discovery
    // then stands in, provided that the catalog still lists the number under the same pid.
    if (!element && asApplicationWindow) {
        const auto entry = WindowCatalog::window(windowID);
        if (entry && entry->window.pid == pid) element = discovery().knownElement(windowID, pid);
    }
    if (!element) return WindowLookup::absent();

    const auto focused = AXRead::value<mac::AXUIElement>(applicationElement, "AXFocusedWindow");
    const bool modal = focused && AXRead::value<bool>(*focused, "AXModal") == true;

    if (asApplicationWindow) {
        const std::string name = application->localizedName().value_or(title(OfficeKind::applications));
        std::optional<AXWindowRecord> found =
            ApplicationWindowDiscovery::readWindow(*element, pid, name, focused, modal);
        if (!found) return WindowLookup::absent();
        found->applicationBundleID = application->bundleIdentifier();
        found->applicationURL.reset();
        if (const auto url = application->bundleURL()) found->applicationURL = FileUrl::parse(*url);
        found->fullScreen = found->fullScreen || SpaceTransferService::onlyOnFullScreenSpaces(windowID);
        return WindowLookup::found(std::move(*found));
    }

    const std::set<OfficeKind> requested(kinds.begin(), kinds.end());
    Classified classified = classify(*element, *application, appKinds, requested, focused, modal);
    switch (classified.outcome) {
        case Classification::document:
            classified.record->fullScreen = classified.record->fullScreen || SpaceTransferService::onlyOnFullScreenSpaces(windowID);
            return WindowLookup::found(std::move(*classified.record));
        case Classification::unreadable:
            return WindowLookup::unreadable();
        case Classification::service:
        case Classification::ignored:
            break;
    }
    return WindowLookup::absent();
}

// The record's own address comes first, so it is available even after the application has quit.
// Otherwise the running process is asked, and a process that is gone or has no bundle gives
// nothing.
std::optional<FileUrl> OfficeWindowService::applicationURL(const AXWindowRecord& record) const {
    if (record.applicationURL) return record.applicationURL;
    const mac::RunningApplicationRef application = workspace().runningApplication(record.pid);
    if (!application) return std::nullopt;
    const auto url = application->bundleURL();
    if (!url) return std::nullopt;
    return FileUrl::parse(*url);
}

// ---- Observers and the change signal ----

void OfficeWindowService::updateObservers(const std::set<std::int32_t>& pids) {
    for (auto it = observers_.begin(); it != observers_.end();) {
        if (pids.contains(it->first)) {
            ++it;
            continue;
        }
        // Released before the entry is erased, because the entry holds the handle needed for it.
        accessibility().releaseObserver(it->second.observer);
        it = observers_.erase(it);
    }
    for (const std::int32_t pid : pids) {
        if (observers_.contains(pid)) continue;
        // The callback reaches the service only through a weak reference and a later main-executor turn, so
        // neither a released service nor the read that installed the observer sees a signal.
        const std::weak_ptr<Life> weak = life_;
        auto callback = [weak](mac::AXObserverRef, const mac::AXUIElement&, const std::string&, void* context) {
            // The context is the `this` given at registration. It is only compared with null and
            // not dereferenced, as the service may be gone by now.
            if (context == nullptr) return;
            MainExecutor::current().post([weak] {
                const auto life = weak.lock();
                if (!life || !life->service) return;
                if (life->service->onChange) life->service->onChange();
            });
        };
        mac::AXObserverRef observer;
        // Without an entry in the map the pid still counts as unobserved, so the next full read
        // tries again.
        if (accessibility().createObserver(pid, std::move(callback), &observer) != mac::AXError::success ||
            observer.id == 0)
            continue;
        // Making the observer asks nothing of the application; its notifications are registered once the
        // application has answered a read (registerNotifications).
        observers_.emplace(pid, Observed{observer, false});
    }
}

void OfficeWindowService::registerNotifications(std::int32_t pid, const mac::AXUIElement& applicationElement) {
    const auto found = observers_.find(pid);
    if (found == observers_.end() || found->second.registered) return;
    // Other answers are ignored: a notification the application does not offer is simply never delivered. Only
    // one left unanswered leaves the rest for the next read, so a hung application costs no more than its read.
    for (const char* notification : kObservedNotifications) {
        // After a timeout the next read starts again from the first notification. Those already in
        // place then answer with an error, which is ignored like the others, so repeating them
        // does no harm.
        const mac::AXError added =
            accessibility().addNotification(found->second.observer, applicationElement, notification, this);
        if (added == mac::AXError::cannotComplete) return;
    }
    found->second.registered = true;
}

void OfficeWindowService::removeObservers() {
    for (const auto& [pid, observed] : observers_) accessibility().releaseObserver(observed.observer);
    observers_.clear();
}

// The callback is cleared first: a signal already waiting in the executor then finds nothing to
// call, and a later records() creates no new observers.
void OfficeWindowService::stopObserving() {
    onChange = nullptr;
    removeObservers();
}

// ---- Activation ----

bool OfficeWindowService::frontmostFallback(std::int32_t pid) const {
    // The second way to bring an application forward, for when activate() has left it inactive.
    // True means that the write was accepted, not that the application is already in front.
    const mac::AXUIElement applicationElement = mac::Accessibility::createApplication(pid);
    accessibility().setMessagingTimeout(applicationElement, activationTimeout);
    return accessibility().setAttributeValue(applicationElement, "AXFrontmost", true) == mac::AXError::success;
}

// The window is restored and given its frame before its application comes forward, so it appears
// where it belongs. Then it is made main and focused, and the raise decides the result. Steps
// already taken are not undone on failure: if the application has quit, false is returned after
// the frame was written.
bool OfficeWindowService::activate(const AXWindowRecord& record, const mac::Rect& frame) {
    auto& ax = accessibility();
    // Full-screen windows are never moved; callers switch to them with activateFullScreen.
    if (record.fullScreen) return false;
    // The record may be older than the window's present state, so the live attribute and the
    // desktops are asked as well.
    if (AXRead::value<bool>(record.element, "AXFullScreen") == true) return false;
    const std::uint32_t number = VRNAXWindowID(record.element);
    if (number != 0 && SpaceTransferService::onlyOnFullScreenSpaces(number)) return false;

    if (record.hasSheet) {
        // A window with a sheet is only brought forward: moving it would tear the sheet from its place.
        if (const auto application = workspace().runningApplication(record.pid)) {
            (void)application->activate(mac::NSApplicationActivateIgnoringOtherApps);
            if (!application->isActive()) (void)frontmostFallback(record.pid);
        }
        return ax.performAction(record.element, "AXRaise") == mac::AXError::success;
    }

    if (record.minimized && ax.setAttributeValue(record.element, "AXMinimized", false) != mac::AXError::success)
        return false;
    (void)WindowFrameMutation::setFrame(frame, record.element);
    const auto application = workspace().runningApplication(record.pid);
    if (!application) return false;
    const bool activated = application->activate(mac::NSApplicationActivateIgnoringOtherApps);
    // Fails only if the application is inactive, the fallback was refused and activate() had
    // returned false. The fallback is tried on an inactive application even when activate()
    // reported success.
    if (!application->isActive() && !frontmostFallback(record.pid) && !activated) return false;
    const mac::AXUIElement applicationElement = mac::Accessibility::createApplication(record.pid);
    ax.setMessagingTimeout(applicationElement, activationTimeout);
    (void)ax.setAttributeValue(record.element, "AXMain", true);
    (void)ax.setAttributeValue(applicationElement, "AXFocusedWindow", record.element);
    return ax.performAction(record.element, "AXRaise") == mac::AXError::success;
}

// Brings a window forward without writing a frame, which makes it fit for full-screen windows. The
// window is made main and raised before the application is activated, so that activation finds it
// in front. The raise is then repeated in case activation changed the order, and only this second
// raise counts in the result.
bool OfficeWindowService::activateExisting(const AXWindowRecord& record) {
    auto& ax = accessibility();
    if (probe(record.element, "AXRole") == mac::AXError::invalidUIElement) return false;
    if (VRNAXWindowID(record.element) == 0) return false;
    const auto application = workspace().runningApplication(record.pid);
    if (!application) return false;
    if (record.minimized && ax.setAttributeValue(record.element, "AXMinimized", false) != mac::AXError::success)
        return false;
    const mac::AXUIElement applicationElement = mac::Accessibility::createApplication(record.pid);
    ax.setMessagingTimeout(applicationElement, activationTimeout);
    (void)ax.setAttributeValue(record.element, "AXMain", true);
    (void)ax.setAttributeValue(applicationElement, "AXFocusedWindow", record.element);
    (void)ax.performAction(record.element, "AXRaise");
    const bool activated = application->activate(mac::NSApplicationActivateIgnoringOtherApps);
    bool forward = true;
    // The fallback stands on the left so that it runs even if activate() has returned true.
    if (!application->isActive()) forward = frontmostFallback(record.pid) || activated;
    const bool raised = ax.performAction(record.element, "AXRaise") == mac::AXError::success;
    return raised && forward;
}

// The counterpart of activate(), which refuses full-screen windows. Both the attribute and the
// desktops are consulted, as either may be the only one to show the state. False also means that
// the window has left full screen since it was read.
bool OfficeWindowService::activateFullScreen(const AXWindowRecord& record) {
    if (probe(record.element, "AXRole") == mac::AXError::invalidUIElement) return false;
    const std::uint32_t number = VRNAXWindowID(record.element);
    if (number == 0) return false;
    if (AXRead::value<bool>(record.element, "AXFullScreen") == true) return activateExisting(record);
    if (SpaceTransferService::onlyOnFullScreenSpaces(number)) return activateExisting(record);
    return false;
}

// Makes the window visible without changing its frame or the focus; place() takes care of the
// frame afterwards. The result of unhiding is not needed, because place() itself checks that the
// window is on screen.
bool OfficeWindowService::restoreForCollection(const AXWindowRecord& record) {
    if (record.hasSheet || record.fullScreen) return false;
    if (record.minimized &&
        accessibility().setAttributeValue(record.element, "AXMinimized", false) != mac::AXError::success)
        return false;
    if (const auto application = workspace().runningApplication(record.pid); application && application->isHidden())
        (void)application->unhide();
    return true;
}

bool OfficeWindowService::hasModalWindow(OfficeKind kind) {
    const std::string identifier(bundleID(kind));
    // A kind without a bundle has no application to ask, so it reports no dialog.
    if (identifier.empty()) return false;
    for (const auto& application : workspace().runningApplications(identifier)) {
        if (!application) continue;
        const mac::AXUIElement applicationElement =
            mac::Accessibility::createApplication(application->processIdentifier());
        accessibility().setMessagingTimeout(applicationElement, applicationTimeout);
        // Only the focused window is examined, as modal itself or with a sheet among its children.
        // An application that gives no focused window counts as having no dialog, and the search
        // goes on to the next one of the same bundle.
        const auto focused = AXRead::value<mac::AXUIElement>(applicationElement, "AXFocusedWindow");
        if (!focused) continue;
        const auto children = AXRead::value<std::vector<mac::AXUIElement>>(*focused, "AXChildren")
                                  .value_or(std::vector<mac::AXUIElement>{});
        if (AXRead::value<bool>(*focused, "AXModal") == true) return true;
        for (const mac::AXUIElement& child : children)
            if (AXRead::value<std::string>(child, "AXRole") == "AXSheet") return true;
    }
    return false;
}

}  // namespace zorlan
