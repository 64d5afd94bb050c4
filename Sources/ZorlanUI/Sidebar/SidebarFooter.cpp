/*
 * Lays out the panel's footer and animates its optional entries in and out.
 * SidebarFooter::setModel compares the new model with the entries it holds: it updates an entry
 * that is there, adds a missing one through addEntry, or tells one to leave. A FooterEntry turns a
 * single number, its presence, into height, opacity and content position, and removes itself once
 * it has shrunk away. The notice and message views pass their key and dismiss action to a
 * NoticeAttention, and all of them share the footer's attention runs.
 */
#include "ZorlanUI/Sidebar/SidebarFooter.hpp"

#include <QCoreApplication>
#include <QEasingCurve>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

#include "Zorlan/Controls/NoticeAttentionSequence.hpp"
#include "ZorlanUI/Kit/AnimationClock.hpp"
#include "ZorlanUI/Kit/Colours.hpp"
#include "ZorlanUI/Kit/Icons.hpp"
#include "ZorlanUI/Kit/TextBlock.hpp"
#include "ZorlanUI/Settings/SettingsViewParts.hpp"
#include "ZorlanUI/Sidebar/AccountBadge.hpp"
#include "ZorlanUI/Sidebar/FooterParts.hpp"
#include "ZorlanUI/Sidebar/NoticeAttention.hpp"
#include "ZorlanUI/Sidebar/WideWindowNoticeView.hpp"

namespace zorlan::ui {

namespace {

// Dynamic property in which addEntry records an entry's slot. Entries that are leaving keep it
// too, so they still count for the order while they shrink.
constexpr const char* footerEntrySlot = "zorlanFooterSlot";

// The footer's spring as an easing curve over its settle time.
qreal footerSpringEasing(qreal progress) {
    // Qt passes progress from 0 to 1, while the spring expects elapsed time. If the settle time
    // were 0.8, progress 0.5 would ask for the spring at 0.4.
    return sidebarFooter::springProgress(progress * sidebarFooter::springSettleTime());
}

// The dot of the status row.
class FooterStatusDot final : public QWidget {
public:
    explicit FooterStatusDot(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("status-dot"));
        setFixedSize(static_cast<int>(StatusRowModel::dotSide), static_cast<int>(StatusRowModel::dotSide));
    }
    // Setting the role does not repaint by itself; the caller follows it with update().
    ColourRole role = ColourRole::green;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour(role));
        painter.drawEllipse(QRectF(rect()));
    }
};

}  // namespace

// ---- FooterEntry ----

FooterEntry::FooterEntry(QWidget* content, QWidget* parent) : QWidget(parent), content_(content) {
    // The entry becomes the parent and so the owner: the content is destroyed together with it.
    content_->setParent(this);
    content_->installEventFilter(this);
    auto* fade = new QGraphicsOpacityEffect(this);
    // Starts invisible and, with presence 0, without height. Nothing shows until appear is called.
    fade->setOpacity(0);
    setGraphicsEffect(fade);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

int FooterEntry::fullHeight(int width) const {
    const int natural =
        content_->hasHeightForWidth() ? content_->heightForWidth(width) : content_->sizeHint().height();
    // The content never gets less than its minimum hint. With a natural height of 40, a minimum of
    // 44 and a gap of 8, the full height is 52.
    return std::max(natural, content_->minimumSizeHint().height()) + static_cast<int>(sidebarFooter::spacing);
}

int FooterEntry::heightForWidth(int width) const {
    // Scales the full height by the presence: 52 at 0.5 gives 26. A spring that runs past 1 makes
    // the entry briefly taller, as 52 at 1.05 rounds to 55.
    return std::max(0, static_cast<int>(std::lround(presence_ * fullHeight(width))));
}

QSize FooterEntry::sizeHint() const {
    const int width = std::max(content_->sizeHint().width(), 1);
    // Before the first layout the entry has no width of its own, so the content's preferred width,
    // at least 1, stands in for it.
    return {width, heightForWidth(this->width() > 0 ? this->width() : width)};
}

QSize FooterEntry::minimumSizeHint() const {
    // Zero, so that the content's minimum size does not hold a shrinking entry open.
    return {0, 0};
}

void FooterEntry::appear(bool animated) {
    // Cleared first, because the finish handler in animateTo deletes the entry whenever this flag
    // is set.
    leaving_ = false;
    if (!animated) {
        if (animation_) animation_->stop();
        setPresence(1);
        return;
    }
    animateTo(1);
}

void FooterEntry::leave() {
    // A second call is ignored, so it cannot restart the animation already running.
    if (leaving_) return;
    leaving_ = true;
    // The controls stop taking clicks at once, while the entry is still visible and shrinking.
    content_->setEnabled(false);
    animateTo(0);
}

void FooterEntry::animateTo(double target) {
    // Stopping an animation before its end does not emit finished, so the replaced one neither
    // jumps to its target nor deletes the entry. The new one starts from the current presence:
    // interrupted at 0.6, a leaving entry shrinks from 0.6.
    if (animation_) animation_->stop();
    auto* animation = new QVariantAnimation(this);
    animation->setStartValue(presence_);
    animation->setEndValue(target);
    animation->setDuration(animationMilliseconds(sidebarFooter::springSettleTime()));
    QEasingCurve spring;
    spring.setCustomType(footerSpringEasing);
    animation->setEasingCurve(spring);
    QObject::connect(animation, &QVariantAnimation::valueChanged, this,
                     [this](const QVariant& value) { setPresence(value.toDouble()); });
    QObject::connect(animation, &QVariantAnimation::finished, this, [this, target] {
        // Lands exactly on the target, whatever value the spring curve ended with. Deletion is
        // deferred because this runs inside a signal of the entry's own child animation.
        setPresence(target);
        if (leaving_) {
            hide();
            deleteLater();
        }
    });
    // A guarded pointer is needed here: the animation deletes itself when it stops, and animation_
    // then becomes null.
    animation_ = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void FooterEntry::setPresence(double presence) {
    // Only the lower end is limited. A presence above 1 still stretches the height, while the
    // opacity below is held to 1.
    presence_ = std::max(0.0, presence);
    // The cast relies on the effect installed in the constructor; replacing it with another kind
    // would break this.
    auto* fade = static_cast<QGraphicsOpacityEffect*>(graphicsEffect());
    const double opacity = std::clamp(presence_, 0.0, 1.0);
    fade->setOpacity(opacity);
    // Fully shown, the entry draws without the effect's extra pass.
    fade->setEnabled(opacity < 1);
    // The layout is asked to query the height again. The content is also placed right away, since
    // no resize event comes when the rounded height stays the same; the handler ignores its
    // argument, so null will do.
    updateGeometry();
    resizeEvent(nullptr);
}

void FooterEntry::resizeEvent(QResizeEvent*) {
    // The content keeps its own height and sits at the bottom of the entry, so a growing entry shows it rising.
    const int full = fullHeight(width());
    const int contentHeight = full - static_cast<int>(sidebarFooter::spacing);
    // With a full height of 52, a gap of 8 and a current height of 26, the content is 44 high and
    // starts at -26. It ends at 18, leaving the gap below it, and its upper part is clipped by the
    // entry.
    content_->setGeometry(0, height() - full, width(), contentHeight);
}

bool FooterEntry::eventFilter(QObject* watched, QEvent* event) {
    // The content is positioned by hand, not by a layout, so its changes in size have to be passed
    // on here for the footer to make room. The event itself is not consumed.
    if (watched == content_ && event->type() == QEvent::LayoutRequest) updateGeometry();
    return QWidget::eventFilter(watched, event);
}

// ---- The notice card ----

NoticeCardView::NoticeCardView(const NoticeCardModel& model, NoticeCardActions actions,
                               std::shared_ptr<NoticeAttentionRuns> attention, QWidget* parent)
    : QWidget(parent), model_(model), actions_(std::move(actions)) {
    setObjectName(QStringLiteral("operation-notice"));
    auto* layout = new QVBoxLayout(this);
    const int padding = static_cast<int>(NoticeCardModel::padding);
    layout->setContentsMargins(padding, padding, padding, padding);
    layout->setSpacing(static_cast<int>(NoticeCardModel::spacing));
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(static_cast<int>(NoticeCardModel::spacing));
    symbol_ = new PictureView(this);
    symbol_->setObjectName(QStringLiteral("notice-symbol"));
    symbol_->setSide(static_cast<int>(NoticeCardModel::textPoints + 3));
    title_ = panelText("", NoticeCardModel::textPoints, ColourRole::primary, QFont::DemiBold, true, this);
    title_->setObjectName(QStringLiteral("notice-title"));
    auto* close = symbolButton("xmark", NoticeCardModel::closePoints, model.closeHelp, this);
    close->setObjectName(QStringLiteral("notice-close"));
    titleRow->addWidget(symbol_, 0, Qt::AlignTop);
    titleRow->addWidget(title_, 1, Qt::AlignTop);
    titleRow->addWidget(close, 0, Qt::AlignTop);
    layout->addLayout(titleRow);
    detail_ = panelText("", NoticeCardModel::textPoints, ColourRole::secondary, QFont::Normal, true, this);
    detail_->setObjectName(QStringLiteral("notice-detail"));
    layout->addWidget(detail_);
    auto* link = linkButton(QString::fromStdString(model.automationLinkTitle), NoticeCardModel::textPoints, this);
    link->setObjectName(QStringLiteral("notice-open-settings"));
    link_ = link;
    layout->addWidget(link, 0, Qt::AlignLeading);

    QObject::connect(close, &QAbstractButton::clicked, this, [this] {
        // A press names no notice, unlike the automatic dismiss set up in display, which passes
        // the notice's id.
        if (actions_.close) actions_.close(std::nullopt);
    });
    QObject::connect(link, &QAbstractButton::clicked, this, [this] {
        if (actions_.openAutomationSettings) actions_.openAutomationSettings();
    });
    // Made with empty inputs, because display supplies the real ones. display uses the labels, the
    // link and attention_, so it has to come last.
    attention_ = new NoticeAttention(*this, NoticeAttention::Inputs{}, std::move(attention));
    display(model);
}

void NoticeCardView::display(const NoticeCardModel& model) {
    // Kept because paintEvent takes its tint from here; the update() at the end brings the new
    // tint to the background.
    model_ = model;
    const QColor tint = colour(model.tint);
    symbol_->setIcon(symbolIcon(model.symbol, tint));
    title_->setText(QString::fromStdString(model.title));
    detail_->setText(QString::fromStdString(model.detail));
    // Hidden rather than left blank, so an empty detail takes no row or spacing in the card.
    detail_->setVisible(!model.detail.empty());
    link_->setVisible(model.showsAutomationLink);
    setAccessibleName(QString::fromStdString(model.title));
    // The automatic dismiss closes only the notice this card was made for.
    attention_->update(NoticeAttention::Inputs{
        .key = model.key,
        .tint = tint,
        .announcement = model.title,
        .autoDismiss = model.autoDismiss,
        .dismiss =
            [close = actions_.close, id = model.id] {
                if (close) close(id);
            },
    });
    update();
}

void NoticeCardView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), NoticeCardModel::cornerRadius, NoticeCardModel::cornerRadius);
    painter.fillPath(path, colour(Paint::of(model_.tint, NoticeCardModel::fillOpacity)));
}

// ---- The message line ----

MessageLineView::MessageLineView(const MessageLineModel& model, MessageLineActions actions,
                                 std::shared_ptr<NoticeAttentionRuns> attention, QWidget* parent)
    : QWidget(parent), model_(model), actions_(std::move(actions)) {
    setObjectName(QStringLiteral("footer-message"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(static_cast<int>(MessageLineModel::horizontalPadding),
                               static_cast<int>(MessageLineModel::verticalPadding),
                               static_cast<int>(MessageLineModel::horizontalPadding),
                               static_cast<int>(MessageLineModel::verticalPadding));
    layout->setSpacing(static_cast<int>(MessageLineModel::spacing));
    text_ = panelText("", MessageLineModel::textPoints, ColourRole::secondary, QFont::Normal, true, this);
    text_->setObjectName(QStringLiteral("footer-message-text"));
    auto* close = symbolButton("xmark", MessageLineModel::closePoints, model.closeHelp, this);
    close->setObjectName(QStringLiteral("footer-message-close"));
    layout->addWidget(text_, 1, Qt::AlignTop);
    layout->addWidget(close, 0, Qt::AlignTop);
    QObject::connect(close, &QAbstractButton::clicked, this, [this] {
        // As on the notice card, a press passes nothing, while the automatic dismiss passes the
        // text it was set up for.
        if (actions_.close) actions_.close(std::nullopt);
    });
    attention_ = new NoticeAttention(*this, NoticeAttention::Inputs{}, std::move(attention));
    display(model);
}

void MessageLineView::display(const MessageLineModel& model) {
    // The message has no separate id, so its text serves as the attention key, the announcement
    // and the value handed to close on dismissal. The text is captured by value, so a later
    // message does not change what an earlier dismiss names.
    model_ = model;
    text_->setText(QString::fromStdString(model.text));
    attention_->update(NoticeAttention::Inputs{
        .key = model.text,
        .tint = colour(ColourRole::accent),
        .announcement = model.text,
        .autoDismiss = true,
        .dismiss =
            [close = actions_.close, text = model.text] {
                if (close) close(text);
            },
    });
}

// ---- The footer ----

SidebarFooter::SidebarFooter(FooterActions actions, std::shared_ptr<NoticeAttentionRuns> attention, QWidget* parent)
    : SidebarRow(parent),
      actions_(std::move(actions)),
      attention_(attention ? std::move(attention) : std::make_shared<NoticeAttentionRuns>()) {
    // When no attention runs are passed in, the footer makes its own, so attention_ is set in
    // either case and setModel can use it unchecked.
    setObjectName(QStringLiteral("footer"));
    auto* layout = new QVBoxLayout(this);
    // Every entry carries the gap below it, so gaps come and go with their entries.
    layout->setSpacing(0);
    entries_ = new QVBoxLayout;
    entries_->setContentsMargins(0, 0, 0, 0);
    entries_->setSpacing(0);
    layout->addLayout(entries_);

    badge_ = new AccountBadge(sidebarAccount(), [this] {
        if (actions_.showAccountSettings) actions_.showAccountSettings();
    }, this);
    // The badge carries its gap as a bottom margin, since the surrounding layout has no spacing.
    badge_->layout()->setContentsMargins(0, 0, 0, static_cast<int>(sidebarFooter::spacing));
    layout->addWidget(badge_);

    auto* status = new QWidget(this);
    status->setObjectName(QStringLiteral("status-row"));
    auto* statusLayout = new QHBoxLayout(status);
    statusLayout->setContentsMargins(0, 0, 0, 0);
    statusLayout->setSpacing(static_cast<int>(StatusRowModel::spacing));
    dot_ = new FooterStatusDot(status);
    status_ = panelText("", StatusRowModel::textPoints, ColourRole::secondary, QFont::Normal, false, status);
    status_->setObjectName(QStringLiteral("status-text"));
    version_ = panelText("", StatusRowModel::textPoints, ColourRole::tertiary, QFont::Normal, false, status);
    version_->setObjectName(QStringLiteral("status-version"));
    version_->setFont(monospaced(version_->font()));
    statusLayout->addWidget(dot_, 0, Qt::AlignVCenter);
    statusLayout->addWidget(status_, 0, Qt::AlignVCenter);
    statusLayout->addStretch(1);
    statusLayout->addWidget(version_, 0, Qt::AlignVCenter);
    layout->addWidget(status);
    // The default model supplies these margins until setModel applies those of the real one.
    const int horizontal = static_cast<int>(model_.horizontalPadding);
    const int vertical = static_cast<int>(sidebarFooter::verticalPadding);
    layout->setContentsMargins(horizontal, vertical, horizontal, vertical);
}

FooterEntry* SidebarFooter::addEntry(QWidget* content, int slot) {
    auto* entry = new FooterEntry(content, this);
    entry->setProperty(footerEntrySlot, slot);
    // Finds the first entry of a later slot and inserts before it. With slots 0 and 2 present,
    // slot 1 passes index 0, stops at index 1 and goes in there. An entry of the same slot that is
    // still leaving stays ahead of its replacement.
    int index = 0;
    for (; index < entries_->count(); ++index) {
        QWidget* other = entries_->itemAt(index)->widget();
        if (other && other->property(footerEntrySlot).toInt() > slot) break;
    }
    entries_->insertWidget(index, entry);
    // Entries come with the spring once the footer is on screen; what it shows when made is there at once.
    entry->appear(rendered_);
    return entry;
}

void SidebarFooter::setModel(FooterModel model) {
    model_ = std::move(model);
    const int horizontal = static_cast<int>(model_.horizontalPadding);
    const int vertical = static_cast<int>(sidebarFooter::verticalPadding);
    layout()->setContentsMargins(horizontal, vertical, horizontal, vertical);
    // What is no longer shown ends its attention first, so a notice shown again later is noticed again.
    attention_->keepOnly(model_.attentionKeys());

    // An entry already there is updated in place, without a new entrance. The entry's content is
    // created without a parent, because FooterEntry adopts it.
    if (model_.notice) {
        if (notice_)
            static_cast<NoticeCardView*>(notice_->content())->display(*model_.notice);
        else
            notice_ = addEntry(new NoticeCardView(*model_.notice, actions_.notice, attention_, nullptr), 0);
    } else if (notice_) {
        // The entry lives on until it has shrunk, but the footer lets go of it now. A notice
        // arriving meanwhile gets a fresh entry, and noticeCard() returns null until then.
        notice_->leave();
        notice_ = nullptr;
    }

    // Follows the same three cases as the notice, in slot 1, but is given no attention runs.
    if (!model_.wideWindows.empty()) {
        if (wide_)
            static_cast<WideWindowNotice*>(wide_->content())->setItems(model_.wideWindows);
        else
            wide_ = addEntry(new WideWindowNotice(model_.wideWindows,
                                                  [dismiss = actions_.dismissWideWindows] {
                                                      if (dismiss) dismiss();
                                                  }),
                             1);
    } else if (wide_) {
        wide_->leave();
        wide_ = nullptr;
    }

    // Slot 2 keeps the message below the other two entries, whatever order they arrived in.
    if (model_.message) {
        if (message_)
            static_cast<MessageLineView*>(message_->content())->display(*model_.message);
        else
            message_ = addEntry(new MessageLineView(*model_.message, actions_.message, attention_, nullptr), 2);
    } else if (message_) {
        message_->leave();
        message_ = nullptr;
    }

    // The badge gets nothing from the footer model, so it is told to refresh itself on each call.
    badge_->render();
    static_cast<FooterStatusDot*>(dot_)->role = model_.status.dot;
    dot_->update();
    status_->setText(QString::fromStdString(model_.status.text));
    version_->setText(QString::fromStdString(model_.status.version));
    // Set last, so entries added during the first call appear at once and those of later calls
    // animate.
    rendered_ = true;
}

NoticeCardView* SidebarFooter::noticeCard() const {
    // The cast holds because notice_ is only ever given an entry built around a NoticeCardView;
    // the two accessors below rest on the same pairing.
    return notice_ ? static_cast<NoticeCardView*>(notice_->content()) : nullptr;
}

WideWindowNotice* SidebarFooter::wideWindowNotice() const {
    return wide_ ? static_cast<WideWindowNotice*>(wide_->content()) : nullptr;
}

MessageLineView* SidebarFooter::messageLine() const {
    return message_ ? static_cast<MessageLineView*>(message_->content()) : nullptr;
}

}  // namespace zorlan::ui
