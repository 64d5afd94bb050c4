/*
 * Lights a notice with an outline and a drop shadow, both driven by one glow level. update() takes
 * the notice's inputs, and a new key starts a sequence in the runs object, which works back on the
 * notice through the hooks made in show(). Glow changes become short tweens, stepped on the main
 * executor, and applyLevel() passes each step to the outline and the shadow together. Hooks and
 * steps hold a QPointer to this object, so one that runs after its deletion does nothing.
 */
#include "ZorlanUI/Sidebar/NoticeAttention.hpp"

#include <QEasingCurve>
#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>

#include <algorithm>
#include <memory>

#include "Zorlan/Controls/NoticeAttentionSequence.hpp"
#include "ZorlanFoundation/MainExecutor.hpp"
#include "ZorlanUI/Kit/Announcer.hpp"

namespace zorlan::ui {

namespace {

constexpr double glowFrameInterval = 1.0 / 60;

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
        // A pen is centred on its path, so the path is inset by half the stroke: a width of 2
        // needs an inset of 1, or the widget's edge would clip the outer half.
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

NoticeAttention::NoticeAttention(QWidget& notice, Inputs inputs, std::shared_ptr<NoticeAttentionRuns> runs)
    : QObject(&notice),
      notice_(&notice),
      inputs_(std::move(inputs)),
      runs_(runs ? std::move(runs) : std::make_shared<NoticeAttentionRuns>()) {
    // The outline is a child of the notice but in no layout, so its geometry is set here and again
    // by eventFilter() on each resize.
    auto* outline = new NoticeAttentionOutline(&notice);
    outline->tint = inputs_.tint;
    outline->setGeometry(notice.rect());
    outline_ = outline;
    shadow_ = new QGraphicsDropShadowEffect(&notice);
    shadow_->setOffset(0, 0);
    shadow_->setEnabled(false);
    // The notice takes ownership of the effect and deletes any effect it had before.
    notice.setGraphicsEffect(shadow_);
    notice.installEventFilter(this);
}

NoticeAttention::~NoticeAttention() {
    // The sequence outlives this view only in runs shared with the panel; from now on it reaches nothing here.
    if (started_) runs_->release(inputs_.key, this);
}

void NoticeAttention::update(Inputs inputs) {
    // The same key only refreshes the inputs and the tint and leaves the running sequence alone.
    // The old key must be ended before inputs_ is overwritten below.
    const bool newNotice = !started_ || inputs.key != inputs_.key;
    // The notice this view showed before is replaced: its sequence ends.
    if (started_ && newNotice) runs_->end(inputs_.key);
    started_ = true;
    inputs_ = std::move(inputs);
    static_cast<NoticeAttentionOutline*>(outline_)->tint = inputs_.tint;
    applyLevel(level_);
    if (newNotice) show();
}

void NoticeAttention::show() {
    const QPointer<NoticeAttention> self(this);
    // The announcement and the auto-dismiss setting are handed over once, while the dismissal is
    // read from inputs_ when it runs, so an update() with the same key can still replace it.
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
    runs_->show(inputs_.key, inputs_.announcement, inputs_.autoDismiss, this, std::move(hooks));
}

void NoticeAttention::setGlow(bool glow, double seconds) {
    // The glow is tweened on the main executor's clock itself, one step a frame: ease out while it lights, ease in
    // while it darkens. A newer change takes over from the level reached.
    glow_ = glow;
    // Raising the generation makes any step still scheduled for an earlier tween return without
    // touching the level.
    const std::uint64_t generation = ++glowGeneration_;
    const double from = level_;
    const double to = glow ? 1.0 : 0.0;
    const double startedAt = MainExecutor::current().clock().uptime();
    const QPointer<NoticeAttention> self(this);
    auto step = std::make_shared<std::function<void()>>();
    *step = [self, generation, from, to, startedAt, seconds, glow, weakStep = std::weak_ptr(step)] {
        if (!self || generation != self->glowGeneration_) return;
        const double elapsed = MainExecutor::current().clock().uptime() - startedAt;
        // A duration of zero or less gives t = 1, so the level jumps to its target and no further
        // frame is scheduled.
        const double t = seconds > 0 ? std::clamp(elapsed / seconds, 0.0, 1.0) : 1.0;
        // Halfway through, lighting has covered 0.75 of the way and darkening 0.25, so a glow
        // fading from 1 to 0 still stands at 0.75.
        const double eased = glow ? 1 - (1 - t) * (1 - t) : t * t;
        self->applyLevel(from + (to - from) * eased);
        if (t >= 1) return;
        if (const auto next = weakStep.lock()) MainExecutor::current().schedule(glowFrameInterval, *next);
    };
    // The closure holds only a weak reference to itself, as a strong one would be a cycle that is
    // never freed. This member keeps it alive between frames.
    glowStep_ = step;
    (*step)();
}

void NoticeAttention::applyLevel(double level) {
    level_ = level;
    auto* outline = static_cast<NoticeAttentionOutline*>(outline_);
    outline->level = level;
    // Raising it on each change keeps the outline above children added to the notice later.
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
