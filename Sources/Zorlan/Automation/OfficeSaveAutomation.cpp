/*
 * Saves and closes one document of another application by sending it Apple Events. prepare and
 * close both start with resolve, which accepts the target only if one open document matches it and
 * that document has one window. Specifiers built by every, element and propertySpecifier go
 * through send, which returns the reply's result or a SaveCloseError that callers mostly hand on.
 * close sends no save event and refuses a document with unsaved changes, so prepare has to come
 * first when there are any.
 */
#include "Zorlan/Automation/OfficeSaveAutomation.hpp"

#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "MacPlatform/System.hpp"
#include "ZorlanFoundation/FileUrl.hpp"
#include "ZorlanFoundation/Text.hpp"

namespace zorlan {

using mac::AEDescriptor;
using mac::fourCC;

namespace {

SaveCloseError failure(SaveCloseFailure kind) {
    return SaveCloseError::of(kind);
}

bool hasAbsolutePath(const SaveCloseTarget& target) {
    return target.path && target.path->starts_with('/');
}

// "No value" arrives in two forms: a null descriptor, or a type descriptor holding the code
// "msng", AppleScript's missing value.
bool isMissingValue(const AEDescriptor& value) {
    return value.descriptorType() == fourCC("null") ||
           (value.descriptorType() == fourCC("type") && value.typeCodeValue() == fourCC("msng"));
}

}  // namespace

// The system object is looked up on each send instead of being captured when the function is made.
OfficeSaveAutomation::DispatchEvent OfficeSaveAutomation::defaultDispatch() {
    return [](const AEDescriptor& event) {
        return mac::System::current().appleEvents().send(event, sendOptions, sendTimeout);
    };
}

OfficeSaveAutomation::OfficeSaveAutomation(OfficeAutomationProfile profile, DispatchEvent dispatchEvent)
    : profile_(std::move(profile)), dispatchEvent_(std::move(dispatchEvent)) {}

AEDescriptor OfficeSaveAutomation::allElements() {
    // The ordinal's data are the code's four bytes in the order descriptors keep codes, so it reads back as "all ".
    return AEDescriptor::data(fourCC("abso"), AEDescriptor::typeCode(fourCharCode("all ")).bytes());
}

// Addresses all elements of a class in the container: the form says "by index", and the ordinal
// "all " stands where a number would. If the coercion to an object specifier fails, the plain
// record is returned, so the caller gets no error here.
AEDescriptor OfficeSaveAutomation::every(const std::string& elementClass, const AEDescriptor& container) const {
    AEDescriptor record = AEDescriptor::record();
    record.setParam(fourCC("want"), AEDescriptor::typeCode(code(elementClass)));
    record.setParam(fourCC("form"), AEDescriptor::enumerated(fourCC("indx")));
    record.setParam(fourCC("seld"), allElements());
    record.setParam(fourCC("from"), container);
    return record.coerce(fourCC("obj ")).value_or(record);
}

// Builds the same record as every, but with a number for the selector. Positions count from 1, so
// 3 means the third element; a null container means the application itself.
AEDescriptor OfficeSaveAutomation::element(const std::string& elementClass, std::int32_t position,
                                           const AEDescriptor& container) const {
    AEDescriptor record = AEDescriptor::record();
    record.setParam(fourCC("want"), AEDescriptor::typeCode(code(elementClass)));
    record.setParam(fourCC("form"), AEDescriptor::enumerated(fourCC("indx")));
    record.setParam(fourCC("seld"), AEDescriptor::int32(position));
    record.setParam(fourCC("from"), container);
    return record.coerce(fourCC("obj ")).value_or(record);
}

// The container may itself be a specifier, so these calls nest: the property "pnam" of
// element(windowClass, 2, null) addresses the name of the application's second window.
AEDescriptor OfficeSaveAutomation::propertySpecifier(const std::string& property, const AEDescriptor& container) const {
    AEDescriptor record = AEDescriptor::record();
    record.setParam(fourCC("want"), AEDescriptor::typeCode(fourCC("prop")));
    record.setParam(fourCC("form"), AEDescriptor::enumerated(fourCC("prop")));
    record.setParam(fourCC("seld"), AEDescriptor::typeCode(code(property)));
    record.setParam(fourCC("from"), container);
    return record.coerce(fourCC("obj ")).value_or(record);
}

// Sends one event and reduces its outcome to a result or an error. A failed dispatch and an error
// number inside a delivered reply are treated alike; the number itself goes only to the log, and
// the caller sees just the failure kind.
OfficeSaveAutomation::Outcome<AEDescriptor> OfficeSaveAutomation::send(const std::string& eventID,
                                                                       const AEDescriptor& object,
                                                                       const SaveCloseTarget& target,
                                                                       std::optional<bool> saving,
                                                                       const std::optional<std::string>& elementClass) {
    AEDescriptor event = AEDescriptor::appleEvent(fourCC("core"), code(eventID), target.pid, -1, 0);
    event.setParam(fourCC("----"), object);
    if (saving) event.setParam(fourCC("savo"), AEDescriptor::enumerated(*saving ? fourCC("yes ") : fourCC("no  ")));
    if (elementClass) event.setParam(fourCC("kocl"), AEDescriptor::typeCode(code(*elementClass)));

    const auto reply = dispatchEvent_(event);
    std::int32_t error = 0;
    if (!reply) {
        error = reply.error();
    } else if (const auto errn = reply->param(fourCC("errn"))) {
        // An error number that is not a number is a broken reply: it fails like any other error.
        error = errn->int32Value().value_or(-1708);
    }
    // A reply without an error number counts as success. One without a direct object gives a null
    // descriptor, not an error, so a caller that needs a value must check what it received.
    if (error == 0) return reply->param(fourCC("----")).value_or(AEDescriptor::null());

    // Codes are logged as decimal numbers, so "docu" shows as 1685021557. A parameter that is
    // absent or holds no type code shows as 0.
    const auto typeOf = [&](mac::FourCharCode key) -> std::uint32_t {
        const auto value = object.param(key);
        return value ? value->typeCodeValue().value_or(0) : 0;
    };
    const auto from = object.param(fourCC("from"));
    logger_.notice("Office Apple Event failed: event=" + eventID + " code=" + std::to_string(error) + " want=" +
                   std::to_string(typeOf(fourCC("want"))) + " selector=" + std::to_string(typeOf(fourCC("seld"))) +
                   " containerType=" + std::to_string(from ? from->descriptorType() : 0));
    // Only these two codes become permissionRequired. Every other non-zero number ends as
    // saveFailed, so that result does not tell a refusal from an answer that came too late.
    if (error == mac::errAEEventNotPermitted || error == mac::errAEEventWouldRequireUserConsent)
        return std::unexpected(failure(SaveCloseFailure::permissionRequired));
    return std::unexpected(failure(SaveCloseFailure::saveFailed));
}

OfficeSaveAutomation::Outcome<AEDescriptor> OfficeSaveAutomation::property(const std::string& name,
                                                                           const AEDescriptor& container,
                                                                           const SaveCloseTarget& target) {
    return send("getd", propertySpecifier(name, container), target, std::nullopt, std::nullopt);
}

// Tries the descriptor's text first, then its file URL form. A candidate that parses as a file URL
// wins, next one that starts with "/"; text that is neither is passed over. With encoded set, a
// plain path is percent-decoded, so "/a%20b" gives "/a b", and one that cannot be decoded is kept
// as it stands.
std::optional<std::string> OfficeSaveAutomation::scriptPath(const AEDescriptor& descriptor, bool encoded) {
    std::vector<std::string> candidates;
    if (const auto text = descriptor.stringValue()) candidates.push_back(*text);
    if (const auto url = descriptor.coerce(fourCC("furl")))
        candidates.emplace_back(url->bytes().begin(), url->bytes().end());
    for (const std::string& candidate : candidates) {
        if (const auto url = FileUrl::parse(candidate)) return url->path();
        if (candidate.starts_with('/')) {
            if (!encoded) return candidate;
            return percentDecoded(candidate).value_or(candidate);
        }
    }
    return std::nullopt;
}

// Brings two spellings of one file to the same string. Symbolic links are resolved as far as the
// path exists, so on macOS "/tmp/a.docx" and "/private/tmp/a.docx" compare equal, and NFC makes
// composed and decomposed accents equal. If resolving fails, the standardized path is used.
std::string OfficeSaveAutomation::comparablePath(const std::string& path) {
    const std::string standard = standardizedPath(path);
    std::error_code error;
    const std::filesystem::path resolved = std::filesystem::weakly_canonical(standard, error);
    return nfc(error ? standard : resolved.string());
}

// Whether a path property of `document` names the target's file. Reads that fail move on to the next property,
// unless `passFailures`, when the first failure ends the test and is handed back in `failure`.
bool OfficeSaveAutomation::pathMatches(const AEDescriptor& document, const SaveCloseTarget& target, bool passFailures,
                                       Outcome<void>* failed) {
    // Callers must have checked that target.path is set.
    const std::string wanted = comparablePath(*target.path);
    for (const std::string& name : profile_.pathProperties) {
        const auto value = property(name, document, target);
        if (!value) {
            if (passFailures) {
                *failed = std::unexpected(value.error());
                return false;
            }
            continue;
        }
        // Only this one property has its plain paths percent-decoded; for any other, a "%20" in a
        // file name is kept literally.
        const auto path = scriptPath(*value, name == "2558");
        if (path && comparablePath(*path) == wanted) return true;
    }
    return false;
}

// Collects the open documents that fit the target. When a path is set it alone decides and the
// title is ignored; otherwise a document fits if one of its windows bears exactly the title. An
// empty result is a success, and resolve turns it into a refusal.
OfficeSaveAutomation::Outcome<std::vector<AEDescriptor>> OfficeSaveAutomation::matchingDocuments(
    const SaveCloseTarget& target) {
    if (!hasAbsolutePath(target) && target.title.empty())
        return std::unexpected(failure(SaveCloseFailure::closeFailed));
    const auto reply =
        send("getd", every(profile_.documentClass, AEDescriptor::null()), target, std::nullopt, std::nullopt);
    if (!reply) return std::unexpected(reply.error());
    if (reply->descriptorType() != fourCC("list")) {
        // A reply that is not a list does not prove that nothing is open, so the count decides. A
        // confirmed 0 gives an empty result; any other number, or an unreadable one, fails.
        const auto count = send("cnte", AEDescriptor::null(), target, std::nullopt, profile_.documentClass);
        if (!count) return std::unexpected(count.error());
        const auto number = count->coerce(fourCC("long"));
        if (number && number->int32Value() == 0) return std::vector<AEDescriptor>{};
        const std::string state = "type=" + std::to_string(reply->descriptorType()) +
                                  " countType=" + std::to_string(count->descriptorType()) +
                                  " count=" + std::to_string(count->int32Value().value_or(0));
        // Repeated calls that meet the same state log it once. A list reply clears the stored
        // text, so a later recurrence is logged again.
        if (state != catalogReadState_) {
            catalogReadState_ = state;
            logger_.notice("Document catalog not confirmed: " + state);
        }
        return std::unexpected(failure(SaveCloseFailure::saveFailed));
    }
    catalogReadState_.clear();

    std::vector<AEDescriptor> matches;
    const std::size_t count = reply->numberOfItems();
    // Apple Event lists are indexed from 1 through count.
    for (std::size_t m = 1; m <= count; ++m) {
        const auto item = reply->atIndex(m);
        if (!item) return std::unexpected(failure(SaveCloseFailure::saveFailed));
        // An item that is not an object specifier cannot be queried for properties, so the
        // document is addressed by its place in the list instead.
        const AEDescriptor document =
            item->descriptorType() == fourCC("obj ")
                ? *item
                : element(profile_.documentClass, static_cast<std::int32_t>(m), AEDescriptor::null());
        if (target.path) {
            // A failed path read only means this document does not match, so one without a
            // readable path does not stop the search. In the title branch below, a failed read
            // ends it.
            Outcome<void> unused;
            if (pathMatches(document, target, false, &unused)) matches.push_back(document);
            continue;
        }
        const auto views = windows(document, target);
        if (!views) return std::unexpected(views.error());
        for (const AEDescriptor& window : *views) {
            const auto name = property("pnam", window, target);
            if (!name) return std::unexpected(name.error());
            if (name->stringValue() == target.title) {
                matches.push_back(document);
                // Stops at the first fitting window so that a document is listed once, since
                // resolve counts the entries.
                break;
            }
        }
    }
    return matches;
}

// Returns the windows that show the document. With nestedWindows they are listed inside the
// document and all accepted. Otherwise the application's windows are listed and each one's
// document is compared with the given one: by ID if the profile names such a property, else by
// path, else by name.
OfficeSaveAutomation::Outcome<std::vector<AEDescriptor>> OfficeSaveAutomation::windows(const AEDescriptor& document,
                                                                                       const SaveCloseTarget& target) {
    const AEDescriptor container = profile_.nestedWindows ? document : AEDescriptor::null();
    const auto reply = send("getd", every(profile_.windowClass, container), target, std::nullopt, std::nullopt);
    if (!reply) return std::unexpected(reply.error());
    if (reply->descriptorType() != fourCC("list")) return std::unexpected(failure(SaveCloseFailure::closeFailed));

    std::vector<AEDescriptor> accepted;
    const std::size_t count = reply->numberOfItems();
    for (std::size_t i = 1; i <= count; ++i) {
        const auto item = reply->atIndex(i);
        const AEDescriptor window = item && item->descriptorType() == fourCC("obj ") && !profile_.requireWindowDocument
                                        ? *item
                                        : element(profile_.windowClass, static_cast<std::int32_t>(i), container);
        if (profile_.nestedWindows) {
            accepted.push_back(window);
            continue;
        }
        const auto read = property(profile_.windowDocumentProperty, window, target);
        if (!read || isMissingValue(*read)) {
            // A window without a document is skipped, unless the profile requires one, in which
            // case the whole lookup fails.
            if (profile_.requireWindowDocument) return std::unexpected(failure(SaveCloseFailure::closeFailed));
            continue;
        }
        // When the profile requires a window document, it is addressed through its window, as in
        // "document of window 2"; the value read above then only shows that there is one.
        const AEDescriptor windowDocument =
            profile_.requireWindowDocument ? propertySpecifier(profile_.windowDocumentProperty, window) : *read;

        if (profile_.documentIDProperty) {
            const auto own = property(*profile_.documentIDProperty, document, target);
            if (!own) return std::unexpected(own.error());
            const auto theirs = property(*profile_.documentIDProperty, windowDocument, target);
            if (!theirs) return std::unexpected(theirs.error());
            const auto a = own->stringValue();
            const auto b = theirs->stringValue();
            // An unreadable ID is an error, not a mismatch: leaving the window out could make a
            // document with two windows look as if it had one, and resolve would accept it.
            if (!a || !b) return std::unexpected(failure(SaveCloseFailure::closeFailed));
            if (*a == *b) accepted.push_back(window);
            continue;
        }
        if (target.path) {
            Outcome<void> failed;
            const bool matches = pathMatches(windowDocument, target, true, &failed);
            // pathMatches returns false both for a different path and for a failed read, so the
            // error has to be checked before the result is used.
            if (!failed) return std::unexpected(failed.error());
            if (matches) accepted.push_back(window);
            continue;
        }
        const auto own = property("pnam", document, target);
        if (!own) return std::unexpected(own.error());
        const auto theirs = property("pnam", windowDocument, target);
        if (!theirs) return std::unexpected(theirs.error());
        const auto a = own->stringValue();
        const auto b = theirs->stringValue();
        // Unlike an ID, a name that is not text simply does not match.
        if (a && b && *a == *b) accepted.push_back(window);
    }
    return accepted;
}

// Finds the one document that may be acted on. With saving set, the target's file must already
// exist on disk. No match or two matches are refused, and so is a single document with no window
// or with several, because later events address the document and not one particular window.
OfficeSaveAutomation::Outcome<AEDescriptor> OfficeSaveAutomation::resolve(const SaveCloseTarget& target, bool saving) {
    if (saving) {
        std::error_code error;
        if (!target.path || !std::filesystem::exists(*target.path, error))
            return std::unexpected(failure(SaveCloseFailure::saveFailed));
    }
    const auto documents = matchingDocuments(target);
    if (!documents) return std::unexpected(documents.error());
    if (documents->size() == 1) {
        const auto views = windows(documents->front(), target);
        if (!views) return std::unexpected(views.error());
        if (views->size() == 1) return documents->front();
        logger_.notice("Close refused: document views=" + std::to_string(views->size()));
        return std::unexpected(failure(SaveCloseFailure::saveFailed));
    }
    logger_.notice("Close refused: document matches=" + std::to_string(documents->size()) +
                   " hasPath=" + (target.path ? "true" : "false"));
    return std::unexpected(failure(SaveCloseFailure::saveFailed));
}

// Checks two independent things: that this process may write the file, and, if the profile names a
// read-only property, that the application did not open the document read-only.
OfficeSaveAutomation::Outcome<void> OfficeSaveAutomation::verifyWritable(const AEDescriptor& document,
                                                                         const SaveCloseTarget& target) {
    if (!target.path || ::access(target.path->c_str(), W_OK) != 0)
        return std::unexpected(failure(SaveCloseFailure::saveFailed));
    if (profile_.readOnlyProperty) {
        const auto value = property(*profile_.readOnlyProperty, document, target);
        if (!value) return std::unexpected(value.error());
        const auto flag = value->coerce(fourCC("bool"));
        // Only a definite false passes; a flag that cannot be read is treated as read-only.
        if (!flag || flag->booleanValue() != false) return std::unexpected(failure(SaveCloseFailure::saveFailed));
    }
    return {};
}

// The profile's savedValue sets the meaning of the flag. With savedValue false, the property
// reports unsaved changes, so a flag of true gives "not saved". An unreadable flag is an error, so
// it cannot pass for either answer.
OfficeSaveAutomation::Outcome<bool> OfficeSaveAutomation::isSaved(const AEDescriptor& document,
                                                                  const SaveCloseTarget& target) {
    const auto value = property(profile_.savedProperty, document, target);
    if (!value) return std::unexpected(value.error());
    const auto flag = value->coerce(fourCC("bool"));
    if (!flag || !flag->booleanValue()) return std::unexpected(failure(SaveCloseFailure::saveFailed));
    return *flag->booleanValue() == profile_.savedValue;
}

// Leaves the document open and confirmed as saved. The save event goes out only if there are
// unsaved changes.
OfficeSaveAutomation::Outcome<void> OfficeSaveAutomation::prepare(const SaveCloseTarget& target) {
    const auto document = resolve(target, true);
    if (!document) return std::unexpected(document.error());
    if (const auto writable = verifyWritable(*document, target); !writable) return writable;
    const auto saved = isSaved(*document, target);
    if (!saved) return std::unexpected(saved.error());
    if (!*saved) {
        const auto reply = send("save", *document, target, std::nullopt, std::nullopt);
        if (!reply) return std::unexpected(reply.error());
    }
    // A successful reply to the save is not taken as proof. The document is looked up afresh,
    // since a specifier by position may now point elsewhere, and its saved state is read again.
    const auto again = resolve(target, true);
    if (!again) return std::unexpected(again.error());
    const auto savedNow = isSaved(*again, target);
    if (!savedNow) return std::unexpected(savedNow.error());
    if (!*savedNow) return std::unexpected(failure(SaveCloseFailure::saveFailed));
    return {};
}

// Takes nothing over from prepare: the document is found and tested again, so an edit made in
// between is refused at the saved check. Cancellation is checked once, before the first event.
OfficeSaveAutomation::Outcome<void> OfficeSaveAutomation::close(const SaveCloseTarget& target,
                                                                const CancellationView& cancellation) {
    if (cancellation.isCancelled()) return std::unexpected(SaveCloseError::cancellation());
    const auto document = resolve(target, true);
    if (!document) return std::unexpected(document.error());
    if (const auto writable = verifyWritable(*document, target); !writable) return writable;
    const auto saved = isSaved(*document, target);
    if (!saved) return std::unexpected(saved.error());
    if (!*saved) return std::unexpected(failure(SaveCloseFailure::saveFailed));
    // Passing true asks the application to save if a change arrives after the check above. Success
    // means the event was accepted; whether the document is gone is not checked.
    const auto reply = send("clos", *document, target, true, std::nullopt);
    if (!reply) return std::unexpected(reply.error());
    return {};
}

}  // namespace zorlan
