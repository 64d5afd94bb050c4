/*
 * Makes the small widgets the settings sections share: texts, buttons, a divider, a busy
 * indicator, a filled box, a segmented picker and the page inside the scroll view. Most are plain
 * Qt widgets styled on creation, with their colours fixed at that moment; the widgets that paint
 * themselves look their colours up at each paint. Ownership follows the Qt parent, except that a
 * new scroll page has none until `showScrollPage` hands it to the scroll area.
 */
#include "ZorlanUI/Settings/SettingsViewParts.hpp"

#include <QButtonGroup>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>

#include <algorithm>

#include "ZorlanFoundation/Localization.hpp"
#include "ZorlanUI/Kit/Colours.hpp"
#include "ZorlanUI/Kit/DefaultButton.hpp"
#include "ZorlanUI/Kit/PointerHover.hpp"

namespace zorlan::ui {

namespace {

void styleSettingsText(QLabel& label, double points, ColourRole role, QFont::Weight weight, bool wraps) {
    label.setFont(systemFont(points, weight));
    QPalette palette = label.palette();
    palette.setColor(QPalette::WindowText, colour(role));
    label.setPalette(palette);
    label.setWordWrap(wraps);
}

// Turns a control's wheel events away unread: Qt then offers them to its parents, up to the scroll area.
class PageScrollingFilter final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::Wheel) return false;
        // Both halves are needed: ignoring the event lets Qt pass it on to the parent, and
        // returning true keeps the control itself from acting on it.
        event->ignore();
        return true;
    }
};

}  // namespace

QLabel* settingsText(const QString& text, double points, ColourRole role, QFont::Weight weight, bool wraps,
                     QWidget* parent) {
    auto* label = new QLabel(text, parent);
    styleSettingsText(*label, points, role, weight, wraps);
    return label;
}

SteadyHeightLabel::SteadyHeightLabel(double points, ColourRole role, QWidget* parent) : QLabel(parent) {
    styleSettingsText(*this, points, role, QFont::Normal, true);
    // Taller than its text when a longer one may come: the text keeps to the top, as the line's first line.
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The probe has to wrap as this label does; unwrapped it would report the height of a single
    // line however narrow the width.
    probe_.setWordWrap(true);
}

// The layout has to ask for the height again, since the reserved texts can change it while the
// label's own text stays the same.
void SteadyHeightLabel::setReservedTexts(QStringList texts) {
    reserved_ = std::move(texts);
    updateGeometry();
}

// Gives the greatest height among the label's own text and the reserved ones at this width. If its
// own text needs 28 and two reserved ones 14 and 42, the answer is 42, so switching between them
// does not move what lies below.
int SteadyHeightLabel::heightForWidth(int width) const {
    int tallest = QLabel::heightForWidth(width);
    if (reserved_.isEmpty()) return tallest;
    // Copied at each measurement, so a font, margin or alignment changed later on the label still
    // counts.
    probe_.setFont(font());
    probe_.setContentsMargins(contentsMargins());
    probe_.setMargin(margin());
    probe_.setIndent(indent());
    probe_.setAlignment(alignment());
    for (const QString& text : reserved_) {
        probe_.setText(text);
        tallest = std::max(tallest, probe_.heightForWidth(width));
    }
    return tallest;
}

// The width comes from the label's own text alone; a long reserved text adds height at that width
// but never widens the label.
QSize SteadyHeightLabel::sizeHint() const {
    const QSize own = QLabel::sizeHint();
    return {own.width(), std::max(own.height(), heightForWidth(own.width()))};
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

namespace {

// The wrapper of a section in the scroll view. It is as tall as its text needs at the width it is shown at: the
// scroll view takes a page's smallest height as it comes, and wrapped texts report that for their narrowest width,
// which made the General section scroll by a few points though it fits, and gave a paragraph less height than
// its lines, cut at top and bottom.
class SettingsScrollPage final : public QWidget {
public:
    QSize minimumSizeHint() const override {
        const QLayout* stack = layout();
        // Until the page has a width, or when nothing in its layout trades height for width, there
        // is nothing to measure and the usual hint serves.
        if (!stack || !stack->hasHeightForWidth() || width() <= 0) return QWidget::minimumSizeHint();
        return {stack->totalMinimumSize().width(), stack->totalHeightForWidth(width())};
    }
};

}  // namespace

QWidget* newScrollPage() {
    return new SettingsScrollPage;
}

// The old page is taken out first because `setWidget` would delete it on the spot. Deleted later,
// it may be replaced from a signal of one of its own controls; hiding it keeps it from view until
// then.
void showScrollPage(QScrollArea& scroll, QWidget* page) {
    if (QWidget* old = scroll.takeWidget()) {
        old->hide();
        old->deleteLater();
    }
    scroll.setWidget(page);
}

QAbstractButton* doneButton(std::function<void()> action, QWidget* parent) {
    auto* button = new QPushButton(QString::fromStdString(L("Готово")), parent);
    button->setFont(systemFont(12));
    // Qt presses a default button on Return by itself only inside a `QDialog`; a plain top-level
    // widget has to pass the key on.
    button->setDefault(true);
    button->setAutoDefault(true);
    useDefaultButtonLook(*button);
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
    // Keeps a focused link from taking the default role away from the real default button.
    button->setAutoDefault(false);
    // The disabled colour is written with its alpha, which the plain `name()` used for the accent
    // leaves out.
    button->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0px; color: %1; }"
                                         "QPushButton:disabled { color: %2; }")
                              .arg(colour(ColourRole::accent).name(), colour(ColourRole::tertiary).name(QColor::HexArgb)));
    // The button may shrink but not grow beyond its title, so the empty space beside the link is
    // not clickable.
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
    // The stroke follows the size: a side of 16 gives 2, while a side of 10 would give 1.25 and is
    // raised to 1.5. The ring is inset by a whole stroke, as half of it is drawn outside the
    // ellipse's edge.
    const double pen = std::max(1.5, width() / 8.0);
    const QRectF area = QRectF(rect()).adjusted(pen, pen, -pen, -pen);
    painter.setPen(QPen(colour(Paint::of(ColourRole::primary, 0.12)), pen));
    painter.drawEllipse(area);
    painter.setPen(QPen(colour(ColourRole::secondary), pen, Qt::SolidLine, Qt::RoundCap));
    // Qt counts arcs in sixteenths of a degree, anticlockwise when positive; the minus makes the
    // 100-degree arc turn clockwise. At 30 degrees it starts at -480.
    painter.drawArc(area, -angle_ * 16, 100 * 16);
}

void BusyIndicator::timerEvent(QTimerEvent*) {
    // With a tick every 80 ms, 12 steps of 30 degrees make one turn in about a second.
    angle_ = (angle_ + 30) % 360;
    update();
}

void BusyIndicator::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The timer runs only while the indicator is shown. Zero means no timer; without the check a
    // second show event would start another and lose the first one's id.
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

namespace {

// The radius of the track. The chosen piece lies 2 points inside it and is rounded by 4, its
// shadow by 5.
constexpr double segmentRadius = 6;

QColor segmentTrack(bool dark) {
    return dark ? QColor(255, 255, 255, 26) : QColor(0, 0, 0, 20);
}

// One segment: nothing of its own while not chosen (the track shows through), a raised piece while chosen. Under the
// pointer a segment not chosen shows the track's shade; it checks where the pointer is, as a pop-up or a picture the
// window is drawn in may have taken the pointer away without a leave.
class SegmentButton final : public QToolButton {
public:
    explicit SegmentButton(QWidget* parent) : QToolButton(parent) {
        // A closing pop-up may bring no enter or leave event, so the segment is repainted then and
        // judges anew whether the pointer is over it.
        connect(&PopUpClosings::instance(), &PopUpClosings::closed, this, [this] { update(); });
    }

protected:
    bool event(QEvent* event) override {
        // The hover shade is painted here rather than by the style, so entering and leaving have
        // to ask for a repaint; the event still goes on to the button.
        if (event->type() == QEvent::Enter || event->type() == QEvent::Leave) update();
        return QToolButton::event(event);
    }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const bool dark = darkAppearance();
        if (isChecked()) {
            const QRectF piece = QRectF(rect()).adjusted(2, 2, -2, -2);
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(0, 0, 0, dark ? 60 : 22));  // the shadow under the piece
            // Moved down by 0.5 and then grown by 0.5 on every side, the shadow keeps the piece's
            // top edge and shows 0.5 at the sides and 1 below. The piece is painted over it, so
            // the order matters.
            painter.drawRoundedRect(piece.translated(0, 0.5).adjusted(-0.5, -0.5, 0.5, 0.5), segmentRadius - 1,
                                    segmentRadius - 1);
            painter.setBrush(dark ? QColor(0x63, 0x63, 0x66) : QColor(Qt::white));
            painter.drawRoundedRect(piece, segmentRadius - 2, segmentRadius - 2);
        } else if (isDown() || (underMouse() && pointerOver(*this))) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(segmentTrack(dark));
            painter.drawRoundedRect(QRectF(rect()).adjusted(2, 2, -2, -2), segmentRadius - 2, segmentRadius - 2);
        }
        QFont shown = font();
        if (isChecked()) shown.setWeight(QFont::Medium);
        painter.setFont(shown);
        painter.setPen(colour(ColourRole::primary, dark));
        // Measured with the font actually painted: the chosen segment's medium weight can be wider
        // than the regular one.
        const QFontMetrics metrics(shown);
        const QString text = metrics.elidedText(this->text(), Qt::ElideMiddle, width() - 8);
        const QSize iconSize = icon().isNull() ? QSize() : this->iconSize();
        const int gap = iconSize.isEmpty() ? 0 : 4;
        // Icon, gap and text are centred as one block. In a segment 100 wide, an icon of 14, the
        // gap of 4 and a text of 40 make 58, so the icon starts at 21 and the text at 39.
        const int whole = iconSize.width() + gap + metrics.horizontalAdvance(text);
        int x = (width() - whole) / 2;
        if (!iconSize.isEmpty()) {
            icon().paint(&painter, QRect(QPoint(x, (height() - iconSize.height()) / 2), iconSize));
            x += iconSize.width() + gap;
        }
        painter.drawText(QRect(x, 0, width() - x, height()), Qt::AlignLeft | Qt::AlignVCenter, text);
    }
};

}  // namespace

SegmentedControl::SegmentedControl(const QString& identifier, const QString& label,
                                   const std::vector<Segment>& segments, QWidget* parent)
    : QWidget(parent) {
    setObjectName(identifier);
    setAccessibleName(label);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    group_ = new QButtonGroup(this);
    // Exclusive, so choosing one segment releases the other, and a click on the chosen one does
    // not release it.
    group_->setExclusive(true);
    int index = 0;
    for (const auto& segment : segments) {
        auto* button = new SegmentButton(this);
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
        // The ids run from 0 in the order of the segments; `current`, `segment`, `chosen` and the
        // hairlines all rely on that.
        group_->addButton(button, index++);
        layout->addWidget(button);
    }
    // `idClicked` comes from clicks, not from `setChecked`, and a click on the current segment is
    // dropped. `current_` is set before `chosen` is called, so the callback already reads the new
    // value. The control repaints itself because the hairlines depend on which segment is chosen.
    connect(group_, &QButtonGroup::idClicked, this, [this](int id) {
        if (id == current_) return;
        current_ = id;
        update();
        if (chosen) chosen(id);
    });
    setMinimumHeight(24);
}

void SegmentedControl::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool dark = darkAppearance();
    painter.setPen(Qt::NoPen);
    painter.setBrush(segmentTrack(dark));
    painter.drawRoundedRect(QRectF(rect()), segmentRadius, segmentRadius);
    // A hairline between two neighbours, unless one of them is the chosen piece.
    const auto buttons = group_->buttons();
    painter.setPen(QPen(dark ? QColor(255, 255, 255, 40) : QColor(0, 0, 0, 40), 1));
    // With three segments and the middle one chosen no line is drawn; with the first chosen, only
    // the one between the second and third.
    for (int i = 1; i < static_cast<int>(buttons.size()); ++i) {
        const QAbstractButton* left = group_->button(i - 1);
        const QAbstractButton* right = group_->button(i);
        if (!left || !right || left->isChecked() || right->isChecked()) continue;
        // The half point centres the one-point line on a pixel column, so that antialiasing does
        // not spread it over two.
        const double x = right->geometry().left() + 0.5;
        painter.drawLine(QPointF(x, height() * 0.25), QPointF(x, height() * 0.75));
    }
}

// Shows a choice made elsewhere: `chosen` is not called, so the owner can set the state here
// without being told of it in return.
void SegmentedControl::setCurrent(int index) {
    current_ = index;
    if (QAbstractButton* button = group_->button(index)) button->setChecked(true);
    update();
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

// The filter is a child of the control and is deleted with it. It sees only events sent to the
// control itself, not those sent to its child widgets.
void leaveScrollingToPage(QWidget& control) {
    control.installEventFilter(new PageScrollingFilter(&control));
}

}  // namespace zorlan::ui
