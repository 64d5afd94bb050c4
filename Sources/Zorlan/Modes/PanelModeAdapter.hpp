#pragma once

#include <cstdint>
#include <memory>
#include <unordered_set>

namespace zorlan {

class AccountAccess;
class WorkspaceManager;

// The mode coordinator's handle on the panel side: starts or resumes panel management when the panel takes over at
// launch, and tells which desktops the panel instances stand on. Main thread only.
class PanelModeAdapter {
public:
    // `account` may be null (no account is known to the program yet).
    PanelModeAdapter(std::shared_ptr<WorkspaceManager> manager, std::shared_ptr<AccountAccess> account);

    WorkspaceManager& manager() const { return *manager_; }
    const std::shared_ptr<AccountAccess>& account() const { return account_; }

    // Resumes the instances when there are some (their management was suspended), else starts instance 1 on the
    // panel's display.
    void start();

    // The desktops the instances stand on: a minimised panel's remembered desktop, else the one ordinary desktop its
    // window is on. A panel on several desktops, on none or on a full-screen one counts for nothing.
    std::unordered_set<std::uint64_t> homeSpaceIDs() const;

private:
    std::shared_ptr<WorkspaceManager> manager_;
    std::shared_ptr<AccountAccess> account_;
};

}  // namespace zorlan
