/*
 * Shows the selected window's width, a row of preset buttons and a points field with its apply
 * button, all driven by a controls object that holds the draft and the decisions. User input goes
 * to that object, and refresh copies its view back into the widgets. The constructor takes the
 * fixed texts from the view once; only the current width, the enabled states, the field's draft
 * and the footer are written again. A new snapshot enters through present, which also renews the
 * number separators.
 */
#include "ZorlanUI/Settings/StripWidthControlsView.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

#include "ZorlanUI/Kit/Colours.hpp"
#include "ZorlanUI/Settings/SettingsViewParts.hpp"

namespace zorlan::ui {

// Separators are passed as UTF-8 strings, not single characters: a group separator may be a
// no-break space, which alone takes two bytes.
StripNumberStyle StripWidthControlsView::localeNumberStyle() {
    const QLocale locale;
    return StripNumberStyle{locale.decimalPoint().toStdString(), locale.groupSeparator().toStdString()};
}

StripWidthControlsView::StripWidthControlsView(StripRuntimeControls controls, StripWidthControls::Apply apply,
                                               QWidget* parent)
    : QWidget(parent), controls_(std::move(controls), std::move(apply), localeNumberStyle()) {
    setObjectName(QStringLiteral("strip-width"));
    const StripWidthControls::View view = controls_.view();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(settingsText(QString::fromStdString(view.title), 13, ColourRole::primary, QFont::Bold));

    current_ = settingsText({}, 10, ColourRole::secondary);
    current_->setObjectName(QStringLiteral("strip-current-width"));
    column->addWidget(current_);

    presetRow_ = new QWidget(this);
    auto* presets = new QHBoxLayout(presetRow_);
    presets->setContentsMargins(0, 0, 0, 0);
    presets->setSpacing(8);
    // Runs over the four button slots, not over the view's list, so the view must supply at least
    // four presets. The index is captured by value and is what the click reports.
    for (std::size_t index = 0; index < presets_.size(); ++index) {
        const auto& preset = view.presets[index];
        auto* button = new QPushButton(QString::fromStdString(preset.title), presetRow_);
        button->setObjectName(QString::fromStdString(preset.identifier));
        button->setAccessibleName(QString::fromStdString(preset.label));
        button->setToolTip(QString::fromStdString(preset.label));
        button->setAutoDefault(false);
        connect(button, &QPushButton::clicked, this, [this, index] { controls_.choosePreset(index); });
        presets->addWidget(button, 0, Qt::AlignVCenter);
        presets_[index] = button;
    }
    presets->addStretch(1);
    column->addWidget(presetRow_);

    pointsRow_ = new QWidget(this);
    auto* points = new QHBoxLayout(pointsRow_);
    points->setContentsMargins(0, 0, 0, 0);
    points->setSpacing(8);
    field_ = new QLineEdit(pointsRow_);
    field_->setObjectName(QStringLiteral("strip-width-points"));
    field_->setPlaceholderText(QString::fromStdString(view.fieldTitle));
    field_->setAccessibleName(QString::fromStdString(view.fieldLabel));
    field_->setFixedWidth(100);
    // textEdited fires for the user's typing but not for setText, so refresh can write the field
    // without coming back here.
    connect(field_, &QLineEdit::textEdited, this, [this](const QString& text) {
        controls_.edit(text.toStdString());
        refresh();
    });
    // Return in the field goes to submit, the button to pressApply; neither refreshes the widgets
    // here, which follow with the next snapshot or edit.
    connect(field_, &QLineEdit::returnPressed, this, [this] { controls_.submit(); });
    points->addWidget(field_, 0, Qt::AlignVCenter);
    points->addWidget(settingsText(QString::fromStdString(view.unit), 12, ColourRole::secondary), 0, Qt::AlignVCenter);
    apply_ = new QPushButton(QString::fromStdString(view.applyTitle), pointsRow_);
    apply_->setObjectName(QStringLiteral("strip-width-apply"));
    apply_->setAutoDefault(false);
    connect(apply_, &QPushButton::clicked, this, [this] { controls_.pressApply(); });
    points->addWidget(apply_, 0, Qt::AlignVCenter);
    points->addStretch(1);
    column->addWidget(pointsRow_);

    footer_ = settingsText({}, 10, ColourRole::secondary, QFont::Normal, true);
    footer_->setObjectName(QStringLiteral("strip-width-footer"));
    column->addWidget(footer_);
    refresh();
}

void StripWidthControlsView::present(const StripRuntimeControls& controls) {
    // Set before the snapshot is taken in, so a locale changed since the last one already counts
    // for this one.
    controls_.setNumberStyle(localeNumberStyle());
    controls_.present(controls);
    refresh();
}

void StripWidthControlsView::refresh() {
    const StripWidthControls::View view = controls_.view();
    current_->setVisible(view.currentWidth.has_value());
    current_->setText(QString::fromStdString(view.currentWidth.value_or(std::string())));
    presetRow_->setEnabled(view.usable);
    pointsRow_->setEnabled(view.usable);
    const QString draft = QString::fromStdString(controls_.draft());
    // Writing only a differing draft keeps the caret: setText moves it to the end, so typing 5
    // after the 6 of 640 would otherwise leave it behind the 0 of 6540.
    if (field_->text() != draft) field_->setText(draft);
    // Has effect only while the row is enabled: Qt keeps a child of a disabled widget disabled,
    // whatever is set on the child itself.
    apply_->setEnabled(view.applyEnabled);
    footer_->setText(QString::fromStdString(view.footer));
}

}  // namespace zorlan::ui
