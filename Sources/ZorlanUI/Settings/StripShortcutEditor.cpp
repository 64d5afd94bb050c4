/*
 * Draws an editor model's sheet as a heading, a hint, a row per command, a message and a reset
 * button. The constructor builds the widgets once from the first sheet; after that a change notice
 * of the model fetches a fresh sheet, and render writes it into the same widgets. The buttons
 * touch no widget themselves: they call the model, and its notice brings the result to the screen.
 * Hiding the editor from within the program, or destroying it, stops the model.
 */
#include "ZorlanUI/Settings/StripShortcutEditor.hpp"

#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QVBoxLayout>

#include "ZorlanUI/Kit/Accessibility.hpp"
#include "ZorlanUI/Kit/Colours.hpp"

namespace zorlan::ui {

namespace {

using ShortcutEditorModel = StripShortcutEditorModel;

// Works on a copy of the widget's palette and replaces only WindowText, the role a QLabel draws
// its text with, so the other colours stay as they were.
void shortcutEditorTint(QWidget& widget, const QColor& tint) {
    QPalette palette = widget.palette();
    palette.setColor(QPalette::WindowText, tint);
    widget.setPalette(palette);
}

QLabel* shortcutEditorLabel(double points, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setFont(systemFont(points));
    label->setTextFormat(Qt::PlainText);
    return label;
}

QPushButton* shortcutEditorButton(QWidget* parent) {
    auto* button = new QPushButton(parent);
    button->setFont(systemFont(11));
    // Return in the settings must not press the first editor button.
    button->setAutoDefault(false);
    return button;
}

}  // namespace

StripShortcutEditor::StripShortcutEditor(std::weak_ptr<ModeCoordinator> coordinator, QWidget* parent)
    : QWidget(parent), model_(std::move(coordinator)) {
    setObjectName(QStringLiteral("strip-shortcut-editor"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(int(ShortcutEditorModel::spacing));

    heading_ = shortcutEditorLabel(ShortcutEditorModel::titlePoints, this);
    heading_->setFont(systemFont(ShortcutEditorModel::titlePoints, QFont::DemiBold));
    layout->addWidget(heading_);
    hint_ = shortcutEditorLabel(ShortcutEditorModel::captionPoints, this);
    hint_->setWordWrap(true);
    shortcutEditorTint(*hint_, colour(ColourRole::secondary));
    layout->addWidget(hint_);

    // This one sheet both builds the rows and fills them at the end, so rows_ has the sheet's
    // length and order, which render relies on to pair them by index.
    const auto first = model_.sheet();
    for (const ShortcutEditorModel::Row& each : first.rows) {
        RowWidgets row;
        row.row = new QWidget(this);
        row.row->setObjectName(QString::fromStdString(each.identifier));
        auto* line = new QHBoxLayout(row.row);
        line->setContentsMargins(0, 0, 0, 0);
        row.title = shortcutEditorLabel(ShortcutEditorModel::bodyPoints, row.row);
        row.chord = shortcutEditorLabel(ShortcutEditorModel::bodyPoints, row.row);
        row.button = shortcutEditorButton(row.row);
        row.button->setObjectName(
            QString::fromStdString(ShortcutEditorModel::buttonIdentifierPrefix + each.command.id()));
        line->addWidget(row.title, 0, Qt::AlignVCenter);
        line->addStretch(1);
        line->addWidget(row.chord, 0, Qt::AlignVCenter);
        line->addWidget(row.button, 0, Qt::AlignVCenter);
        // One element for a screen reader: the command and its chord, with the button inside it.
        setAccessibleContainer(*row.row);
        // The row's accessible name already speaks the title and the chord; left visible to a
        // screen reader, the labels would be read a second time.
        for (QLabel* label : {row.title, row.chord}) setAccessibleHidden(*label, true);
        // A copy for the click handler to capture: `each` refers into the local sheet, which is
        // gone once the constructor returns.
        const StripKeyCommand command = each.command;
        connect(row.button, &QPushButton::clicked, this, [this, command] { model_.pressButton(command); });
        layout->addWidget(row.row);
        rows_.push_back(row);
    }

    message_ = shortcutEditorLabel(ShortcutEditorModel::captionPoints, this);
    message_->setObjectName(QString::fromUtf8(ShortcutEditorModel::messageIdentifier));
    message_->setWordWrap(true);
    shortcutEditorTint(*message_, systemColour(SystemColor::orange));
    layout->addWidget(message_);

    reset_ = shortcutEditorButton(this);
    reset_->setObjectName(QString::fromUtf8(ShortcutEditorModel::resetIdentifier));
    connect(reset_, &QPushButton::clicked, this, [this] { model_.resetToDefaults(); });
    layout->addWidget(reset_, 0, Qt::AlignLeft);

    // Asks the model for its sheet at the time of the notice rather than keeping one, so a render
    // always draws the current state.
    subscription_ = model_.changed.connect([this] { render(model_.sheet()); });
    render(first);
}

StripShortcutEditor::~StripShortcutEditor() {
    // The model's last change notice must not reach widgets already being taken down.
    subscription_.reset();
    model_.stop();
}

void StripShortcutEditor::render(const ShortcutEditorModel::Sheet& sheet) {
    heading_->setText(QString::fromStdString(sheet.heading));
    hint_->setText(QString::fromStdString(sheet.hint));
    const QColor primary = colour(ColourRole::primary);
    const QColor secondary = colour(ColourRole::secondary);
    // Rows are paired by position alone, and the loop stops at the shorter list. With 5 widget
    // rows and a sheet of 4, the fifth would keep its old text, so a sheet in another order would
    // put chords beside the wrong buttons.
    for (std::size_t i = 0; i < rows_.size() && i < sheet.rows.size(); ++i) {
        const ShortcutEditorModel::Row& row = sheet.rows[i];
        RowWidgets& widgets = rows_[i];
        widgets.title->setText(QString::fromStdString(row.title));
        widgets.chord->setText(QString::fromStdString(row.chord));
        // A chord that is overridden stands out in the primary colour; the others stay as dim as
        // the hint.
        shortcutEditorTint(*widgets.chord, row.overridden ? primary : secondary);
        widgets.button->setText(QString::fromStdString(row.button));
        widgets.button->setAccessibleName(widgets.button->text());
        widgets.row->setAccessibleName(QString::fromStdString(row.title + ", " + row.chord));
    }
    message_->setText(QString::fromStdString(sheet.message));
    // Hidden when empty, so the layout reserves no line or spacing for it between the last row and
    // the reset button.
    message_->setVisible(!sheet.message.empty());
    reset_->setText(QString::fromStdString(sheet.resetTitle));
    reset_->setAccessibleName(reset_->text());
    reset_->setEnabled(sheet.resetEnabled);
}

void StripShortcutEditor::hideEvent(QHideEvent* event) {
    // A minimised window keeps recording, as the settings stay open; being hidden or closed ends it.
    if (!event->spontaneous()) model_.stop();
    QWidget::hideEvent(event);
}

}  // namespace zorlan::ui
