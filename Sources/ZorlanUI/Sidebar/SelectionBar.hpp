#pragma once

#include "Zorlan/Controls/SelectionBarModel.hpp"
#include "ZorlanUI/Sidebar/SidebarView.hpp"

class QLabel;

namespace zorlan::ui {

class BusyIndicator;
class SelectionActionsButton;
class SidebarSymbolButton;

// The bar under the card list while cards are multi-selected: the count, a spinner while their files are being
// added to a folder, the clear button and "Применить ко всем". Without a selection it is hidden and takes no room.
class SelectionBarRow final : public SidebarRow {
    Q_OBJECT

public:
    SelectionBarRow(SidebarView& sidebar, bool compact);
    void render() override;

    const SelectionBarModel& model() const { return model_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    SidebarView& sidebar_;
    bool compact_;
    SelectionBarModel model_;
    QLabel* count_ = nullptr;
    BusyIndicator* spinner_ = nullptr;
    SidebarSymbolButton* clear_ = nullptr;
    SelectionActionsButton* actions_ = nullptr;
};

}  // namespace zorlan::ui
