#pragma once

#include <QWidget>

#include <map>
#include <memory>

#include "Zorlan/Modes/StripOverlaySeams.hpp"
#include "ZorlanFoundation/Signal.hpp"

namespace zorlan::ui {

class OwnWindow;

// The focus ring: a 3-point stroke in the accent colour around the window's bounds inset by half the stroke, with
// rounded corners, redrawn when the appearance changes.
class BorderView final : public QWidget {
    Q_OBJECT
public:
    explicit BorderView(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Subscription appearance_;
};

// The dimming: black at 0.28 over the whole window.
class DimView final : public QWidget {
    Q_OBJECT
public:
    explicit DimView(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// Per owner, a click-through ring window directly above the focused window of another application and a dimming
// window over the display's whole frame directly below it, both at the normal level, so they follow the focused
// window in the window server's order. Every update orders them again. Main thread only.
class StripFocusDecoration final : public StripFocusDecorationSeam {
public:
    StripFocusDecoration();
    ~StripFocusDecoration() override;

    void update(StripOverlayOwner owner, const std::optional<StripFocusFrame>& frame, bool border, bool dim) override;
    void hide(StripOverlayOwner owner) override;
    void hideAll() override;

    // The owner's ring and dimming windows; null while not shown.
    OwnWindow* border(StripOverlayOwner owner) const;
    OwnWindow* dim(StripOverlayOwner owner) const;

private:
    struct Decoration {
        std::unique_ptr<QWidget> view;  // the window itself
        std::unique_ptr<OwnWindow> window;
        ~Decoration();
    };
    struct Pair {
        std::unique_ptr<Decoration> border;
        std::unique_ptr<Decoration> dim;
    };
    static std::unique_ptr<Decoration> make(std::unique_ptr<QWidget> view);

    std::map<StripOverlayOwner, Pair> pairs_;
};

}  // namespace zorlan::ui
