#pragma once

#include <QAbstractButton>
#include <QPointer>

#include <memory>

#include "Zorlan/Controls/HostViewBuilder.hpp"
#include "Zorlan/Controls/SidebarHeaderModel.hpp"
#include "ZorlanUI/Sidebar/SidebarRow.hpp"

class QBoxLayout;
class QLabel;
class QPushButton;

namespace zorlan::ui {

class FinderRow;
class SidebarActionRow;
class TextBlock;

// A plain symbol button of the panel: the symbol in the secondary style in a fixed square, the whole square taking
// clicks, with a faint rounded fill under the pointer while it can be pressed.
class SidebarSymbolButton final : public QAbstractButton {
    Q_OBJECT

public:
    SidebarSymbolButton(const char* symbol, double symbolPoints, double side, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    const char* symbol_;
    double symbolPoints_;
    double side_;
    bool hovered_ = false;
};

// The header: "Zorlan" over the instance's subtitle, the host's mode switch (regular width only) and the settings
// button. It draws the model it is handed; the settings button's press goes to its actions.
class SidebarHeaderRow final : public SidebarRow {
    Q_OBJECT

public:
    explicit SidebarHeaderRow(SidebarHeaderActions actions, QWidget* parent = nullptr);
    void setModel(SidebarHeaderModel model);

    const SidebarHeaderModel& model() const { return model_; }
    QWidget* modeSwitch() const { return modeSwitch_; }

private:
    SidebarHeaderActions actions_;
    SidebarHeaderModel model_;
    QLabel* title_ = nullptr;
    TextBlock* subtitle_ = nullptr;
    QWidget* modeSlot_ = nullptr;
    QPointer<QWidget> modeSwitch_;
    std::shared_ptr<const HostViewBuilder> shownBuilder_;
    SidebarSymbolButton* settings_ = nullptr;
};

// The progress row of a running document operation: a spinner, its text and "Остановить".
class SidebarProgressView final : public QWidget {
    Q_OBJECT

public:
    SidebarProgressView(const SidebarProgressRow& row, QWidget* parent = nullptr);
    void setRow(const SidebarProgressRow& row);
    QPushButton* stopButton() const { return stop_; }
    TextBlock* text() const { return text_; }

private:
    TextBlock* text_ = nullptr;
    QPushButton* stop_ = nullptr;
};

// The action box's content: Finder, a divider and "Собрать все окна", then the progress row of a running operation.
// It draws the model it is handed; its presses go to its actions.
class SidebarActionControls final : public SidebarRow {
    Q_OBJECT

public:
    SidebarActionControls(ActionControlsActions actions, bool compact, QWidget* parent = nullptr);
    void setModel(ActionControlsModel model);
    // Escape stops a collection or a close, as their stop button does.
    bool cancelAction() override;

    const ActionControlsModel& model() const { return model_; }
    SidebarProgressView* progress() const { return progress_; }

private:
    ActionControlsActions actions_;
    ActionControlsModel model_;
    FinderRow* finder_ = nullptr;
    SidebarActionRow* collect_ = nullptr;
    QBoxLayout* layout_ = nullptr;
    QPointer<SidebarProgressView> progress_;
};

}  // namespace zorlan::ui
