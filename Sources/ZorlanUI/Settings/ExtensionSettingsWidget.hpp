#pragma once

#include <QWidget>

#include <functional>
#include <vector>

#include "Zorlan/Automation/ExtensionSettingsView.hpp"
#include "ZorlanFoundation/Signal.hpp"

class QAbstractButton;
class QCheckBox;
class QLabel;
class QVBoxLayout;

namespace zorlan::ui {

class PictureView;

// The extensions section of the settings: a card per extension with its application's icon and its switch, the
// editor bridge's installation error in orange, a note while switching is blocked, and "Готово". It draws again
// whenever the settings publish and whenever `refresh` is called (the switch's enabled state announces nothing).
class ExtensionSettingsWidget final : public QWidget {
    Q_OBJECT

public:
    ExtensionSettingsWidget(ExtensionSettings& settings, std::function<void()> done, QWidget* parent = nullptr);

    void refresh();

    QCheckBox* toggle(ZorlanExtension extension) const;
    PictureView* icon(ZorlanExtension extension) const;
    QLabel* errorText() const { return error_; }
    QLabel* busyNote() const { return busy_; }

private:
    ExtensionSettingsView view_;
    std::vector<QCheckBox*> toggles_;
    std::vector<PictureView*> icons_;
    QLabel* error_ = nullptr;
    QLabel* busy_ = nullptr;
    bool updating_ = false;
    std::vector<Subscription> subscriptions_;
};

}  // namespace zorlan::ui
