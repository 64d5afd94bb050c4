/*
 * Plays the scriptable applications of a simulated Mac: it takes Apple events, changes an
 * in-memory set of documents and windows, and answers with reply events. An event enters through
 * send, which logs it, checks the target and its permission, tries the scripted faults and then
 * passes it to handle. There resolve walks an object specifier from its container inwards and
 * property reads values from what it finds. Failures before the application is reached come back
 * as error codes, while the application's own refusals travel inside a reply as "errn". One
 * recursive mutex guards the applications, the log and the document ids, so public methods may
 * call one another.
 */
#include "MacPlatform/Simulated/SimulatedAppleEvents.hpp"

#include <algorithm>
#include <stdexcept>

#include "MacPlatform/Simulated/SimulatedMac.hpp"

namespace mac {

namespace {

// The application-level errors; handle puts them into a reply under "errn", and resolve and
// property return them for handle to wrap.
constexpr std::int32_t errAENoSuchObject = -1728;
constexpr std::int32_t errAEEventNotHandled = -1708;

// Packs text into a code, first character in the highest byte: "docu" becomes 0x646F6375. The cast
// to unsigned char keeps a character above 127 from being sign-extended and spoiling the bytes
// before it.
FourCharCode code(const std::string& text) {
    FourCharCode value = 0;
    for (const char c : text) value = (value << 8) + static_cast<unsigned char>(c);
    return value;
}

// Builds the four-part object specifier that resolve takes apart again: class, key form, key data
// and container. A null container stands for the application itself.
AEDescriptor specifier(FourCharCode want, FourCharCode form, AEDescriptor seld, AEDescriptor from) {
    AEDescriptor object = AEDescriptor::record(fourCC("obj "));
    object.setParam(fourCC("want"), AEDescriptor::typeCode(want));
    object.setParam(fourCC("form"), AEDescriptor::enumerated(form));
    object.setParam(fourCC("seld"), std::move(seld));
    object.setParam(fourCC("from"), std::move(from));
    return object;
}

// What the direct object names, for matching a fault: the property of a property specifier, else the class.
FourCharCode namedCode(const std::optional<AEDescriptor>& object) {
    // A missing or non-specifier direct object names nothing and gives 0, so a fault with a
    // non-empty class or property does not match it.
    if (!object || object->descriptorType() != fourCC("obj ")) return 0;
    const auto want = object->param(fourCC("want"));
    const auto seld = object->param(fourCC("seld"));
    // For "name of document 1" the wanted class is "prop" and the key data holds "pnam", so the
    // answer is "pnam" and not "prop".
    if (want && want->typeCodeValue() == fourCC("prop") && seld) return seld->typeCodeValue().value_or(0);
    return want ? want->typeCodeValue().value_or(0) : 0;
}

// The class of the object a specifier's container names (0 for the application or anything else).
FourCharCode containerCode(const std::optional<AEDescriptor>& object) {
    if (!object || object->descriptorType() != fourCC("obj ")) return 0;
    // Looks one level up only: for "name of window 1 of document 2" the answer is the window
    // class.
    const auto from = object->param(fourCC("from"));
    if (!from || from->descriptorType() != fourCC("obj ")) return 0;
    const auto want = from->param(fourCC("want"));
    return want ? want->typeCodeValue().value_or(0) : 0;
}

}  // namespace

// What a specifier resolves to inside one application.
struct SimulatedAppleEvents::Object {
    // The kind tells which of the other fields counts: document holds an id, window a
    // window-server number, value a property's content. A default-built Object is the application,
    // which is what resolve returns for a null specifier.
    enum class Kind { application, document, window, value } kind = Kind::application;
    std::uint64_t document = 0;
    std::uint32_t window = 0;
    AEDescriptor value;
};

// The pid is not checked for duplicates; find returns the first entry with a pid, so a second one
// under the same pid would not be reached.
SimulatedAppleEvents& SimulatedAppleEvents::addApplication(std::int32_t pid, SimScriptingTerms terms) {
    std::lock_guard lock(mutex_);
    SimScriptableApplication app;
    app.pid = pid;
    app.terms = std::move(terms);
    applications_.push_back(std::move(app));
    return *this;
}

// Overwrites whatever id the caller put in the document. Ids come from one counter shared by the
// applications, start at 1 and are not reused, so an id identifies a document across the whole
// simulation. Throws when the pid has no scriptable application.
std::uint64_t SimulatedAppleEvents::addDocument(std::int32_t pid, SimScriptDocument document) {
    std::lock_guard lock(mutex_);
    document.id = nextDocument_++;
    application(pid).documents.push_back(std::move(document));
    return nextDocument_ - 1;
}

SimulatedAppleEvents& SimulatedAppleEvents::openedDocument(std::int32_t pid, std::string name,
                                                           const std::string& path, std::uint32_t number) {
    // Unlike addDocument this accepts an unknown pid and does nothing, so callers can report each
    // opened file without asking first whether its application is scriptable.
    std::lock_guard lock(mutex_);
    SimScriptableApplication* app = find(pid);
    if (!app) return *this;
    SimScriptDocument document;
    document.id = nextDocument_++;
    document.name = std::move(name);
    // The path is filed under the application's own term for it, so property finds it by the same
    // code a script would ask for.
    document.properties.emplace(app->terms.pathProperty, AEDescriptor::text(path));
    document.windows = {number};
    app->documents.push_back(std::move(document));
    return *this;
}

// The reference points into applications_ and outlives the lock. Adding another application may
// move the entries, so fetch it again afterwards.
SimScriptableApplication& SimulatedAppleEvents::application(std::int32_t pid) {
    std::lock_guard lock(mutex_);
    if (SimScriptableApplication* app = find(pid)) return *app;
    throw std::out_of_range("no scriptable application with pid " + std::to_string(pid));
}

// The reference points into the application's document list and becomes invalid when a document is
// added or removed, by an event as well as by a direct call.
SimScriptDocument& SimulatedAppleEvents::document(std::int32_t pid, std::uint64_t id) {
    std::lock_guard lock(mutex_);
    for (SimScriptDocument& document : application(pid).documents)
        if (document.id == id) return document;
    throw std::out_of_range("no document " + std::to_string(id));
}

// Answers false for a document that has gone, but still throws when the application itself is
// unknown.
bool SimulatedAppleEvents::hasDocument(std::int32_t pid, std::uint64_t id) {
    std::lock_guard lock(mutex_);
    const auto& documents = application(pid).documents;
    return std::any_of(documents.begin(), documents.end(), [&](const SimScriptDocument& d) { return d.id == id; });
}

// Skips send, so nothing is logged, and neither asksBeforeClosing nor readOnly holds the document
// back. An id that is already gone is ignored.
SimulatedAppleEvents& SimulatedAppleEvents::closeDocument(std::int32_t pid, std::uint64_t id) {
    std::lock_guard lock(mutex_);
    removeDocument(application(pid), id);
    return *this;
}

SimulatedAppleEvents& SimulatedAppleEvents::setPermission(std::int32_t pid, SimAutomationPermission permission) {
    std::lock_guard lock(mutex_);
    application(pid).permission = permission;
    return *this;
}

// Faults are tried in the order they were added, so a narrow one has to be added before a broad
// one for the same event.
SimulatedAppleEvents& SimulatedAppleEvents::addFault(std::int32_t pid, SimEventFault fault) {
    std::lock_guard lock(mutex_);
    application(pid).faults.push_back(std::move(fault));
    return *this;
}

std::vector<SimSentEvent> SimulatedAppleEvents::sent() const {
    std::lock_guard lock(mutex_);
    return sent_;
}

std::vector<std::string> SimulatedAppleEvents::sentIDs(std::int32_t pid) const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> ids;
    for (const SimSentEvent& event : sent_)
        if (event.pid == pid) ids.push_back(event.eventID);
    return ids;
}

void SimulatedAppleEvents::clearSent() {
    std::lock_guard lock(mutex_);
    sent_.clear();
}

// Takes no lock itself; callers hold mutex_ and use the pointer only while they do.
SimScriptableApplication* SimulatedAppleEvents::find(std::int32_t pid) {
    for (SimScriptableApplication& app : applications_)
        if (app.pid == pid) return &app;
    return nullptr;
}

// Windows of documents still being held back are left out; loose windows follow the documents'
// ones. This order is what a window index counts in.
std::vector<std::uint32_t> SimulatedAppleEvents::applicationWindows(const SimScriptableApplication& app) const {
    std::vector<std::uint32_t> windows;
    for (const SimScriptDocument& document : app.documents)
        if (document.listingsUntilShown <= 0)
            windows.insert(windows.end(), document.windows.begin(), document.windows.end());
    windows.insert(windows.end(), app.looseWindows.begin(), app.looseWindows.end());
    return windows;
}

void SimulatedAppleEvents::removeDocument(SimScriptableApplication& app, std::uint64_t id) {
    auto it = std::find_if(app.documents.begin(), app.documents.end(),
                           [&](const SimScriptDocument& d) { return d.id == id; });
    if (it == app.documents.end()) return;
    // Copied before the erase, which destroys the document that owns the list. The document is
    // gone from the application before its windows leave the window server.
    const std::vector<std::uint32_t> windows = it->windows;
    app.documents.erase(it);
    for (const std::uint32_t number : windows) {
        try {
            mac_.removeWindow(number);
        } catch (const std::exception&) {
            // The window was never on the window server; the document goes all the same.
        }
    }
}

// The steps are ordered: the event is logged first, so events to unknown or refusing applications
// show up in sent() too; then come existence, permission, faults and the real handling. An event
// refused for permission therefore uses up no fault.
std::expected<AEDescriptor, std::int32_t> SimulatedAppleEvents::send(const AEDescriptor& event,
                                                                     std::uint32_t sendOptions, double timeoutSeconds) {
    std::lock_guard lock(mutex_);
    SimSentEvent record;
    record.pid = event.targetPID();
    record.eventID = fourCCText(event.eventID());
    record.eventClass = fourCCText(event.eventClass());
    // Filled only when the event carries a save option; otherwise it stays empty, which tells "not
    // given" apart from "no  ".
    if (const auto save = event.param(fourCC("savo")))
        if (const auto value = save->typeCodeValue()) record.saveOption = fourCCText(*value);
    record.sendOptions = sendOptions;
    record.timeout = timeoutSeconds;
    record.event = event;
    sent_.push_back(record);

    SimScriptableApplication* app = find(event.targetPID());
    if (!app) return std::unexpected(procNotFound);
    if (app->permission == SimAutomationPermission::denied) return std::unexpected(errAEEventNotPermitted);
    if (app->permission == SimAutomationPermission::needsConsent)
        return std::unexpected(errAEEventWouldRequireUserConsent);

    // Worked out once from the direct object; the loop compares both codes with each fault's
    // conditions.
    const FourCharCode named = namedCode(event.param(fourCC("----")));
    const FourCharCode container = containerCode(event.param(fourCC("----")));
    for (SimEventFault& fault : app->faults) {
        // A count of 0 means used up. With times = 2 the fault hits two matching events, going 2,
        // 1, 0, and is skipped from the third on; a negative count is not lowered and so does not
        // run out.
        if (fault.times == 0 || fault.eventID != record.eventID) continue;
        if (!fault.code4.empty() && code(fault.code4) != named) continue;
        if (!fault.container.empty() && code(fault.container) != container) continue;
        if (fault.times > 0) --fault.times;
        AEDescriptor reply = AEDescriptor::appleEvent(fourCC("aevt"), fourCC("ansr"), 0);
        switch (fault.kind) {
            // Fails the send itself, without a reply. The event does not reach handle, so a "clos"
            // that fails like this leaves its document open.
            case SimEventFault::Kind::osError:
                return std::unexpected(fault.code);
            // The send succeeds and the error sits in the reply, which a caller notices only by
            // reading "errn". Here too the document state is left alone.
            case SimEventFault::Kind::errn:
                reply.setParam(fourCC("errn"), AEDescriptor::int32(fault.code));
                return reply;
            case SimEventFault::Kind::reply:
                // The event still does what it does; only its answer is replaced.
                (void)handle(*app, event);
                reply.setParam(fourCC("----"), fault.value);
                return reply;
            // Answers with the type code "msng" where a list was expected; the event has no
            // effect.
            case SimEventFault::Kind::nonListReply:
                reply.setParam(fourCC("----"), AEDescriptor::typeCode(fourCC("msng")));
                return reply;
            case SimEventFault::Kind::missingItem: {
                // The event is handled for real first, then its list is rebuilt with an empty
                // descriptor in first place. Items count from 1, so copying starts at 2: a list a,
                // b, c becomes empty, b, c and keeps its length.
                auto handled = handle(*app, event);
                if (!handled) break;
                const auto direct = handled->param(fourCC("----"));
                // An error reply or one with an empty list has no first item to replace and goes
                // back as it is.
                if (!direct || direct->numberOfItems() == 0) return handled;
                AEDescriptor list = AEDescriptor::list();
                list.append(AEDescriptor());
                for (std::size_t i = 2; i <= direct->numberOfItems(); ++i) list.append(*direct->atIndex(i));
                handled->setParam(fourCC("----"), list);
                return handled;
            }
        }
    }
    return handle(*app, event);
}

// Turns one event into a reply. Refusals are returned as ordinary replies with "errn" set, so a
// caller must look into the reply and not only at whether the send succeeded.
std::expected<AEDescriptor, std::int32_t> SimulatedAppleEvents::handle(SimScriptableApplication& app,
                                                                       const AEDescriptor& event) {
    AEDescriptor reply = AEDescriptor::appleEvent(fourCC("aevt"), fourCC("ansr"), 0);
    const auto fail = [&](std::int32_t error) {
        reply.setParam(fourCC("errn"), AEDescriptor::int32(error));
        return reply;
    };
    // Opening files is the one event taken from the "aevt" class; beyond it, anything outside
    // "core" is answered as not handled.
    if (event.eventClass() == fourCC("aevt") && event.eventID() == fourCC("odoc")) return importFiles(app, event);
    if (event.eventClass() != fourCC("core")) return fail(errAEEventNotHandled);
    const AEDescriptor direct = event.param(fourCC("----")).value_or(AEDescriptor::null());
    const FourCharCode id = event.eventID();

    if (id == fourCC("cnte")) {
        // Only documents can be counted. A missing "kocl" or one that is not a type code fails in
        // the same way as another class, because an empty optional is unequal to the code.
        const auto kocl = event.param(fourCC("kocl"));
        if (!kocl || kocl->typeCodeValue() != code(app.terms.documentClass)) return fail(errAENoSuchObject);
        reply.setParam(fourCC("----"), AEDescriptor::int32(static_cast<std::int32_t>(app.documents.size())));
        return reply;
    }
    if (id == fourCC("getd")) {
        // Every element of a class: a list of specifiers that name each element by its id.
        const auto seld = direct.param(fourCC("seld"));
        // The "abso" key asks for the elements of a class and gives a list; other keys fall
        // through to the single object further down.
        if (direct.descriptorType() == fourCC("obj ") && seld && seld->descriptorType() == fourCC("abso")) {
            // A specifier without "from" is read as an element of the application, since a null
            // descriptor resolves to it.
            const auto container = resolve(app, direct.param(fourCC("from")).value_or(AEDescriptor::null()));
            if (!container) return fail(container.error());
            const FourCharCode want = direct.param(fourCC("want"))->typeCodeValue().value_or(0);
            AEDescriptor list = AEDescriptor::list();
            if (want == code(app.terms.documentClass) && container->kind == Object::Kind::application) {
                for (const SimScriptDocument& document : app.documents)
                    list.append(specifier(want, fourCC("ID  "),
                                          AEDescriptor::int32(static_cast<std::int32_t>(document.id)),
                                          AEDescriptor::null()));
            } else if (want == code(app.terms.windowClass)) {
                // Where windows may be listed depends on the terms: from the application when they
                // are not nested, from a document when they are. The other two combinations answer
                // "no such object".
                std::vector<std::uint32_t> windows;
                if (container->kind == Object::Kind::application && !app.terms.nestedWindows) {
                    // The windows are gathered before the counters drop, so this listing still
                    // counts as one without the new window. A document with listingsUntilShown = 2
                    // is absent from two listings and present in the third. Looking up a window by
                    // id or index does not lower the counter.
                    windows = applicationWindows(app);
                    for (SimScriptDocument& document : app.documents)
                        if (document.listingsUntilShown > 0) --document.listingsUntilShown;
                } else if (container->kind == Object::Kind::document && app.terms.nestedWindows) {
                    // A document's own listing shows its windows straight away; listingsUntilShown
                    // is not looked at here.
                    for (const SimScriptDocument& document : app.documents)
                        if (document.id == container->document) windows = document.windows;
                } else {
                    return fail(errAENoSuchObject);
                }
                // The specifiers name the application as container even for nested windows. That
                // resolves, because resolve looks up an application's windows by number whatever
                // the nesting says.
                for (const std::uint32_t number : windows)
                    list.append(specifier(want, fourCC("ID  "), AEDescriptor::int32(static_cast<std::int32_t>(number)),
                                          AEDescriptor::null()));
            } else {
                return fail(errAENoSuchObject);
            }
            reply.setParam(fourCC("----"), list);
            return reply;
        }
        const auto object = resolve(app, direct);
        if (!object) return fail(object.error());
        // A property answers with its value. For a document or window the specifier that was asked
        // for is handed back once it has proved to exist, so "getd" doubles as an existence check.
        reply.setParam(fourCC("----"), object->kind == Object::Kind::value ? object->value : direct);
        return reply;
    }
    if (id == fourCC("save") || id == fourCC("clos")) {
        const auto object = resolve(app, direct);
        if (!object) return fail(object.error());
        // Save and close act on documents; a window specifier is refused even when the window
        // belongs to one.
        if (object->kind != Object::Kind::document) return fail(errAENoSuchObject);
        SimScriptDocument* document = nullptr;
        for (SimScriptDocument& candidate : app.documents)
            if (candidate.id == object->document) document = &candidate;
        if (!document) return fail(errAENoSuchObject);
        const auto option = event.param(fourCC("savo"));
        // Save always writes; close writes only with the option "yes ". With another option or
        // none, changes are dropped together with the document.
        const bool saving = id == fourCC("save") || (option && option->typeCodeValue() == fourCC("yes "));
        if (saving) {
            // Checked before anything changes: a read-only document refuses the save, and a close
            // that asks for saving leaves it open.
            if (document->readOnly) return fail(-5000);
            document->modified = false;
        }
        // An application that asks its user keeps the document but still replies without an error.
        // A caller learns whether the close happened by looking for the document again.
        if (id == fourCC("clos") && !app.asksBeforeClosing) removeDocument(app, document->id);
        return reply;
    }
    return fail(errAEEventNotHandled);
}

// Makes one document and one window for each file, in the order given. An event without a direct
// object imports nothing and answers an empty list.
AEDescriptor SimulatedAppleEvents::importFiles(SimScriptableApplication& app, const AEDescriptor& event) {
    AEDescriptor reply = AEDescriptor::appleEvent(fourCC("aevt"), fourCC("ansr"), 0);
    const auto direct = event.param(fourCC("----"));
    std::vector<AEDescriptor> files;
    if (direct && direct->descriptorType() == fourCC("list")) {
        for (std::size_t i = 1; i <= direct->numberOfItems(); ++i)
            if (const auto item = direct->atIndex(i)) files.push_back(*item);
    } else if (direct) {
        files.push_back(*direct);
    }
    AEDescriptor documents = AEDescriptor::list();
    for (const AEDescriptor& file : files) {
        // Files are imported one at a time, so a file that does not convert ends the loop while
        // those before it stay imported; the reply then carries the error and no documents.
        const auto url = file.coerce(fourCC("furl"));
        if (!url) {
            reply.setParam(fourCC("errn"), AEDescriptor::int32(-1700));  // errAECoercionFail
            return reply;
        }
        const std::string text(url->bytes().begin(), url->bytes().end());
        app.importedURLs.push_back(text);
        // Counts up from the configured or default number until the window server knows no such
        // window; window() throwing out_of_range marks a free number. With 60001 and 60002 taken,
        // the new window gets 60003.
        std::uint32_t number = app.import.firstWindow != 0 ? app.import.firstWindow : 60001;
        for (;; ++number) {
            try {
                (void)mac_.window(number);
            } catch (const std::out_of_range&) {
                break;
            }
        }
        // Registered within the loop, so the search for the next file's window finds this number
        // taken.
        mac_.addWindow(number, app.pid, app.import.spaces);
        SimScriptDocument document;
        document.id = nextDocument_++;
        const auto slash = text.find_last_of('/');
        document.name = slash == std::string::npos ? text : text.substr(slash + 1);
        // An import has no file of its own until it is saved: an id, and no path.
        document.properties["ID  "] = AEDescriptor::text("import-" + std::to_string(document.id));
        document.windows = {number};
        // Turns "shown from the n-th listing" into "listings to miss": 1 gives 0 and the window
        // shows at once, 3 gives 2. Values below 1 count as 1.
        document.listingsUntilShown = std::max(0, app.import.windowListedFrom - 1);
        documents.append(specifier(code(app.terms.documentClass), fourCC("ID  "),
                                   AEDescriptor::int32(static_cast<std::int32_t>(document.id)), AEDescriptor::null()));
        app.documents.push_back(std::move(document));
    }
    // One file answers one document, several a list, as scripts see it.
    if (direct && direct->descriptorType() != fourCC("list") && documents.numberOfItems() == 1)
        reply.setParam(fourCC("----"), *documents.atIndex(1));
    else
        reply.setParam(fourCC("----"), documents);
    return reply;
}

// Works from the outside in: the container is resolved first, by recursion, and the key is then
// looked up inside it. A specifier lacking a class, form or key, or one whose container fails,
// gives an error.
std::expected<SimulatedAppleEvents::Object, std::int32_t> SimulatedAppleEvents::resolve(SimScriptableApplication& app,
                                                                                        const AEDescriptor& specifier) {
    if (specifier.descriptorType() == fourCC("null")) return Object{};
    if (specifier.descriptorType() != fourCC("obj ")) return std::unexpected(errAENoSuchObject);
    const auto want = specifier.param(fourCC("want"));
    const auto form = specifier.param(fourCC("form"));
    const auto seld = specifier.param(fourCC("seld"));
    if (!want || !form || !seld) return std::unexpected(errAENoSuchObject);
    const auto container = resolve(app, specifier.param(fourCC("from")).value_or(AEDescriptor::null()));
    if (!container) return container;

    const FourCharCode formCode = form->typeCodeValue().value_or(0);
    if (formCode == fourCC("prop")) {
        // A key that is not a type code becomes property 0, which goes through the same lookup as
        // a real code.
        const auto value = property(app, *container, seld->typeCodeValue().value_or(0));
        if (!value) return std::unexpected(value.error());
        // A property that refers to an object (a window's document) stands for that object.
        if (value->descriptorType() == fourCC("obj ")) return resolve(app, *value);
        Object object;
        object.kind = Object::Kind::value;
        object.value = *value;
        return object;
    }

    const FourCharCode wantCode = want->typeCodeValue().value_or(0);
    std::vector<std::uint64_t> documents;
    for (const SimScriptDocument& document : app.documents) documents.push_back(document.id);
    std::vector<std::uint32_t> windows;
    if (wantCode == code(app.terms.windowClass)) {
        // Windows are looked up relative to their container: "window 1 of document 2" counts that
        // document's windows, while "window 1" counts those of the application, where held-back
        // windows are missing.
        if (container->kind == Object::Kind::document) {
            for (const SimScriptDocument& document : app.documents)
                if (document.id == container->document) windows = document.windows;
        } else {
            windows = applicationWindows(app);
        }
    }
    // Both supported forms need an integer key, so a document asked for by name is not found.
    const auto position = seld->int32Value();
    if (!position) return std::unexpected(errAENoSuchObject);
    Object object;
    if (wantCode == code(app.terms.documentClass)) {
        object.kind = Object::Kind::document;
        if (formCode == fourCC("ID  ")) {
            // A negative id turns into a huge unsigned number here, which the search then does not
            // find.
            object.document = static_cast<std::uint64_t>(*position);
            if (std::find(documents.begin(), documents.end(), object.document) == documents.end())
                return std::unexpected(errAENoSuchObject);
        } else if (formCode == fourCC("indx") && *position >= 1 &&
                   static_cast<std::size_t>(*position) <= documents.size()) {
            // Scripts count from 1 and the vector from 0: index 1 is documents[0]. Zero, negative
            // and too large indexes were turned away by the conditions above.
            object.document = documents[static_cast<std::size_t>(*position) - 1];
        } else {
            return std::unexpected(errAENoSuchObject);
        }
        return object;
    }
    if (wantCode == code(app.terms.windowClass)) {
        object.kind = Object::Kind::window;
        if (formCode == fourCC("ID  ")) {
            // The number must be among the windows visible from this container, so a window still
            // held back cannot be reached by id through the application.
            object.window = static_cast<std::uint32_t>(*position);
            if (std::find(windows.begin(), windows.end(), object.window) == windows.end())
                return std::unexpected(errAENoSuchObject);
        } else if (formCode == fourCC("indx") && *position >= 1 &&
                   static_cast<std::size_t>(*position) <= windows.size()) {
            object.window = windows[static_cast<std::size_t>(*position) - 1];
        } else {
            return std::unexpected(errAENoSuchObject);
        }
        return object;
    }
    return std::unexpected(errAENoSuchObject);
}

// Reads from the live state at each call, so a title or saved flag is as current as the documents
// and the window server.
std::expected<AEDescriptor, std::int32_t> SimulatedAppleEvents::property(SimScriptableApplication& app,
                                                                         const Object& object, FourCharCode name) {
    if (object.kind == Object::Kind::document) {
        for (const SimScriptDocument& document : app.documents) {
            if (document.id != object.document) continue;
            if (name == fourCC("pnam")) return AEDescriptor::text(document.name);
            // The terms decide which way round the flag reads. For an unmodified document,
            // savedValue = false answers false (nothing modified) and savedValue = true answers
            // true (saved).
            if (name == code(app.terms.savedProperty))
                return AEDescriptor::boolean(app.terms.savedValue ? !document.modified : document.modified);
            // The emptiness test comes first because an empty term packs to 0, the code a
            // malformed property key also gives.
            if (!app.terms.readOnlyProperty.empty() && name == code(app.terms.readOnlyProperty))
                return AEDescriptor::boolean(document.readOnly);
            // Properties the fixed names above do not cover come from the document's own table, so
            // an entry there under "pnam" or the saved term is not reached.
            if (const auto it = document.properties.find(fourCCText(name)); it != document.properties.end())
                return it->second;
            return std::unexpected(errAENoSuchObject);
        }
        return std::unexpected(errAENoSuchObject);
    }
    if (object.kind == Object::Kind::window) {
        if (name == fourCC("pnam")) {
            try {
                // The title belongs to the window server, not to the document; a window that has
                // left it answers "no such object".
                return AEDescriptor::text(mac_.window(object.window).title);
            } catch (const std::exception&) {
                return std::unexpected(errAENoSuchObject);
            }
        }
        if (name == fourCC("ID  ")) {
            // A scripted answer replaces the number in the reply only; resolve goes on finding the
            // window by its real number.
            if (const auto it = app.windowIDs.find(object.window); it != app.windowIDs.end()) return it->second;
            return AEDescriptor::int32(static_cast<std::int32_t>(object.window));
        }
        // Answers with a specifier, which resolve follows on to the document itself. A window that
        // no document lists, such as a loose one, answers "msng".
        if (name == code(app.terms.windowDocumentProperty)) {
            for (const SimScriptDocument& document : app.documents)
                if (std::find(document.windows.begin(), document.windows.end(), object.window) !=
                    document.windows.end())
                    return specifier(code(app.terms.documentClass), fourCC("ID  "),
                                     AEDescriptor::int32(static_cast<std::int32_t>(document.id)), AEDescriptor::null());
            return AEDescriptor::typeCode(fourCC("msng"));
        }
    }
    return std::unexpected(errAENoSuchObject);
}

// ---- SimulatedMac's side ----

AppleEvents& SimulatedMac::appleEvents() {
    return simulatedAppleEvents();
}

SimulatedAppleEvents& SimulatedMac::simulatedAppleEvents() {
    std::lock_guard lock(mutex_);
    // Made on first use under the Mac's lock, so threads asking at the same time share one object.
    if (!appleEvents_) appleEvents_ = std::make_shared<SimulatedAppleEvents>(*this);
    return *appleEvents_;
}

}  // namespace mac
