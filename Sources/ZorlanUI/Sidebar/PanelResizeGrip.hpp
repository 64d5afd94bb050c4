#pragma once

#include <QWidget>

#include <functional>
#include <optional>

#include "Zorlan/Controls/PanelResizeGripModel.hpp"
#include "ZorlanUI/Kit/Accessibility.hpp"

namespace zorlan::ui {

// The width grip on the panel's inner edge: a 3 × 36 bar, the left-right resize cursor while resizing is allowed, a
// drag of the primary button tracked in screen coordinates that acts on the first click, and an accessible splitter
// stepped by one percentage point. Made only in code.
class PanelResizeGrip final : public QWidget, public AccessibleStepper {
    Q_OBJECT

public:
    explicit PanelResizeGrip(QWidget* parent = nullptr);
    ~PanelResizeGrip() override;

    // Asked when a drag starts (false refuses it), told each new fraction, told the drag has ended.
    std::function<bool()> onBegin;
    std::function<void(double)> onChange;
    std::function<void()> onEnd;
    // The screen x of a point of this view and the width of its screen's visible frame; none when it is on no screen.
    std::function<std::optional<double>(QPoint)> screenX;
    std::function<std::optional<double>()> screenWidth;

    const PanelResizeGripModel& model() const { return model_; }
    void setState(double fraction, PanelEdge edge, bool allowsResize);
    // One percentage point wider or narrower, saved at once; refused (false) while resizing is not allowed.
    bool accessibilityIncrement() override;
    bool accessibilityDecrement() override;

protected:
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void endDrag();
    void refreshAccessibility();

    PanelResizeGripModel model_;
};

}  // namespace zorlan::ui
