/*
 * Creates a new overlay object on each call and passes its ownership to the caller as the seam
 * type, which keeps the widget classes out of the caller's sight. The minimap, the screen
 * indicator and the tab header open their windows later, when first shown.
 */
#include "ZorlanUI/Strip/StripOverlayFactory.hpp"

#include "ZorlanUI/Strip/StripFocusDecoration.hpp"
#include "ZorlanUI/Strip/StripMinimapOverlay.hpp"
#include "ZorlanUI/Strip/StripScreenIndicator.hpp"
#include "ZorlanUI/Strip/StripTabHeaderController.hpp"

namespace zorlan::ui {

std::unique_ptr<StripMinimapSeam> QtStripOverlayFactory::makeMinimap() {
    return std::make_unique<StripMinimapOverlay>();
}

std::unique_ptr<StripScreenIndicatorSeam> QtStripOverlayFactory::makeScreenIndicator() {
    return std::make_unique<StripScreenIndicator>();
}

std::unique_ptr<StripFocusDecorationSeam> QtStripOverlayFactory::makeFocusDecoration() {
    return std::make_unique<StripFocusDecoration>();
}

std::unique_ptr<StripTabHeaderSeam> QtStripOverlayFactory::makeTabHeader() {
    return std::make_unique<StripTabHeaderController>();
}

}  // namespace zorlan::ui
