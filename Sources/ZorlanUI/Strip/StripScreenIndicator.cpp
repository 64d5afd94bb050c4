/*
 * Keeps a map from owner to a glow view and the platform window around it. The first enabled show
 * builds and orders the window, later ones restyle the view, and a disabled style or a hide erases
 * the entry, whose destructor closes the window.
 */
#include "ZorlanUI/Strip/StripScreenIndicator.hpp"

#include "MacPlatform/System.hpp"
#include "Zorlan/Modes/StripOverlayGeometry.hpp"
#include "ZorlanFoundation/Localization.hpp"
#include "ZorlanUI/Kit/OwnWindow.hpp"
#include "ZorlanUI/Strip/EdgeGlowView.hpp"

namespace zorlan::ui {

// The window was built over *view, so it is closed and released while the view still exists; the
// view is freed after this body.
StripScreenIndicator::Glow::~Glow() {
    if (window) window->close();
    window.reset();
}

StripScreenIndicator::StripScreenIndicator() = default;

StripScreenIndicator::~StripScreenIndicator() {
    hideAll();
}

void StripScreenIndicator::show(StripOverlayOwner owner, std::uint32_t displayID, const StripGlowStyle& style) {
    if (!style.enabled) {
        hide(owner);
        return;
    }
    // An owner that already has a glow keeps its window: displayID is not looked at here, so
    // moving to another display takes a hide() first.
    if (const auto found = windows_.find(owner); found != windows_.end()) {
        found->second->view->setStyle(style);
        return;
    }
    const mac::ScreenRef screen = screenForDisplay(mac::System::current().screens().screens(), displayID);
    // With the display not found nothing is stored, so a later show() for this owner tries again.
    if (!screen) return;
    auto glow = std::make_unique<Glow>();
    glow->view = std::make_unique<EdgeGlowView>(style);
    glow->view->setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowTransparentForInput |
                               Qt::WindowDoesNotAcceptFocus);
    glow->view->setAttribute(Qt::WA_ShowWithoutActivating);
    mac::OwnWindowStyle windowStyle;
    windowStyle.title = L("Zorlan Лента");
    windowStyle.level = mac::kFloatingWindowLevel;
    windowStyle.collectionBehavior = mac::kWindowCollectionIgnoresCycle | mac::kWindowCollectionFullScreenNone;
    windowStyle.frame = screen->frame;
    windowStyle.accessibilityElement = false;
    windowStyle.activatesOnClick = false;
    windowStyle.ignoresMouseEvents = true;
    glow->window = std::make_unique<OwnWindow>(*glow->view, windowStyle);
    glow->window->setFrame(screen->frame);
    glow->window->orderFrontRegardless();
    windows_.emplace(owner, std::move(glow));
}

// Erasing runs the destructor of Glow, which closes the window; an owner without a glow is a
// no-op.
void StripScreenIndicator::hide(StripOverlayOwner owner) {
    windows_.erase(owner);
}

void StripScreenIndicator::hideAll() {
    windows_.clear();
}

OwnWindow* StripScreenIndicator::window(StripOverlayOwner owner) const {
    const auto found = windows_.find(owner);
    return found == windows_.end() ? nullptr : found->second->window.get();
}

EdgeGlowView* StripScreenIndicator::view(StripOverlayOwner owner) const {
    const auto found = windows_.find(owner);
    return found == windows_.end() ? nullptr : found->second->view.get();
}

}  // namespace zorlan::ui
