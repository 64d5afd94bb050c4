#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "MacPlatform/AppleEvents.hpp"

namespace mac {

class SimulatedMac;

// What a scriptable application's dictionary calls its documents and windows (four-character codes as text).
struct SimScriptingTerms {
    std::string documentClass = "docu";
    std::string windowClass = "cwin";
    bool nestedWindows = false;  // windows are elements of their document, not of the application
    std::string windowDocumentProperty = "docu";
    std::string savedProperty = "imod";
    bool savedValue = false;       // the value of savedProperty that means saved
    std::string readOnlyProperty;  // empty: the application has none
    std::string pathProperty = "ppth";  // the property holding the file of a document the application opened
};

// One open document of a scriptable application.
struct SimScriptDocument {
    std::uint64_t id = 0;                            // assigned when added; its specifiers name it by this id
    std::string name;                                // "pnam"
    std::map<std::string, AEDescriptor> properties;  // any other property by its code: paths, "ID  " …
    bool modified = false;
    bool readOnly = false;
    std::vector<std::uint32_t> windows;  // window-server numbers, in the application's order
    // Its windows are left out of the application's window listings ("cwin" by "indx" "abso" "all ") until this
    // many listings have passed: a window the application opens a little after the document.
    int listingsUntilShown = 0;
};

// What an application does with an open-documents event ("aevt"/"odoc" with a "furl"): it imports the file as a
// new document with an "ID  " text and no path, and opens one window for it on `spaces`.
struct SimImport {
    int windowListedFrom = 1;           // the window shows in the n-th window listing after the import, and later
    std::vector<std::uint64_t> spaces;  // the desktops the new window is on
    std::uint32_t firstWindow = 0;      // the number of the first new window; 0: one past the highest in use
};

enum class SimAutomationPermission { granted, denied, needsConsent };

// A scripted fault of the events of one application.
struct SimEventFault {
    enum class Kind {
        osError,       // the send fails with `code` at once
        errn,          // the reply carries "errn" `code`
        nonListReply,  // the reply's direct object is not a list
        missingItem,   // the first item of a list reply is missing
        reply,         // the reply's direct object is `value`
    };
    std::string eventID;  // "getd", "cnte", "save", "clos"
    std::string code4;    // empty: any event of that id; else only when the direct object names this class or property
    Kind kind = Kind::osError;
    std::int32_t code = 0;
    int times = -1;  // how many events it hits; -1: all
    std::string container = {};  // empty: any; else only when the direct object's container ("from") is of this class
    AEDescriptor value = {};     // the direct object of a `reply`
};

struct SimScriptableApplication {
    std::int32_t pid = 0;
    SimScriptingTerms terms;
    std::vector<SimScriptDocument> documents;
    std::vector<std::uint32_t> looseWindows;  // windows whose document property reads "msng"
    SimAutomationPermission permission = SimAutomationPermission::granted;
    bool asksBeforeClosing = false;  // "clos" is taken, but the application keeps the document to ask its user
    std::vector<SimEventFault> faults;
    SimImport import;
    // What "ID  " of a window answers instead of its number ("long" 0, a negative number, text …).
    std::map<std::uint32_t, AEDescriptor> windowIDs;
    std::vector<std::string> importedURLs;  // the file URLs of the open-documents events, in order
};

// An event the simulated applications received.
struct SimSentEvent {
    std::int32_t pid = 0;
    std::string eventID;
    std::string eventClass;
    std::optional<std::string> saveOption;  // "savo": "yes " or "no  "
    std::uint32_t sendOptions = 0;
    double timeout = 0;
    AEDescriptor event;
};

// Scriptable document applications of the simulated Mac. Their windows are the simulated Mac's windows: closing a
// document removes them from the window server too. Any thread.
class SimulatedAppleEvents final : public AppleEvents {
public:
    explicit SimulatedAppleEvents(SimulatedMac& mac) : mac_(mac) {}

    SimulatedAppleEvents& addApplication(std::int32_t pid, SimScriptingTerms terms);
    // Returns the document's id.
    std::uint64_t addDocument(std::int32_t pid, SimScriptDocument document);
    SimScriptableApplication& application(std::int32_t pid);
    SimScriptDocument& document(std::int32_t pid, std::uint64_t id);
    bool hasDocument(std::int32_t pid, std::uint64_t id);
    // A file the application opened in window `number` (a scenario's window, or one Launch Services opened): a
    // saved document named `name` with its path in the terms' path property. Nothing when `pid` is not scriptable.
    SimulatedAppleEvents& openedDocument(std::int32_t pid, std::string name, const std::string& path,
                                         std::uint32_t number);
    // Closes a document as its user would: it and its windows go.
    SimulatedAppleEvents& closeDocument(std::int32_t pid, std::uint64_t id);
    SimulatedAppleEvents& setPermission(std::int32_t pid, SimAutomationPermission permission);
    SimulatedAppleEvents& addFault(std::int32_t pid, SimEventFault fault);

    std::vector<SimSentEvent> sent() const;
    // The ids of the events sent to `pid`, in order.
    std::vector<std::string> sentIDs(std::int32_t pid) const;
    void clearSent();

    std::expected<AEDescriptor, std::int32_t> send(const AEDescriptor& event, std::uint32_t sendOptions,
                                                   double timeoutSeconds) override;
    // Recorded and answered by the permissions (SimulatedPermissions.hpp).
    std::int32_t determinePermissionToAutomate(const AEDescriptor& target, FourCharCode eventClass,
                                               FourCharCode eventID, bool askUserIfNeeded) override;

private:
    struct Object;
    SimScriptableApplication* find(std::int32_t pid);
    std::expected<AEDescriptor, std::int32_t> handle(SimScriptableApplication& app, const AEDescriptor& event);
    AEDescriptor importFiles(SimScriptableApplication& app, const AEDescriptor& event);
    std::expected<Object, std::int32_t> resolve(SimScriptableApplication& app, const AEDescriptor& specifier);
    std::expected<AEDescriptor, std::int32_t> property(SimScriptableApplication& app, const Object& object,
                                                       FourCharCode code);
    std::vector<std::uint32_t> applicationWindows(const SimScriptableApplication& app) const;
    void removeDocument(SimScriptableApplication& app, std::uint64_t id);

    SimulatedMac& mac_;
    mutable std::recursive_mutex mutex_;
    std::vector<SimScriptableApplication> applications_;
    std::vector<SimSentEvent> sent_;
    std::uint64_t nextDocument_ = 1;
};

}  // namespace mac
