/*
 * Runs each permission request on the service's serial queue and returns its answer through a
 * task, while the static methods do the blocking work itself.
 */
#include "ZorlanWindowPlatform/Panel/PermissionService.hpp"

#include "MacPlatform/AppleEvents.hpp"
#include "MacPlatform/System.hpp"

namespace zorlan {

Task<bool> PermissionService::requestCapture() {
    // The work ignores its cancellation view, so a request that has started runs on to its answer.
    const bool granted = co_await runOn(queue_, [](const CancellationView&) { return requestCaptureNow(); });
    co_return granted;
}

Task<std::int32_t> PermissionService::requestAutomation(std::string bundleID) {
    // The work is a named local: g++ 12 frees a capturing lambda made inside the awaited expression twice.
    auto work = [bundleID = std::move(bundleID)](const CancellationView&) { return requestAutomationNow(bundleID); };
    const std::int32_t status = co_await runOn(queue_, work);
    co_return status;
}

bool PermissionService::requestCaptureNow() {
    return mac::System::current().screenCapture().requestAccess();
}

std::int32_t PermissionService::requestAutomationNow(const std::string& bundleID) {
    const mac::AEDescriptor target = mac::applicationTarget(bundleID);
    // Stops here so that the system is not asked about an invalid target.
    if (!target.isValid()) return mac::paramErr;
    // The last argument lets the system prompt the user when consent is still undecided.
    return mac::System::current().appleEvents().determinePermissionToAutomate(target, mac::typeWildCard,
                                                                              mac::typeWildCard, true);
}

}  // namespace zorlan
