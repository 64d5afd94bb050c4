/*
 * Routes each of the four save-and-close steps to the driver registered under the target's id and
 * hands that driver's outcome back unchanged. A target without a driver fails with closeFailed
 * before anything is forwarded. The map is const after construction and the steps record nothing
 * here, so this class does not check the order in which they are called.
 */
#include "ZorlanCore/GroupSaveCloseDriver.hpp"

namespace zorlan {

namespace {

SaveCloseError unregistered() {
    return SaveCloseError::of(SaveCloseFailure::closeFailed);
}

}  // namespace

std::shared_ptr<SaveCloseDriver> GroupSaveCloseDriver::driverFor(const SaveCloseTarget& target) const {
    // Unlike operator[], find works on a const map and adds no entry for an unknown id. A null
    // pointer stored under an id comes back as it is, and the steps treat it like a missing entry.
    const auto it = drivers_.find(target.id);
    return it == drivers_.end() ? nullptr : it->second;
}

// Each step keeps its driver alive until the forwarded call has finished.
Task<SaveCloseOutcome<void>> GroupSaveCloseDriver::prepare(SaveCloseTarget target) {
    const std::shared_ptr<SaveCloseDriver> driver = driverFor(target);
    if (!driver) co_return std::unexpected(unregistered());
    SaveCloseOutcome<void> outcome = co_await driver->prepare(target);
    co_return outcome;
}

Task<SaveCloseOutcome<bool>> GroupSaveCloseDriver::closeSaving(SaveCloseTarget target) {
    const std::shared_ptr<SaveCloseDriver> driver = driverFor(target);
    if (!driver) co_return std::unexpected(unregistered());
    SaveCloseOutcome<bool> outcome = co_await driver->closeSaving(target);
    co_return outcome;
}

Task<SaveCloseOutcome<void>> GroupSaveCloseDriver::prepareDiscarding(SaveCloseTarget target) {
    const std::shared_ptr<SaveCloseDriver> driver = driverFor(target);
    if (!driver) co_return std::unexpected(unregistered());
    SaveCloseOutcome<void> outcome = co_await driver->prepareDiscarding(target);
    co_return outcome;
}

Task<SaveCloseOutcome<bool>> GroupSaveCloseDriver::closeDiscarding(SaveCloseTarget target) {
    const std::shared_ptr<SaveCloseDriver> driver = driverFor(target);
    if (!driver) co_return std::unexpected(unregistered());
    SaveCloseOutcome<bool> outcome = co_await driver->closeDiscarding(target);
    co_return outcome;
}

}  // namespace zorlan
