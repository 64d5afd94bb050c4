#pragma once

#include <QWidget>

#include <array>

#include "Zorlan/Modes/StripWidthControls.hpp"

class QLabel;
class QLineEdit;
class QPushButton;

namespace zorlan::ui {

// The group "Ширина всех окон в ленте" of the strip settings: the selected window's width, the four presets and the
// points field with "Применить". Its widgets are made once; a new snapshot of the strip (`present`) changes their
// texts and states, and replaces the field's text only when the selection changed. Numbers follow the system's locale.
class StripWidthControlsView final : public QWidget {
    Q_OBJECT

public:
    StripWidthControlsView(StripRuntimeControls controls, StripWidthControls::Apply apply, QWidget* parent = nullptr);

    void present(const StripRuntimeControls& controls);
    const StripWidthControls& controls() const { return controls_; }
    QLineEdit* field() const { return field_; }

    // The separators of the system's locale now.
    static StripNumberStyle localeNumberStyle();

private:
    void refresh();

    StripWidthControls controls_;
    QLabel* current_ = nullptr;
    QWidget* presetRow_ = nullptr;
    std::array<QPushButton*, 4> presets_{};
    QWidget* pointsRow_ = nullptr;
    QLineEdit* field_ = nullptr;
    QPushButton* apply_ = nullptr;
    QLabel* footer_ = nullptr;
};

}  // namespace zorlan::ui
