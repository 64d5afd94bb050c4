/*
 * Keeps a login item's status and answers registering and unregistering from it, with scripted
 * failures and call counts to read back. A registration counts itself, spends a scripted failure
 * if one is left, refuses an item that is not found, and then either waits for approval or becomes
 * enabled. The item's methods hold its own mutex for their whole body, and the setters return the
 * object so that calls chain. The Mac creates its item on first use and hands out that same object
 * through both accessors.
 */
#include "MacPlatform/Simulated/SimulatedLoginItems.hpp"

#include "MacPlatform/Simulated/SimulatedMac.hpp"

namespace mac {

LoginItemStatus SimulatedLoginItems::status() {
    std::lock_guard lock(mutex_);
    return status_;
}

bool SimulatedLoginItems::registerMainApp() {
    std::lock_guard lock(mutex_);
    // Counted before the checks, so registerCount() includes refused calls.
    ++registers_;
    if (failingRegistrations_ > 0) {
        // After failRegistrations(2) two calls return false here, and the third goes on to the
        // status checks.
        --failingRegistrations_;
        return false;
    }
    if (status_ == LoginItemStatus::notFound) return false;
    if (requiresApproval_) {
        // The item is recorded, yet the call reports that the user has to allow it first. Whether the system's call
        // fails here is not documented; the simulation takes the stricter answer.
        status_ = LoginItemStatus::requiresApproval;
        return false;
    }
    status_ = LoginItemStatus::enabled;
    return true;
}

bool SimulatedLoginItems::unregisterMainApp() {
    std::lock_guard lock(mutex_);
    ++unregisters_;
    if (failingUnregistrations_ > 0) {
        --failingUnregistrations_;
        return false;
    }
    // An item still waiting for approval passes this check and can be unregistered like an enabled
    // one.
    if (status_ == LoginItemStatus::notRegistered || status_ == LoginItemStatus::notFound) return false;
    status_ = LoginItemStatus::notRegistered;
    return true;
}

void SimulatedLoginItems::openSystemSettingsLoginItems() {
    std::lock_guard lock(mutex_);
    ++settingsOpens_;
}

SimulatedLoginItems& SimulatedLoginItems::setStatus(LoginItemStatus status) {
    std::lock_guard lock(mutex_);
    status_ = status;
    return *this;
}

SimulatedLoginItems& SimulatedLoginItems::setRequiresApproval(bool required) {
    std::lock_guard lock(mutex_);
    requiresApproval_ = required;
    return *this;
}

SimulatedLoginItems& SimulatedLoginItems::failRegistrations(int count) {
    std::lock_guard lock(mutex_);
    failingRegistrations_ = count;
    return *this;
}

SimulatedLoginItems& SimulatedLoginItems::failUnregistrations(int count) {
    std::lock_guard lock(mutex_);
    failingUnregistrations_ = count;
    return *this;
}

std::size_t SimulatedLoginItems::registerCount() const {
    std::lock_guard lock(mutex_);
    return registers_;
}

std::size_t SimulatedLoginItems::unregisterCount() const {
    std::lock_guard lock(mutex_);
    return unregisters_;
}

std::size_t SimulatedLoginItems::settingsOpenCount() const {
    std::lock_guard lock(mutex_);
    return settingsOpens_;
}

LoginItems& SimulatedMac::loginItems() {
    return simulatedLoginItems();
}

SimulatedLoginItems& SimulatedMac::simulatedLoginItems() {
    std::lock_guard lock(mutex_);
    // Created under the Mac's lock, so that two threads asking first get the same object.
    if (!loginItems_) loginItems_ = std::make_shared<SimulatedLoginItems>();
    return *loginItems_;
}

}  // namespace mac
