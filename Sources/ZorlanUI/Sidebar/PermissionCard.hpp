#pragma once

#include <memory>

#include "Zorlan/Controls/PermissionCardModel.hpp"
#include "ZorlanUI/Sidebar/SidebarView.hpp"

class QAbstractButton;
class QLabel;
class QPushButton;

namespace zorlan::ui {

class PictureView;

// One permission line of the card: a check mark or an empty circle and the permission's name, with an accessibility
// label that says whether it is granted.
class PermissionStatusView final : public QWidget {
    Q_OBJECT

public:
    explicit PermissionStatusView(QWidget* parent = nullptr);
    void display(const PermissionStatusLine& line);
    const PermissionStatusLine& line() const { return line_; }

private:
    PermissionStatusLine line_;
    PictureView* symbol_ = nullptr;
    QLabel* title_ = nullptr;
};

// The card at the top of the card list while the panel lacks a permission its display needs (the list shows it
// exactly then). It keeps no state: what it shows comes from the panel and the side panel's permissionHelpVisible.
class PermissionCard final : public SidebarRow {
    Q_OBJECT

public:
    PermissionCard(SidebarView& sidebar, QWidget* parent = nullptr);
    void render() override;
    const PermissionCardModel& model() const { return model_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    SidebarView& sidebar_;
    PermissionCardModel model_;
    PermissionStatusView* statuses_[2] = {nullptr, nullptr};
    QLabel* explanation_ = nullptr;
    QWidget* progress_ = nullptr;
    QLabel* progressText_ = nullptr;
    QPushButton* setup_ = nullptr;
    QWidget* help_ = nullptr;
};

}  // namespace zorlan::ui
