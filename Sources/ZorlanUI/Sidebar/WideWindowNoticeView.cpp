/*
 * Shows a footer notice about wide windows on a tinted rounded background: an arrow picture, a
 * button with the count, and a close button. Items become one model, which supplies both the row's
 * texts and the popover's list, so the two agree on the same windows. The button's click turns the
 * popover on or off, and new items arriving while it is open replace its content. A flag for the
 * open list is kept in step with the popover, including when the popover closes by itself.
 */
#include "ZorlanUI/Sidebar/WideWindowNoticeView.hpp"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

#include "ZorlanUI/Kit/Colours.hpp"
#include "ZorlanUI/Kit/Icons.hpp"
#include "ZorlanUI/Kit/OverlayScrollBars.hpp"
#include "ZorlanUI/Kit/Popover.hpp"
#include "ZorlanUI/Kit/TextBlock.hpp"
#include "ZorlanUI/Sidebar/FooterParts.hpp"

namespace zorlan::ui {

namespace {

using WideNoticeModel = WideWindowNoticeModel;

// One window of the popover's list: its application, and its title when that says more.
QWidget* wideWindowEntry(const WideNoticeModel::Entry& entry, QWidget* parent) {
    auto* view = new QWidget(parent);
    view->setObjectName(QStringLiteral("wide-window-%1").arg(entry.id));
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(static_cast<int>(WideNoticeModel::entrySpacing));
    layout->addWidget(panelText(entry.application, WideNoticeModel::applicationPoints, ColourRole::primary, QFont::Medium,
                                true, view));
    // An entry without a title is the application's name alone. A title is limited to a set number
    // of lines, so the tooltip carries the full text.
    if (entry.title) {
        auto* title = new TextBlock(view);
        title->setObjectName(QStringLiteral("wide-window-title"));
        title->setFont(systemFont(WideNoticeModel::titlePoints));
        title->setColour(colour(ColourRole::secondary));
        title->setMaxLines(WideNoticeModel::titleLines);
        title->setText(QString::fromStdString(*entry.title));
        title->setToolTip(QString::fromStdString(*entry.title));
        layout->addWidget(title);
    }
    return view;
}

}  // namespace

// The model is made before the row because the details text and the close button's help are read
// from it here, and only here: later items don't refresh them. The count starts empty and is
// filled by setItems() at the end, which needs count_ and details_ to exist already. That first
// call finds equal entries and no popover, so it only sets texts.
WideWindowNotice::WideWindowNotice(std::vector<WideWindowNoticeItem> items, std::function<void()> dismiss,
                                   QWidget* parent)
    : QWidget(parent), dismiss_(std::move(dismiss)) {
    setObjectName(QStringLiteral("wide-window-notice"));
    model_ = WideNoticeModel::make(items);
    auto* row = new QHBoxLayout(this);
    const int padding = static_cast<int>(WideNoticeModel::padding);
    row->setContentsMargins(padding, padding, padding, padding);
    row->setSpacing(static_cast<int>(WideNoticeModel::spacing));

    auto* arrows = new PictureView(this);
    arrows->setSide(static_cast<int>(WideNoticeModel::textPoints + 3));
    arrows->setIcon(symbolIcon("arrow.left.and.right", colour(ColourRole::orange)));
    row->addWidget(arrows, 0, Qt::AlignTop);

    auto* details = new PlainButton(this);
    details->setObjectName(QString::fromLatin1(WideNoticeModel::detailsIdentifier));
    auto* label = new QVBoxLayout(details);
    label->setContentsMargins(0, 0, 0, 0);
    label->setSpacing(static_cast<int>(WideNoticeModel::labelSpacing));
    count_ = panelText("", WideNoticeModel::textPoints, ColourRole::primary, QFont::DemiBold, true, details);
    count_->setObjectName(QStringLiteral("wide-window-count"));
    label->addWidget(count_);
    label->addWidget(panelText(model_.details, WideNoticeModel::textPoints, ColourRole::accent, QFont::Normal, false, details));
    // Together with the stretch of 1, this gives the button the row's spare width and keeps the
    // close button at the far end.
    details->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    QObject::connect(details, &QAbstractButton::clicked, this, [this] { toggleDetails(); });
    details_ = details;
    row->addWidget(details, 1, Qt::AlignTop);

    auto* close = symbolButton("xmark", WideNoticeModel::closePoints, model_.closeHelp, this);
    close->setObjectName(QString::fromLatin1(WideNoticeModel::dismissIdentifier));
    // The notice doesn't hide itself on this click; it only tells its owner. Calling an empty
    // std::function would throw, hence the test.
    QObject::connect(close, &QAbstractButton::clicked, this, [this] {
        if (dismiss_) dismiss_();
    });
    row->addWidget(close, 0, Qt::AlignTop);
    setItems(std::move(items));
}

// The count, tooltip and accessible name are set on every call, while the popover's content is
// made again only if the entries differ. A closed list needs nothing here, as the next opening
// builds it from model_.
void WideWindowNotice::setItems(std::vector<WideWindowNoticeItem> items) {
    WideWindowNoticeModel next = WideNoticeModel::make(items);
    // Compared before the move below, which overwrites the old entries. model_ must in turn be
    // replaced before makeDetails() reads it.
    const bool changed = next.entries != model_.entries;
    model_ = std::move(next);
    count_->setText(QString::fromStdString(model_.count));
    details_->setToolTip(QString::fromStdString(model_.detailsHelp));
    details_->setAccessibleName(QString::fromStdString(model_.count));
    // An open list shows the windows of now; the same windows keep it as it is (scrolled where the user left it).
    if (changed && showingDetails_ && popover_) popover_->present(makeDetails());
}

// The flag is flipped first and then decides: false to true presents the list, true to false
// dismisses it.
void WideWindowNotice::toggleDetails() {
    showingDetails_ = !showingDetails_;
    if (!showingDetails_) {
        if (popover_) popover_->dismiss();
        return;
    }
    // One popover is made at the first opening and presented again later, each time with new
    // content.
    if (!popover_) {
        popover_ = new Popover(*details_);
        popover_->setObjectName(QStringLiteral("wide-window-popover"));
        // Without this, a popover closed by other means would leave the flag true, and the next
        // click would flip it to false and dismiss instead of opening the list.
        popover_->closed = [this] { showingDetails_ = false; };
    }
    popover_->present(makeDetails());
}

// Builds the whole content from model_ as a widget without a parent, so the caller must pass it
// on; both callers hand it straight to present().
QWidget* WideWindowNotice::makeDetails() const {
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("wide-window-details-content"));
    content->setFixedWidth(static_cast<int>(WideNoticeModel::popoverWidth));
    auto* layout = new QVBoxLayout(content);
    const int padding = static_cast<int>(WideNoticeModel::popoverPadding);
    layout->setContentsMargins(padding, padding, padding, padding);
    layout->setSpacing(static_cast<int>(WideNoticeModel::popoverSpacing));
    layout->addWidget(panelText(model_.heading, WideNoticeModel::headingPoints, ColourRole::primary, QFont::DemiBold, true,
                                content));
    layout->addWidget(panelText(model_.explanation, WideNoticeModel::explanationPoints, ColourRole::secondary, QFont::Normal,
                                true, content));
    auto* scroll = new QScrollArea(content);
    scroll->setObjectName(QStringLiteral("wide-window-list"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    useOverlayScrollBars(*scroll);
    scroll->viewport()->setAutoFillBackground(false);
    // The height comes from the model, not from the entries, so a longer list scrolls inside it.
    scroll->setFixedHeight(static_cast<int>(model_.listHeight));
    auto* entries = new QWidget;
    entries->setAutoFillBackground(false);
    auto* entriesLayout = new QVBoxLayout(entries);
    entriesLayout->setContentsMargins(0, 0, 0, 0);
    entriesLayout->setSpacing(static_cast<int>(WideNoticeModel::entriesSpacing));
    for (const auto& entry : model_.entries) entriesLayout->addWidget(wideWindowEntry(entry, entries));
    // The resizable scroll area stretches a short list to the full height; this takes up the
    // surplus so the entries stay together at the top.
    entriesLayout->addStretch(1);
    // Set once the layout is in place, as QScrollArea requires. The scroll area owns the entries
    // from here on.
    scroll->setWidget(entries);
    layout->addWidget(scroll);
    return content;
}

Popover* WideWindowNotice::popover() const {
    return popover_;
}

// Null until a popover with content exists. The list is found by the object name given in
// makeDetails(), so the two names must match. Don't keep the pointer: presenting again brings a
// new list.
QScrollArea* WideWindowNotice::list() const {
    QWidget* content = popover_ ? popover_->content() : nullptr;
    return content ? content->findChild<QScrollArea*>(QStringLiteral("wide-window-list")) : nullptr;
}

// Paints only the background; the child widgets draw themselves over it.
void WideWindowNotice::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), WideNoticeModel::cornerRadius, WideNoticeModel::cornerRadius);
    painter.fillPath(path, colour(Paint::of(ColourRole::orange, WideNoticeModel::fillOpacity)));
}

}  // namespace zorlan::ui
