#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "MacPlatform/AppleEvents.hpp"
#include "ZorlanCore/OfficeDocumentProvider.hpp"
#include "ZorlanCore/SaveCloseBatch.hpp"
#include "ZorlanFoundation/BackgroundExecutor.hpp"
#include "ZorlanFoundation/Cancellation.hpp"
#include "ZorlanFoundation/Logger.hpp"

namespace zorlan {

// Finds, saves and closes one document of one document application through core-suite Apple events, knowing the
// application only through its profile. It refuses to act unless exactly one document matches the card and that
// document has exactly one window.
//
// An actor: every operation runs on its serial queue (`queue()`), one at a time and never on the main thread,
// because a send blocks until the application answers or 20 s pass.
class OfficeSaveAutomation {
public:
    template <typename T>
    using Outcome = std::expected<T, SaveCloseError>;
    using DispatchEvent = std::function<std::expected<mac::AEDescriptor, std::int32_t>(const mac::AEDescriptor&)>;

    static constexpr std::uint32_t sendOptions = mac::kAEWaitReply | mac::kAENeverInteract;  // 19
    static constexpr double sendTimeout = 20;

    // Sends through the platform, waiting for the reply and never letting the application interact.
    static DispatchEvent defaultDispatch();

    explicit OfficeSaveAutomation(OfficeAutomationProfile profile, DispatchEvent dispatchEvent = defaultDispatch());

    SerialQueue& queue() { return queue_; }
    const OfficeAutomationProfile& profile() const { return profile_; }

    // Saves the document when it is not saved, and checks that it is.
    Outcome<void> prepare(const SaveCloseTarget& target);
    // Closes the saved document with "savo" "yes "; fails with the cancellation when `cancellation` is set.
    Outcome<void> close(const SaveCloseTarget& target, const CancellationView& cancellation = {});
    // The one document of the target, with its one window.
    Outcome<mac::AEDescriptor> resolve(const SaveCloseTarget& target, bool saving);
    Outcome<std::vector<mac::AEDescriptor>> matchingDocuments(const SaveCloseTarget& target);
    Outcome<std::vector<mac::AEDescriptor>> windows(const mac::AEDescriptor& document, const SaveCloseTarget& target);
    Outcome<void> verifyWritable(const mac::AEDescriptor& document, const SaveCloseTarget& target);
    Outcome<bool> isSaved(const mac::AEDescriptor& document, const SaveCloseTarget& target);
    Outcome<mac::AEDescriptor> property(const std::string& code, const mac::AEDescriptor& container,
                                        const SaveCloseTarget& target);
    // The reply's direct object (a null descriptor when it has none).
    Outcome<mac::AEDescriptor> send(const std::string& eventID, const mac::AEDescriptor& object,
                                    const SaveCloseTarget& target, std::optional<bool> saving,
                                    const std::optional<std::string>& elementClass);

    static mac::AEDescriptor allElements();
    // The file path a property value names: a file URL's path, or an absolute path (percent-decoded when
    // `encoded`); none otherwise.
    static std::optional<std::string> scriptPath(const mac::AEDescriptor& descriptor, bool encoded);
    static std::uint32_t code(const std::string& text) { return fourCharCode(text); }
    // Standardised, symbolic links resolved, composed (NFC): two paths name the same file when these are equal.
    static std::string comparablePath(const std::string& path);

private:
    mac::AEDescriptor every(const std::string& elementClass, const mac::AEDescriptor& container) const;
    mac::AEDescriptor element(const std::string& elementClass, std::int32_t position,
                              const mac::AEDescriptor& container) const;
    mac::AEDescriptor propertySpecifier(const std::string& code, const mac::AEDescriptor& container) const;
    bool pathMatches(const mac::AEDescriptor& document, const SaveCloseTarget& target, bool passFailures,
                     Outcome<void>* failure);

    Logger logger_{"com.zorlan.app", "SaveClose"};
    OfficeAutomationProfile profile_;
    DispatchEvent dispatchEvent_;
    std::string catalogReadState_;
    SerialQueue queue_;
};

}  // namespace zorlan
