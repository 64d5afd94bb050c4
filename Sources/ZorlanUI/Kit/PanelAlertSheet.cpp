/*
 * Shows an alert as a dialog and delivers its single answer. Both beginSheet overloads turn their
 * target into a Qt window, or null, and hand over to begin, which builds the dialog, presents it
 * and focuses its view. After that a button or key reaches finish through the view's answered
 * signal; finish hides the dialog, schedules its deletion and runs the completion. completion_
 * doubles as the record that an answer is still owed, and finish or the destructor, whichever
 * takes it first, gives that answer.
 */
#include "ZorlanUI/Kit/PanelAlertSheet.hpp"

#include <QCloseEvent>
#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QVBoxLayout>

#include "Zorlan/Panel/WorkspacePanel.hpp"
#include "ZorlanUI/Kit/AlertView.hpp"
#include "ZorlanUI/Kit/InputEventFilter.hpp"
#include "ZorlanUI/Kit/QtWindowAccess.hpp"

namespace zorlan::ui {

namespace {

// The Qt window that is the program's own window `number`; null when none is (any more).
QWidget* ownQtWindow(std::uint32_t number) {
    // 0 is also what toUInt() gives for a widget without the property, so searching for it would
    // match an unrelated window.
    if (number == 0) return nullptr;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->property(ownWindowNumberProperty).toUInt() == number) return window;
    return nullptr;
}

}  // namespace

void PanelAlertSheet::beginSheet(WorkspacePanel& panel, PanelAlert alert,
                                 std::function<void(PanelAlertAnswer)> completion) {
    // A cross-cast: PanelWindow, for one, inherits both interfaces side by side, so neither
    // converts to the other statically.
    auto* access = dynamic_cast<QtWindowAccess*>(&panel);
    begin(access ? access->qtWindow() : nullptr, alert, std::move(completion));
}

void PanelAlertSheet::beginSheet(std::uint32_t windowNumber, PanelAlert alert,
                                 std::function<void(PanelAlertAnswer)> completion) {
    begin(ownQtWindow(windowNumber), alert, std::move(completion));
}

QDialog* PanelAlertSheet::begin(QWidget* window, const PanelAlert& alert,
                                std::function<void(PanelAlertAnswer)> completion, QWidget* content) {
    auto* dialog = new AlertSheetDialog(window, alert, std::move(completion), content);
    dialog->present();
    dialog->view().focusFirstResponder();
    return dialog;
}

AlertSheetDialog::AlertSheetDialog(QWidget* window, const PanelAlert& alert,
                                   std::function<void(PanelAlertAnswer)> completion, QWidget* content)
    : PanelSheet(window), completion_(std::move(completion)) {
    setObjectName(QStringLiteral("alert-sheet"));
    setWindowTitle(QString::fromStdString(alert.messageText));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    view_ = new AlertView(alert, content, this, widthAvailable());
    layout->addWidget(view_);
    connect(view_, &AlertView::answered, this, &AlertSheetDialog::finish);
}

AlertSheetDialog::~AlertSheetDialog() {
    // The window went with the sheet still up: answer on a later turn, outside whatever is tearing the window down.
    if (auto completion = std::move(completion_))
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [completion = std::move(completion)] {
                // The lambda owns the completion and runs on the application object, so it needs
                // nothing of the dialog, which is gone by then.
                completion({PanelAlert::closedResponse, {}});
            },
            Qt::QueuedConnection);
}

void AlertSheetDialog::keyPressEvent(QKeyEvent* event) {
    if (view_->answerKeyPress(*event)) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void AlertSheetDialog::closeEvent(QCloseEvent* event) {
    // A sheet has no close button; a close from outside counts as Escape, and is refused when no button has it.
    event->ignore();
    if (completion_) view_->answerKey(PanelAlert::Key::escape);
}

void AlertSheetDialog::finish(std::size_t button) {
    // Taken out before anything else runs, so a second answer, or the destructor after
    // deleteLater, finds nothing left to call.
    auto completion = std::move(completion_);
    completion_ = nullptr;
    if (!completion) return;
    // The third button has index 2 and answers 1002, as firstButtonResponse is 1000.
    const PanelAlertAnswer answer{PanelAlert::firstButtonResponse + static_cast<long>(button),
                                  view_->text().toStdString()};
    hide();
    deleteLater();
    completion(answer);
}

}  // namespace zorlan::ui
