#pragma once

#include <QWidget>

#include <memory>
#include <vector>

#include "Zorlan/Controls/SettingsModel.hpp"

class QComboBox;
class QVBoxLayout;

namespace zorlan {
class WorkspaceController;
}

namespace zorlan::ui {

class RoundedBox;

// The file-opening section of the settings: for each built-in group that saved folders open, a 38-point row with
// the group's icon, its title and a menu of the applications able to open it ("Как в macOS" first, a stored choice
// that is gone shown disabled as "… · Недоступно"). `refresh` builds the rows again from the panel's state.
class OpeningSettingsView final : public QWidget {
    Q_OBJECT

public:
    explicit OpeningSettingsView(std::shared_ptr<WorkspaceController> controller, QWidget* parent = nullptr);

    void refresh();

    RoundedBox* rowsBox() const { return box_; }
    // The menu of a group's row, by its identifier ("opening-default-word"); null when there is none.
    QComboBox* menu(const QString& identifier) const;
    const SettingsModel::OpeningDefaults& shown() const { return shown_; }

private:
    std::weak_ptr<WorkspaceController> controller_;
    SettingsModel::OpeningDefaults shown_;
    RoundedBox* box_ = nullptr;
    QVBoxLayout* rows_ = nullptr;
};

}  // namespace zorlan::ui
