#pragma once

#include <cstddef>
#include <mutex>

#include "MacPlatform/LoginItems.hpp"

namespace mac {

// The main application's login item on the simulated Mac, as strict as the system's service: it starts not
// registered; registering enables it, or leaves it waiting for approval and fails while the user's approval is
// required; unregistering an item that is not registered fails; a scripted failure refuses the next calls and
// changes nothing. Opening the login-items settings is counted. Any thread.
class SimulatedLoginItems final : public LoginItems {
public:
    LoginItemStatus status() override;
    bool registerMainApp() override;
    bool unregisterMainApp() override;
    void openSystemSettingsLoginItems() override;

    // Sets the status as the user's own changes in the system settings would.
    SimulatedLoginItems& setStatus(LoginItemStatus status);
    // Registering asks for the user's approval (the system's policy for this application).
    SimulatedLoginItems& setRequiresApproval(bool required);
    // The next `count` register (or unregister) calls fail and change nothing.
    SimulatedLoginItems& failRegistrations(int count);
    SimulatedLoginItems& failUnregistrations(int count);

    std::size_t registerCount() const;
    std::size_t unregisterCount() const;
    std::size_t settingsOpenCount() const;

private:
    mutable std::mutex mutex_;
    LoginItemStatus status_ = LoginItemStatus::notRegistered;
    bool requiresApproval_ = false;
    int failingRegistrations_ = 0;
    int failingUnregistrations_ = 0;
    std::size_t registers_ = 0;
    std::size_t unregisters_ = 0;
    std::size_t settingsOpens_ = 0;
};

}  // namespace mac
