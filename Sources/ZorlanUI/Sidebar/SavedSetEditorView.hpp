#pragma once

#include <QDialog>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <memory>

#include "Zorlan/SavedSets/SavedSetEditor.hpp"
#include "ZorlanFoundation/Signal.hpp"

class QLabel;
class QLineEdit;
class QPushButton;

namespace zorlan {
class WorkspaceController;
}

namespace zorlan::ui {

// The folder editor sheet: its title, the name field, the hint or the error under it, and "Отмена" beside the
// confirm button. It is made for one editor and never changes it; what the user types lives here. Return in the
// field saves even while the confirm button is off (the repository then says what is wrong); elsewhere it presses
// the confirm button, and does nothing while that is off. Escape cancels.
class SavedSetEditorView final : public QWidget {
    Q_OBJECT
public:
    static constexpr int sheetWidth = 280;
    static constexpr int margin = 16;
    static constexpr int spacing = 10;

    SavedSetEditorView(std::weak_ptr<WorkspaceController> controller, SavedSetEditor editor, QWidget* parent = nullptr);

    const SavedSetEditorSheet& sheet() const { return sheet_; }
    QLineEdit* nameField() const { return field_; }
    // Commits the editor with the name as typed; a refusal stays in the sheet, under the field.
    void save();
    // Closes the sheet without writing anything.
    void cancel();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void edited(const QString& text);
    void refresh();

    std::weak_ptr<WorkspaceController> controller_;
    SavedSetEditorSheet sheet_;
    QLineEdit* field_ = nullptr;
    QLabel* message_ = nullptr;
    QPushButton* confirm_ = nullptr;
};

// Shows the controller's folder editor as a sheet (PanelSheet) on the panel's Qt window: a new editor id gives a
// fresh sheet (its name as the editor has it, no error), none takes the sheet away. Lives as long as its parent.
class SavedSetEditorHost final : public QObject {
    Q_OBJECT
public:
    // `window` is the panel's Qt window; none: the sheets are dialogs of their own.
    SavedSetEditorHost(const std::shared_ptr<WorkspaceController>& controller, QWidget* window);
    ~SavedSetEditorHost() override;

    // The host of the controller's panel, installed on its Qt window (found through QtWindowAccess).
    static SavedSetEditorHost* install(const std::shared_ptr<WorkspaceController>& controller);

    // The sheet shown now; null while there is none.
    QDialog* sheet() const { return sheet_; }
    SavedSetEditorView* view() const;

private:
    void show(const std::optional<SavedSetEditor>& editor);
    void dismiss();

    std::weak_ptr<WorkspaceController> controller_;
    QPointer<QWidget> window_;
    QPointer<QDialog> sheet_;
    std::optional<Uuid> shownID_;
    Subscription subscription_;
};

}  // namespace zorlan::ui
