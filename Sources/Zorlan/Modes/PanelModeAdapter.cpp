/*
 * Resumes or starts the panel depending on whether the manager already holds controllers, then in
 * both cases asks for the remote workspace, and gathers the controllers' Space ids.
 */
#include "Zorlan/Modes/PanelModeAdapter.hpp"

#include <utility>

#include "Zorlan/Panel/WorkspaceManager.hpp"
#include "ZorlanCore/AccountAccess.hpp"

namespace zorlan {

PanelModeAdapter::PanelModeAdapter(std::shared_ptr<WorkspaceManager> manager, std::shared_ptr<AccountAccess> account)
    : manager_(std::move(manager)), account_(std::move(account)) {}

void PanelModeAdapter::start() {
    if (!manager_->controllers.empty())
        manager_->resumeManagement();
    else
        manager_->start(nullptr, std::nullopt);
    manager_->startRemoteWorkspaceIfEnabled(account_);
}

std::unordered_set<std::uint64_t> PanelModeAdapter::homeSpaceIDs() const {
    std::unordered_set<std::uint64_t> ids;
    for (const auto& [number, instance] : manager_->controllers) {
        // Instances sharing a desktop give one id, and those without a home desktop add none.
        if (const auto space = instance->workspaceSpaceID()) ids.insert(*space);
    }
    return ids;
}

}  // namespace zorlan
