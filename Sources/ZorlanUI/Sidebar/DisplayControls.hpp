#pragma once

#include <QAbstractButton>

#include <array>

#include <functional>

#include "Zorlan/Controls/DisplayControlsModel.hpp"
#include "ZorlanUI/Sidebar/SidebarRow.hpp"

class QLabel;

namespace zorlan::ui {

// One column button: its symbol in a 22-point square on the button's tint.
class DisplayColumnButtonView final : public QAbstractButton {
    Q_OBJECT

public:
    explicit DisplayColumnButtonView(QWidget* parent = nullptr);
    void setModel(const DisplayColumnButton& model);
    const DisplayColumnButton& model() const { return model_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    DisplayColumnButton model_;
};

// One group: its title beside its three buttons, or above them (stacked).
class DisplayControlGroupView final : public QWidget {
    Q_OBJECT

public:
    DisplayControlGroupView(bool windows, QWidget* parent = nullptr);
    void setModel(const DisplayControlGroup& model);
    void setStacked(bool stacked);
    bool stacked() const { return stacked_; }
    double titleWidth() const;
    QSize sizeHint() const override;
    DisplayColumnButtonView* button(int count) const { return buttons_[std::size_t(count - 1)]; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();

    bool windows_;
    bool stacked_ = false;
    QLabel* title_ = nullptr;
    std::array<DisplayColumnButtonView*, 3> buttons_{};
};

// The framed box of the two groups; it picks the first arrangement that fits its width.
class DisplayControlsRow final : public SidebarRow {
    Q_OBJECT

public:
    // `choose` takes a press of a column button: the window group's or the cards', and its count.
    explicit DisplayControlsRow(std::function<void(bool windows, int count)> choose, QWidget* parent = nullptr);
    void setModel(const DisplayControlsModel& model);

    DisplayControlsModel::Arrangement arrangement() const { return arrangement_; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    DisplayControlsModel::Arrangement arrangementAt(int width) const;
    // Places the groups for `width`; answers the height they take with the padding.
    int arrange(int width, bool place);

    DisplayControlGroupView* windows_ = nullptr;
    DisplayControlGroupView* cards_ = nullptr;
    DisplayControlsModel::Arrangement arrangement_ = DisplayControlsModel::Arrangement::oneLine;
};

}  // namespace zorlan::ui
