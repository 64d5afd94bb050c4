#pragma once

#include "Zorlan/Modes/StripOverlaySeams.hpp"

namespace zorlan::ui {

// The overlays as the program draws them, for the mode coordinator.
class QtStripOverlayFactory final : public StripOverlayFactory {
public:
    std::unique_ptr<StripMinimapSeam> makeMinimap() override;
    std::unique_ptr<StripScreenIndicatorSeam> makeScreenIndicator() override;
    std::unique_ptr<StripFocusDecorationSeam> makeFocusDecoration() override;
    std::unique_ptr<StripTabHeaderSeam> makeTabHeader() override;
};

}  // namespace zorlan::ui
