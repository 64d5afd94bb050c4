#pragma once

#include <functional>
#include <optional>

#include "Zorlan/Controls/MenuModel.hpp"
#include "Zorlan/Controls/SelectionBarModel.hpp"
#include "ZorlanUI/Sidebar/SidebarRow.hpp"

class QLabel;

namespace zorlan::ui {

class BusyIndicator;
class SelectionActionsButton;
class SidebarSymbolButton;

// What the selection bar's controls do: the clear button, and the menu "Применить ко всем" opens, built afresh on
// every press (none: nothing opens).
struct SelectionBarActions {
    std::function<void()> clear;
    std::function<std::optional<MenuModel>()> menu;
};

// The bar under the card list while cards are multi-selected: the count, a spinner while their files are being
// added to a folder, the clear button and "Применить ко всем". It draws the model it is handed; without a selection
// it is hidden and takes no room.
class SelectionBarRow final : public SidebarRow {
    Q_OBJECT

public:
    SelectionBarRow(SelectionBarActions actions, bool compact, QWidget* parent = nullptr);
    void setModel(SelectionBarModel model);

    const SelectionBarModel& model() const { return model_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    SelectionBarModel model_;
    QLabel* count_ = nullptr;
    BusyIndicator* spinner_ = nullptr;
    SidebarSymbolButton* clear_ = nullptr;
    SelectionActionsButton* actions_ = nullptr;
};

}  // namespace zorlan::ui
