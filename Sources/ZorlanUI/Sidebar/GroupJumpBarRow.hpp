#pragma once

#include <QAbstractButton>
#include <QLabel>

#include <functional>
#include <optional>
#include <vector>

#include "Zorlan/Controls/GroupJumpBar.hpp"
#include "ZorlanUI/Sidebar/SidebarRow.hpp"

class QHBoxLayout;

namespace zorlan::ui {

// One group's jump button: the group's icon and, when titled, its name, on a faint rounded fill.
class GroupJumpButtonView final : public QAbstractButton {
    Q_OBJECT

public:
    GroupJumpButtonView(const GroupJumpButton& model, bool showTitle, QWidget* parent = nullptr);
    const GroupJumpButton& model() const { return model_; }
    bool showsTitle() const { return showTitle_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    GroupJumpButton model_;
    bool showTitle_;
    bool hovered_ = false;
};

// The document count beside the buttons, on a faint capsule.
class GroupJumpSummaryView final : public QLabel {
    Q_OBJECT

public:
    explicit GroupJumpSummaryView(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// What the group jump bar needs of its panel: the jump a button asks for, and the panel's width, which its layout
// follows.
struct GroupJumpBarActions {
    std::function<void(const DocumentGroup& group)> jump;
    std::function<double()> panelWidth;
};

// The group jump bar: a button per group of the shown tab that asks for a jump to that group, as a scrolling row of
// titled buttons or a grid of icons, and the document count. It draws the model it is handed and lays itself out
// again when its groups, its count or the panel's width change.
class GroupJumpBarRow final : public SidebarRow {
    Q_OBJECT

public:
    GroupJumpBarRow(GroupJumpBarActions actions, bool compact, QWidget* parent = nullptr);
    void setModel(GroupJumpBarModel model);

    const GroupJumpLayout& barLayout() const { return layout_; }
    const GroupJumpBarModel& model() const { return model_; }
    std::vector<GroupJumpButtonView*> buttons() const;
    GroupJumpSummaryView* summary() const { return summary_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();

    GroupJumpBarActions actions_;
    bool compact_;
    GroupJumpBarModel model_;
    GroupJumpLayout layout_;
    std::optional<std::pair<GroupJumpLayout, std::vector<GroupJumpButton>>> built_;
    QHBoxLayout* row_ = nullptr;
    QWidget* buttonsArea_ = nullptr;
    GroupJumpSummaryView* summary_ = nullptr;
};

}  // namespace zorlan::ui
