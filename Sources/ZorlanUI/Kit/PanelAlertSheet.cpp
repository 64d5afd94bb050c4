#include "ZorlanUI/Kit/PanelAlertSheet.hpp"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QShowEvent>
#include <QVBoxLayout>

#include "Zorlan/Panel/WorkspacePanel.hpp"
#include "ZorlanUI/Kit/AlertView.hpp"
#include "ZorlanUI/Kit/QtWindowAccess.hpp"

namespace zorlan::ui {

void PanelAlertSheet::beginSheet(WorkspacePanel& panel, PanelAlert alert,
                                 std::function<void(PanelAlertAnswer)> completion) {
    auto* access = dynamic_cast<QtWindowAccess*>(&panel);
    begin(access ? access->qtWindow() : nullptr, alert, std::move(completion));
}

QDialog* PanelAlertSheet::begin(QWidget* window, const PanelAlert& alert,
                                std::function<void(PanelAlertAnswer)> completion, QWidget* content) {
    auto* dialog = new AlertSheetDialog(window, alert, std::move(completion), content);
    if (window)
        dialog->open();
    else
        dialog->show();  // open() would make it window-modal
    return dialog;
}

AlertSheetDialog::AlertSheetDialog(QWidget* window, const PanelAlert& alert,
                                   std::function<void(PanelAlertAnswer)> completion, QWidget* content)
    : QDialog(window, window ? Qt::Sheet | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                             : Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      completion_(std::move(completion)) {
    setObjectName(QStringLiteral("alert-sheet"));
    setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    setWindowTitle(QString::fromStdString(alert.messageText));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    view_ = new AlertView(alert, content, this);
    layout->addWidget(view_);
    connect(view_, &AlertView::answered, this, &AlertSheetDialog::finish);
}

AlertSheetDialog::~AlertSheetDialog() {
    // The window went with the sheet still up: answer on a later turn, outside whatever is tearing the window down.
    if (auto completion = std::move(completion_))
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [completion = std::move(completion)] {
                completion({PanelAlert::closedResponse, {}});
            },
            Qt::QueuedConnection);
}

void AlertSheetDialog::showEvent(QShowEvent* event) {
    // A sheet hangs from the top of its window's content, centred on it.
    if (QWidget* window = parentWidget()) {
        const QRect content = window->geometry();
        adjustSize();
        move(content.center().x() - width() / 2, content.top());
    }
    QDialog::showEvent(event);
    view_->focusFirstResponder();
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
    auto completion = std::move(completion_);
    completion_ = nullptr;
    if (!completion) return;
    const PanelAlertAnswer answer{PanelAlert::firstButtonResponse + static_cast<long>(button),
                                  view_->text().toStdString()};
    hide();
    deleteLater();
    completion(answer);
}

}  // namespace zorlan::ui
