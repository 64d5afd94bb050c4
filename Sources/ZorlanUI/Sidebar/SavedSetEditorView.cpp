/*
 * Shows the controller's savedSetEditor value as a sheet and sends the user's answer back to the
 * controller. The host listens to that value: an editor makes a dialog with a view inside, and an
 * empty value takes the dialog away. The view edits its own copy of the sheet state, and refresh
 * redraws the message and the confirm button from it. Cancelling does not close the dialog
 * directly but empties the controller's value, so the closing comes back through the host.
 */
#include "ZorlanUI/Sidebar/SavedSetEditorView.hpp"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QVBoxLayout>

#include "Zorlan/Panel/WorkspaceController.hpp"
#include "ZorlanCore/SavedSetsFile.hpp"
#include "ZorlanUI/Kit/Colours.hpp"
#include "ZorlanUI/Kit/DefaultButton.hpp"
#include "ZorlanUI/Kit/PanelSheet.hpp"
#include "ZorlanUI/Kit/QtWindowAccess.hpp"

namespace zorlan::ui {

namespace {

// The sheet's window: the view inside, on the panel. A close from outside is a cancel.
class SavedSetEditorDialog final : public PanelSheet {
public:
    // Takes ownership of the view, which arrives without a parent. The layout's fixed size
    // constraint keeps the dialog at its size hint, so it follows the view when the message
    // appears or goes.
    SavedSetEditorDialog(QWidget* window, SavedSetEditorView* view) : PanelSheet(window), view_(view) {
        setObjectName(QStringLiteral("saved-set-editor"));
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSizeConstraint(QLayout::SetFixedSize);
        view->setParent(this);
        // Narrows the view only when there is a positive width smaller than its own: with 240
        // available a 280 wide view becomes 240, while 0 or 400 leaves it at 280.
        if (const int available = widthAvailable(); available > 0 && available < view->width())
            view->setFixedWidth(available);
        layout->addWidget(view);
    }
    // Does not call the base reject, so the dialog stays up until the controller's value is
    // emptied and the host dismisses it. Hiding it here would leave the controller with an editor
    // still set.
    void reject() override {
        if (view_) view_->cancel();
    }

private:
    QPointer<SavedSetEditorView> view_;
};

}  // namespace

SavedSetEditorView::SavedSetEditorView(std::weak_ptr<WorkspaceController> controller, SavedSetEditor editor,
                                       QWidget* parent)
    : QWidget(parent), controller_(std::move(controller)), sheet_(std::move(editor)) {
    setObjectName(QStringLiteral("saved-set-editor-view"));
    setFixedWidth(sheetWidth);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(margin, margin, margin, margin);
    layout->setSpacing(spacing);

    auto* title = new QLabel(QString::fromStdString(sheet_.editor.title()), this);
    title->setObjectName(QStringLiteral("saved-set-editor-title"));
    title->setFont(systemFont(14, QFont::DemiBold));
    layout->addWidget(title);

    field_ = new QLineEdit(QString::fromStdString(sheet_.name), this);
    field_->setObjectName(QStringLiteral("saved-set-name"));
    field_->setPlaceholderText(QStringLiteral("Название папки"));
    field_->setAccessibleName(field_->placeholderText());
    field_->setFont(systemFont(12));
    // Connected after the field has its starting text, so that text does not count as an edit. The
    // refresh at the end of the constructor sets the first message and button state instead.
    connect(field_, &QLineEdit::textChanged, this, &SavedSetEditorView::edited);
    field_->installEventFilter(this);
    layout->addWidget(field_);

    message_ = new QLabel(this);
    message_->setObjectName(QStringLiteral("saved-set-message"));
    message_->setFont(systemFont(10));
    message_->setWordWrap(true);
    layout->addWidget(message_);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    auto* cancelButton = new QPushButton(QStringLiteral("Отмена"), this);
    cancelButton->setObjectName(QStringLiteral("saved-set-cancel"));
    confirm_ = new QPushButton(QString::fromStdString(sheet_.editor.confirmTitle()), this);
    confirm_->setObjectName(QStringLiteral("saved-set-confirm"));
    for (QPushButton* button : {cancelButton, confirm_}) {
        button->setFont(systemFont(11));
        button->setAccessibleName(button->text());
        // Return and Escape reach the sheet through keyPressEvent, whichever control has the focus.
        button->setAutoDefault(false);
        buttons->addWidget(button);
    }
    // The sheet's default button, which Return presses; disabled, it is a plain grey button.
    useDefaultButtonLook(*confirm_);
    connect(cancelButton, &QPushButton::clicked, this, &SavedSetEditorView::cancel);
    connect(confirm_, &QPushButton::clicked, this, &SavedSetEditorView::save);
    layout->addLayout(buttons);

    setFocusProxy(field_);
    refresh();
}

void SavedSetEditorView::edited(const QString& text) {
    sheet_.edit(text.toStdString());
    refresh();
}

// Has to run after each change to sheet_, because the label and the button do not follow it by
// themselves. Without a message the label is hidden and takes no room in the layout.
void SavedSetEditorView::refresh() {
    const auto message = sheet_.message();
    message_->setVisible(message.has_value());
    message_->setText(QString::fromStdString(message.value_or("")));
    QPalette palette = message_->palette();
    palette.setColor(QPalette::WindowText,
                     sheet_.showsError() ? systemColour(SystemColor::red) : colour(ColourRole::secondary));
    message_->setPalette(palette);
    confirm_->setEnabled(sheet_.canConfirm());
}

void SavedSetEditorView::save() {
    const auto controller = controller_.lock();
    if (!controller) return;
    // The commit can change savedSetEditor and so make the host dismiss this sheet while save is
    // still running. The guard keeps the lines after the call from touching a view that has been
    // destroyed.
    const QPointer<SavedSetEditorView> alive(this);
    // The name goes as typed: trimming and checking are the repository's.
    const auto committed = controller->commitSavedSetEditor(sheet_.editor, sheet_.name);
    if (committed || !alive) return;
    // Only a refusal reaches this point, and the typed name stays in the field for another try.
    // After a success nothing is done here.
    sheet_.error = failureDescription(committed.error());
    refresh();
}

void SavedSetEditorView::cancel() {
    if (const auto controller = controller_.lock()) controller->savedSetEditor = std::nullopt;
}

bool SavedSetEditorView::eventFilter(QObject* watched, QEvent* event) {
    // Return in the field saves even an empty name, so the repository says what is wrong with it.
    if (watched == field_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            event->accept();
            save();
            // Returning true keeps the key from the line edit and from keyPressEvent, so one press
            // cannot save twice.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void SavedSetEditorView::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // Anywhere else Return presses the default button, which does nothing while it is off.
            event->accept();
            if (confirm_->isEnabled()) save();
            return;
        case Qt::Key_Escape:
            // An accepted key does not travel on to the dialog, where QDialog answers Escape with
            // reject and would cancel a second time.
            event->accept();
            cancel();
            return;
        default:
            QWidget::keyPressEvent(event);
    }
}

// ---- The host ----

SavedSetEditorHost::SavedSetEditorHost(const std::shared_ptr<WorkspaceController>& controller, QWidget* window)
    : QObject(window), controller_(controller), window_(window) {
    setObjectName(QStringLiteral("saved-set-editor-host"));
    subscription_ =
        controller->savedSetEditor.sink([this](const std::optional<SavedSetEditor>& editor) { show(editor); });
}

SavedSetEditorHost::~SavedSetEditorHost() {
    // The subscription goes first because its callback holds a bare pointer to this host, and a
    // signal during the teardown would otherwise call show on it.
    subscription_ = Subscription();
    dismiss();
}

// Needs a controller that is not null. Returns null and installs nothing when the panel is absent
// or gives no Qt window; otherwise the window owns the host as its parent.
SavedSetEditorHost* SavedSetEditorHost::install(const std::shared_ptr<WorkspaceController>& controller) {
    auto* access = dynamic_cast<QtWindowAccess*>(controller->panel.get());
    QWidget* window = access ? access->qtWindow() : nullptr;
    if (!window) return nullptr;
    return new SavedSetEditorHost(controller, window);
}

SavedSetEditorView* SavedSetEditorHost::view() const {
    return sheet_ ? sheet_->findChild<SavedSetEditorView*>() : nullptr;
}

void SavedSetEditorHost::show(const std::optional<SavedSetEditor>& editor) {
    if (!editor) {
        dismiss();
        return;
    }
    // The same editor sent again keeps the open sheet and what has been typed in it. If A is
    // shown, another A changes nothing, while B closes A's sheet and opens a fresh one.
    if (sheet_ && shownID_ == editor->id) return;
    dismiss();
    auto* view = new SavedSetEditorView(controller_, *editor);
    auto* dialog = new SavedSetEditorDialog(window_, view);
    dialog->setWindowTitle(QString::fromStdString(editor->title()));
    sheet_ = dialog;
    // The sheet and its id are recorded before present, so the same editor arriving while the
    // dialog opens is recognised and does not make a second one.
    shownID_ = editor->id;
    dialog->present(view->nameField());
}

void SavedSetEditorHost::dismiss() {
    shownID_.reset();
    if (!sheet_) return;
    QDialog* closing = sheet_;
    // Cleared before hiding, so anything that asks the host meanwhile finds no sheet, and a
    // repeated dismiss returns early.
    sheet_ = nullptr;
    closing->hide();
    // Later: the view may be in the middle of the save that closed it.
    closing->deleteLater();
}

}  // namespace zorlan::ui
