#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

#include "Zorlan/Controls/WideWindowNoticeModel.hpp"

class QAbstractButton;
class QLabel;
class QScrollArea;

namespace zorlan::ui {

class Popover;

// The footer's orange row about windows outside the layout columns: how many, a details button whose popover lists
// them, and a close button that runs `dismiss` and nothing else. It keeps no copy of the windows beyond what it
// shows; the popover is closed whenever the row is made.
class WideWindowNotice final : public QWidget {
    Q_OBJECT

public:
    WideWindowNotice(std::vector<WideWindowNoticeItem> items, std::function<void()> dismiss, QWidget* parent = nullptr);

    void setItems(std::vector<WideWindowNoticeItem> items);
    const WideWindowNoticeModel& model() const { return model_; }
    bool showingDetails() const { return showingDetails_; }
    Popover* popover() const;
    // The list inside the open popover.
    QScrollArea* list() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void toggleDetails();
    QWidget* makeDetails() const;

    WideWindowNoticeModel model_;
    std::function<void()> dismiss_;
    bool showingDetails_ = false;
    QLabel* count_ = nullptr;
    QAbstractButton* details_ = nullptr;
    QPointer<Popover> popover_;
};

}  // namespace zorlan::ui
