#pragma once

#include "Zorlan/Panel/WorkspaceSeams.hpp"

namespace zorlan {

// The program's own running application, as the platform's workspace lists it.
class OwnApplication final : public PanelApplication {
public:
    // NSApplicationActivateIgnoringOtherApps.
    static constexpr std::uint32_t activateIgnoringOtherApps = 1u << 1;

    bool isHidden() const override;
    void unhide() override;
    void activate() override;
    void hide();
};

}  // namespace zorlan
