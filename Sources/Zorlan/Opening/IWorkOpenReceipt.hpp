#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <string_view>

#include "MacPlatform/AppleEvents.hpp"
#include "ZorlanFoundation/Cancellation.hpp"
#include "ZorlanFoundation/Clock.hpp"
#include "ZorlanFoundation/FileUrl.hpp"
#include "ZorlanFoundation/Task.hpp"

namespace zorlan {

// A failure of opening a file by Apple events: the receipt's own domain, the OSStatus domain (the Apple Event
// Manager's errors and those an application puts into its reply), or whatever domain a failed launch reported.
struct OpeningError {
    std::string domain;
    std::int64_t code = 0;

    friend bool operator==(const OpeningError&, const OpeningError&) = default;
};

inline constexpr std::string_view kOpeningErrorDomain = "ZorlanOpening";
inline constexpr std::string_view kOSStatusErrorDomain = "NSOSStatusErrorDomain";

// The receipt's own codes.
inline constexpr std::int64_t kOpeningLaunchFailed = 1;      // the application did not start and gave no error
inline constexpr std::int64_t kOpeningNoSingleDocument = 2;  // the open reply names no single document, or it has no id
inline constexpr std::int64_t kOpeningSeveralWindows = 3;    // more than one window shows the document
inline constexpr std::int64_t kOpeningNoWindow = 4;          // no window shows the document

// Opens a file in Numbers or Keynote by talking to the application directly, and names the window that shows the
// document the application just made of it: by the window id the application reports, with the application's
// process. Used for imports (files not in the application's own format), whose document has no path to look for.
struct IWorkOpenReceipt {
    std::uint32_t windowID = 0;  // always greater than 0
    std::int32_t pid = 0;

    friend bool operator==(const IWorkOpenReceipt&, const IWorkOpenReceipt&) = default;

    using Result = std::expected<IWorkOpenReceipt, OpeningError>;
    // Sends one event and returns the reply event, or the OSStatus error of the send.
    using Dispatch = std::function<std::expected<mac::AEDescriptor, std::int32_t>(const mac::AEDescriptor&)>;
    // Blocks the calling thread for the given seconds.
    using Sleeper = std::function<void(double seconds)>;

    // Measured on system uptime: setting the clock must neither cut a conversation short nor stretch it.
    static constexpr double conversationLimit = 25;  // from the first event; no event starts later
    static constexpr double retryLimit = 8;          // after the open event's reply
    static constexpr double retryPause = 0.05;
    static constexpr double sendTimeout = 20;
    static constexpr std::uint32_t sendOptions = mac::kAEWaitReply | mac::kAENeverInteract;

    // How a conversation reaches the application and waits between attempts. By default it sends through the
    // platform, waiting for the reply and never letting the application interact, and sleeps the thread.
    struct Channel {
        Dispatch dispatch;
        Sleeper sleep;
    };
    static Dispatch defaultDispatch();
    static Sleeper threadSleeper();

    // Starts the application at `application` without activating it, then holds the conversation off the main
    // thread. The application stays running, and the file open, whatever the outcome. Cancelling the awaiting task
    // throws CancelledError out of the await and stops the conversation before its next event.
    static Task<Result> open(FileUrl file, FileUrl application,
                             Channel channel = Channel{defaultDispatch(), threadSleeper()});

    // The Apple-event conversation with the application of process `pid`: open the file, then ask for the window
    // whose document has the opened document's id, retrying while the window is not there yet. Blocks; never call
    // it on the main thread. Throws CancelledError when `cancellation` is set before an event.
    static Result readReceipt(const FileUrl& file, std::int32_t pid, const Dispatch& dispatch = defaultDispatch(),
                              const CancellationView& cancellation = {}, const Sleeper& sleep = threadSleeper(),
                              const Clock& clock = Clock::current());

    // The text's bytes folded into an integer, first byte highest: a four-character code for four characters.
    static std::uint32_t code(std::string_view text);
    // An object specifier: `want` class, key form, key data and container.
    static mac::AEDescriptor specifier(std::string_view want, std::string_view form, mac::AEDescriptor keyData,
                                       mac::AEDescriptor container);

    // Whether an attempt ending with this error is worth another: objects not there yet, a reply not readable yet.
    static bool retryable(const OpeningError& error);
};

}  // namespace zorlan
