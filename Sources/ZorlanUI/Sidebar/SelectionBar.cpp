/*
 * Builds the multi-selection bar once and afterwards only refreshes it from the models it is
 * given. The constructor lays out the count, spinner and clear button above the actions button and
 * wires the callbacks; setModel then shows, hides and fills these widgets. The background is
 * painted by the row itself, beneath its children.
 */
#include "ZorlanUI/Sidebar/SelectionBar.hpp"

#include <QBoxLayout>
#include <QLabel>
#include <QPainter>

#include "ZorlanUI/Cards/SelectionControls.hpp"
#include "ZorlanUI/Kit/Colours.hpp"
#include "ZorlanUI/Settings/SettingsViewParts.hpp"
#include "ZorlanUI/Sidebar/SidebarHeader.hpp"

namespace zorlan::ui {

namespace {

// The mini control size of the platform.
constexpr int selectionSpinnerSide = 12;

}  // namespace

SelectionBarRow::SelectionBarRow(SelectionBarActions actions, bool compact, QWidget* parent) : SidebarRow(parent) {
    setObjectName(QStringLiteral("selection-bar"));
    // The panel's width is the controller's: a row never holds it wider than it is.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // This first model only supplies the measures for the given compactness. The padding is read
    // here and not again in setModel, so a row keeps the insets it was built with.
    model_ = SelectionBarModel::make({.compact = compact});
    const int inset = int(model_.horizontalPadding);
    const int vertical = int(SelectionBarModel::verticalPadding);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(inset, vertical, inset, vertical);
    column->setSpacing(int(SelectionBarModel::rowSpacing));

    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(int(SelectionBarModel::spacing));
    count_ = new QLabel(this);
    count_->setObjectName(QStringLiteral("selection-count"));
    // The system font's digits are all of one width, so the count does not shift the row as it changes.
    count_->setFont(systemFont(SelectionBarModel::countPoints, QFont::Medium));
    QPalette palette = count_->palette();
    palette.setColor(QPalette::WindowText, colour(ColourRole::primary));
    count_->setPalette(palette);
    spinner_ = new BusyIndicator(this, selectionSpinnerSide);
    spinner_->setObjectName(QStringLiteral("selection-progress"));
    spinner_->hide();
    clear_ = new SidebarSymbolButton(SelectionBarModel::clearSymbol, SelectionBarModel::clearSymbolPoints,
                                     SelectionBarModel::clearSide, this);
    clear_->setObjectName(QStringLiteral("selection-clear"));
    // The callback is moved into the handler, which then owns it; an empty one makes the press do
    // nothing. The menu callback is moved out separately below.
    connect(clear_, &QAbstractButton::clicked, this, [clear = std::move(actions.clear)] {
        if (clear) clear();
    });
    row->addWidget(count_, 0, Qt::AlignVCenter);
    row->addWidget(spinner_, 0, Qt::AlignVCenter);
    row->addStretch(1);
    row->addWidget(clear_, 0, Qt::AlignVCenter);
    column->addLayout(row);

    actions_ = new SelectionActionsButton(this);
    actions_->setFixedHeight(int(SelectionBarModel::actionsHeight));
    actions_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    actions_->menu = std::move(actions.menu);
    column->addWidget(actions_);
    // The row stays hidden until setModel brings a model that is present.
    setVisible(false);
}

void SelectionBarRow::setModel(SelectionBarModel model) {
    model_ = std::move(model);
    setVisible(model_.present);
    // An absent model is stored, so model() reports it, but the widgets keep their last contents
    // while hidden. The next present model overwrites them all.
    if (!model_.present) return;
    count_->setText(QString::fromStdString(model_.countText));
    spinner_->setVisible(model_.spinner);
    clear_->setToolTip(QString::fromStdString(model_.clearHelp));
    clear_->setAccessibleName(QString::fromStdString(model_.clearLabel));
    actions_->setEnabled(model_.actionsEnabled);
}

void SelectionBarRow::paintEvent(QPaintEvent*) {
    // The order matters: the divider is translucent and is laid over the tinted background, so
    // filling the background second would tint over it.
    QPainter painter(this);
    painter.fillRect(rect(), colour(Paint::of(ColourRole::accent, SelectionBarModel::backgroundOpacity)));
    // The divider along the top edge.
    painter.fillRect(QRect(0, 0, width(), 1), colour(Paint::of(ColourRole::primary, 0.1)));
}

}  // namespace zorlan::ui
