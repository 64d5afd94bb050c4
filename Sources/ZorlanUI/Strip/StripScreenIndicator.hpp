#pragma once

#include <map>
#include <memory>

#include "Zorlan/Modes/StripOverlaySeams.hpp"

namespace zorlan::ui {

class EdgeGlowView;
class OwnWindow;

// One click-through glow window per owner over the whole frame of its display (menu bar included), at the floating
// level, on the desktop that was active when it was shown. Restyling keeps the window where it is. Main thread only.
class StripScreenIndicator final : public StripScreenIndicatorSeam {
public:
    StripScreenIndicator();
    ~StripScreenIndicator() override;

    void show(StripOverlayOwner owner, std::uint32_t displayID, const StripGlowStyle& style) override;
    void hide(StripOverlayOwner owner) override;
    void hideAll() override;

    // The owner's glow: its platform window and its view; null without one.
    OwnWindow* window(StripOverlayOwner owner) const;
    EdgeGlowView* view(StripOverlayOwner owner) const;

private:
    struct Glow {
        std::unique_ptr<EdgeGlowView> view;  // the window itself
        std::unique_ptr<OwnWindow> window;
        ~Glow();
    };
    std::map<StripOverlayOwner, std::unique_ptr<Glow>> windows_;
};

}  // namespace zorlan::ui
