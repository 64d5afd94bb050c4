#pragma once

#include <QWidget>

#include <memory>

#include "Zorlan/Controls/SettingsModel.hpp"

class QAbstractButton;
class QCheckBox;
class QLabel;
class QSlider;
class QVBoxLayout;

namespace zorlan {
class WorkspaceController;
}

namespace zorlan::ui {

class SegmentedControl;

// The general section of the settings: the host's header, the companion link's state with its retry button, the
// card display picker, the jump bar switch, the panel's edge and width (off while documents are being changed, with
// a note saying so) and the footer. Made once; `refresh` shows the panel's state of the moment in place, so a
// slider being dragged is never rebuilt under the pointer.
class GeneralSettingsView final : public QWidget {
    Q_OBJECT

public:
    explicit GeneralSettingsView(std::shared_ptr<WorkspaceController> controller, QWidget* parent = nullptr);

    void refresh();

    QWidget* hostHeader() const { return hostHeader_; }
    QWidget* linkBlock() const { return link_; }
    QLabel* statusTitle() const { return statusTitle_; }
    QLabel* statusDetail() const { return statusDetail_; }
    QAbstractButton* retryButton() const { return retry_; }
    SegmentedControl* cardDisplayPicker() const { return cardDisplay_; }
    QCheckBox* groupNavigation() const { return groupNavigation_; }
    QWidget* edgeBlock() const { return edgeBlock_; }
    SegmentedControl* edgePicker() const { return edge_; }
    QWidget* widthBlock() const { return widthBlock_; }
    QLabel* widthValue() const { return widthValue_; }
    QSlider* widthSlider() const { return slider_; }
    QLabel* busyNote() const { return busyNote_; }

private:
    SettingsModel model() const;
    void showHostHeader();

    std::weak_ptr<WorkspaceController> controller_;
    bool updating_ = false;
    const void* shownBuilder_ = nullptr;

    QVBoxLayout* hostLayout_ = nullptr;
    QWidget* hostHeader_ = nullptr;
    QWidget* hostContent_ = nullptr;
    QWidget* link_ = nullptr;
    QLabel* statusTitle_ = nullptr;
    QLabel* statusDetail_ = nullptr;
    QAbstractButton* retry_ = nullptr;
    SegmentedControl* cardDisplay_ = nullptr;
    QCheckBox* groupNavigation_ = nullptr;
    QWidget* edgeBlock_ = nullptr;
    SegmentedControl* edge_ = nullptr;
    QWidget* widthBlock_ = nullptr;
    QLabel* widthValue_ = nullptr;
    QSlider* slider_ = nullptr;
    QLabel* busyNote_ = nullptr;
};

}  // namespace zorlan::ui
