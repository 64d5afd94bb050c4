/*
 * Finds other applications' windows through the Accessibility API, reads their state, and moves,
 * resizes or focuses them. discover() registers each window under a token in windows_, and later
 * calls look up their identity there before the window is read or written. inspect() combines the
 * window's attributes, its desktops and its window-server row into one snapshot carrying at most
 * one block reason. Writes pass such a snapshot to the scope check before the element is touched.
 * The last frame read stays with the registration and stands in while a window cannot be read, so
 * discover() has to run before anything else here is useful.
 */
#include "ZorlanWindowPlatform/Strip/MacWindowBackend.hpp"

#include <algorithm>
#include <cmath>

#include "MacPlatform/Accessibility.hpp"
#include "MacPlatform/PrivateSpaces.hpp"
#include "MacPlatform/System.hpp"
#include "ZorlanFoundation/Clock.hpp"
#include "ZorlanFoundation/Text.hpp"
#include "ZorlanFoundation/Uuid.hpp"
#include "ZorlanModeContracts/NativeProcessIdentity.hpp"
#include "ZorlanModeContracts/WindowDiagnosticLog.hpp"
#include "ZorlanSpaces/DesktopShim.hpp"
#include "ZorlanWindowPlatform/AXFrameWrite.hpp"

namespace zorlan {

namespace {

mac::Accessibility& accessibility() {
    return mac::System::current().accessibility();
}

mac::Workspace& workspace() {
    return mac::System::current().workspace();
}

// A null application gives no URL, which compares unequal to every registered URL, so callers can
// compare directly without testing for null first.
std::optional<FileUrl> standardizedBundleURL(const mac::RunningApplicationRef& application) {
    if (!application) return std::nullopt;
    return mac::standardizedBundleURL(*application);
}

// An application that has terminated counts as not running even if the workspace still returns an
// object for it, so callers only test for null.
mac::RunningApplicationRef runningApplication(std::int32_t processID) {
    auto application = workspace().runningApplication(processID);
    if (!application || application->isTerminated()) return nullptr;
    return application;
}

// Every entry an element; an empty array qualifies.
const mac::Array* elementArray(const mac::Value& value) {
    const mac::Array* array = value.asArray();
    if (!array) return nullptr;
    // One entry that is no element rejects the whole list. lastElements() and discover() rely on
    // this: they dereference asElement() on each entry without checking.
    for (const mac::Value& entry : *array)
        if (!entry.asElement()) return nullptr;
    return array;
}

// Takes a list that elementArray() has accepted and keeps its order. With 10 entries and a count
// of 8, copying begins at index 2. The size comparison is needed because both numbers are
// unsigned: 3 - 8 would wrap to a huge start index.
std::vector<mac::AXUIElement> lastElements(const mac::Array& array, std::size_t count) {
    std::vector<mac::AXUIElement> result;
    const std::size_t begin = array.size() > count ? array.size() - count : 0;
    for (std::size_t i = begin; i < array.size(); ++i) result.push_back(*array[i].asElement());
    return result;
}

// No answer maps to unknown, not rejected, because the application may have applied the write
// without replying in time. A vanished element is folded into rejected here, so a caller that must
// tell the two apart has to look at the outcome first, as writeVerifiedPosition() does.
NativeWriteResult writeResult(AXWriteOutcome outcome) {
    switch (outcome) {
        case AXWriteOutcome::written:
            return NativeWriteResult::written();
        case AXWriteOutcome::noAnswer:
            return NativeWriteResult::unknown();
        case AXWriteOutcome::elementGone:
        case AXWriteOutcome::rejected:
            return NativeWriteResult::rejected();
    }
    return NativeWriteResult::rejected();
}

// The one rectangle conversion of the backend: AppKit's bottom-left screen frames to top-left global points.
StripRect topLeft(const mac::Rect& rect, double primaryMaxY) {
    // With a primary screen 900 points high, a rectangle at y 100 with height 300 has its top edge
    // at 400 and lands at y 500. A rectangle above the primary screen gets a negative y: a top
    // edge at 1700 gives -800.
    return StripRect{rect.x, primaryMaxY - rect.maxY(), rect.width, rect.height};
}

// A managed-display entry's identifier, under either spelling.
const std::string* displayIdentifier(const mac::Dictionary& entry) {
    if (const std::string* identifier = entry.string("Display Identifier")) return identifier;
    return entry.string("DisplayIdentifier");
}

std::optional<std::uint64_t> currentSpaceID(const mac::Dictionary& entry) {
    const mac::Dictionary* current = entry.dictionary("Current Space");
    if (!current) current = entry.dictionary("CurrentSpace");
    if (!current) return std::nullopt;
    // "id64" stands in only for a missing or non-numeric "ManagedSpaceID", as the readers of the "Spaces" list take
    // it: a number that is no exact Space id (2.5, say) gives none rather than another desktop's.
    const mac::Number* id = current->number("ManagedSpaceID");
    if (!id) id = current->number("id64");
    return id ? id->exactUInt64() : std::nullopt;
}

// Copies the dictionaries, so displays() can keep a pointer to one of them while it works. When no
// list is available the result is empty, and entries that are no dictionary are passed over.
std::vector<mac::Dictionary> managedDisplayEntries() {
    std::vector<mac::Dictionary> entries;
    if (const auto list = VRNManagedDisplays())
        for (const mac::Value& entry : *list)
            if (const mac::Dictionary* dictionary = entry.asDictionary()) entries.push_back(*dictionary);
    return entries;
}

// A document URL worth keeping for finding the window again: a file or web address without credentials.
std::optional<std::string> normalizedDocument(const std::string& text) {
    // An overlong text is refused rather than cut, since a shortened URL would name a different
    // document.
    if (text.size() > MacWindowBackend::maxDocumentBytes || text.empty()) return std::nullopt;
    // The comparison is unsigned so that bytes from 0x80 up, negative in a signed char, are not
    // mistaken for control characters. Spaces, control characters and DEL are refused.
    for (const char c : text)
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F) return std::nullopt;  // not a URL
    // A colon at position 0 would leave an empty scheme, and the call to front() below needs at
    // least one character.
    const std::size_t colon = text.find(':');
    if (colon == std::string::npos || colon == 0) return std::nullopt;
    const std::string_view scheme(text.data(), colon);
    if (!std::isalpha(static_cast<unsigned char>(scheme.front()))) return std::nullopt;
    for (const char c : scheme)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return std::nullopt;
    const std::string lowered = lowercased(scheme);
    if (lowered != "file" && lowered != "https" && lowered != "http") return std::nullopt;
    const std::string_view rest = std::string_view(text).substr(colon + 1);
    if (startsWith(rest, "//")) {
        // For "//user@host/path" the first delimiter after the slashes is at index 11, so 9
        // characters are taken: "user@host". Without a delimiter the count stays huge and substr()
        // stops at the end of the text. Only this part is searched, so an "@" in a path or query
        // is accepted.
        const std::string_view authority = rest.substr(2, rest.find_first_of("/?#", 2) - 2);
        if (authority.find('@') != std::string_view::npos) return std::nullopt;  // a user or a password
    }
    // File addresses are rebuilt from the lowercase scheme and standardized, so different
    // spellings of one path can give the same text. Web addresses are returned exactly as the
    // application reported them.
    if (lowered == "file") {
        const auto url = FileUrl::parse("file:" + std::string(rest));
        if (!url) return std::nullopt;
        return url->standardized().absoluteString();
    }
    return text;
}

// The attributes inspect() asks for in a single request. A name that inspect() looks up but that
// is absent from this list would find no entry and be treated as unreadable.
const std::vector<std::string>& inspectedAttributes() {
    static const std::vector<std::string> names{"AXPosition",  "AXSize",  "AXRole",       "AXSubrole",
                                                "AXMinimized", "AXModal", "AXFullScreen", "AXChildren"};
    return names;
}

}  // namespace

// ---- Session, displays and desktops ----

bool MacWindowBackend::hasAccessibility() {
    return accessibility().isProcessTrusted();
}

bool MacWindowBackend::sessionIsUnlocked() {
    const auto session = mac::System::current().session().copyCurrentDictionary();
    if (!session) return false;
    const mac::Dictionary* dictionary = session->asDictionary();
    if (!dictionary) return false;
    // A missing key compares unequal to true, so a session that does not state that it is on the
    // console, or that login has finished, counts as locked.
    if (dictionary->boolean(mac::kCGSSessionOnConsoleKey) != true) return false;
    if (dictionary->boolean(mac::kCGSessionLoginDoneKey) != true) return false;
    // The lock key works the other way round: only an explicit true means locked, and a session
    // without the key is taken as unlocked.
    const auto locked = dictionary->boolean(mac::kCGSSessionScreenIsLocked);
    return locked ? !*locked : true;
}

std::vector<NativeDisplay> MacWindowBackend::displays() {
    mac::Screens& screens = mac::System::current().screens();
    const std::vector<mac::ScreenRef> list = screens.screens();
    // Without this return, list.front() below would be undefined on an empty list.
    if (list.empty()) return {};
    // The first screen is the primary one, and its top edge is where the top-left coordinates
    // start. All the other screens are converted against this same edge.
    const double primaryMaxY = list.front()->frame.maxY();
    // Without the desktop functions the displays are still returned, only with no active desktop
    // set.
    const std::vector<mac::Dictionary> entries =
        VRNSpacesAvailable() ? managedDisplayEntries() : std::vector<mac::Dictionary>{};
    std::vector<NativeDisplay> result;
    for (std::size_t index = 0; index < list.size(); ++index) {
        const mac::Screen& screen = *list[index];
        const auto id = mac::screenNumber(screen);
        // A screen without a number is left out, but the index still counts it, so index 0
        // continues to mean the first screen in the list.
        if (!id) continue;
        const auto uuid = screens.displayUUID(*id);
        const std::string uuidString = uuid ? uuid->uuidString() : std::string();
        const mac::Dictionary* entry = nullptr;
        for (const mac::Dictionary& candidate : entries) {
            const std::string* identifier = displayIdentifier(candidate);
            if (!identifier) continue;
            // An entry is matched by display UUID regardless of case. One named "Main" carries no
            // UUID to compare and is given to the first screen.
            if (equalsCaseInsensitive(*identifier, uuidString) || (*identifier == "Main" && index == 0)) {
                entry = &candidate;
                break;
            }
        }
        NativeDisplay display;
        display.id = *id;
        display.frame = topLeft(screen.frame, primaryMaxY);
        display.usable = topLeft(screen.visibleFrame, primaryMaxY);
        // Only a user desktop is reported. While a display shows a full-screen space its active
        // desktop stays empty, so visibleSpaceIDs() leaves that display out.
        if (entry)
            if (const auto space = currentSpaceID(*entry); space && VRNSpaceType(*space) == mac::kSpaceTypeUser)
                display.activeSpaceID = *space;
        result.push_back(display);
    }
    // Ordering by display id makes the result independent of the order in which the screens were
    // listed. As a consequence, the first element of the result need not be the primary screen.
    std::stable_sort(result.begin(), result.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
    return result;
}

std::vector<NativeWorkspaceIdentity> MacWindowBackend::workspaces() {
    const std::vector<mac::Dictionary> entries = managedDisplayEntries();
    mac::Screens& screens = mac::System::current().screens();
    const std::vector<mac::ScreenRef> list = screens.screens();
    std::vector<NativeWorkspaceIdentity> result;
    for (std::size_t index = 0; index < list.size(); ++index) {
        const auto id = mac::screenNumber(*list[index]);
        if (!id) continue;
        // The last argument marks the first screen in the list. The display entries are read once
        // before the loop, so all screens are decoded against the same state.
        auto desktops = NativeWorkspaceIdentity::decode(entries, *id, screens.displayUUID(*id), index == 0);
        result.insert(result.end(), desktops.begin(), desktops.end());
    }
    return result;
}

// Inspections run many times a second while the strip scrolls, so the shown desktops are read at most twice a
// second rather than from the display list on every inspection.
const std::set<std::uint64_t>& MacWindowBackend::visibleSpaceIDs() {
    const double now = Clock::current().uptime();
    if (now - activeSpaces_.at < visibleSpacesCacheLifetime) return activeSpaces_.ids;
    std::set<std::uint64_t> ids;
    for (const NativeDisplay& display : displays())
        if (display.activeSpaceID) ids.insert(*display.activeSpaceID);
    // The stamp was taken before displays() ran, so a slow read shortens the life of the cached
    // set instead of prolonging it. The returned reference is bound to this member, whose contents
    // are replaced at the next refresh.
    activeSpaces_ = {std::move(ids), now};
    return activeSpaces_.ids;
}

// ---- Attribute readers and lookups ----

MacWindowBackend::Attribute MacWindowBackend::read(const mac::AXUIElement& element, std::string_view name) {
    // Sorts an answer into value, unsupported or failed. The last two are kept apart because
    // inspect() may take an attribute the application does not support as false, while a failed
    // read leaves the answer unknown.
    mac::Value value;
    const mac::AXError error = accessibility().copyAttributeValue(element, name, &value);
    // A successful call that delivers null counts as failed, so an attribute of kind value has
    // something in it.
    if (error == mac::AXError::success)
        return value.isNull() ? Attribute::failed() : Attribute{Attribute::Kind::value, value};
    if (error == mac::AXError::attributeUnsupported) return {Attribute::Kind::unsupported, {}};
    return Attribute::failed();
}

MacWindowBackend::Attributes MacWindowBackend::readMany(const mac::AXUIElement& element,
                                                        const std::vector<std::string>& names) {
    Attributes result;
    mac::Array answers;
    const mac::AXError error = accessibility().copyMultipleAttributeValues(element, names, &answers);
    // The answers are paired with the names by index alone, so a list of another length cannot be
    // used and the slower path below takes over.
    if (error == mac::AXError::success && answers.size() == names.size()) {
        for (std::size_t i = 0; i < names.size(); ++i) {
            const mac::Value& answer = answers[i];
            Attribute attribute;
            // When only some attributes fail, the call as a whole still succeeds and each failed
            // slot holds a wrapped error code. Unwrapping it here gives the same three kinds that
            // read() produces.
            if (const mac::AXValue* wrapped = answer.asAXValue();
                wrapped && wrapped->type() == mac::AXValueType::axError)
                attribute.kind = std::get<mac::AXError>(wrapped->value) == mac::AXError::attributeUnsupported
                                     ? Attribute::Kind::unsupported
                                     : Attribute::Kind::failed;
            else if (answer.isNull())
                attribute.kind = Attribute::Kind::failed;
            else
                attribute = {Attribute::Kind::value, answer};
            result.insert_or_assign(names[i], std::move(attribute));
        }
        return result;
    }
    // Costs one request per name, but leaves the same shape of result: an entry for each requested
    // name, whichever path was taken.
    for (const std::string& name : names) result.insert_or_assign(name, read(element, name));
    return result;
}

std::optional<StripRect> MacWindowBackend::frame(const std::optional<Attribute>& position,
                                                 const std::optional<Attribute>& size) {
    // Both halves must have been read, so a fresh position is not combined with an old size. The
    // caller decides whether the remembered frame may stand in.
    if (!position || !size || !position->get() || !size->get()) return std::nullopt;
    const mac::AXValue* positionValue = position->get()->asAXValue();
    const mac::AXValue* sizeValue = size->get()->asAXValue();
    if (!positionValue || !sizeValue) return std::nullopt;
    const auto point = mac::AXValueGetPoint(*positionValue);
    const auto extent = mac::AXValueGetSize(*sizeValue);
    if (!point || !extent) return std::nullopt;
    const StripRect rect{point->x, point->y, extent->width, extent->height};
    if (!rect.isValid()) return std::nullopt;
    return rect;
}

std::optional<mac::Dictionary> MacWindowBackend::ownerRow(const mac::AXUIElement& element, std::int32_t processID,
                                                          std::uint32_t windowID) {
    // The element has to report this process and this window number before the window server is
    // asked, which ties the returned row to the element and not merely to the numbers passed in.
    if (mac::Accessibility::getPid(element) != processID || VRNAXWindowID(element) != windowID) return std::nullopt;
    const auto list =
        mac::System::current().windowServer().copyWindowInfo(mac::kCGWindowListOptionIncludingWindow, windowID);
    const mac::Array* rows = list ? list->asArray() : nullptr;
    if (!rows) return std::nullopt;
    for (const mac::Value& value : *rows) {
        const mac::Dictionary* row = value.asDictionary();
        if (!row) continue;
        const mac::Value* number = row->find(mac::kCGWindowNumber);
        if (!number || !number->uint32Value()) continue;
        // Rows for other windows are skipped. The first row with the right number settles the
        // matter: it must belong to the process and lie on layer 0, the normal window level, or
        // the answer is none.
        if (*number->uint32Value() != windowID) continue;
        const mac::Value* owner = row->find(mac::kCGWindowOwnerPID);
        const mac::Value* layer = row->find(mac::kCGWindowLayer);
        if (owner && owner->int32Value() == processID && layer && layer->int64Value() == 0) return *row;
        return std::nullopt;
    }
    return std::nullopt;
}

// Looks in memory only and sends the application no request. The token finds the entry, and the
// whole identity must then agree, so a known token combined with another process or window number
// finds nothing. The pointer refers to the entry in windows_ and is valid only as long as that
// entry is.
MacWindowBackend::Registration* MacWindowBackend::exactRegistration(const NativeWindowIdentity& identity) {
    const auto it = windows_.find(identity.token);
    if (it == windows_.end() || !(it->second.identity == identity)) return nullptr;
    return &it->second;
}

// Confirms that the registered element still is the window the identity describes. metadataOnly
// relaxes two points: the window-server lookup is left out, and a window number of 0 is accepted.
// inspect() asks this way because it fetches the row itself and reports a missing one; the other
// callers need the full proof.
MacWindowBackend::Registration* MacWindowBackend::registered(const NativeWindowIdentity& identity, bool metadataOnly) {
    if (!identity.isValid()) return nullptr;
    Registration* registration = exactRegistration(identity);
    if (!registration) return nullptr;
    const auto application = runningApplication(identity.processID);
    if (!application) return nullptr;
    // The system reuses process IDs. The start time distinguishes the process that was registered
    // from a later one that received the same number.
    if (NativeProcessIdentity::startedAt(identity.processID) != identity.processStartedAt) return nullptr;
    if (standardizedBundleURL(application) != registration->bundleURL) return nullptr;
    if (mac::Accessibility::getPid(registration->element) != identity.processID) return nullptr;
    const std::uint32_t windowID = VRNAXWindowID(registration->element);
    if (windowID == identity.windowID) {
        if (metadataOnly) return registration;
        return ownerRow(registration->element, identity.processID, identity.windowID) ? registration : nullptr;
    }
    // A window number that cannot be read this time is no proof of another window, for reading only.
    return metadataOnly && windowID == 0 ? registration : nullptr;
}

void MacWindowBackend::logSkip(std::int32_t processID, std::uint32_t windowID, const std::string& reason) {
    // Once the set is full nothing more is logged, not even a new reason, which bounds both the
    // memory and the log. Below the limit, each combination of process, window and reason is noted
    // once.
    if (loggedSkips_.size() >= maxLoggedSkips) return;
    const std::string key = std::to_string(processID) + ":" + std::to_string(windowID) + ":" + reason;
    if (!loggedSkips_.insert(key).second) return;
    WindowDiagnosticLog::note("StripWindows", [&] {
        // The plain workspace lookup is used here, so an application already marked as terminated
        // can still supply its bundle identifier for the message.
        const auto application = workspace().runningApplication(processID);
        const auto bundle = application ? application->bundleIdentifier() : std::nullopt;
        return "discover skip app=" + bundle.value_or("?") + " window=" + std::to_string(windowID) +
               " reason=" + reason;
    });
}

// Returns an element only when the time limit could be set on it. Otherwise a hanging application
// could hold up the caller for longer than messagingTimeout.
std::optional<mac::AXUIElement> MacWindowBackend::applicationElement(std::int32_t processID) {
    const mac::AXUIElement element = mac::Accessibility::createApplication(processID);
    if (accessibility().setMessagingTimeout(element, static_cast<float>(messagingTimeout)) != mac::AXError::success)
        return std::nullopt;
    return element;
}

// Identities handed out earlier stop working for good: discover() gives a window it no longer
// finds here a new random token.
void MacWindowBackend::forget(std::int32_t processID) {
    std::erase_if(windows_, [&](const auto& entry) { return entry.second.identity.processID == processID; });
}

void MacWindowBackend::forgetAll() {
    windows_.clear();
}

// Hands out copies from memory without checking that the process is running or that the windows
// still exist.
std::vector<std::pair<NativeWindowIdentity, mac::AXUIElement>> MacWindowBackend::eventElements(
    std::int32_t processID) const {
    std::vector<std::pair<NativeWindowIdentity, mac::AXUIElement>> result;
    for (const auto& [token, registration] : windows_)
        if (registration.identity.processID == processID)
            result.emplace_back(registration.identity, registration.element);
    return result;
}

std::optional<NativeWindowIdentity> MacWindowBackend::focusedIdentity(
    std::span<const NativeWindowIdentity> identities) {
    if (!sessionIsUnlocked() || !accessibility().isProcessTrusted()) return std::nullopt;
    const auto frontmost = workspace().frontmostApplication();
    if (!frontmost) return std::nullopt;
    const std::int32_t processID = frontmost->processIdentifier();
    // Settled before any request is sent: if the frontmost application owns none of the given
    // windows, it need not be asked for its focused one.
    if (std::none_of(identities.begin(), identities.end(), [&](const auto& i) { return i.processID == processID; }))
        return std::nullopt;
    const auto application = applicationElement(processID);
    if (!application) return std::nullopt;
    const Attribute focused = read(*application, "AXFocusedWindow");
    const mac::AXUIElement* element = focused.get() ? focused.get()->asElement() : nullptr;
    if (!element) return std::nullopt;
    const std::uint32_t windowID = VRNAXWindowID(*element);
    const auto candidate = std::find_if(identities.begin(), identities.end(), [&](const auto& i) {
        return i.processID == processID && i.windowID == windowID;
    });
    if (candidate == identities.end()) return std::nullopt;
    // Agreement in process and window number only picks the candidate. The registration must still
    // hold, and the focused element must equal the stored one, before the window is reported as
    // focused.
    const Registration* registration = registered(*candidate, false);
    if (!registration || !(registration->element == *element)) return std::nullopt;
    return *candidate;
}

std::optional<std::string> MacWindowBackend::windowTitle(const NativeWindowIdentity& identity) {
    if (!accessibility().isProcessTrusted() || !sessionIsUnlocked()) return std::nullopt;
    const Registration* registration = registered(identity, false);
    if (!registration) return std::nullopt;
    const Attribute title = read(registration->element, "AXTitle");
    const std::string* text = title.get() ? title.get()->asString() : nullptr;
    if (!text) return std::nullopt;
    // Trimming comes before the length limit, so leading spaces do not use up the allowed
    // characters. A title made only of spaces counts as none.
    const std::string trimmedTitle = trimmed(*text);
    if (trimmedTitle.empty()) return std::nullopt;
    return prefixCharacters(trimmedTitle, maxTitleCharacters);
}

std::optional<NativeWindowRestorationMetadata> MacWindowBackend::restorationMetadata(
    const NativeWindowIdentity& identity) {
    if (!accessibility().isProcessTrusted() || !sessionIsUnlocked()) return std::nullopt;
    const Registration* registration = registered(identity, false);
    if (!registration) return std::nullopt;
    // The boot session is the one part that must be present; without it no metadata is returned. A
    // document or identifier that cannot be read is simply left unset.
    const auto boot = NativeWorkspaceIdentity::bootSession();
    if (!boot) return std::nullopt;
    NativeWindowRestorationMetadata metadata;
    const Attribute document = read(registration->element, "AXDocument");
    if (const std::string* text = document.get() ? document.get()->asString() : nullptr)
        metadata.document = normalizedDocument(*text);
    const Attribute identifier = read(registration->element, "AXIdentifier");
    if (const std::string* text = identifier.get() ? identifier.get()->asString() : nullptr) {
        std::string value = trimmed(*text);
        // An identifier over the limit is dropped whole, since a shortened one could match a
        // different window.
        if (!value.empty() && value.size() <= maxIdentifierBytes) metadata.identifier = std::move(value);
    }
    metadata.application = registration->bundleURL.absoluteString();
    if (const auto application = runningApplication(identity.processID))
        metadata.bundleIdentifier = application->bundleIdentifier();
    metadata.boot = *boot;
    return metadata;
}

// ---- Inspection ----

std::optional<bool> MacWindowBackend::hasSheet(const std::optional<Attribute>& children,
                                               const mac::AXUIElement& element) {
    // Answers true, false, or nothing when it cannot tell; in that case sheetFailure_ names the
    // step that failed, for the log line in inspect(). Only the last childrenExamined children are
    // considered. They come from the batch read if it delivered them, otherwise from a count
    // followed by a read of the end of the list.
    std::vector<mac::AXUIElement> taken;
    // An element that does not support children cannot have a sheet among them, so this is a
    // definite no and not a failed read.
    if (children && children->kind == Attribute::Kind::unsupported) return false;
    if (children && children->kind == Attribute::Kind::value) {
        const mac::Array* array = elementArray(children->value);
        if (!array) {
            sheetFailure_ = "type";
            return std::nullopt;
        }
        taken = lastElements(*array, childrenExamined);
    } else {
        std::int64_t count = 0;
        const mac::AXError error = accessibility().getAttributeValueCount(element, "AXChildren", &count);
        if (error != mac::AXError::success) {
            sheetFailure_ = "count" + std::to_string(static_cast<std::int32_t>(error));
            return std::nullopt;
        }
        if (count <= 0) return false;
        // If the limit were 8, a window with 20 children would be read from index 12, and one with
        // 5 children from index 0. Reading only the end keeps the request small for windows with
        // very long lists.
        const std::int64_t index = std::max<std::int64_t>(count - static_cast<std::int64_t>(childrenExamined), 0);
        mac::Array some;
        const mac::AXError copyError =
            accessibility().copyAttributeValues(element, "AXChildren", index, count - index, &some);
        if (copyError == mac::AXError::success && elementArray(some)) {
            taken = lastElements(some, childrenExamined);
        } else {
            // One slow read of the whole list: some applications only answer it in full.
            accessibility().setMessagingTimeout(element, static_cast<float>(slowChildrenTimeout));
            const Attribute whole = read(element, "AXChildren");
            // The normal limit is restored whether or not the slow read succeeded, so that later
            // requests to this window do not inherit the long wait.
            accessibility().setMessagingTimeout(element, static_cast<float>(messagingTimeout));
            const mac::Array* array = whole.get() ? elementArray(*whole.get()) : nullptr;
            if (!array) {
                // Here the answer is no sheet, not unknown, so a window whose children cannot be
                // read by any of these ways is not blocked for that alone. The log key has no
                // process or window, so each child count is noted once overall.
                logSkip(0, 0, "sheet-unreadable-children-count-" + std::to_string(count));
                return false;
            }
            taken = lastElements(*array, childrenExamined);
        }
    }
    // One budget covers all the children together. It is checked before each child, so the search
    // can exceed it by the requests already begun for one child.
    const double deadline = Clock::current().uptime() + sheetSearchBudget;
    for (auto child = taken.rbegin(); child != taken.rend(); ++child) {
        if (Clock::current().uptime() >= deadline ||
            accessibility().setMessagingTimeout(*child, static_cast<float>(messagingTimeout)) !=
                mac::AXError::success) {
            sheetFailure_ = "role";
            return std::nullopt;
        }
        const Attribute role = read(*child, "AXRole");
        const std::string* text = role.get() ? role.get()->asString() : nullptr;
        // A child with an unreadable role might be the sheet, so the search ends undecided instead
        // of going on to answer false.
        if (!text) {
            sheetFailure_ = "role";
            return std::nullopt;
        }
        if (*text == "AXSheet") return true;
    }
    return false;
}

// Builds the snapshot that the write methods and discover() work from. It gives nothing if the
// registration no longer holds or no frame was ever read; any other gap still yields a snapshot,
// with a block reason. Each successful frame read also refreshes the remembered frame.
std::optional<NativeWindowSnapshot> MacWindowBackend::inspect(const NativeWindowIdentity& identity) {
    // A hidden application's windows cannot be read usefully; the remembered frame stands in without asking it.
    if (const Registration* registration = exactRegistration(identity); registration && registration->lastFrame) {
        const auto application = runningApplication(identity.processID);
        // Process, start time and bundle are compared here as in registered(), so a reused process
        // ID cannot bring back an old window's frame. If a comparison fails, or the application is
        // not hidden, the full path below decides.
        if (application && NativeProcessIdentity::startedAt(identity.processID) == identity.processStartedAt &&
            standardizedBundleURL(application) == registration->bundleURL && application->isHidden())
            return NativeWindowSnapshot{identity, *registration->lastFrame,  std::nullopt, false,
                                        false,    WindowBlockReason::hidden, false};
    }

    Registration* registration = registered(identity, true);
    if (!registration) return std::nullopt;
    const mac::AXUIElement element = registration->element;
    const Attributes batch = readMany(element, inspectedAttributes());
    const auto entry = [&](std::string_view name) -> std::optional<Attribute> {
        const auto it = batch.find(name);
        if (it == batch.end()) return std::nullopt;
        return it->second;
    };

    StripRect windowFrame;
    const auto readFrame = frame(entry("AXPosition"), entry("AXSize"));
    // Records whether the frame is fresh. A remembered frame still fills the snapshot, but the
    // window then counts as unavailable unless an earlier reason applies.
    const bool frameReadNow = readFrame.has_value();
    if (readFrame) {
        registration->lastFrame = readFrame;
        windowFrame = *readFrame;
    } else if (registration->lastFrame) {
        windowFrame = *registration->lastFrame;
    } else {
        return std::nullopt;
    }

    std::vector<std::uint64_t> spaceIDs;
    if (VRNSpacesAvailable())
        if (const auto spaces = VRNWindowSpaces(identity.windowID))
            for (const mac::Value& id : *spaces)
                if (const auto value = id.uint64Value()) spaceIDs.push_back(*value);
    std::optional<std::uint64_t> desktop;
    // A desktop is named only if all the listed ids agree and it is a user desktop. The list 5, 5
    // gives 5; the list 5, 7, as for a window shown on several desktops, gives none, and so does
    // an empty list.
    if (!spaceIDs.empty() &&
        std::all_of(spaceIDs.begin(), spaceIDs.end(), [&](auto id) { return id == spaceIDs[0]; }) &&
        VRNSpaceType(spaceIDs[0]) == mac::kSpaceTypeUser)
        desktop = spaceIDs[0];

    const auto stringOf = [&](std::string_view name) -> std::optional<std::string> {
        const auto attribute = entry(name);
        const std::string* text = attribute && attribute->get() ? attribute->get()->asString() : nullptr;
        return text ? std::optional<std::string>(*text) : std::nullopt;
    };
    const auto boolOf = [&](std::string_view name) -> std::optional<bool> {
        const auto attribute = entry(name);
        // An attribute the window does not support is a plain no. A failed read stays empty and
        // later leads to unavailable.
        if (attribute && attribute->kind == Attribute::Kind::unsupported) return false;
        return attribute && attribute->get() ? attribute->get()->boolValue() : std::nullopt;
    };
    const std::optional<std::string> role = stringOf("AXRole");
    const std::optional<std::string> subrole = stringOf("AXSubrole");
    std::optional<bool> minimized;
    // A batch answer without a usable boolean is asked for once more on its own. Unlike in boolOf,
    // an unsupported attribute is not taken as false here: it stays unknown and makes the window
    // unavailable.
    if (const auto attribute = entry("AXMinimized"); attribute && attribute->get() && attribute->get()->boolValue())
        minimized = attribute->get()->boolValue();
    else if (const Attribute again = read(element, "AXMinimized"); again.get())
        minimized = again.get()->boolValue();
    const std::optional<bool> modal = boolOf("AXModal");
    const std::optional<bool> fullScreen = boolOf("AXFullScreen");
    // Cleared first so that the log line below cannot repeat a failure left over from another
    // window.
    sheetFailure_.clear();
    const std::optional<bool> sheet = hasSheet(entry("AXChildren"), element);

    const auto application = workspace().runningApplication(identity.processID);
    const auto row = ownerRow(element, identity.processID, identity.windowID);
    // Catches a window that was ordered out although its desktop is showing. The row must
    // explicitly say it is not on screen; a missing value does not count. The desktop lookup comes
    // last, so it runs only if everything before it holds.
    const bool offScreenOnVisibleDesktop =
        row && row->boolean(mac::kCGWindowIsOnscreen) == false && desktop && visibleSpaceIDs().contains(*desktop);

    const bool standard = role == "AXWindow" && subrole == "AXStandardWindow";
    // The workspace's own answer comes first. The application is asked for AXHidden only when the
    // window is no standard window with a fresh frame, which saves a request for ordinary windows.
    bool hidden = false;
    if (application && application->isHidden()) {
        hidden = true;
    } else if (!(standard && frameReadNow)) {
        if (const auto appElement = applicationElement(identity.processID)) {
            const Attribute value = read(*appElement, "AXHidden");
            hidden = value.get() && value.get()->boolValue() == true;
        }
    }

    std::optional<WindowBlockReason> reason;
    const bool onFullScreenSpace = std::any_of(spaceIDs.begin(), spaceIDs.end(), [](std::uint64_t id) {
        return VRNSpaceType(id) == mac::kSpaceTypeFullScreen;
    });
    // The first matching case wins, so known states come before gaps in the data. A minimized
    // window whose children could not be read is reported as minimized, not unavailable. Only a
    // standard window with every value known, on one user desktop, with a fresh frame and an owner
    // row, ends up without a reason.
    if (onFullScreenSpace || fullScreen == true)
        reason = WindowBlockReason::fullscreen;
    else if (minimized == true)
        reason = WindowBlockReason::minimized;
    else if (hidden || (minimized == false && offScreenOnVisibleDesktop))
        reason = WindowBlockReason::hidden;
    else if (modal == true || sheet == true)
        reason = WindowBlockReason::modal;
    else if (!role || !subrole)
        reason = WindowBlockReason::unavailable;
    else if (!standard)
        reason = WindowBlockReason::notStandard;
    else if (!minimized || !modal || !fullScreen || !sheet || !desktop || !frameReadNow || !row)
        reason = WindowBlockReason::unavailable;

    // Collects everything that was missing, not just the first item. A window without a desktop
    // and with an unreadable child role gives "unavailable:sheet-role,space".
    if (reason == WindowBlockReason::unavailable) {
        std::vector<std::string> missing;
        if (!role) missing.emplace_back("role");
        if (!subrole) missing.emplace_back("subrole");
        if (!minimized) missing.emplace_back("minimized");
        if (!modal) missing.emplace_back("modal");
        if (!fullScreen) missing.emplace_back("fullscreen");
        if (!sheet) missing.push_back("sheet-" + sheetFailure_);
        if (!desktop) missing.emplace_back("space");
        if (!frameReadNow) missing.emplace_back("geometry");
        if (!row) missing.emplace_back("owner");
        std::string text = "unavailable:";
        for (std::size_t i = 0; i < missing.size(); ++i) text += (i ? "," : "") + missing[i];
        logSkip(identity.processID, identity.windowID, text);
    }

    // If the application does not say whether an attribute can be set, it is taken as not
    // settable.
    const bool positionWritable = AXFrameWrite::isSettable(element, AXFrameAttribute::position).value_or(false);
    const bool sizeWritable = AXFrameWrite::isSettable(element, AXFrameAttribute::size).value_or(false);

    // The last value is true only when the frame was read in this call and the window server
    // confirmed the owner. A snapshot built on the remembered frame therefore has false there.
    return NativeWindowSnapshot{
        identity, windowFrame, desktop, positionWritable, sizeWritable, reason, frameReadNow && row.has_value()};
}

// ---- Discovery ----

std::expected<std::vector<NativeWindowSnapshot>, WindowDiscoveryError> MacWindowBackend::discover(
    std::int32_t processID, const FileUrl& expectedBundleURL, WindowDiscoveryGeometry geometry,
    std::optional<double> expectedProcessStartedAt) {
    // Conditions that concern the whole process end discovery with an error, while trouble with a
    // single window is mostly logged and that window left out or given its fallback. Windows known
    // from an earlier run keep their identity, so tokens held by callers survive repeated
    // discovery.
    if (!sessionIsUnlocked()) return std::unexpected(WindowDiscoveryError::locked);
    if (!accessibility().isProcessTrusted()) return std::unexpected(WindowDiscoveryError::permissionMissing);
    if (processID == workspace().ownProcessIdentifier())
        return std::unexpected(WindowDiscoveryError::unexpectedProcess);
    const auto application = runningApplication(processID);
    if (!application) return std::unexpected(WindowDiscoveryError::unexpectedProcess);
    const FileUrl bundleURL = expectedBundleURL.standardized();
    if (standardizedBundleURL(application) != bundleURL)
        return std::unexpected(WindowDiscoveryError::unexpectedProcess);
    const auto startedAt = NativeProcessIdentity::startedAt(processID);
    // The start time becomes part of each identity, so an unusable one ends discovery. If the
    // caller expects a certain start time, a process that took over the same ID is refused here.
    if (!startedAt || !std::isfinite(*startedAt) || *startedAt <= 0 ||
        (expectedProcessStartedAt && *expectedProcessStartedAt != *startedAt))
        return std::unexpected(WindowDiscoveryError::unexpectedProcess);

    std::vector<NativeWindowSnapshot> result;
    if (application->isHidden()) {
        // A hidden application is not asked for its windows. The answer comes from memory and
        // holds only windows whose frame is known; the registrations stay as they are.
        for (const auto& [token, registration] : windows_)
            if (registration.identity.processID == processID && registration.identity.processStartedAt == *startedAt &&
                registration.lastFrame)
                result.push_back({registration.identity, *registration.lastFrame, std::nullopt, false, false,
                                  WindowBlockReason::hidden, false});
        return result;
    }

    const auto appElement = applicationElement(processID);
    if (!appElement) return std::unexpected(WindowDiscoveryError::unavailable);
    const Attribute listed = read(*appElement, "AXWindows");
    const mac::Array* elements = listed.get() ? elementArray(*listed.get()) : nullptr;
    // A list over the limit, or one with a foreign entry, is refused whole. Working through part
    // of it would make the cleanup at the end forget windows that still exist.
    if (!elements || elements->size() > maxDiscoveredWindows) return std::unexpected(WindowDiscoveryError::unavailable);
    // An empty list is not an error: the loop does nothing, and the cleanup then removes all
    // registrations of this process.
    if (elements->empty()) logSkip(processID, 0, "ax-windows-empty");

    // A copy, because windows_ is changed inside the loop while matching must go on against the
    // state before this run.
    std::vector<Registration> existing;
    for (const auto& [token, registration] : windows_)
        if (registration.identity.processID == processID) existing.push_back(registration);
    std::unordered_set<WindowToken> seen;

    for (const mac::Value& value : *elements) {
        const mac::AXUIElement element = *value.asElement();
        // Returning here skips the cleanup, so registrations already added or refreshed stay, and
        // older ones are not dropped on the strength of a half-read list.
        if (accessibility().setMessagingTimeout(element, static_cast<float>(messagingTimeout)) != mac::AXError::success)
            return std::unexpected(WindowDiscoveryError::unavailable);
        const std::uint32_t number = VRNAXWindowID(element);
        // A known window needs the same start time and the same element. A window number of 0
        // means it could not be read this time and does not break the match, but a different
        // number does.
        const auto match = std::find_if(existing.begin(), existing.end(), [&](const Registration& r) {
            return r.identity.processStartedAt == *startedAt && r.element == element &&
                   (r.identity.windowID == number || number == 0);
        });
        NativeWindowIdentity identity;
        if (match == existing.end()) {
            // A new window cannot be given an identity without a number, whereas a matched one
            // keeps the number it already had.
            if (number == 0) {
                logSkip(processID, 0, "no-window-id");
                continue;
            }
            if (!ownerRow(element, processID, number)) {
                logSkip(processID, number, "owner-or-layer");
                continue;
            }
            identity = NativeWindowIdentity{WindowToken{Uuid::random()}, processID, number, *startedAt};
        } else {
            identity = match->identity;
        }
        const std::optional<StripRect> remembered = match == existing.end() ? std::nullopt : match->lastFrame;
        // This has to come before inspect(), which finds the element through windows_. Carrying
        // the remembered frame over keeps a fallback ready if reading fails this time.
        windows_.insert_or_assign(identity.token, Registration{identity, element, bundleURL, remembered});
        seen.insert(identity.token);

        const NativeWindowSnapshot fallback{identity, remembered.value_or(StripRect{}), std::nullopt, false,
                                            false,    WindowBlockReason::unavailable,   false};
        // Deferring applies only to windows whose frame is already known. A new window is
        // inspected all the same, since there is no frame to show for it.
        if (geometry == WindowDiscoveryGeometry::deferred && remembered) {
            result.push_back(fallback);
            continue;
        }
        if (auto snapshot = inspect(identity)) {
            result.push_back(std::move(*snapshot));
        } else if (!remembered) {
            // The window is left out of the result but stays registered and marked as seen, so the
            // next run matches it and tries again under the same token.
            logSkip(processID, number, "no-geometry");
        } else {
            result.push_back(fallback);
        }
    }

    // existing holds this process's windows only, so those of other processes are untouched.
    // Entries not met in this run, including ones from an earlier start of the process, are
    // dropped.
    for (const Registration& registration : existing)
        if (!seen.contains(registration.identity.token)) windows_.erase(registration.identity.token);
    return result;
}

// ---- Writes ----

bool MacWindowBackend::scopeRefuses(const NativeWindowSnapshot& snapshot) const {
    // Without a scope callback nothing is refused.
    return scopeAllowsMutation_ && !scopeAllowsMutation_(snapshot);
}

NativeWriteResult MacWindowBackend::guardedWrite(const NativeWindowIdentity& identity,
                                                 const NativeWriteAuthorization& authorize,
                                                 const std::function<std::optional<WindowWrite>()>& prepare) {
    // Shared path of setPosition(), setSize() and focus(). The window is verified in full and
    // inspected, then the write is prepared, and only after that are the scope and the caller's
    // authorization asked, so no preparation comes between their consent and the write. An empty
    // authorize adds no condition.
    if (!registered(identity, false)) return NativeWriteResult::blocked(WindowBlockReason::identityChanged);
    const auto snapshot = inspect(identity);
    if (!snapshot) return NativeWriteResult::blocked(WindowBlockReason::identityChanged);
    const auto write = prepare();
    if (!write) return NativeWriteResult::blocked(WindowBlockReason::unavailable);
    if (scopeRefuses(*snapshot)) return NativeWriteResult::blocked(WindowBlockReason::staleLease);
    if (authorize)
        if (const auto reason = authorize(*snapshot)) return NativeWriteResult::blocked(*reason);
    // Looked up once more: the callbacks above run code of the caller, which may have forgotten the window.
    const Registration* registration = exactRegistration(identity);
    if (!registration) return NativeWriteResult::blocked(WindowBlockReason::identityChanged);
    return writeResult((*write)(registration->element));
}

NativeWriteResult MacWindowBackend::setPosition(const NativeWindowIdentity& identity, double x, double y,
                                                const NativeWriteAuthorization& authorize) {
    // Values from which no position can be built are refused before the window is looked up or its
    // application asked.
    const auto position = AXFrameWrite::position(x, y);
    if (!position) return NativeWriteResult::blocked(WindowBlockReason::identityChanged);
    return guardedWrite(identity, authorize, [&]() -> std::optional<WindowWrite> {
        return [position = *position](const mac::AXUIElement& window) { return position.writeTo(window); };
    });
}

NativeWriteResult MacWindowBackend::setSize(const NativeWindowIdentity& identity, double width, double height,
                                            const NativeWriteAuthorization& authorize) {
    const auto size = AXFrameWrite::size(width, height);
    // A width or height of zero or less is refused here, before any request goes out.
    if (!size || width <= 0 || height <= 0) return NativeWriteResult::blocked(WindowBlockReason::identityChanged);
    return guardedWrite(identity, authorize, [&]() -> std::optional<WindowWrite> {
        return [size = *size](const mac::AXUIElement& window) { return size.writeTo(window); };
    });
}

NativeWriteResult MacWindowBackend::focus(const NativeWindowIdentity& identity, NativeFocusStep step,
                                          const NativeWriteAuthorization& authorize) {
    // Performs a single step per call; a caller that wants a window fully in front goes through
    // the steps itself, and each one is verified and authorized anew. Two steps act on the
    // application element and two on the window.
    return guardedWrite(identity, authorize, [&]() -> std::optional<WindowWrite> {
        const auto application = applicationElement(identity.processID);
        if (!application) return std::nullopt;
        // The application element is captured by value because the local it comes from is gone by
        // the time guardedWrite() runs the returned function.
        return [application = *application, step](const mac::AXUIElement& window) {
            switch (step) {
                case NativeFocusStep::frontmost:
                    return axWriteOutcome(
                        accessibility().setAttributeValue(application, "AXFrontmost", mac::Value(true)));
                case NativeFocusStep::focusedWindow:
                    return axWriteOutcome(
                        accessibility().setAttributeValue(application, "AXFocusedWindow", mac::Value(window)));
                case NativeFocusStep::main:
                    return axWriteOutcome(accessibility().setAttributeValue(window, "AXMain", mac::Value(true)));
                case NativeFocusStep::raise:
                    return axWriteOutcome(accessibility().performAction(window, "AXRaise"));
            }
            return AXWriteOutcome::rejected;
        };
    });
}

NativePositionResult MacWindowBackend::submitPosition(const NativeWindowIdentity& identity, double x, double y,
                                                      const NativePositionDecider& decide) {
    const auto position = AXFrameWrite::position(x, y);
    // Asks only the in-memory lookup, since inspect() checks the process and the element next.
    // Unlike setPosition(), the caller's decider sees the snapshot and may also answer that no
    // write is needed.
    if (!position || !exactRegistration(identity))
        return NativePositionResult::blocked(WindowBlockReason::missingWindow);
    const auto snapshot = inspect(identity);
    const Registration* registration = exactRegistration(identity);
    if (!snapshot || !registration) return NativePositionResult::blocked(WindowBlockReason::missingWindow);
    if (scopeRefuses(*snapshot)) return NativePositionResult::blocked(WindowBlockReason::staleLease);
    // A missing decider blocks the write, whereas a missing authorize in guardedWrite() lets it
    // through.
    const NativePositionDecision decision =
        decide ? decide(*snapshot) : NativePositionDecision::blocked(WindowBlockReason::staleLease);
    switch (decision.kind()) {
        case NativePositionDecision::Kind::blocked:
            return NativePositionResult::blocked(decision.reason().value_or(WindowBlockReason::staleLease));
        case NativePositionDecision::Kind::unchanged:
            // Nothing is written, and the caller gets the snapshot on which the decision was
            // based.
            return NativePositionResult::unchanged(*snapshot);
        case NativePositionDecision::Kind::submit:
            break;
    }
    const NativeWriteResult written = writeResult(position->writeTo(registration->element));
    // The snapshot returned was taken before the write, so its frame is the old one and not the
    // position just submitted.
    if (written.kind() == NativeWriteResult::Kind::written) return NativePositionResult::submitted(*snapshot);
    if (written.kind() == NativeWriteResult::Kind::unknown) return NativePositionResult::unknown();
    return NativePositionResult::rejected();
}

NativeWriteResult MacWindowBackend::writeVerifiedPosition(const NativeWindowIdentity& identity, double x, double y,
                                                          const NativeWindowSnapshot& verified) {
    // The short way for a caller that already has a snapshot: no inspection and no process check,
    // just the in-memory lookup, the scope check and one write. The snapshot must belong to the
    // same identity, and the scope is judged on its contents, so they are only as recent as the
    // caller's last inspection.
    const auto position = AXFrameWrite::position(x, y);
    if (!position || !identity.isValid() || !(verified.identity == identity))
        return NativeWriteResult::blocked(WindowBlockReason::identityChanged);
    const Registration* registration = exactRegistration(identity);
    if (!registration) return NativeWriteResult::blocked(WindowBlockReason::identityChanged);
    if (scopeRefuses(verified)) return NativeWriteResult::blocked(WindowBlockReason::staleLease);
    const AXWriteOutcome outcome = position->writeTo(registration->element);
    // Separated before writeResult() would fold it into rejected, so the caller learns that the
    // window is gone and not merely that it refused the move.
    if (outcome == AXWriteOutcome::elementGone) return NativeWriteResult::blocked(WindowBlockReason::missingWindow);
    return writeResult(outcome);
}

// Any step that cannot be read ends in false, so false means focus was not confirmed, not that
// another window has it. The frontmost application is compared first, which spares a request to an
// application in the background.
bool MacWindowBackend::isFocused(const NativeWindowIdentity& identity) {
    const Registration* registration = registered(identity, false);
    if (!registration) return false;
    const auto frontmost = workspace().frontmostApplication();
    if (!frontmost || frontmost->processIdentifier() != identity.processID) return false;
    const auto appElement = applicationElement(identity.processID);
    if (!appElement) return false;
    const Attribute focused = read(*appElement, "AXFocusedWindow");
    const mac::AXUIElement* element = focused.get() ? focused.get()->asElement() : nullptr;
    if (!element) return false;
    return VRNAXWindowID(*element) == identity.windowID && *element == registration->element;
}

}  // namespace zorlan
