/*
 * Draws the tab bar and handles its input. The bar builds one button per window of the column
 * inside a scroll area and scrolls to the selected one when shown or resized. A tab reports a
 * click through select; a drag carries its window's id as text, and the tab it lands on checks
 * that text against the column and calls move. The selection is fixed at construction, so a change
 * of state takes a new view.
 */
#include "ZorlanUI/Strip/StripTabHeaderView.hpp"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QUrl>

#include <algorithm>

#include "Zorlan/Modes/StripOverlayGeometry.hpp"
#include "ZorlanFoundation/Localization.hpp"
#include "ZorlanUI/Strip/OverlayColours.hpp"

namespace zorlan::ui {

namespace {

constexpr int horizontalMargin = 10;
constexpr int verticalMargin = 5;
constexpr int spacing = 4;

}  // namespace

StripTab::StripTab(const StripColumnWindowControl& window, bool selected, const StripColumnControl& column,
                   StripTabHeaderSeam::Select select, StripTabHeaderSeam::Move move, QWidget* parent)
    : QAbstractButton(parent),
      token_(window.token),
      title_(QString::fromStdString(window.title)),
      selected_(selected),
      column_(column),
      move_(std::move(move)) {
    setObjectName(QStringLiteral("strip-tab-") + QString::fromStdString(token_.rawValue.uuidString()));
    setAccessibleName(QString::fromStdString(L("Вкладка: %1$@", window.title)));
    setToolTip(title_);
    // Qt has no "selected" trait for a button; the selected tab is the checked one.
    setCheckable(true);
    setChecked(selected);
    // Clicking a tab takes no keyboard focus.
    setFocusPolicy(Qt::NoFocus);
    setAcceptDrops(true);
    // The text width plus 20 points of margin is held between 80 and 220: a title of 40 points
    // asks for 60 and gets 80, one of 300 asks for 320 and gets 220 and is elided when painted.
    const int width = std::clamp(sizeHint().width(), minimumWidth, maximumWidth);
    setFixedWidth(width);
    connect(this, &QAbstractButton::clicked, this, [this, select = std::move(select)] {
        // A checkable button has already toggled itself by the time clicked arrives, so the state
        // is put back before select runs.
        setChecked(selected_);  // the state follows the strip, not the click
        if (select) select(token_);
    });
}

QSize StripTab::sizeHint() const {
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(title_) + 2 * horizontalMargin, metrics.height() + 2 * verticalMargin};
}

void StripTab::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (selected_) {
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 6, 6);
        painter.fillPath(path, withAlpha(accentColour(), 0.2));
    }
    const QRect text = rect().adjusted(horizontalMargin, verticalMargin, -horizontalMargin, -verticalMargin);
    // The font metrics shorten the title to the width inside the margins; a tab at the maximum of
    // 220 leaves 200 points for it.
    const QString shown = QFontMetrics(font()).elidedText(title_, Qt::ElideMiddle, text.width());
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(text, Qt::AlignCenter | Qt::TextSingleLine, shown);
}

// The press point is what mouseMoveEvent measures the drag distance from; the base class still
// gets the event, so clicks work.
void StripTab::mousePressEvent(QMouseEvent* event) {
    pressedAt_ = event->position().toPoint();
    QAbstractButton::mousePressEvent(event);
}

// A drag starts once the horizontal and vertical travel together reach the platform's distance:
// with a distance of 10, a move of 6 across and 5 down counts as 11 and starts it.
void StripTab::mouseMoveEvent(QMouseEvent* event) {
    if (!(event->buttons() & Qt::LeftButton) ||
        (event->position().toPoint() - pressedAt_).manhattanLength() < QApplication::startDragDistance()) {
        QAbstractButton::mouseMoveEvent(event);
        return;
    }
    // The drag takes over the mouse, so the button is released here by hand; otherwise it would
    // stay drawn as pressed.
    setDown(false);
    auto* data = new QMimeData();
    data->setText(QString::fromStdString(token_.rawValue.uuidString()));
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    // exec() runs its own event loop until the drag ends, and a drop on a tab calls move during
    // it. Nothing of this tab is used after it returns.
    drag->exec(Qt::MoveAction);
}

// Text lines come first, then addresses; data with both kinds gives items for both, so the drop
// rule sees everything that was dragged.
std::vector<std::string> StripTab::textItems(const QMimeData& data) {
    std::vector<std::string> items;
    if (data.hasText()) {
        // A line break after the last line starts one more, empty, item: "<id>\n" is not a window's id alone.
        for (const QString& line : data.text().split(QLatin1Char('\n'))) items.push_back(line.toStdString());
    }
    if (data.hasUrls())
        for (const QUrl& url : data.urls()) items.push_back(url.toString().toStdString());
    return items;
}

// tabDropSource() decides whether the items name a window to move. The dragged window goes first
// and this tab's window second in the call, and an accepted drop counts as taken even when no
// callback is set.
bool StripTab::takeDrop(const QMimeData& data) {
    const std::optional<WindowToken> dragged = tabDropSource(textItems(data), column_);
    if (!dragged) return false;
    if (move_) move_(*dragged, token_);
    return true;
}

void StripTab::dragEnterEvent(QDragEnterEvent* event) {
    // Text is taken; nothing is highlighted while it hovers.
    if (event->mimeData()->hasText())
        event->acceptProposedAction();
    else
        event->ignore();
}

// Qt asks again as the pointer moves, so the answer has to match dragEnterEvent. Both look just
// for text; whether it names a window is settled in dropEvent, which can still refuse.
void StripTab::dragMoveEvent(QDragMoveEvent* event) {
    if (event->mimeData()->hasText())
        event->acceptProposedAction();
    else
        event->ignore();
}

void StripTab::dropEvent(QDropEvent* event) {
    if (takeDrop(*event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

StripTabHeaderView::StripTabHeaderView(const StripTabHeader& state, StripTabHeaderSeam::Select select,
                                       StripTabHeaderSeam::Move move, QWidget* parent)
    : QWidget(parent), state_(state) {
    setObjectName(QStringLiteral("strip-tab-header"));
    setAccessibleName(QString::fromStdString(L("Вкладки Ленты")));
    setAttribute(Qt::WA_TranslucentBackground);
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Lets the row grow to the full viewport when the tabs are narrower than it; the stretch at
    // the end of the row then takes the spare width and keeps the tabs at the left.
    scroll_->setWidgetResizable(true);
    scroll_->setFixedHeight(height);
    scroll_->setStyleSheet(QStringLiteral("background: transparent;"));
    outer->addWidget(scroll_);
    auto* row = new QWidget();
    row->setAttribute(Qt::WA_TranslucentBackground);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(spacing, 0, spacing, 0);
    layout->setSpacing(spacing);
    for (const StripColumnWindowControl& window : state.column.windows) {
        // Each tab gets its own copy of the column and the callbacks. If no window's token equals
        // the selected one, no tab is marked.
        auto* tab = new StripTab(window, window.token == state.column.selected, state.column, select, move, row);
        layout->addWidget(tab, 0, Qt::AlignVCenter);
        // These pointers own nothing: the tabs are children of the row and live as long as it
        // does.
        tabs_.push_back(tab);
    }
    layout->addStretch(1);
    // The scroll area takes ownership of the row, which is handed over once its layout is
    // complete.
    scroll_->setWidget(row);
}

void StripTabHeaderView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 8, 8);
    // The regular material: the window colour, slightly translucent.
    QColor material = palette().color(QPalette::Window);
    material.setAlphaF(0.92f);
    painter.fillPath(path, material);
}

void StripTabHeaderView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    scrollToSelected();
}

// A new width can push the selected tab out of view, so the position is worked out again.
void StripTabHeaderView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    scrollToSelected();
}

// With zero margins the area scrolls just far enough to show the tab, and stays put if it is
// already in view or none is selected.
void StripTabHeaderView::scrollToSelected() {
    for (StripTab* tab : tabs_)
        if (tab->isSelectedTab()) scroll_->ensureWidgetVisible(tab, 0, 0);
}

}  // namespace zorlan::ui
