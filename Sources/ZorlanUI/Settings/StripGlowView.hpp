#pragma once

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <memory>

#include "Zorlan/Modes/StripGlowControls.hpp"
#include "ZorlanFoundation/Signal.hpp"

class QAbstractButton;
class QCheckBox;
class QColorDialog;
class QLabel;
class QPushButton;
class QSlider;

namespace zorlan {
class ModeCoordinator;
}

namespace zorlan::ui {

// The section "Подсветка краёв стола" of the current desktop: the glow on or off, the accent colour or a colour of
// its own in a colour well, brightness and thickness sliders that commit when the drag ends, and the way back to
// the default style. It follows the coordinator's glow style, its local values included.
class StripGlowView final : public QWidget {
    Q_OBJECT

public:
    // Follows the coordinator; changes go to its `setGlow`.
    explicit StripGlowView(std::shared_ptr<ModeCoordinator> coordinator, QWidget* parent = nullptr);
    // Commits through `commit`; shows the default style until `present` gives another.
    explicit StripGlowView(StripGlowControls::Commit commit, QWidget* parent = nullptr);

    // The coordinator's style as published: taken into the local values when it differs from the one shown.
    void present(const StripGlowStyle& style);
    const StripGlowControls& controls() const { return controls_; }

    // What the colour well does with a colour the colour panel reports.
    void pickColour(const QColor& colour);
    // Opens the colour panel (free-standing, without opacity), which reports every colour chosen in it.
    QColorDialog* openColourPanel();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void build();
    void refresh();
    void syncFromCoordinator();

    std::weak_ptr<ModeCoordinator> coordinator_;
    Subscription subscription_;
    StripGlowControls controls_;
    QCheckBox* enabled_ = nullptr;
    QWidget* group_ = nullptr;
    QCheckBox* accent_ = nullptr;
    QPushButton* well_ = nullptr;
    QSlider* opacity_ = nullptr;
    QLabel* opacityText_ = nullptr;
    QSlider* thickness_ = nullptr;
    QLabel* thicknessText_ = nullptr;
    QPushButton* reset_ = nullptr;
    QPointer<QColorDialog> panel_;
};

}  // namespace zorlan::ui
