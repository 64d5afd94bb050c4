#pragma once

#include <QDialog>

#include <cstdint>
#include <functional>

#include "Zorlan/Panel/WorkspaceSeams.hpp"
#include "ZorlanUI/Kit/PanelSheet.hpp"

class QWidget;

namespace zorlan::ui {

class AlertView;

// The panel's alerts in Qt: a sheet on the panel's window (PanelSheet), found through QtWindowAccess, or an
// application-modal dialog of its own when the panel is not a Qt window. A button (pressed, or answered by its key)
// ends the sheet with 1000 + its index and the text field's text; the completion runs once, on the main thread. A
// sheet whose window goes before it was answered answers closedResponse, on a later turn.
class PanelAlertSheet final : public PanelAlerts {
public:
    using PanelAlerts::beginSheet;
    void beginSheet(WorkspacePanel& panel, PanelAlert alert, std::function<void(PanelAlertAnswer)> completion) override;
    // On the Qt window of the program's own window `windowNumber`; a dialog of its own when no Qt window is that one.
    void beginSheet(std::uint32_t windowNumber, PanelAlert alert,
                    std::function<void(PanelAlertAnswer)> completion) override;

    // Shows `alert` as a sheet on `window` (none: an application-modal dialog), with `content` (owned by the sheet
    // from then on) under the texts, and returns at once with the sheet shown.
    static QDialog* begin(QWidget* window, const PanelAlert& alert, std::function<void(PanelAlertAnswer)> completion,
                          QWidget* content = nullptr);
};

// The sheet's window: the alert view, the keys, and the one answer.
class AlertSheetDialog final : public PanelSheet {
    Q_OBJECT
public:
    AlertSheetDialog(QWidget* window, const PanelAlert& alert, std::function<void(PanelAlertAnswer)> completion,
                     QWidget* content);
    ~AlertSheetDialog() override;

    AlertView& view() const { return *view_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void finish(std::size_t button);

    AlertView* view_ = nullptr;
    std::function<void(PanelAlertAnswer)> completion_;
};

}  // namespace zorlan::ui
