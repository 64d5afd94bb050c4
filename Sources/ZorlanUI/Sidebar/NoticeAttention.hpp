#pragma once

#include <QColor>
#include <QObject>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "ZorlanFoundation/Task.hpp"

class QGraphicsDropShadowEffect;
class QWidget;

namespace zorlan::ui {

// Draws attention to a notice view when it is first shown: reads it out, makes its rounded outline and shadow glow
// twice and, with `autoDismiss`, dismisses it once it has been shown 5.4 s without the pointer over it (the sequence
// of Zorlan/Controls/NoticeAttentionSequence on the main executor). A new key starts the sequence again; the
// sequence ends with the notice view, never dismissing it then. It belongs to the notice view and goes with it.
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
    NoticeAttention(QWidget& notice, Inputs inputs);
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
    void start();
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
    ScopedTask sequence_;
};

}  // namespace zorlan::ui
