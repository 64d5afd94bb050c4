/*
 * Lays out the fixed texts and an empty box once, then fills the box from a snapshot of the
 * panel's state. `refresh` takes the snapshot into `shown_` and makes one row for each entry; a
 * row's menu remembers only its index there, so the rows and `shown_` have to be replaced
 * together. A pick goes from the menu through that index to the settings model, which stores it.
 * The controller is held weakly and locked at each use, so the view does not keep the panel alive
 * and does nothing once it is gone.
 */
#include "ZorlanUI/Settings/OpeningSettingsView.hpp"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include "Zorlan/Panel/WorkspaceController.hpp"
#include "ZorlanFoundation/Localization.hpp"
#include "ZorlanUI/Kit/CardIcons.hpp"
#include "ZorlanUI/Kit/Colours.hpp"
#include "ZorlanUI/Kit/TextBlock.hpp"
#include "ZorlanUI/Settings/SettingsViewParts.hpp"

namespace zorlan::ui {

namespace {

QString openingText(std::string_view value) {
    return QString::fromStdString(L(value));
}

}  // namespace

OpeningSettingsView::OpeningSettingsView(std::shared_ptr<WorkspaceController> controller, QWidget* parent)
    : QWidget(parent), controller_(controller) {
    setObjectName(QStringLiteral("settings-opening"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(static_cast<int>(SettingsModel::openingSpacing));
    layout->addWidget(
        settingsText(openingText("Приложения по умолчанию"), 13, ColourRole::primary, QFont::DemiBold, false, this));
    layout->addWidget(
        settingsText(openingText("Для файлов в ваших наборах. Выбор программы в меню карточки имеет приоритет."), 11,
                     ColourRole::secondary, QFont::Normal, true, this));
    box_ = new RoundedBox(Paint::of(ColourRole::primary, 0.035), 9, this);
    box_->setObjectName(QStringLiteral("opening-defaults"));
    rows_ = new QVBoxLayout(box_);
    rows_->setContentsMargins(0, 4, 0, 4);
    rows_->setSpacing(0);
    layout->addWidget(box_);
    layout->addWidget(settingsText(
        openingText("Выбор действует только в Zorlan. Для несовместимого формата используется приложение macOS. "
                    "Отметка «Только открытие» означает, что отдельные документы внутри приложения не распознаются. "
                    "Его обычные окна могут отображаться в панели."),
        10, ColourRole::secondary, QFont::Normal, true, this));
    auto* footer = new QHBoxLayout;
    footer->addWidget(settingsText(openingText("Изменения сохраняются сразу."), 10, ColourRole::secondary,
                                   QFont::Normal, false, this));
    footer->addStretch(1);
    // The closure holds a bare `this`, which is sound because the button is a child of this view
    // and goes with it.
    footer->addWidget(doneButton(
        [this] {
            if (const auto panel = controller_.lock()) SettingsModel{*panel}.done();
        },
        this));
    layout->addLayout(footer);
    // Comes last, since it fills `rows_` and sets the state of `box_`, both made above.
    refresh();
}

// Finds the menu by the object name `refresh` gave it, at any depth under the box. The pointer is
// good only until the next `refresh`, which discards the rows.
QComboBox* OpeningSettingsView::menu(const QString& identifier) const {
    return box_->findChild<QComboBox*>(identifier);
}

void OpeningSettingsView::refresh() {
    const auto panel = controller_.lock();
    // Without a panel the rows last shown stay as they are.
    if (!panel) return;
    shown_ = SettingsModel{*panel}.openingDefaults();
    // The layout gives up only its item, while the row widget still belongs to the box, so each is
    // deleted on its own. The widget goes by `deleteLater` because `refresh` may run while one of
    // these menus is still emitting the signal that led here.
    while (QLayoutItem* item = rows_->takeAt(0)) {
        if (QWidget* widget = item->widget()) widget->deleteLater();
        delete item;
    }
    for (std::size_t index = 0; index < shown_.rows.size(); ++index) {
        const SettingsModel::OpeningRow& row = shown_.rows[index];
        auto* line = new QWidget(box_);
        line->setObjectName(QString::fromStdString("opening-row-" + row.group.rawValue()));
        line->setMinimumHeight(static_cast<int>(SettingsModel::OpeningRow::minimumHeight));
        auto* lineLayout = new QHBoxLayout(line);
        const int inset = static_cast<int>(SettingsModel::OpeningRow::inset);
        lineLayout->setContentsMargins(inset, 0, inset, 0);
        lineLayout->setSpacing(static_cast<int>(SettingsModel::OpeningRow::spacing));
        auto* icon = new PictureView(line);
        icon->setSide(static_cast<int>(SettingsModel::OpeningRow::iconSide));
        icon->setIcon(groupIcon(row.group));
        lineLayout->addWidget(icon);
        auto* title =
            settingsText(QString::fromStdString(row.title), 11, ColourRole::primary, QFont::Medium, false, line);
        title->setFixedWidth(static_cast<int>(SettingsModel::OpeningRow::titleWidth));
        lineLayout->addWidget(title);

        auto* combo = new QComboBox(line);
        combo->setObjectName(QString::fromStdString(row.identifier));
        combo->setAccessibleName(QString::fromStdString(row.accessibilityLabel));
        combo->setFont(systemFont(11));
        combo->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        leaveScrollingToPage(*combo);  // a scroll over the menu moves the page, never the stored application
        for (const auto& entry : row.entries) combo->addItem(QString::fromStdString(entry.title));
        // A combo box made without a model of its own uses a standard item model, the one place
        // where single entries can be disabled. Its rows match `row.entries` one to one, as they
        // were just added in that order.
        if (auto* items = qobject_cast<QStandardItemModel*>(combo->model())) {
            for (int each = 0; each < items->rowCount(); ++each)
                items->item(each)->setEnabled(row.entries[static_cast<std::size_t>(each)].enabled);
        }
        // Setting the index in code does not emit `activated`, so showing the stored choice never
        // stores it again.
        combo->setCurrentIndex(static_cast<int>(row.selected));
        // `activated` comes only from the user's pick. The index is looked up in `shown_` at that
        // moment, and the bounds check covers a snapshot that has since become shorter.
        connect(combo, &QComboBox::activated, this, [this, index](int entry) {
            const auto owner = controller_.lock();
            if (!owner || index >= shown_.rows.size()) return;
            // The choice is stored at once; the rows are built again when the store publishes it.
            const SettingsModel::OpeningRow chosen = shown_.rows[index];
            // The row passed is a copy: should storing lead straight back into `refresh`, `shown_`
            // is reassigned and a reference into it would dangle during the call.
            SettingsModel{*owner}.chooseOpeningDefault(chosen, static_cast<std::size_t>(entry));
        });
        // Only the menu stretches; with the icon and title at fixed widths, the menus of all rows
        // start at the same place.
        lineLayout->addWidget(combo, 1);
        rows_->addWidget(line);
    }
    // Qt disables children along with their parent, so this one call covers every menu.
    box_->setEnabled(shown_.enabled);
}

}  // namespace zorlan::ui
