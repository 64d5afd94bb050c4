/*
 * Has another application open a file through Apple events and finds the window that shows the
 * resulting document. The application is launched first, then a blocking conversation runs on a
 * background thread: one open event, followed by repeated looks that compare the opened document's
 * id with the id of each window's document. Each event passes through one send method, which
 * checks cancellation and a deadline shared by the whole conversation. Failures travel as error
 * values with a domain and a code, and the code decides whether another look is worthwhile;
 * cancellation is thrown instead.
 */
#include "Zorlan/Opening/IWorkOpenReceipt.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "MacPlatform/LaunchServices.hpp"
#include "MacPlatform/System.hpp"
#include "MacPlatform/Workspace.hpp"
#include "ZorlanFoundation/BackgroundExecutor.hpp"
#include "ZorlanFoundation/Logger.hpp"

namespace zorlan {

using mac::AEDescriptor;
using mac::fourCC;

namespace {

constexpr std::int32_t errAECoercionFail = -1700;
constexpr std::int32_t errAENoSuchObject = -1728;

OpeningError openingError(std::int64_t code) {
    return OpeningError{std::string(kOpeningErrorDomain), code};
}

OpeningError osStatus(std::int64_t code) {
    return OpeningError{std::string(kOSStatusErrorDomain), code};
}

// One conversation: the target, the deadline and the last failure logged are shared by all its events.
class Conversation {
public:
    // The deadline is fixed here, before the open event, so the time the application takes to open
    // the file counts against it.
    Conversation(std::int32_t pid, const IWorkOpenReceipt::Dispatch& dispatch, const CancellationView& cancellation,
                 const Clock& clock)
        : pid_(pid),
          dispatch_(dispatch),
          cancellation_(cancellation),
          clock_(clock),
          deadline_(clock.uptime() + IWorkOpenReceipt::conversationLimit) {}

    double deadline() const { return deadline_; }

    // The reply's direct object (the null descriptor when it has none), or the failure.
    std::expected<AEDescriptor, OpeningError> send(std::string_view eventID, const AEDescriptor& direct,
                                                   std::string_view eventClass) {
        // Throwing lets cancellation break out of the window loop in attempt, which treats a
        // returned error as a window to skip.
        if (cancellation_.isCancelled()) throw CancelledError();
        // The deadline stops new events but does not shorten one already sent: an event started at
        // 24 s may still wait for its own 20 s timeout.
        if (!(clock_.uptime() < deadline_)) return std::unexpected(osStatus(mac::errAETimeout));
        // Return id -1 asks for a generated one; transaction 0 is none.
        AEDescriptor event =
            AEDescriptor::appleEvent(IWorkOpenReceipt::code(eventClass), IWorkOpenReceipt::code(eventID), pid_, -1, 0);
        event.setParam(fourCC("----"), direct);
        const auto reply = dispatch_(event);
        // There are two layers of failure: here the event got no reply, below the application
        // answered with an error number.
        if (!reply) return std::unexpected(osStatus(reply.error()));

        // An error number that is not a number reads as 0, as the descriptor's integer value does.
        const auto errn = reply->param(fourCC("errn"));
        const std::int32_t error = errn ? errn->int32Value().value_or(0) : 0;
        if (error == 0) return reply->param(fourCC("----")).value_or(AEDescriptor::null());

        const auto fieldCode = [&](mac::FourCharCode key) -> std::uint32_t {
            const auto field = direct.param(key);
            return field ? field->typeCodeValue().value_or(0) : 0;
        };
        // The wanted class and key are logged as decimal codes, with 0 for a missing field. A
        // document id that is not there yet gives "getd:-1728:1886547824:1229201440", where the
        // last two are "prop" and "ID  ".
        const std::string state = std::string(eventID) + ":" + std::to_string(error) + ":" +
                                  std::to_string(fieldCode(fourCC("want"))) + ":" +
                                  std::to_string(fieldCode(fourCC("seld")));
        // The same failure on every retry would otherwise flood the log.
        if (state != lastLogged_) {
            logger_.notice("Receipt event failed state=" + state);
            lastLogged_ = state;
        }
        return std::unexpected(osStatus(error));
    }

private:
    std::int32_t pid_;
    // These references are borrowed, so the conversation must not outlive the call that made it;
    // readReceipt keeps it as a local.
    const IWorkOpenReceipt::Dispatch& dispatch_;
    const CancellationView& cancellation_;
    const Clock& clock_;
    double deadline_;
    std::string lastLogged_;
    Logger logger_{"com.zorlan.app", "FileOpening"};
};

AEDescriptor property(std::string_view name, const AEDescriptor& container) {
    return IWorkOpenReceipt::specifier("prop", "prop", AEDescriptor::typeCode(IWorkOpenReceipt::code(name)), container);
}

// Every window of the application. Descriptors here keep codes in the order they are written, so the ordinal's
// bytes read back as "all ".
AEDescriptor allWindows() {
    // The null container stands for the application itself, so the question covers its windows at
    // the top level.
    return IWorkOpenReceipt::specifier(
        "cwin", "indx", AEDescriptor::data(fourCC("abso"), AEDescriptor::typeCode(fourCC("all ")).bytes()),
        AEDescriptor::null());
}

// One look for the window whose document has the opened document's id.
IWorkOpenReceipt::Result attempt(Conversation& conversation, const AEDescriptor& document, std::int32_t pid) {
    // The id is asked for again at each look, because an application may not be able to give it
    // right after opening.
    const auto idReply = conversation.send("getd", property("ID  ", document), "core");
    if (!idReply) return std::unexpected(idReply.error());
    const auto documentID = idReply->stringValue();
    if (!documentID) return std::unexpected(openingError(kOpeningNoSingleDocument));

    const auto windows = conversation.send("getd", allWindows(), "core");
    if (!windows) return std::unexpected(windows.error());

    std::vector<std::uint32_t> matches;
    // A reply that is not a list may report no items; counting at least one still gives a single
    // window a chance, and an empty index is skipped below.
    const std::size_t count = std::max<std::size_t>(windows->numberOfItems(), 1);
    for (std::size_t index = 1; index <= count; ++index) {
        const auto window = windows->atIndex(index);
        if (!window) continue;
        // A window the application cannot describe is not the one just opened.
        const auto windowDocument = conversation.send("getd", property("docu", *window), "core");
        // Timeouts land here too: once the deadline passes, the remaining windows fail at once and
        // the result rests on the matches found so far.
        if (!windowDocument) continue;
        const auto windowDocumentID = conversation.send("getd", property("ID  ", *windowDocument), "core");
        if (!windowDocumentID) continue;
        const auto text = windowDocumentID->stringValue();
        if (!text || *text != *documentID) continue;
        const auto windowID = conversation.send("getd", property("ID  ", *window), "core");
        // This window is the one sought, so a failure is reported as it is; skipping it would turn
        // the real cause into "no window".
        if (!windowID) return std::unexpected(windowID.error());
        const auto number = windowID->coerce(fourCC("long"));
        const auto value = number ? number->int32Value() : std::nullopt;
        // Zero and negative ids are dropped here, which keeps the receipt's promise of an id above
        // 0.
        if (value && *value > 0) matches.push_back(static_cast<std::uint32_t>(*value));
    }
    // Two matches are not resolved by taking the first, as nothing tells which window is meant.
    if (matches.size() == 1) return IWorkOpenReceipt{matches.front(), pid};
    return std::unexpected(openingError(matches.empty() ? kOpeningNoWindow : kOpeningSeveralWindows));
}

}  // namespace

std::uint32_t IWorkOpenReceipt::code(std::string_view text) {
    std::uint32_t value = 0;
    // "ab" gives 97 * 256 + 98 = 24930. The unsigned cast keeps bytes above 127 from being
    // subtracted, and with more than four characters the earliest ones are shifted out.
    for (const char byte : text) value = value * 256 + static_cast<unsigned char>(byte);
    return value;
}

AEDescriptor IWorkOpenReceipt::specifier(std::string_view want, std::string_view form, AEDescriptor keyData,
                                         AEDescriptor container) {
    AEDescriptor record = AEDescriptor::record();
    record.setParam(fourCC("want"), AEDescriptor::typeCode(code(want)));
    record.setParam(fourCC("form"), AEDescriptor::enumerated(code(form)));
    record.setParam(fourCC("seld"), std::move(keyData));
    record.setParam(fourCC("from"), std::move(container));
    // The four fields become an object specifier by coercion; if that fails, the plain record is
    // sent in its place.
    return record.coerce(fourCC("obj ")).value_or(record);
}

IWorkOpenReceipt::Dispatch IWorkOpenReceipt::defaultDispatch() {
    return [](const AEDescriptor& event) {
        return mac::System::current().appleEvents().send(event, sendOptions, sendTimeout);
    };
}

IWorkOpenReceipt::Sleeper IWorkOpenReceipt::threadSleeper() {
    return [](double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); };
}

// The domain is tested first, since equal numbers mean different things in each. Timeouts, failed
// launches and several matching windows are final.
bool IWorkOpenReceipt::retryable(const OpeningError& error) {
    if (error.domain == kOSStatusErrorDomain) return error.code == errAECoercionFail || error.code == errAENoSuchObject;
    if (error.domain == kOpeningErrorDomain)
        return error.code == kOpeningNoSingleDocument || error.code == kOpeningNoWindow;
    return false;
}

IWorkOpenReceipt::Result IWorkOpenReceipt::readReceipt(const FileUrl& file, std::int32_t pid, const Dispatch& dispatch,
                                                       const CancellationView& cancellation, const Sleeper& sleep,
                                                       const Clock& clock) {
    Conversation conversation(pid, dispatch, cancellation, clock);
    // The open event is sent once, outside the retry loop; repeating it would ask the application
    // to open the file again.
    const auto opened = conversation.send("odoc", AEDescriptor::fileURL(file.absoluteString()), "aevt");
    if (!opened) return std::unexpected(opened.error());

    AEDescriptor document = *opened;
    // A list holding one document is unwrapped. An empty or longer list ends the call here without
    // a retry, although retryable accepts the same code when it comes from attempt.
    if (opened->descriptorType() == fourCC("list")) {
        const auto first = opened->numberOfItems() == 1 ? opened->atIndex(1) : std::nullopt;
        if (!first) return std::unexpected(openingError(kOpeningNoSingleDocument));
        document = *first;
    }

    // Whichever limit comes first applies: an open reply after 3 s allows retries until 11 s, one
    // after 20 s until 25 s and not 28.
    const double retryUntil = std::min(clock.uptime() + retryLimit, conversation.deadline());
    for (;;) {
        Result result = attempt(conversation, document, pid);
        // The time is checked after a look, so at least one is made, and the error of the last
        // look is what the caller gets.
        if (result || !retryable(result.error()) || !(clock.uptime() < retryUntil)) return result;
        // The pause itself does not watch for cancellation; the next event's check picks it up.
        sleep(retryPause);
    }
}

Task<IWorkOpenReceipt::Result> IWorkOpenReceipt::open(FileUrl file, FileUrl application, Channel channel) {
    struct Launched {
        mac::RunningApplicationRef application;
        std::optional<mac::LaunchError> error;
    };
    auto launch = [path = application.path()](Completion<Launched> done) {
        mac::System::current().launchServices().openApplication(
            path, false, [done](mac::RunningApplicationRef running, std::optional<mac::LaunchError> error) {
                done(Launched{std::move(running), std::move(error)});
            });
    };
    const Launched launched = co_await withCompletion<Launched>(std::move(launch));
    // A running application decides: an error reported along with one is ignored, and with neither
    // the receipt's own launch error is used.
    if (!launched.application) {
        if (launched.error) co_return std::unexpected(OpeningError{launched.error->domain, launched.error->code});
        co_return std::unexpected(openingError(kOpeningLaunchFailed));
    }

    const std::int32_t pid = launched.application->processIdentifier();
    const Clock* clock = &Clock::current();
    // The closure owns the file and the channel because readReceipt takes them by reference while
    // it runs on the other thread.
    auto conversation = [file = std::move(file), pid, clock,
                         channel = std::move(channel)](const CancellationView& cancellation) {
        return readReceipt(file, pid, channel.dispatch, cancellation, channel.sleep, *clock);
    };
    Result result = co_await runInBackground(std::move(conversation));
    co_return result;
}

}  // namespace zorlan
