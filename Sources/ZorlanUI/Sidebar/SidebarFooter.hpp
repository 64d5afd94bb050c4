#pragma once

#include <QPointer>
#include <QWidget>

#include <memory>
#include <string>

#include "Zorlan/Controls/FooterModel.hpp"
#include "ZorlanUI/Sidebar/SidebarRow.hpp"

class QLabel;
class QVariantAnimation;
class QVBoxLayout;

namespace zorlan {
class NoticeAttentionRuns;
}

namespace zorlan::ui {

class AccountBadge;
class NoticeAttention;
class PictureView;
class WideWindowNotice;

// One entry of the footer that comes and goes: it grows from nothing with the footer's spring, fading in and rising
// from its bottom edge, and shrinks and fades the same way before it goes. Its height includes the 8-point gap below
// it, so the footer's spacing grows and shrinks with it.
class FooterEntry final : public QWidget {
    Q_OBJECT

public:
    FooterEntry(QWidget* content, QWidget* parent);

    QWidget* content() const { return content_; }
    // Grows in; `animated` false shows it at once.
    void appear(bool animated);
    // Shrinks out, then deletes itself.
    void leave();
    bool leaving() const { return leaving_; }
    double presence() const { return presence_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int fullHeight(int width) const;
    void animateTo(double target);
    void setPresence(double presence);

    QWidget* content_;
    double presence_ = 0;
    bool leaving_ = false;
    QPointer<QVariantAnimation> animation_;
};

// The notice card of the panel's last operation notice: it draws the model it is handed, its presses and its
// automatic dismiss going to its actions. Its attention sequence is kept in `attention` (none: its own).
class NoticeCardView final : public QWidget {
    Q_OBJECT

public:
    NoticeCardView(const NoticeCardModel& model, NoticeCardActions actions,
                   std::shared_ptr<NoticeAttentionRuns> attention, QWidget* parent);
    void display(const NoticeCardModel& model);
    const NoticeCardModel& model() const { return model_; }
    NoticeAttention& attention() const { return *attention_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    NoticeAttention* attention_ = nullptr;
    NoticeCardModel model_;
    NoticeCardActions actions_;
    PictureView* symbol_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* detail_ = nullptr;
    QWidget* link_ = nullptr;
};

// The status or error line: it draws the model it is handed, its close and automatic dismiss going to its actions.
// Its attention sequence is kept in `attention` (none: its own).
class MessageLineView final : public QWidget {
    Q_OBJECT

public:
    MessageLineView(const MessageLineModel& model, MessageLineActions actions,
                    std::shared_ptr<NoticeAttentionRuns> attention, QWidget* parent);
    void display(const MessageLineModel& model);
    const MessageLineModel& model() const { return model_; }
    NoticeAttention& attention() const { return *attention_; }

private:
    NoticeAttention* attention_ = nullptr;
    MessageLineModel model_;
    MessageLineActions actions_;
    QLabel* text_ = nullptr;
};

// The bottom block of the side panel: the notice card, the wide-window notice and the message line (each while there
// is something to show, coming and going with the footer's spring), the account badge and the status row with the
// program's version. It draws the model it is handed and keeps no state of its own beyond the views it shows; every
// control goes to its actions. The attention of its notices is kept in `attention`, which the panel holds, so a
// footer made again for a new width goes on with it.
class SidebarFooter final : public SidebarRow {
    Q_OBJECT

public:
    SidebarFooter(FooterActions actions, std::shared_ptr<NoticeAttentionRuns> attention, QWidget* parent = nullptr);
    void setModel(FooterModel model);

    const FooterModel& model() const { return model_; }
    NoticeCardView* noticeCard() const;
    WideWindowNotice* wideWindowNotice() const;
    MessageLineView* messageLine() const;
    AccountBadge* accountBadge() const { return badge_; }

private:
    // Puts a new entry of `slot` (0 notice, 1 wide-window notice, 2 message) after the entries of earlier slots.
    FooterEntry* addEntry(QWidget* content, int slot);

    FooterActions actions_;
    std::shared_ptr<NoticeAttentionRuns> attention_;
    FooterModel model_;
    bool rendered_ = false;
    QVBoxLayout* entries_ = nullptr;
    QPointer<FooterEntry> notice_;
    QPointer<FooterEntry> wide_;
    QPointer<FooterEntry> message_;
    QWidget* badgeRow_ = nullptr;
    AccountBadge* badge_ = nullptr;
    QWidget* dot_ = nullptr;
    QLabel* status_ = nullptr;
    QLabel* version_ = nullptr;
};

}  // namespace zorlan::ui
