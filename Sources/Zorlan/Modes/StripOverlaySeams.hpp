#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "Zorlan/Modes/StripDesktopPreferences.hpp"
#include "ZorlanFoundation/Uuid.hpp"
#include "ZorlanModeContracts/WindowToken.hpp"
#include "ZorlanStripRuntime/StripFocusFrame.hpp"
#include "ZorlanStripRuntime/StripMinimap.hpp"
#include "ZorlanStripRuntime/StripRuntimeControls.hpp"

// The strip's on-screen aids as the mode coordinator holds them. The views implement them in ZorlanUI; the
// coordinator only feeds them values and wires their callbacks to its strip runtimes. Main thread only.
namespace zorlan {

// The identity of the strip runtime object an overlay belongs to: one owner has at most one window of each kind.
using StripOverlayOwner = const void*;

// The minimap panel of one strip runtime: shown near the bottom of the strip's display while the strip moves,
// hidden a while after the last activity unless held.
class StripMinimapSeam {
public:
    virtual ~StripMinimapSeam() = default;

    // Shows or updates the panel for this snapshot; one without tiles, or for a display no screen reports, changes
    // nothing.
    virtual void show(const StripMinimap& minimap) = 0;
    virtual void hide(bool animated) = 0;
    // Whether the panel is on screen now (fading out counts until it is gone).
    virtual bool visible() const = 0;

    // While held (the navigation keys are down) or always visible, the panel never hides by itself; changing either
    // re-applies the hide rule at once.
    virtual bool held() const = 0;
    virtual void setHeld(bool held) = 0;
    virtual bool alwaysVisible() const = 0;
    virtual void setAlwaysVisible(bool alwaysVisible) = 0;

    // A tile was clicked: focus its window.
    std::function<void(const WindowToken& token)> onSelect;
    // A tile (or its whole group, when grouped) was dropped on another place; `expected` is the column order the
    // move was made against.
    std::function<void(const Uuid& source, const Uuid& target, const std::vector<Uuid>& expected, bool grouped)> onMove;
    // A scroll over the panel: `ended` ends the strip's scroll gesture; otherwise scroll by `points`, `tracking`
    // telling a trackpad from a wheel.
    std::function<void(double points, bool ended, bool tracking)> onScroll;
    // The panel half of the mode switch (the panel is gone already), and the settings button.
    std::function<void()> onPanelMode;
    std::function<void()> onSettings;
};

// The coloured glow along the edges of every strip desktop's display, one window per owner.
class StripScreenIndicatorSeam {
public:
    virtual ~StripScreenIndicatorSeam() = default;
    // Shows or restyles the owner's glow; a disabled style removes it. An existing glow is never moved.
    virtual void show(StripOverlayOwner owner, std::uint32_t displayID, const StripGlowStyle& style) = 0;
    virtual void hide(StripOverlayOwner owner) = 0;
    virtual void hideAll() = 0;
};

// The ring around the focused window and the dimming behind it, per owner.
class StripFocusDecorationSeam {
public:
    virtual ~StripFocusDecorationSeam() = default;
    // No frame, both effects off or a display no screen reports remove the owner's decoration.
    virtual void update(StripOverlayOwner owner, const std::optional<StripFocusFrame>& frame, bool border,
                        bool dim) = 0;
    virtual void hide(StripOverlayOwner owner) = 0;
    virtual void hideAll() = 0;
};

// The bar of tabs over a tabbed column of one strip runtime.
class StripTabHeaderSeam {
public:
    using Select = std::function<void(const WindowToken& token)>;
    // The dragged window's token first, the token of the tab it was dropped on second.
    using Move = std::function<void(const WindowToken& dragged, const WindowToken& target)>;

    virtual ~StripTabHeaderSeam() = default;
    // Shows, moves, refreshes or hides the bar; an equal header over a visible bar does no window work.
    virtual void update(const std::optional<StripTabHeader>& header, Select select, Move move) = 0;
};

// Makes the overlays: a minimap and a tab header per strip runtime, one screen indicator and one focus decoration
// for the program.
class StripOverlayFactory {
public:
    virtual ~StripOverlayFactory() = default;
    virtual std::unique_ptr<StripMinimapSeam> makeMinimap() = 0;
    virtual std::unique_ptr<StripScreenIndicatorSeam> makeScreenIndicator() = 0;
    virtual std::unique_ptr<StripFocusDecorationSeam> makeFocusDecoration() = 0;
    virtual std::unique_ptr<StripTabHeaderSeam> makeTabHeader() = 0;
};

}  // namespace zorlan
