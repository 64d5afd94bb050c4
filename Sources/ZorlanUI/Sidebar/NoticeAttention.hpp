#pragma once

#include <QColor>
#include <QObject>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class QGraphicsDropShadowEffect;
class QWidget;

namespace zorlan {
class NoticeAttentionRuns;
}

namespace zorlan::ui {

// Draws attention to a notice view when it is first shown: reads it out, makes its rounded outline and shadow glow
// twice and, with `autoDismiss`, dismisses it once it has been shown 5.4 s without the pointer over it (the sequence
// of Zorlan/Controls/NoticeAttentionSequence on the main executor). A new key starts the sequence again. It belongs
// to the notice view and goes with it; the sequence is kept in the `runs` it is handed, by key, so a view made again
// for a notice already shown takes over that notice's sequence where it stands. Without `runs` the sequence is the
// view's own and ends with it, never dismissing it then.
class NoticeAttention final : public QObject {
    Q_OBJECT

public:
    struct Inputs {
        std::string key;
        QColor tint;
        std::string announcement;
        bool autoDismiss = true;
        std::function<void()> dismiss;
    };

    // Nothing runs until the first update.
    NoticeAttention(QWidget& notice, Inputs inputs, std::shared_ptr<NoticeAttentionRuns> runs = nullptr);
    ~NoticeAttention() override;

    // The notice shows these inputs: the first update starts the sequence, a new key starts it again.
    void update(Inputs inputs);

    bool glow() const { return glow_; }
    double glowLevel() const { return level_; }
    bool hovered() const { return hovered_; }
    const std::string& key() const { return inputs_.key; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void show();
    void setGlow(bool glow, double seconds);
    void applyLevel(double level);

    QPointer<QWidget> notice_;
    Inputs inputs_;
    QWidget* outline_ = nullptr;
    QGraphicsDropShadowEffect* shadow_ = nullptr;
    std::uint64_t glowGeneration_ = 0;
    std::shared_ptr<std::function<void()>> glowStep_;
    bool glow_ = false;
    bool hovered_ = false;
    bool started_ = false;
    double level_ = 0;
    std::shared_ptr<NoticeAttentionRuns> runs_;
};

}  // namespace zorlan::ui
