#pragma once

#include <QAbstractButton>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "Zorlan/Modes/ModePicker.hpp"
#include "ZorlanUI/Kit/HostWidgetBuilder.hpp"
#include "ZorlanUI/Kit/TurnRedraw.hpp"

class QCheckBox;
class QLabel;

namespace zorlan {
class ModeCoordinator;
}

namespace zorlan::ui {

class SegmentedControl;

// What the picker and the switch share: the target their presses go to and the facts they show. Made over a
// coordinator, it follows it and hands its facts to `present` once per turn after a change; made over facts, it shows
// those until the view presents others.
class ModePickerSource {
public:
    using Present = std::function<void(const ModePicker::Facts&)>;

    ModePickerSource(const std::shared_ptr<ModeCoordinator>& coordinator, Present present);
    ModePickerSource(ModePicker::Target target, const ModePicker::Facts& facts);

    const ModePicker::Target& target() const { return target_; }
    const ModePicker::Facts& facts() const { return facts_; }
    // The view shows `facts` now.
    void shown(const ModePicker::Facts& facts);

private:
    std::weak_ptr<ModeCoordinator> coordinator_;
    ModePicker::Target target_;
    ModePicker::Facts facts_;
    Present present_;
    TurnRedraw redraw_;
};

// The mode header of the settings: "Режим работы", the segmented choice of the active desktop's mode (disabled while
// a switch runs), its description, the launch-at-login toggle and, only while there is one, the coordinator's
// notice. A choice switches on the next turn; the picker keeps the old mode until the coordinator publishes the new.
class ModePickerView final : public QWidget {
    Q_OBJECT

public:
    // Follows the coordinator and sends to it.
    explicit ModePickerView(const std::shared_ptr<ModeCoordinator>& coordinator, QWidget* parent = nullptr);
    // Sends to `target`; shows `facts` until `present` gives others.
    ModePickerView(ModePicker::Target target, const ModePicker::Facts& facts, QWidget* parent = nullptr);

    void present(const ModePicker::Facts& facts);
    SegmentedControl* picker() const { return picker_; }

private:
    void build();

    ModePickerSource source_;
    SegmentedControl* picker_ = nullptr;
    QLabel* description_ = nullptr;
    QCheckBox* launch_ = nullptr;
    QWidget* notice_ = nullptr;
    QLabel* noticeText_ = nullptr;
};

// One segment of the mode switch: the symbol alone, white on an accent capsule when selected, secondary on clear
// otherwise.
class ModeSwitchSegment final : public QAbstractButton {
    Q_OBJECT

public:
    explicit ModeSwitchSegment(QWidget* parent = nullptr);
    void present(const ModePicker::Segment& segment);
    const ModePicker::Segment& segment() const { return segment_; }
    QSize sizeHint() const override { return {22, 18}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ModePicker::Segment segment_;
};

// The panel header's compact switch: the strip segment and the panel segment in a faint capsule, disabled while a
// switch runs or the program quits. Pressing the other segment switches the desktop `spaceID` names at the press.
class ModeSwitchControl final : public QWidget {
    Q_OBJECT

public:
    using SpaceID = std::function<std::optional<std::uint64_t>()>;

    ModeSwitchControl(const std::shared_ptr<ModeCoordinator>& coordinator, WorkspaceMode current, SpaceID spaceID,
                      QWidget* parent = nullptr);
    ModeSwitchControl(ModePicker::Target target, const ModePicker::Facts& facts, WorkspaceMode current, SpaceID spaceID,
                      QWidget* parent = nullptr);

    void present(const ModePicker::Facts& facts);
    ModeSwitchSegment* segment(WorkspaceMode mode) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void build();

    ModePickerSource source_;
    WorkspaceMode current_;
    SpaceID spaceID_;
    std::array<ModeSwitchSegment*, 2> segments_{};
};

// The builders the coordinator hands to each panel: a new picker or switch per widget asked for; an empty widget
// once the coordinator is gone.
class ModePickerBuilder final : public HostWidgetBuilder {
public:
    explicit ModePickerBuilder(std::weak_ptr<ModeCoordinator> coordinator) : coordinator_(std::move(coordinator)) {}
    QWidget* makeWidget(QWidget* parent) const override;

private:
    std::weak_ptr<ModeCoordinator> coordinator_;
};

class ModeSwitchBuilder final : public HostWidgetBuilder {
public:
    ModeSwitchBuilder(std::weak_ptr<ModeCoordinator> coordinator, WorkspaceMode current,
                      ModeSwitchControl::SpaceID spaceID)
        : coordinator_(std::move(coordinator)), current_(current), spaceID_(std::move(spaceID)) {}
    QWidget* makeWidget(QWidget* parent) const override;

private:
    std::weak_ptr<ModeCoordinator> coordinator_;
    WorkspaceMode current_;
    ModeSwitchControl::SpaceID spaceID_;
};

}  // namespace zorlan::ui
