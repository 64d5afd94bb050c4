#include "ZorlanUI/Settings/SettingsViewParts.hpp"

#include <QButtonGroup>
#include <QFrame>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>

#include <algorithm>

#include "ZorlanFoundation/Localization.hpp"
#include "ZorlanUI/Kit/Colours.hpp"

namespace zorlan::ui {

QLabel* settingsText(const QString& text, double points, ColourRole role, QFont::Weight weight, bool wraps,
                     QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(systemFont(points, weight));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour(role));
    label->setPalette(palette);
    label->setWordWrap(wraps);
    if (wraps) label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    return label;
}

QLabel* wrappingLabel(const QString& text, const QFont& font, ColourRole role, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    label->setWordWrap(true);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour(role));
    label->setPalette(palette);
    return label;
}

void runOnceQueued(QObject* owner, bool& pending, std::function<void()> run) {
    if (pending) return;
    pending = true;
    // The queued call dies with `owner`, whose member `pending` is.
    QMetaObject::invokeMethod(
        owner,
        [&pending, run = std::move(run)] {
            if (pending) run();
        },
        Qt::QueuedConnection);
}

QAbstractButton* doneButton(std::function<void()> action, QWidget* parent) {
    auto* button = new QPushButton(QString::fromStdString(L("Готово")), parent);
    button->setFont(systemFont(12));
    button->setDefault(true);
    button->setAutoDefault(true);
    QObject::connect(button, &QPushButton::clicked, button, [action = std::move(action)] {
        if (action) action();
    });
    return button;
}

QWidget* settingsDivider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    QPalette palette = line->palette();
    palette.setColor(QPalette::WindowText, colour(ColourRole::tertiary));
    line->setPalette(palette);
    return line;
}

QAbstractButton* linkButton(const QString& title, double points, QWidget* parent) {
    auto* button = new QPushButton(title, parent);
    button->setFlat(true);
    button->setFont(systemFont(points));
    button->setCursor(Qt::PointingHandCursor);
    button->setAccessibleName(title);
    button->setAutoDefault(false);
    button->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0px; color: %1; }"
                                         "QPushButton:disabled { color: %2; }")
                              .arg(colour(ColourRole::accent).name(), colour(ColourRole::tertiary).name(QColor::HexArgb)));
    button->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    return button;
}

BusyIndicator::BusyIndicator(QWidget* parent, int side) : QWidget(parent) {
    setFixedSize(side, side);
    setObjectName(QStringLiteral("progress"));
}

void BusyIndicator::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double pen = std::max(1.5, width() / 8.0);
    const QRectF area = QRectF(rect()).adjusted(pen, pen, -pen, -pen);
    painter.setPen(QPen(colour(Paint::of(ColourRole::primary, 0.12)), pen));
    painter.drawEllipse(area);
    painter.setPen(QPen(colour(ColourRole::secondary), pen, Qt::SolidLine, Qt::RoundCap));
    painter.drawArc(area, -angle_ * 16, 100 * 16);
}

void BusyIndicator::timerEvent(QTimerEvent*) {
    angle_ = (angle_ + 30) % 360;
    update();
}

void BusyIndicator::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!timer_) timer_ = startTimer(80);
}

void BusyIndicator::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (timer_) killTimer(timer_);
    timer_ = 0;
}

RoundedBox::RoundedBox(Paint fill, double radius, QWidget* parent) : QWidget(parent), fill_(fill), radius_(radius) {}

void RoundedBox::setFill(Paint fill) {
    if (fill_ == fill) return;
    fill_ = fill;
    update();
}

void RoundedBox::paintEvent(QPaintEvent*) {
    if (fill_.isClear()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour(fill_));
    painter.drawRoundedRect(QRectF(rect()), radius_, radius_);
}

SegmentedControl::SegmentedControl(const QString& identifier, const QString& label,
                                   const std::vector<Segment>& segments, QWidget* parent)
    : QWidget(parent) {
    setObjectName(identifier);
    setAccessibleName(label);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    group_ = new QButtonGroup(this);
    group_->setExclusive(true);
    int index = 0;
    for (const auto& segment : segments) {
        auto* button = new QToolButton(this);
        button->setText(segment.title);
        button->setAccessibleName(segment.title);
        if (!segment.icon.isNull()) {
            button->setIcon(segment.icon);
            button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        }
        button->setCheckable(true);
        button->setAutoRaise(false);
        button->setFont(systemFont(11));
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        group_->addButton(button, index++);
        layout->addWidget(button);
    }
    connect(group_, &QButtonGroup::idClicked, this, [this](int id) {
        if (id == current_) return;
        current_ = id;
        if (chosen) chosen(id);
    });
}

void SegmentedControl::setCurrent(int index) {
    current_ = index;
    if (QAbstractButton* button = group_->button(index)) button->setChecked(true);
}

int SegmentedControl::current() const {
    return current_;
}

QAbstractButton* SegmentedControl::segment(int index) const {
    return group_->button(index);
}

int SegmentedControl::count() const {
    return static_cast<int>(group_->buttons().size());
}

}  // namespace zorlan::ui
