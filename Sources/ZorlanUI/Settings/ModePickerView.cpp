/*
 * Offers the choice between the strip and panel modes in two forms: a labelled picker for the
 * settings and a two-segment switch for a panel's header. Each view holds a ModePickerSource with
 * the facts on show and the target its presses go to. A press only sends a request; the
 * coordinator's change comes back through the source's redraw into `present`, which records the
 * facts first and then updates the widgets. Views made over plain facts have no such return path
 * and change when someone calls `present`. Two builders make these views on demand.
 */
#include "ZorlanUI/Settings/ModePickerView.hpp"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <utility>

#include "Zorlan/Modes/ModeCoordinator.hpp"
#include "ZorlanUI/Kit/Accessibility.hpp"
#include "ZorlanUI/Kit/Colours.hpp"
#include "ZorlanUI/Kit/Icons.hpp"
#include "ZorlanUI/Settings/SettingsViewParts.hpp"

namespace zorlan::ui {

namespace {

// Segment order of the picker: strip is 1, any other mode 0. The `chosen` handler in `build` holds
// the reverse mapping, so the two have to change together.
int modePickerIndex(WorkspaceMode mode) {
    return mode == WorkspaceMode::strip ? 1 : 0;
}

}  // namespace

// ---- What the picker and the switch follow ----

ModePickerSource::ModePickerSource(const std::shared_ptr<ModeCoordinator>& coordinator, Present present)
    : coordinator_(coordinator),
      target_(ModePicker::Target::of(coordinator)),
      present_(std::move(present)),
      redraw_([this] {
          // Reads the facts when the redraw runs, not when the change was reported, so the view
          // gets the latest ones. `redraw_` is the last member and is destroyed first, while
          // `present_` still exists.
          if (const auto followed = coordinator_.lock()) present_(ModePicker::Facts::of(*followed));
      }) {
    // The facts are read at once because the views build themselves from them in their
    // constructors, before a redraw can run. `present_` is not called here: the view has no
    // widgets yet. Without a coordinator the facts stay as default-made and nothing is observed.
    if (coordinator) {
        facts_ = ModePicker::Facts::of(*coordinator);
        redraw_.keep(ModePicker::observe(*coordinator, [this] { redraw_.request(); }));
    }
}

// The redraw does nothing and nothing is observed, so the empty `present_` is not called.
ModePickerSource::ModePickerSource(ModePicker::Target target, const ModePicker::Facts& facts)
    : target_(std::move(target)), facts_(facts), redraw_([] {}) {}

// Both views call this at the start of `present`, so `facts()` matches the display when a press
// handler uses it to put a control back.
void ModePickerSource::shown(const ModePicker::Facts& facts) {
    redraw_.drawn();
    facts_ = facts;
}

// ---- The picker ----

ModePickerView::ModePickerView(const std::shared_ptr<ModeCoordinator>& coordinator, QWidget* parent)
    : QWidget(parent), source_(coordinator, [this](const ModePicker::Facts& facts) { present(facts); }) {
    build();
}

ModePickerView::ModePickerView(ModePicker::Target target, const ModePicker::Facts& facts, QWidget* parent)
    : QWidget(parent), source_(std::move(target), facts) {
    build();
}

// Makes the widgets once. Titles and option labels are taken only here; what can change later is
// set in `present`, which the last step calls for the first values.
void ModePickerView::build() {
    setObjectName(QStringLiteral("mode-picker"));
    const ModePicker::View view = ModePicker::view(source_.facts());
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(9);
    column->addWidget(settingsText(QString::fromStdString(view.title), 13, ColourRole::primary, QFont::Bold));

    std::vector<SegmentedControl::Segment> segments;
    for (const auto& option : view.options)
        segments.push_back({QString::fromStdString(option.label), symbolIcon(option.symbol)});
    picker_ =
        new SegmentedControl(QStringLiteral("workspace-mode"), QString::fromStdString(view.title), segments, this);
    // With the panel mode on show, a press on the second segment arrives as index 1: `chosen`
    // becomes strip, the picker goes back to 0, and only then does the request go out.
    picker_->chosen = [this](int index) {
        const WorkspaceMode chosen = index == 1 ? WorkspaceMode::strip : WorkspaceMode::panel;
        // The picker shows the coordinator's mode, not the choice, until the switch publishes it.
        picker_->setCurrent(modePickerIndex(source_.facts().mode));
        ModePicker::choose(chosen, source_.target());
    };
    column->addWidget(picker_, 0, Qt::AlignLeft);

    description_ = settingsText({}, 10, ColourRole::secondary, QFont::Normal, true, this);
    description_->setObjectName(QStringLiteral("workspace-mode-description"));
    column->addWidget(description_);

    launch_ = new QCheckBox(QString::fromStdString(view.launchTitle), this);
    launch_->setObjectName(QStringLiteral("launch-at-login"));
    launch_->setFont(systemFont(12));
    // `clicked` comes from the user and not from setChecked, so neither the reset below nor
    // `present` sends another request.
    connect(launch_, &QCheckBox::clicked, this, [this](bool on) {
        // The toggle shows what the coordinator reads back, not what was clicked.
        launch_->setChecked(source_.facts().launchAtLogin);
        ModePicker::setLaunchAtLogin(on, source_.target());
    });
    column->addWidget(launch_);

    // The row is made even when there is no notice; `present` hides it, and a hidden widget takes
    // no room in the column.
    notice_ = new QWidget(this);
    notice_->setObjectName(QStringLiteral("workspace-mode-notice"));
    auto* noticeRow = new QHBoxLayout(notice_);
    noticeRow->setContentsMargins(0, 0, 0, 0);
    noticeRow->setSpacing(6);
    auto* icon = new QLabel(notice_);
    icon->setPixmap(symbolIcon("info.circle", colour(ColourRole::secondary)).pixmap(12, 12));
    noticeRow->addWidget(icon, 0, Qt::AlignTop);
    noticeText_ = settingsText({}, 10, ColourRole::secondary, QFont::Normal, true, notice_);
    noticeRow->addWidget(noticeText_, 1);
    column->addWidget(notice_);
    present(source_.facts());
}

// Needs the widgets from `build`. The source records the facts first, then everything on show is
// derived from them afresh.
void ModePickerView::present(const ModePicker::Facts& facts) {
    source_.shown(facts);
    const ModePicker::View view = ModePicker::view(facts);
    picker_->setCurrent(modePickerIndex(view.selected));
    picker_->setEnabled(view.pickerEnabled);
    description_->setText(QString::fromStdString(view.description));
    launch_->setChecked(view.launchAtLogin);
    notice_->setVisible(view.notice.has_value());
    noticeText_->setText(QString::fromStdString(view.notice.value_or(std::string())));
}

// ---- The switch ----

ModeSwitchSegment::ModeSwitchSegment(QWidget* parent) : QAbstractButton(parent) {
    setFixedSize(22, 18);
    setCursor(Qt::PointingHandCursor);
}

// The segment is stored because both painting and the press handler read it later. Qt does not
// know that it affects the picture, hence the explicit update.
void ModeSwitchSegment::present(const ModePicker::Segment& segment) {
    segment_ = segment;
    setObjectName(QString::fromStdString(segment.identifier));
    setToolTip(QString::fromStdString(segment.tooltip));
    setAccessibleName(QString::fromStdString(segment.label));
    setAccessibleSelected(*this, segment.selected);
    update();
}

void ModeSwitchSegment::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel comes off each side, so 22 by 18 becomes 21 by 17 and the radius of 8.5 gives
    // fully round ends.
    const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor tint = colour(ColourRole::secondary);
    if (segment_.selected) {
        QColor accent = colour(ColourRole::accent);
        if (!isEnabled()) accent.setAlphaF(0.5f);
        QPainterPath capsule;
        capsule.addRoundedRect(bounds, bounds.height() / 2, bounds.height() / 2);
        painter.fillPath(capsule, accent);
        tint = Qt::white;
    }
    // Multiplies rather than sets the opacity, so a colour that is already translucent fades in
    // proportion.
    if (!isEnabled()) tint.setAlphaF(tint.alphaF() * 0.5f);
    const QIcon icon = symbolIcon(segment_.symbol, tint);
    // For a 22 by 18 segment the integer centre is (10, 8), so the 11-pixel square starts at (5,
    // 3) and has that pixel in its middle.
    const QRect area(rect().center().x() - 5, rect().center().y() - 5, 11, 11);
    icon.paint(&painter, area, Qt::AlignCenter, isEnabled() ? QIcon::Normal : QIcon::Disabled);
}

ModeSwitchControl::ModeSwitchControl(const std::shared_ptr<ModeCoordinator>& coordinator, WorkspaceMode current,
                                     SpaceID spaceID, QWidget* parent)
    : QWidget(parent),
      source_(coordinator, [this](const ModePicker::Facts& facts) { present(facts); }),
      current_(current),
      spaceID_(std::move(spaceID)) {
    // Runs after all members are set: `build` ends in `present`, which needs `current_` as well as
    // the facts.
    build();
}

ModeSwitchControl::ModeSwitchControl(ModePicker::Target target, const ModePicker::Facts& facts, WorkspaceMode current,
                                     SpaceID spaceID, QWidget* parent)
    : QWidget(parent), source_(std::move(target), facts), current_(current), spaceID_(std::move(spaceID)) {
    build();
}

void ModeSwitchControl::build() {
    setObjectName(QStringLiteral("header-mode-switch"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(2, 2, 2, 2);
    row->setSpacing(0);
    for (std::size_t index = 0; index < segments_.size(); ++index) {
        auto* segment = new ModeSwitchSegment(this);
        // The segment's content is read at the press, so it is the one presented last. The desktop
        // goes along as a function rather than a stored number.
        connect(segment, &QAbstractButton::clicked, this,
                [this, segment] { ModePicker::press(segment->segment(), spaceID_, source_.target()); });
        row->addWidget(segment, 0, Qt::AlignVCenter);
        segments_[index] = segment;
    }
    setAccessibleContainer(*this);
    // Two segments of 22 by 18 with a margin of 2 all round: 48 by 22. A change to the segment's
    // size has to be repeated here.
    setFixedSize(2 + 22 + 22 + 2, 2 + 18 + 2);
    present(source_.facts());
}

// `current_` stays the same for the control's life; only the facts vary. Disabling the control
// disables its segments too, which then paint themselves faded.
void ModeSwitchControl::present(const ModePicker::Facts& facts) {
    source_.shown(facts);
    const ModePicker::Switch control = ModePicker::modeSwitch(facts, current_);
    setAccessibleName(QString::fromStdString(control.label));
    for (std::size_t index = 0; index < segments_.size(); ++index) segments_[index]->present(control.segments[index]);
    setEnabled(control.enabled);
    update();
}

// Searches by the mode each segment was last given, not by position. Null when neither segment has
// that mode.
ModeSwitchSegment* ModeSwitchControl::segment(WorkspaceMode mode) const {
    for (auto* each : segments_)
        if (each->segment().mode == mode) return each;
    return nullptr;
}

// The faint capsule lies behind the segments, since child widgets paint after their parent. Its 48
// by 22 shrinks to 47 by 21, with a radius of 10.5.
void ModeSwitchControl::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath capsule;
    capsule.addRoundedRect(bounds, bounds.height() / 2, bounds.height() / 2);
    QColor fill = colour(ColourRole::primary);
    fill.setAlphaF(0.06f);
    painter.fillPath(capsule, fill);
}

// ---- Builders ----

QWidget* ModePickerBuilder::makeWidget(QWidget* parent) const {
    // The lock holds the coordinator while the view is made; the view itself keeps a weak
    // reference. The caller gets a widget either way and needs no null check.
    if (const auto coordinator = coordinator_.lock()) return new ModePickerView(coordinator, parent);
    return new QWidget(parent);
}

// The mode was fixed when the builder was made, while the desktop function is copied into each
// control and passed on at its presses.
QWidget* ModeSwitchBuilder::makeWidget(QWidget* parent) const {
    if (const auto coordinator = coordinator_.lock())
        return new ModeSwitchControl(coordinator, current_, spaceID_, parent);
    return new QWidget(parent);
}

}  // namespace zorlan::ui
