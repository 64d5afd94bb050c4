#pragma once

#include <functional>

#include "Zorlan/Controls/PermissionCardModel.hpp"
#include "ZorlanUI/Sidebar/SidebarRow.hpp"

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

// What the permission card's controls do: the setup button, the links to the privacy settings and to the help (which
// the side panel keeps open or closed), and the help's two buttons.
struct PermissionCardActions {
    std::function<void()> setUp;
    std::function<void()> openSettings;
    std::function<void()> toggleHelp;
    std::function<void()> showApplication;
    std::function<void()> check;
};

// The card at the top of the card list while the panel lacks a permission its display needs (the list shows it
// exactly then). It keeps no state: it draws the model the side panel hands it.
class PermissionCard final : public SidebarRow {
    Q_OBJECT

public:
    explicit PermissionCard(PermissionCardActions actions, QWidget* parent = nullptr);
    void setModel(PermissionCardModel model);
    const PermissionCardModel& model() const { return model_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    PermissionCardModel model_;
    PermissionStatusView* statuses_[2] = {nullptr, nullptr};
    QLabel* explanation_ = nullptr;
    QWidget* progress_ = nullptr;
    QLabel* progressText_ = nullptr;
    QPushButton* setup_ = nullptr;
    QWidget* help_ = nullptr;
};

}  // namespace zorlan::ui
