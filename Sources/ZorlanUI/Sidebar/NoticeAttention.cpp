#include "ZorlanUI/Sidebar/NoticeAttention.hpp"

#include <QEasingCurve>
#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>
#include <QWidget>

#include "Zorlan/Controls/NoticeAttentionSequence.hpp"
#include "ZorlanUI/Kit/AnimationClock.hpp"
#include "ZorlanUI/Kit/Announcer.hpp"

namespace zorlan::ui {

namespace {

// The glowing outline over the notice; it never takes clicks.
class NoticeAttentionOutline final : public QWidget {
public:
    explicit NoticeAttentionOutline(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("notice-attention-outline"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    QColor tint;
    double level = 0;

protected:
    void paintEvent(QPaintEvent*) override {
        if (level <= 0) return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const double half = noticeAttention::outlineWidth / 2;
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()).adjusted(half, half, -half, -half), noticeAttention::cornerRadius,
                            noticeAttention::cornerRadius);
        QColor stroke = tint;
        stroke.setAlphaF(static_cast<float>(tint.alphaF() * noticeAttention::outlineOpacity * level));
        painter.setPen(QPen(stroke, noticeAttention::outlineWidth));
        painter.drawPath(path);
    }
};

}  // namespace

NoticeAttention::NoticeAttention(QWidget& notice, Inputs inputs)
    : QObject(&notice), notice_(&notice), inputs_(std::move(inputs)) {
    auto* outline = new NoticeAttentionOutline(&notice);
    outline->tint = inputs_.tint;
    outline->setGeometry(notice.rect());
    outline_ = outline;
    shadow_ = new QGraphicsDropShadowEffect(&notice);
    shadow_->setOffset(0, 0);
    shadow_->setEnabled(false);
    notice.setGraphicsEffect(shadow_);
    notice.installEventFilter(this);
}

NoticeAttention::~NoticeAttention() {
    if (animation_) animation_->stop();
    sequence_ = ScopedTask();
}

void NoticeAttention::update(Inputs inputs) {
    const bool restart = !started_ || inputs.key != inputs_.key;
    started_ = true;
    inputs_ = std::move(inputs);
    static_cast<NoticeAttentionOutline*>(outline_)->tint = inputs_.tint;
    applyLevel(level_);
    if (restart) start();
}

void NoticeAttention::start() {
    const QPointer<NoticeAttention> self(this);
    NoticeAttentionHooks hooks{
        .announce =
            [self](const std::string& text, int priority) {
                if (self && self->notice_) announce(*self->notice_, QString::fromStdString(text), priority);
            },
        .setGlow =
            [self](bool glow, double seconds) {
                if (self) self->setGlow(glow, seconds);
            },
        .hovered = [self] { return self && self->hovered_; },
        .dismiss =
            [self] {
                if (!self) return;
                // The dismissal may delete the notice, and this with it.
                const auto dismiss = self->inputs_.dismiss;
                if (dismiss) dismiss();
            },
    };
    sequence_ = spawn(runNoticeAttention(inputs_.announcement, inputs_.autoDismiss, std::move(hooks)),
                      "NoticeAttention.sequence");
}

void NoticeAttention::setGlow(bool glow, double seconds) {
    glow_ = glow;
    if (animation_) animation_->stop();
    auto* animation = new QVariantAnimation(this);
    animation->setStartValue(level_);
    animation->setEndValue(glow ? 1.0 : 0.0);
    animation->setDuration(animationMilliseconds(seconds));
    animation->setEasingCurve(glow ? QEasingCurve::OutQuad : QEasingCurve::InQuad);
    QObject::connect(animation, &QVariantAnimation::valueChanged, this,
                     [this](const QVariant& value) { applyLevel(value.toDouble()); });
    animation_ = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void NoticeAttention::applyLevel(double level) {
    level_ = level;
    auto* outline = static_cast<NoticeAttentionOutline*>(outline_);
    outline->level = level;
    outline->raise();
    outline->update();
    QColor shadow = inputs_.tint;
    shadow.setAlphaF(static_cast<float>(noticeAttention::shadowOpacity * level));
    shadow_->setColor(shadow);
    shadow_->setBlurRadius(noticeAttention::shadowRadius * level);
    shadow_->setEnabled(level > 0);
}

bool NoticeAttention::eventFilter(QObject* watched, QEvent* event) {
    if (watched == notice_) {
        switch (event->type()) {
            case QEvent::Enter:
                hovered_ = true;
                break;
            case QEvent::Leave:
                hovered_ = false;
                break;
            case QEvent::Resize:
                outline_->setGeometry(notice_->rect());
                break;
            default:
                break;
        }
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace zorlan::ui
