#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "ZorlanModeContracts/WorkspaceMode.hpp"

namespace zorlan {

class HostViewBuilder;
class ModeCoordinator;
class SettingsWindow;

// The views the mode coordinator shows, made by the view module (this module holds no views). The application hands
// one to the coordinator; without it the coordinator shows nothing of its own. Main thread only.
class ModeViewFactory {
public:
    virtual ~ModeViewFactory() = default;

    // The coordinator's own settings window, not yet shown: 510 × 500 points of content under a title bar, titled
    // "Настройки Zorlan", closable, neither resizable nor minimisable, managed and never full screen, kept when closed.
    // It shows the mode and strip settings over `coordinator` with the account section (`accountSection`) or the help
    // (`helpSection`) chosen, else the general one.
    virtual std::shared_ptr<SettingsWindow> makeSettingsWindow(const std::shared_ptr<ModeCoordinator>& coordinator,
                                                               bool accountSection, bool helpSection) = 0;
    // The mode picker over the coordinator; an empty view once the coordinator is gone.
    virtual std::shared_ptr<const HostViewBuilder> makeModePicker(std::weak_ptr<ModeCoordinator> coordinator) = 0;
    // The two-segment mode switch of a desktop shown in `current` mode; `spaceID` names the desktop a press switches
    // (none: the active one) and is asked at the press. An empty view once the coordinator is gone.
    virtual std::shared_ptr<const HostViewBuilder> makeModeSwitch(
        std::weak_ptr<ModeCoordinator> coordinator, WorkspaceMode current,
        std::function<std::optional<std::uint64_t>()> spaceID) = 0;
};

}  // namespace zorlan
