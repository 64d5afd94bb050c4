/*
 * Turns the steps of a save-and-close batch into operations on the automation's serial queue and,
 * after a close, polls until the document is really gone. The close steps run in two stages: the
 * event goes out through onActor, then confirmClosed compares fresh window readings and the
 * application's document list with the target. Those steps are static coroutines that hold the
 * driver through a shared_ptr, so the service must itself be owned by one before they are called.
 */
#include "Zorlan/Automation/OfficeSaveCloseService.hpp"

#include <functional>

#include "ZorlanSpaces/DesktopShim.hpp"

namespace zorlan {

// The work owns a copy of the automation's shared_ptr, so the automation stays alive while the
// operation waits its turn on the queue, even if the driver is gone.
template <typename T, typename Operation>
Task<SaveCloseOutcome<T>> OfficeSaveCloseService::onActor(std::shared_ptr<OfficeSaveAutomation> automation,
                                                          Operation operation) {
    // The work is a named local: g++ 12 frees a capturing lambda made inside the awaited expression twice.
    std::function<SaveCloseOutcome<T>(const CancellationView&)> work =
        [automation, operation](const CancellationView& cancellation) { return operation(*automation, cancellation); };
    try {
        SaveCloseOutcome<T> outcome = co_await runOn(automation->queue(), work);
        co_return outcome;
    } catch (const CancelledError&) {
        // Cancellation of the wait arrives as an exception and leaves as an ordinary error, so the
        // callers here need to check nothing but the outcome.
        co_return std::unexpected(SaveCloseError::cancellation());
    }
}

Task<SaveCloseOutcome<void>> OfficeSaveCloseService::prepare(SaveCloseTarget target) {
    return onActor<void>(automation_, [target](OfficeSaveAutomation& automation, const CancellationView&) {
        return automation.prepare(target);
    });
}

Task<SaveCloseOutcome<bool>> OfficeSaveCloseService::closeSaving(SaveCloseTarget target) {
    // shared_from_this throws std::bad_weak_ptr when no shared_ptr owns the service.
    return closeSaving(shared_from_this(), std::move(target));
}

Task<SaveCloseOutcome<bool>> OfficeSaveCloseService::closeSaving(std::shared_ptr<OfficeSaveCloseService> self,
                                                                 SaveCloseTarget target) {
    // Steps are made before they are awaited: g++ 12 destroys a capturing lambda inside an awaited expression twice.
    Task<SaveCloseOutcome<void>> close = onActor<void>(
        self->automation_, [target](OfficeSaveAutomation& automation, const CancellationView& cancellation) {
            return automation.close(target, cancellation);
        });
    const SaveCloseOutcome<void> closed = co_await std::move(close);
    // A failed close ends here as an error; false is left to mean that the close went through but
    // was not confirmed.
    if (!closed) co_return std::unexpected(closed.error());
    Task<SaveCloseOutcome<bool>> confirmation = confirmClosed(self, target);
    SaveCloseOutcome<bool> confirmed = co_await std::move(confirmation);
    co_return confirmed;
}

Task<SaveCloseOutcome<void>> OfficeSaveCloseService::prepareDiscarding(SaveCloseTarget target) {
    return onActor<void>(
        automation_,
        [target](OfficeSaveAutomation& automation, const CancellationView&) -> OfficeSaveAutomation::Outcome<void> {
            // Only the lookup matters: it fails unless one document with one window matches. The
            // descriptor is dropped and closeDiscarding resolves again, because the documents may
            // change between the two steps.
            const auto document = automation.resolve(target, false);
            if (!document) return std::unexpected(document.error());
            return {};
        });
}

Task<SaveCloseOutcome<bool>> OfficeSaveCloseService::closeDiscarding(SaveCloseTarget target) {
    return closeDiscarding(shared_from_this(), std::move(target));
}

Task<SaveCloseOutcome<bool>> OfficeSaveCloseService::closeDiscarding(std::shared_ptr<OfficeSaveCloseService> self,
                                                                     SaveCloseTarget target) {
    // The operation below ignores its cancellation view, so a batch that is already cancelled has
    // to stop here, before the close is queued.
    if (isCancelled()) co_return std::unexpected(SaveCloseError::cancellation());
    Task<SaveCloseOutcome<void>> close = onActor<void>(
        self->automation_,
        [target](OfficeSaveAutomation& automation, const CancellationView&) -> OfficeSaveAutomation::Outcome<void> {
            const auto document = automation.resolve(target, false);
            if (!document) return std::unexpected(document.error());
            const auto reply = automation.send("clos", *document, target, false, std::nullopt);
            if (!reply) return std::unexpected(reply.error());
            return {};
        });
    const SaveCloseOutcome<void> closed = co_await std::move(close);
    if (!closed) co_return std::unexpected(closed.error());
    Task<SaveCloseOutcome<bool>> confirmation = confirmClosed(self, target);
    SaveCloseOutcome<bool> confirmed = co_await std::move(confirmation);
    co_return confirmed;
}

Task<SaveCloseOutcome<bool>> OfficeSaveCloseService::confirmClosed(SaveCloseTarget target) {
    return confirmClosed(shared_from_this(), std::move(target));
}

Task<SaveCloseOutcome<bool>> OfficeSaveCloseService::confirmClosed(std::shared_ptr<OfficeSaveCloseService> self,
                                                                   SaveCloseTarget target) {
    // The pauses alone add up to 50 × 0.1 s = 5 s; the window readings and Apple events come on
    // top of that.
    for (int check = 0; check < confirmationChecks; ++check) {
        // A cancelled batch must not sit through the remaining checks (each may cost an Apple-event round).
        if (isCancelled()) co_return false;
        const std::vector<AXWindowRecord> records = self->office_.records({self->kind_});
        // A window missing from an incomplete reading may simply not have been read, so such a
        // reading counts as still open.
        bool stillOpen = !self->office_.snapshotComplete();
        for (const AXWindowRecord& record : records) {
            if (stillOpen) break;
            if (record.pid != target.pid) continue;
            const std::uint32_t number = VRNAXWindowID(record.element);
            // Number 0 never matches, even against a target whose own number is 0. With windowID
            // 412, records numbered 0 and 398 leave this false and 412 makes it true, which ends
            // the loop.
            stillOpen = number != 0 && number == target.windowID;
        }
        if (!stillOpen) {
            Task<SaveCloseOutcome<std::vector<mac::AEDescriptor>>> listing = onActor<std::vector<mac::AEDescriptor>>(
                self->automation_, [target](OfficeSaveAutomation& automation, const CancellationView&) {
                    return automation.matchingDocuments(target);
                });
            const SaveCloseOutcome<std::vector<mac::AEDescriptor>> documents = co_await std::move(listing);
            if (isCancelled()) co_return false;
            // Other listing errors fall through to the pause and another check; a failed listing
            // is not taken for an empty one.
            if (!documents && documents.error().is(SaveCloseFailure::permissionRequired))
                co_return std::unexpected(documents.error());
            if (documents && documents->empty()) co_return true;
        }
        const bool slept = co_await sleepFor(confirmationPause);
        if (!slept) co_return false;
    }
    self->logger_.notice("Closure confirmation timed out for provider=" + std::string(toString(self->kind_)));
    co_return false;
}

}  // namespace zorlan
