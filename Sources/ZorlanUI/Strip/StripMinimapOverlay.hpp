#pragma once

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>

#include "MacPlatform/Screens.hpp"
#include "Zorlan/Modes/StripOverlaySeams.hpp"
#include "ZorlanFoundation/MainExecutor.hpp"
#include "ZorlanFoundation/Uuid.hpp"
#include "ZorlanUI/Strip/OverlayFade.hpp"

namespace zorlan::ui {

class MinimapView;
class OwnWindow;

// The minimap panel of one strip runtime: a small dark panel near the bottom of the strip's display, made on the
// first snapshot for that display, faded in, and hidden 0.9 s after the last activity (a snapshot, the end of a
// hover or a drag, letting go of `held`) with a 0.25-s fade, unless held, always visible, hovered or dragged. A
// non-activating panel at the status level, one of the program's own windows. Timing runs on the main executor's
// clock. Main thread only.
class StripMinimapOverlay final : public StripMinimapSeam {
public:
    static constexpr double hideDelay = 0.9;
    static constexpr double fadeInDuration = 0.12;
    static constexpr double fadeOutDuration = 0.25;
    static constexpr double bottomInset = 14;

    StripMinimapOverlay();
    ~StripMinimapOverlay() override;

    void show(const StripMinimap& minimap) override;
    void hide(bool animated) override;
    bool visible() const override;
    bool held() const override { return held_; }
    void setHeld(bool held) override;
    bool alwaysVisible() const override { return alwaysVisible_; }
    void setAlwaysVisible(bool alwaysVisible) override;

    // The panel while it exists (its platform window and its view), for tests and the stand-in.
    OwnWindow* panelWindow() const { return own_.get(); }
    MinimapView* view() const { return view_; }
    QWidget* panel() const { return panel_; }

private:
    class Panel;
    void create(const mac::ScreenRef& screen);
    void scheduleHide();
    void hideDue();
    void finishHide(const Uuid& epoch, QWidget* panel);
    bool keptUp() const;
    void cancelHideTimer();

    QPointer<QWidget> panel_;
    MinimapView* view_ = nullptr;
    std::unique_ptr<OwnWindow> own_;
    std::optional<std::uint32_t> displayID_;
    std::optional<TimerId> hideTimer_;
    bool held_ = false;
    bool hovering_ = false;
    Uuid visibilityEpoch_ = Uuid::random();
    bool alwaysVisible_ = false;
    double hideDeadline_ = 0;
    OverlayFade fade_;
    std::shared_ptr<StripMinimapOverlay*> self_ = std::make_shared<StripMinimapOverlay*>(this);
};

}  // namespace zorlan::ui
