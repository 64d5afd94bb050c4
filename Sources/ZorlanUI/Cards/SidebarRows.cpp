/*
 * Builds the sidebar's buttons from models that supply their sizes, texts and colours. The base
 * class records hover and enabled changes and calls refresh(), where each row asks its model
 * again, recolours its label, stores the fill and schedules a repaint. Painting then only draws
 * the stored fill, while the icon and label are child widgets over it. A row must have created its
 * label before refresh() first runs.
 */
#include "ZorlanUI/Cards/SidebarRows.hpp"

#include <QBoxLayout>
#include <QEvent>
#include <QPainter>

#include <algorithm>

#include "ZorlanUI/Kit/Colours.hpp"
#include "ZorlanUI/Kit/Icons.hpp"
#include "ZorlanUI/Kit/TextBlock.hpp"

namespace zorlan::ui {

namespace {

constexpr double kCornerRadius = 5;

}  // namespace

SidebarRowButton::SidebarRowButton(QWidget* parent) : QAbstractButton(parent) {
    setAttribute(Qt::WA_Hover);
}

void SidebarRowButton::enterEvent(QEnterEvent* event) {
    QAbstractButton::enterEvent(event);
    // The flag changes before refresh(), which reads it through hovered(). The other order would
    // paint the previous state.
    hovered_ = true;
    refresh();
}

void SidebarRowButton::leaveEvent(QEvent* event) {
    QAbstractButton::leaveEvent(event);
    hovered_ = false;
    refresh();
}

void SidebarRowButton::changeEvent(QEvent* event) {
    QAbstractButton::changeEvent(event);
    // Qt also sends this event when a parent is enabled or disabled, so the row's colours follow
    // its effective state and not just its own setEnabled().
    if (event->type() == QEvent::EnabledChange) refresh();
}

void SidebarRowButton::paintEvent(QPaintEvent*) {
    // A clear fill needs no drawing. The base class has no painting of its own to call, since
    // QAbstractButton leaves paintEvent() pure virtual.
    if (background_.isClear()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour(background_));
    painter.drawRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
}

FinderRow::FinderRow(bool compact, std::function<void()> action, const QIcon& icon, QWidget* parent)
    : SidebarRowButton(parent), compact_(compact) {
    // Enabled and not hovered are placeholders here: only the texts and measurements are taken
    // from this model. The colours that depend on state come from refresh() at the end.
    const auto model = FinderRowModel::make(compact, true, false);
    setAccessibleName(QString::fromStdString(model.label));
    setToolTip(QString::fromStdString(model.toolTip));
    setFixedSize(int(model.width), int(model.height));
    auto* layout = new QBoxLayout(model.vertical ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight, this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(int(model.spacing));
    // This stretch and the one after the title share the spare space equally, keeping the icon and
    // title together in the middle of the fixed-size row.
    layout->addStretch();
    icon_ = new PictureView(this);
    icon_->setSide(int(model.iconSide));
    icon_->setIcon(icon);
    title_ = new TextBlock(this);
    title_->setText(QString::fromStdString(model.title));
    title_->setFont(systemFont(model.fontPoints, QFont::Medium));
    title_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The extra pixel keeps the box from being narrower than the text when the advance was rounded
    // to a whole number.
    title_->setFixedSize(title_->fontMetrics().horizontalAdvance(title_->text()) + 1,
                         title_->fontMetrics().lineSpacing());
    const Qt::Alignment centre = model.vertical ? Qt::AlignHCenter : Qt::AlignVCenter;
    layout->addWidget(icon_, 0, centre);
    layout->addWidget(title_, 0, centre);
    layout->addStretch();
    // Calling an empty std::function throws, so without an action the click is left unconnected.
    if (action) connect(this, &QAbstractButton::clicked, this, [action] { action(); });
    // Comes last because refresh() dereferences title_.
    refresh();
}

void FinderRow::refresh() {
    const auto model = FinderRowModel::make(compact_, isEnabled(), hovered());
    title_->setColour(colour(model.textColour));
    background_ = model.background;
    update();
}

SidebarActionRow::SidebarActionRow(const std::string& title, const std::string& symbol, std::function<void()> action,
                                   QWidget* parent)
    : SidebarRowButton(parent), title_(title) {
    const auto model = SidebarActionRowModel::make(title, true, false);
    setAccessibleName(QString::fromStdString(model.label));
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Tells the parent layout to ask heightForWidth() for the height, so a narrower sidebar can
    // give a wrapped title more room.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setMinimumHeight(int(model.minimumHeight));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(int(model.horizontalPadding), 0, int(model.horizontalPadding), 0);
    layout->setSpacing(int(model.spacing));
    symbol_ = new PictureView(this);
    symbol_->setFixedSize(int(model.symbolWidth), int(model.symbolPoints + 1));
    symbol_->setIcon(symbolIcon(symbol, colour(model.symbolColour)));
    text_ = new TextBlock(this);
    text_->setText(QString::fromStdString(title));
    text_->setFont(systemFont(model.fontPoints, QFont::Medium));
    text_->setMaxLines(model.maxLines);
    layout->addWidget(symbol_, 0, Qt::AlignVCenter);
    layout->addWidget(text_, 1, Qt::AlignVCenter);
    if (action) connect(this, &QAbstractButton::clicked, this, [action] { action(); });
    refresh();
}

int SidebarActionRow::heightForWidth(int width) const {
    const auto model = SidebarActionRowModel::make(title_, true, false);
    // What the title gets once both paddings, the gap and the symbol are taken off. With a padding
    // of 8, a spacing of 6 and a symbol width of 16, a row 160 wide would leave 160 - 38 = 122.
    // This must match the margins and spacing set in the constructor, or the height is computed
    // for the wrong wrapping.
    const int textWidth = width - int(2 * model.horizontalPadding + model.spacing + model.symbolWidth);
    // A row narrower than its fixed parts would give zero or less, so the text is measured at a
    // width of at least 1. A short title still gets the minimum height.
    return std::max(int(model.minimumHeight), text_->heightForWidth(std::max(textWidth, 1)));
}

QSize SidebarActionRow::sizeHint() const {
    // 160 is only a starting width; the height is the one that belongs to it, so the two agree.
    return {160, heightForWidth(160)};
}

void SidebarActionRow::refresh() {
    const auto model = SidebarActionRowModel::make(title_, isEnabled(), hovered());
    text_->setColour(colour(model.textColour));
    background_ = model.background;
    update();
}

}  // namespace zorlan::ui
