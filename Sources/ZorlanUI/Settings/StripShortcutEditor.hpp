#pragma once

#include <QWidget>

#include <memory>
#include <vector>

#include "Zorlan/Modes/StripShortcutEditorModel.hpp"
#include "ZorlanFoundation/Signal.hpp"

class QLabel;
class QPushButton;

namespace zorlan {
class ModeCoordinator;
}

namespace zorlan::ui {

// The shortcut editor under the strip's help: draws the editor model's sheet and hands it the buttons. Recording
// ends when the editor is hidden (the settings closing) or goes.
class StripShortcutEditor final : public QWidget {
    Q_OBJECT
public:
    explicit StripShortcutEditor(std::weak_ptr<ModeCoordinator> coordinator, QWidget* parent = nullptr);
    ~StripShortcutEditor() override;

    StripShortcutEditorModel& model() { return model_; }
    // Draws this sheet; its rows must be the bindable commands in their order, as every sheet of the model is.
    void render(const StripShortcutEditorModel::Sheet& sheet);

protected:
    void hideEvent(QHideEvent* event) override;

private:
    struct RowWidgets {
        QWidget* row = nullptr;
        QLabel* title = nullptr;
        QLabel* chord = nullptr;
        QPushButton* button = nullptr;
    };

    StripShortcutEditorModel model_;
    QLabel* heading_ = nullptr;
    QLabel* hint_ = nullptr;
    std::vector<RowWidgets> rows_;
    QLabel* message_ = nullptr;
    QPushButton* reset_ = nullptr;
    Subscription subscription_;
};

}  // namespace zorlan::ui
